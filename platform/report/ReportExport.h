#pragma once
// Export filters of prepared reports: PDF (text stays text), HTML, CSV, plain text, RTF, ODF text,
// spreadsheets (Excel XML, ODF) and pictures (PNG, JPEG, TIFF, BMP, GIF). The preview's export button
// offers every registered filter.
#include "platform/report/PreparedPages.h"

#include <QString>

class QWidget;
#include <deque>
#include <vector>

namespace kv {

class TfrxCustomExportFilter {
public:
    virtual ~TfrxCustomExportFilter() = default;
    virtual QString ClassName() const = 0;
    virtual QString Description() const = 0; // menu text
    virtual QString DefaultExt() const = 0;   // without the dot
    // Writes the file (pictures: one file per page, later pages get "_2", "_3" before the extension;
    // TIFF holds every page). Raises EReportError when it cannot write.
    virtual void Export(const TfrxPreparedPages &pages, const QString &fileName) = 0;
    QString FilterText() const { return QStringLiteral("%1 (*.%2)").arg(Description(), DefaultExt()); }
    // What an export from the preview writes to: by default the file the user picks in the save dialog
    // (baseName the suggested name); empty when the user cancelled.
    virtual QString AskTarget(QWidget *parent, const QString &baseName);
};

// Every filter of the process, made on first use; further filters (a spreadsheet writer of a higher
// layer) are added by RegisterExportFilter and live until the end.
const std::vector<TfrxCustomExportFilter *> &ExportFilters();
void RegisterExportFilter(TfrxCustomExportFilter *filter);
TfrxCustomExportFilter *FindExportFilter(const QString &className);

// Rows of a page: text items whose tops lie within a few pixels, ordered by left edge (what the
// table-shaped exports write).
std::vector<std::vector<const TPreparedItem *>> PageRows(const TPreparedPage &page);

// The prepared pages as one sheet: columns at every left edge of a text on any page, a row per line of
// PageRows; texts sharing a column are joined, a text spans (merged) up to the column before the next
// text or to its own right edge. What every spreadsheet export writes.
struct TSheetCell {
    int Row = 0, Column = 0, LastColumn = 0;
    QString Text;
    const TPreparedItem *Item = nullptr; // the look of the cell: its first text
    bool IsNumber = false;
    double Number = 0;
};
struct TSheetLayout {
    std::vector<double> ColumnWidths; // pixels
    int RowCount = 0;
    std::vector<TSheetCell> Cells; // by row, then column
    std::deque<TPreparedItem> Looks; // what the cells' items point to: pages are read back one at a time
};
TSheetLayout SheetLayoutOf(const TfrxPreparedPages &pages);
// The number a cell text stands for ("1 234,50", "-7", "0.5"); texts with leading zeros, letters or
// exponents stay texts.
bool SheetNumberOf(const QString &text, double &value);

QImage RenderPage(const TfrxPreparedPages &pages, int index, double dpi);
// A multi-page baseline TIFF (uncompressed RGB); false when the file cannot be written.
bool WriteTiff(const std::vector<QImage> &pages, const QString &fileName, double dpi);
// A GIF89a of the picture (at most 256 colours, LZW packed).
QByteArray GifBytes(const QImage &image);

// A zip archive of the entries in their order; the first is stored, the others deflated (what ODF
// files need: "mimetype" first and unpacked).
QByteArray ZipArchive(const std::vector<std::pair<QString, QByteArray>> &entries);

} // namespace kv
