#pragma once
// The window of a task's message log: one row per logged message (time, object, text) and, when the
// task or its domain names sending addresses, the action that sends the log to the developers.
#include "components/BaseForms.h"
#include "runner/SendMessages.h"

#include <QPointer>

namespace kv {

class TAction;
class TMListView;
class TMToolBar;
class TTask;

class TErrorMessageDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TErrorMessageDialog(TComponent *owner = nullptr);
    ~TErrorMessageDialog() override;

    TMListView *ListView = nullptr;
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
    QPointer<TSendMessages> m_log;
};

} // namespace kv
