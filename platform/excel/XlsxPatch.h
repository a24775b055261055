#pragma once
// libxlsxwriter hides sheets but cannot make them "very hidden" (shown again only by a program);
// the finished file's workbook part is rewritten for that.
#include <QString>
#include <QStringList>

namespace kv {

// Marks the named hidden sheets of the .xlsx file very hidden. EXlsxError when the file is no
// package this writer made.
void MarkSheetsVeryHidden(const QString &fileName, const QStringList &sheetNames);

} // namespace kv
