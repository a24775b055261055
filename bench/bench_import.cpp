// Importing an exchange file of one domain with n folders nested one inside the other, into a new
// SQLite database: the time per row stays the same as n grows (the import is linear in the rows).
#include "platform/db/DbSession.h"
#include "taskmodel/Exchange.h"
#include "tests/taskmodel/NestedExchange.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_ImportNestedRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString text = kvtest::NestedExchangeText(rows);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        kv::TDbSession s;
        s.SetLogonUsername(QStringLiteral("admin"));
        s.SetLogonPassword(QStringLiteral("secret"));
        s.SetLogonDatabase(dir.filePath(QStringLiteral("b.sqlite")));
        s.LogOn();
        state.ResumeTiming();
        if (kv::ImportTreeItem(text, false, &s) == 0)
            state.SkipWithError("nothing imported");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ImportNestedRows)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
