#include "controls/ControlClasses.h"

#include "controls/BaseChart.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskLabels.h"
#include "platform/core/ClassRegistry.h"

namespace kv {

void RegisterControlClasses()
{
    RegisterClass<TTaskLabel>();
    RegisterClass<TTaskLabel3D>();
    RegisterClass<TBaseGroupBox>();
    RegisterClass<TTaskGroupBox>();
    RegisterClass<TTaskBevel>();
    RegisterClass<TChart>();
    RegisterClass<TBaseChart>();
    RegisterClass<TTaskDBGrid>();
    RegisterClass<TTaskDBInspector>();
    RegisterClass<TTaskDBTreeView>();
}

} // namespace kv
