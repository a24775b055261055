#include "services/ReportClasses.h"
#include "platform/core/ClassRegistry.h"
#include "services/TaskPreviewReport.h"
#include "services/TaskReport.h"

namespace kv {

void RegisterReportClasses()
{
    RegisterClass<TTaskReport>();
    RegisterClass<TTaskPreviewReport>();
}

} // namespace kv
