#include "analytics/AnalyticClasses.h"

#include "analytics/AnalyticModel.h"
#include "analytics/AnalyticValues.h"
#include "analytics/TaskAnalytic.h"
#include "platform/core/ClassRegistry.h"

namespace kv {

void RegisterAnalyticClasses()
{
    // The records and lists of an analytic view's definition and of its run values; the items are made by
    // their collections. The item's default layout is left out: its stored name "TDefaultOptions" is shared by
    // the default records of many classes, so no one class may claim it.
    RegisterClass<TChartScaled>();
    RegisterClass<TChartMarks>();
    RegisterClass<TChartOptions>();
    RegisterClass<TAnalyticFields>();
    RegisterClass<TAnalyticDate>();
    RegisterClass<TAnalyticDateFields>();
    RegisterClass<TSubAnalyticItems>();
    RegisterClass<TSubAnalyticOptions>();
    RegisterClass<TGroupingItems>();
    RegisterClass<TBaseAnalytic>();
    RegisterClass<TGroupingAnalytic>();
    RegisterClass<TDynamicAnalytic>();
    RegisterClass<TStateAnalytic>();
    RegisterClass<TOptionsFields>();
    RegisterClass<TBaseOptions>();
    RegisterClass<TAnalyticItems>();
    RegisterClass<TGroupingValues>();
    RegisterClass<TDateMeaning>();
    RegisterClass<TDateValues>();
    RegisterClass<TResultDate>();
    RegisterClass<TStepParam>();
    RegisterClass<TAnalyticValues>();
    RegisterTaskAnalyticClass();
}

} // namespace kv
