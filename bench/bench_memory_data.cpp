// The memory table of the analytic results: filling row by row (texts converted into float fields)
// and the in-place sort of the Pareto and histogram orders. Beside each, its peer: what a raw program
// does with the same rows, a vector of structs filled from the same texts and sorted by std::stable_sort.
#include "platform/db/MemoryData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Times filling and sorting a three-field memory table and a vector of structs that holds the same
// generated rows. Results creates the table and its fields once, and each Fill call closes,
// reopens and appends; RawFill does the same work on the vector, including the conversion of a
// decimal-comma text into a number. The sort benchmarks fill once before the timed loop and then
// flip the direction on each iteration, so from the second iteration on the rows start out sorted
// the opposite way.
struct Results {
    kv::TMMemoryData md;
    kv::TField *index, *group, *value;
    Results()
    {
        index = new kv::TIntegerField(&md);
        group = new kv::TStringField(&md);
        value = new kv::TFloatField(&md);
        // BM_MemoryDataSort names its sort field by these strings, so a field renamed here must be
        // renamed there too.
        const std::pair<kv::TField *, const char *> fields[] = {{index, "FIELD_INDEX"}, {group, "FIELD_GROUP"}, {value, "FIELD_1"}};
        for (auto [f, name] : fields) {
            f->SetFieldName(QString::fromLatin1(name));
            f->SetDataSet(&md);
        }
    }
    void Fill(int rows)
    {
        md.Close();
        md.Open();
        // Paired with EnableControls after the loop; an exit in between would leave the controls
        // disabled.
        md.DisableControls();
        for (int i = 1; i <= rows; ++i) {
            md.Append();
            index->SetAsInteger(i);
            // 7919 shares no factor with 1000 or 100000, so the remainder takes each value below
            // rows once, out of order: with 1000 rows, i = 1 gives 919 and i = 2 gives 838. The
            // group names are therefore distinct.
            group->SetAsString(QStringLiteral("Группа %1").arg((i * 7919) % rows));
            value->SetAsString(QStringLiteral("%1,25").arg((i * 104729) % 1000));
            md.Post();
        }
        md.EnableControls();
    }
};

void BM_MemoryDataFill(benchmark::State &state)
{
    Results r;
    for (auto _ : state)
        r.Fill(int(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemoryDataFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MemoryDataSort(benchmark::State &state)
{
    Results r;
    r.Fill(int(state.range(0)));
    bool descending = false;
    for (auto _ : state) {
        r.md.SortOnFields(state.range(1) ? QStringLiteral("FIELD_GROUP") : QStringLiteral("FIELD_1"), true, descending);
        descending = !descending;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The first argument is the row count; the second picks the sort key, 0 for the float field and 1
// for the text field.
BENCHMARK(BM_MemoryDataSort)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

struct RawRow {
    int index;
    QString group;
    double value;
};

void RawFill(std::vector<RawRow> &rows, int count)
{
    // clear keeps the capacity, so only the first fill pays for growing the vector.
    rows.clear();
    for (int i = 1; i <= count; ++i) {
        QString text = QStringLiteral("%1,25").arg((i * 104729) % 1000);
        text.replace(u',', u'.');
        rows.push_back({i, QStringLiteral("Группа %1").arg((i * 7919) % count), text.toDouble()});
    }
}

void BM_RawVectorFill(benchmark::State &state)
{
    std::vector<RawRow> rows;
    for (auto _ : state)
        RawFill(rows, int(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawVectorFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawVectorSort(benchmark::State &state)
{
    std::vector<RawRow> rows;
    RawFill(rows, int(state.range(0)));
    const bool byGroup = state.range(1) != 0;
    bool descending = false;
    for (auto _ : state) {
        std::stable_sort(rows.begin(), rows.end(), [byGroup, descending](const RawRow &a, const RawRow &b) {
            const int c = byGroup ? a.group.compare(b.group) : (a.value < b.value ? -1 : (b.value < a.value ? 1 : 0));
            // Equal rows must compare false in both directions, as std::stable_sort requires;
            // negating c < 0 for the descending order would break that.
            return descending ? c > 0 : c < 0;
        });
        descending = !descending;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawVectorSort)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
