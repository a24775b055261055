#include "platform/db/DbDriver.h"

#include "platform/db/SqlText.h"
#include "platform/db/SqlTokens.h"

#include <QAtomicInteger>
#include <charconv>
#include <deque>
#include <libpq-fe.h>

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
        state = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
    }
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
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

constexpr int kFirstBlock = 200;    // rows of the first fetch: the open stays quick
constexpr int kLargestBlock = 10000; // later fetches grow to this

class PgCursor final : public TDbCursor {
public:
    PgCursor(TDbConnection *c, PGconn *conn, const QString &sql)
        : TDbCursor(c), m_conn(conn), m_sql(sql), m_text(sql.toUtf8()), m_held(ReadsThroughCursor(sql))
    {
        if (m_held) {
            static QAtomicInteger<quint64> counter;
            m_name = "kv_cur_" + QByteArray::number(++counter);
            m_text = "declare " + m_name + " no scroll cursor with hold for " + m_text;
        }
    }
    ~PgCursor() override { Release(); }

    void Execute(const std::vector<TDbBind> &binds, bool textForUnknown) override
    {
        if (!m_connection)
            throw EDbError(3114, QStringLiteral("Not connected to the database"), m_sql);
        Clear();
        const int n = int(binds.size());
        std::vector<Oid> types(n, 0);
        std::vector<QByteArray> data(n);
        std::vector<const char *> values(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        for (int k = 0; k < n; ++k) {
            const TDbBind &b = binds[k];
            switch (b.kind) {
            case TDbBind::Null: types[k] = b.asText ? Oid(oidText) : NullType(b.nullOf); break;
            case TDbBind::Integer: types[k] = oidInt8; data[k] = QByteArray::number(b.i); break;
            case TDbBind::Float: types[k] = oidFloat8; data[k] = QByteArray::number(b.f, 'g', 17); break;
            case TDbBind::Text: types[k] = textForUnknown || b.asText ? Oid(oidText) : Oid(0); data[k] = b.s.toUtf8(); break;
            case TDbBind::Bytes:
                types[k] = oidBytea;
                data[k] = b.b;
                formats[k] = 1;
                lengths[k] = int(b.b.size());
                break;
            case TDbBind::DateTime: types[k] = oidTimestamp; data[k] = DbDateTimeText(b.dt).toUtf8(); break;
            case TDbBind::List: {
                types[k] = ListType(b.list, textForUnknown || b.asText);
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
        PGresult *res = PQexecParams(m_conn, m_text.constData(), n, types.data(), values.data(), lengths.data(),
                                     formats.data(), 0);
        const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (m_held && st == PGRES_COMMAND_OK) {
            PQclear(res);
            m_open = true;
            m_inTransaction = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
            m_block = kFirstBlock;
            try {
                res = FetchBlock();
            } catch (...) {
                m_open = false; // the failed statement's savepoint took the cursor with it
                throw;
            }
            SetResult(res);
        } else if (st == PGRES_TUPLES_OK) {
            SetResult(res);
        } else if (st == PGRES_COMMAND_OK || st == PGRES_EMPTY_QUERY) {
            m_affected = QByteArray(PQcmdTuples(res)).toLongLong();
            PQclear(res);
        } else {
            ThrowResult(m_conn, res, m_sql);
        }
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
            PQclear(m_res);
            m_res = next;
            m_rows = PQntuples(next);
            m_row = 0;
        }
    }
    bool IsNull(int c) const override
    {
        if (Eof() || c < 0 || c >= m_columns)
            return true;
        return PQgetisnull(m_res, m_row, c);
    }
    QVariant Value(int c) const override
    {
        if (IsNull(c))
            return {};
        const char *p = PQgetvalue(m_res, m_row, c);
        const int n = PQgetlength(m_res, m_row, c);
        switch (m_oids[c]) {
        case oidInt2: case oidInt4: case oidInt8: case oidOid: {
            qlonglong v = 0;
            std::from_chars(p, p + n, v);
            return QVariant(v);
        }
        case oidFloat4: case oidFloat8: case oidNumeric: {
            double v = 0;
            std::from_chars(p, p + n, v);
            return QVariant(v);
        }
        case oidBool: return QVariant(*p == 't');
        case oidDate: case oidTimestamp: case oidTimestampTz: {
            QDateTime dt;
            if (ParseDbDateTime(p, n, &dt))
                return QVariant(dt);
            return QVariant(QString::fromUtf8(p, n));
        }
        case oidBytea: {
            size_t len = 0;
            unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(p), &len);
            const QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(len));
            PQfreemem(raw);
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
        *out = 0;
        if (!PQgetisnull(m_res, m_row, c)) {
            const char *p = PQgetvalue(m_res, m_row, c);
            std::from_chars(p, p + PQgetlength(m_res, m_row, c), *out);
        }
        return true;
    }
    bool FloatAt(int c, double *out) const override
    {
        if (Eof() || c < 0 || c >= m_columns)
            return false;
        const Oid t = m_oids[c];
        if (t != oidFloat4 && t != oidFloat8 && t != oidNumeric && t != oidInt2 && t != oidInt4 && t != oidInt8)
            return false;
        *out = 0;
        if (!PQgetisnull(m_res, m_row, c)) {
            const char *p = PQgetvalue(m_res, m_row, c);
            std::from_chars(p, p + PQgetlength(m_res, m_row, c), *out);
        }
        return true;
    }
    bool StringAt(int c, QString *out) const override
    {
        if (Eof() || c < 0 || c >= m_columns || ColumnType(c) != otString || m_oids[c] == oidBool)
            return false;
        *out = PQgetisnull(m_res, m_row, c)
                   ? QString()
                   : QString::fromUtf8(PQgetvalue(m_res, m_row, c), PQgetlength(m_res, m_row, c));
        return true;
    }
    void CellAt(int c, TDbCell *out) const override
    {
        out->kind = TDbCell::Other;
        if (Eof() || c < 0 || c >= m_columns)
            return;
        if (PQgetisnull(m_res, m_row, c)) {
            out->kind = TDbCell::Null;
            return;
        }
        const char *p = PQgetvalue(m_res, m_row, c);
        const int n = PQgetlength(m_res, m_row, c);
        switch (m_oids[c]) {
        case oidInt2: case oidInt4: case oidInt8: case oidOid:
            out->kind = TDbCell::Integer;
            out->i = 0;
            std::from_chars(p, p + n, out->i);
            break;
        case oidFloat4: case oidFloat8: case oidNumeric:
            out->kind = TDbCell::Float;
            out->f = 0;
            std::from_chars(p, p + n, out->f);
            break;
        case oidBool: case oidDate: case oidTimestamp: case oidTimestampTz: case oidBytea: break;
        default:
            out->kind = TDbCell::Utf8;
            out->text = p;
            out->length = n;
            break;
        }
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

private:
    void SetResult(PGresult *res)
    {
        m_res = res;
        m_rows = PQntuples(res);
        m_columns = PQnfields(res);
        m_row = 0;
        m_before = 0;
        m_names.clear();
        m_oids.assign(m_columns, 0);
        for (int c = 0; c < m_columns; ++c) {
            m_names.append(QString::fromUtf8(PQfname(res, c)).toUpper());
            m_oids[c] = PQftype(res, c);
        }
        m_affected = 0;
    }

    // Runs a cursor command; inside the session's transaction under a savepoint of its own, so that
    // a failing fetch (an error in a row computed late) loses only itself, as any statement does.
    PGresult *Guarded(const QByteArray &command, bool rows)
    {
        const ExecStatusType want = rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK;
        if (PQtransactionStatus(m_conn) != PQTRANS_INTRANS) {
            PGresult *res = PQexec(m_conn, command.constData());
            if (!res || PQresultStatus(res) != want)
                ThrowResult(m_conn, res, m_sql);
            return res;
        }
        const QByteArray text = "savepoint kv_cursor_step; " + command + "; release savepoint kv_cursor_step";
        if (!PQsendQuery(m_conn, text.constData()))
            ThrowResult(m_conn, nullptr, m_sql);
        PGresult *result = nullptr, *error = nullptr;
        while (PGresult *r = PQgetResult(m_conn)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_FATAL_ERROR && !error)
                error = r;
            else if (st == want && !result && PQcmdStatus(r) && qstrncmp(PQcmdStatus(r), "SAVEPOINT", 9) != 0 &&
                     qstrncmp(PQcmdStatus(r), "RELEASE", 7) != 0)
                result = r;
            else
                PQclear(r);
        }
        if (error) {
            if (result)
                PQclear(result);
            PQclear(PQexec(m_conn, "rollback to savepoint kv_cursor_step; release savepoint kv_cursor_step"));
            ThrowResult(m_conn, error, m_sql);
        }
        if (!result)
            ThrowResult(m_conn, nullptr, m_sql);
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
        if (PQntuples(res) < m_block)
            CloseOnServer(); // the last block
        m_block = std::min(m_block * 4, kLargestBlock);
        return res;
    }

    void CloseOnServer()
    {
        if (!m_open)
            return;
        m_open = false;
        if (!m_connection)
            return;
        try {
            PQclear(Guarded("close " + m_name, false));
        } catch (const EDbError &) {
            // the server has dropped it already
        }
    }

    void Clear()
    {
        CloseOnServer();
        for (PGresult *r : m_ahead)
            PQclear(r);
        m_ahead.clear();
        if (m_res)
            PQclear(m_res);
        m_res = nullptr;
        m_rows = m_columns = m_row = 0;
        m_before = 0;
    }

    PGconn *m_conn;
    QString m_sql;
    QByteArray m_text;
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
};

class PgConnection final : public TDbConnection {
public:
    explicit PgConnection(PGconn *conn) : m_conn(conn) {}
    ~PgConnection() override { ReleaseCursors(); }
    TDbEngine Engine() const override { return TDbEngine::PostgreSQL; }
    std::unique_ptr<TDbCursor> Prepare(const QString &sql) override
    {
        return std::make_unique<PgCursor>(this, m_conn, sql);
    }
    void Exec(const QString &sql) override
    {
        PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            ThrowResult(m_conn, res, sql);
        PQclear(res);
    }
    bool InTransaction() const override
    {
        const PGTransactionStatusType t = PQtransactionStatus(m_conn);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    bool Lost() const override { return PQstatus(m_conn) != CONNECTION_OK; }

private:
    PGconn *m_conn;
};

} // namespace

std::unique_ptr<TDbConnection> TDbConnection::CreatePostgres(void *pgConn)
{
    return std::make_unique<PgConnection>(static_cast<PGconn *>(pgConn));
}

} // namespace kv
