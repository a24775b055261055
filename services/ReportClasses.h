#pragma once
// Registers the report objects of tasks (report, preview report) with the class registry.
namespace kv {
void RegisterReportClasses();
}
