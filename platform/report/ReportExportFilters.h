#pragma once
// The makers of the export filters written in files of their own; ExportFilters() owns what they make.
#include "platform/report/ReportExport.h"

#include <memory>

namespace kv {

std::unique_ptr<TfrxCustomExportFilter> NewRtfExport();
std::unique_ptr<TfrxCustomExportFilter> NewExcelXmlExport();
std::unique_ptr<TfrxCustomExportFilter> NewOdsExport();
std::unique_ptr<TfrxCustomExportFilter> NewMailExport();

} // namespace kv
