// Importing an exchange file of one domain with n folders, nested one inside the other or side by
// side under the domain, into an empty kv schema: SQLite always, PostgreSQL when the KV_TEST_PG_*
// variables name a server. The time per row stays the same as n grows (the import is linear in the
// rows, whatever the tree's shape), and PostgreSQL stays within a few times SQLite.
#include "bench/BenchExchange.h"
#include "taskmodel/Exchange.h"
#include "tests/taskmodel/NestedExchange.h"

#include <benchmark/benchmark.h>

namespace {

void Import(benchmark::State &state, bool pg, bool wide)
{
    const int rows = int(state.range(0));
    const QString text = kvtest::NestedExchangeText(rows, wide);
    for (auto _ : state) {
        state.PauseTiming();
        kvbench::TExchangeDb db;
        if (!db.Open(state, pg))
            return;
        state.ResumeTiming();
        if (kv::ImportTreeItem(text, false, db.session.get()) == 0)
            state.SkipWithError("nothing imported");
        state.PauseTiming();
        db.session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK_CAPTURE(Import, Sqlite_Nested, false, false)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, Sqlite_Wide, false, true)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, Postgres_Nested, true, false)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, Postgres_Wide, true, true)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return kvbench::RunExchangeBenchmarks(argc, argv); }
