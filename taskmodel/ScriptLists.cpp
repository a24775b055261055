#include "taskmodel/ScriptLists.h"

#include "foundation/DModuleLink.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/ScriptRunners.h"

namespace kv {

QStringList RunScripts(const TSQLScriptsOptions &options, const TSQLScriptItems &list, bool showErrors,
                       TDbSession *session)
{
    QStringList errors;
    TDbSession *current = session ? session : DModuleSession();
    if (!current)
        return errors;
    for (int i = 0; i < list.Count(); ++i) {
        const TSQLScriptItem *item = list.GetItem(i);
        if (!item->Enabled() || item->Script().isEmpty())
            continue;
        QString error;
        QString details = item->Script();
        const TLogonParam *logon = item->Logon()->IsGiven() ? item->Logon()
                                   : options.BaseLogon()->IsGiven() ? options.BaseLogon()
                                                                     : nullptr;
        if (!logon) {
            error = QStringLiteral("Отсутствуют данные для подключения к БД.\nДля продолжения нажмите на кнопку \"Продолжить\"");
        } else {
            TDbSession scriptSession;
            scriptSession.SetLogonUsername(logon->User());
            scriptSession.SetLogonPassword(logon->GetPassword());
            scriptSession.SetLogonDatabase(current->LogonDatabase());
            try {
                scriptSession.LogOn();
            } catch (const Exception &e) {
                // no log-on dialog here: the item is skipped with the reason
                error = e.Message();
            }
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
        if (showErrors)
            Notify(NotifyKind::Warning, error + QStringLiteral("\n\n") + details);
    }
    return errors;
}

QStringList RunConnectScripts(const TSQLScriptsOptions &options, TDbSession *session)
{
    return RunScripts(options, *options.Connect(), true, session);
}

QStringList RunDisconnectScripts(const TSQLScriptsOptions &options, TDbSession *session)
{
    return RunScripts(options, *options.Disconnect(), false, session);
}

} // namespace kv
