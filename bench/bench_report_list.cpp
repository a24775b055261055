// A list template of eight framed, stretched memos over a data set (each row as high as its tallest wrapped
// cell, the header again on every page, the page number at the foot), prepared by the band report engine and
// written to PDF by its export. Beside it the plain peer: the same rows held in a vector of strings, drawn by a
// QPainter on a QPdfWriter page by page as boxed cells wrapped at the same width, each row sized to its tallest
// cell by the font's own metrics. KV_BENCH_ROWS sets the rows (1,930, the default, make 100 pages; 19,300 make
// 1,000 and 193,000 10,000), KV_BENCH_REPS the runs. The counters give the pages, the processor time a page and
// of each step and the PDF's size; run each case in a process of its own (--benchmark_filter) for its peak memory.
#include "BenchCpuClock.h"
#include "BenchMain.h"
#include "BenchReportData.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using kvbench::TCpuClock;

constexpr int kCols = 8;
constexpr double kCellWidth = 94, kRowHeight = 18, kHeaderHeight = 20, kFooterHeight = 18;

int Rows()
{
    const int n = qEnvironmentVariableIntValue("KV_BENCH_ROWS");
    return n > 0 ? n : 1930;
}

// The text of a cell: names of two to four lines in the even columns, amounts in the odd ones.
QString CellText(int r, int c)
{
    if (c % 2)
        return QString();
    switch ((r + c) % 4) {
    case 0:
        return QStringLiteral("Товар %1, партия %2").arg(r).arg(c);
    case 1:
        return QStringLiteral("Покупатель %1 из города %2").arg(r % 977).arg(c);
    case 2:
        return QStringLiteral("Строка %1: поставка со склада № %2 по договору").arg(r).arg(c + 1);
    default:
        return QStringLiteral("Заказ %1").arg(r);
    }
}

double CellNumber(int r, int c) { return r * 1.25 + c * 1000.5; }

std::unique_ptr<kv::TDataSet> MakeData()
{
    return kvbench::MakeListData(Rows(), kCols, CellText, CellNumber, QStringLiteral("#,##0.00"));
}

QString ListTemplate()
{
    QString header, data;
    const QString font = QStringLiteral("Font.Name=\"Arial\" Font.Height=\"-13\"");
    for (int c = 0; c < kCols; ++c) {
        header += QStringLiteral("<TfrxMemoView Name=\"H%1\" Left=\"%2\" Top=\"0\" Width=\"%3\" Height=\"%4\" Frame.Typ=\"15\" "
                                 "%5 Font.Style=\"1\" Text=\"Поле %1\"/>")
                      .arg(c)
                      .arg(c * kCellWidth)
                      .arg(kCellWidth)
                      .arg(kHeaderHeight)
                      .arg(font);
        data += QStringLiteral("<TfrxMemoView Name=\"D%1\" Left=\"%2\" Top=\"0\" Width=\"%3\" Height=\"%4\" Frame.Typ=\"15\" "
                               "%5 StretchMode=\"smMaxHeight\"%6 Text=\"[DBSet_1.&#34;C%1&#34;]\"/>")
                    .arg(c)
                    .arg(c * kCellWidth)
                    .arg(kCellWidth)
                    .arg(kRowHeight)
                    .arg(font, c % 2 ? QStringLiteral(" HAlign=\"haRight\"") : QString());
    }
    return QStringLiteral("<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"5\" "
                          "RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\">"
                          "<TfrxHeader Name=\"MasterHeader1\" Top=\"10\" Width=\"756\" Height=\"%3\" ReprintOnNewPage=\"True\">%1</TfrxHeader>"
                          "<TfrxMasterData Name=\"MasterData1\" Top=\"40\" Width=\"756\" Height=\"%4\" Stretched=\"True\" "
                          "DataSetName=\"DBSet_1\">%2</TfrxMasterData>"
                          "<TfrxPageFooter Name=\"PageFooter1\" Top=\"80\" Width=\"756\" Height=\"%5\">"
                          "<TfrxMemoView Name=\"PageNum\" Width=\"200\" Height=\"%5\" Font.Name=\"Arial\" Font.Height=\"-13\" "
                          "Text=\"Стр. [PAGE#]\"/></TfrxPageFooter>"
                          "</TfrxReportPage></TfrxReport>")
        .arg(header, data)
        .arg(kHeaderHeight)
        .arg(kRowHeight)
        .arg(kFooterHeight);
}

void Counters(benchmark::State &state, int pages, double ms)
{
    state.counters["pages"] = pages;
    state.counters["ms_a_page"] = ms / double(state.iterations()) / std::max(1, pages);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxRSS_MB"] = double(u.ru_maxrss) / 1024.0;
}

void BM_ListTemplateToPdf(benchmark::State &state)
{
    auto ds = MakeData();
    const QString text = ListTemplate();
    QTemporaryDir dir;
    int pages = 0;
    double prepMs = 0, pdfMs = 0;
    for (auto _ : state) {
        TCpuClock t;
        kv::TfrxReport report;
        auto *w = new kv::TfrxDBDataset(&report);
        w->SetName(QStringLiteral("DBSet_1"));
        w->SetDataSet(ds.get());
        report.AddDataSet(w);
        report.LoadFromText(text);
        report.PrepareReport();
        prepMs += t.restart();
        pages = report.PreparedPages().Count();
        kv::FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(report.PreparedPages(), dir.filePath(QStringLiteral("l.pdf")));
        pdfMs += t.elapsed();
    }
    Counters(state, pages, prepMs + pdfMs);
    state.counters["pdf_KB"] = double(QFileInfo(dir.filePath(QStringLiteral("l.pdf"))).size()) / 1024.0;
    state.counters["prepare_ms"] = prepMs / double(state.iterations());
    state.counters["pdf_ms"] = pdfMs / double(state.iterations());
}

void BM_RawPainterListToPdf(benchmark::State &state)
{
    const QLocale locale;
    std::vector<std::array<QString, kCols>> rows(static_cast<size_t>(Rows()));
    for (int r = 0; r < Rows(); ++r)
        for (int c = 0; c < kCols; ++c)
            rows[size_t(r)][size_t(c)] = c % 2 ? locale.toString(CellNumber(r, c), 'f', 2) : CellText(r, c);
    QTemporaryDir dir;
    int pages = 0;
    TCpuClock clock;
    for (auto _ : state) {
        QPdfWriter pdf(dir.filePath(QStringLiteral("raw.pdf")));
        pdf.setResolution(96);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        QPainter p(&pdf);
        QFont plain(QStringLiteral("Arial"));
        plain.setPixelSize(13);
        QFont bold = plain;
        bold.setBold(true);
        const QFontMetricsF fm(plain);
        const QRectF page = p.viewport();
        const double bottom = page.height() - kFooterHeight;
        const auto cell = [&](int c, double y, double h, const QString &text, int align) {
            const QRectF box(c * kCellWidth, y, kCellWidth, h);
            p.drawRect(box);
            p.drawText(box.adjusted(2, 1, -2, -1), align | Qt::TextWordWrap, text);
        };
        const auto header = [&] {
            p.setFont(bold);
            for (int c = 0; c < kCols; ++c)
                cell(c, 0, kHeaderHeight, QStringLiteral("Поле %1").arg(c), Qt::AlignLeft | Qt::AlignTop);
            p.setFont(plain);
            return kHeaderHeight;
        };
        const auto foot = [&] {
            p.drawText(QRectF(0, bottom, 200, kFooterHeight), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Стр. %1").arg(pages));
        };
        pages = 1;
        double y = header();
        for (const auto &row : rows) {
            double h = kRowHeight;
            for (const QString &text : row)
                h = std::max(h, fm.boundingRect(QRectF(0, 0, kCellWidth - 4, 1e6), Qt::TextWordWrap, text).height() + 2);
            if (y + h > bottom) {
                foot();
                pdf.newPage();
                ++pages;
                y = header();
            }
            for (int c = 0; c < kCols; ++c)
                cell(c, y, h, row[size_t(c)], (c % 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            y += h;
        }
        foot();
    }
    Counters(state, pages, clock.elapsed());
    state.counters["pdf_KB"] = double(QFileInfo(dir.filePath(QStringLiteral("raw.pdf"))).size()) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunReportPair(argc, argv, "BM_ListTemplateToPdf", BM_ListTemplateToPdf, "BM_RawPainterListToPdf", BM_RawPainterListToPdf);
}
