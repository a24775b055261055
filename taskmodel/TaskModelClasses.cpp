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
    RegisterObjectClass(obtSession, NamedObjectHooks<TTaskSession>());
    TObjectClassHooks dataSet = NamedObjectHooks<TTaskDataSet>();
    // a data set keeps its layout (sort, base order, legends) as its defaults: written with its list
    dataSet.Properties = QStringLiteral("MasterFields;DetailFields;RefreshOptions;SQLText;Binds;CommitOnPost;"
                                        "UpdatingTable;QueryAllRecords;LockingMode;BaseFields;SessionID;Events;SaveSort;"
                                        "SaveBaseOrder;Legends;LocalAggregation");
    dataSet.KeepsDefaults = true;
    RegisterObjectClass(obtDataSet, dataSet);
    RegisterObjectClass(obtSQLScript, NamedObjectHooks<TTaskSQLScript>());
    RegisterObjectClass(obtMessages, NamedObjectHooks<TTaskMessages>());
    RegisterObjectClass(obtMemory, NamedObjectHooks<TTaskMemory>());
    RegisterObjectClass(obtSwitch, NamedObjectHooks<TTaskSwitch>());
    RegisterObjectClass(obtChangeProp, NamedObjectHooks<TTaskChangeProp>());
}

} // namespace kv
