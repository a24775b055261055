#include "runner/RunnerClasses.h"

#include "analytics/TaskAnalytic.h"
#include "components/ControlHelpers.h"
#include "controls/MessageDialog.h"
#include "runner/NestingControl.h"
#include "runner/OpenCascade.h"
#include "runner/ReportWirings.h"
#include "runner/ServiceWirings.h"
#include "runner/TaskRuntime.h"
#include "services/FileObjects.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "services/SendMail.h"
#include "services/TaskExcel.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSwitch.h"

namespace kv {

namespace {

// A named object of a lower layer: made by name with its ID and sink (it answers its words itself).
template <class T> void RegisterNamed(int type, const char *properties = "")
{
    if (!ObjectTypeInfo(type)->ClassBuilt)
        RegisterObjectClass(type, NamedObjectHooks<T>(properties));
}

} // namespace

void RegisterRunnerClasses()
{
    RegisterNamed<TTaskArchiver>(obtArchiver);
    RegisterNamed<TTaskEncryptor>(obtEncryptor);
    RegisterNamed<TTaskRunFile>(obtRunFile);
    RegisterNamed<TTaskFiles>(obtFiles);
    RegisterNamed<TTaskSendMail>(obtSendMail);
    RegisterNamed<TTaskExcel>(obtExcel, "Events;TreeItems");
    RegisterNamed<TTaskSwitch>(obtSwitch);
    RegisterNamed<TTaskChangeProp>(obtChangeProp);
    RegisterReportWirings();
    RegisterServiceWirings();
    RegisterRuntimeWirings();

    // a type's wiring is registered once (RegisterObjectWiring refuses a second): the classes may be registered
    // again
    static bool wired = false;
    const bool wire = !wired;
    wired = true;
    // an analytic view: bound to its data set and prepared once the objects of its group are built
    if (wire) {
        RegisterGroupWiring(3, obtAnalytic, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
            if (auto *view = qobject_cast<TTaskAnalytic *>(object))
                runtime->Cascade().BindAnalyticView(view);
        });
    }

    // a task inside a task: placed as a control, told the hosting task's row, filled in the third pass
    RegisterClass<TNestingControl>();
    TObjectClassHooks nesting;
    nesting.SetOID = [](QObject *o, int oid) {
        if (auto *c = qobject_cast<TNestingControl *>(o))
            c->SetOID(oid);
    };
    nesting.Place = [](QObject *o, const QString &name, TComponent *parent) {
        if (auto *c = qobject_cast<TNestingControl *>(o))
            SetupControl(c, name, dynamic_cast<TWinControl *>(parent), alNone);
    };
    nesting.AfterRead = [](QObject *o, const TTaskCollectionObject &, TComponent *, TTask *task) {
        if (auto *c = qobject_cast<TNestingControl *>(o); c && task)
            c->SetHostKey(task->ListID());
    };
    nesting.Properties = QStringLiteral("Top;Left;Width;Height;Align;Anchors;Constraints;Enabled;Visible;ListTagID;"
                                        "DataSetID;MasterFields");
    RegisterObjectClass(obtNesting, nesting);
    if (!wire)
        return;
    RegisterGroupWiring(3, obtNesting, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *c = qobject_cast<TNestingControl *>(object);
        if (!c)
            return;
        QPointer<TTaskRuntime> host(runtime);
        c->OnFrameNotify = [host](QObject *sender, int code, const QString &key) {
            if (host && host->Frame())
                host->Frame()->NotifyChange(sender, code, key);
        };
        // the master of the nested task: a data set of this task, or none; a wrong reference is said
        TTaskDataSet *master = nullptr;
        if (const int id = c->DataSetID(); id != 0 && runtime->Task()) {
            const TTaskRuntime::TBound bound = runtime->Resolve(c, id, TTaskRuntime::TBoundUse::Call, obtDataSet,
                                                                &TTaskDataSet::staticMetaObject);
            if (bound.OtherType)
                runtime->AddMessage(c->OID(),
                                  QStringLiteral("%1:  объект <%2> не является набором данных")
                                      .arg(runtime->Task()->Objects()->GetObjectText(c->OID()), bound.Row->GetDisplayText()),
                                  msgError, QString());
            master = static_cast<TTaskDataSet *>(bound.Object);
        }
        c->CreateContent(runtime->Frame() ? runtime->Frame()->Domain() : nullptr, master);
    });
}

} // namespace kv
