#pragma once
// A log-on to one database: SQLite (a file) or PostgreSQL (a server), picked by the database text.
// Transactions behave as the Oracle pack's: the first data-changing statement opens one and it
// lasts until Commit or Rollback; on PostgreSQL every statement inside it runs under a savepoint,
// so a failed statement loses only itself.
#include "platform/db/DbDialect.h"
#include "platform/db/DbLogonTarget.h"
#include "platform/db/DbTypes.h"

#include <QList>
#include <QMutex>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TDbConnection;
class TDbCursor;
struct TDbBind;

class TDbTimeLimit;

// The log-on values are no published properties here: a task session publishes them, its password as the sealed
// text its task stores, in the order its task texts carry them.
class TDbSession : public QObject {
    Q_OBJECT

public:
    explicit TDbSession(QObject *owner = nullptr);
    ~TDbSession() override; // disconnects; open work is rolled back

    const QString &LogonUsername() const { return m_user; }
    void SetLogonUsername(const QString &v) { m_user = v; }
    // The plain password, only for the target the session names now (see DbLogonTarget.h); empty when it
    // was released for another one.
    QString LogonPassword() const;
    // A password the program was given (dialog, command line): released for the first log-on's target.
    void SetLogonPassword(const QString &v) { m_secret = TLogonSecret::Given(v); }
    const TLogonSecret &LogonSecret() const { return m_secret; }
    void SetLogonSecret(const TLogonSecret &secret) { m_secret = secret; }
    bool HasLogonPassword() const { return !m_secret.IsEmpty(); }
    // The target the session names now, in the normal form.
    TLogonTarget LogonTarget() const { return TLogonTarget::Of(m_database, m_user); }
    // The user, database and password of another session; the password stays released for the target
    // it had there, so this session keeps it only while it names the same server and user.
    void CopyLogonFrom(const TDbSession &other);
    const QString &LogonDatabase() const { return m_database; }
    void SetLogonDatabase(const QString &v) { m_database = v; }
    // Connection mode text (normal, SYSDBA, SYSOPER): kept, no meaning on these engines.
    const QString &ConnectAs() const { return m_connectAs; }
    void SetConnectAs(const QString &v) { m_connectAs = v; }

    bool Connected() const { return m_connection != nullptr; }
    void SetConnected(bool on); // true logs on (errors escape), false logs off
    void LogOn();
    void LogOff(); // only when connected; rolls back what is open
    void Commit();   // safe without an open transaction
    void Rollback(); // likewise
    bool InTransaction() const;
    // Opens the transaction now (schema creation and similar work that must be one unit).
    void StartTransaction();
    // Changes the logged-on user's password on the server (SQLite: the kv users table).
    void SetPassword(const QString &newPassword);
    // The server's local time in whole seconds, the one way the program reads it; EDbError 3114 when
    // not connected.
    QDateTime ServerTime();

    TDbEngine Engine() const { return m_engine; }
    const TDbDialect &Dialect() const { return TDbDialect::For(m_engine); }
    // Engine a database text names: "*.sqlite", "*.db", "sqlite:PATH" -> SQLite;
    // "postgresql://host[:port]/name" -> PostgreSQL; anything else None.
    static TDbEngine EngineOf(const QString &database);
    // SQLite: the main file and the name of the kv file beside it (the one a log-on reads: SqliteUsersFileOf).
    static QString SqliteFilePath(const QString &database);
    static QString SqliteKvFilePath(const QString &database);
    // Grows at every log-on: lets statements notice that their connection was replaced.
    quint64 Generation() const { return m_generation; }

    // Data sets working on this session, in the order they were attached (PostAll walks them).
    // Safe to use from several threads.
    void AttachDataSet(QObject *dataSet);
    void DetachDataSet(QObject *dataSet);
    QList<QObject *> DataSets() const;

    // ---- used by the statement classes --------------------------------------------------------
    TDbConnection *Connection() const { return m_connection.get(); }
    enum class TStatementKind { Query, DataChange, TransactionControl };
    // Runs a prepared cursor under the transaction rules: a data change opens the transaction,
    // statements inside one run under a savepoint (PostgreSQL), transaction control runs as is.
    void Run(TDbCursor &cursor, const std::vector<TDbBind> &binds, TStatementKind kind);

protected:
    virtual void DoBeforeLogon() {}
    virtual void DoAfterLogon() {}

private:
    void RunOnce(TDbCursor &cursor, const std::vector<TDbBind> &binds, TStatementKind kind, bool textForUnknown);
    void CloseConnection();

    QString m_user, m_database, m_connectAs;
    TLogonSecret m_secret;
    TDbEngine m_engine = TDbEngine::None;
    std::unique_ptr<TDbConnection> m_connection;
    mutable QMutex m_dataSetsLock;
    QList<QPointer<QObject>> m_dataSets;
    quint64 m_generation = 0;
};

// While it lives, statements of the session stop with an error once the time is up: SQLite's are
// interrupted from a progress handler; PostgreSQL gets a statement_timeout local to the open transaction,
// so open one first (its end, or a rollback to a savepoint made before, ends the limit there).
class TDbTimeLimit {
public:
    TDbTimeLimit(TDbSession &session, int milliseconds);
    ~TDbTimeLimit();
    TDbTimeLimit(const TDbTimeLimit &) = delete;
    TDbTimeLimit &operator=(const TDbTimeLimit &) = delete;
    // The time is up (whether or not a statement noticed).
    bool Expired() const;

private:
    static int Progress(void *self);
    TDbSession &m_session;
    QDeadlineTimer m_deadline;
    quint64 m_generation = 0; // of the session's log-on the limit was set on
};

// How long a statement waits for a database that another program is writing (SQLite: the file's one write
// lock; PostgreSQL: a row lock) before it gives up with "База данных занята" or "Данные заняты": one wait for
// every write of the program, the task designer's save and a grid's post alike.
constexpr int kDbBusyWaitMs = 10000;
int DbBusyWaitMs();
// Tests that wait on a lock set a shorter wait where they wait; 0 or less puts the usual one back.
void SetDbBusyWaitMs(int milliseconds);

// The engine whose rules read a text meant for the session (None without one: the rules both share).
TDbEngine SqlEngineOf(const TDbSession *session);

} // namespace kv
