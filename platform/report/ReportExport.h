#pragma once
// Export filters of prepared reports: PDF (text stays text), HTML, CSV, plain text, ODF text and
// pictures (PNG, JPEG, TIFF). The preview's export button offers every registered filter.
#include "platform/report/PreparedPages.h"

#include <QString>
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
};

// Every filter of the process, made on first use; further filters (a spreadsheet writer of a higher
// layer) are added by RegisterExportFilter and live until the end.
const std::vector<TfrxCustomExportFilter *> &ExportFilters();
void RegisterExportFilter(TfrxCustomExportFilter *filter);
TfrxCustomExportFilter *FindExportFilter(const QString &className);

// Rows of a page: text items whose tops lie within a few pixels, ordered by left edge (what the
// table-shaped exports write).
std::vector<std::vector<const TPreparedItem *>> PageRows(const TPreparedPage &page);

QImage RenderPage(const TfrxPreparedPages &pages, int index, double dpi);
// A multi-page baseline TIFF (uncompressed RGB); false when the file cannot be written.
bool WriteTiff(const std::vector<QImage> &pages, const QString &fileName, double dpi);

} // namespace kv
