// A 10,000-row, 8-column list laid out by the tabular report builder on the built-in portrait
// template, prepared and written to PDF (the analytic view's printing path). KV_BENCH_ROWS sets
// another row count; the counters give the pages, the time of each step and the peak memory.
#include "BenchMain.h"
#include "analytics/MXReport.h"
#include "platform/report/ReportExport.h"
#include "services/TaskReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

int Rows()
{
    const int n = qEnvironmentVariableIntValue("KV_BENCH_ROWS");
    return n > 0 ? n : 10000;
}

void BM_TabularReportToPdf(benchmark::State &state)
{
    kv::TDataSet ds;
    std::vector<kv::TField *> fields;
    for (int c = 0; c < 8; ++c) {
        kv::TField *f = c % 2 ? static_cast<kv::TField *>(new kv::TFloatField(&ds))
                              : static_cast<kv::TField *>(new kv::TStringField(&ds));
        f->SetFieldName(QStringLiteral("C%1").arg(c));
        f->SetDisplayLabel(c == 0 ? QStringLiteral("Группа|Имя") : QStringLiteral("Поле %1").arg(c));
        f->SetDataSet(&ds);
        fields.push_back(f);
    }
    ds.Open();
    for (int r = 0; r < Rows(); ++r) {
        ds.Append();
        for (int c = 0; c < 8; ++c)
            if (c % 2)
                fields[size_t(c)]->SetAsFloat(r * 1.25 + c);
            else
                fields[size_t(c)]->SetAsString(QStringLiteral("Строка %1, поле %2").arg(r).arg(c));
        ds.Post();
    }
    kv::TTaskDModule module;
    const QString templateText = QString::fromUtf8(module.GetTemplate(0));
    QTemporaryDir dir;
    double buildMs = 0, prepMs = 0, pdfMs = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        kv::TMXReport report;
        report.LoadFromText(templateText);
        kv::TfrFields cs;
        QHash<QString, kv::TfrField *> groups;
        std::vector<kv::TfrField *> cols;
        for (int c = 0; c < 8; ++c) {
            kv::TfrField *col = cs.Insert(kv::TfrField(fields[size_t(c)]));
            if (c % 2)
                col->Aggregate = 1;
            cols.push_back(col);
        }
        for (kv::TfrField *col : cols)
            kv::TMXReport::BuildHeaderTree(col, cs, groups);
        report.BuildBands(&ds, cs, QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                          QStringLiteral("MasterFooter1"), 12);
        buildMs += double(t.restart());
        report.PrepareReport();
        prepMs += double(t.restart());
        pages = report.PreparedPages().Count();
        kv::FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(report.PreparedPages(), dir.filePath(QStringLiteral("t.pdf")));
        pdfMs += double(t.elapsed());
    }
    const double n = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["build_ms"] = buildMs / n;
    state.counters["prepare_ms"] = prepMs / n;
    state.counters["pdf_ms"] = pdfMs / n;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxRSS_MB"] = double(u.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_TabularReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, false);
}
