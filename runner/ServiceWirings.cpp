#include "runner/ServiceWirings.h"

#include "runner/OpenCascade.h"
#include "runner/TaskBinder.h"
#include "runner/TaskRuntime.h"
#include "services/FileObjects.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "services/SendMail.h"
#include "services/TaskExcel.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSqlScript.h"
#include "taskmodel/TaskSwitch.h"

#include <QBuffer>
#include <QPointer>

namespace kv {

namespace {

// A wiring of objects of class T: called with the object cast (the runtime checked its class first).
template <class T, class F> void Wire(int type, F wire)
{
    RegisterObjectWiring(type, [wire](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *o = qobject_cast<T *>(object))
            wire(QPointer<TTaskRuntime>(runtime), o);
    });
}

// The script's input variables take their objects' values through the binder.
TBindHandler BindIn(const QPointer<TTaskRuntime> &self)
{
    return [self](QObject *o, TDbQuery *q, TBaseBindItem *b) {
        if (self)
            self->Binder().BindScriptInput(o, q, b);
    };
}

TGetSQLValueEvent SqlValue(const QPointer<TTaskRuntime> &self)
{
    return [self](QObject *o, TTaskSQLEdit *edit, QString &value) {
        if (self)
            self->Binder().EvaluateSQLExpression(o, edit, value);
    };
}

// The data closures of an object that takes its data and file name from memory objects.
template <class T> void WireDataClosures(const QPointer<TTaskRuntime> &self, T *object)
{
    object->OnGetData = [self](QObject *o, TObjectValue *reference, QBuffer &stream) {
        if (self)
            self->Binder().ReadObjectData(o, reference ? reference->ObjectID() : 0, stream);
    };
    object->OnSetData = [self](QObject *o, TObjectValue *reference, QBuffer &stream) {
        if (self)
            self->Binder().WriteObjectData(o, reference ? reference->ObjectID() : 0, stream);
    };
}

// A script or a messages object runs on the session its SessionID names (the task's own when none), set in
// the first pass over the group, once every session of it is made.
template <class T> void WireSession(int type)
{
    RegisterGroupWiring(1, type, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *o = qobject_cast<T *>(object))
            o->SetSession(runtime->GetTaskSession(o, o->SessionID()));
    });
}

// The condition values of an object that checks run conditions of its own.
template <class T> void WireConditionValues(const QPointer<TTaskRuntime> &self, T *object)
{
    object->SetOnGetValue([self, sender = QPointer<T>(object)](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
        if (self)
            self->Binder().GetConditionValue(sender, item, pass);
    });
}

} // namespace

void RegisterServiceWirings()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Wire<TTaskSQLScript>(obtSQLScript, [](const QPointer<TTaskRuntime> &self, TTaskSQLScript *script) {
        script->OnBindIn = BindIn(self);
        script->OnBindOut = [self](QObject *o, TDbQuery *q, TBaseBindItem *b) {
            if (self)
                self->Binder().BindScriptOutput(o, q, b);
        };
    });
    WireSession<TTaskSQLScript>(obtSQLScript);
    Wire<TTaskMessages>(obtMessages, [](const QPointer<TTaskRuntime> &self, TTaskMessages *messages) {
        messages->OnBindIn = BindIn(self);
    });
    WireSession<TTaskMessages>(obtMessages);
    // a memory's change reloads the filters and reopens the data sets that read it
    Wire<TTaskMemory>(obtMemory, [](const QPointer<TTaskRuntime> &self, TTaskMemory *memory) {
        memory->OnChange = [self](TTaskMemory *m) {
            if (self)
                self->Cascade().OnFilterChanged(m);
        };
    });
    for (int type : {obtArchiver, obtEncryptor})
        Wire<TBaseObjectComponent>(type, [](const QPointer<TTaskRuntime> &self, TBaseObjectComponent *component) {
            WireDataClosures(self, component);
        });
    Wire<TTaskFiles>(obtFiles, [](const QPointer<TTaskRuntime> &self, TTaskFiles *files) {
        WireDataClosures(self, files);
        files->OnGetSQLValue = SqlValue(self);
    });
    Wire<TTaskSendMail>(obtSendMail, [](const QPointer<TTaskRuntime> &self, TTaskSendMail *mail) {
        WireDataClosures(self, mail);
        mail->OnGetSQLValue = SqlValue(self);
    });
    for (int type : {obtOpenDialog, obtSaveDialog})
        Wire<TTaskOpenDialog>(type, [](const QPointer<TTaskRuntime> &self, TTaskOpenDialog *dialog) {
            WireDataClosures(self, dialog);
            dialog->OnGetSQLValue = SqlValue(self);
        });
    Wire<TTaskRunFile>(obtRunFile, [](const QPointer<TTaskRuntime> &self, TTaskRunFile *runFile) {
        runFile->OnGetSQLValue = SqlValue(self);
    });
    // sheets name the task's data sets by ID; only an open one is exported
    Wire<TTaskExcel>(obtExcel, [](const QPointer<TTaskRuntime> &self, TTaskExcel *excel) {
        excel->OnGetDataSet = [self](QObject *o, int id, TDataSet *&dataSet) {
            TTaskDataSet *ds = nullptr;
            if (self)
                self->Binder().GetActiveDataSet(o, id, ds);
            dataSet = ds;
        };
        WireConditionValues(self, excel);
    });
    Wire<TTaskSwitch>(obtSwitch, [](const QPointer<TTaskRuntime> &self, TTaskSwitch *sw) { WireConditionValues(self, sw); });
    Wire<TTaskChangeProp>(obtChangeProp, [](const QPointer<TTaskRuntime> &self, TTaskChangeProp *change) {
        change->OnApply = [self](TTaskChangeProp *sender, bool &cancel) {
            if (self)
                self->Binder().ApplyPropChanges(sender, cancel);
        };
    });
}

} // namespace kv
