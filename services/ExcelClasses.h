#pragma once
// Registers the Excel export object in the class registry (object type 57).
namespace kv {
void RegisterExcelClasses();
}
