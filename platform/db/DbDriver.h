#pragma once
// Inside of the data-access layer: the native statement interface of each engine. Qt SQL opens and
// owns the connection; statements go through the engine's own API on the driver handle (positional
// parameters, one statement at a time, array and BLOB binds, lazy rows).
#include "platform/db/DbTypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace kv {

class TDbSession;
struct TLogonTarget;

struct TDbBind {
    enum Kind { Null, Integer, Float, Text, Bytes, DateTime, List };
    Kind kind = Null;
    qint64 i = 0;
    double f = 0;
    QString s;
    QByteArray b;
    QDateTime dt;
    QVariantList list;
    bool asText = false; // PostgreSQL: a text or list typed as text where the server cannot tell
    Kind nullOf = Null;  // a null of a declared type: PostgreSQL binds it with that type
};

class TDbConnection;

// A value of the current row as the engine holds it, for copying into a row buffer without a
// variant. Other: only Value() gives it exactly (dates, bytes, booleans, rows read ahead).
struct TDbCell {
    enum Kind { Other, Null, Integer, Float, Utf8 };
    Kind kind = Other;
    qint64 i = 0;
    double f = 0;
    const char *text = nullptr; // valid until the cursor moves
    qsizetype length = 0;
};

class TDbCursor {
public:
    explicit TDbCursor(TDbConnection *connection);
    virtual ~TDbCursor();
    TDbCursor(const TDbCursor &) = delete;
    TDbCursor &operator=(const TDbCursor &) = delete;

    // Runs the statement with the values; afterwards the first row (if any) is current.
    // textForUnknown: bind texts as typed text instead of leaving the type to the server.
    virtual void Execute(const std::vector<TDbBind> &binds, bool textForUnknown) = 0;
    // Learns the statement's columns from the engine without running it (the binds give their types only):
    // afterwards ColumnCount, ColumnName and ColumnType answer, and there is no row.
    virtual void Describe(const std::vector<TDbBind> &binds, bool textForUnknown) = 0;
    virtual bool ReturnsRows() const = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0; // upper-case
    virtual int ColumnType(int column) const = 0;     // TDbVarType
    // false while the engine cannot tell the column's type yet (no row to judge an untyped expression from):
    // ColumnType then answers otString
    virtual bool ColumnTypeKnown(int) const { return true; }
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual bool IsNull(int column) const = 0;
    virtual QVariant Value(int column) const = 0; // Unassigned for null
    // Direct reads of the current row without a variant: false when the value needs the general
    // conversion (another type, a date text); a null gives 0 / empty and true.
    virtual bool IntegerAt(int, qint64 *) const { return false; }
    virtual bool FloatAt(int, double *) const { return false; }
    virtual bool StringAt(int, QString *) const { return false; }
    // The value of Value(column) in its engine form (same type, same text).
    virtual void CellAt(int, TDbCell *out) const { out->kind = TDbCell::Other; }
    // CellAt of the first count columns: one call per row for whoever copies whole rows.
    virtual void RowCells(TDbCell *out, int count) const
    {
        for (int c = 0; c < count; ++c)
            CellAt(c, out + c);
    }
    virtual qint64 RowsAffected() const = 0;
    // Reads all remaining rows into memory and ends the statement on the server.
    virtual void FetchAll() = 0;
    // Called before the session's transaction rolls back: keeps the rows a rollback would take away.
    virtual void BeforeRollback() { FetchAll(); }
    // Frees the engine's statement; the cursor stays unusable (the connection is going away).
    virtual void Release() = 0;
    // Whether rows not yet read keep a statement going on the engine (a read lock, a server cursor);
    // false: the rest is in memory and the cursor runs again as it is.
    virtual bool Pending() const { return true; }
    // Whether the cursor stands between rows on a read that keeps the connection on the database as it was
    // when the read began (SQLite in WAL mode): no write can begin there once another program has committed.
    virtual bool HoldsReadSnapshot() const { return false; }

    bool Attached() const { return m_connection != nullptr; }
    // Parameters the server needed typed as text at an earlier run (PostgreSQL).
    std::vector<bool> TextParams;
    void Detach();

protected:
    TDbConnection *m_connection;
};

// How far a long read into memory has come (the rest of the reads a write or a rollback has to end first): the
// hook set with SetDbReadProgressHook is told the rows read once the read has taken a while, a few times a second
// after, and once more, with over, when it ends.
class TDbReadProgress {
public:
    TDbReadProgress();
    ~TDbReadProgress();
    TDbReadProgress(const TDbReadProgress &) = delete;
    TDbReadProgress &operator=(const TDbReadProgress &) = delete;
    void Rows(qint64 more);

private:
    QElapsedTimer m_clock;
    qint64 m_rows = 0;
    qint64 m_told = -1; // when the hook was last told, -1 before
};
void SetDbReadProgressHook(std::function<void(qint64 rows, bool over)> hook);
// How long such a read goes on before it is told (tests set 0).
void SetDbReadProgressDelayMs(int milliseconds);

class TDbConnection {
public:
    virtual ~TDbConnection();
    virtual TDbEngine Engine() const = 0;
    virtual std::unique_ptr<TDbCursor> Prepare(const QString &sql) = 0;
    // System statement without parameters or result rows.
    virtual void Exec(const QString &sql) = 0;
    // A statement like Exec whose outcome nobody waits for (a savepoint, its release): a server
    // engine may send it together with the next statement, in the same round trip.
    virtual void ExecWithNext(const QString &sql) { Exec(sql); }
    virtual bool InTransaction() const = 0;
    // The row ID the last insert on this connection gave its row (SQLite), as a raw importer takes it
    // instead of a returning clause; false where the engine keeps none.
    virtual bool LastInsertRowId(qint64 *) const { return false; }
    // The server connection is gone (PostgreSQL); a file never is.
    virtual bool Lost() const { return false; }
    // Statements stop with an error once the limit is up: SQLite asks expired(context) as they run,
    // PostgreSQL gets a statement_timeout of the milliseconds local to the open transaction (which it needs).
    virtual void BeginTimeLimit(int milliseconds, int (*expired)(void *), void *context) = 0;
    virtual void EndTimeLimit() {}

    // Cursors made on this connection; released before the connection closes.
    void Register(TDbCursor *c) { m_cursors.insert(c); }
    void Unregister(TDbCursor *c) { m_cursors.erase(c); }
    void ReleaseCursors();
    // Keeps the pending rows of every cursor that a rollback would abort (BeforeRollback).
    void BufferCursors();
    // Reads to their end (into memory) the cursors but `except` that hold a read snapshot, so that the
    // connection reaches the database as it is now; false when none did.
    bool FinishReads(const TDbCursor *except);
    // The progress of the reads FinishReads or BufferCursors is ending (null at other times).
    TDbReadProgress *ReadProgress() const { return m_progress; }

    // The connection takes the open handle over and closes it when it goes.
    static std::unique_ptr<TDbConnection> CreateSqlite(void *sqliteHandle);
    static std::unique_ptr<TDbConnection> CreatePostgres(void *pgConn);
    // The libpq handle of a PostgreSQL connection (null for another engine's).
    static void *PostgresHandle(TDbConnection &connection);

protected:
    const std::set<TDbCursor *> &Cursors() const { return m_cursors; }

private:
    // Runs work with its reads' progress told (ReadProgress).
    void WithReadProgress(const std::function<void()> &work);
    std::set<TDbCursor *> m_cursors;
    TDbReadProgress *m_progress = nullptr;
};

// Each engine's side of a session's log-on, beside its driver: opens the session's database through the
// engine's own API, hands the connection to `connection` as soon as there is one (what follows runs
// statements on the session), checks the user and readies the engine. Errors escape; the session closes.
// The target and the password come from the session's gate (TDbSession::LogOn): the driver connects to
// that target and nowhere else.
void LogOnSqlite(TDbSession &session, std::unique_ptr<TDbConnection> &connection, const TLogonTarget &target,
                 const QString &password);
void LogOnPostgres(TDbSession &session, std::unique_ptr<TDbConnection> &connection, const TLogonTarget &target,
                   const QString &password);
// The logged-on user's new password: SQLite's kv.users row, PostgreSQL's role.
void SetSqlitePassword(TDbSession &session, const QString &newPassword);
void SetPostgresPassword(TDbSession &session, const QString &newPassword);

// A null bind of the variable type (otInteger, otDate, ...): typed where the server needs the type, a text's
// or an undeclared one's left to the server.
TDbBind NullBindOf(int varType);

// Shared value helpers of the drivers.
QString DbDateTimeText(const QDateTime &dt);                    // "yyyy-MM-dd[ HH:mm:ss[.zzz]]", midnight the day alone
bool ParseDbDateTime(const char *text, int length, QDateTime *out); // that form, 'T' allowed, zone ignored

} // namespace kv
