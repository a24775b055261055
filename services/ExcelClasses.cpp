#include "services/ExcelClasses.h"

#include "controls/TaskGrid.h"
#include "platform/core/ClassRegistry.h"
#include "services/ExportDataSet.h"
#include "services/TaskExcel.h"

namespace kv {

void RegisterExcelClasses()
{
    RegisterClass<TTaskExcel>();
    // the grid's "Экспорт в Excel" writes its data set through the export of this layer
    TTaskDBGrid::ExportHook() = ExportDataSetToExcel;
}

} // namespace kv
