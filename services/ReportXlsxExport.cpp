/*
 * Turns prepared report pages into one worksheet. SheetLayoutOf does the placing and yields column
 * widths, a row count and cells; Export checks these against the sheet limits, sets the widths and
 * writes each cell with the style FormatOf derives from its report item. Workbook errors are
 * passed on as EReportError, the same type the limit checks throw, so a caller has one type to
 * handle for both.
 */
#include "services/ReportXlsxExport.h"

#include "platform/excel/ExcelTypes.h"
#include "platform/excel/XlsxWriter.h"

#include <QFileInfo>
#include <algorithm>

namespace kv {

using namespace xl;

namespace {

// Report pixels of one character of the spreadsheet's column width.
constexpr double kPixelsPerChar = 7;

TXlsxFormat FormatOf(const TPreparedItem &item)
{
    TXlsxFormat f;
    f.FontName = item.Font.Name;
    // Pixels at 96 to the inch become points at 72 to the inch: 16 pixels give 12 points.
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
    // vaBottom sets nothing, because bottom is already the spreadsheet's default.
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
    // Frame.Typ is a set of side bits, so each side is tested on its own. A width of 1 gives a
    // thin line, 2 or more a medium one.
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

bool TReportXlsxExport::NumberOf(const QString &text, double &value) { return SheetNumberOf(text, value); }

void TReportXlsxExport::Export(const TfrxPreparedPages &pages, const QString &fileName)
{
    const TSheetLayout layout = SheetLayoutOf(pages);
    // Both limits are checked before the workbook object is created for fileName, so a report that
    // is too large fails before any writing starts.
    if (layout.ColumnWidths.size() > MaxColumns)
        throw EReportError(QStringLiteral("Слишком много столбцов для листа Excel: %1").arg(layout.ColumnWidths.size()));
    if (unsigned(layout.RowCount) > MaxRows)
        throw EReportError(QStringLiteral("Слишком много строк для листа Excel"));
    try {
        TXlsxWorkbook book(fileName);
        TXlsxSheet *sheet = book.AddSheet(QFileInfo(fileName).completeBaseName());
        sheet->MeasureWidths = false;
        // Layout widths are in report pixels: 70 becomes 10 characters, while 3 would give about
        // 0.43 and is raised to 1 so that the narrow column stays visible.
        for (size_t c = 0; c < layout.ColumnWidths.size(); ++c)
            sheet->SetColumnWidth(int(c), int(c), std::max(1.0, layout.ColumnWidths[c] / kPixelsPerChar));
        for (const TSheetCell &c : layout.Cells) {
            const TXlsxStyle *style = book.Style(FormatOf(*c.Item));
            const QVariant value = c.IsNumber ? QVariant(c.Number) : QVariant(c.Text);
            if (c.LastColumn > c.Column) {
                // a merged range takes a text; a number goes into its first cell afterwards
                sheet->Merge(c.Row, c.Column, c.Row, c.LastColumn, c.IsNumber ? QVariant() : value, style);
                if (c.IsNumber)
                    sheet->WriteValue(c.Row, c.Column, value, style);
            } else {
                sheet->WriteValue(c.Row, c.Column, value, style);
            }
        }
        sheet->Activate();
        // Closing stays inside the try, so an EXlsxError raised while the workbook is being
        // finished is converted as well.
        book.Close();
    } catch (const EXlsxError &e) {
        throw EReportError(QString::fromUtf8(e.what()));
    }
}

void RegisterReportXlsxExport()
{
    // Repeated calls add nothing, as the filter is looked up first under the same name that
    // TReportXlsxExport::ClassName returns.
    if (!FindExportFilter(QStringLiteral("TfrxXLSExport")))
        RegisterExportFilter(new TReportXlsxExport);
}

} // namespace kv
