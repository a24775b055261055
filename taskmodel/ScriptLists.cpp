#include "taskmodel/ScriptLists.h"

#include "foundation/DModuleLink.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/ScriptRunners.h"

namespace kv {

namespace {

TScriptLogonRetry &logonRetry()
{
    static TScriptLogonRetry retry;
    return retry;
}

TScriptErrorDialog &errorDialog()
{
    static TScriptErrorDialog dialog;
    return dialog;
}

const TLogonParam *chooseLogon(const TSQLScriptItem *item, const TLogonParam *base)
{
    if (item->Logon()->IsGiven())
        return item->Logon();
    return base->IsGiven() ? base : nullptr;
}

} // namespace

TScriptLogonRetry SetScriptLogonRetry(TScriptLogonRetry retry)
{
    TScriptLogonRetry old = std::move(logonRetry());
    logonRetry() = std::move(retry);
    return old;
}

TScriptErrorDialog SetScriptErrorDialog(TScriptErrorDialog dialog)
{
    TScriptErrorDialog old = std::move(errorDialog());
    errorDialog() = std::move(dialog);
    return old;
}

QStringList TSQLScriptsOptions::RunScripts(const TSQLScriptItems *list, bool showErrors, TDbSession *session) const
{
    QStringList errors;
    TDbSession *current = session ? session : DModuleSession();
    if (!current || !list)
        return errors;
    for (int i = 0; i < list->Count(); ++i) {
        const TSQLScriptItem *item = list->GetItem(i);
        if (!item->Enabled() || item->Script().isEmpty())
            continue;
        QString error;
        QString details = item->Script();
        const TLogonParam *logon = chooseLogon(item, m_baseLogon);
        if (!logon) {
            error = QStringLiteral("Отсутствуют данные для подключения к БД.\nДля продолжения нажмите на кнопку \"Продолжить\"");
        } else {
            TDbSession scriptSession;
            scriptSession.SetLogonDatabase(current->LogonDatabase());
            bool skipped = false;
            try {
                scriptSession.SetLogonUsername(logon->User());
                scriptSession.SetLogonPassword(logon->GetPassword());
                scriptSession.LogOn();
            } catch (const Exception &e) {
                if (logonRetry())
                    skipped = !logonRetry()(&scriptSession, e.Message()) || !scriptSession.Connected();
                else
                    error = e.Message();
            }
            if (skipped)
                continue;
            if (error.isEmpty()) {
                TTaskOracleScript runner;
                runner.SetSession(&scriptSession);
                if (!runner.Run(item->Script())) {
                    error = QStringLiteral(
                        "При выполнении скрипта возникли ошибки.\nДля продолжения нажмите на кнопку \"Продолжить\"");
                    details = runner.ErrorText();
                }
            }
        }
        if (error.isEmpty())
            continue;
        errors << error + QStringLiteral("\n\n") + details;
        if (!showErrors)
            continue;
        if (errorDialog())
            errorDialog()(error, details);
        else
            Notify(NotifyKind::Warning, error + QStringLiteral("\n\n") + details);
    }
    return errors;
}

QStringList TSQLScriptsOptions::RunConnectScripts(TDbSession *session) const
{
    return RunScripts(m_connect, true, session);
}

QStringList TSQLScriptsOptions::RunDisconnectScripts(TDbSession *session) const
{
    return RunScripts(m_disconnect, false, session);
}

QStringList RunConnectScripts(const TSQLScriptsOptions &options, TDbSession *session)
{
    return options.RunConnectScripts(session);
}

QStringList RunDisconnectScripts(const TSQLScriptsOptions &options, TDbSession *session)
{
    return options.RunDisconnectScripts(session);
}

} // namespace kv
