#include "foundation/Host.h"

#include "foundation/Host.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbSession.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/PasswordSeal.h"
#include "taskmodel/ScriptRunners.h"

namespace kv {

namespace {

const TLogonParam *chooseLogon(const TSQLScriptItem *item, const TLogonParam *base)
{
    if (item->Logon()->IsGiven())
        return item->Logon();
    return base->IsGiven() ? base : nullptr;
}

} // namespace

QStringList TSQLScriptsOptions::RunScripts(THost &host, const TSQLScriptItems *list, bool showErrors) const
{
    QStringList errors;
    TDbSession *current = host.Session();
    if (!current || !list)
        return errors;
    TPasswordKeyScope keyScope(current);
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
                skipped = !host.LogonRetry(&scriptSession, e.Message()) || !scriptSession.Connected();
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
        host.ErrorDialog(error, details);
    }
    return errors;
}

QStringList TSQLScriptsOptions::RunConnectScripts(THost &host) const { return RunScripts(host, m_connect, true); }

QStringList TSQLScriptsOptions::RunDisconnectScripts(THost &host) const { return RunScripts(host, m_disconnect, false); }

} // namespace kv
