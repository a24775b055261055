#pragma once
// The window of a task's message log: one row per logged message (time, object, text) and, when the
// task or its domain names sending addresses, the action that sends the log to the developers. Below
// the list, the chosen message in full with its details (the database's own text, the statement).
#include "components/BaseForms.h"
#include "runner/SendMessages.h"

#include <QPointer>

namespace kv {

class TAction;
class TMemo;
class TMListView;
class TMToolBar;
class TTask;

class TErrorMessageDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TErrorMessageDialog(TComponent *owner = nullptr);
    ~TErrorMessageDialog() override;

    TMListView *ListView = nullptr;
    // The chosen row's whole message and its details; the first row is chosen when the log opens.
    TMemo *DetailsMemo = nullptr;
    // Made by Prepare when the log has sending addresses.
    TAction *SendMessageAction = nullptr;
    TMToolBar *ToolBar = nullptr;

    // Shows the log modally (the task gives the objects' captions); true when closed with OK.
    bool Execute(TSendMessages *log, TTask *task);
    // Execute without the modal loop: placement, columns, the send action and the rows.
    void Prepare(TSendMessages *log, TTask *task);
    // The log's send events: the OK button waits while a send runs; its outcome is told.
    void Sending(TSendMessages *sender, const TSendFileInfo &info, int phase);
    bool CloseQuery() override;

private:
    void SendMessages();
    void ShowDetails();
    QPointer<TSendMessages> m_log;
    QStringList m_details; // per row, as the rows were filled
};

} // namespace kv
