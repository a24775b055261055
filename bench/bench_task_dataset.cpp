// A task data set of 100,000 rows on SQLite with a lookup column and totals: the open (first rows,
// server totals included), the server totals alone and the totals over the fetched rows. Beside each, its
// peer: what a raw program does through SQLite's own API on the same file (the first hundred rows with the
// group's name joined and the sum in one more statement; the sum alone; the sum over rows held in memory).
#include "bench/BenchKept.h"
#include "bench/BenchSqlite.h"
#include "taskmodel/TaskDataSet.h"

#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

namespace {

// Builds one fixture database and times six benchmarks against it, three through TTaskDataSet and
// three through sqlite3 directly. Db fills the tables once and TheDb hands the same instance to
// both sides. Make configures a data set on the fixture's session, while Raw opens a second,
// read-only connection to the same file, so it depends on the fixture having committed. main
// builds the fixture before the runs and releases it after them.
constexpr int kRows = 100000;

struct Db : kvbench::TSqliteBench {
    Db()
    {
        kv::TDbQuery(&session, QStringLiteral("create table bt (id integer primary key, grp integer, amount float)")).Execute();
        kv::TDbQuery(&session, QStringLiteral("create table bg (id integer primary key, name varchar(40))")).Execute();
        // One statement is reused for all 50 groups; indices 0 and 1 follow the order ID, NAME,
        // which the declarations and the SQL share.
        kv::TDbQuery g(&session, QStringLiteral("insert into bg values (:ID, :NAME)"));
        g.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
        g.DeclareVariable(QStringLiteral("NAME"), kv::otString);
        for (int i = 1; i <= 50; ++i) {
            g.SetVariable(0, i);
            g.SetVariable(1, QStringLiteral("group %1").arg(i));
            g.Execute();
        }
        kv::TDbQuery ins(&session, QStringLiteral("insert into bt values (:ID, :GRP, :AMOUNT)"));
        ins.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
        ins.DeclareVariable(QStringLiteral("GRP"), kv::otInteger);
        ins.DeclareVariable(QStringLiteral("AMOUNT"), kv::otFloat);
        for (int i = 1; i <= kRows; ++i) {
            ins.SetVariable(0, i);
            // Keeps GRP within 1..50, so each row has a match in bg: i = 49 gives 50, i = 50 gives
            // 1. Each group gets 2,000 rows.
            ins.SetVariable(1, i % 50 + 1);
            // Multiples of 0.5 are exact in a double, so the sum does not depend on the order of
            // addition: 0.5 * 5,000,050,000 = 2,500,025,000.
            ins.SetVariable(2, i * 0.5);
            ins.Execute();
        }
        // Raw reads through another connection, which sees only committed rows.
        session.Commit();
    }
};

Db &TheDb()
{
    return kvbench::Kept<Db>();
}

// Returns the data set configured but not open; the caller opens it. It holds a pointer to the
// fixture's session, so it must be gone before FreeKept runs.
std::unique_ptr<kv::TTaskDataSet> Make(bool local)
{
    auto ds = std::make_unique<kv::TTaskDataSet>();
    ds->SetSaveType(kv::stNone);
    ds->SetSession(&TheDb().session);
    ds->SetLocalAggregation(local);
    ds->SetSQLText(QStringLiteral("select id, grp, amount from bt order by id"));
    ds->BaseFields()->AddField(QStringLiteral("ID"), kv::cftInteger, kv::ltNone)->SetDisplayLabel(QStringLiteral("Id"));
    kv::TTaskField *g = ds->BaseFields()->AddField(QStringLiteral("GRP"), kv::cftInteger, kv::ltCustom);
    g->SetDisplayLabel(QStringLiteral("Group"));
    g->LookupGroup()->SetLookupSQLText(QStringLiteral("select id, name from bg"));
    kv::TTaskField *a = ds->BaseFields()->AddField(QStringLiteral("AMOUNT"), kv::cftFloat, kv::ltNone);
    a->SetDisplayLabel(QStringLiteral("Amount"));
    // The same aggregate as Raw::Sum; change both together or the pairs stop being comparable.
    a->AgrOptions()->SetType(kv::agrSum);
    return ds;
}

// Open with server totals: the first block of rows and the sum over all rows.
void BM_OpenFirstRowsWithTotals(benchmark::State &state)
{
    for (auto _ : state) {
        // Made anew in each pass, so building the fields and destroying the data set are timed
        // along with the open.
        auto ds = Make(false);
        ds->Open();
        benchmark::DoNotOptimize(ds->FieldByName(QStringLiteral("L_GRP"))->AsString());
    }
}
BENCHMARK(BM_OpenFirstRowsWithTotals)->Unit(benchmark::kMillisecond);

void BM_ServerTotals(benchmark::State &state)
{
    auto ds = Make(false);
    // Opened outside the loop, so only the totals are timed.
    ds->Open();
    for (auto _ : state)
        ds->Totals().CalcOnServer();
}
BENCHMARK(BM_ServerTotals)->Unit(benchmark::kMillisecond);

void BM_LocalTotals(benchmark::State &state)
{
    auto ds = Make(true);
    ds->Open();
    for (auto _ : state)
        ds->Totals().CalcLocal();
}
BENCHMARK(BM_LocalTotals)->Unit(benchmark::kMillisecond);

// The same file opened by SQLite's own API.
struct Raw {
    sqlite3 *db = nullptr;
    // The temporary UTF-8 buffer lives until the full expression ends, so the path stays valid
    // throughout the call.
    Raw() { sqlite3_open_v2(TheDb().session.LogonDatabase().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Raw() { sqlite3_close(db); }
    // Prepares and finalizes its statement on each call, so parsing the SQL counts in the measured
    // time.
    double Sum() const
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select sum(amount) from bt", -1, &st, nullptr);
        // An aggregate without group by yields exactly one row, so one step is enough; a failed
        // step gives 0.
        const double sum = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : 0;
        sqlite3_finalize(st);
        return sum;
    }
};

void BM_RawFirstRowsWithTotals(benchmark::State &state)
{
    Raw raw;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw.db,
                           "select t.id, t.grp, g.name, t.amount from bt t left join bg g on g.id = t.grp order by t.id",
                           -1, &st, nullptr);
        // Both id columns are integer primary keys, so SQLite can walk bt in order without
        // sorting, and stopping at 100 leaves the remaining rows unread.
        for (int i = 0; i < 100 && sqlite3_step(st) == SQLITE_ROW; ++i) {
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            // The text pointer is valid only until the next step or finalize; fromUtf8 copies it
            // before then.
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))));
            benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(raw.Sum());
    }
}
BENCHMARK(BM_RawFirstRowsWithTotals)->Unit(benchmark::kMillisecond);

void BM_RawServerTotals(benchmark::State &state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.Sum());
}
BENCHMARK(BM_RawServerTotals)->Unit(benchmark::kMillisecond);

void BM_RawLocalTotals(benchmark::State &state)
{
    Raw raw;
    std::vector<double> amounts;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db, "select amount from bt order by id", -1, &st, nullptr);
    // Loading the vector happens before the timed loop, which leaves only the additions to
    // measure.
    while (sqlite3_step(st) == SQLITE_ROW)
        amounts.push_back(sqlite3_column_double(st, 0));
    sqlite3_finalize(st);
    for (auto _ : state) {
        double sum = 0;
        for (double a : amounts)
            sum += a;
        // Without this use of the result the compiler could drop the whole summing loop.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawLocalTotals)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TheDb(); // the fixture is built before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Frees the fixture while app still exists, not during static destruction after main.
    kvbench::FreeKept();
    benchmark::Shutdown();
    return 0;
}
