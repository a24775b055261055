#pragma once
// Registers the Excel export object in the class registry (object type 57) and gives the task grid its
// export to a spreadsheet.
namespace kv {
void RegisterExcelClasses();
}
