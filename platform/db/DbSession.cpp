#include "platform/db/DbSession.h"

#include "platform/core/ErrorLog.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbQuery.h"
#include "platform/db/KvSchema.h"

#include <QFileInfo>
#include <atomic>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace kv {

Q_LOGGING_CATEGORY(lcSql, "kv.sql", QtWarningMsg)

namespace {
std::atomic<int> g_busyWaitMs{kDbBusyWaitMs};
} // namespace

int DbBusyWaitMs() { return g_busyWaitMs.load(std::memory_order_relaxed); }

void SetDbBusyWaitMs(int milliseconds) { g_busyWaitMs = milliseconds > 0 ? milliseconds : kDbBusyWaitMs; }

// ---- session ----------------------------------------------------------------------------------

TDbSession::TDbSession(QObject *owner) : QObject(owner)
{
    // statement tracing (the monitor hook): KV_SQL_TRACE=1, or QT_LOGGING_RULES="kv.sql.debug=true"
    static const bool trace = [] {
        if (qEnvironmentVariableIntValue("KV_SQL_TRACE") > 0)
            const_cast<QLoggingCategory &>(lcSql()).setEnabled(QtDebugMsg, true);
        return true;
    }();
    (void)trace;
}

TDbSession::~TDbSession()
{
    // what hangs on the session (its lookup cache) goes while the connection is still there
    qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));
    try {
        LogOff();
    } catch (...) {
        LogCurrentException("TDbSession: log-off while freed");
    }
}

void TDbSession::SetConnected(bool on)
{
    if (on == Connected())
        return;
    if (on)
        LogOn();
    else
        LogOff();
}

TDbEngine TDbSession::EngineOf(const QString &database) { return DatabaseEngineOf(database); }

QString TDbSession::SqliteFilePath(const QString &database) { return SqliteFileOf(database); }

QString TDbSession::SqliteKvFilePath(const QString &database) { return SqliteKvFileOf(database); }

QString TDbSession::LogonPassword() const
{
    try {
        TLogonSecret secret = m_secret;
        const TLogonTarget target = LogonTarget();
        secret.Bind(target);
        return OpenLogonGate(secret, target);
    } catch (const EDbError &) {
        return QString();
    }
}

void TDbSession::CopyLogonFrom(const TDbSession &other)
{
    TLogonSecret secret = other.m_secret;
    secret.Bind(other.LogonTarget());
    m_user = other.m_user;
    m_database = other.m_database;
    m_secret = secret;
}

void TDbSession::LogOn()
{
    if (Connected())
        LogOff();
    DoBeforeLogon();
    m_engine = EngineOf(m_database);
    try {
        // the gate: the target as the driver will reach it, decided after the log-on's own events, and
        // the password only when it was released for exactly that target
        const TLogonTarget target = LogonTarget();
        m_secret.Bind(target);
        const QString password = OpenLogonGate(m_secret, target);
        if (m_engine == TDbEngine::SQLite)
            LogOnSqlite(*this, m_connection, target, password);
        else if (m_engine == TDbEngine::PostgreSQL)
            LogOnPostgres(*this, m_connection, target, password);
        else
            throw EDbError(12154, QStringLiteral("Unknown database: %1").arg(m_database));
    } catch (...) {
        CloseConnection();
        throw;
    }
    UpgradeKvSchema(*this);
    ++m_generation;
    qCDebug(lcSql) << "log-on" << m_user << "@" << m_database;
    DoAfterLogon();
}

void TDbSession::CloseConnection()
{
    if (m_connection) {
        m_connection->ReleaseCursors();
        m_connection.reset(); // closes the handle
    }
}

void TDbSession::LogOff()
{
    if (!Connected())
        return;
    try {
        Rollback();
    } catch (const EDbError &) {
        // the connection goes away anyway; the server drops what was open
    }
    CloseConnection();
    qCDebug(lcSql) << "log-off" << m_user << "@" << m_database;
}

bool TDbSession::InTransaction() const
{
    return m_connection && m_connection->InTransaction();
}

void TDbSession::StartTransaction()
{
    if (!m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    if (!m_connection->InTransaction())
        m_connection->Exec(Dialect().BeginTransaction());
}

void TDbSession::Commit()
{
    // a lost connection took the open work with it: that is no successful commit
    if (m_connection && m_connection->Lost())
        throw EDbError(3113, QStringLiteral("end-of-file on communication channel: the connection to the server was lost, "
                                            "the changes were not saved"));
    if (!InTransaction())
        return;
    qCDebug(lcSql) << "commit";
    m_connection->Exec(Dialect().CommitTransaction());
}

void TDbSession::Rollback()
{
    if (!InTransaction())
        return;
    qCDebug(lcSql) << "rollback";
    m_connection->BufferCursors(); // a rollback would abort their pending rows
    m_connection->Exec(Dialect().RollbackTransaction());
}

void TDbSession::Run(TDbCursor &cursor, const std::vector<TDbBind> &binds, TStatementKind kind)
{
    if (!m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    if (kind == TStatementKind::TransactionControl) {
        cursor.Execute(binds, false);
        return;
    }
    if (m_engine != TDbEngine::PostgreSQL) {
        RunOnce(cursor, binds, kind, false);
        return;
    }
    // Texts are bound with their type left to the server (so that '7' compares with a number
    // column); where it cannot tell ("could not determine data type of parameter $n"), that
    // parameter is bound as text and the statement runs again.
    std::vector<TDbBind> retyped;
    const std::vector<TDbBind> *current = &binds;
    if (!cursor.TextParams.empty()) {
        retyped = binds;
        for (size_t k = 0; k < retyped.size() && k < cursor.TextParams.size(); ++k)
            retyped[k].asText = cursor.TextParams[k];
        current = &retyped;
    }
    bool prepareAgain = true;
    for (size_t attempt = 0;; ++attempt) {
        try {
            RunOnce(cursor, *current, kind, false);
            if (current == &retyped) {
                cursor.TextParams.assign(retyped.size(), false);
                for (size_t k = 0; k < retyped.size(); ++k)
                    cursor.TextParams[k] = retyped[k].asText;
            }
            return;
        } catch (const EDbError &e) {
            // a prepared statement the session changed under it (its table's columns altered, "deallocate
            // all"): the driver has forgotten it, the statement is prepared again once
            if (prepareAgain && (e.SqlState() == QLatin1String("0A000") || e.SqlState() == QLatin1String("26000"))) {
                prepareAgain = false;
                continue;
            }
            // 42804 "type of parameter n (text) does not match that when preparing the plan (unknown)":
            // a cursor declaration leaves the parameter unknown where a plain query would take text
            const bool untyped = e.SqlState() == QLatin1String("42P18") || e.SqlState() == QLatin1String("42P08") ||
                                 e.SqlState() == QLatin1String("42725") ||
                                 (e.SqlState() == QLatin1String("42804") && e.Message().contains(QLatin1String("(unknown)")));
            if (!untyped || attempt >= binds.size())
                throw;
            if (retyped.empty())
                retyped = binds;
            static const QRegularExpression param(QStringLiteral("\\$(\\d+)|parameter (\\d+)"));
            const auto m = param.match(e.Message());
            // the parameter the message names (0: none named, retype every untyped text)
            const qulonglong number = !m.hasMatch() ? 0 : (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toULongLong();
            bool changed = false;
            for (size_t k = 0; k < retyped.size(); ++k) {
                TDbBind &b = retyped[k];
                if ((number == 0 || number == k + 1) && !b.asText && b.kind != TDbBind::Integer && b.kind != TDbBind::Float && b.kind != TDbBind::Bytes && b.kind != TDbBind::DateTime) {
                    b.asText = true;
                    changed = true;
                }
            }
            if (!changed)
                throw;
            current = &retyped;
        }
    }
}

void TDbSession::RunOnce(TDbCursor &cursor, const std::vector<TDbBind> &binds, TStatementKind kind, bool textForUnknown)
{
    const bool dataChanging = kind == TStatementKind::DataChange;
    TDbConnection &c = *m_connection;
    const TDbDialect &d = Dialect();
    bool opened = false;
    if (dataChanging && !c.InTransaction()) {
        c.Exec(d.BeginTransaction());
        opened = true;
    }
    const bool savepoint = !opened && !d.StatementSavepoint().isEmpty() && c.InTransaction();
    if (savepoint)
        c.ExecWithNext(d.StatementSavepoint());
    try {
        cursor.Execute(binds, textForUnknown);
        if (dataChanging)
            cursor.FetchAll(); // ends the engine's statement so that the transaction can end
    } catch (...) {
        try {
            if (opened) {
                if (c.InTransaction())
                    c.Exec(d.RollbackTransaction());
            } else if (savepoint) {
                c.Exec(d.RollbackToStatementSavepoint());
                c.Exec(d.ReleaseStatementSavepoint());
            }
        } catch (const EDbError &) {
            LogCurrentException("TDbSession: rollback after a failed statement"); // the statement's error goes on
        }
        throw;
    }
    if (savepoint)
        c.ExecWithNext(d.ReleaseStatementSavepoint());
}

void TDbSession::SetPassword(const QString &newPassword)
{
    if (!m_connection)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    const bool wasOpen = InTransaction();
    if (m_engine == TDbEngine::SQLite)
        SetSqlitePassword(*this, newPassword);
    else
        SetPostgresPassword(*this, newPassword);
    if (!wasOpen)
        Commit();
    m_secret = TLogonSecret::For(newPassword, LogonTarget());
}

void TDbSession::AttachDataSet(QObject *dataSet)
{
    QMutexLocker lock(&m_dataSetsLock);
    if (dataSet && !m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TDbSession::DetachDataSet(QObject *dataSet)
{
    QMutexLocker lock(&m_dataSetsLock);
    m_dataSets.removeAll(dataSet);
}

QList<QObject *> TDbSession::DataSets() const
{
    QMutexLocker lock(&m_dataSetsLock);
    QList<QObject *> out;
    for (const QPointer<QObject> &p : m_dataSets)
        if (p)
            out.append(p.data());
    return out;
}

QDateTime TDbSession::ServerTime()
{
    if (!Connected())
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    TDbQuery q(this, QStringLiteral("select ") + Dialect().SysDateExpression());
    q.Execute();
    return q.FieldAsDate(0);
}

TDbTimeLimit::TDbTimeLimit(TDbSession &session, int milliseconds)
    : m_session(session)
{
    if (!session.Connection())
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    m_deadline = QDeadlineTimer(milliseconds);
    session.Connection()->BeginTimeLimit(milliseconds, &TDbTimeLimit::Progress, this);
    m_generation = session.Generation();
}

TDbTimeLimit::~TDbTimeLimit()
{
    // a session logged off (or on again) since has no limit of this one's left
    if (m_session.Connection() && m_session.Generation() == m_generation)
        m_session.Connection()->EndTimeLimit();
}

bool TDbTimeLimit::Expired() const
{
    return m_deadline.hasExpired();
}

int TDbTimeLimit::Progress(void *self)
{
    return static_cast<TDbTimeLimit *>(self)->Expired() ? 1 : 0;
}

TDbEngine SqlEngineOf(const TDbSession *session) { return session ? session->Engine() : TDbEngine::None; }

} // namespace kv
