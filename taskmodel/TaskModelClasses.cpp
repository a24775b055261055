#include "taskmodel/TaskModelClasses.h"

#include "platform/core/ClassRegistry.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"

namespace kv {

void RegisterTaskModelClasses()
{
    RegisterClass<TTaskSession>();
    RegisterClass<TTaskDataSet>();
    RegisterClass<TTaskSQLScript>();
    RegisterClass<TTaskMessages>();
    RegisterClass<TTaskMemory>();
}

} // namespace kv
