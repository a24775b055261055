/*
 * Splits a script and runs the pieces in order through one TDbQuery. Execute takes its list from
 * Statements, so a caller can preview what would run; Execute itself issues no commit.
 */
#include "platform/db/DbScript.h"

#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"

namespace kv {

TDbScript::TDbScript(QObject *owner) : QObject(owner) {}

TDbScript::TDbScript(TDbSession *session, QObject *owner) : QObject(owner), m_session(session) {}

TDbSession *TDbScript::Session() const { return m_session; }

void TDbScript::SetSession(TDbSession *session) { m_session = session; }

QStringList TDbScript::Statements() const
{
    TDbEngine engine = TDbEngine::SQLite;
    // Before log-on the engine comes from the logon database, so splitting needs no connection;
    // without a session SQLite applies.
    if (m_session)
        engine = m_session->Connected() ? m_session->Engine() : TDbSession::EngineOf(m_session->LogonDatabase());
    return SplitSqlScript(m_lines, engine);
}

int TDbScript::Execute()
{
    if (!m_session || !m_session->Connected())
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    int failed = 0;
    TDbQuery q(m_session);
    for (const QString &statement : Statements()) {
        try {
            q.SetSQL(statement);
            q.Execute();
            q.Close();
        } catch (const EDbError &e) {
            // Only EDbError is counted; another exception type ends the run and leaves Execute.
            // With m_exitOnError set the result is at most 1.
            ++failed;
            DoError(statement, e.Message());
            if (m_exitOnError)
                break;
        }
    }
    return failed;
}

void TDbScript::DoError(const QString &statement, const QString &message)
{
    if (OnError)
        OnError(statement, message);
}

} // namespace kv
