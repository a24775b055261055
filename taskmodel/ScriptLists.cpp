/*
 * Runs a task's connect and disconnect scripts, each in a database session of its own beside the
 * host's current one. For an enabled script a log-on is chosen, the session is opened either with
 * the user's secret or as the current user switched to a granted role, and the script runner
 * executes the text. Failures are collected for the caller and, for connect scripts, also shown in
 * a dialog.
 */
#include "foundation/Host.h"

#include "foundation/Host.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/ScriptRunners.h"

namespace kv {

namespace {

// The server's name of a role the current user is granted (PostgreSQL), or empty: such a log-on needs no
// password, the script runs as the current user after "set role". A superuser, who may take any role,
// logs on as the task says.
QString grantedRole(TDbSession &current, const QString &user)
{
    if (current.Engine() != TDbEngine::PostgreSQL || user.isEmpty())
        return QString();
    // The name is tried as written and in lower case, and the descending order puts the exact
    // spelling first: "Sales" prefers a role "Sales" to "sales". session_user stays the logged-on
    // user even after a role switch.
    TDbQuery q(&current, QStringLiteral("select r.rolname from pg_catalog.pg_roles r\n"
                                        "where r.rolname in (:R, lower(:R)) and pg_has_role(session_user, r.oid, 'MEMBER')\n"
                                        "and not exists (select from pg_catalog.pg_roles s where s.rolname = session_user and s.rolsuper)\n"
                                        "order by r.rolname = :R desc"));
    q.DeclareVariable(QStringLiteral("R"), otString);
    q.SetVariable(QStringLiteral("R"), user);
    q.Execute();
    return q.Eof() ? QString() : q.FieldAsString(0);
}

// The item's own log-on, else the base one: with a password, or naming a granted role.
const TLogonParam *chooseLogon(TDbSession &current, const TSQLScriptItem *item, const TLogonParam *base)
{
    for (const TLogonParam *logon : std::initializer_list<const TLogonParam *>{item->Logon(), base})
        if (logon->IsGiven() || !grantedRole(current, logon->User()).isEmpty())
            return logon;
    return nullptr;
}

} // namespace

// An empty result also comes back when there is no session or no list.
QStringList TSQLScriptsOptions::RunScripts(THost &host, const TSQLScriptItems *list, bool showErrors) const
{
    QStringList errors;
    TDbSession *current = host.Session();
    if (!current || !list)
        return errors;
    for (int i = 0; i < list->Count(); ++i) {
        const TSQLScriptItem *item = list->GetItem(i);
        if (!item->Enabled() || item->Script().isEmpty())
            continue;
        QString error;
        // Without a log-on the report carries the script itself; after a failed run the runner's
        // error text replaces it.
        QString details = item->Script();
        const TLogonParam *logon = chooseLogon(*current, item, m_baseLogon);
        if (!logon) {
            error = QStringLiteral("Отсутствуют данные для подключения к БД.\nДля продолжения нажмите на кнопку \"Продолжить\"");
        } else {
            TDbSession scriptSession;
            scriptSession.SetLogonDatabase(current->LogonDatabase());
            bool skipped = false;
            try {
                // A granted role takes precedence even if the log-on has a password, which then
                // goes unused.
                const QString role = grantedRole(*current, logon->User());
                if (role.isEmpty()) {
                    scriptSession.SetLogonUsername(logon->User());
                    scriptSession.SetLogonSecret(logon->SecretFor(scriptSession.LogonDatabase()));
                    scriptSession.LogOn();
                } else {
                    scriptSession.CopyLogonFrom(*current);
                    scriptSession.LogOn();
                    // set_config takes the name as a bound value, which SET ROLE cannot, and false
                    // makes it last for the session, not just the transaction.
                    TDbQuery set(&scriptSession, QStringLiteral("select set_config('role', :R, false)"));
                    set.DeclareVariable(QStringLiteral("R"), otString);
                    set.SetVariable(QStringLiteral("R"), role);
                    set.Execute();
                    // Without the commit, a rollback in the script would also undo the role
                    // switch.
                    scriptSession.Commit();
                }
            } catch (const Exception &e) {
                // The host may get the session connected after a failure; if it declines or the
                // session is still not connected, the script is passed over and adds nothing to
                // errors.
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
