#pragma once
// Export of chosen fields of one data set to a new workbook, without an export object of the task:
// one sheet "Данные", captions "A|B|X" as nested groups, formats and footers from the task's field
// descriptions. Returns when the export has ended (the progress window is modal).
#include <QList>

namespace kv {

class TDataSet;
class TField;

// fields: the columns in order (null entries are skipped).
void ExportDataSetToExcel(TDataSet *dataSet, const QList<TField *> &fields);

} // namespace kv
