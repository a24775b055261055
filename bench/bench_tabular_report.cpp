// A 10,000-row, 8-column list laid out by the tabular report builder on the built-in portrait
// template, prepared and written to PDF (the analytic view's printing path). KV_BENCH_ROWS sets
// another row count (the texts as wide at every count, so a page holds as many rows at every size); the
// counters give the pages, the processor time of each step and a page and the peak
// memory (the process's: run each benchmark in a process of its own, --benchmark_filter). Beside it the
// raw peer: the same rows, held in a plain vector as the list holds them in its data set, drawn by a
// QPainter on a QPdfWriter page by page (the two-level header on every page, cells framed and wrapped, the
// sums of the number columns under the last row, the page number at the foot). KV_BENCH_REPS sets the runs.
#include "BenchCpuClock.h"
#include "BenchMain.h"
#include "BenchReportData.h"
#include "analytics/MXReport.h"
#include "platform/report/ReportExport.h"
#include "services/TaskReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

int Rows()
{
    const int n = qEnvironmentVariableIntValue("KV_BENCH_ROWS");
    return n > 0 ? n : 10000;
}

using kvbench::TCpuClock;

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
                fields[size_t(c)]->SetAsString(QStringLiteral("Строка %1, поле %2").arg(r, 7, 10, QLatin1Char('0')).arg(c));
        ds.Post();
    }
    kv::TTaskDModule module;
    const QString templateText = QString::fromUtf8(module.GetTemplate(0));
    QTemporaryDir dir;
    double buildMs = 0, prepMs = 0, pdfMs = 0;
    int pages = 0;
    for (auto _ : state) {
        TCpuClock t;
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
    state.counters["ms_a_page"] = (buildMs + prepMs + pdfMs) / n / std::max(1, pages);
    state.counters["build_ms"] = buildMs / n;
    state.counters["prepare_ms"] = prepMs / n;
    state.counters["pdf_ms"] = pdfMs / n;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxRSS_MB"] = double(u.ru_maxrss) / 1024.0;
}

struct RawRow {
    QString texts[4];
    double numbers[4];
};

void BM_RawPainterToPdf(benchmark::State &state)
{
    std::vector<RawRow> rows(static_cast<size_t>(Rows()));
    for (int r = 0; r < Rows(); ++r)
        for (int c = 0; c < 8; ++c)
            if (c % 2)
                rows[size_t(r)].numbers[c / 2] = r * 1.25 + c;
            else
                rows[size_t(r)].texts[c / 2] = QStringLiteral("Строка %1, поле %2").arg(r, 7, 10, QLatin1Char('0')).arg(c);
    QTemporaryDir dir;
    int pages = 0;
    const QLocale locale;
    TCpuClock clock;
    for (auto _ : state) {
        QPdfWriter pdf(dir.filePath(QStringLiteral("raw.pdf")));
        pdf.setResolution(96);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        QPainter p(&pdf);
        p.setFont(QFont(QStringLiteral("Arial"), 8));
        const QRect page = p.viewport();
        // rows as high as the list's own lines, so both print the same number of pages
        const int colWidth = page.width() / 8, rowHeight = 13, footer = 20;
        const auto cell = [&](int col, int y, int h, const QString &text, int flags) {
            const QRect box(page.left() + col * colWidth, y, colWidth, h);
            p.drawRect(box);
            p.drawText(box.adjusted(2, 1, -2, -1), flags | Qt::TextWordWrap, text);
        };
        const auto header = [&](int y) {
            cell(0, y, rowHeight, QStringLiteral("Группа"), Qt::AlignCenter);
            cell(0, y + rowHeight, rowHeight, QStringLiteral("Имя"), Qt::AlignCenter);
            for (int c = 1; c < 8; ++c)
                cell(c, y, 2 * rowHeight, QStringLiteral("Поле %1").arg(c), Qt::AlignCenter);
            return y + 2 * rowHeight;
        };
        const auto foot = [&] {
            p.drawText(QRect(page.left(), page.bottom() - footer, 200, footer), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Стр. %1").arg(pages));
        };
        double sums[4] = {0, 0, 0, 0};
        pages = 1;
        int y = header(page.top());
        for (const RawRow &row : rows) {
            if (y + rowHeight > page.bottom() - footer) {
                foot();
                pdf.newPage();
                ++pages;
                y = header(page.top());
            }
            for (int c = 0; c < 8; ++c)
                if (c % 2) {
                    sums[c / 2] += row.numbers[c / 2];
                    cell(c, y, rowHeight, locale.toString(row.numbers[c / 2], 'f', 2), Qt::AlignRight | Qt::AlignVCenter);
                } else {
                    cell(c, y, rowHeight, row.texts[c / 2], Qt::AlignLeft | Qt::AlignVCenter);
                }
            y += rowHeight;
        }
        for (int c = 1; c < 8; c += 2)
            cell(c, y, rowHeight, locale.toString(sums[c / 2], 'f', 2), Qt::AlignRight | Qt::AlignVCenter);
        foot();
    }
    state.counters["pages"] = pages;
    state.counters["ms_a_page"] = double(clock.elapsed()) / double(state.iterations()) / std::max(1, pages);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxRSS_MB"] = double(u.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunReportPair(argc, argv, "BM_TabularReportToPdf", BM_TabularReportToPdf, "BM_RawPainterToPdf",
                                  BM_RawPainterToPdf);
}
