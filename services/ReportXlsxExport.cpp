#include "services/ReportXlsxExport.h"

#include "platform/excel/ExcelTypes.h"
#include "platform/excel/XlsxWriter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace kv {

using namespace xl;

namespace {

// Left edges closer than this are one column.
constexpr double kEdgeTolerance = 3;
// Report pixels of one character of the spreadsheet's column width.
constexpr double kPixelsPerChar = 7;

int ColumnOf(const std::vector<double> &edges, double x)
{
    // the last edge at or before x (within the tolerance)
    const auto it = std::upper_bound(edges.begin(), edges.end(), x + kEdgeTolerance);
    return std::max(0, int(it - edges.begin()) - 1);
}

TXlsxFormat FormatOf(const TPreparedItem &item)
{
    TXlsxFormat f;
    f.FontName = item.Font.Name;
    f.FontSize = item.Font.PixelSize() * 72.0 / 96.0;
    if (item.Font.Style & fsBold)
        f.Bold = true;
    if (item.Font.Style & fsItalic)
        f.Italic = true;
    if (item.Font.Style & fsUnderline)
        f.Underline = true;
    if (item.Font.Style & fsStrikeOut)
        f.Strikethrough = true;
    if (item.Font.Color != clBlack)
        f.FontColor = item.Font.Color;
    if (item.Fill != clNone)
        f.InteriorColor = item.Fill;
    switch (item.HAlign) {
    case haRight: f.HorizontalAlignment = xlHAlignRight; break;
    case haCenter: f.HorizontalAlignment = xlHAlignCenter; break;
    case haBlock: f.HorizontalAlignment = xlHAlignJustify; break;
    case haLeft: break;
    }
    switch (item.VAlign) {
    case vaTop: f.VerticalAlignment = xlVAlignTop; break;
    case vaCenter: f.VerticalAlignment = xlVAlignCenter; break;
    case vaBottom: break;
    }
    if (item.Text.contains(QLatin1Char('\n')))
        f.WrapText = true;
    const struct {
        int side;
        TXlsxCellBorder border;
    } sides[] = {{ftLeft, xcbLeft}, {ftRight, xcbRight}, {ftTop, xcbTop}, {ftBottom, xcbBottom}};
    for (const auto &s : sides)
        if (item.Frame.Typ & s.side) {
            f.Borders[s.border].LineStyle = xlContinuous;
            f.Borders[s.border].Weight = item.Frame.Width >= 2 ? xlMedium : xlThin;
            if (item.Frame.Color != clBlack)
                f.Borders[s.border].Color = item.Frame.Color;
        }
    return f;
}

} // namespace

bool TReportXlsxExport::NumberOf(const QString &text, double &value)
{
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]{0,2}([ \u00a0][0-9]{3})*|[1-9][0-9]*)([.,][0-9]+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    QString plain = t;
    plain.remove(QLatin1Char(' ')).remove(QChar(0xa0)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

void TReportXlsxExport::Export(const TfrxPreparedPages &pages, const QString &fileName)
{
    // the columns: every left edge of a text on any page
    std::vector<double> edges;
    double right = 0;
    for (int p = 0; p < pages.Count(); ++p)
        for (const TPreparedItem &it : pages.Page(p).Items)
            if (it.Kind == TPreparedItem::ikText) {
                edges.push_back(it.Rect.left());
                right = std::max(right, it.Rect.right());
            }
    std::sort(edges.begin(), edges.end());
    std::vector<double> columns;
    for (double e : edges)
        if (columns.empty() || e - columns.back() > kEdgeTolerance)
            columns.push_back(e);
    if (columns.size() > MaxColumns)
        throw EReportError(QStringLiteral("Слишком много столбцов для листа Excel: %1").arg(columns.size()));

    try {
        TXlsxWorkbook book(fileName);
        TXlsxSheet *sheet = book.AddSheet(QFileInfo(fileName).completeBaseName());
        sheet->MeasureWidths = false;
        for (size_t c = 0; c < columns.size(); ++c) {
            const double next = c + 1 < columns.size() ? columns[c + 1] : right;
            sheet->SetColumnWidth(int(c), int(c), std::max(1.0, (next - columns[c]) / kPixelsPerChar));
        }
        int row = 0;
        for (int p = 0; p < pages.Count(); ++p)
            for (const auto &line : PageRows(pages.Page(p))) {
                if (unsigned(row) >= MaxRows)
                    throw EReportError(QStringLiteral("Слишком много строк для листа Excel"));
                // one cell per column; texts that share a column are joined
                std::map<int, std::pair<const TPreparedItem *, QString>> cells;
                for (const TPreparedItem *it : line) {
                    auto &cell = cells[ColumnOf(columns, it->Rect.left())];
                    cell.second = cell.first ? cell.second + QLatin1Char(' ') + it->Text : it->Text;
                    if (!cell.first)
                        cell.first = it;
                }
                for (auto c = cells.begin(); c != cells.end(); ++c) {
                    const TPreparedItem &it = *c->second.first;
                    const TXlsxStyle *style = book.Style(FormatOf(it));
                    const QString &text = c->second.second;
                    double number = 0;
                    const QVariant value = NumberOf(text, number) ? QVariant(number) : QVariant(text);
                    // the text spans to the column before the next text or its own right edge
                    int last = ColumnOf(columns, it.Rect.right() - kEdgeTolerance - 1);
                    const auto next = std::next(c);
                    if (next != cells.end())
                        last = std::min(last, next->first - 1);
                    if (last > c->first) {
                        // a merged range takes a text; a number goes into its first cell afterwards
                        const bool isNumber = value.typeId() == QMetaType::Double;
                        sheet->Merge(row, c->first, row, last, isNumber ? QVariant() : value, style);
                        if (isNumber)
                            sheet->WriteValue(row, c->first, value, style);
                    } else {
                        sheet->WriteValue(row, c->first, value, style);
                    }
                }
                ++row;
            }
        sheet->Activate();
        book.Close();
    } catch (const EXlsxError &e) {
        throw EReportError(QString::fromUtf8(e.what()));
    }
}

void RegisterReportXlsxExport()
{
    if (!FindExportFilter(QStringLiteral("TfrxXLSExport")))
        RegisterExportFilter(new TReportXlsxExport);
}

} // namespace kv
