// A write after another program has committed, while a long read of the same session stands between rows (a
// grid of 10,000 to 1,000,000 rows read in its first block): the time of the write and what it adds to the
// process's memory, beside plain loops of the engine's C API. The program reads the rest of the read into memory
// first (TDbConnection::FinishReads), so that the rows the grid shows later stay those of the state it began with:
// its peer is the plain loop that keeps those rows too; the loop that drops the read shows the engine's least.
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The resident memory of the process now, in bytes.
double Resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

struct TFile {
    QTemporaryDir dir;
    QString path;
    kv::TDbSession session;
    int rows = 0;
    explicit TFile(int count) : rows(count)
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        session.SetLogonDatabase(path);
        session.SetLogonUsername(QStringLiteral("bench"));
        session.SetLogonPassword(QStringLiteral("bench"));
        session.LogOn();
        kv::TDbQuery(&session, QStringLiteral("create table stale (id integer primary key, name varchar(40), qty integer)")).Execute();
        kv::TDbQuery(&session, QStringLiteral("insert into stale (id, name, qty) with recursive n(i) as (select 1 union all "
                                              "select i + 1 from n where i < %1) select i, 'row number ' || i, i % 97 from n")
                                   .arg(count))
            .Execute();
        session.Commit();
    }
};

std::map<int, std::unique_ptr<TFile>> g_files; // go before the application does

TFile &File(int rows)
{
    std::unique_ptr<TFile> &f = g_files[rows];
    if (!f)
        f = std::make_unique<TFile>(rows);
    return *f;
}

// The other program: its own connection commits a change.
void OtherCommits(sqlite3 *other, int round)
{
    const QByteArray sql = QStringLiteral("update stale set qty = %1 where id = 1").arg(round).toUtf8();
    sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr);
}

void BM_WriteAfterOthersCommit_Program(benchmark::State &state)
{
    TFile &f = File(int(state.range(0)));
    sqlite3 *other = nullptr;
    sqlite3_open_v2(f.path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(other, 10000);
    double grown = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto read = std::make_unique<kv::TDbQuery>(&f.session, QStringLiteral("select id, name, qty from stale order by id"));
        read->Execute();
        for (int i = 0; i < 100 && !read->Eof(); ++i)
            read->Next(); // the grid's first block
        OtherCommits(other, ++round);
        const double before = Resident();
        state.ResumeTiming();
        kv::TDbQuery write(&f.session, QStringLiteral("update stale set name = 'written' where id = 2"));
        write.Execute();
        f.session.Commit();
        state.PauseTiming();
        grown += Resident() - before;
        read.reset();
        state.ResumeTiming();
    }
    sqlite3_close_v2(other);
    state.counters["grown_MB"] = benchmark::Counter(grown / 1048576.0, benchmark::Counter::kAvgIterations);
}

// The plain peers: the engine's C API on two connections of their own. The least the engine needs ends the read
// where it stands; a plain program that shows its read's rows as they were steps the rest of the read into a vector
// of plain rows first, as the program keeps them.
void PlainLoop(benchmark::State &state, bool keepRows)
{
    struct TRow {
        sqlite3_int64 id;
        std::string name;
        sqlite3_int64 qty;
    };
    TFile &f = File(int(state.range(0)));
    sqlite3 *db = nullptr, *other = nullptr;
    sqlite3_open_v2(f.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_open_v2(f.path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_busy_timeout(other, 10000);
    double grown = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_stmt *read = nullptr;
        sqlite3_prepare_v2(db, "select id, name, qty from stale order by id", -1, &read, nullptr);
        for (int i = 0; i < 100 && sqlite3_step(read) == SQLITE_ROW; ++i) {
        }
        OtherCommits(other, ++round);
        auto rows = std::make_unique<std::vector<TRow>>();
        const double before = Resident();
        state.ResumeTiming();
        while (keepRows && sqlite3_step(read) == SQLITE_ROW)
            rows->push_back({sqlite3_column_int64(read, 0),
                             std::string(reinterpret_cast<const char *>(sqlite3_column_text(read, 1)),
                                         size_t(sqlite3_column_bytes(read, 1))),
                             sqlite3_column_int64(read, 2)});
        sqlite3_reset(read);
        sqlite3_exec(db, "begin immediate; update stale set name = 'written' where id = 2; commit;", nullptr, nullptr, nullptr);
        state.PauseTiming();
        grown += Resident() - before;
        rows.reset();
        sqlite3_finalize(read);
        state.ResumeTiming();
    }
    sqlite3_close_v2(other);
    sqlite3_close_v2(db);
    state.counters["grown_MB"] = benchmark::Counter(grown / 1048576.0, benchmark::Counter::kAvgIterations);
}

void BM_WriteAfterOthersCommit_PlainLoop(benchmark::State &state) { PlainLoop(state, false); }
void BM_WriteAfterOthersCommit_PlainLoopKeepingRows(benchmark::State &state) { PlainLoop(state, true); }

BENCHMARK(BM_WriteAfterOthersCommit_Program)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAfterOthersCommit_PlainLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAfterOthersCommit_PlainLoopKeepingRows)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_files.clear();
    benchmark::Shutdown();
    return 0;
}
