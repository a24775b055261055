#include "platform/db/DbDriver.h"
#include "platform/db/DbSession.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringEncoder>
#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

namespace kv {

// ---- shared ------------------------------------------------------------------------------------

TDbCursor::TDbCursor(TDbConnection *connection) : m_connection(connection)
{
    if (m_connection)
        m_connection->Register(this);
}

TDbCursor::~TDbCursor()
{
    if (m_connection)
        m_connection->Unregister(this);
}

void TDbCursor::Detach()
{
    Release();
    m_connection = nullptr;
}

TDbConnection::~TDbConnection() = default;

void TDbConnection::ReleaseCursors()
{
    const std::set<TDbCursor *> cursors = std::move(m_cursors);
    m_cursors.clear();
    for (TDbCursor *c : cursors)
        c->Detach();
}

void TDbConnection::BufferCursors()
{
    WithReadProgress([this] {
        for (TDbCursor *c : m_cursors) {
            try {
                c->BeforeRollback();
            } catch (const EDbError &) {
                // the cursor keeps its error for its owner; the rollback goes on
            }
        }
    });
}

namespace {

std::function<void(qint64, bool)> &ReadProgressHook()
{
    static std::function<void(qint64, bool)> hook;
    return hook;
}

int g_readProgressDelayMs = 200;

} // namespace

void SetDbReadProgressHook(std::function<void(qint64 rows, bool over)> hook) { ReadProgressHook() = std::move(hook); }

void SetDbReadProgressDelayMs(int milliseconds) { g_readProgressDelayMs = std::max(0, milliseconds); }

TDbReadProgress::TDbReadProgress() { m_clock.start(); }

TDbReadProgress::~TDbReadProgress()
{
    if (m_told < 0 || !ReadProgressHook())
        return;
    try {
        ReadProgressHook()(m_rows, true);
    } catch (...) {
        // what shows the progress does not end the read's caller
    }
}

void TDbReadProgress::Rows(qint64 more)
{
    m_rows += more;
    const qint64 now = m_clock.elapsed();
    // told once the read has taken a while, then a few times a second: never half a second without a word
    if (now < g_readProgressDelayMs || (m_told >= 0 && now - m_told < 100) || !ReadProgressHook())
        return;
    m_told = now;
    ReadProgressHook()(m_rows, false);
}

void TDbConnection::WithReadProgress(const std::function<void()> &work)
{
    TDbReadProgress progress;
    m_progress = &progress;
    const auto over = qScopeGuard([this] { m_progress = nullptr; });
    work();
}

bool TDbConnection::FinishReads(const TDbCursor *except)
{
    bool finished = false;
    WithReadProgress([&] {
        for (TDbCursor *c : m_cursors) {
            if (c == except || !c->HoldsReadSnapshot())
                continue;
            finished = true;
            try {
                c->FetchAll();
            } catch (const EDbError &) {
                // the cursor keeps its error for its owner; the read is over all the same
            }
        }
    });
    return finished;
}

QString DbDateTimeText(const QDateTime &dt)
{
    // SQLite compares dates as texts: a midnight is the day alone, as a date-only column holds it, so that
    // a day bound to a statement equals that column's day and sorts before that day's later moments
    const QTime t = dt.time();
    if (t == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(t.msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool ParseDbDateTime(const char *p, int n, QDateTime *out)
{
    auto digits = [&](int at, int count, int *value) {
        int v = 0;
        for (int k = 0; k < count; ++k) {
            if (at + k >= n || p[at + k] < '0' || p[at + k] > '9')
                return false;
            v = v * 10 + (p[at + k] - '0');
        }
        *value = v;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (n < 10 || !digits(0, 4, &y) || p[4] != '-' || !digits(5, 2, &mo) || p[7] != '-' || !digits(8, 2, &d))
        return false;
    int pos = 10;
    if (n > 10) {
        if ((p[10] != ' ' && p[10] != 'T') || !digits(11, 2, &h) || n < 16 || p[13] != ':' || !digits(14, 2, &mi))
            return false;
        pos = 16;
        if (n > 16 && p[16] == ':') {
            if (!digits(17, 2, &s))
                return false;
            pos = 19;
            if (pos < n && p[pos] == '.') {
                int k = pos + 1, scale = 100;
                while (k < n && p[k] >= '0' && p[k] <= '9') {
                    ms += (p[k] - '0') * scale;
                    scale /= 10;
                    ++k;
                }
                pos = k;
            }
        }
        // a time zone (PostgreSQL timestamptz) follows: ignored
        if (pos < n && p[pos] != '+' && p[pos] != '-' && p[pos] != 'Z')
            return false;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return false;
    *out = QDateTime(date, time);
    return true;
}

namespace {

int SqliteErrorCode(int rc, const QString &message)
{
    if (message.startsWith(QLatin1String("no such column")))
        return 904;
    if (message.startsWith(QLatin1String("ambiguous column name")))
        return 918;
    if (message.startsWith(QLatin1String("no such table")))
        return 942;
    if ((rc & 0xff) == SQLITE_CONSTRAINT &&
        (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY))
        return 1;
    return rc;
}

// SQLite's busy handler, with its own steps of waiting, up to the program's one wait (DbBusyWaitMs).
int WaitWhileBusy(void *, int count)
{
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(sizeof kDelays / sizeof kDelays[0]);
    int waited = 0;
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelays[i];
    if (count > kSteps)
        waited += (count - kSteps) * kDelays[kSteps - 1];
    int delay = count < kSteps ? kDelays[count] : kDelays[kSteps - 1];
    delay = std::min(delay, DbBusyWaitMs() - waited);
    if (delay <= 0)
        return 0;
    sqlite3_sleep(delay);
    return 1;
}

// SQLite calls its busy handler only while the connection reads nothing: a write begun while one of its reads
// stands between rows (a grid read in blocks) is refused at once when another program holds the file. It is
// waited for here, as the handler would wait: true when the caller may try again (nothing was written).
bool WaitForOtherWriter(sqlite3 *db, int rc, const QDeadlineTimer &deadline)
{
    if ((rc & 0xff) != SQLITE_BUSY || sqlite3_extended_errcode(db) == SQLITE_BUSY_SNAPSHOT || deadline.hasExpired())
        return false;
    sqlite3_sleep(int(std::min<qint64>(20, std::max<qint64>(1, deadline.remainingTime()))));
    return true;
}

int DeclaredType(const char *decl)
{
    if (!decl)
        return 0;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("DATE") || d.contains("TIME"))
        return otDate;
    if (d.contains("INT"))
        return otInteger;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT"))
        return otString;
    if (d.contains("BLOB") || d.contains("RAW") || d.contains("BYTEA"))
        return otBLOB;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM") || d.contains("DEC"))
        return otFloat;
    return 0;
}

QByteArray JsonOfList(const QVariantList &list)
{
    QJsonArray a;
    for (const QVariant &v : list) {
        if (IsNullOrUnassigned(v))
            a.append(QJsonValue());
        else if (v.typeId() == QMetaType::QDateTime)
            a.append(DbDateTimeText(v.toDateTime()));
        else if (v.typeId() == QMetaType::QDate)
            a.append(DbDateTimeText(v.toDate().startOfDay()));
        else
            a.append(QJsonValue::fromVariant(v));
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

class SqliteConnection;

constexpr size_t kKeptStatements = 256; // kept prepared per connection, the least used go first

// Statements kept prepared on a connection between the cursors that run them: a text that comes
// again (an import's insert per row, a look-up by key) is parsed once. A cursor takes the statement
// for itself and gives it back, reset, when it ends; SQLite prepares a kept statement again by
// itself when the schema changed under it.
class SqliteStatements {
public:
    ~SqliteStatements() { Clear(); }
    sqlite3_stmt *Take(const QString &sql)
    {
        auto it = m_byText.find(sql);
        if (it == m_byText.end())
            return nullptr;
        sqlite3_stmt *st = it->second.stmt;
        m_byUse.erase(it->second.use);
        m_byText.erase(it);
        return st;
    }
    void Give(const QString &sql, sqlite3_stmt *st)
    {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (m_byText.count(sql)) { // two cursors ran the same text at once: one statement is enough
            sqlite3_finalize(st);
            return;
        }
        if (m_byText.size() >= kKeptStatements) {
            auto oldest = m_byUse.begin();
            auto gone = m_byText.find(oldest->second);
            sqlite3_finalize(gone->second.stmt);
            m_byText.erase(gone);
            m_byUse.erase(oldest);
        }
        const auto use = m_byUse.emplace(++m_clock, sql).first;
        m_byText.emplace(sql, Kept{st, use});
    }
    void Clear()
    {
        for (auto &[sql, kept] : m_byText)
            sqlite3_finalize(kept.stmt);
        m_byText.clear();
        m_byUse.clear();
    }

private:
    struct Kept {
        sqlite3_stmt *stmt;
        std::map<quint64, QString>::iterator use;
    };
    std::unordered_map<QString, Kept> m_byText;
    std::map<quint64, QString> m_byUse; // when each was given back: the first is the least used
    quint64 m_clock = 0;
};

// The rest of a read kept in memory as the engine gave it: per value its type and its bytes, rows one after the
// other in blocks that are freed as the cursor moves past them, so that it never holds more than the rows left
// (a list of variants took five times the room and most of the time).
class SqliteRowStore {
public:
    struct Value {
        int type = SQLITE_NULL;
        qint64 i = 0;
        double f = 0;
        const char *p = nullptr;
        int n = 0;
    };

    void Clear()
    {
        m_blocks.clear();
        m_count = 0;
        m_at = 0;
        m_row.clear();
    }
    qint64 Count() const { return m_count; }

    // Keeps the statement's current row.
    void Append(sqlite3_stmt *st, int columns)
    {
        m_new.resize(size_t(columns));
        size_t need = 0;
        for (int c = 0; c < columns; ++c) {
            Value &v = m_new[size_t(c)];
            v.type = sqlite3_column_type(st, c);
            switch (v.type) {
            case SQLITE_INTEGER: v.i = sqlite3_column_int64(st, c); need += 9; break;
            case SQLITE_FLOAT: v.f = sqlite3_column_double(st, c); need += 9; break;
            case SQLITE_BLOB:
            case SQLITE_TEXT:
                v.p = v.type == SQLITE_BLOB ? static_cast<const char *>(sqlite3_column_blob(st, c))
                                            : reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                v.n = sqlite3_column_bytes(st, c);
                need += 5 + size_t(v.n);
                break;
            default: v.type = SQLITE_NULL; need += 1; break;
            }
        }
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < need) {
            Block b;
            b.size = std::max(need, kBlockBytes);
            b.data.reset(new char[b.size]);
            m_blocks.push_back(std::move(b));
        }
        Block &b = m_blocks.back();
        char *out = b.data.get() + b.used;
        for (const Value &v : m_new) {
            *out++ = char(v.type);
            switch (v.type) {
            case SQLITE_INTEGER: std::memcpy(out, &v.i, 8); out += 8; break;
            case SQLITE_FLOAT: std::memcpy(out, &v.f, 8); out += 8; break;
            case SQLITE_BLOB:
            case SQLITE_TEXT: {
                const quint32 n = quint32(v.n);
                std::memcpy(out, &n, 4);
                if (n)
                    std::memcpy(out + 4, v.p, n);
                out += 4 + n;
                break;
            }
            default: break;
            }
        }
        b.used = size_t(out - b.data.get());
        ++m_count;
    }

    // Stands on the first row kept; false when there is none.
    bool First(int columns)
    {
        m_columns = columns;
        m_at = 0;
        return Load();
    }
    // The next row; false past the last (the blocks are all freed then).
    bool Next()
    {
        m_at = m_end;
        if (!m_blocks.empty() && m_at >= m_blocks.front().used) {
            m_blocks.pop_front();
            m_at = 0;
        }
        return Load();
    }
    Value At(int c) const
    {
        Value v;
        const char *p = m_row[size_t(c)];
        v.type = *p++;
        switch (v.type) {
        case SQLITE_INTEGER: std::memcpy(&v.i, p, 8); break;
        case SQLITE_FLOAT: std::memcpy(&v.f, p, 8); break;
        case SQLITE_BLOB:
        case SQLITE_TEXT: {
            quint32 n;
            std::memcpy(&n, p, 4);
            v.n = int(n);
            v.p = p + 4;
            break;
        }
        default: break;
        }
        return v;
    }

private:
    bool Load()
    {
        m_row.clear();
        if (m_blocks.empty() || m_at >= m_blocks.front().used)
            return false;
        const char *p = m_blocks.front().data.get() + m_at;
        for (int c = 0; c < m_columns; ++c) {
            m_row.push_back(p);
            switch (*p++) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: p += 8; break;
            case SQLITE_BLOB:
            case SQLITE_TEXT: {
                quint32 n;
                std::memcpy(&n, p, 4);
                p += 4 + n;
                break;
            }
            default: break;
            }
        }
        m_end = size_t(p - m_blocks.front().data.get());
        return true;
    }

    struct Block {
        std::unique_ptr<char[]> data;
        size_t used = 0;
        size_t size = 0;
    };
    static constexpr size_t kBlockBytes = 256 * 1024;
    std::deque<Block> m_blocks;
    qint64 m_count = 0;
    int m_columns = 0;
    size_t m_at = 0;  // the current row's start in the first block
    size_t m_end = 0; // and its end
    std::vector<const char *> m_row;
    std::vector<Value> m_new;
};

class SqliteCursor final : public TDbCursor {
public:
    SqliteCursor(TDbConnection *c, sqlite3 *db, SqliteStatements *kept, const QString &sql)
        : TDbCursor(c), m_db(db), m_sql(sql), m_kept(kept)
    {
        m_stmt = kept->Take(sql);
        if (!m_stmt) {
            const QByteArray text = sql.toUtf8();
            const char *tail = nullptr;
            int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
            if (rc != SQLITE_OK)
                Fail(rc);
            // one statement at a time: what follows may be blanks and comments only
            if (tail && *tail) {
                sqlite3_stmt *next = nullptr;
                const char *tail2 = nullptr;
                rc = sqlite3_prepare_v2(db, tail, -1, &next, &tail2);
                if (next || rc != SQLITE_OK) {
                    sqlite3_finalize(next);
                    sqlite3_finalize(m_stmt);
                    m_stmt = nullptr;
                    throw EDbError(900, QStringLiteral("Only one statement can be executed at a time"), m_sql);
                }
            }
            if (!m_stmt)
                throw EDbError(900, QStringLiteral("Empty statement"), m_sql);
        }
        ReadColumns();
    }
    ~SqliteCursor() override { Release(); }

    void Execute(const std::vector<TDbBind> &binds, bool) override
    {
        CheckLive();
        m_buffered = false;
        m_store.Clear();
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (m_texts.size() < binds.size())
            m_texts.resize(binds.size());
        for (size_t k = 0; k < binds.size(); ++k) {
            const TDbBind &b = binds[k];
            const int at = int(k) + 1;
            int rc = SQLITE_OK;
            switch (b.kind) {
            case TDbBind::Null: rc = sqlite3_bind_null(m_stmt, at); break;
            case TDbBind::Integer: rc = sqlite3_bind_int64(m_stmt, at, b.i); break;
            case TDbBind::Float: rc = sqlite3_bind_double(m_stmt, at, b.f); break;
            case TDbBind::Text: {
                if (b.s.size() > kKeptTextSize) {
                    const QByteArray u = b.s.toUtf8();
                    rc = sqlite3_bind_text(m_stmt, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                    break;
                }
                // a short text into the position's own buffer, kept until the next run: a statement run row
                // after row allocates nothing for its texts, here or in SQLite
                QByteArray &u = m_texts[k];
                u.resize(b.s.size() * 3); // the most UTF-8 a UTF-16 text takes
                QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
                const char *end = utf8.appendToBuffer(u.data(), b.s);
                rc = sqlite3_bind_text(m_stmt, at, u.constData(), int(end - u.constData()), SQLITE_STATIC);
                break;
            }
            case TDbBind::Bytes:
                rc = sqlite3_bind_blob(m_stmt, at, b.b.constData(), int(b.b.size()), SQLITE_TRANSIENT);
                break;
            case TDbBind::DateTime: {
                const QByteArray u = DbDateTimeText(b.dt).toUtf8();
                rc = sqlite3_bind_text(m_stmt, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                break;
            }
            case TDbBind::List: {
                const QByteArray u = JsonOfList(b.list);
                rc = sqlite3_bind_text(m_stmt, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                break;
            }
            }
            if (rc != SQLITE_OK && rc != SQLITE_RANGE)
                Fail(rc);
        }
        m_fetched = 0;
        m_changes = 0;
        const sqlite3_int64 before = sqlite3_total_changes64(m_db);
        const int prepared = sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        Step();
        // prepared again by SQLite (the schema changed since): its columns may have too
        if (sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != prepared)
            ReadColumns();
        if (m_columns == 0)
            m_changes = sqlite3_total_changes64(m_db) - before;
    }

    void Describe(const std::vector<TDbBind> &, bool) override
    {
        // prepared when the cursor was made: its columns and their declared types are known, nothing is stepped
        CheckLive();
        m_buffered = false;
        m_store.Clear();
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_fetched = 0;
        m_changes = 0;
        m_eof = true;
    }

    bool ReturnsRows() const override { return m_columns > 0; }
    bool HoldsReadSnapshot() const override { return m_stmt && !m_buffered && sqlite3_stmt_busy(m_stmt); }
    int ColumnCount() const override { return m_columns; }
    QString ColumnName(int c) const override { return m_names.value(c); }
    int ColumnType(int c) const override
    {
        if (c < 0 || c >= m_columns)
            return otString;
        if (m_types[c] < 0) {
            int t = m_decl[c];
            // no row to judge an undeclared column from: not remembered, the first row decides
            if (t == 0 && m_eof)
                return otString;
            if (t == 0) {
                const QVariant v = Value(c);
                switch (v.typeId()) {
                case QMetaType::LongLong: t = otInteger; break;
                case QMetaType::Double: t = otFloat; break;
                case QMetaType::QDateTime: t = otDate; break;
                case QMetaType::QByteArray: t = otBLOB; break;
                default: t = otString; break;
                }
            }
            m_types[c] = t;
        }
        return m_types[c];
    }
    bool ColumnTypeKnown(int c) const override
    {
        return c < 0 || c >= m_columns || m_decl[c] != 0 || m_types[c] >= 0 || !m_eof;
    }
    bool Eof() const override { return m_eof; }
    void Next() override
    {
        if (m_eof)
            return;
        if (m_buffered) {
            m_eof = !m_store.Next();
            return;
        }
        CheckLive();
        Step();
    }

    bool IsNull(int c) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return true;
        if (m_buffered)
            return m_store.At(c).type == SQLITE_NULL;
        return sqlite3_column_type(m_stmt, c) == SQLITE_NULL;
    }
    QVariant Value(int c) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return {};
        return ValueOf(RawAt(c), c);
    }
    qint64 RowsAffected() const override { return m_columns == 0 ? m_changes : m_fetched; }

    bool IntegerAt(int c, qint64 *out) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return false;
        const SqliteRowStore::Value v = RawAt(c);
        if (v.type != SQLITE_INTEGER && v.type != SQLITE_NULL)
            return false;
        *out = v.i;
        return true;
    }
    bool FloatAt(int c, double *out) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return false;
        const SqliteRowStore::Value v = RawAt(c);
        if (v.type != SQLITE_INTEGER && v.type != SQLITE_FLOAT && v.type != SQLITE_NULL)
            return false;
        *out = v.type == SQLITE_INTEGER ? double(v.i) : v.f;
        return true;
    }
    bool StringAt(int c, QString *out) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return false;
        const SqliteRowStore::Value v = RawAt(c);
        if (v.type == SQLITE_NULL) {
            *out = QString();
            return true;
        }
        if (v.type != SQLITE_TEXT || m_decl[c] != otString)
            return false;
        *out = QString::fromUtf8(v.p, v.n);
        return true;
    }

    void CellAt(int c, TDbCell *out) const override
    {
        out->kind = TDbCell::Other;
        if (m_eof || c < 0 || c >= m_columns)
            return;
        ReadCell(c, out);
    }
    void RowCells(TDbCell *out, int count) const override
    {
        const int n = m_eof ? 0 : std::min(count, m_columns);
        for (int c = 0; c < n; ++c)
            ReadCell(c, out + c);
        for (int c = std::max(n, 0); c < count; ++c)
            out[c].kind = TDbCell::Other;
    }

    // One call into the statement per value (each takes the connection's mutex); the value is read
    // right away on the connection's own thread. A text stays valid while the row's other values
    // are read.
    Q_ALWAYS_INLINE void ReadCell(int c, TDbCell *out) const
    {
        out->kind = TDbCell::Other;
        const SqliteRowStore::Value v = RawAt(c);
        switch (v.type) {
        case SQLITE_NULL: out->kind = TDbCell::Null; break;
        case SQLITE_INTEGER:
            out->kind = TDbCell::Integer;
            out->i = v.i;
            break;
        case SQLITE_FLOAT:
            out->kind = TDbCell::Float;
            out->f = v.f;
            break;
        case SQLITE_BLOB: break;
        default: {
            if (!v.p)
                break; // out of memory: ValueOf gives an empty text
            // a text that Read would take for a date stays with Read
            if (v.n >= 10 && v.n <= 26 && v.p[4] == '-' && m_decl[c] != otString)
                break;
            out->kind = TDbCell::Utf8;
            out->text = v.p;
            out->length = v.n;
            break;
        }
        }
    }

    void FetchAll() override
    {
        if (m_buffered || m_columns == 0)
            return;
        // an undeclared column's type is judged from the first row, while it is the statement's
        if (!m_eof)
            for (int c = 0; c < m_columns; ++c)
                ColumnType(c);
        m_store.Clear();
        TDbReadProgress *progress = m_connection ? m_connection->ReadProgress() : nullptr;
        while (!m_eof) {
            m_store.Append(m_stmt, m_columns);
            Step();
            if (progress && (m_store.Count() & 1023) == 0)
                progress->Rows(1024);
        }
        m_buffered = true;
        m_eof = !m_store.First(m_columns);
    }

    void Release() override
    {
        if (m_stmt) {
            if (m_connection)
                m_kept->Give(m_sql, m_stmt);
            else
                sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        if (!m_buffered)
            m_eof = true;
    }

private:
    void ReadColumns()
    {
        m_columns = sqlite3_column_count(m_stmt);
        m_types.assign(m_columns, -1);
        m_decl.assign(m_columns, 0);
        m_names.clear();
        for (int i = 0; i < m_columns; ++i) {
            m_names.append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)).toUpper());
            m_decl[i] = DeclaredType(sqlite3_column_decltype(m_stmt, i));
        }
    }

    void CheckLive() const
    {
        if (!m_stmt || !m_connection)
            throw EDbError(3114, QStringLiteral("Not connected to the database"), m_sql);
    }

    [[noreturn]] void Fail(int rc)
    {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        const int ext = sqlite3_extended_errcode(m_db);
        if (m_stmt)
            sqlite3_reset(m_stmt);
        m_eof = true;
        throw EDbError(SqliteErrorCode(ext ? ext : rc, message), message, m_sql);
    }

    void Step()
    {
        const QDeadlineTimer deadline(DbBusyWaitMs());
        int rc = sqlite3_step(m_stmt);
        // a write outside a transaction (it changed nothing yet) runs once more when another cursor's read
        // holds an old state of the file (that read goes into memory first), and while another program holds the file
        while ((rc & 0xff) == SQLITE_BUSY && !sqlite3_stmt_readonly(m_stmt) && sqlite3_get_autocommit(m_db)) {
            const bool stale = sqlite3_extended_errcode(m_db) == SQLITE_BUSY_SNAPSHOT;
            if (stale ? !(m_connection && m_connection->FinishReads(this)) : !WaitForOtherWriter(m_db, rc, deadline))
                break;
            sqlite3_reset(m_stmt);
            rc = sqlite3_step(m_stmt);
        }
        if (rc == SQLITE_ROW) {
            m_eof = false;
            ++m_fetched;
        } else if (rc == SQLITE_DONE) {
            m_eof = true;
            sqlite3_reset(m_stmt); // ends the statement: no read lock held past the last row
        } else {
            Fail(rc);
        }
    }

    // The current row's value in column c, from the statement or from the rows kept.
    Q_ALWAYS_INLINE SqliteRowStore::Value RawAt(int c) const
    {
        if (m_buffered)
            return m_store.At(c);
        SqliteRowStore::Value v;
        sqlite3_value *sv = sqlite3_column_value(m_stmt, c);
        v.type = sqlite3_value_type(sv);
        switch (v.type) {
        case SQLITE_INTEGER: v.i = sqlite3_value_int64(sv); break;
        case SQLITE_FLOAT: v.f = sqlite3_value_double(sv); break;
        case SQLITE_BLOB:
            v.p = static_cast<const char *>(sqlite3_value_blob(sv));
            v.n = sqlite3_value_bytes(sv);
            break;
        case SQLITE_TEXT:
            v.p = reinterpret_cast<const char *>(sqlite3_value_text(sv));
            v.n = sqlite3_value_bytes(sv);
            break;
        default: v.type = SQLITE_NULL; break;
        }
        return v;
    }

    QVariant ValueOf(const SqliteRowStore::Value &v, int c) const
    {
        switch (v.type) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return QVariant(qlonglong(v.i));
        case SQLITE_FLOAT: return QVariant(v.f);
        case SQLITE_BLOB: return QVariant(QByteArray(v.n ? v.p : nullptr, v.n));
        default: {
            // dates are stored as ISO texts: declared date columns, and untyped expressions whose
            // text has exactly that form, read as date-times
            if (v.n >= 10 && v.n <= 26 && v.p[4] == '-' && m_decl[c] != otString) {
                QDateTime dt;
                if (ParseDbDateTime(v.p, v.n, &dt))
                    return QVariant(dt);
            }
            return QVariant(QString::fromUtf8(v.p, v.n));
        }
        }
    }

    sqlite3 *m_db;
    QString m_sql;
    SqliteStatements *m_kept;
    sqlite3_stmt *m_stmt = nullptr;
    int m_columns = 0;
    QStringList m_names;
    mutable std::vector<int> m_types;
    std::vector<int> m_decl;
    bool m_eof = true;
    qint64 m_fetched = 0;
    qint64 m_changes = 0;
    bool m_buffered = false;
    SqliteRowStore m_store; // the rest of the read, once it is in memory
    std::vector<QByteArray> m_texts; // the UTF-8 of the short text binds, by position, bound in place
    static constexpr qsizetype kKeptTextSize = 1024; // longer texts are not held between runs
};

class SqliteConnection final : public TDbConnection {
public:
    explicit SqliteConnection(sqlite3 *db) : m_db(db) { sqlite3_busy_handler(m_db, WaitWhileBusy, nullptr); }
    ~SqliteConnection() override
    {
        ReleaseCursors();
        m_kept.Clear();
        sqlite3_close_v2(m_db); // the connection owns its handle
    }
    TDbEngine Engine() const override { return TDbEngine::SQLite; }
    std::unique_ptr<TDbCursor> Prepare(const QString &sql) override
    {
        return std::make_unique<SqliteCursor>(this, m_db, &m_kept, sql);
    }
    void Exec(const QString &sql) override
    {
        const QByteArray text = sql.toUtf8();
        char *err = nullptr;
        const QDeadlineTimer deadline(DbBusyWaitMs());
        const int autocommit = sqlite3_get_autocommit(m_db);
        const sqlite3_int64 changes = sqlite3_total_changes64(m_db);
        int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
        // In WAL mode a read left between rows (a grid not fetched to its end) keeps this connection on the
        // file as it was when the read began; once another program has committed, a write cannot begin on
        // that state and no wait helps (SQLITE_BUSY_SNAPSHOT). The reads go into memory, which ends them,
        // and the statement runs once more. While another program holds the file, it is waited for
        // (WaitForOtherWriter).
        while ((rc & 0xff) == SQLITE_BUSY && sqlite3_get_autocommit(m_db) == autocommit &&
               sqlite3_total_changes64(m_db) == changes) {
            const bool stale = sqlite3_extended_errcode(m_db) == SQLITE_BUSY_SNAPSHOT;
            if (stale ? !(sqlite3_get_autocommit(m_db) && FinishReads(nullptr)) : !WaitForOtherWriter(m_db, rc, deadline))
                break;
            sqlite3_free(err);
            err = nullptr;
            rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
        }
        if (rc != SQLITE_OK) {
            const QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(err);
            throw EDbError(SqliteErrorCode(sqlite3_extended_errcode(m_db), message), message, sql);
        }
    }
    bool InTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }
    bool LastInsertRowId(qint64 *id) const override
    {
        *id = sqlite3_last_insert_rowid(m_db);
        return true;
    }
    void BeginTimeLimit(int, int (*expired)(void *), void *context) override
    {
        // every thousand steps of the engine's program: cheap, and a tenth of a second at worst
        sqlite3_progress_handler(m_db, 1000, expired, context);
    }
    void EndTimeLimit() override { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }

private:
    sqlite3 *m_db;
    SqliteStatements m_kept;
};

} // namespace

std::unique_ptr<TDbConnection> TDbConnection::CreateSqlite(void *handle)
{
    return std::make_unique<SqliteConnection>(static_cast<sqlite3 *>(handle));
}

} // namespace kv
