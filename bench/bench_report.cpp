// A 10,000-row, 8-column list prepared by the band report engine and written to PDF, against Qt's
// QTextDocument printing the same table to PDF as the reference. KV_BENCH_ROWS sets another row
// count. The engine's run reports the prepared pages; peak memory is the process's maximum RSS.
#include "BenchMain.h"
#include "BenchReportData.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

// Writes one generated list to PDF in two ways, through the report engine and through a
// QTextDocument table. Both benchmarks take their rows from MakeData before the timed loop starts.
// The engine's side loads the XML from ListTemplate, which finds its rows through the data set
// name DBSet_1, then prepares the pages and exports them, timing the two steps separately. The Qt
// side walks the data set itself and copies the display text of each field into a table cell.
int Rows()
{
    const int n = qEnvironmentVariableIntValue("KV_BENCH_ROWS");
    // An unset variable or one that is not a number reads as 0, so these, zero and negative values
    // all give the default.
    return n > 0 ? n : 10000;
}

constexpr int kCols = 8;

std::unique_ptr<kv::TDataSet> MakeData()
{
    // One generator makes texts and the other numbers; for row 4, column 1 the number is 4 * 1.25
    // + 1 = 6.
    return kvbench::MakeListData(
        Rows(), kCols, [](int r, int c) { return QStringLiteral("Строка %1, поле %2").arg(r).arg(c); },
        [](int r, int c) { return r * 1.25 + c; });
}

QString ListTemplate()
{
    QString header, data;
    for (int c = 0; c < kCols; ++c) {
        // arg replaces every occurrence of the lowest marker, so the first call fills both the
        // name and the caption. Columns are 90 wide and start at c * 90, so the last one spans 630
        // to 720, inside the 756 of the band.
        header += QStringLiteral("<TfrxMemoView Name=\"H%1\" Left=\"%2\" Top=\"0\" Width=\"90\" Height=\"20\" Frame.Typ=\"15\" "
                                 "Font.Style=\"1\" Text=\"Поле %1\"/>")
                      .arg(c)
                      .arg(c * 90);
        // The memos ask for fields C0 to C7 of DBSet_1, so the data set must carry those names.
        data += QStringLiteral("<TfrxMemoView Name=\"D%1\" Left=\"%2\" Top=\"0\" Width=\"90\" Height=\"18\" Frame.Typ=\"15\" "
                               "StretchMode=\"smMaxHeight\" DataSetName=\"DBSet_1\" DataField=\"C%1\"/>")
                    .arg(c)
                    .arg(c * 90);
    }
    return QStringLiteral("<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"5\" "
                          "RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\">"
                          "<TfrxHeader Name=\"MasterHeader1\" Top=\"10\" Width=\"756\" Height=\"20\" ReprintOnNewPage=\"True\">%1</TfrxHeader>"
                          "<TfrxMasterData Name=\"MasterData1\" Top=\"40\" Width=\"756\" Height=\"18\" Stretched=\"True\" DataSetName=\"DBSet_1\">%2</TfrxMasterData>"
                          "<TfrxPageFooter Name=\"PageFooter1\" Top=\"80\" Width=\"756\" Height=\"18\">"
                          "<TfrxMemoView Name=\"PageNum\" Width=\"200\" Height=\"18\" Text=\"Стр. [PAGE#]\"/></TfrxPageFooter>"
                          "</TfrxReportPage></TfrxReport>")
        .arg(header, data);
}

void BM_ReportEngineToPdf(benchmark::State &state)
{
    auto ds = MakeData();
    QTemporaryDir dir;
    int pages = 0;
    double prepMs = 0, pdfMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // A new report each iteration keeps prepared pages from carrying over. It is destroyed
        // after the last timer reading, so its destruction counts in the benchmark's own time but
        // in neither counter.
        kv::TfrxReport report;
        auto *w = new kv::TfrxDBDataset(&report);
        // This must equal the DataSetName in ListTemplate, and it is set before the template is
        // loaded.
        w->SetName(QStringLiteral("DBSet_1"));
        w->SetDataSet(ds.get());
        report.AddDataSet(w);
        report.LoadFromText(ListTemplate());
        report.PrepareReport();
        // restart returns the elapsed milliseconds and begins the next span, so building, loading
        // and preparing fall into prepMs and the export alone into pdfMs.
        prepMs += double(t.restart());
        pages = report.PreparedPages().Count();
        kv::FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(report.PreparedPages(), dir.filePath(QStringLiteral("r.pdf")));
        pdfMs += double(t.elapsed());
    }
    state.counters["prepare_ms"] = prepMs / double(state.iterations());
    state.counters["pdf_ms"] = pdfMs / double(state.iterations());
    state.counters["pages"] = pages;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark of the whole process, so
    // anything run earlier in the same process counts too.
    state.counters["maxRSS_MB"] = double(u.ru_maxrss) / 1024.0;
}

void BM_QTextDocumentToPdf(benchmark::State &state)
{
    auto ds = MakeData();
    QTemporaryDir dir;
    for (auto _ : state) {
        QTextDocument doc;
        QTextCursor cur(&doc);
        QTextTableFormat tf;
        // Qt repeats the header row on each page the table runs over, as ReprintOnNewPage asks of
        // the engine.
        tf.setHeaderRowCount(1);
        tf.setCellPadding(2);
        // One row more than the data, for the captions in row 0.
        QTextTable *table = cur.insertTable(Rows() + 1, kCols, tf);
        for (int c = 0; c < kCols; ++c)
            table->cellAt(0, c).firstCursorPosition().insertText(QStringLiteral("Поле %1").arg(c));
        // The data set outlives the iteration and is left at its end by the loop below, so it has
        // to be rewound.
        ds->First();
        // r and the current record advance together; the table has room for exactly Rows()
        // records.
        for (int r = 1; !ds->Eof(); ++r, ds->Next())
            for (int c = 0; c < kCols; ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(ds->Fields(c)->DisplayText());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("q.pdf")));
        doc.print(&printer);
    }
}

} // namespace

// Fixed iteration counts stop the library from repeating these long runs until its minimum time is
// reached.
BENCHMARK(BM_ReportEngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QTextDocumentToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, false);
}
