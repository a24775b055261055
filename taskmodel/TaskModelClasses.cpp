#include "taskmodel/TaskModelClasses.h"

#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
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
    TObjectClassHooks session = NamedObjectHooks<TTaskSession>("LogonDatabase;LogonPassword;LogonUsername;Events");
    // a password that names no target is released for the one the task names as read, before anything runs
    session.AfterRead = [](QObject *object, const TTaskCollectionObject &row, TComponent *, TTask *) {
        if (auto *s = qobject_cast<TTaskSession *>(object))
            s->ReadingDone(row.GetDisplayText());
    };
    RegisterObjectClass(obtSession, session);
    TObjectClassHooks dataSet = NamedObjectHooks<TTaskDataSet>();
    // a data set keeps its layout (sort, base order, legends) as its defaults: written with its list
    dataSet.Properties = QStringLiteral("MasterFields;DetailFields;RefreshOptions;SQLText;Binds;CommitOnPost;"
                                        "UpdatingTable;QueryAllRecords;LockingMode;BaseFields;SessionID;Events;SaveSort;"
                                        "SaveBaseOrder;Legends;LocalAggregation");
    dataSet.KeepsDefaults = true;
    RegisterObjectClass(obtDataSet, dataSet);
    RegisterObjectClass(obtSQLScript, NamedObjectHooks<TTaskSQLScript>("SQLText;SessionID;SplashMessage;Events;Binds"));
    RegisterObjectClass(obtMessages, NamedObjectHooks<TTaskMessages>("SQLText;SessionID;Events;Binds;TypeBindName;"
                                                                     "MessageBindName;TitleBindName"));
    RegisterObjectClass(obtMemory, NamedObjectHooks<TTaskMemory>("VarType;Events"));
    // a placed switch starts with one group holding one condition, a property change with one item
    TObjectClassHooks taskSwitch = NamedObjectHooks<TTaskSwitch>("Events;Items;ExecuteType");
    taskSwitch.FirstItems = [](QObject *object) {
        if (auto *sw = qobject_cast<TTaskSwitch *>(object)) {
            TTaskSwitchItem *group = sw->Items()->Add(0, sitGroup, otNone);
            sw->Items()->Add(group->ID(), sitCondition, otIf);
        }
    };
    RegisterObjectClass(obtSwitch, taskSwitch);
    TObjectClassHooks changeProp = NamedObjectHooks<TTaskChangeProp>("Events;Items");
    changeProp.FirstItems = [](QObject *object) {
        if (auto *change = qobject_cast<TTaskChangeProp *>(object))
            change->Items()->Add();
    };
    RegisterObjectClass(obtChangeProp, changeProp);
}

} // namespace kv
