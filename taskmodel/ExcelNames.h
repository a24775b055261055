#pragma once
// Worksheet function names of the aggregates, in the language of the spreadsheet's user interface.
#include <QString>

namespace kv {

constexpr int ExcelLanguageRussian = 1049;

// Name of aggregate code 1..5 (agrSum..agrMin); the Russian names for language 1049, the English ones for
// every other language; empty for other codes.
QString GetExcelFunctionName(int languageId, int code);

} // namespace kv
