// The data grid on a 1,000,000-row table, against the engine's own C API in the same run: SQLite
// always, PostgreSQL when the KV_TEST_PG_* variables name a server. Open to the first painted
// screen; Ctrl+End (every row fetched, the view at its bottom) and back; a sort and a title filter,
// each a re-open of the data set on the server with its new SQL, to the first painted screen; and
// the process's memory growth per row after the whole table was fetched, against the raw bytes of
// a row. KV_BENCH_ROWS sets another row count.
#include "BenchMain.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDataSet.h"
#include "bench/BenchPg.h"
#include "platform/db/DbSession.h"
#include "platform/grid/DBGridEh.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>

namespace {

// Read once, so the fill, the Ctrl+End check and the bytes per row share one count. Anything that
// is not a positive number gives 1,000,000.
int Rows()
{
    static const int rows = qEnvironmentVariableIntValue("KV_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_ROWS")
                                                                              : 1000000;
    return rows;
}

// The tails below are appended to this text, for the grid and the raw engines alike, so both run
// the same SQL.
const QString kSelect = QStringLiteral("select id, name, amount, part from grid_rows");
const QString kOrder = QStringLiteral(" order by id");
// Amounts repeat every 100003 rows, so id breaks the ties and fixes the order.
const QString kSorted = QStringLiteral(" order by amount desc, id");
// part is n % 10, so this keeps two rows in ten: 200,000 of 1,000,000.
const QString kFiltered = QStringLiteral(" where part in(3,7) order by id");

// dir is declared first and so destroyed last, after the session that has a file open in it.
struct Db {
    QTemporaryDir dir;
    QString sqlitePath;
    std::unique_ptr<kv::TDbSession> session;
};

// Builds the same rows on either engine. Row 13 gets 'row number 13', amount 736 (13 * 7919 =
// 102947, modulo 100003 = 2944, times 0.25) and part 3.
void Fill(kv::TDbSession *s, bool pg)
{
    kv::TDbQuery(s, QStringLiteral("drop table if exists grid_rows")).Execute();
    kv::TDbQuery(s, QStringLiteral("create table grid_rows (id integer primary key, name varchar(40), amount %1, part integer)")
                        .arg(pg ? "double precision" : "real"))
        .Execute();
    // The bigint cast is needed on PostgreSQL: generate_series yields 32-bit integers here, and n
    // * 7919 would overflow from n = 271182 on. QString::arg does not turn %% into %, so the
    // replace does it once the row count is in.
    kv::TDbQuery(s, pg ? QStringLiteral("insert into grid_rows select n, 'row number ' || n, (n::bigint * 7919 %% 100003) * 0.25, n %% 10 "
                                        "from generate_series(1, %1) n")
                             .arg(Rows())
                             .replace(QStringLiteral("%%"), QStringLiteral("%"))
                       : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                        "insert into grid_rows select n, 'row number ' || n, (n * 7919 %% 100003) * 0.25, n %% 10 from s")
                             .arg(Rows())
                             .replace(QStringLiteral("%%"), QStringLiteral("%")))
        .Execute();
    // The raw engines read through connections of their own and see only committed rows.
    s->Commit();
}

Db g_sqlite; // its session goes before the application does

// The lambda runs on the first call only, creating and filling the database. The object itself is
// a global so that main can end its session early.
Db &Sqlite()
{
    static Db &db = []() -> Db & {
        Db &d = g_sqlite;
        d.sqlitePath = d.dir.filePath(QStringLiteral("grid.sqlite"));
        d.session = std::make_unique<kv::TDbSession>();
        d.session->SetLogonDatabase(d.sqlitePath);
        d.session->SetLogonUsername(QStringLiteral("bench"));
        d.session->SetLogonPassword(QStringLiteral("bench"));
        d.session->LogOn();
        Fill(d.session.get(), false);
        return d;
    }();
    return db;
}

using kvbench::PgConnInfo;

std::unique_ptr<kv::TDbSession> g_pg; // goes before the application does

// Logs on and fills the table at the first call with a configured server, then returns the same
// session. Without a server the result is null, which callers must check.
kv::TDbSession *Pg()
{
    std::unique_ptr<kv::TDbSession> &session = g_pg;
    if (!session && kvbench::PgConfigured()) {
        session = kvbench::PgLogOn();
        Fill(session.get(), true);
    }
    return session.get();
}

// A grid on a form-sized host, about 30 rows on screen.
struct Grid {
    // Members are destroyed in reverse order: the grid before its host, so the host never tries to
    // delete a child that is a plain member, and the data set last, after the source and grid that
    // use it.
    kv::TDbDataSet ds;
    kv::TDataSource src;
    QWidget host;
    kv::TDBGridEh grid;
    explicit Grid(kv::TDbSession *session)
    {
        ds.SetSession(session);
        src.SetDataSet(&ds);
        host.resize(660, 780);
        grid.setParent(&host);
        grid.SetBounds(0, 0, 640, 760);
        grid.SetFooterRowCount(1);
        grid.STFilter()->SetVisible(true);
        grid.SetDataSource(&src);
        host.show();
        // Showing and laying out the window is dealt with here, before any timing.
        QApplication::processEvents();
    }
    void Open(const QString &tail)
    {
        ds.Close();
        ds.SetSQL(kSelect + tail);
        ds.Open();
        Paint();
    }
    // Events are processed twice so that work posted during the first pass is handled too.
    // repaint() then draws at once, whereas update() would only queue the drawing, so the painting
    // falls inside the timing.
    void Paint()
    {
        QApplication::processEvents();
        QApplication::processEvents();
        grid.viewport()->repaint();
    }
    // Rounded up to count a partly visible row: a height of 700 with rows of 24 gives 29 + 1 = 30.
    int ScreenRows() const { return grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize() + 1; }
};

std::map<kv::TDbSession *, std::unique_ptr<Grid>> g_grids; // go before the application does

// One grid per session, built on first use and then shared by the benchmarks, which call this
// before their loops, so building the widgets is not timed.
Grid &GridOn(kv::TDbSession *s)
{
    auto &g = g_grids[s];
    if (!g)
        g = std::make_unique<Grid>(s);
    return *g;
}

kv::TDbSession *SessionOf(bool pg) { return pg ? Pg() : Sqlite().session.get(); }

// True means the caller must return at once, since SkipWithError only marks the run and does not
// leave the function.
bool NoServer(benchmark::State &state, const void *session)
{
    if (!session)
        state.SkipWithError("no PostgreSQL (KV_TEST_PG_HOST unset)");
    return !session;
}

void OpenFirstScreen(benchmark::State &state, bool pg, const QString &tail)
{
    kv::TDbSession *s = SessionOf(pg);
    if (NoServer(state, s))
        return;
    Grid &g = GridOn(s);
    for (auto _ : state) {
        g.Open(tail);
        // Guards against timing an open that brought too few rows to fill the view.
        if (g.grid.Model()->rowCount() < g.ScreenRows())
            state.SkipWithError("first screen not filled");
        // Closing is left out of the timing, and the next iteration then starts from a closed data
        // set.
        state.PauseTiming();
        g.ds.Close();
        state.ResumeTiming();
    }
}

void JumpToLastAndBack(benchmark::State &state, bool pg)
{
    kv::TDbSession *s = SessionOf(pg);
    if (NoServer(state, s))
        return;
    Grid &g = GridOn(s);
    for (auto _ : state) {
        // Each iteration starts from a fresh open at the top, untimed, so rows fetched by the
        // previous jump do not help this one.
        state.PauseTiming();
        g.Open(kOrder);
        g.grid.setFocus();
        state.ResumeTiming();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        // sendEvent delivers the key directly and returns after it is handled, so no event queue
        // delay is measured.
        QApplication::sendEvent(&g.grid, &end);
        g.Paint();
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(&g.grid, &home);
        g.Paint();
        // A full row count shows that Ctrl+End fetched the whole table, and record 1 shows that
        // Ctrl+Home came back.
        if (g.grid.Model()->rowCount() != Rows() || g.ds.RecNo() != 1)
            state.SkipWithError("did not reach the last row and come back");
    }
}

// VmRSS is the current resident size in kB, which can fall again, unlike a peak. The result is 0
// where it cannot be read.
long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Memory: the process's growth per row once every row is in the grid's data set, against the raw
// bytes of a row (id, amount, part as 8-byte numbers, the name's UTF-8 bytes).
void MemoryPerRow(benchmark::State &state, bool pg)
{
    kv::TDbSession *s = SessionOf(pg);
    if (NoServer(state, s))
        return;
    Grid &g = GridOn(s);
    double perRow = 0;
    for (auto _ : state) {
        // Closed before the first reading, so the rows an earlier benchmark left in this shared
        // grid are not part of the baseline.
        g.ds.Close();
        const long before = RssKb();
        g.Open(kOrder);
        g.ds.Last();
        g.grid.scrollToBottom();
        g.Paint();
        // Growth is in kB: 97,656 kB over 1,000,000 rows is about 100 bytes per row.
        perRow = double(RssKb() - before) * 1024.0 / Rows();
    }
    state.counters["bytes_per_row"] = perRow;
    // 24 bytes of numbers plus 17 for the sample name make 41. Names of six-digit rows all have
    // that length.
    state.counters["raw_bytes_per_row"] = 8 * 3 + double(QByteArray("row number 500000").size());
}

// The raw engines: the first screen of each query.
int RawSqlite(const QString &tail, int limit)
{
    // Opening the connection and preparing the statement happen on every call and so are part of
    // the raw time.
    sqlite3 *h = nullptr;
    sqlite3_open_v2(Sqlite().sqlitePath.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, (kSelect + tail).toUtf8().constData(), -1, &st, nullptr);
    int rows = 0;
    qsizetype chars = 0;
    // The limit is tested first, so no row beyond it is stepped.
    while (rows < limit && sqlite3_step(st) == SQLITE_ROW) {
        // The name is converted to a QString as a Qt program would need it. The summed length,
        // passed to DoNotOptimize, keeps the compiler from dropping that work.
        chars += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)).size();
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    benchmark::DoNotOptimize(chars);
    return rows;
}

int RawPg(const QString &tail, int limit)
{
    static PGconn *c = PQconnectdb(PgConnInfo().constData()); // one connection, as the grid's session
    // A cursor lets the server hand over just the first rows instead of the whole result. It
    // exists only within a transaction, hence the begin.
    PGresult *r = PQexec(c, ("begin; declare c cursor for " + kSelect + tail).toUtf8().constData());
    PQclear(r);
    r = PQexec(c, QStringLiteral("fetch %1 from c").arg(limit).toUtf8().constData());
    const int rows = PQntuples(r);
    qsizetype chars = 0;
    for (int i = 0; i < rows; ++i)
        chars += QString::fromUtf8(PQgetvalue(r, i, 1)).size();
    PQclear(r);
    // Ends the transaction and with it the cursor, so the next call can declare c again on the
    // same connection.
    PQclear(PQexec(c, "rollback"));
    benchmark::DoNotOptimize(chars);
    return rows;
}

void RawFirstScreen(benchmark::State &state, bool pg, const QString &tail)
{
    // SessionOf also fills the table, which matters when this benchmark is the first or only one
    // to run.
    if (NoServer(state, SessionOf(pg)))
        return;
    // The filtered query must yield 40 rows as well, which takes a KV_BENCH_ROWS of at least 197.
    const int screen = 40;
    for (auto _ : state)
        if ((pg ? RawPg(tail, screen) : RawSqlite(tail, screen)) != screen)
            state.SkipWithError("wrong row count");
}

} // namespace

BENCHMARK_CAPTURE(OpenFirstScreen, Sqlite_Open, false, kOrder)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(RawFirstScreen, Sqlite_Raw_Open, false, kOrder)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(OpenFirstScreen, Sqlite_Sorted, false, kSorted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RawFirstScreen, Sqlite_Raw_Sorted, false, kSorted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(OpenFirstScreen, Sqlite_Filtered, false, kFiltered)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(RawFirstScreen, Sqlite_Raw_Filtered, false, kFiltered)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(JumpToLastAndBack, Sqlite, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(MemoryPerRow, Sqlite, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(OpenFirstScreen, Postgres_Open, true, kOrder)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(RawFirstScreen, Postgres_Raw_Open, true, kOrder)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(OpenFirstScreen, Postgres_Sorted, true, kSorted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RawFirstScreen, Postgres_Raw_Sorted, true, kSorted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(OpenFirstScreen, Postgres_Filtered, true, kFiltered)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(RawFirstScreen, Postgres_Raw_Filtered, true, kFiltered)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(JumpToLastAndBack, Postgres, true)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, false, {}, [] {
        // The grids go first because their data sets use the sessions. The table is dropped while
        // the PostgreSQL session still exists, and the sessions go last.
        g_grids.clear();
        if (!qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST"))
            kv::TDbQuery(Pg(), QStringLiteral("drop table if exists grid_rows")).Execute();
        g_pg.reset();
        g_sqlite.session.reset();
    });
}
