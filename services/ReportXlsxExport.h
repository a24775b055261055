#pragma once
// The preview's spreadsheet export: the prepared pages written as one sheet of an .xlsx workbook, each
// line of texts a row, each text in the column of its left edge (spanning, merged, to its right edge),
// with its font, fill, frame and alignment; texts that are plain numbers become numbers.
#include "platform/report/ReportExport.h"

namespace kv {

class TReportXlsxExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxXLSExport"); }
    QString Description() const override { return QStringLiteral("Таблица Excel"); }
    QString DefaultExt() const override { return QStringLiteral("xlsx"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override;
    // The number a cell text stands for ("1 234,50", "-7", "0.5"); texts with leading zeros, letters or
    // exponents stay texts.
    static bool NumberOf(const QString &text, double &value);
};

// Adds the spreadsheet export to the preview's filters (once).
void RegisterReportXlsxExport();

} // namespace kv
