#include "taskmodel/TaskModelClasses.h"

#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectFactory.h"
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
    RegisterTaskClassProtocol(obtSession, NamedObjectProtocol<TTaskSession>());
    RegisterTaskClassProtocol(obtDataSet, NamedObjectProtocol<TTaskDataSet>());
    RegisterTaskClassProtocol(obtSQLScript, NamedObjectProtocol<TTaskSQLScript>());
    RegisterTaskClassProtocol(obtMessages, NamedObjectProtocol<TTaskMessages>());
    RegisterTaskClassProtocol(obtMemory, NamedObjectProtocol<TTaskMemory>());
    RegisterTaskClassProtocol(obtSwitch, NamedObjectProtocol<TTaskSwitch>());
    RegisterTaskClassProtocol(obtChangeProp, NamedObjectProtocol<TTaskChangeProp>());
}

} // namespace kv
