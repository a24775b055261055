#pragma once
// The program's host (foundation/Host.h, taskmodel/TaskHost.h): one per session tab of the window,
// with the program's message boxes, log-on dialog, error dialog and progress window.
#include "taskmodel/TaskHost.h"

#include <QPointer>

namespace kv {

class TProgramHost : public TTaskHost {
public:
    explicit TProgramHost(TDbSession *session);
    TDbSession *Session() const override;
    // What the tab found when it read the user's roles (0 until then, and without a kv schema).
    int SchemaUserID() const override { return m_schemaUserId; }
    void SetSchemaUserID(int id) { m_schemaUserId = id; }
    bool DesignMode() const override;
    // The message dialog of the task run time, with the details below the text.
    int TaskMessage(QObject *sender, int objectId, const QString &text, int kind, const QString &details) override;
    int MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                   int defaultButton) override;
    bool LogonRetry(TDbSession *session, const QString &error) override;
    void ErrorDialog(const QString &message, const QString &details) override;
    std::unique_ptr<QObject> Splash(QObject *owner, const QString &text) override;
    void StartVersionCheck(TTask *task, const QString &address, const QString &fileName) override;

private:
    QPointer<TDbSession> m_session;
    int m_schemaUserId = 0;
};

// The dialog of a failed step: the message dialog, sizeable, the message in bold red, the details
// with SQL colouring and one button (caption given) that closes it.
void ShowDetailsDialog(const QString &caption, const QString &message, const QString &details, const QString &button);

} // namespace kv
