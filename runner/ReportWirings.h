#pragma once
// The report objects in the task frame: the report object's settings section and run conditions, the
// task's data sets handed to reports and previews, and their commands ("Show", "Print").
namespace kv {
void RegisterReportWirings();
}
