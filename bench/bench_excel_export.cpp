// The Excel export against a bare libxlsxwriter loop in the same run: 100,000 rows × 20 columns of
// mixed types (integers, floats, texts) from a SQLite data set. The export runs as users run it (the
// modal progress window, rows read on the window's thread, written by the worker, formats, measured
// column widths); the bare loop walks the same data set and writes the same cells without formats.
// Counters: the peak resident memory of the process after the run (constant-memory writing keeps it
// bounded). KV_BENCH_ROWS sets another row count.
#include "BenchMain.h"
#include "bench/BenchSqlite.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbSession.h"
#include "services/TaskExcel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

namespace {

// Gives 7 integer, 7 float and 6 text columns. The bare loop picks its cell writer by the same c %
// 3 rule as the table, so the two must change together.
constexpr int Columns = 20;

int Rows()
{
    // Read once, so the table and the counter agree. An unset, non-numeric, zero or negative value
    // gives 100,000.
    static const int rows = qEnvironmentVariableIntValue("KV_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_ROWS")
                                                                              : 100000;
    return rows;
}

// Column c: integers for c % 3 == 0, floats for c % 3 == 1, texts otherwise.
QString Select()
{
    QStringList cols;
    for (int c = 0; c < Columns; ++c)
        cols << QStringLiteral("c%1").arg(c);
    // c0 holds n * 1, which is unique, so the order is the insertion order and both benchmarks see
    // the same sequence.
    return QStringLiteral("select %1 from bench_xl order by c0").arg(cols.join(u','));
}

// Creates and fills the table on construction. Row n = 4 starts with 4, 2.0 and 'text 2 of row 4'.
struct Db : kvbench::TSqliteBench {
    Db()
    {
        QStringList defs, values;
        for (int c = 0; c < Columns; ++c) {
            defs << QStringLiteral("c%1 %2").arg(c).arg(c % 3 == 0 ? "integer" : c % 3 == 1 ? "real" : "varchar(40)");
            values << (c % 3 == 0 ? QStringLiteral("n * %1").arg(c + 1)
                       : c % 3 == 1 ? QStringLiteral("n * 0.25 + %1").arg(c)
                                    : QStringLiteral("'text %1 of row ' || n").arg(c));
        }
        kv::TDbQuery(&session, QStringLiteral("create table bench_xl (%1)").arg(defs.join(u','))).Execute();
        // The recursive part counts n from 1 up to Rows(), and each n becomes one row through the
        // column expressions.
        kv::TDbQuery(&session, QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                              "insert into bench_xl select %2 from s")
                                   .arg(Rows())
                                   .arg(values.join(u',')))
            .Execute();
        session.Commit();
    }
};

Db &Database()
{
    return kvbench::Kept<Db>();
}

// VmHWM is the highest resident size since the process started, in kB, and it never falls. A line
// with "51200 kB" gives 51200, which the counters show as 50 MB. The result is 0 when the file or
// the line is absent.
long PeakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Qt calls a URL handler by slot name on a QObject, hence the Q_OBJECT macro and the .moc include
// at the end.
class Desktop : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl &) {}
};

void BM_ExcelExport(benchmark::State &state)
{
    Db &db = Database();
    QTemporaryDir out;
    // The workbooks go to a temporary folder that is deleted with this function's locals.
    kv::SetExcelExportFolder(out.path());
    Desktop desktop; // no spreadsheet program is started
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "Open");
    kv::TDbDataSet ds;
    ds.SetSession(&db.session);
    ds.SetSQL(Select());
    // The query is opened before the loop, here and in the bare loop, so opening it is not timed.
    ds.Open();
    for (auto _ : state) {
        kv::TTaskExcel excel;
        // The task is a tree: one page bound to the data set, with a field node under it for each
        // column, tied to the page by its ID.
        kv::TExcelTreeItem *sheet = excel.TreeItems()->Add(0, kv::ettPage, QStringLiteral("Bench"));
        sheet->Page()->DataSet = &ds;
        for (int c = 0; c < Columns; ++c)
            excel.TreeItems()
                ->Add(sheet->ID(), kv::ettField, QStringLiteral("Column %1").arg(c))
                ->Field()
                ->SetFieldName(QStringLiteral("C%1").arg(c));
        bool cancel = false;
        excel.CallFunction(QStringLiteral("Execute"), cancel);
        if (excel.ExecuteResult != 0)
            state.SkipWithError("the export failed");
        QFile::remove(excel.FileName);
    }
    // The handler and the folder outlive this call unless reset, while desktop and out end with
    // it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    kv::SetExcelExportFolder(QString());
    state.counters["peak_rss_mb"] = double(PeakRssKb()) / 1024.0;
    state.counters["rows"] = Rows();
}

void BM_BareLibxlsxwriterLoop(benchmark::State &state)
{
    Db &db = Database();
    QTemporaryDir out;
    kv::TDbDataSet ds;
    ds.SetSession(&db.session);
    ds.SetSQL(Select());
    ds.Open();
    // Kept in a variable because constData() points into it during every iteration.
    const QByteArray name = QFile::encodeName(out.filePath(QStringLiteral("bare.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options options = {};
        // In this mode libxlsxwriter flushes a row once a later one begins, so cells must be
        // written row by row, as the loops below do.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(name.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Bench");
        for (int c = 0; c < Columns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), QStringLiteral("Column %1").arg(c).toUtf8().constData(), nullptr);
        // Fields are looked up by name once per pass, not once per cell.
        std::vector<kv::TField *> fields;
        for (int c = 0; c < Columns; ++c)
            fields.push_back(ds.FieldByName(QStringLiteral("C%1").arg(c)));
        lxw_row_t row = 1;
        // First() rewinds the data set, which the previous iteration left at its end. Row 0 holds
        // the titles, so data starts at row 1.
        for (ds.First(); !ds.Eof(); ds.Next(), ++row)
            for (int c = 0; c < Columns; ++c) {
                kv::TField *f = fields[size_t(c)];
                if (f->IsNull())
                    continue;
                if (c % 3 == 2)
                    worksheet_write_string(sheet, row, lxw_col_t(c), f->AsString().toUtf8().constData(), nullptr);
                else
                    worksheet_write_number(sheet, row, lxw_col_t(c), f->AsFloat(), nullptr);
            }
        // Closing assembles the file and frees the workbook, so it belongs to the timed work.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("the bare loop failed");
        QFile::remove(QFile::decodeName(name));
    }
    state.counters["peak_rss_mb"] = double(PeakRssKb()) / 1024.0;
    state.counters["rows"] = Rows();
}

} // namespace

// The bare loop is registered first because the peak never falls: the export's figure includes
// whatever was reached before it.
BENCHMARK(BM_BareLibxlsxwriterLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExcelExport)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, false);
}

#include "bench_excel_export.moc"
