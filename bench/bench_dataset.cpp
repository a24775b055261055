// Opening and walking a 1,000,000-row table through TDbDataSet against the engine's own C API in
// the same run: SQLite always, PostgreSQL when the KV_TEST_PG_* variables name a server. Both walks
// read every column of every row (the text as a QString). The data set fetches on demand, so the
// open reads only its first block. KV_BENCH_ROWS sets another row count (profiling runs).
// The grid runs put a QTableView (offscreen) over the table model on the same SQLite table: open
// and first screen, jump to the last row, one edit posted; the raw engine reads the same rows.
// The memory runs walk the first 10k, 100k and 1M rows and weigh what the data set then holds
// against the values' own bytes (as the engine hands them over) and against a raw cursor's walk.
#include "BenchMain.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbDataSet.h"
#include "bench/BenchPg.h"
#include "platform/db/DbSession.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <charconv>
#include <QFile>
#include <libpq-fe.h>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

int Rows()
{
    static const int rows = qEnvironmentVariableIntValue("KV_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_ROWS")
                                                                              : 1000000;
    return rows;
}

const char *const kSelect = "select id, name, amount from bench_rows order by id";

struct SqliteDb {
    QTemporaryDir dir;
    QString path;
    kv::TDbSession session;
    SqliteDb()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        session.SetLogonDatabase(path);
        session.SetLogonUsername(QStringLiteral("bench"));
        session.SetLogonPassword(QStringLiteral("bench"));
        session.LogOn();
        kv::TDbQuery(&session, QStringLiteral("create table bench_rows (id integer primary key, name varchar(40), amount real)"))
            .Execute();
        kv::TDbQuery(&session, QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                              "insert into bench_rows select n, 'row number ' || n, n * 0.25 from s")
                                   .arg(Rows()))
            .Execute();
        session.Commit();
    }
};

// The sessions go before the application does (Qt's database layer goes with it).
std::unique_ptr<SqliteDb> g_sqlite;
std::unique_ptr<kv::TDbSession> g_pg;

SqliteDb &Sqlite()
{
    if (!g_sqlite)
        g_sqlite = std::make_unique<SqliteDb>();
    return *g_sqlite;
}

using kvbench::PgConnInfo;

kv::TDbSession *Pg()
{
    std::unique_ptr<kv::TDbSession> &session = g_pg;
    if (!session && kvbench::PgConfigured()) {
        session = kvbench::PgLogOn();
        kv::TDbQuery(session.get(), QStringLiteral("drop table if exists bench_rows")).Execute();
        kv::TDbQuery(session.get(), QStringLiteral("create table bench_rows (id integer primary key, name varchar(40), "
                                                   "amount double precision)"))
            .Execute();
        kv::TDbQuery(session.get(), QStringLiteral("insert into bench_rows select n, 'row number ' || n, n * 0.25 "
                                                   "from generate_series(1, %1) n")
                                        .arg(Rows()))
            .Execute();
        session->Commit();
    }
    return session.get();
}

void Open(benchmark::State &state, kv::TDbSession *session)
{
    for (auto _ : state) {
        kv::TDbDataSet ds;
        ds.SetSession(session);
        ds.SetSQL(QString::fromLatin1(kSelect));
        ds.Open();
        benchmark::DoNotOptimize(ds.FieldByName(QStringLiteral("ID"))->AsInteger());
        ds.Close();
    }
}

// Reads every column of every row, fields looked up once and then read by index, the text through
// its value (as a report does) or as AsString; answers the rows read.
template <bool TextAsString>
qint64 ReadEveryRow(kv::TDbDataSet &ds)
{
    kv::TField *id = ds.Fields(0);
    kv::TField *name = ds.Fields(1);
    kv::TField *amount = ds.Fields(2);
    qint64 sum = 0;
    qsizetype chars = 0;
    double total = 0;
    qint64 rows = 0;
    for (; !ds.Eof(); ds.Next()) {
        sum += id->AsInteger();
        if constexpr (TextAsString)
            chars += name->AsString().size();
        else
            chars += name->Value().toString().size();
        total += amount->AsFloat();
        ++rows;
    }
    benchmark::DoNotOptimize(sum + chars + qint64(total));
    return rows;
}

// The walk of a report.
void Walk(benchmark::State &state, kv::TDbSession *session)
{
    for (auto _ : state) {
        kv::TDbDataSet ds;
        ds.SetSession(session);
        ds.SetSQL(QString::fromLatin1(kSelect));
        ds.SetReadBuffer(1000);
        ds.Open();
        if (ReadEveryRow<false>(ds) != Rows())
            state.SkipWithError("wrong row count");
    }
}

// The walk of code that asks for its fields by name on every record, texts as AsString.
void WalkByName(benchmark::State &state, kv::TDbSession *session)
{
    const QString idName = QStringLiteral("ID"), nameName = QStringLiteral("Name"), amountName = QStringLiteral("amount");
    for (auto _ : state) {
        kv::TDbDataSet ds;
        ds.SetSession(session);
        ds.SetSQL(QString::fromLatin1(kSelect));
        ds.SetReadBuffer(1000);
        ds.Open();
        qint64 sum = 0;
        qsizetype chars = 0;
        double total = 0;
        int rows = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            sum += ds.FieldByName(idName)->AsInteger();
            chars += ds.FieldByName(nameName)->AsString().size();
            total += ds.FieldByName(amountName)->AsFloat();
            ++rows;
        }
        if (rows != Rows())
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum + chars + qint64(total));
    }
}

void BM_Sqlite_DataSetOpen(benchmark::State &state) { Open(state, &Sqlite().session); }
void BM_Sqlite_DataSetWalk(benchmark::State &state) { Walk(state, &Sqlite().session); }
void BM_Sqlite_DataSetWalkByName(benchmark::State &state) { WalkByName(state, &Sqlite().session); }

// The engine's own walk: up to limit rows of the query (all: -1), every column read; answers the
// rows read.
int RawSqliteRows(sqlite3 *h, int limit)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, kSelect, -1, &st, nullptr);
    qint64 sum = 0;
    qsizetype chars = 0;
    double total = 0;
    int rows = 0;
    while ((limit < 0 || rows < limit) && sqlite3_step(st) == SQLITE_ROW) {
        sum += sqlite3_column_int64(st, 0);
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
        chars += name.size();
        total += sqlite3_column_double(st, 2);
        ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum + chars + qint64(total));
    return rows;
}

void BM_Sqlite_RawWalk(benchmark::State &state)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(Sqlite().path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state)
        if (RawSqliteRows(h, -1) != Rows())
            state.SkipWithError("wrong row count");
    sqlite3_close(h);
}

// ---- a grid over the table model ---------------------------------------------------------------

// The view of the grid runs: about 30 rows on screen.
struct Grid {
    kv::TDbDataSet ds;
    kv::TDataSource src;
    kv::TDataSetTableModel model;
    QTableView view;
    QRegion painted; // viewport parts painted since the last clear
    Grid()
    {
        ds.SetSession(&Sqlite().session);
        ds.SetSQL(QString::fromLatin1(kSelect));
        src.SetDataSet(&ds);
        model.SetDataSource(&src);
        view.resize(640, 760);
        view.setModel(&model);
        view.show();
        view.viewport()->installEventFilter(&watch);
        watch.grid = this;
        QApplication::processEvents();
    }
    // Lays the view out (a zero timer after a reset) and paints what it shows.
    void Paint()
    {
        QApplication::processEvents();
        QApplication::processEvents();
        view.viewport()->repaint();
    }
    int ScreenRows() const { return view.viewport()->height() / view.verticalHeader()->defaultSectionSize() + 1; }
    struct Watch : QObject {
        Grid *grid = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                grid->painted += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    } watch;
};

std::unique_ptr<Grid> g_grid; // goes before the application does

Grid &TheGrid()
{
    if (!g_grid)
        g_grid = std::make_unique<Grid>();
    return *g_grid;
}

void BM_Sqlite_GridOpenFirstScreen(benchmark::State &state)
{
    Grid &g = TheGrid();
    for (auto _ : state) {
        g.ds.Open();
        g.Paint();
        if (g.model.rowCount() < g.ScreenRows())
            state.SkipWithError("first screen not filled");
        state.PauseTiming();
        g.ds.Close();
        state.ResumeTiming();
    }
    state.counters["screen_rows"] = g.ScreenRows();
}

// The rows of the first screen read straight from the engine.
void BM_Sqlite_RawFirstScreen(benchmark::State &state)
{
    const int screen = TheGrid().ScreenRows();
    sqlite3 *h = nullptr;
    sqlite3_open_v2(Sqlite().path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state)
        if (RawSqliteRows(h, screen) != screen)
            state.SkipWithError("wrong row count");
    sqlite3_close(h);
}

// Ctrl+End: every row fetched, the view at its bottom (the raw engine reading them all is
// BM_Sqlite_RawWalk).
void BM_Sqlite_GridJumpToLast(benchmark::State &state)
{
    Grid &g = TheGrid();
    for (auto _ : state) {
        state.PauseTiming();
        g.ds.Open();
        g.Paint();
        state.ResumeTiming();
        g.ds.Last();
        g.view.scrollToBottom();
        g.Paint();
        if (g.model.rowCount() != Rows() || g.view.verticalScrollBar()->value() != g.view.verticalScrollBar()->maximum())
            state.SkipWithError("not at the last row");
        state.PauseTiming();
        g.ds.Close();
        state.ResumeTiming();
    }
}

// One cell edited in the grid and posted (written and committed), then the view repainted;
// rows_repainted is the painted height in rows.
void BM_Sqlite_GridPostOneEdit(benchmark::State &state)
{
    Grid &g = TheGrid();
    g.ds.Open();
    g.Paint();
    const int row = 10;
    int n = 0;
    double repainted = 0, most = 0;
    for (auto _ : state) {
        g.painted = {};
        if (!g.model.setData(g.model.index(row, 1), QStringLiteral("edited %1").arg(++n)))
            state.SkipWithError("post failed");
        QApplication::processEvents();
        const double rows = double(g.painted.boundingRect().height()) / g.view.rowHeight(row);
        repainted += rows;
        most = std::max(most, rows);
    }
    state.counters["rows_repainted"] = repainted / double(std::max<qint64>(state.iterations(), 1));
    state.counters["rows_repainted_max"] = most;
    g.ds.Close();
}

// The same write through the engine: one row updated in its own transaction.
void BM_Sqlite_RawPostOneEdit(benchmark::State &state)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(Sqlite().path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, "update bench_rows set name = ? where id = ?", -1, &st, nullptr);
    int n = 0;
    for (auto _ : state) {
        const QByteArray text = QStringLiteral("raw %1").arg(++n).toUtf8();
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, 11);
        if (sqlite3_step(st) != SQLITE_DONE)
            state.SkipWithError("update failed");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
}

void BM_Postgres_DataSetOpen(benchmark::State &state)
{
    if (!Pg()) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    Open(state, Pg());
}

// Inside the session's transaction the server cursor reads lazily; outside it the server keeps the
// whole result for the held cursor before the open returns (no transaction stays open).
void BM_Postgres_DataSetOpenInTransaction(benchmark::State &state)
{
    kv::TDbSession *pg = Pg();
    if (!pg) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    for (auto _ : state) {
        pg->StartTransaction();
        kv::TDbDataSet ds;
        ds.SetSession(pg);
        ds.SetSQL(QString::fromLatin1(kSelect));
        ds.Open();
        benchmark::DoNotOptimize(ds.FieldByName(QStringLiteral("ID"))->AsInteger());
        ds.Close();
        pg->Rollback();
    }
}

void BM_Postgres_DataSetWalk(benchmark::State &state)
{
    if (!Pg()) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    Walk(state, Pg());
}

// The engine's own way to walk a large result in pieces: a cursor fetched in blocks of 10,000.
void BM_Postgres_RawWalk(benchmark::State &state)
{
    if (!Pg()) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    PGconn *conn = PQconnectdb(PgConnInfo().constData());
    for (auto _ : state) {
        PQclear(PQexec(conn, "begin"));
        PQclear(PQexec(conn, (QByteArray("declare kv_bench cursor for ") + kSelect).constData()));
        qint64 sum = 0;
        qsizetype chars = 0;
        double total = 0;
        int rows = 0;
        for (;;) {
            PGresult *res = PQexec(conn, "fetch forward 10000 from kv_bench");
            const int n = PQntuples(res);
            for (int r = 0; r < n; ++r) {
                qint64 id = 0;
                const char *p = PQgetvalue(res, r, 0);
                std::from_chars(p, p + PQgetlength(res, r, 0), id);
                sum += id;
                chars += QString::fromUtf8(PQgetvalue(res, r, 1), PQgetlength(res, r, 1)).size();
                double amount = 0;
                p = PQgetvalue(res, r, 2);
                std::from_chars(p, p + PQgetlength(res, r, 2), amount);
                total += amount;
                ++rows;
            }
            PQclear(res);
            if (n == 0)
                break;
        }
        PQclear(PQexec(conn, "close kv_bench"));
        PQclear(PQexec(conn, "commit"));
        if (rows != Rows())
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum + chars + qint64(total));
    }
    PQfinish(conn);
}

// ---- memory ------------------------------------------------------------------------------------

// What the process holds: the allocator's bytes in use (with the row buffers' blocks mapped on
// their own) and the resident pages, after the allocator gave back what it could (so that freed
// memory of earlier runs does not hide new pages).
struct Memory {
    double inUse = 0;
    double resident = 0;
    static Memory Now()
    {
        malloc_trim(0);
        const struct mallinfo2 m = mallinfo2();
        Memory out;
        out.inUse = double(m.uordblks + m.hblkhd + kv::detail::MappedBytes());
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = statm.readAll().split(' ');
            if (parts.size() > 1)
                out.resident = parts[1].toDouble() * double(sysconf(_SC_PAGESIZE));
        }
        return out;
    }
};

QString MemorySelect(qint64 rows)
{
    return QStringLiteral("select id, name, amount from bench_rows where id <= %1 order by id").arg(rows);
}

// The values' own bytes as the engine hands them over: SQLite 8 for a number, a text's bytes;
// PostgreSQL (text results) each value's length. Also the most the raw cursor's walk held.
struct RawWalk {
    double valueBytes = 0;
    double heldBytes = 0;
};

RawWalk RawSqliteWalk(qint64 rows)
{
    RawWalk out;
    const Memory before = Memory::Now();
    sqlite3 *h = nullptr;
    sqlite3_open_v2(Sqlite().path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = MemorySelect(rows).toUtf8();
    sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 3; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: case SQLITE_FLOAT: out.valueBytes += 8; break;
            case SQLITE_NULL: break;
            default: out.valueBytes += sqlite3_column_bytes(st, c); break;
            }
        }
        if (++n % 100000 == 0)
            out.heldBytes = std::max(out.heldBytes, Memory::Now().inUse - before.inUse);
    }
    out.heldBytes = std::max(out.heldBytes, Memory::Now().inUse - before.inUse);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

RawWalk RawPgWalk(qint64 rows)
{
    RawWalk out;
    const Memory before = Memory::Now();
    PGconn *conn = PQconnectdb(PgConnInfo().constData());
    PQclear(PQexec(conn, "begin"));
    PQclear(PQexec(conn, ("declare kv_bench cursor for " + MemorySelect(rows).toUtf8()).constData()));
    for (;;) {
        PGresult *res = PQexec(conn, "fetch forward 10000 from kv_bench");
        const int n = PQntuples(res);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < 3; ++c)
                out.valueBytes += PQgetlength(res, r, c);
        out.heldBytes = std::max(out.heldBytes, Memory::Now().inUse - before.inUse);
        PQclear(res);
        if (n == 0)
            break;
    }
    PQclear(PQexec(conn, "close kv_bench"));
    PQclear(PQexec(conn, "commit"));
    PQfinish(conn);
    return out;
}

// Walks the first rows of the table through the data set and weighs what it holds then. Blocks the
// data set took from or gave to the shared pool count as its own.
void DataSetMemory(benchmark::State &state, kv::TDbSession *session, RawWalk (*raw)(qint64))
{
    const qint64 rows = state.range(0);
    if (rows > Rows()) {
        state.SkipWithError("the table is smaller (KV_BENCH_ROWS)");
        return;
    }
    const RawWalk rawWalk = raw(rows);
    double held = 0, resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Memory before = Memory::Now();
        const double poolBefore = double(kv::TRowBuffer::PooledBytes());
        state.ResumeTiming();
        kv::TDbDataSet ds;
        ds.SetSession(session);
        ds.SetSQL(MemorySelect(rows));
        ds.SetReadBuffer(1000);
        ds.Open();
        const qint64 n = ReadEveryRow<true>(ds);
        state.PauseTiming();
        if (n != rows)
            state.SkipWithError("wrong row count");
        const Memory after = Memory::Now();
        const double pooled = poolBefore - double(kv::TRowBuffer::PooledBytes());
        held = after.inUse - before.inUse + pooled;
        resident = after.resident - before.resident + pooled;
        ds.Close();
        state.ResumeTiming();
    }
    constexpr double kMB = 1024.0 * 1024.0;
    state.counters["values_MB"] = rawWalk.valueBytes / kMB;
    state.counters["dataset_MB"] = held / kMB;
    state.counters["resident_MB"] = resident / kMB;
    state.counters["raw_MB"] = rawWalk.heldBytes / kMB;
    state.counters["ratio"] = held / std::max(rawWalk.valueBytes, 1.0);
    state.counters["ratio_resident"] = resident / std::max(rawWalk.valueBytes, 1.0);
    state.counters["bytes_per_row"] = held / double(rows);
}

void BM_Sqlite_DataSetMemory(benchmark::State &state) { DataSetMemory(state, &Sqlite().session, RawSqliteWalk); }

void BM_Postgres_DataSetMemory(benchmark::State &state)
{
    if (!Pg()) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    DataSetMemory(state, Pg(), RawPgWalk);
}

} // namespace

BENCHMARK(BM_Sqlite_DataSetOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite_DataSetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_DataSetWalkByName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_RawWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_GridOpenFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Sqlite_RawFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Sqlite_GridJumpToLast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_GridPostOneEdit)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Sqlite_RawPostOneEdit)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Postgres_DataSetOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Postgres_DataSetOpenInTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Postgres_DataSetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Postgres_RawWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_DataSetMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_Postgres_DataSetMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(10000)->Arg(100000)->Arg(1000000);

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, false, {}, [] {
        g_grid.reset();
        if (kv::TDbSession *pg = Pg())
            kv::TDbQuery(pg, QStringLiteral("drop table if exists bench_rows")).Execute();
        g_pg.reset();
        g_sqlite.reset();
    });
}
