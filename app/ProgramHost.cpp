/*
 * Implements the host interface of the task run time with the program's own dialogs. Most methods
 * translate neutral arguments into calls of the message box, log-on or message dialog and turn the
 * answer back into a result code. The host does not own its session: it holds a guarded pointer,
 * so Session() gives null once the session is destroyed.
 */
#include "app/ProgramHost.h"

#include "app/DataModules.h"
#include "components/LogonDialog.h"
#include "components/BaseControls.h"
#include "components/BaseForms.h"
#include "components/Splash.h"
#include "controls/MessageDialog.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/VersionCheck.h"

namespace kv {

TProgramHost::TProgramHost(TDbSession *session) : m_session(session) {}

TDbSession *TProgramHost::Session() const { return m_session.data(); }

bool TProgramHost::DesignMode() const { return OracleDModule && OracleDModule->DesignMode; }

void TProgramHost::StartVersionCheck(TTask *task, const QString &address, const QString &fileName)
{
    StartTaskVersionCheck(task, address, fileName);
}

namespace {

// The default button is given as a result code, and its place in the list from BoxResults selects
// the flag. Second place (position 1) adds MB_DEFBUTTON2 and third adds MB_DEFBUTTON3; first
// place, or a code not in the list (-1), adds nothing, which leaves the first button as default.
int BoxFlags(TBoxIcon icon, TBoxButtons buttons, int defaultButton)
{
    int flags = 0;
    switch (icon) {
    case TBoxIcon::Error: flags |= MB_ICONERROR; break;
    case TBoxIcon::Warning: flags |= MB_ICONWARNING; break;
    case TBoxIcon::Information: flags |= MB_ICONINFORMATION; break;
    case TBoxIcon::Question: flags |= MB_ICONQUESTION; break;
    }
    switch (buttons) {
    case TBoxButtons::Ok: flags |= MB_OK; break;
    case TBoxButtons::YesNo: flags |= MB_YESNO; break;
    case TBoxButtons::OkCancel: flags |= MB_OKCANCEL; break;
    case TBoxButtons::YesNoCancel: flags |= MB_YESNOCANCEL; break;
    }
    const int position = int(BoxResults(buttons).indexOf(defaultButton));
    if (position == 1)
        flags |= MB_DEFBUTTON2;
    else if (position == 2)
        flags |= MB_DEFBUTTON3;
    return flags;
}

// The wait window as an object the caller frees.
class TSplashHolder : public QObject {
public:
    // An owner that is null or no TComponent becomes a null owner of the splash.
    TSplashHolder(QObject *owner, const QString &text) : m_splash(text, dynamic_cast<TComponent *>(owner)) {}

private:
    TSplash m_splash;
};

} // namespace

// The dialog is created on the heap without an owner, so both the normal path and the catch must
// free it; the exception then travels on to the caller.
void ShowDetailsDialog(const QString &caption, const QString &message, const QString &details, const QString &button)
{
    auto *dialog = Create<TMessageDialog>(nullptr);
    try {
        dialog->SetBorderStyle(bsSizeToolWin);
        dialog->CancelButton->SetVisible(false);
        dialog->OKButton->SetCaption(button);
        // With the Cancel button hidden, the remaining button has to answer Esc as well.
        dialog->OKButton->SetCancel(true);
        dialog->AlignButtons();
        dialog->MessageLabel->Font()->SetStyle(TFontStyles(fsBold));
        dialog->MessageLabel->Font()->SetColor(clRed);
        dialog->SQLHighlight = true;
        dialog->Execute(message, details, false, caption, msgError);
    } catch (...) {
        Free(dialog);
        throw;
    }
    Free(dialog);
}

int TProgramHost::TaskMessage(QObject *, int, const QString &text, int kind, const QString &details)
{
    return ShowMessageDialog(text, details, kind, false, QString()) ? mrOk : mrNone;
}

int TProgramHost::MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                             int defaultButton)
{
    return Application()->MessageBox(text, caption, BoxFlags(icon, buttons, defaultButton));
}

// Shows the error, then offers one log-on dialog on the same session. Success needs both a
// confirmed dialog and a session that is really connected afterwards.
bool TProgramHost::LogonRetry(TDbSession *session, const QString &error)
{
    Application()->MessageBox(error, QString(), MB_ICONERROR);
    TDbLogon logon(nullptr);
    logon.Session = session;
    logon.Options = TLogonOptions();
    logon.Retries = 0;
    return logon.Execute() && session->Connected();
}

void TProgramHost::ErrorDialog(const QString &message, const QString &details)
{
    ShowDetailsDialog(QString(), message, details, QStringLiteral("Продолжить"));
}

std::unique_ptr<QObject> TProgramHost::Splash(QObject *owner, const QString &text)
{
    // The caller sees only a QObject; destroying it destroys the TSplash member with it.
    return std::make_unique<TSplashHolder>(owner, text);
}

} // namespace kv
