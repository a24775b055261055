#include "platform/db/DbDriver.h"

#include "platform/db/SqlText.h"
#include "platform/db/SqlTokens.h"

#include <QAtomicInteger>
#include <QSet>
#include <charconv>
#include <deque>
#include "platform/db/PqCalls.h"

namespace kv {
namespace {

// Type oids of the server's catalog that the driver binds and reads.
enum : Oid {
    oidBool = 16, oidBytea = 17, oidInt8 = 20, oidInt2 = 21, oidInt4 = 23, oidText = 25, oidOid = 26,
    oidFloat4 = 700, oidFloat8 = 701, oidDate = 1082, oidTimestamp = 1114, oidTimestampTz = 1184,
    oidNumeric = 1700, oidInt8Array = 1016, oidFloat8Array = 1022, oidTextArray = 1009,
    oidTimestampArray = 1115,
};

int PgErrorCode(const QString &state)
{
    if (state == QLatin1String("42703"))
        return 904;
    if (state == QLatin1String("42702"))
        return 918;
    if (state == QLatin1String("23505"))
        return 1;
    if (state == QLatin1String("42P01"))
        return 942;
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return 1017;
    if (state.startsWith(QLatin1String("08")))
        return 3114;
    return 20000;
}

[[noreturn]] void ThrowResult(PGconn *conn, PGresult *res, const QString &sql)
{
    QString state, message;
    if (res) {
        state = QString::fromLatin1(Pq().PQresultErrorField(res, PG_DIAG_SQLSTATE));
        message = QString::fromUtf8(Pq().PQresultErrorMessage(res)).trimmed();
        Pq().PQclear(res);
    }
    if (message.isEmpty())
        message = QString::fromUtf8(Pq().PQerrorMessage(conn)).trimmed();
    if (message.startsWith(QLatin1String("ERROR:")))
        message = message.mid(6).trimmed();
    throw EDbError(PgErrorCode(state), message, sql, state);
}

QByteArray ArrayElement(const QVariant &v)
{
    if (IsNullOrUnassigned(v))
        return QByteArrayLiteral("NULL");
    QString s;
    if (v.typeId() == QMetaType::QDateTime)
        s = DbDateTimeText(v.toDateTime());
    else if (v.typeId() == QMetaType::QDate)
        s = DbDateTimeText(v.toDate().startOfDay());
    else if (v.typeId() == QMetaType::Double)
        s = QString::number(v.toDouble(), 'g', 17);
    else
        s = v.toString();
    QByteArray out = "\"";
    for (char ch : s.toUtf8()) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + '"';
}

// A null of a declared type goes with it, so that "kind <= :K" reads an integer null as one; others stay
// for the server to infer.
Oid NullType(TDbBind::Kind declared)
{
    switch (declared) {
    case TDbBind::Integer: return oidInt8;
    case TDbBind::Float: return oidFloat8;
    case TDbBind::DateTime: return oidTimestamp;
    case TDbBind::Bytes: return oidBytea;
    default: return 0;
    }
}

Oid ListType(const QVariantList &list, bool textForUnknown)
{
    int kind = -1; // common element kind
    for (const QVariant &v : list) {
        if (IsNullOrUnassigned(v))
            continue;
        int k;
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        case QMetaType::Bool: k = 0; break;
        case QMetaType::Double: case QMetaType::Float: k = 1; break;
        case QMetaType::QDate: case QMetaType::QDateTime: k = 2; break;
        default: k = 3; break;
        }
        if (kind == -1)
            kind = k;
        else if (kind != k)
            kind = (kind <= 1 && k <= 1) ? 1 : 3;
    }
    switch (kind) {
    case 0: return oidInt8Array;
    case 1: return oidFloat8Array;
    case 2: return oidTimestampArray;
    case 3: return textForUnknown ? Oid(oidTextArray) : Oid(0);
    default: return 0;
    }
}

// PostgreSQL's text of an integer column: an optional sign and digits, nothing else.
qint64 PgIntegerText(const char *p)
{
    const bool negative = *p == '-';
    if (negative)
        ++p;
    quint64 v = 0;
    for (; unsigned(*p - '0') < 10; ++p)
        v = v * 10 + unsigned(*p - '0');
    return negative ? qint64(0 - v) : qint64(v);
}

// PostgreSQL's text of a float or numeric column ("-1234.25", "1e+20", "NaN"). Most have few enough
// digits for one exact division (the same double a full parse gives); the rest go through from_chars.
double PgFloatText(const char *p)
{
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = *p == '-';
    const char *first = p + negative, *s = first;
    quint64 mantissa = 0;
    for (; unsigned(*s - '0') < 10; ++s)
        mantissa = mantissa * 10 + unsigned(*s - '0');
    qsizetype digits = s - first, fraction = 0;
    if (*s == '.') {
        const char *point = s++;
        for (; unsigned(*s - '0') < 10; ++s)
            mantissa = mantissa * 10 + unsigned(*s - '0');
        fraction = s - point - 1;
        digits += fraction;
    }
    if (*s == 0 && digits > 0 && digits <= 19 && mantissa <= (quint64(1) << 53) && fraction <= 22) {
        const double v = double(mantissa) / kTens[fraction];
        return negative ? -v : v;
    }
    double v = 0;
    std::from_chars(p, p + qstrlen(p), v);
    return v;
}

// Plain queries are read through a server-side cursor in blocks, so that a huge result opens at
// once and only the blocks walked reach the client. The cursor is declared WITH HOLD: outside the
// session's transaction the statement runs in its own implicit transaction and the server keeps
// the result after it, so a plain select leaves no transaction (no locks, no idle-in-transaction
// snapshot) open however long a grid stays half-read, and any other statement can run meanwhile.
// Inside the session's transaction the cursor reads lazily and the commit keeps it; a rollback
// would drop it, so its rows are read first (BeforeRollback). Locking selects and "select into"
// cannot be held cursors: they run in one go.
bool ReadsThroughCursor(const QString &sql)
{
    const QString first = FirstSqlKeyword(sql, TDbEngine::PostgreSQL);
    if (first != QLatin1String("select") && first != QLatin1String("with") && first != QLatin1String("values") &&
        first != QLatin1String("table"))
        return false;
    if (IsDataChangingStatement(sql, TDbEngine::PostgreSQL))
        return false;
    // "into", or "for" followed by a lock strength, in the code (not in literals, names or comments)
    const std::vector<TSqlToken> tokens = TokenizeSql(sql, TDbEngine::PostgreSQL);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].IsWord(sql, QLatin1String("into")))
            return false;
        if (!tokens[i].IsWord(sql, QLatin1String("for")))
            continue;
        size_t next = i + 1;
        while (next < tokens.size() && !tokens[next].IsCode())
            ++next;
        if (next < tokens.size())
            for (const char *lock : {"update", "share", "no", "key"})
                if (tokens[next].IsWord(sql, QLatin1String(lock)))
                    return false;
    }
    return true;
}

// Statements kept prepared on the connection: queries and data changes ("select into" makes a table).
bool Preparable(const QString &sql)
{
    static const QSet<QString> words{QStringLiteral("select"), QStringLiteral("with"),   QStringLiteral("values"),
                                     QStringLiteral("table"),  QStringLiteral("insert"), QStringLiteral("update"),
                                     QStringLiteral("delete"), QStringLiteral("merge")};
    const QString first = FirstSqlKeyword(sql, TDbEngine::PostgreSQL);
    if (!words.contains(first))
        return false;
    if (first == QLatin1String("insert") || first == QLatin1String("merge"))
        return true;
    const std::vector<TSqlToken> tokens = TokenizeSql(sql, TDbEngine::PostgreSQL);
    for (const TSqlToken &t : tokens)
        if (t.IsWord(sql, QLatin1String("into")))
            return false;
    return true;
}

// Statements that never wait for the share locks of a reading transaction (the rest, DDL, lock
// table and the like, may).
bool LeavesShareLocksAlone(const QString &first)
{
    static const QSet<QString> words{
        QStringLiteral("select"),  QStringLiteral("with"),     QStringLiteral("values"),   QStringLiteral("table"),
        QStringLiteral("insert"),  QStringLiteral("update"),   QStringLiteral("delete"),   QStringLiteral("merge"),
        QStringLiteral("begin"),   QStringLiteral("start"),    QStringLiteral("commit"),   QStringLiteral("end"),
        QStringLiteral("rollback"), QStringLiteral("abort"),   QStringLiteral("savepoint"), QStringLiteral("release"),
        QStringLiteral("set"),     QStringLiteral("reset"),    QStringLiteral("show"),     QStringLiteral("explain"),
        QStringLiteral("fetch"),   QStringLiteral("move"),     QStringLiteral("close"),    QStringLiteral("listen"),
        QStringLiteral("notify"),  QStringLiteral("unlisten"), QStringLiteral("prepare"),  QStringLiteral("execute"),
        QStringLiteral("deallocate"), QStringLiteral("copy"),
    };
    return words.contains(first);
}

constexpr int kFirstBlock = 200;    // rows of the first fetch: the open stays quick
constexpr int kLargestBlock = 10000; // later fetches grow to this

constexpr size_t kPreparedStatements = 256; // kept prepared per connection, the least used go first

// A statement kept prepared on a connection: parsed and planned by the server once, then run by its
// name with each set of values (a small select costs the server half of what its text would).
struct PgStatement {
    QByteArray name;
    bool prepared = false; // on the server
    bool dropped = false;  // out of the connection's cache: look it up again
    quint64 used = 0;
};

// One statement of a round trip, with its parameters in libpq's form.
struct PgCommand {
    QByteArray text;
    int params = 0;
    const Oid *types = nullptr;
    const char *const *values = nullptr;
    const int *lengths = nullptr;
    const int *formats = nullptr;
    PgStatement *statement = nullptr; // runs as this prepared statement (prepared first where it is not yet)
    bool describe = false;            // only prepared (unnamed) and described: the statement does not run
};

// What the server says of a prepared statement that the session changed under it (a table's columns
// altered, "deallocate all"): prepared again, the statement runs again.
bool StalePrepared(PGresult *res)
{
    const char *state = Pq().PQresultErrorField(res, PG_DIAG_SQLSTATE);
    return state && (qstrcmp(state, "0A000") == 0 || qstrcmp(state, "26000") == 0);
}

// The connection sends its statements in pipelines: what waits (savepoints and their releases,
// the close of a cursor read to its end) goes with the next statement, and a cursor's declaration
// with its first fetch, so that a small select costs one round trip to the server.
class PgConnection final : public TDbConnection {
public:
    // reader: a reading connection of the session's, which has no reader of its own
    explicit PgConnection(PGconn *conn, bool reader = false) : m_conn(conn), m_isReader(reader) {}
    ~PgConnection() override
    {
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
            it.value()->dropped = true;
        ReleaseCursors();
        m_reader.reset();
        Pq().PQfinish(m_conn);
    }
    PGconn *Handle() const { return m_conn; }
    TDbEngine Engine() const override { return TDbEngine::PostgreSQL; }
    std::unique_ptr<TDbCursor> Prepare(const QString &sql) override;
    void Exec(const QString &sql) override
    {
        const QByteArray text = sql.toUtf8();
        PGresult *res = Run({PgCommand{text}}, sql).front();
        const ExecStatusType st = Pq().PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            ThrowResult(m_conn, res, sql);
        Pq().PQclear(res);
        const QString first = FirstSqlKeyword(sql, TDbEngine::PostgreSQL);
        if (first == QLatin1String("set"))
            Remember(text);
        else if (first == QLatin1String("rollback"))
            RolledBack();
    }
    void ExecWithNext(const QString &sql) override { m_waiting.push_back({sql.toUtf8(), false, false, true}); }
    // The cursor is at its end: closed on the server with the next statement.
    // guarded: a rollback to a savepoint may have dropped it since (the close runs under a savepoint
    // of its own inside a transaction)
    void CloseWithNext(const QByteArray &cursor, bool guarded) { m_waiting.push_back({"close " + cursor, guarded, true}); }
    // Rollbacks run on this connection so far (a task's own rollback to a savepoint drops the
    // cursors declared after it).
    quint64 Rollbacks() const { return m_rollbacks; }
    void RolledBack() { ++m_rollbacks; }
    bool InTransaction() const override
    {
        const PGTransactionStatusType t = Pq().PQtransactionStatus(m_conn);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    bool Lost() const override { return Pq().PQstatus(m_conn) != CONNECTION_OK; }
    void BeginTimeLimit(int milliseconds, int (*)(void *), void *) override
    {
        if (!InTransaction())
            throw EDbError(900, QStringLiteral("A time limit on PostgreSQL needs an open transaction"));
        // as a function: a "set" statement would also be made a setting of the session's reading connection
        Exec(QStringLiteral("select set_config('statement_timeout', '%1', true)").arg(qMax(1, milliseconds)));
    }

    // Sends what waits and then the commands in one round trip; answers a result per command (the
    // caller clears them: an error, or PGRES_PIPELINE_ABORTED for those after a failed one).
    std::vector<PGresult *> Run(const std::vector<PgCommand> &commands, const QString &sql)
    {
        ReadLater();
        for (;;) {
            std::vector<Waiting> waiting;
            waiting.swap(m_waiting);
            // inside a transaction a failing close (its cursor dropped by a rollback to a savepoint
            // of the task's own) must not take the transaction with it
            const bool inTransaction = Pq().PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
            std::vector<PgCommand> before;
            std::vector<size_t> of; // the waiting statement of each command before
            for (size_t k = 0; k < waiting.size(); ++k) {
                const Waiting &w = waiting[k];
                if (w.guarded && inTransaction) {
                    before.push_back({"savepoint kv_cursor_close"});
                    of.push_back(k);
                }
                before.push_back({w.text});
                if (w.prepared) // the statement's savepoint and its release, over and over
                    before.back().statement = Statement(w.text, 0, nullptr).get();
                of.push_back(k);
                if (w.guarded && inTransaction) {
                    before.push_back({"release savepoint kv_cursor_close"});
                    of.push_back(k);
                }
            }
            if (before.empty() && commands.size() == 1 &&
                (!commands.front().statement || commands.front().statement->prepared)) {
                // nothing to pipeline
                const PgCommand &c = commands.front();
                if (c.describe) {
                    PGresult *parsed = Pq().PQprepare(m_conn, "", c.text.constData(), c.params, c.types);
                    if (!parsed)
                        ThrowResult(m_conn, nullptr, sql);
                    if (Pq().PQresultStatus(parsed) != PGRES_COMMAND_OK)
                        return {parsed};
                    Pq().PQclear(parsed);
                    PGresult *described = Pq().PQdescribePrepared(m_conn, "");
                    if (!described)
                        ThrowResult(m_conn, nullptr, sql);
                    return {described};
                }
                PGresult *res = c.statement ? Pq().PQexecPrepared(m_conn, c.statement->name.constData(), c.params, c.values,
                                                             c.lengths, c.formats, 0)
                                            : Pq().PQexecParams(m_conn, c.text.constData(), c.params, c.types, c.values,
                                                           c.lengths, c.formats, 0);
                if (!res)
                    ThrowResult(m_conn, nullptr, sql);
                if (c.statement && StalePrepared(res))
                    Forget(c.statement);
                return {res};
            }
            if (!Pq().PQenterPipelineMode(m_conn))
                ThrowResult(m_conn, nullptr, sql);
            bool sent = true;
            // outside a transaction what waits has a sync of its own: a failing close fails alone there.
            // Inside one any failure takes the transaction (a failed close is rolled back to its
            // savepoint and the commands sent again), so all go in one segment
            const bool ownSync = !before.empty() && !inTransaction;
            std::vector<char> preparingBefore(before.size(), 0);
            for (size_t k = 0; k < before.size(); ++k)
                sent = sent && Send(before[k], &preparingBefore[k]);
            if (ownSync)
                sent = sent && Pq().PQpipelineSync(m_conn);
            std::vector<char> preparing(commands.size(), 0);
            for (size_t k = 0; k < commands.size(); ++k)
                sent = sent && Send(commands[k], &preparing[k]);
            sent = sent && Pq().PQpipelineSync(m_conn);
            if (!sent) {
                const QString message = QString::fromUtf8(Pq().PQerrorMessage(m_conn)).trimmed();
                Drain();
                throw EDbError(3114, message, sql);
            }
            PGresult *failedBefore = nullptr;
            size_t failedAt = 0;
            for (size_t k = 0; k < before.size(); ++k) {
                PGresult *r = Answer(before[k], preparingBefore[k]);
                if (!failedBefore && r && Pq().PQresultStatus(r) == PGRES_FATAL_ERROR) {
                    failedBefore = r;
                    failedAt = of[k];
                } else if (r) {
                    Pq().PQclear(r);
                }
            }
            if (ownSync)
                Pq().PQclear(Next()); // the sync
            std::vector<PGresult *> results;
            for (size_t k = 0; k < commands.size(); ++k)
                results.push_back(Answer(commands[k], preparing[k]));
            Pq().PQclear(Next()); // the sync
            Pq().PQexitPipelineMode(m_conn);
            for (PGresult *&r : results)
                if (!r)
                    r = Pq().PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR);
            for (size_t k = 0; k < commands.size(); ++k)
                if (commands[k].statement && !preparing[k] && StalePrepared(results[k]))
                    Forget(commands[k].statement);
            // what came after the failed one was skipped: it waits again
            if (failedBefore)
                m_waiting.insert(m_waiting.begin(), waiting.begin() + qsizetype(failedAt) + 1, waiting.end());
            if (!failedBefore || !inTransaction) {
                Pq().PQclear(failedBefore); // outside a transaction a close fails alone (the cursor is gone already)
                return results;
            }
            for (PGresult *r : results)
                Pq().PQclear(r);
            // the failed close's savepoint gives the transaction back; then the commands run again
            Pq().PQclear(failedBefore);
            Pq().PQclear(Pq().PQexec(m_conn, "rollback to savepoint kv_cursor_close"));
            Pq().PQclear(Pq().PQexec(m_conn, "release savepoint kv_cursor_close"));
        }
    }

    // Sends the commands and goes on without waiting for them (their results are read before the
    // next statement): the end of a reading transaction.
    void SendLater(const std::vector<QByteArray> &commands)
    {
        ReadLater();
        if (!Pq().PQenterPipelineMode(m_conn))
            return;
        for (const QByteArray &c : commands) {
            if (!Pq().PQsendQueryParams(m_conn, c.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
                break;
            ++m_unread;
        }
        if (!Pq().PQpipelineSync(m_conn)) {
            Drain();
            m_unread = 0;
            return;
        }
        m_unreadSync = true;
    }
    // The transaction state once what was sent without waiting has been answered.
    PGTransactionStatusType Status()
    {
        ReadLater();
        return Pq().PQtransactionStatus(m_conn);
    }

    // ---- the reading connection of a session (on the session's own connection) ----
    // Null where there is none (it could not connect, or the session's settings changed while it
    // reads): the session's connection reads itself then.
    PgConnection *Reader();
    // Whether the reading connection has the session's settings; applies them when it is idle.
    bool ReaderCurrent()
    {
        if (m_reader->m_settingsApplied == m_settings.size())
            return true;
        if (m_reader->Status() != PQTRANS_IDLE)
            return false;
        for (size_t k = m_reader->m_settingsApplied; k < m_settings.size(); ++k)
            m_reader->m_waiting.push_back({m_settings[k], false, false});
        m_reader->m_settingsApplied = m_settings.size();
        return true;
    }
    void ReaderCursorOpened() { ++m_readerCursors; }
    // A cursor of the reading connection is at its end or closed: the last one ends the reading
    // transaction (which closes it), others close with the next statement.
    void ReaderCursorClosed(const QByteArray &cursor)
    {
        if (!m_reader)
            return;
        if (--m_readerCursors <= 0) {
            m_readerCursors = 0;
            std::erase_if(m_reader->m_waiting, [](const Waiting &w) { return w.close; }); // the commit closes them
            m_reader->SendLater({"commit"});
        } else {
            m_reader->CloseWithNext(cursor, false); // only the program's own statements run there
        }
    }
    int ReaderCursors() const { return m_readerCursors; }
    // The reading connection is gone (no cursor of it open): the session reads itself from now on.
    void DropReader()
    {
        m_reader.reset();
        m_noReader = true;
    }
    // Before a statement that takes strong locks (DDL, lock table): the rows of every half-read
    // cursor of the reading connection are read and its transaction ends, so that its share locks
    // never make the session wait for itself.
    void Settle();
    // A session setting made on this connection ("set ..."), made on the reading connection too.
    void Remember(const QByteArray &setting) { m_settings.push_back(setting); }

    // The prepared statement of the text with these parameter types (prepared at its first run).
    std::shared_ptr<PgStatement> Statement(const QByteArray &text, int params, const Oid *types)
    {
        QByteArray key = text;
        key.append('\0').append(reinterpret_cast<const char *>(types), qsizetype(params * sizeof(Oid)));
        auto it = m_statements.find(key);
        if (it != m_statements.end()) {
            it.value()->used = ++m_uses;
            return it.value();
        }
        if (size_t(m_statements.size()) >= kPreparedStatements) {
            auto least = m_statements.begin();
            for (auto at = m_statements.begin(); at != m_statements.end(); ++at)
                if (at.value()->used < least.value()->used)
                    least = at;
            std::shared_ptr<PgStatement> old = least.value();
            m_statements.erase(least);
            Forget(old.get());
        }
        auto s = std::make_shared<PgStatement>();
        s->name = "kv_ps_" + QByteArray::number(++m_statementSerial);
        s->used = ++m_uses;
        m_statements.insert(key, s);
        return s;
    }
    // The statement leaves the cache (and the server, with the next statement).
    void Forget(PgStatement *s)
    {
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
            if (it.value().get() == s) {
                m_statements.erase(it);
                break;
            }
        if (s->prepared && !s->dropped) // inside a transaction under a savepoint: it may be gone already
            m_waiting.push_back({"deallocate " + s->name, true, false});
        s->dropped = true;
        s->prepared = false;
    }
    // "deallocate all", "discard all": the server has none left.
    void ForgetStatements()
    {
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
            it.value()->dropped = true;
            it.value()->prepared = false;
        }
        m_statements.clear();
    }

    // What the session learnt of a plain select's text: its result fits the first block (it is read
    // without a cursor), it needs the session's own connection.
    enum Shape : quint8 { Small = 1, OwnConnection = 2 };
    quint8 ShapeOf(const QByteArray &query) const { return m_shapes.value(query, 0); }
    void SetShape(const QByteArray &query, quint8 shape)
    {
        if (m_shapes.size() > 4096)
            m_shapes.clear();
        m_shapes.insert(query, shape);
    }

private:
    struct Waiting {
        QByteArray text;
        bool guarded; // a close that may fail
        bool close;
        bool prepared = false; // kept prepared (it comes again and again)
    };
    void ReadLater()
    {
        if (!m_unread && !m_unreadSync)
            return;
        for (; m_unread > 0; --m_unread)
            Pq().PQclear(Next());
        if (m_unreadSync)
            Pq().PQclear(Next());
        m_unreadSync = false;
        Pq().PQexitPipelineMode(m_conn);
    }
    // Sends a command of a pipeline, prepared first where it is to be and is not yet.
    bool Send(const PgCommand &c, char *preparing)
    {
        if (c.describe) {
            *preparing = 1;
            return Pq().PQsendPrepare(m_conn, "", c.text.constData(), c.params, c.types) && Pq().PQsendDescribePrepared(m_conn, "");
        }
        if (!c.statement)
            return Pq().PQsendQueryParams(m_conn, c.text.constData(), c.params, c.types, c.values, c.lengths, c.formats, 0);
        if (!c.statement->prepared) {
            *preparing = 1;
            if (!Pq().PQsendPrepare(m_conn, c.statement->name.constData(), c.text.constData(), c.params, c.types))
                return false;
        }
        return Pq().PQsendQueryPrepared(m_conn, c.statement->name.constData(), c.params, c.values, c.lengths, c.formats, 0);
    }
    // The answer to a command sent by Send: a failed preparation's error stands for its run.
    PGresult *Answer(const PgCommand &c, bool preparing)
    {
        if (preparing) {
            PGresult *parsed = Next();
            if (!parsed || Pq().PQresultStatus(parsed) != PGRES_COMMAND_OK) {
                Pq().PQclear(Next()); // its run, skipped
                return parsed;
            }
            Pq().PQclear(parsed);
            if (c.statement)
                c.statement->prepared = true;
        }
        return Next();
    }
    // The result of the next command of the pipeline (null: none), its end read.
    PGresult *Next()
    {
        PGresult *first = Pq().PQgetResult(m_conn);
        if (first && Pq().PQresultStatus(first) == PGRES_PIPELINE_SYNC)
            return first;
        while (PGresult *more = Pq().PQgetResult(m_conn))
            Pq().PQclear(more);
        return first;
    }
    void Drain()
    {
        while (Pq().PQisBusy(m_conn) || Pq().PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) {
            PGresult *r = Pq().PQgetResult(m_conn);
            if (r) {
                Pq().PQclear(r);
                continue;
            }
            if (Pq().PQexitPipelineMode(m_conn) || Pq().PQstatus(m_conn) != CONNECTION_OK)
                break;
        }
    }

    PGconn *m_conn;
    bool m_isReader;
    std::vector<Waiting> m_waiting;
    int m_unread = 0;         // results of commands sent without waiting
    bool m_unreadSync = false; // and of their sync
    std::unique_ptr<PgConnection> m_reader;
    bool m_noReader = false;
    quint64 m_rollbacks = 0;
    int m_readerCursors = 0;
    std::vector<QByteArray> m_settings;
    size_t m_settingsApplied = 0; // of the session's settings (a reading connection)
    QHash<QByteArray, std::shared_ptr<PgStatement>> m_statements; // text and parameter types
    quint64 m_uses = 0;
    quint64 m_statementSerial = 0;
    QHash<QByteArray, quint8> m_shapes;
};

class PgCursor final : public TDbCursor {
public:
    PgCursor(PgConnection *c, const QString &sql)
        : TDbCursor(c), m_on(c), m_conn(c->Handle()), m_sql(sql), m_text(sql.toUtf8()), m_held(ReadsThroughCursor(sql))
    {
        const QString first = FirstSqlKeyword(sql, TDbEngine::PostgreSQL);
        m_setting = first == QLatin1String("set") || first == QLatin1String("reset");
        m_rollsBack = first == QLatin1String("rollback") || first == QLatin1String("abort");
        m_settles = !m_held && !LeavesShareLocksAlone(first);
        m_forgets = first == QLatin1String("deallocate") || first == QLatin1String("discard");
        m_prepared = Preparable(sql);
        if (m_held) {
            static QAtomicInteger<quint64> counter;
            m_name = "kv_cur_" + QByteArray::number(++counter);
            m_query = m_text;
            m_text = "declare " + m_name + " no scroll cursor with hold for " + m_text;
            const quint8 shape = c->ShapeOf(m_query);
            m_small = shape & PgConnection::Small;
            m_ownConnection = shape & PgConnection::OwnConnection;
        }
    }
    ~PgCursor() override { Release(); }

    bool OnReader() const { return m_reading && m_open; }

    void Execute(const std::vector<TDbBind> &binds, bool textForUnknown) override
    {
        Restart();
        const int n = int(binds.size());
        std::vector<Oid> types(n, 0);
        std::vector<QByteArray> data(n);
        std::vector<const char *> values(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        for (int k = 0; k < n; ++k) {
            const TDbBind &b = binds[k];
            types[k] = BindType(b, textForUnknown);
            switch (b.kind) {
            case TDbBind::Null: break;
            case TDbBind::Integer: data[k] = QByteArray::number(b.i); break;
            case TDbBind::Float: data[k] = QByteArray::number(b.f, 'g', 17); break;
            case TDbBind::Text: data[k] = b.s.toUtf8(); break;
            case TDbBind::Bytes:
                data[k] = b.b;
                formats[k] = 1;
                lengths[k] = int(b.b.size());
                break;
            case TDbBind::DateTime: data[k] = DbDateTimeText(b.dt).toUtf8(); break;
            case TDbBind::List: {
                QByteArray a = "{";
                for (int e = 0; e < b.list.size(); ++e) {
                    if (e)
                        a += ',';
                    a += ArrayElement(b.list[e]);
                }
                data[k] = a + '}';
                break;
            }
            }
            if (b.kind != TDbBind::Null)
                values[k] = data[k].constData(); // empty texts bind as '' (not NULL) at this level
            if (b.kind != TDbBind::Null && values[k] == nullptr)
                values[k] = "";
        }
        if (m_held) {
            const PgCommand query{m_query, n, types.data(), values.data(), lengths.data(), formats.data()};
            if (m_small && ReadPlain(query))
                return;
            if (!m_ownConnection && ReadOnReader(query))
                return;
        }
        if (m_settles)
            Connection().Settle();
        std::vector<PgCommand> commands{{m_text, n, types.data(), values.data(), lengths.data(), formats.data()}};
        if (m_prepared && !m_held)
            commands.front().statement = StatementOn(Connection(), commands.front());
        if (m_held) // the first block comes with the declaration
            commands.push_back({"fetch forward " + QByteArray::number(kFirstBlock) + " from " + m_name});
        if (m_rollsBack)
            Connection().RolledBack(); // before it runs: a failing one may have dropped cursors too
        std::vector<PGresult *> results = Connection().Run(commands, m_sql);
        PGresult *res = results.front();
        const ExecStatusType st = Pq().PQresultStatus(res);
        if (m_held && st == PGRES_COMMAND_OK) {
            Pq().PQclear(res);
            res = results.back();
            if (Pq().PQresultStatus(res) != PGRES_TUPLES_OK)
                ThrowResult(m_conn, res, m_sql); // the failed statement's savepoint takes the cursor with it
            m_open = true;
            m_inTransaction = Pq().PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
            m_rollbacks = Connection().Rollbacks();
            m_block = kFirstBlock;
            Learn(Pq().PQntuples(res) < kFirstBlock, m_ownConnection);
            Fetched(res);
            SetResult(res);
        } else if (m_held) {
            if (results.size() > 1)
                Pq().PQclear(results.back());
            ThrowResult(m_conn, res, m_sql);
        } else if (st == PGRES_TUPLES_OK) {
            SetResult(res);
        } else if (st == PGRES_COMMAND_OK || st == PGRES_EMPTY_QUERY) {
            m_affected = QByteArray(Pq().PQcmdTuples(res)).toLongLong();
            Pq().PQclear(res);
            if (m_setting && n == 0)
                Connection().Remember(m_text);
            if (m_forgets)
                Connection().ForgetStatements();
        } else {
            ThrowResult(m_conn, res, m_sql);
        }
    }

    void Describe(const std::vector<TDbBind> &binds, bool textForUnknown) override
    {
        Restart();
        std::vector<Oid> types;
        for (const TDbBind &b : binds)
            types.push_back(BindType(b, textForUnknown));
        PgCommand c{m_held ? m_query : m_text, int(types.size()), types.data()};
        c.describe = true;
        PGresult *res = Connection().Run({c}, m_sql).front();
        if (Pq().PQresultStatus(res) != PGRES_COMMAND_OK)
            ThrowResult(m_conn, res, m_sql);
        SetResult(res); // the columns, no row
    }

    bool ReturnsRows() const override { return m_res != nullptr; }
    int ColumnCount() const override { return m_columns; }
    QString ColumnName(int c) const override { return m_names.value(c); }
    int ColumnType(int c) const override
    {
        if (c < 0 || c >= m_columns)
            return otString;
        switch (m_oids[c]) {
        case oidInt2: case oidInt4: case oidInt8: case oidOid: case oidBool: return otInteger;
        case oidFloat4: case oidFloat8: case oidNumeric: return otFloat;
        case oidDate: case oidTimestamp: case oidTimestampTz: return otDate;
        case oidBytea: return otBLOB;
        default: return otString;
        }
    }
    bool Eof() const override { return !m_res || m_row >= m_rows; }
    void Next() override
    {
        if (Eof())
            return;
        ++m_row;
        // the block is used up: the next one read ahead, else the next one from the server
        while (m_row >= m_rows && (!m_ahead.empty() || m_open)) {
            PGresult *next;
            if (!m_ahead.empty()) {
                next = m_ahead.front();
                m_ahead.pop_front();
            } else {
                next = FetchBlock();
            }
            m_before += m_rows;
            Pq().PQclear(m_res);
            m_res = next;
            m_rows = Pq().PQntuples(next);
            m_row = 0;
        }
        // read to its end: the last block's rows go (a data set holding a small result would keep
        // them as long again as its own rows), its columns stay
        if (m_row >= m_rows && m_rows > 0 && m_ahead.empty() && !m_open) {
            if (PGresult *empty = Pq().PQcopyResult(m_res, PG_COPYRES_ATTRS)) {
                m_before += m_rows;
                Pq().PQclear(m_res);
                m_res = empty;
                m_rows = m_row = 0;
            }
        }
    }
    bool IsNull(int c) const override
    {
        if (Eof() || c < 0 || c >= m_columns)
            return true;
        return Pq().PQgetisnull(m_res, m_row, c);
    }
    QVariant Value(int c) const override
    {
        if (IsNull(c))
            return {};
        const char *p = Pq().PQgetvalue(m_res, m_row, c);
        const int n = Pq().PQgetlength(m_res, m_row, c);
        switch (m_oids[c]) {
        case oidInt2: case oidInt4: case oidInt8: case oidOid: return QVariant(qlonglong(PgIntegerText(p)));
        case oidFloat4: case oidFloat8: case oidNumeric: return QVariant(PgFloatText(p));
        case oidBool: return QVariant(*p == 't');
        case oidDate: case oidTimestamp: case oidTimestampTz: {
            QDateTime dt;
            if (ParseDbDateTime(p, n, &dt))
                return QVariant(dt);
            return QVariant(QString::fromUtf8(p, n));
        }
        case oidBytea: {
            size_t len = 0;
            unsigned char *raw = Pq().PQunescapeBytea(reinterpret_cast<const unsigned char *>(p), &len);
            const QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(len));
            Pq().PQfreemem(raw);
            return QVariant(bytes);
        }
        default: return QVariant(QString::fromUtf8(p, n));
        }
    }
    bool IntegerAt(int c, qint64 *out) const override
    {
        if (Eof() || c < 0 || c >= m_columns)
            return false;
        const Oid t = m_oids[c];
        if (t != oidInt2 && t != oidInt4 && t != oidInt8)
            return false;
        *out = PgIntegerText(Pq().PQgetvalue(m_res, m_row, c)); // a null's text is empty: 0
        return true;
    }
    bool FloatAt(int c, double *out) const override
    {
        if (Eof() || c < 0 || c >= m_columns)
            return false;
        const Oid t = m_oids[c];
        if (t != oidFloat4 && t != oidFloat8 && t != oidNumeric && t != oidInt2 && t != oidInt4 && t != oidInt8)
            return false;
        *out = PgFloatText(Pq().PQgetvalue(m_res, m_row, c));
        return true;
    }
    bool StringAt(int c, QString *out) const override
    {
        if (Eof() || c < 0 || c >= m_columns || ColumnType(c) != otString || m_oids[c] == oidBool)
            return false;
        *out = Pq().PQgetisnull(m_res, m_row, c)
                   ? QString()
                   : QString::fromUtf8(Pq().PQgetvalue(m_res, m_row, c), Pq().PQgetlength(m_res, m_row, c));
        return true;
    }
    void CellAt(int c, TDbCell *out) const override
    {
        if (m_row >= m_rows || unsigned(c) >= unsigned(m_columns)) {
            out->kind = TDbCell::Other;
            return;
        }
        ReadCell(c, out);
    }
    void RowCells(TDbCell *out, int count) const override
    {
        const int n = m_row < m_rows ? std::min(count, m_columns) : 0;
        for (int c = 0; c < n; ++c)
            ReadCell(c, out + c);
        for (int c = std::max(n, 0); c < count; ++c)
            out[c].kind = TDbCell::Other;
    }
    qint64 RowsAffected() const override { return m_res ? m_before + qMin<qint64>(m_row + 1, m_rows) : m_affected; }
    void FetchAll() override
    {
        if (m_open)
            m_ahead.push_back(Guarded("fetch all from " + m_name, true));
        CloseOnServer();
    }
    void BeforeRollback() override
    {
        // a held cursor declared before the transaction survives the rollback
        if (m_open && m_inTransaction)
            FetchAll();
    }
    void Release() override { Clear(); }
    bool Pending() const override { return m_open; }

private:
    // A value of the current row: its text ends with a zero byte, and an empty one may be a null.
    Q_ALWAYS_INLINE void ReadCell(int c, TDbCell *out) const
    {
        const char *p = Pq().PQgetvalue(m_res, m_row, c);
        if (*p == 0 && Pq().PQgetisnull(m_res, m_row, c)) {
            out->kind = TDbCell::Null;
            return;
        }
        switch (out->kind = m_cells[c]) {
        case TDbCell::Integer: out->i = PgIntegerText(p); break;
        case TDbCell::Float: out->f = PgFloatText(p); break;
        case TDbCell::Utf8:
            out->text = p;
            out->length = Pq().PQgetlength(m_res, m_row, c);
            break;
        default: break;
        }
    }

    // The statement goes to the session's own connection again, its earlier result gone.
    void Restart()
    {
        if (!m_connection)
            throw EDbError(3114, QStringLiteral("Not connected to the database"), m_sql);
        Clear();
        m_on = &Connection();
        m_conn = m_on->Handle();
        m_reading = false;
    }

    // The type a bind goes with: texts left to the server unless told, nulls of their declared type.
    static Oid BindType(const TDbBind &b, bool textForUnknown)
    {
        switch (b.kind) {
        case TDbBind::Null: return b.asText ? Oid(oidText) : NullType(b.nullOf);
        case TDbBind::Integer: return oidInt8;
        case TDbBind::Float: return oidFloat8;
        case TDbBind::Text: return textForUnknown || b.asText ? Oid(oidText) : Oid(0);
        case TDbBind::Bytes: return oidBytea;
        case TDbBind::DateTime: return oidTimestamp;
        case TDbBind::List: return ListType(b.list, textForUnknown || b.asText);
        }
        return 0;
    }

    void SetResult(PGresult *res)
    {
        m_res = res;
        m_rows = Pq().PQntuples(res);
        m_columns = Pq().PQnfields(res);
        m_row = 0;
        m_before = 0;
        m_names.clear();
        m_oids.assign(m_columns, 0);
        m_cells.assign(m_columns, TDbCell::Utf8);
        for (int c = 0; c < m_columns; ++c) {
            m_names.append(QString::fromUtf8(Pq().PQfname(res, c)).toUpper());
            m_oids[c] = Pq().PQftype(res, c);
            switch (m_oids[c]) {
            case oidInt2: case oidInt4: case oidInt8: case oidOid: m_cells[c] = TDbCell::Integer; break;
            case oidFloat4: case oidFloat8: case oidNumeric: m_cells[c] = TDbCell::Float; break;
            case oidBool: case oidDate: case oidTimestamp: case oidTimestampTz: case oidBytea:
                m_cells[c] = TDbCell::Other;
                break;
            default: break;
            }
        }
        m_affected = 0;
    }

    PgConnection &Connection() const { return *static_cast<PgConnection *>(m_connection); }

    // A plain select outside the session's transaction reads on the session's reading connection,
    // in a read-only transaction that lasts while cursors of it are half-read: the server computes
    // rows as they are fetched (the first screen of a huge result comes at once), the session's
    // own connection stays free and outside any transaction. False: the session's connection
    // reads it (a transaction is open, there is no reading connection, or the statement needs the
    // session's own connection: it writes, or reads what only that connection has).
    bool ReadOnReader(const PgCommand &query)
    {
        PgConnection &main = Connection();
        if (Pq().PQtransactionStatus(main.Handle()) != PQTRANS_IDLE)
            return false;
        PgConnection *reader = main.Reader();
        if (!reader || !main.ReaderCurrent())
            return false;
        const bool begins = reader->Status() == PQTRANS_IDLE;
        PgCommand declare = query;
        declare.text = "declare " + m_name + " no scroll cursor for " + query.text;
        std::vector<PgCommand> commands{{begins ? QByteArray("begin transaction read only") : QByteArray("savepoint kv_read")},
                                        declare,
                                        {"fetch forward " + QByteArray::number(kFirstBlock) + " from " + m_name}};
        if (!begins)
            commands.push_back({"release savepoint kv_read"});
        std::vector<PGresult *> results;
        try {
            results = reader->Run(commands, m_sql);
        } catch (const EDbError &) {
            if (main.ReaderCursors() == 0)
                main.DropReader(); // the connection failed: the session reads itself
            return false;
        }
        PGresult *failed = nullptr;
        for (PGresult *&r : results)
            if (!failed && Pq().PQresultStatus(r) == PGRES_FATAL_ERROR)
                std::swap(failed, r);
        PGresult *rows = results[2];
        results[2] = nullptr;
        for (PGresult *r : results)
            if (r)
                Pq().PQclear(r);
        if (!failed) {
            m_on = reader;
            m_conn = reader->Handle();
            m_reading = true;
            m_open = true;
            m_inTransaction = false;
            main.ReaderCursorOpened();
            m_block = kFirstBlock;
            Learn(Pq().PQntuples(rows) < kFirstBlock, false);
            Fetched(rows);
            SetResult(rows);
            return true;
        }
        Pq().PQclear(rows);
        Pq().PQclear(Pq().PQexec(reader->Handle(), begins ? "rollback" : "rollback to savepoint kv_read; release savepoint kv_read"));
        const QByteArray state = Pq().PQresultErrorField(failed, PG_DIAG_SQLSTATE);
        // 25006: it writes; 42P01, 42883, 55000: a temporary table or function, currval, what the
        // session's connection has of its own; 08, 57: the reading connection is in trouble
        if (state == "25006" || state == "42P01" || state == "42883" || state == "55000" || state.startsWith("08") ||
            state.startsWith("57")) {
            Pq().PQclear(failed);
            if (state == "25006")
                main.Settle(); // what it writes may wait for what the reading connection holds
            if (!state.startsWith("08") && !state.startsWith("57"))
                Learn(m_small, true);
            return false;
        }
        ThrowResult(reader->Handle(), failed, m_sql);
    }

    // What this text's runs taught: whether its result fits the first block, whether it needs the
    // session's own connection. Kept for later queries of the same text too.
    void Learn(bool small, bool ownConnection)
    {
        m_small = small;
        m_ownConnection = ownConnection;
        Connection().SetShape(m_query, quint8((small ? PgConnection::Small : 0) |
                                               (ownConnection ? PgConnection::OwnConnection : 0)));
    }

    PgStatement *StatementOn(PgConnection &on, const PgCommand &c)
    {
        if (!m_statement || m_statement->dropped || m_statementOn != &on ||
            m_statementTypes.size() != size_t(c.params) ||
            !std::equal(m_statementTypes.begin(), m_statementTypes.end(), c.types)) {
            m_statement = on.Statement(c.text, c.params, c.types);
            m_statementOn = &on;
            m_statementTypes.assign(c.types, c.types + c.params);
        }
        return m_statement.get();
    }

    // A select whose earlier results fitted the first block runs without a cursor, as a prepared
    // statement: outside the session's transaction on the reading connection (under a savepoint
    // while cursors of it are half-read), inside it on the session's connection. Its whole result
    // comes in one round trip; one that has grown past the first block is read whole this time and
    // goes through a cursor again from the next run. False: it needs the session's own connection
    // after all (the cursor path runs it).
    bool ReadPlain(const PgCommand &query)
    {
        PgConnection &main = Connection();
        PgConnection *on = &main;
        bool guarded = false;
        if (Pq().PQtransactionStatus(main.Handle()) == PQTRANS_IDLE && !m_ownConnection) {
            PgConnection *reader = main.Reader();
            if (reader && main.ReaderCurrent()) {
                on = reader;
                guarded = reader->Status() != PQTRANS_IDLE;
            }
        }
        PgCommand run = query;
        run.statement = StatementOn(*on, query);
        std::vector<PgCommand> commands;
        if (guarded)
            commands = {PgCommand{"savepoint kv_read"}, run, PgCommand{"release savepoint kv_read"}};
        else
            commands = {run};
        std::vector<PGresult *> results;
        try {
            results = on->Run(commands, m_sql);
        } catch (const EDbError &) {
            if (on == &main)
                throw;
            if (main.ReaderCursors() == 0)
                main.DropReader(); // the connection failed: the session reads itself
            return false;
        }
        PGresult *res = results[guarded ? 1 : 0];
        for (PGresult *r : results)
            if (r != res)
                Pq().PQclear(r);
        if (Pq().PQresultStatus(res) == PGRES_TUPLES_OK) {
            m_on = on;
            m_conn = on->Handle();
            SetResult(res);
            if (m_rows >= kFirstBlock)
                Learn(false, m_ownConnection);
            return true;
        }
        if (guarded)
            Pq().PQclear(Pq().PQexec(on->Handle(), "rollback to savepoint kv_read; release savepoint kv_read"));
        if (on != &main) {
            const QByteArray state = Pq().PQresultErrorField(res, PG_DIAG_SQLSTATE);
            if (state == "25006" || state == "42P01" || state == "42883" || state == "55000") {
                Pq().PQclear(res);
                if (state == "25006")
                    main.Settle();
                Learn(m_small, true);
                return ReadPlain(query);
            }
        }
        ThrowResult(on->Handle(), res, m_sql);
    }

    // Runs a cursor command; inside the session's transaction under a savepoint of its own, so that
    // a failing fetch (an error in a row computed late) loses only itself, as any statement does.
    PGresult *Guarded(const QByteArray &command, bool rows)
    {
        const ExecStatusType want = rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK;
        if (m_on->Status() != PQTRANS_INTRANS) {
            PGresult *res = m_on->Run({PgCommand{command}}, m_sql).front();
            if (Pq().PQresultStatus(res) != want)
                ThrowResult(m_conn, res, m_sql);
            return res;
        }
        std::vector<PGresult *> results = m_on->Run(
            {PgCommand{"savepoint kv_cursor_step"}, PgCommand{command}, PgCommand{"release savepoint kv_cursor_step"}},
            m_sql);
        Pq().PQclear(results[0]);
        Pq().PQclear(results[2]);
        PGresult *result = results[1];
        if (Pq().PQresultStatus(result) != want) {
            Pq().PQclear(Pq().PQexec(m_conn, "rollback to savepoint kv_cursor_step"));
            Pq().PQclear(Pq().PQexec(m_conn, "release savepoint kv_cursor_step"));
            ThrowResult(m_conn, result, m_sql);
        }
        return result;
    }

    PGresult *FetchBlock()
    {
        PGresult *res;
        try {
            res = Guarded("fetch forward " + QByteArray::number(m_block) + " from " + m_name, true);
        } catch (...) {
            CloseOnServer();
            throw;
        }
        Fetched(res);
        return res;
    }

    // A block came: the last one closes the cursor, the next is larger.
    void Fetched(PGresult *block)
    {
        if (Pq().PQntuples(block) < m_block)
            CloseOnServer();
        m_block = std::min(m_block * 4, kLargestBlock);
    }

    void CloseOnServer()
    {
        if (!m_open)
            return;
        m_open = false;
        if (!m_connection)
            return;
        if (m_reading)
            Connection().ReaderCursorClosed(m_name);
        else
            Connection().CloseWithNext(m_name, m_inTransaction && Connection().Rollbacks() != m_rollbacks);
    }

    void Clear()
    {
        CloseOnServer();
        for (PGresult *r : m_ahead)
            Pq().PQclear(r);
        m_ahead.clear();
        if (m_res)
            Pq().PQclear(m_res);
        m_res = nullptr;
        m_rows = m_columns = m_row = 0;
        m_before = 0;
    }

    PgConnection *m_on; // where the statement runs: the session's connection or its reading one
    PGconn *m_conn;     // m_on's
    QString m_sql;
    QByteArray m_text;
    QByteArray m_query;     // a plain select's own text
    bool m_reading = false; // its cursor is on the reading connection
    bool m_setting = false; // a session setting ("set ...")
    bool m_settles = false; // takes locks a half-read cursor's share locks would keep it waiting for
    bool m_rollsBack = false; // a rollback (to a savepoint) of the task's own
    bool m_forgets = false;   // drops the connection's prepared statements
    bool m_prepared = false;  // runs as a prepared statement
    bool m_small = false;     // a plain select whose results fitted the first block so far
    bool m_ownConnection = false; // a plain select that needs the session's own connection
    std::shared_ptr<PgStatement> m_statement; // the prepared statement of the last run
    PgConnection *m_statementOn = nullptr;    // and its connection
    std::vector<Oid> m_statementTypes;        // and parameter types
    quint64 m_rollbacks = 0;  // the connection's rollbacks when the cursor was declared
    PGresult *m_res = nullptr; // the block being walked
    int m_rows = 0, m_columns = 0, m_row = 0;
    qint64 m_before = 0; // rows of the blocks walked before it
    qint64 m_affected = 0;
    // held cursor
    bool m_held;
    QByteArray m_name;
    bool m_open = false;          // declared on the server and not read to its end
    bool m_inTransaction = false; // declared inside the session's transaction
    int m_block = kFirstBlock;
    std::deque<PGresult *> m_ahead; // blocks read ahead (FetchAll)
    QStringList m_names;
    std::vector<Oid> m_oids;
    std::vector<TDbCell::Kind> m_cells; // how CellAt hands each column over
};

std::unique_ptr<TDbCursor> PgConnection::Prepare(const QString &sql)
{
    return std::make_unique<PgCursor>(this, sql);
}

PgConnection *PgConnection::Reader()
{
    if (m_reader || m_noReader || m_isReader)
        return m_reader.get();
    // the same server, database, user and password as this connection, every value as it has it: an
    // empty one (no host address) given empty too, since libpq would fill a missing one from the
    // environment as it is now (PGHOSTADDR, PGSERVICE), not as the gate checked it
    PQconninfoOption *options = Pq().PQconninfo(m_conn);
    QByteArray conninfo = "hostaddr='' "; // unless it has one (the later value counts)
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        if (o->val)
            AppendConninfo(conninfo, o->keyword, QByteArray(o->val));
    Pq().PQconninfoFree(options);
    PGconn *conn = Pq().PQconnectdb(conninfo.constData());
    conninfo.fill('\0'); // it holds the password
    if (Pq().PQstatus(conn) != CONNECTION_OK) {
        Pq().PQfinish(conn);
        m_noReader = true;
        return nullptr;
    }
    // a statement that writes fails there, even one run without a transaction of its own
    Pq().PQclear(Pq().PQexec(conn, "set default_transaction_read_only = on"));
    m_reader = std::make_unique<PgConnection>(conn, true);
    return m_reader.get();
}

void PgConnection::Settle()
{
    if (!m_reader || m_readerCursors == 0)
        return;
    for (TDbCursor *c : Cursors()) {
        auto *cursor = static_cast<PgCursor *>(c);
        if (!cursor->OnReader())
            continue;
        try {
            cursor->FetchAll();
        } catch (const EDbError &) {
            // the cursor keeps its error for its owner
        }
    }
}

} // namespace

void AppendConninfo(QByteArray &conninfo, const char *key, QByteArray value)
{
    value.replace('\\', "\\\\").replace('\'', "\\'");
    conninfo.append(key).append("='").append(value).append("' ");
    value.fill('\0');
}

std::unique_ptr<TDbConnection> TDbConnection::CreatePostgres(void *pgConn)
{
    return std::make_unique<PgConnection>(static_cast<PGconn *>(pgConn));
}

void *TDbConnection::PostgresHandle(TDbConnection &connection)
{
    return connection.Engine() == TDbEngine::PostgreSQL ? static_cast<PgConnection &>(connection).Handle() : nullptr;
}

} // namespace kv
