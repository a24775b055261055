#include "foundation/RowLocks.h"

#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QStringList>

namespace kv {

namespace {

bool IsLockBusy(const EDbError &e)
{
    if (!e.SqlState().isEmpty())
        return e.SqlState() == QLatin1String("55P03"); // lock_not_available
    const int primary = e.ErrorCode() & 0xff;
    return primary == 5 || primary == 6; // SQLITE_BUSY, SQLITE_LOCKED and their extended codes
}

// The lock time-out of the transaction set for one statement and put back after it.
class TLockTimeout {
public:
    explicit TLockTimeout(TDbSession &s) : m_session(s)
    {
        if (s.Engine() != TDbEngine::PostgreSQL)
            return;
        TDbQuery q(&s, QStringLiteral("select current_setting('lock_timeout'), set_config('lock_timeout', '%1', true)")
                           .arg(DbBusyWaitMs()));
        q.Execute();
        m_before = q.FieldAsString(0);
        m_set = true;
    }
    ~TLockTimeout()
    {
        if (!m_set)
            return;
        try {
            TDbQuery q(&m_session, QStringLiteral("select set_config('lock_timeout', :V, true)"));
            q.DeclareVariable(QStringLiteral("V"), otString);
            q.SetVariable(QStringLiteral("V"), m_before);
            q.Execute();
        } catch (const std::exception &) {
            // the transaction ends soon; its end drops the setting anyway
        }
    }
    TLockTimeout(const TLockTimeout &) = delete;
    TLockTimeout &operator=(const TLockTimeout &) = delete;

private:
    TDbSession &m_session;
    QString m_before;
    bool m_set = false;
};

// Runs fn; a lock still held when the wait ends raises the busy message instead.
template <typename Fn>
void Waiting(const QString &busy, Fn fn)
{
    try {
        fn();
    } catch (const EDbError &e) {
        if (IsLockBusy(e))
            throw EDbError(e.ErrorCode(), busy, e.SQL(), e.SqlState());
        throw;
    }
}

// SQLite's transaction begins with the database's one write lock, waited for within its busy time-out.
void BeginWaiting(TDbSession &s, const QString &busy)
{
    if (!s.InTransaction())
        Waiting(busy, [&s] { s.StartTransaction(); });
}

} // namespace

void RunLockStatement(TDbQuery &q, const QString &busy)
{
    TDbSession *s = q.Session();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    BeginWaiting(*s, busy);
    TLockTimeout limit(*s);
    Waiting(busy, [&q] { q.Execute(); });
}

namespace {

// The user whose open transaction holds the row: the row's xmax is the transaction that last wrote or
// locked it (a child row's insert locks its parent's key), or a group of them.
QString RowHolder(TDbSession &s, const QString &table, qint64 id)
{
    const QString xmax = QStringLiteral("(select r.xmax from %1 r where r.id = :ID)").arg(table);
    const QString sqls[] = {
        QStringLiteral("select a.usename from pg_locks l join pg_stat_activity a on a.pid = l.pid\n"
                       "where l.locktype = 'transactionid' and l.granted and l.pid <> pg_backend_pid()\n"
                       "and l.transactionid::text = %1::text order by 1")
            .arg(xmax),
        QStringLiteral("select a.usename from pg_get_multixact_members(%1) m\n"
                       "join pg_locks l on l.locktype = 'transactionid' and l.granted and l.transactionid = m.xid\n"
                       "join pg_stat_activity a on a.pid = l.pid where l.pid <> pg_backend_pid() order by 1")
            .arg(xmax),
    };
    for (const QString &sql : sqls) {
        try {
            TDbQuery q(&s, sql);
            q.DeclareVariable(QStringLiteral("ID"), otInteger);
            q.SetVariable(QStringLiteral("ID"), id);
            q.Execute();
            QStringList names;
            for (; !q.Eof(); q.Next())
                if (!names.contains(q.FieldAsString(0)))
                    names << q.FieldAsString(0);
            if (!names.isEmpty())
                return names.join(QStringLiteral(", "));
        } catch (const EDbError &) {
            // not a group of transactions, or gone meanwhile: the next way, else no name
        }
    }
    return QString();
}

} // namespace

void RunRowWrite(TDbQuery &q, const QString &table, qint64 id)
{
    TDbSession *s = q.Session();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    const QString row = QStringLiteral("Строку %1 (ID = %2)").arg(table).arg(id);
    const QString later = QStringLiteral(": повторите, когда он сохранит или отменит свою работу");
    if (s->Engine() != TDbEngine::PostgreSQL) {
        RunLockStatement(q, QStringLiteral("%1 сейчас не изменить: в базу данных пишет другой пользователь%2").arg(row, later));
        return;
    }
    BeginWaiting(*s, QString());
    TLockTimeout limit(*s);
    try {
        q.Execute();
    } catch (const EDbError &e) {
        if (!IsLockBusy(e))
            throw;
        const QString who = RowHolder(*s, table, id);
        throw EDbError(e.ErrorCode(),
                       who.isEmpty() ? QStringLiteral("%1 сейчас держит другой пользователь%2").arg(row, later)
                                     : QStringLiteral("%1 сейчас держит пользователь %2 (его изменения не сохранены)%3")
                                           .arg(row, who, later),
                       e.SQL(), e.SqlState());
    }
}

void TakeProgramLock(TDbSession &session, const QString &name, const QString &busy)
{
    BeginWaiting(session, busy);
    if (session.Engine() != TDbEngine::PostgreSQL)
        return;
    {
        // a schema prepared before kv.locks existed: the server's advisory lock, until it is prepared again
        TDbQuery has(&session, QStringLiteral("select case when to_regclass('kv.locks') is null then 0 else 1 end"));
        has.Execute();
        if (has.FieldAsInteger(0) == 0) {
            TDbQuery lock(&session, QStringLiteral("select pg_advisory_xact_lock(27511, hashtext(:N))"));
            lock.DeclareVariable(QStringLiteral("N"), otString);
            lock.SetVariable(QStringLiteral("N"), name);
            RunLockStatement(lock, busy);
            return;
        }
    }
    // the row is made once; locking it needs the right to change it, which only the kv roles have
    {
        TDbQuery make(&session, QStringLiteral("insert into kv.locks (name) values (:N) on conflict (name) do nothing"));
        make.DeclareVariable(QStringLiteral("N"), otString);
        make.SetVariable(QStringLiteral("N"), name);
        RunLockStatement(make, busy);
    }
    TDbQuery lock(&session, QStringLiteral("select name from kv.locks where name = :N for update"));
    lock.DeclareVariable(QStringLiteral("N"), otString);
    lock.SetVariable(QStringLiteral("N"), name);
    RunLockStatement(lock, busy);
}

} // namespace kv
