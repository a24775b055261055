// Importing an exchange file of one domain with n folders, nested one inside the other or side by
// side under the domain, into an empty kv schema: SQLite always, PostgreSQL when the KV_TEST_PG_*
// variables name a server. The time per row stays the same as n grows (the import is linear in the
// rows, whatever the tree's shape), and PostgreSQL stays within a few times SQLite. Beside them the
// raw peer: the same rows inserted into the same kv.list by one prepared plain SQLite insert, each
// new ID taken from sqlite3_last_insert_rowid as a raw importer takes it (no parsing of the file, no
// look-ups, no sort numbers found), the floor an import cannot go under, run after each SQLite import too
// (x_raw: the import's processor time over its own). x_raw_returning keeps the earlier peer beside
// it, the same insert with "returning id", which SQLite pays for with a temporary result on every row.
// Every timed run, the program's and the peer's, starts from the same state: a new database file and a
// heap that holds no free memory (StartClean), as in a program just started. The import starts from a file
// as a user's is: written anew before each run (its text built anew, none of it kept), then read, decoded
// and imported inside the timing, as the batch mode and the navigator's load command do.
#include "bench/BenchExchange.h"
#include "foundation/Archive.h"
#include "platform/core/Strings.h"
#include "taskmodel/Exchange.h"
#include "tests/taskmodel/NestedExchange.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <vector>

namespace {

// The free memory of earlier runs handed back to the system before a timed run: otherwise a run finds
// the pages an earlier one faulted in or not, as the allocator's history decides (it kept a 32k import's
// heap from run to run but gave a 320k one's back, so only the 320k runs paid their page faults).
void StartClean() { malloc_trim(0); }

// Processor time of this thread, in milliseconds: project and raw peer measured alike on a loaded
// machine.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The rows of NestedExchangeText (nested chains of 99 folders under the domain, or every folder under
// it) put by hand into the kv.list of a new database; its processor time in ms (-1 after an error).
double RawSqliteInsert(benchmark::State &state, int rows, bool wide, bool timed, bool returning = false)
{
    kvbench::TExchangeDb db;
    if (!db.Open(state, false))
        return -1;
    const QString database = db.session->LogonDatabase();
    db.session.reset();
    sqlite3 *h = nullptr;
    sqlite3_open(database.toUtf8().constData(), &h);
    sqlite3_exec(h, QStringLiteral("attach database '%1' as kv").arg(kv::TDbSession::SqliteKvFilePath(database)).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    StartClean();
    if (timed)
        state.ResumeTiming();
    const double cpu0 = ThreadCpuMs();
    sqlite3_exec(h, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    const QByteArray sql = QByteArrayLiteral("insert into kv.list (fk_id, tag_id, name, ftype, icon_index, hide, "
                                             "sort_num) values (?1, ?2, ?3, ?4, -1, 0, ?5)") +
                           (returning ? QByteArrayLiteral(" returning id") : QByteArray());
    sqlite3_prepare_v2(h, sql.constData(), -1, &ins, nullptr);
    std::vector<qint64> ids(rows + 1, 0);
    bool ok = true;
    for (int i = 1; i <= rows; ++i) {
        const int parent = i == 1 ? 0 : wide || (i - 2) % 99 == 0 ? 1 : i - 1;
        if (parent)
            sqlite3_bind_int64(ins, 1, ids[parent]);
        else
            sqlite3_bind_null(ins, 1);
        sqlite3_bind_int(ins, 2, i == 1 ? 40001 : i);
        const QByteArray name = QStringLiteral("П%1").arg(i).toUtf8();
        sqlite3_bind_text(ins, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 4, i == 1 ? 1 : 2);
        sqlite3_bind_int(ins, 5, wide && i > 1 ? i - 1 : 1);
        if (sqlite3_step(ins) != (returning ? SQLITE_ROW : SQLITE_DONE)) {
            state.SkipWithError(sqlite3_errmsg(h));
            ok = false;
            break;
        }
        ids[i] = returning ? sqlite3_column_int64(ins, 0) : sqlite3_last_insert_rowid(h);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    const double cpu = ThreadCpuMs() - cpu0;
    if (timed)
        state.PauseTiming();
    sqlite3_close(h);
    return ok ? cpu : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// On SQLite each import is followed by the raw insert of the same rows, untimed: x_raw is the import's
// least processor time over the raw one's least, both measured in the same runs (a loaded machine
// slows single runs of either at random); x_raw_median sets their medians side by side.
void Import(benchmark::State &state, bool pg, bool wide)
{
    const int rows = int(state.range(0));
    std::vector<double> imports, raws;
    double leastReturning = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kvbench::TExchangeDb db;
        if (!db.Open(state, pg))
            return;
        const QString file = db.dir.filePath(QStringLiteral("import.dkvn"));
        kv::PackToArchive(kvtest::NestedExchangeText(rows, wide), file, 0);
        StartClean();
        state.ResumeTiming();
        const double cpu0 = ThreadCpuMs();
        const auto data = kv::LoadArchiveFile(file, kv::MaxExchangeFileSize());
        if (!data || kv::ImportTreeItem(kv::TStrings::DecodeFileText(data->data(), file), false, db.session.get()) == 0)
            state.SkipWithError("nothing imported");
        const double cpu = ThreadCpuMs() - cpu0;
        imports.push_back(cpu);
        state.PauseTiming();
        db.session.reset();
        if (!pg) {
            const double raw = RawSqliteInsert(state, rows, wide, false);
            if (raw < 0)
                return;
            raws.push_back(raw);
            const double returning = RawSqliteInsert(state, rows, wide, false, true);
            if (returning < 0)
                return;
            leastReturning = leastReturning > 0 ? std::min(leastReturning, returning) : returning;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    const double leastImport = *std::min_element(imports.begin(), imports.end());
    state.counters["us_per_row"] = leastImport * 1e3 / rows;
    if (!raws.empty()) {
        state.counters["x_raw"] = leastImport / *std::min_element(raws.begin(), raws.end());
        state.counters["x_raw_median"] = Median(imports) / Median(raws);
    }
    if (leastReturning > 0)
        state.counters["x_raw_returning"] = leastImport / leastReturning;
}

// The raw peer alone, timed: the floor an import cannot go under (and the earlier one, with returning).
void RawSqliteInsert(benchmark::State &state, bool returning)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (RawSqliteInsert(state, rows, false, true, returning) < 0)
            return;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK_CAPTURE(RawSqliteInsert, LastInsertRowId, false)->Arg(2000)->Arg(8000)->Arg(32000)->Arg(320000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(RawSqliteInsert, Returning, true)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, Sqlite_Nested, false, false)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, Sqlite_Nested, false, false)->Arg(320000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, Sqlite_Wide, false, true)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, Sqlite_Wide, false, true)->Arg(320000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, Postgres_Nested, true, false)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, Postgres_Wide, true, true)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return kvbench::RunExchangeBenchmarks(argc, argv); }
