// Fetching 100,000 rows (integer, text, float) through TDbQuery against the engine's own C API in
// the same run: SQLite always, PostgreSQL when the KV_TEST_PG_* variables name a server; and the
// round trips of one row by its key on PostgreSQL, in tables of three sizes.
// Both sides read every column of every row; the text column becomes a QString on both sides,
// as every consumer in the program needs it so.
#include "bench/BenchPg.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <set>
#include <sqlite3.h>

namespace {

// Builds its test tables on first use, then times reads of them through TDbQuery and directly
// through sqlite3 or libpq. Sqlite() and Pg() each open one session, fill it and keep it in a
// global, so repeated calls reuse the data; the raw benchmarks ask for that session first, then
// read the committed rows over their own connection. Without a configured host Pg() yields null
// and the PostgreSQL benchmarks report an error instead of a time. KeyTable records the sizes it
// has built, and main drops those tables and closes both sessions while the application object
// still exists.
constexpr int kRows = 100000;
// Both sides run this same text and read columns by position, so a change of column order must be
// carried into FetchLayer and both raw loops.
const char *const kSelect = "select id, name, amount from bench_fetch order by id";

void Fill(kv::TDbSession &s)
{
    // A PostgreSQL database outlives the process, so a table left by an interrupted run would make
    // the create fail.
    kv::TDbQuery(&s, QStringLiteral("drop table if exists bench_fetch")).Execute();
    kv::TDbQuery(&s, QStringLiteral("create table bench_fetch (id integer primary key, name varchar(40), amount double precision)"))
        .Execute();
    kv::TDbQuery ins(&s, QStringLiteral("insert into bench_fetch (id, name, amount) values (:ID, :NAME, :AMOUNT)"));
    ins.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
    ins.DeclareVariable(QStringLiteral("NAME"), kv::otString);
    ins.DeclareVariable(QStringLiteral("AMOUNT"), kv::otFloat);
    for (int i = 1; i <= kRows; ++i) {
        // Indexes 0, 1 and 2 follow the order of the DeclareVariable calls. Row 3 becomes (3, "row
        // number 3", 0.75); the longest name, for row 100000, has 17 characters and fits
        // varchar(40).
        ins.SetVariable(0, i);
        ins.SetVariable(1, QStringLiteral("row number %1").arg(i));
        ins.SetVariable(2, i * 0.25);
        ins.Execute();
    }
    // The raw benchmarks read over separate connections, which see the rows only once they are
    // committed.
    s.Commit();
}

// Members are destroyed in reverse order, so the session goes before the temporary directory that
// holds its file; keep dir declared first.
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
        Fill(session);
    }
};

std::unique_ptr<SqliteDb> g_sqlite; // goes before the application does

SqliteDb &Sqlite()
{
    if (!g_sqlite)
        g_sqlite = std::make_unique<SqliteDb>();
    return *g_sqlite;
}

QString PgUrl()
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")),
             qEnvironmentVariable("KV_TEST_PG_DB"));
}

std::unique_ptr<kv::TDbSession> g_pg; // goes before the application does

// Connects and fills the table on the first call that finds a host, and returns the same session
// afterwards. The result is null when the host is unset or empty, so callers test it before use.
kv::TDbSession *Pg()
{
    std::unique_ptr<kv::TDbSession> &session = g_pg;
    if (!session && !qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST")) {
        session = std::make_unique<kv::TDbSession>();
        session->SetLogonDatabase(PgUrl());
        session->SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
        session->SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
        session->LogOn();
        Fill(*session);
    }
    return session.get();
}

// The query object is built once outside the timed loop and executed again on each iteration.
// Execute leaves it on the first row, which is why the loop tests Eof before its first Next.
void FetchLayer(benchmark::State &state, kv::TDbSession *s)
{
    kv::TDbQuery q(s, QString::fromLatin1(kSelect));
    for (auto _ : state) {
        // The ids 1 to 100000 add up to 5000050000, which does not fit in 32 bits.
        qint64 sum = 0;
        double total = 0;
        qsizetype chars = 0;
        q.Execute();
        for (; !q.Eof(); q.Next()) {
            sum += q.FieldAsInteger(0);
            chars += q.FieldAsString(1).size();
            total += q.FieldAsFloat(2);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
    }
    // Makes the report give rows per second: 10 iterations count as 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite_Raw(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    // Calling Sqlite() here creates and fills the file before the read-only open, which could not
    // create it.
    sqlite3_open_v2(Sqlite().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    for (auto _ : state) {
        qint64 sum = 0;
        double total = 0;
        qsizetype chars = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            chars += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                       sqlite3_column_bytes(st, 1)).size();
            total += sqlite3_column_double(st, 2);
        }
        // Rewinds the prepared statement so that the next iteration steps from the first row
        // again.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
    }
    // The statement must be finalized first, because sqlite3_close refuses a connection that still
    // has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite_TDbQuery(benchmark::State &state) { FetchLayer(state, &Sqlite().session); }

void BM_Postgres_Raw(benchmark::State &state)
{
    if (!Pg()) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    // All five values go through one arg call, so a percent sign inside a value is not taken for a
    // later placeholder.
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                    .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT"),
                                         qEnvironmentVariable("KV_TEST_PG_DB"), qEnvironmentVariable("KV_TEST_PG_USER"),
                                         qEnvironmentVariable("KV_TEST_PG_PASSWORD"))
                                    .toUtf8();
    PGconn *conn = PQconnectdb(conninfo.constData());
    for (auto _ : state) {
        qint64 sum = 0;
        double total = 0;
        qsizetype chars = 0;
        // The last argument, 0, asks for text results, hence the strtoll and strtod below. The
        // whole result is held in memory before the first row is read.
        PGresult *res = PQexecParams(conn, kSelect, 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int n = PQntuples(res);
        for (int r = 0; r < n; ++r) {
            sum += std::strtoll(PQgetvalue(res, r, 0), nullptr, 10);
            chars += QString::fromUtf8(PQgetvalue(res, r, 1), PQgetlength(res, r, 1)).size();
            total += std::strtod(PQgetvalue(res, r, 2), nullptr);
        }
        // Values from PQgetvalue point into the result, so it is cleared only after the last row
        // has been read.
        PQclear(res);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Postgres_TDbQuery(benchmark::State &state)
{
    if (!Pg()) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    FetchLayer(state, Pg());
}

// Tables of n rows for the look-ups by key (PostgreSQL), each made once and dropped at the end.
std::set<int> g_keyTables;

QString KeyTable(kv::TDbSession *s, int rows)
{
    const QString name = QStringLiteral("bench_key_%1").arg(rows);
    // The insert succeeds only the first time a size is seen, so repetitions and the other look-up
    // benchmarks reuse the table.
    if (g_keyTables.insert(rows).second) {
        kv::TDbQuery(s, QStringLiteral("drop table if exists %1").arg(name)).Execute();
        kv::TDbQuery(s, QStringLiteral("create table %1 (id integer primary key, name varchar(40), amount double precision)")
                            .arg(name))
            .Execute();
        // The server generates the rows itself, with the same values as Fill, sparing up to a
        // million single inserts.
        kv::TDbQuery(s, QStringLiteral("insert into %1 select g, 'row number ' || g, g * 0.25 from generate_series(1, %2) g")
                            .arg(name)
                            .arg(rows))
            .Execute();
        // Makes the table visible to the connection RawRowByKey opens. Callers must start their
        // own transaction after KeyTable, since this commit would end it.
        s->Commit();
        // Refreshes the planner's statistics, so that plans rest on the table's real size.
        kv::TDbQuery(s, QStringLiteral("analyze %1").arg(name)).Execute();
    }
    return name;
}

// One row by its primary key in a table of range(0) rows, the select run again with each key: through
// TDbQuery outside the session's transaction and inside it (range(1) = 1), against libpq on a
// connection of its own, the text sent with every run (PQexecParams) and prepared once
// (PQexecPrepared). Keys step through the table.
void BM_Postgres_RowByKey(benchmark::State &state)
{
    kv::TDbSession *s = Pg();
    if (!s) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    const int rows = int(state.range(0));
    const QString table = KeyTable(s, rows);
    const bool inTransaction = state.range(1) != 0;
    // Writes a row back unchanged, just to have a transaction open while the selects run.
    if (inTransaction)
        kv::TDbQuery(s, QStringLiteral("update %1 set amount = amount where id = 1").arg(table)).Execute();
    kv::TDbQuery q(s, QStringLiteral("select id, name, amount from %1 where id = :ID").arg(table));
    q.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
    int key = 0;
    qsizetype chars = 0;
    for (auto _ : state) {
        // Keys cycle from 1 to rows: with 10000 rows, key 9999 gives id 10000 and key 10000 gives
        // id 1 again, so a row is always found.
        q.SetVariable(0, key++ % rows + 1);
        q.Execute();
        chars += q.FieldAsString(1).size();
    }
    benchmark::DoNotOptimize(chars);
    // A transaction opened or ended during the loop would mean the figures belong to the other
    // case, so the run is reported as an error.
    if (s->InTransaction() != inTransaction)
        state.SkipWithError("the transaction changed");
    // Discards the update and its row lock, so the next run starts outside a transaction.
    s->Rollback();
}

void RawRowByKey(benchmark::State &state, bool prepared)
{
    kv::TDbSession *s = Pg();
    if (!s) {
        state.SkipWithError("KV_TEST_PG_HOST is not set");
        return;
    }
    const int rows = int(state.range(0));
    const QByteArray sql =
        QStringLiteral("select id, name, amount from %1 where id = $1").arg(KeyTable(s, rows)).toUtf8();
    PGconn *conn = PQconnectdb(kvbench::PgConnInfo().constData());
    // Prepared statements belong to their connection, so this is done once per run, before timing.
    // The null type list lets the server infer the type of $1 from the id column.
    if (prepared)
        PQclear(PQprepare(conn, "by_key", sql.constData(), 1, nullptr));
    int key = 0;
    qsizetype chars = 0;
    for (auto _ : state) {
        // values holds only a pointer into id, so id has to live until the call below returns.
        const QByteArray id = QByteArray::number(key++ % rows + 1);
        const char *values[] = {id.constData()};
        PGresult *res = prepared ? PQexecPrepared(conn, "by_key", 1, values, nullptr, nullptr, 0)
                                 : PQexecParams(conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0);
        chars += QString::fromUtf8(PQgetvalue(res, 0, 1), PQgetlength(res, 0, 1)).size();
        PQclear(res);
    }
    benchmark::DoNotOptimize(chars);
    PQfinish(conn);
}

void BM_Postgres_RawRowByKey(benchmark::State &state) { RawRowByKey(state, false); }
void BM_Postgres_RawPreparedRowByKey(benchmark::State &state) { RawRowByKey(state, true); }

BENCHMARK(BM_Sqlite_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_TDbQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Postgres_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Postgres_TDbQuery)->Unit(benchmark::kMillisecond);
// The product gives six cases, each of three table sizes without and with an open transaction.
// Each is repeated five times and only the aggregates, such as mean and median, are printed.
BENCHMARK(BM_Postgres_RowByKey)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Postgres_RawRowByKey)
    ->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Postgres_RawPreparedRowByKey)
    ->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // Qt SQL drivers need the application object
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The SQLite file vanishes with its temporary directory, but tables on the server must be
    // dropped explicitly.
    if (kv::TDbSession *pg = Pg()) {
        kv::TDbQuery(pg, QStringLiteral("drop table if exists bench_fetch")).Execute();
        for (int rows : g_keyTables)
            kv::TDbQuery(pg, QStringLiteral("drop table if exists bench_key_%1").arg(rows)).Execute();
        pg->Commit();
    }
    // Left to static destruction, the sessions would be closed after main returns, when app is
    // already gone.
    g_pg.reset();
    g_sqlite.reset();
    benchmark::Shutdown();
    return 0;
}
