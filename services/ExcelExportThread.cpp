// The worker of one export: sheets are planned and their rows read on the window's thread (which owns
// the data sets and their connections), and written into the file here.
#include "services/TaskExcel.h"

#include "platform/core/Variants.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/excel/ExcelTypes.h"
#include "taskmodel/TaskDataSet.h"

#include <QCoreApplication>
#include <QLocale>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <limits>

namespace kv {

// the cells and running figures of a column, named outside the unnamed namespace because the thread's
// sheet (a member of the thread class) holds them
namespace xlsx_cells {

// ckNull is the default kind, so a freshly assigned block consists of blanks and the reader may
// simply skip null fields.
enum TCellKind : quint8 { ckNull, ckNumber, ckText, ckUrl };

// One value carried from the window's thread to the writer. Number counts only for ckNumber, Text
// only for ckText and ckUrl.
struct TCell {
    TCellKind Kind = ckNull;
    double Number = 0;
    QString Text;
};

// Running figures of a column, for the results the footer formulas show until recalculated.
struct TColumnFigures {
    // Filled counts every cell that is not null, Numbers only the numeric ones. For 10, null, "a",
    // 30 they are 3 and 2, with a sum of 40, an average of 20, a minimum of 10 and a maximum of
    // 30.
    qint64 Filled = 0, Numbers = 0;
    // The infinities let the first number replace both bounds without a special case; Result never
    // gives them out, as it returns 0 while Numbers is 0.
    double Sum = 0, Min = std::numeric_limits<double>::infinity(), Max = -std::numeric_limits<double>::infinity();

    void Add(const TCell &c)
    {
        if (c.Kind == ckNull)
            return;
        ++Filled;
        if (c.Kind != ckNumber)
            return;
        ++Numbers;
        Sum += c.Number;
        Min = qMin(Min, c.Number);
        Max = qMax(Max, c.Number);
    }
    // Count takes Filled, so texts are counted, while the average divides by Numbers, so texts do
    // not lower it.
    double Result(TAgrType type) const
    {
        switch (type) {
        case agrSum: return Sum;
        case agrCount: return double(Filled);
        case agrAvg: return Numbers ? Sum / double(Numbers) : 0;
        case agrMax: return Numbers ? Max : 0;
        case agrMin: return Numbers ? Min : 0;
        default: return 0;
        }
    }
};

} // namespace xlsx_cells

namespace {

using namespace xlsx_cells;

// Rows in one read request, and also the step at which the progress line is updated.
constexpr int BlockRows = 300;
constexpr int SheetImage = 202;
constexpr int LineImage = 54;
// The field kind that marks a link column: its texts become hyperlink formulas and its cells take
// the link font.
constexpr int UrlKind = 5;

// A number in the text of a variable footer: the file keeps it as a number, as the program's cell did.
bool FooterNumber(const QString &text, double &value)
{
    // The point form is tried first, so "1.5" reads as 1.5. "1 234,5" fails there, loses its
    // spaces and is read by the Russian rules as 1234.5. Empty text and values that are not finite
    // are refused, and the caller then writes the text itself; value means nothing after false.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(t, &ok);
    if (!ok)
        value = QLocale(QLocale::Russian, QLocale::Russia).toDouble(QString(t).remove(u'\u00a0').remove(u' '), &ok);
    return ok && std::isfinite(value);
}

// Used twice: on a copy of the row cell while the sheet is planned, and on the column's real
// settings once rows have been written.
void SetLinkFont(TBaseFont *font)
{
    font->SetStyle(ui::fsUnderline);
    font->SetColor(TColor(0xFF0000));
    font->SetName(QStringLiteral("Calibri"));
    font->SetSize(11);
}

// Copies the look part by part, so that the link font can be set on the copy without changing the
// column's settings before there are rows.
void CopyRowCell(const TRowCellExcel *from, TRowCellExcel *to)
{
    to->Font()->Assign(from->Font());
    to->SetColor(from->Color());
    to->SetWrapText(from->WrapText());
    to->Alignment()->SetVertical(from->Alignment()->Vertical());
    to->Alignment()->SetHorizontal(from->Alignment()->Horizontal());
    const TRowBorders *f = from->Borders();
    TRowBorders *t = to->Borders();
    t->Top()->Assign(f->Top());
    t->Left()->Assign(f->Left());
    t->Right()->Assign(f->Right());
    t->Bottom()->Assign(f->Bottom());
    t->Horizontal()->Assign(f->Horizontal());
    t->Vertical()->Assign(f->Vertical());
    t->DiagonalDown()->Assign(f->DiagonalDown());
    t->DiagonalUp()->Assign(f->DiagonalUp());
}

// Rows read on the window's thread a block ahead of the writer, so that reading and writing overlap.
// Every request is answered before the reader goes (the window's loop runs until the worker ends).
class TRowReader {
public:
    using TRead = std::function<int(std::vector<TCell> &cells, bool &end)>; // runs on the window's thread
    explicit TRowReader(TRead read) : m_read(std::move(read)) {}
    // The queued read holds this object's address. A writer that stops early, on termination or at
    // the row limit, leaves one request unanswered, and going without this wait would let that
    // read write into a destroyed object.
    ~TRowReader()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_pending; });
    }
    TRowReader(const TRowReader &) = delete;
    TRowReader &operator=(const TRowReader &) = delete;

    // The next block (rows in it; end: the data set has no more).
    int Next(std::vector<TCell> &cells, bool &end)
    {
        int rows = 0;
        {
            // Only the first call has to ask for its block; later ones find it requested by the
            // call before. For 700 rows the calls give 300, 300 and 100 rows, the last with end
            // set, after which nothing more is requested.
            std::unique_lock lock(m_mutex);
            if (!m_pending && !m_ready)
                RequestLocked();
            m_done.wait(lock, [this] { return m_ready; });
            m_ready = false;
            // A failure of the read is thrown again here, on the worker, where Execute handles it.
            // It is cleared in the same step, and no new request is made, so the destructor has
            // nothing to wait for.
            if (m_error)
                std::rethrow_exception(std::exchange(m_error, nullptr));
            // The blocks trade buffers instead of being copied; the next read goes into a vector
            // of its own.
            cells.swap(m_cells);
            rows = m_rows;
            end = m_end;
            if (!end)
                RequestLocked();
        }
        return rows;
    }

private:
    // Call with m_mutex held and no request pending. The call is queued, so it returns at once and
    // the lock is not kept while rows are read.
    void RequestLocked()
    {
        m_pending = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                // The read fills locals without the lock; the mutex is taken only to hand the
                // result over, so neither thread waits on it for the length of a read.
                std::vector<TCell> cells;
                bool end = false;
                int rows = 0;
                std::exception_ptr error;
                try {
                    rows = m_read(cells, end);
                } catch (...) {
                    // An exception must not escape into the event loop that runs this call, so it
                    // travels to the worker as data.
                    error = std::current_exception();
                }
                std::lock_guard lock(m_mutex);
                m_cells.swap(cells);
                m_rows = rows;
                m_end = end;
                m_error = error;
                m_ready = true;
                m_pending = false;
                // Notifying under the lock keeps the destructor from leaving its wait, and so from
                // destroying the condition variable, before this call has returned.
                m_done.notify_all();
            },
            Qt::QueuedConnection);
    }

    TRead m_read;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // m_pending: a request is queued and unanswered; m_ready: an answer waits to be taken. They
    // are never both set, so one set of result members is enough.
    bool m_pending = false, m_ready = false, m_end = false;
    std::vector<TCell> m_cells;
    int m_rows = 0;
    std::exception_ptr m_error;
};

} // namespace

// The plan of one sheet, filled on the window's thread and then used by the writer. Column and
// header indexes count from 0 within the sheet's own area; L and T are added only when a cell is
// written.
struct TTaskExportThread::Sheet {
    struct Column {
        // Belongs to the data set, so its values are read only on the window's thread.
        TField *Field = nullptr;
        // May be null: such a column still gets its data, but with default formats and no footer
        // cell.
        TFieldExcel *Settings = nullptr;
        int Kind = 0;
        TFieldType Type = ftUnknown;
        TXlsxFormat Base;            // the whole column's number format
        TXlsxRangeFormat Header, Row, Footer;
        TAgrType Agr = agrNone;
        QString Formula, Variable;
        TColumnFigures Figures;
        const TXlsxStyle *RowStyle[4] = {}; // by position: 0 middle, 1 first, 2 last, 3 only
    };
    // A merged part of the header, both ends included, in rows from T and columns from L.
    struct Region {
        int Row1, Column1, Row2, Column2;
        QString Value;
        TXlsxFormat Format;
    };

    QString Caption;
    int DataSetID = 0;
    TDataSet *DataSet = nullptr;
    // L and T are the first column and row, H is the row of the column captions, F0 the first data
    // row and Depth the number of group rows. With T = 1 and two group levels, H is 3 and F0 is 4;
    // without a header both H and F0 equal T.
    int L = 0, T = 0, H = 0, F0 = 0, Depth = 0;
    bool ShowHeader = true, FitColumns = true, FitHeader = true, FitRows = true, Footer = false;
    TSheetVisibleType Visible = svtShow;
    TTreeNode *Node = nullptr;
    std::vector<Column> Columns;
    std::vector<std::vector<TXlsxFormat>> HeaderFormats; // [row - T][column - L]
    std::vector<std::vector<QString>> HeaderValues;
    std::vector<Region> Merges;
};

TTaskExportThread::TTaskExportThread(const TExcelPageList &pages, TExportSplashWindow *window, TTaskExcel *excel)
    : TThread(true), m_pages(pages), m_window(window), m_excel(excel), m_host(excel->Host())
{
    SetPriority(tpLower);
    window->Thread = this;
    window->SetCaption(QStringLiteral("Экспорт в электронную таблицу"));
}

void TTaskExportThread::Box(const QString &text, const QString &caption, TBoxIcon icon)
{
    ExcelMessageBox(m_host, text, caption, icon);
}

// Result codes: 0 finished, 1 a sheet was refused, 2 terminated, 3 failed. A terminated export
// still goes through Finish, so the file keeps the rows written so far; a refused or failed one
// ends through QuitWithoutAlerts.
void TTaskExportThread::Execute()
{
    int result = 0;
    TTaskExcelApplication app(m_host);
    try {
        // The first page names the file, so the page list must not be empty.
        app.Connect(NewExcelFileName(m_pages.begin()->second.Item->Caption()));
    } catch (const std::exception &e) {
        Box(QStringLiteral("Не удалось создать файл электронной таблицы:\n\n%1").arg(QString::fromUtf8(e.what())),
            QStringLiteral("Ошибка"), TBoxIcon::Error);
        result = 3;
    }
    if (result == 0) {
        try {
            bool refused = false;
            for (const auto &[number, param] : m_pages) {
                if (Terminated()) {
                    result = 2;
                    break;
                }
                // A page whose data set is gone is passed over and the others are still exported.
                if (!param.Page->DataSet)
                    continue;
                WriteSheet(app, number, param, refused, result);
                if (refused || result == 2)
                    break;
            }
            if (refused) {
                result = 1;
                app.QuitWithoutAlerts();
            } else {
                app.Finish();
                const QString file = app.Workbook()->FileName();
                Main([this, file] { m_excel->FileName = file; });
            }
        } catch (const std::exception &e) {
            // Only the program's own exceptions show their message; other standard ones get the
            // general text.
            const auto *own = dynamic_cast<const Exception *>(&e);
            Box(QStringLiteral("Неудача при экспорте в электронную таблицу\n\n%1")
                    .arg(own ? own->Message() : QStringLiteral("Неизвестное исключение")),
                QStringLiteral("Информация"), TBoxIcon::Information);
            app.QuitWithoutAlerts();
            result = 3;
        } catch (...) {
            Box(QStringLiteral("Неудача при экспорте в электронную таблицу\n\n%1")
                    .arg(QStringLiteral("Неизвестное исключение")),
                QStringLiteral("Информация"), TBoxIcon::Information);
            app.QuitWithoutAlerts();
            result = 3;
        }
    }
    // Set before the window is told to close, so that code going on after the window finds the
    // result in place.
    m_excel->ExecuteResult = result;
    Main([this] { m_window->CloseByThread(); });
}

// Plans one sheet on the window's thread, then writes header, rows and footer here. refused ends
// the whole export and result becomes 2 on termination; reaching the row limit cuts only this
// sheet short and sets neither.
void TTaskExportThread::WriteSheet(TTaskExcelApplication &app, unsigned number, const TExcelPageParam &param,
                                   bool &refused, int &result)
{
    // Filled by reference inside Main and read right after it, so Main has to finish the call
    // before it returns.
    Sheet s;
    // ---- the plan, on the window's thread: fields, checks, geometry and formats ----
    Main([&] {
        TExcelTreeItem *item = param.Item;
        TPageExcel *page = param.Page;
        s.Caption = item->Caption();
        s.DataSetID = page->DataSetID();
        s.DataSet = page->DataSet.data();
        // Tested again on the thread that owns the data set, as it may have gone since Execute
        // looked; the sheet is then left out without refusing the export.
        if (!s.DataSet)
            return;
        TExcelGroups groups;
        TExcelFields fields;
        int depth = 0;
        // True from CollectFields means a refusal, and the column limit is then not checked. depth
        // comes back as the number of group levels above the captions.
        if (m_excel->CollectFields(item->ID(), s.DataSet, depth, groups, fields)
            || !app.CheckColumnCount(item->Caption(), int(fields.size()))) {
            refused = true;
            return;
        }
        // a workbook without a column is no export, whatever the success would say
        if (fields.empty()) {
            Box(QStringLiteral("На листе <%1> нет полей, выгружать нечего: книга не создана").arg(item->Caption()),
                QStringLiteral("Внимание"), TBoxIcon::Warning);
            refused = true;
            return;
        }
        s.ShowHeader = page->ShowHeader();
        // Without a header the groups have no rows to stand in, and depth 0 also skips the group
        // passes below.
        if (!s.ShowHeader)
            depth = 0;
        s.Node = m_window->AddStep(QStringLiteral("Лист - %1").arg(item->Caption()), nullptr, SheetImage);
        TExcelTreeItems *tree = m_excel->TreeItems();
        if (depth > 0) {
            // Each group learns its last column and how many columns lie under it at any depth.
            // Fields in columns 2, 3 and 4 give LastColumn 4 and ColumnCount 3. A group without
            // fields keeps LastColumn at -1 and gets no caption.
            for (auto &[groupItem, g] : groups)
                for (const auto &[column, f] : fields)
                    if (tree->IsDescendant(f.Item->ID(), groupItem)) {
                        g.LastColumn = int(column);
                        g.ColumnCount += 1;
                    }
            // Only the direct parent gives a field its level, which is the number of group rows
            // above its own caption.
            for (auto &[column, f] : fields)
                for (const auto &[groupItem, g] : groups)
                    if (groupItem->ID() == f.Item->FK_ID())
                        f.Level = g.Level;
        }
        s.Depth = depth;
        s.L = page->OffsetLeft();
        s.T = page->OffsetTop();
        s.H = s.T + depth;
        s.F0 = s.ShowHeader ? s.H + 1 : s.H;
        s.FitColumns = page->AutoFit()->Columns();
        s.FitHeader = page->AutoFit()->Header();
        s.FitRows = page->AutoFit()->Rows();
        s.Visible = page->VisibleType();

        const int n = int(fields.size());
        // Column numbers index this vector directly, so they have to run from 0 to n - 1 without
        // gaps.
        s.Columns.resize(size_t(n));
        for (const auto &[column, f] : fields) {
            Sheet::Column &c = s.Columns[column];
            c.Field = f.Field;
            c.Settings = f.Item->Field();
            c.Kind = f.Kind;
            c.Type = f.Field->DataType();
            if (!c.Settings)
                continue;
            if (s.ShowHeader) {
                c.Settings->HeaderCell()->ApplyTo(c.Header);
                // "@" is the text format, which keeps a string such as 007 from being taken for a
                // number when it is edited. Link columns are exempt because their cells hold
                // formulas, which a text cell would show as typed once edited.
                if ((c.Type == ftString || c.Type == ftWideString) && c.Kind != UrlKind)
                    c.Base.NumberFormat = QStringLiteral("@");
            }
            if (c.Kind == UrlKind) {
                // links look like links; the column's settings take that look when rows are written (below)
                TRowCellExcel link;
                CopyRowCell(c.Settings->RowCell(), &link);
                SetLinkFont(link.Font());
                link.ApplyTo(c.Row);
            } else
                c.Settings->RowCell()->ApplyTo(c.Row);
            TFooterCellExcel *footer = c.Settings->FooterCell();
            footer->ApplyTo(c.Footer);
            c.Agr = footer->AgrType();
            c.Formula = footer->Formula();
            c.Variable = footer->VariableValue;
            // One column with a result is enough to give the sheet a footer row. The format set
            // here overrides the column's own, so that "@" of a text column does not apply to a
            // result.
            if (c.Agr != agrNone) {
                s.Footer = true;
                c.Footer.Cells.NumberFormat = QString(); // General
            }
        }

        if (!s.ShowHeader)
            return;
        // header cells: each column's header range, then the group captions over it
        const int rows = s.H - s.T + 1;
        // One row for each group level and a last one for the column captions; with two levels
        // rows is 3.
        s.HeaderFormats.assign(size_t(rows), std::vector<TXlsxFormat>(size_t(n)));
        s.HeaderValues.assign(size_t(rows), std::vector<QString>(size_t(n)));
        for (int i = 0; i < n; ++i) {
            for (int r = 0; r < rows; ++r) {
                TXlsxFormat f = s.Columns[size_t(i)].Base;
                // A header is a range one column wide, so each cell has both side borders, but
                // only the first row has the top one and only the last the bottom one.
                f.Overlay(s.Columns[size_t(i)].Header.ForCell(r == 0, r == rows - 1, true, true));
                s.HeaderFormats[size_t(r)][size_t(i)] = f;
            }
            // Captions start in the bottom row; those that reach higher are copied up below, once
            // the groups are placed.
            s.HeaderValues[size_t(rows - 1)][size_t(i)] = fields[unsigned(i)].Item->Caption();
        }
        if (depth == 0)
            return;
        // A merged region shows one format, but its far edges belong to other cells: the bottom
        // border is taken from the lower left cell and the right border from the upper right one.
        auto regionFormat = [&](int r1, int c1, int r2, int c2) {
            TXlsxFormat f = s.HeaderFormats[size_t(r1)][size_t(c1)];
            f.Borders[xcbBottom] = s.HeaderFormats[size_t(r2)][size_t(c1)].Borders[xcbBottom];
            f.Borders[xcbRight] = s.HeaderFormats[size_t(r1)][size_t(c2)].Borders[xcbRight];
            return f;
        };
        for (const auto &[groupItem, g] : groups) {
            TGroupExcel *settings = groupItem->Group();
            if (g.LastColumn == -1 || !settings)
                continue;
            // Group levels count from 1, header rows from 0.
            const int r = g.Level - 1;
            // Takes the group's columns to be adjacent: LastColumn 4 with ColumnCount 3 starts at
            // column 2.
            const int first = g.LastColumn - g.ColumnCount + 1;
            TXlsxRangeFormat caption;
            settings->Cell()->ApplyTo(caption);
            // Laid over the column's header format. The caption is one row high, so each cell has
            // top and bottom borders, but only the end cells have the outer side ones.
            for (int c = first; c <= g.LastColumn; ++c)
                s.HeaderFormats[size_t(r)][size_t(c)].Overlay(caption.ForCell(true, true, c == first, c == g.LastColumn));
            s.HeaderValues[size_t(r)][size_t(first)] = groupItem->Caption();
            // A group over a single column is an ordinary cell and needs no merge.
            if (first != g.LastColumn)
                s.Merges.push_back({r, first, r, g.LastColumn, groupItem->Caption(), {}});
        }
        for (int i = 0; i < n; ++i) {
            const int level = fields[unsigned(i)].Level;
            // With two group levels (rows = 3), a field of level 1 has its group in row 0 and its
            // caption merged over rows 1 and 2; a field of level 0 takes all three rows, and one
            // of level 2 only the last, with no merge.
            if (level < rows - 1) {
                // the caption reaches from below its group down to the caption row
                s.HeaderValues[size_t(level)][size_t(i)] = s.HeaderValues[size_t(rows - 1)][size_t(i)];
                s.Merges.push_back({level, i, rows - 1, i, s.HeaderValues[size_t(level)][size_t(i)], {}});
            }
        }
        // Done last, because a region's borders come from cells whose formats the group captions
        // may have changed above.
        for (Sheet::Region &m : s.Merges)
            m.Format = regionFormat(m.Row1, m.Column1, m.Row2, m.Column2);
    });
    if (refused || !s.DataSet)
        return;

    TXlsxWorkbook *book = app.Workbook();
    TXlsxSheet *sheet = app.SheetFor(number, s.Caption);
    const int n = int(s.Columns.size());
    auto line = [this, &s](const QString &text) { Main([&] { m_window->AddStep(text, s.Node, LineImage); }); };
    // one line of the rows copied so far and the bar, not a line per block
    auto copied = [this, &s](int rows) {
        Main([&] {
            // The record count is given only when everything has been fetched; until then 0 is
            // passed, since a count of part of the rows would mislead the bar.
            TDataSet *ds = s.DataSet;
            m_window->ShowCopiedRows(s.Node, rows, ds && ds->AllFetched() ? ds->RecordCount() : 0);
        });
    };

    // Columns without a number format of their own get no column style.
    for (int i = 0; i < n; ++i)
        if (s.Columns[size_t(i)].Base.NumberFormat)
            sheet->SetColumnStyle(s.L + i, s.L + i, book->Style(s.Columns[size_t(i)].Base));

    // ---- header rows ----
    if (s.ShowHeader) {
        const int rows = s.H - s.T + 1;
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < n; ++i) {
                const Sheet::Region *region = nullptr;
                for (const Sheet::Region &m : s.Merges)
                    if (r >= m.Row1 && r <= m.Row2 && i >= m.Column1 && i <= m.Column2)
                        region = &m;
                if (region) {
                    // Every cell of a merge is written with the region's style, the first with the
                    // text and the others blank, so that the borders go round the whole region.
                    const TXlsxStyle *style = book->Style(region->Format);
                    if (r == region->Row1 && i == region->Column1) {
                        // a caption over several columns says nothing about the width of the first
                        sheet->MeasureWidths = region->Column1 == region->Column2;
                        sheet->WriteString(s.T + r, s.L + i, region->Value, style);
                        sheet->MeasureWidths = true;
                    } else
                        sheet->WriteBlank(s.T + r, s.L + i, style);
                } else {
                    const TXlsxStyle *style = book->Style(s.HeaderFormats[size_t(r)][size_t(i)]);
                    if (s.HeaderValues[size_t(r)][size_t(i)].isEmpty())
                        sheet->WriteBlank(s.T + r, s.L + i, style);
                    else
                        sheet->WriteString(s.T + r, s.L + i, s.HeaderValues[size_t(r)][size_t(i)], style);
                }
            }
            // a merge is recorded on its last row, once its cells are written
            for (const Sheet::Region &m : s.Merges)
                if (m.Row2 == r)
                    sheet->Merge(s.T + m.Row1, s.L + m.Column1, s.T + m.Row2, s.L + m.Column2, m.Value,
                                 book->Style(m.Format));
        }
    }

    // ---- data rows: read on the window's thread a block at a time, written here ----
    for (Sheet::Column &c : s.Columns) {
        // The four row styles are made once for each column, so that writing a cell only picks
        // one. Positions 1 and 3 carry the top border of the data range, 2 and 3 the bottom one.
        for (int pos = 0; pos < 4; ++pos) {
            TXlsxFormat f = c.Base;
            f.Overlay(c.Row.ForCell(pos == 1 || pos == 3, pos == 2 || pos == 3, true, true));
            c.RowStyle[pos] = book->Style(f);
        }
    }
    std::vector<TCell> block;
    // One row is always held back: whether it is the last, and so needs the bottom border, is
    // known only when another row arrives or the reading ends.
    std::vector<TCell> pending(static_cast<size_t>(n));
    bool havePending = false, end = false;
    int records = 0, inBlock = 0;
    auto writeRow = [&](const std::vector<TCell> &cells, int row, int pos) {
        for (int i = 0; i < n; ++i) {
            const TCell &cell = cells[size_t(i)];
            Sheet::Column &c = s.Columns[size_t(i)];
            const TXlsxStyle *style = c.RowStyle[pos];
            switch (cell.Kind) {
            // A null is still written as a blank, so that the cell keeps its fill and borders.
            case ckNull: sheet->WriteBlank(row, s.L + i, style); break;
            case ckNumber: sheet->WriteNumber(row, s.L + i, cell.Number, style); break;
            case ckText: sheet->WriteString(row, s.L + i, cell.Text, style); break;
            case ckUrl:
                // The text goes in as the formula's stored result, so that the link is readable
                // before anything is recalculated.
                sheet->WriteFormula(row, s.L + i, TTaskExcelApplication::GetHyperlinkFormula(cell.Text), style,
                                    cell.Text);
                break;
            }
            // Figures are gathered as rows are written, so the footer's stored results cover just
            // the rows in the file, even after an early stop.
            c.Figures.Add(cell);
        }
    };
    bool stop = false;
    {
        // Runs on the window's thread but refers to s on the worker's stack; the reader's scope
        // ends before s does, and its destructor waits for a read under way. The kept flag rewinds
        // the data set on the first request only.
        TRowReader reader([&s, n, first = true](std::vector<TCell> &cells, bool &atEnd) mutable {
            TDataSet *ds = s.DataSet;
            if (first)
                ds->First();
            first = false;
            // The block is laid out row by row: with 4 columns, row 2, column 1 is cell 9.
            cells.assign(size_t(BlockRows) * size_t(n), TCell());
            int got = 0;
            for (; got < BlockRows; ++got) {
                if (ds->Eof()) {
                    atEnd = true;
                    break;
                }
                TCell *row = cells.data() + size_t(got) * size_t(n);
                for (int i = 0; i < n; ++i) {
                    const Sheet::Column &c = s.Columns[size_t(i)];
                    TField *f = c.Field;
                    TCell &cell = row[i];
                    if (f->IsNull())
                        continue;
                    // The field's type decides before its link kind, so a numeric column gives
                    // numbers even when it is marked as links.
                    if (IsIntegerType(c.Type)) {
                        cell.Kind = ckNumber;
                        cell.Number = double(f->AsInteger());
                    } else if (IsFloatType(c.Type)) {
                        cell.Kind = ckNumber;
                        cell.Number = f->AsFloat();
                    } else {
                        cell.Kind = c.Kind == UrlKind ? ckUrl : ckText;
                        cell.Text = VarToStr(f->Value());
                    }
                }
                ds->Next();
            }
            // Testing the end after a full block saves an empty request: 600 rows take two reads,
            // the second already reporting the end. An empty data set gives 0 rows with the end
            // set at once.
            atEnd = atEnd || ds->Eof();
            return got;
        });
        while (!stop && !end) {
            const int got = reader.Next(block, end);
            for (int k = 0; k < got; ++k) {
                // Checked for each row, so a stop does not wait for the block to finish. The row
                // held back is still written after the loop, as the last one.
                if (Terminated()) {
                    result = 2;
                    stop = true;
                    break;
                }
                // Asked before the record is taken, so a refused one is neither written nor
                // counted; the rows before it stay and the sheet still gets its footer.
                if (!app.CheckRowCount(s.DataSetID, s.F0 + records + 1)) {
                    stop = true;
                    break;
                }
                // The held row goes out when the next one arrives. With three records and F0 = 4,
                // record 1 is written to row 4 as first when record 2 comes, record 2 to row 5 as
                // middle, and record 3 after the loop to row 6 as last.
                if (havePending)
                    writeRow(pending, s.F0 + records - 1, records == 1 ? 1 : 0);
                // Moving the cells spares copying their texts; this part of the block is not read
                // again.
                std::move(block.begin() + qsizetype(k) * n, block.begin() + qsizetype(k + 1) * n, pending.begin());
                havePending = true;
                ++records;
                if (++inBlock == BlockRows) {
                    copied(records);
                    inBlock = 0;
                }
            }
        }
    }
    // The last row closes the range; when it is also the first, position 3 gives it both borders.
    if (havePending)
        writeRow(pending, s.F0 + records - 1, records == 1 ? 3 : 2);

    // z is the last row in use: the caption row while there are no records, otherwise the last
    // data row. Ten records from F0 = 4 put it at 13 and the footer at 14.
    int z = s.H;
    if (records > 0) {
        if (inBlock > 0)
            copied(records);
        z = s.F0 + records - 1;
        line(QStringLiteral("Всего скопировано %1 строк").arg(records));
        line(QStringLiteral("Установка свойств строк"));
        // a link column keeps the link look in its settings
        Main([&] {
            for (Sheet::Column &c : s.Columns)
                if (c.Kind == UrlKind && c.Settings)
                    SetLinkFont(c.Settings->RowCell()->Font());
        });
    }

    // ---- footer ----
    if (s.Footer) {
        ++z;
        for (int i = 0; i < n; ++i) {
            Sheet::Column &c = s.Columns[size_t(i)];
            if (!c.Settings)
                continue;
            TXlsxFormat f = c.Base;
            // The footer is a range of a single row and column, so it takes all four outer borders
            // over the column's base format.
            f.Overlay(c.Footer.ForCell(true, true, true, true));
            const TXlsxStyle *style = book->Style(f);
            const int column = s.L + i;
            switch (c.Agr) {
            case agrNone: sheet->WriteBlank(z, column, style); break;
            case agrCustom:
                // its result is unknown here: an empty text result, not 0, so that programs that keep stored
                // results (LibreOffice) calculate it on load instead of showing 0
                if (c.Formula.trimmed().startsWith(u'='))
                    sheet->WriteFormula(z, column, c.Formula.trimmed(), style, QString());
                else
                    sheet->WriteString(z, column, c.Formula, style); // no formula: a text, as typed
                break;
            case agrVariable: {
                double v = 0;
                if (FooterNumber(c.Variable, v))
                    sheet->WriteNumber(z, column, v, style);
                else
                    sheet->WriteString(z, column, c.Variable, style);
                break;
            }
            default:
                // The formula covers F0 to z - 1 and carries the figures gathered while writing as
                // its stored result. Under a header with no records that range would end above its
                // start, so a plain 0 is written for a sum or a count and a blank for the others.
                if (records > 0)
                    sheet->WriteFormula(z, column,
                                        TTaskExcelApplication::GetAggregateFormula(c.Agr, s.F0, column, z - 1, column),
                                        style, c.Figures.Result(c.Agr));
                else if (c.Agr == agrSum || c.Agr == agrCount)
                    sheet->WriteNumber(z, column, 0, style); // nothing to add up or count
                else
                    sheet->WriteBlank(z, column, style);
            }
        }
    }

    // ---- fitting and visibility ----
    if (s.FitColumns && n > 0) {
        line(QStringLiteral("Автоподбор ширины колонок"));
        sheet->FitColumns(s.L, s.L + n - 1);
    }
    // row heights are left to the spreadsheet program, which fits rows without a height of their own
    if (s.FitHeader)
        line(QStringLiteral("Автоподбор высоты шапки"));
    if (s.FitRows && records > 0)
        line(QStringLiteral("Автоподбор высоты строк"));
    // Emptiness is judged by the rows written, so a sheet stopped before its first record counts
    // as empty too.
    if (s.Visible == svtHide || (s.Visible == svtHideIsEmpty && records == 0))
        sheet->SetVisible(xl::xlSheetHidden);
    else if (s.Visible == svtVeryHide)
        sheet->SetVisible(xl::xlSheetVeryHidden);
}

} // namespace kv
