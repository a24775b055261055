#include "taskmodel/TaskModelClasses.h"

#include "platform/core/ClassRegistry.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"
#include "taskmodel/TaskSwitch.h"

namespace kv {

void RegisterTaskModelClasses()
{
    RegisterClass<TTaskSession>();
    RegisterClass<TTaskDataSet>();
    RegisterClass<TTaskSQLScript>();
    RegisterClass<TTaskMessages>();
    RegisterClass<TTaskMemory>();
    RegisterClass<TTaskSwitch>();
    RegisterClass<TTaskChangeProp>();
}

} // namespace kv
