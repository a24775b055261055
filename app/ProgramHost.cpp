#include "app/ProgramHost.h"

#include "app/DataModules.h"
#include "app/LogonDialog.h"
#include "components/BaseForms.h"
#include "components/Splash.h"
#include "components/SqlMemo.h"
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
    TSplashHolder(QObject *owner, const QString &text) : m_splash(text, dynamic_cast<TComponent *>(owner)) {}

private:
    TSplash m_splash;
};

} // namespace

void ShowDetailsDialog(const QString &caption, const QString &message, const QString &details, const QString &button)
{
    auto *dialog = new TMDialog(nullptr);
    dialog->SetCaption(caption.isEmpty() ? Application()->Title() : caption);
    dialog->SetWidth(520);
    dialog->SetHeight(details.isEmpty() ? 160 : 360);
    dialog->CancelButton->SetVisible(false);
    dialog->OKButton->SetCaption(button);
    auto *label = new TLabel(dialog);
    SetupControl(label, QStringLiteral("MessageLabel"), dialog, alTop);
    label->SetWordWrap(true);
    label->SetCaption(message);
    label->Font()->SetStyle(TFontStyles(fsBold));
    label->Font()->SetColor(clRed);
    if (!details.isEmpty()) {
        auto *memo = new TSQLMemo(dialog);
        SetupControl(memo, QStringLiteral("DetailsMemo"), dialog, alClient);
        memo->SetText(details);
        memo->SetReadOnly(true);
    }
    dialog->AlignButtons();
    try {
        dialog->ShowModal();
    } catch (...) {
        Free(dialog);
        throw;
    }
    Free(dialog);
}

int TProgramHost::TaskMessage(QObject *, int, const QString &text, int kind, const QString &details)
{
    if (kind == tmkError) {
        ShowDetailsDialog(QStringLiteral("Ошибка"), text, details, QStringLiteral("ОК"));
        return mrOk;
    }
    return MessageBox(details.isEmpty() ? text : text + QStringLiteral("\n\n") + details, QString(), TBoxIcon::Warning,
                      TBoxButtons::Ok, mrOk);
}

int TProgramHost::MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                             int defaultButton)
{
    return Application()->MessageBox(text, caption, BoxFlags(icon, buttons, defaultButton));
}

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
    return std::make_unique<TSplashHolder>(owner, text);
}

} // namespace kv
