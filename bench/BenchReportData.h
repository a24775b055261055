#pragma once
// What the report benchmarks share: the runs of each case, and a list of text and number columns in a data set.
#include "BenchMain.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

#include <QtGlobal>
#include <functional>
#include <memory>

namespace kvbench {

// KV_BENCH_REPS runs each case fewer or more times (thousands of pages take minutes a run); 3 by default.
inline int Reps()
{
    const int n = qEnvironmentVariableIntValue("KV_BENCH_REPS");
    return n > 0 ? n : 3;
}

// The program's case and its peer, each run Reps() times, timed in milliseconds.
inline int RunReportPair(int argc, char **argv, const char *program, void (*programCase)(benchmark::State &),
                         const char *peer, void (*peerCase)(benchmark::State &))
{
    benchmark::RegisterBenchmark(program, programCase)->Unit(benchmark::kMillisecond)->Iterations(Reps());
    benchmark::RegisterBenchmark(peer, peerCase)->Unit(benchmark::kMillisecond)->Iterations(Reps());
    return RunGuiBenchmarks(argc, argv, false);
}

// Columns C0, C1, …: texts in the even ones, numbers (in the display format given) in the odd ones.
inline std::unique_ptr<kv::TDataSet> MakeListData(int rows, int cols, const std::function<QString(int, int)> &text,
                                                  const std::function<double(int, int)> &number,
                                                  const QString &numberFormat = QString())
{
    auto ds = std::make_unique<kv::TDataSet>();
    std::vector<kv::TField *> f;
    for (int c = 0; c < cols; ++c) {
        kv::TField *field = c % 2 ? static_cast<kv::TField *>(new kv::TFloatField(ds.get()))
                                  : static_cast<kv::TField *>(new kv::TStringField(ds.get()));
        field->SetFieldName(QStringLiteral("C%1").arg(c));
        if (c % 2 && !numberFormat.isEmpty())
            field->SetDisplayFormat(numberFormat);
        field->SetDataSet(ds.get());
        f.push_back(field);
    }
    ds->Open();
    for (int r = 0; r < rows; ++r) {
        ds->Append();
        for (int c = 0; c < cols; ++c)
            if (c % 2)
                f[size_t(c)]->SetAsFloat(number(r, c));
            else
                f[size_t(c)]->SetAsString(text(r, c));
        ds->Post();
    }
    ds->First();
    return ds;
}

} // namespace kvbench
