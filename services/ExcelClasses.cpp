#include "services/ExcelClasses.h"

#include "platform/core/ClassRegistry.h"
#include "services/TaskExcel.h"

namespace kv {

void RegisterExcelClasses()
{
    RegisterClass<TTaskExcel>();
}

} // namespace kv
