// The task's live objects apart from its window: building in document order, wiring in dependency order,
// the object table and the commands of the objects' events.
#include "runner/TaskRuntime.h"

#include "runner/OpenCascade.h"
#include "runner/TaskBinder.h"
#include "runner/UnsavedWork.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "controls/MessageDialog.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "controls/TaskPanels.h"
#include "analytics/TaskAnalytic.h"
#include "foundation/Host.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbErrors.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "services/ReportTree.h"
#include "taskmodel/BindLists.h"
#include "taskmodel/DependentFilter.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskInterfaces.h"
#include "platform/core/ClassRegistry.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"

#include <QScopeGuard>
#include <memory>

namespace kv {

namespace {

// The class text of a row: its recorded class name before the first "_".
QString RuntimeClassText(const TTaskCollectionObject *row) { return row->GetClassName().section(QLatin1Char('_'), 0, 0); }

// A detail opens when its master does: the runtime's own open, so its binds and its grids' title filters
// count as in any other open. Later moves of the master are followed by the data set itself.
class TDetailOpener : public TDataSource {
public:
    // The link is attached to this source before the source is given its master, so it is already
    // listening when the data set arrives. The source belongs to the owner passed in, not to the
    // master or the detail.
    TDetailOpener(TComponent *owner, TTaskRuntime *runtime, TTaskDataSet *detail, TTaskDataSet *master)
        : TDataSource(owner), m_link(runtime, detail)
    {
        m_link.SetDataSource(this);
        SetDataSet(master);
    }

private:
    // Both pointers are weak, because the runtime or the detail may be destroyed while this source
    // still listens to the master.
    class TLink : public TDataLink {
    public:
        TLink(TTaskRuntime *runtime, TTaskDataSet *detail) : m_runtime(runtime), m_detail(detail) {}
        // Acts on the opening of the master only: when the master closes, Active() is false and
        // the call ends at the first test. A detail that is already open is left as it is.
        void ActiveChanged() override
        {
            if (!Active() || !m_runtime || !m_detail || m_detail->Active() || m_opening)
                return;
            // Opening the detail can bring another notice through the same link. The flag stops
            // the nested call, and the scope guard lowers it on return and on an exception alike.
            m_opening = true;
            const auto done = qScopeGuard([this] { m_opening = false; });
            // Read before the open, so that the failure message can name the detail without
            // touching it again.
            const int id = m_detail->OID();
            try {
                m_runtime->Cascade().OpenDataSet(m_detail);
            } catch (const EAbort &) {
                // a handler of the detail's own events stopped it
            } catch (const Exception &e) {
                // the master stays open; the detail's failure is told like any other open's
                m_runtime->AddMessage(id, QStringLiteral("Попытка открыть датасет [ID = %1] %2").arg(id).arg(e.Message()),
                                      msgError, QString());
            }
        }

    private:
        QPointer<TTaskRuntime> m_runtime;
        QPointer<TTaskDataSet> m_detail;
        bool m_opening = false;
    };
    TLink m_link;
};

} // namespace

// A type is wired in one place: a second registration would silently replace (or be replaced by) the first.
static void SetOnce(TObjectWiring &slot, TObjectWiring wiring, int type, const char *what)
{
    // qFatal ends the program, so a double registration shows itself at the call that made it
    // rather than as an object that is quietly wired wrongly.
    if (slot)
        qFatal("%s of object type %d registered twice", what, type);
    slot = std::move(wiring);
}

// The wiring stored here is run by WireObject when an object of the type is built in run mode,
// before its children, or after them for tool bars and page controls.
void RegisterObjectWiring(int type, TObjectWiring wiring)
{
    SetOnce(EditObjectType(type).Part<TRunnerTypePart>().Wiring, std::move(wiring), type, "the wiring");
}

// A group wiring runs after all objects of a group have been made, so it may look up objects that
// stand later in the document. The pass is used as an array index, and WireGroup runs passes 1 to
// 3; another number registers nothing.
void RegisterGroupWiring(int pass, int type, TObjectWiring wiring)
{
    if (pass >= 1 && pass <= 3)
        SetOnce(EditObjectType(type).Part<TRunnerTypePart>().GroupWiring[pass], std::move(wiring), type,
                "a group wiring");
}

// The command registered last for a type is the one Dispatch uses. The callback returns false to
// say that the object is of the wrong class, which Dispatch then reports.
void RegisterObjectCommand(int type, TObjectCommand command)
{
    EditObjectType(type).Part<TRunnerTypePart>().Command = std::move(command);
}

// Null both for an unknown type and for a type that has no runner part, so callers test the result
// before reading a wiring or a command.
const TRunnerTypePart *RunnerPart(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info ? info->FindPart<TRunnerTypePart>() : nullptr;
}

// ---- TTaskRuntime ----

TTaskRuntime::TTaskRuntime(THost *host, TRuntimeFrame *frame, QObject *parent)
    : QObject(parent), m_host(host), m_frame(frame), m_binder(std::make_unique<TTaskBinder>(*this)),
      m_cascade(std::make_unique<TOpenCascade>(*this))
{
}

// Members are destroyed after this body, so Clear still finds the cascade and the tables whole.
TTaskRuntime::~TTaskRuntime() { Clear(); }

// A missing owner counts as run mode; design mode needs an owner that is itself being designed.
TTaskRuntime::TBuildMode TTaskRuntime::ModeOf(const TComponent *owner)
{
    return owner && owner->IsDesigning() ? TBuildMode::Design : TBuildMode::Run;
}

// Forgets the task's objects without deleting them: their owners do that. The task pointer goes
// first, because ObjectCommand and ForgetGroup return at once when it is null, so a late event or
// destroy hook changes nothing.
void TTaskRuntime::Clear()
{
    // what goes while the owners free the objects may not reach the old table
    m_task = nullptr;
    m_root = nullptr;
    m_surface = nullptr;
    m_dataSources.clear();
    m_objects.clear();
    // Comes after the tables are emptied, the same order as in ForgetGroup, so that the graph is
    // remade without the old objects.
    m_cascade->MakeGraph();
    if (m_reportDataSets)
        delete m_reportDataSets.data();
}

// The callback handed to objects for their events. In design mode it is empty, so a designed
// object's events run no commands. It holds a weak pointer, so an object that outlives the runtime
// calls nothing.
TTaskEventSink TTaskRuntime::Sink()
{
    if (m_mode == TBuildMode::Design)
        return {};
    QPointer<TTaskRuntime> self(this);
    return [self](QObject *sender, int id, bool &cancel, QString &function) {
        if (self)
            self->ObjectCommand(sender, id, cancel, function);
    };
}

// Merely stores the link; WireDataSet reads it while the data sets are being wired. It therefore
// has to be set before the objects are built, and data sets wired earlier are not revisited.
void TTaskRuntime::SetMasterLink(TTaskDataSet *master, const QString &fields)
{
    m_master = master;
    m_masterFields = fields;
}

// The first of two steps: it makes the root object alone and enters it in the table, and BuildRoot
// then builds what stands under it. Null means that the root row is missing or its object has the
// wrong class, and a message has been added in both cases.
TTaskRoot *TTaskRuntime::CreateRoot(TTask *task, TComponent *owner)
{
    Clear();
    m_task = task;
    m_surface = owner;
    // Has to be set before Sink() is called, since Sink decides by the mode whether it returns a
    // working callback.
    m_mode = ModeOf(owner);
    TTaskCollectionObject *rootRow = task ? task->Objects()->FindRoot() : nullptr;
    if (!rootRow) {
        AddMessage(0, QStringLiteral("Отсутствует главная форма"), msgError, QString());
        return nullptr;
    }
    QObject *rootObject = CreateTaskObject(owner, nullptr, rootRow, {}, nullptr);
    m_root = qobject_cast<TTaskRoot *>(rootObject);
    if (!m_root) {
        ReportWrongClass(rootRow);
        return nullptr;
    }
    // the root's own events (after commit, after rollback) reach the runtime as every object's do
    if (m_mode == TBuildMode::Run)
        m_root->SetCommandSink(Sink());
    // The root is entered as a member of its own group. BuildRoot passes the same ID on as the
    // group of the objects built directly for the root.
    EnterObject(rootRow->ID(), rootRow->ID(), rootRow, m_root);
    return m_root;
}

// In run mode the order is fixed: the create event, the container, the before-load event, the
// root's own group, the after-load event. A handler that cancels one of the first two events stops
// the build, and false is returned. In design mode no events are fired.
bool TTaskRuntime::BuildRoot()
{
    if (!m_root || !m_task)
        return false;
    // Taken before any event runs, because a handler may destroy the root.
    const int rootId = m_root->OID();
    if (m_mode == TBuildMode::Design) {
        // a designed root owns every object of the task
        if (m_surface)
            m_surface->ReserveComponents(m_surface->ComponentCount() + m_task->Objects()->Count());
        Build(m_surface, m_surface, rootId);
        return true;
    }
    // Handlers can destroy this runtime. The weak pointer is tested before m_root in the
    // conditions below, since m_root is itself a member and may not be read once the runtime is
    // gone.
    QPointer<TTaskRuntime> self(this);
    if (FireTaskEvent(m_root, m_root->Events(), etCreate, Sink()) || !self || !m_root)
        return false;
    BuildContainer(m_surface, nullptr, rootId);
    if (FireTaskEvent(m_root, m_root->Events(), etBeforeLoad, Sink()) || !self || !m_root)
        return false;
    WireGroup(m_surface, m_surface, rootId);
    if (!self || !m_root)
        return false;
    // The result is not looked at: by now everything is built and there is nothing left to stop.
    FireTaskEvent(this, m_root->Events(), etAfterLoad, Sink());
    return true;
}

// Builds what stands under one row. Design mode makes the objects without wiring them; run mode
// goes through WireGroup. If no surface is known yet, the owner becomes it, and later calls keep
// that first one.
void TTaskRuntime::Build(TComponent *owner, TComponent *parent, int parentId)
{
    if (!m_task)
        return;
    if (!m_surface)
        m_surface = owner;
    m_mode = ModeOf(owner);
    if (m_mode == TBuildMode::Design)
        BuildObjects(owner, parent, parentId, parentId);
    else
        WireGroup(owner, parent, parentId);
}

// True means that the table has an entry for the ID. The object handed back can still be null if
// it was destroyed after it was entered, so callers test both. LiveObject gives null in either
// case.
bool TTaskRuntime::FindLiveObject(int objectId, QObject *&object) const
{
    auto it = m_objects.find(objectId);
    if (it == m_objects.end())
        return false;
    object = it->second.Object;
    return true;
}

// The frame takes messages first, then the host. The host has its own kinds, so msgError and
// msgWarning are translated and other values pass unchanged. With neither present the text is
// dropped and 0 is returned.
int TTaskRuntime::AddMessage(int objectId, const QString &text, int kind, const QString &details)
{
    if (m_frame)
        return m_frame->AddMessage(objectId, text, kind, details);
    if (m_host)
        return m_host->TaskMessage(this, objectId, text,
                                   kind == msgError ? tmkError : kind == msgWarning ? tmkWarning : kind, details);
    return 0;
}

// Unlike AddMessage this has no fallback to the host: without a frame the line is not logged.
void TTaskRuntime::LogMessage(int objectId, const QString &text, int kind, const QString &details)
{
    if (m_frame)
        m_frame->LogMessage(objectId, text, kind, details);
}

void TTaskRuntime::SaveObjectDefaults(QObject *object, int objectId, int writeBack)
{
    if (m_frame)
        m_frame->SaveObjectDefaults(object, objectId, writeBack);
}

// Wrapped with a weak pointer because controls keep the callback and may call it after the runtime
// has gone.
std::function<void(QObject *, int, int)> TTaskRuntime::DefaultsCallback()
{
    QPointer<TTaskRuntime> self(this);
    return [self](QObject *sender, int objectId, int writeBack) {
        if (self)
            self->SaveObjectDefaults(sender, objectId, writeBack);
    };
}

// One list is kept and refilled on each call, so a caller that holds the pointer sees its contents
// change at the next call. Entries whose object has been destroyed fail the cast and are left out.
TDataSetItems *TTaskRuntime::ReportDataSets()
{
    if (!m_reportDataSets)
        m_reportDataSets = new TDataSetItems(this);
    // every data set of the task made so far, in ID order (those of a form come with the form)
    m_reportDataSets->Clear();
    for (const auto &[id, entry] : m_objects)
        if (entry.Row && entry.Row->TypeCode() == obtDataSet)
            if (auto *ds = qobject_cast<TTaskDataSet *>(entry.Object.data()))
                m_reportDataSets->Add(entry.Row, ds);
    return m_reportDataSets;
}

// A group is the set of objects forgotten together by ForgetGroup. Roots, forms, modules and
// containers are entered under their own ID; other objects get the ID of the group being built. An
// existing entry with the same ID is replaced.
void TTaskRuntime::EnterObject(int id, int groupId, TTaskCollectionObject *row, QObject *object)
{
    m_objects[id] = TCrtObject{groupId, row, object};
}

QObject *TTaskRuntime::LiveObject(int id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second.Object.data();
}
// A container forms a group of its own, wired completely before the group around it: BuildRoot and
// a form's create hook call this ahead of their own WireGroup.
void TTaskRuntime::BuildContainer(TComponent *owner, TComponent *parent, int parentId)
{
    const QList<TTaskCollectionObject *> rows = m_task->Objects()->Tree().Children.value(parentId);
    for (TTaskCollectionObject *row : rows) {
        if (row->TypeCode() != obtContainer)
            continue;
        // only the first container under a root or form is built
        QObject *object = CreateTaskObject(owner, parent, row, {}, nullptr);
        if (auto *container = qobject_cast<TTaskContainer *>(object)) {
            EnterObject(row->ID(), row->ID(), row, container);
            QPointer<TTaskRuntime> self(this);
            // Set before the container is wired, so that its entries also leave the table if it is
            // destroyed during that work.
            container->OnObjectDestroy = [self](QObject *sender) {
                if (self)
                    if (auto *c = qobject_cast<TTaskContainer *>(sender))
                        self->ForgetGroup(c->OID());
            };
            WireGroup(container, container, row->ID());
        }
        // Stands outside the class test, so the search ends at the first container row even when
        // its object could not be used.
        return;
    }
}

// Builds the rows under parentId, then calls itself for the children of each. The owner decides
// who frees an object, the parent where a control is shown, and the group stays the same all the
// way down.
void TTaskRuntime::BuildObjects(TComponent *owner, TComponent *parent, int parentId, int groupId)
{
    // the document's tree, copied: building may add rows
    QList<TTaskCollectionObject *> children;
    const QList<TTaskCollectionObject *> rows = m_task->Objects()->Tree().Children.value(parentId);
    children.reserve(rows.size());
    // Containers are left out here, as BuildContainer makes them in run mode. A row listed as its
    // own child is left out too, otherwise the recursion would not end.
    for (TTaskCollectionObject *row : rows)
        if (row->TypeCode() != obtContainer && row->ID() != parentId)
            children << row;
    const bool design = m_mode == TBuildMode::Design;
    for (TTaskCollectionObject *row : children) {
        if (!design && (row->TypeCode() == obtForm || row->TypeCode() == obtModule)) {
            // forms and modules are made by their "Create" command from top-level rows only
            AddMessage(row->ID(),
                       QStringLiteral("Объект %1 должен быть на верхнем уровне задачи").arg(row->GetDisplayText()),
                       msgError, QString());
            continue;
        }
        QObject *object = nullptr;
        TComponent *childParent = parent;
        {
            // made, read and placed after its siblings, an aligned control is aligned once, not at each step
            TPlacingHeld placing;
            try {
                // When creation fails or is aborted the object stays null, and the row is skipped
                // together with everything under it. Its siblings are still built.
                object = CreateTaskObject(owner, parent, row, Sink(), m_task);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                AddMessage(row->ID(), QStringLiteral("Объект %1 не создан").arg(row->GetDisplayText()), msgError,
                           QString::fromUtf8(e.what()));
            }
            if (!object)
                continue;
            // Entered before it is wired and before its children are made: a data set below looks
            // up its master by ID while it is wired and has to find it here.
            EnterObject(row->ID(), groupId, row, object);
            if (auto *control = CachedCrossCast<TWinControl>(object)) {
                // a designed root owns everything: the siblings are those of the parent, and on the root itself those
                // standing beside the control (not every object of the task, which made each placing cost the whole task)
                if (design && parent && parent == owner && control->Parent())
                    PlaceAfterControls(control->Parent()->ControlList(), control, owner);
                else
                    PlaceAfterSiblings(design && parent ? parent : owner, control);
                // Only a window control becomes the visual parent of what stands below it; another
                // object passes on the parent it was given. For example, a grid under a data set
                // that stands in a panel is shown in the panel.
                childParent = control;
            }
        }
        if (design) {
            // on a design surface every object belongs to the designed root and holds what stands under it
            BuildObjects(owner, AsComponent(object) ? AsComponent(object) : childParent, row->ID(), groupId);
            continue;
        }
        if (IsTaskPlaceholder(object))
            LogMessage(row->ID(), ObjectTypeErrorText(row), msgError, QString());
        // Wirings receive the visual parent, which for a row under a non-visual object differs
        // from the object above it in the document. WireDataSet uses it as the owner of its data
        // sources.
        QObject *createdUnder = parent ? parent->Self() : nullptr;
        // A failed wiring is reported for this row alone; the object stays in the table and its
        // children are still built. EAbort ends the wiring without a message.
        auto wire = [&] {
            try {
                WireObject(createdUnder, row, object);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                AddMessage(row->ID(), QStringLiteral("%1: ошибка подключения").arg(row->GetDisplayText()), msgError,
                           QString::fromUtf8(e.what()));
            }
        };
        // a tool bar lays out the buttons and filters made under it, and a page control turns to its remembered
        // page among the sheets made under it: both are wired after them
        const bool afterChildren = row->TypeCode() == obtToolBar || row->TypeCode() == obtPageControl;
        if (!afterChildren)
            wire();
        // Children are owned by the object above them when it is a component, so freeing that
        // object frees its subtree; otherwise they fall to the current owner.
        TComponent *childOwner = AsComponent(object) ? AsComponent(object) : owner;
        BuildObjects(childOwner, childParent, row->ID(), groupId);
        if (afterChildren)
            wire();
    }
}

// Runs the wiring registered for the row's type. Types without one return before the class check,
// so a wrong class is reported here only where a wiring would have relied on it.
void TTaskRuntime::WireObject(QObject *parent, TTaskCollectionObject *row, QObject *object)
{
    if (IsTaskPlaceholder(object))
        return; // its type error is in the log already
    const TRunnerTypePart *part = RunnerPart(row->TypeCode());
    if (!part || !part->Wiring)
        return;
    if (!IsOfRowClass(row, object)) {
        ReportWrongClass(row);
        return;
    }
    part->Wiring(this, parent, row, object);
}

// Gives the data set its data source, its hooks back into the runtime, and its master if it has
// one. It runs for each data set as it is built, before the session is set in the first group
// pass.
void TTaskRuntime::WireDataSet(QObject *parent, TTaskCollectionObject *row, TTaskDataSet *ds)
{
    auto *source = new TDataSource(AsComponent(parent) ? AsComponent(parent) : m_surface);
    source->SetName(QStringLiteral("DS_%1").arg(row->GetClassName()));
    source->SetDataSet(ds);
    // GetDataSource finds the source through this table when a control asks for it by the data
    // set's ID. ForgetGroup removes the entry.
    m_dataSources[ds] = source;
    QPointer<TTaskRuntime> self(this);
    ds->SetOnSaveLayout([self](TTaskDataSet *sender, int objectId, int mode) {
        if (self)
            self->SaveObjectDefaults(sender, objectId, mode);
    });
    // Sends an open asked of the data set itself through the cascade, the same object that the
    // detail opener uses.
    ds->SetOnOpen([self](TTaskDataSet *d) {
        if (self)
            self->Cascade().OpenOrExecute(d);
    });
    ds->SetOnBindValues([self](TTaskDataSet *d) {
        if (self)
            self->Binder().BindDataSet(d);
    });
    // a data set under another data set follows it; else a nested task's master link
    TTaskCollectionObject *parentRow = m_task->Objects()->FindByID(row->FK_ID());
    if (parentRow && parentRow->TypeCode() == obtDataSet) {
        if (auto *master = qobject_cast<TTaskDataSet *>(LiveObject(parentRow->ID()))) {
            ds->SetMaster(master);
            // A second source, placed on the master and separate from the DS_ source above. It is
            // not entered in m_dataSources, so look-ups by ID do not return it.
            new TDetailOpener(AsComponent(parent) ? AsComponent(parent) : m_surface, this, ds, master);
        }
    } else if (m_master && !ds->DetailFields().isEmpty()) {
        // The outside master given by SetMasterLink serves just those data sets that name detail
        // fields and do not stand under another data set; the latter follow their parent instead.
        ds->SetMaster(m_master);
        ds->SetMasterFields(m_masterFields);
    }
}

void RegisterRuntimeWirings()
{
    // The flag is needed because a repeated registration would end the program in SetOnce; with it
    // the function may be called for every runtime.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterObjectWiring(obtPanel, [](TTaskRuntime *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *p = qobject_cast<TTaskPanel *>(object))
            p->SetLoaded();
    });
    RegisterObjectWiring(obtSizePanel, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *p = qobject_cast<TTaskSizePanel *>(object)) {
            p->OnDefaultChanged = runtime->DefaultsCallback();
            // The size passed is that of the form being wired, or of the surface otherwise.
            // WireGroup measures it before any object is built, so it is ready here.
            p->Load(runtime->GroupWidth(), runtime->GroupHeight());
        }
    });
    RegisterObjectWiring(obtDataSet, [](TTaskRuntime *runtime, QObject *parent, TTaskCollectionObject *row, QObject *object) {
        if (auto *ds = qobject_cast<TTaskDataSet *>(object))
            runtime->WireDataSet(parent, row, ds);
    });
    // the session a data set names may stand later in the group: set in the first pass, once all are made
    RegisterGroupWiring(1, obtDataSet, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
            // GetTaskSession falls back to the host's current session, so null here means that the
            // host has none either; the data set then keeps the session it had.
            if (TDbSession *s = runtime->GetTaskSession(ds, ds->SessionID()))
                ds->SetSession(s);
            // Comes after the session is set, so the preparation already sees the right one.
            ds->Prepare();
        }
    });
}

// Builds one group in two stages: first all its objects with their own wirings, then the three
// passes that may depend on other objects of the group. The parent ID serves as the group ID as
// well.
void TTaskRuntime::WireGroup(TComponent *owner, TComponent *parent, int groupId)
{
    auto *surface = dynamic_cast<TControl *>(m_surface);
    m_groupWidth = surface ? surface->Width() : 0;
    m_groupHeight = surface ? surface->Height() : 0;
    if (auto *form = dynamic_cast<TTaskForm *>(owner)) {
        m_groupWidth = form->Width();
        m_groupHeight = form->Height();
    }
    BuildObjects(owner, parent, groupId, groupId);
    // The graph is remade once the objects exist and before the passes, since opens can be asked
    // for as early as the second pass.
    m_cascade->MakeGraph();

    // passes 1 to 3 over the group's objects, each after the objects of the group it reads: sessions of data
    // sets and scripts, then what other layers registered for their types
    const QList<int> ids = WiringOrder(groupId);
    for (int pass = 1; pass <= 3; ++pass) {
        // filters load in pass 2; a data set one of them opens waits for the rest
        if (pass == 2)
            m_cascade->HoldOpens();
        // Made anew in each pass, so the held opens are released at the end of pass 2 and before
        // pass 3 begins, also when an exception leaves the loop.
        auto release = qScopeGuard([this, pass] {
            if (pass == 2)
                m_cascade->ReleaseOpens();
        });
        for (int id : ids) {
            auto it = m_objects.find(id);
            if (it == m_objects.end() || !it->second.Object || IsTaskPlaceholder(it->second.Object))
                continue;
            QObject *object = it->second.Object;
            TTaskCollectionObject *row = it->second.Row;
            try {
                const TRunnerTypePart *part = RunnerPart(row->TypeCode());
                if (part && part->GroupWiring[pass])
                    part->GroupWiring[pass](this, owner ? owner->Self() : nullptr, row, object);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                AddMessage(row->ID(), QStringLiteral("%1: ошибка подключения").arg(row->GetDisplayText()), msgError,
                           QString::fromUtf8(e.what()));
            }
        }
    }
}

// Called from the destroy hooks of containers, forms and modules. It drops the group's table
// entries and deletes no object. A container inside a form has its own group and its own hook, so
// its entries are not touched by the form's.
void TTaskRuntime::ForgetGroup(int id)
{
    if (!m_task || m_clearing)
        return;
    // The IDs are gathered first, because erasing from the map while walking it would invalidate
    // the loop's position.
    QList<int> keys;
    for (const auto &[key, entry] : m_objects)
        if (entry.GroupID == id)
            keys << key;
    for (int key : keys) {
        // The data source entry is keyed by the data set's pointer, which is read from the object
        // entry, so it has to go before that entry is erased.
        if (auto *ds = qobject_cast<TTaskDataSet *>(m_objects[key].Object.data()))
            m_dataSources.erase(ds);
        m_objects.erase(key);
    }
    m_cascade->MakeGraph();
}

// Gathers the IDs of the objects that a given object reads, by walking its bind items, run
// conditions, collections and class-typed properties. Event lists are skipped: they name objects
// to be called, not values to be read. The depth limit ends the walk where properties lead back to
// each other. Counting from 0 at the object, a bind list held in a property is at depth 1 and its
// items at depth 2.
void CollectReadObjects(const QObject *object, QSet<int> &ids, int depth)
{
    if (!object || depth > 8 || qobject_cast<const TTaskEvents *>(object))
        return;
    if (auto *bind = qobject_cast<const TBaseBindItem *>(object); bind && bind->ObjectID() != 0)
        ids.insert(bind->ObjectID());
    else if (auto *condition = qobject_cast<const TRunConditionItem *>(object); condition && condition->ObjectID() != 0)
        ids.insert(condition->ObjectID());
    if (auto *collection = qobject_cast<const TCollection *>(object)) {
        for (int i = 0; i < collection->Count(); ++i)
            CollectReadObjects(collection->Items(i), ids, depth + 1);
        // For a collection the items alone are walked; its own properties are not.
        return;
    }
    for (const TPropInfo &prop : GetPropList(object))
        if (prop.Kind() == tkClass)
            CollectReadObjects(GetObjectProp(object, prop), ids, depth + 1);
}

// Returns the group's IDs in wiring order. Say 10, 20 and 30 are in the group and filter 10 reads
// 30: placing 10 first places 30, so the result is 30, 10, 20. If 10 and 20 read each other,
// placing 10 starts 20, which finds 10 already under way, and the result is 20, 10.
QList<int> TTaskRuntime::WiringOrder(int groupId) const
{
    QList<int> ids;
    for (const auto &[id, entry] : m_objects)
        if (entry.GroupID == groupId)
            ids << id;
    // the objects that load something in the second pass (filters) come after the objects of the group they read
    std::map<int, QList<int>> reads;
    for (int id : ids) {
        const TCrtObject &entry = m_objects.at(id);
        const TRunnerTypePart *part = RunnerPart(entry.Row->TypeCode());
        if (!entry.Object || !part || !part->GroupWiring[2])
            continue;
        QSet<int> found;
        CollectReadObjects(entry.Object, found, 0);
        // An object's reference to itself and references to other groups put no demand on the
        // order inside this group.
        for (int read : found)
            if (read != id)
                if (auto it = m_objects.find(read); it != m_objects.end() && it->second.GroupID == groupId)
                    reads[id] << read;
    }
    if (reads.empty())
        return ids;
    // depth first in ID order; an object met again while its own reads are placed (a circle) keeps its place
    QList<int> order;
    QSet<int> placed, placing;
    std::function<void(int)> place = [&](int id) {
        if (placed.contains(id) || placing.contains(id))
            return;
        placing.insert(id);
        if (auto it = reads.find(id); it != reads.end()) {
            QList<int> first = it->second;
            // A set has no fixed order; sorting makes the wiring order the same on every run.
            std::sort(first.begin(), first.end());
            for (int read : first)
                place(read);
        }
        placing.remove(id);
        placed.insert(id);
        order << id;
    };
    for (int id : ids)
        place(id);
    return order;
}

// ---- look-ups ----

TTaskCollectionObject *TTaskRuntime::FindObjectRow(const QObject *object) const
{
    // Without this test a null sender would match the first entry whose object has been destroyed,
    // and messages would be filed under the wrong row.
    if (!object)
        return nullptr;
    for (const auto &[id, entry] : m_objects)
        if (entry.Object == object)
            return entry.Row;
    return nullptr;
}

TTaskRuntime::TBound TTaskRuntime::Resolve(QObject *sender, int objectId, TBoundUse use, int onlyType,
                                           const QMetaObject *as)
{
    // The result tells the outcomes apart: no row, a row of another type, a row without a live
    // object, an object of the wrong class, or a usable object. Object is set in the last case
    // alone, so callers can test just that field.
    TBound bound;
    bound.Row = m_task ? m_task->Objects()->FindByID(objectId) : nullptr;
    // No message is added for another type; the flag leaves it to the caller to decide whether
    // that matters.
    if (bound.Row && onlyType != obtNone && bound.Row->TypeCode() != onlyType) {
        bound.OtherType = true;
        return bound;
    }
    QObject *object = bound.Row ? LiveObject(objectId) : nullptr;
    // A placeholder stands in for an object whose type could not be made, so it is treated as not
    // created.
    if (object && IsTaskPlaceholder(object))
        object = nullptr;
    if (!object) {
        // Value reports a missing object whether or not the row exists. Call reports a missing row
        // as missing and a known row as not created. Quiet is silent for a missing row but still
        // reports a known row that is not created.
        if (use == TBoundUse::Value || (!bound.Row && use == TBoundUse::Call))
            ReportMissingObject(sender, objectId);
        else if (bound.Row)
            ReportNotCreated(sender, bound.Row);
        return bound;
    }
    if (!IsOfRowClass(bound.Row, object) || (as && !object->metaObject()->inherits(as))) {
        ReportWrongClass(bound.Row);
        bound.WrongClass = true;
        return bound;
    }
    bound.Object = object;
    return bound;
}

// ID 0 means the host's current session. An ID that cannot be resolved is reported and falls back
// to that same session, so the result is null only if the host or its session is absent.
TDbSession *TTaskRuntime::GetTaskSession(QObject *sender, int sessionId)
{
    TDbSession *current = m_host ? m_host->Session() : nullptr;
    if (sessionId == 0)
        return current;
    QObject *session = Resolve(sender, sessionId, TBoundUse::Value, obtNone, &TTaskSession::staticMetaObject).Object;
    // The cast needs no check of its own, because Resolve has compared the object with the class
    // passed to it.
    return session ? static_cast<TTaskSession *>(session) : current;
}

TDataSource *TTaskRuntime::GetDataSource(QObject *sender, int dataSetId)
{
    if (dataSetId == 0)
        return nullptr;
    const TBound bound = Resolve(sender, dataSetId, TBoundUse::Quiet, obtDataSet, &TTaskDataSet::staticMetaObject);
    if (!bound.Object)
        return nullptr;
    auto it = m_dataSources.find(static_cast<TTaskDataSet *>(bound.Object));
    // The data set is live but was not given a source by WireDataSet; the message is filed under
    // the data set, not under the sender.
    if (it == m_dataSources.end()) {
        AddMessage(dataSetId, QStringLiteral("%1:  не найден DataSource").arg(bound.Row->GetDisplayText()), msgError,
                   QString());
        return nullptr;
    }
    return it->second;
}

QObject *TTaskRuntime::GetPopupMenu(QObject *sender, int popupMenuId)
{
    if (popupMenuId == 0)
        return nullptr;
    return Resolve(sender, popupMenuId, TBoundUse::Quiet, obtPopupMenu).Object;
}

// True means that the object already exists and has been reported, so the caller must not create
// it again. An entry whose object has been destroyed does not count as existing.
bool TTaskRuntime::CheckNotCreated(int objectId)
{
    TTaskCollectionObject *row = m_task ? m_task->Objects()->FindByID(objectId) : nullptr;
    if (!row || !LiveObject(objectId))
        return false;
    AddMessage(row->ID(), QStringLiteral("Объект <%1> уже создан").arg(row->GetDisplayText()), msgError, QString());
    return true;
}

// The message is filed under the calling object, the place where the wrong call is configured. A
// sender that is not in the table, or null, gives no message.
void TTaskRuntime::ReportNotCreated(QObject *sender, const TTaskCollectionObject *target)
{
    TTaskCollectionObject *own = FindObjectRow(sender);
    if (!own || !target)
        return;
    AddMessage(own->ID(),
               QStringLiteral("%1:  Попытка вызвать объект <%2>, который не создан")
                   .arg(own->GetDisplayText(), target->GetDisplayText()),
               msgError, QString());
}

void TTaskRuntime::ReportMissingObject(QObject *sender, int id)
{
    TTaskCollectionObject *own = FindObjectRow(sender);
    if (!own)
        return;
    AddMessage(own->ID(), QStringLiteral("%1:  Вызов отсутствующего объекта [ID = %2]").arg(own->GetDisplayText()).arg(id),
               msgError, QString());
}

// Filed under the row whose object has the wrong class, not under the object that asked for it.
void TTaskRuntime::ReportWrongClass(const TTaskCollectionObject *row)
{
    if (!row)
        return;
    AddMessage(row->ID(), QStringLiteral("Ошибка приобразования к <%1> [ID = %2]").arg(RuntimeClassText(row)).arg(row->ID()),
               msgError, QString());
}

// ---- commands ----

void TTaskRuntime::ObjectCommand(QObject *sender, int objectId, bool &cancel, QString &function)
{
    // Events can still arrive after Clear or while objects are being destroyed; without a task
    // there is no row to look up.
    if (!m_task || m_clearing)
        return;
    // an error of a command reaches the message dialog and stops the rest of the event's list
    struct TDepth {
        // A command may destroy the runtime, so the counter is reached through a weak pointer when
        // the scope ends.
        QPointer<TTaskRuntime> self;
        explicit TDepth(TTaskRuntime *r) : self(r) { ++r->m_commandDepth; }
        ~TDepth()
        {
            // Only the outermost command asks for the settling. If a command at depth 1 shows a
            // form whose event runs another command at depth 2, the inner one leaves the count at
            // 1 and does nothing; the outer one brings it to 0 and queues the call. The queued
            // flag keeps several commands of one event from queuing it more than once.
            if (!self || --self->m_commandDepth > 0 || self->m_settleQueued || self->m_mode != TBuildMode::Run)
                return;
            // the event's other commands run first: the question comes when the whole action has ended
            self->m_settleQueued = true;
            QMetaObject::invokeMethod(self, [r = self] { if (r) r->SettleActionWrites(); }, Qt::QueuedConnection);
        }
    } depth(this);
    try {
        Dispatch(sender, objectId, cancel, function);
    } catch (const EAbort &) {
        // An abort is a deliberate stop: it cancels the rest of the event without a message.
        cancel = true;
    } catch (const std::exception &e) {
        cancel = true;
        // Looked up afresh, because the failed command may have cleared the task; the message is
        // then worded without the object's name.
        TTaskCollectionObject *row = m_task ? m_task->Objects()->FindByID(objectId) : nullptr;
        // a refusal of the database is said in Russian, its own words go to the details
        QString details = QString::fromUtf8(e.what());
        const QString why = dynamic_cast<const EDbError *>(&e) ? ErrorText(e, details) : QString();
        const QString what = row ? QStringLiteral("%1: ошибка команды \"%2\"").arg(row->GetDisplayText(), function)
                                 : QStringLiteral("Ошибка команды \"%1\"").arg(function);
        // The database text is added to the headline only when it says more than the details do,
        // so the same words are not shown twice.
        AddMessage(objectId, why.isEmpty() || why == details ? what : what + QStringLiteral("\n") + why, msgError, details);
    }
}

// Gathers the host's session, the task's own session objects and the sessions its data sets use. A
// session shared by several data sets appears once for each of them.
QList<TDbSession *> TTaskRuntime::WritingSessions() const
{
    QList<TDbSession *> out;
    if (m_host && m_host->Session())
        out << m_host->Session();
    for (const auto &[id, entry] : m_objects) {
        if (auto *s = qobject_cast<TDbSession *>(entry.Object))
            out << s;
        else if (auto *ds = qobject_cast<TDbDataSet *>(entry.Object); ds && ds->Session())
            out << ds->Session();
    }
    return out;
}

void TTaskRuntime::SettleActionWrites()
{
    // Lowered before anything else. If a command is still running, the return below drops this
    // call, and that command can queue a new one when it ends.
    m_settleQueued = false;
    // a command still running (a modal form it showed) asks when it ends
    if (m_commandDepth > 0 || !m_task || m_clearing)
        return;
    // Runs from the event loop, through which an exception must not pass, so whatever is raised
    // goes to the common handler here.
    try {
        SettleWritesAfterAction(WritingSessions());
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// Finds the receiver of a command and hands it the word. Exceptions are left to ObjectCommand,
// which turns them into messages and cancels the event.
void TTaskRuntime::Dispatch(QObject *sender, int objectId, bool &cancel, const QString &function)
{
    TTaskCollectionObject *row = m_task->Objects()->FindByID(objectId);
    if (!row) {
        if (TTaskCollectionObject *own = FindObjectRow(sender))
            AddMessage(own->ID(),
                       QStringLiteral("Вызов отсутствующего объекта [ID = %1] из <%2> (%3)")
                           .arg(objectId)
                           .arg(own->Caption(), function),
                       msgError, QString());
        return;
    }
    // Root, form and module commands are handled before the look-up of a live object, because
    // "Create" is sent precisely when the form or module does not exist yet.
    switch (row->TypeCode()) {
    case obtRoot:
        if (m_root)
            m_root->CallFunction(function, cancel);
        return;
    case obtForm:
        CommandForm(row, cancel, function);
        return;
    case obtModule:
        CommandModule(row, function);
        return;
    default:
        break;
    }
    // Whatever kept the object from being found has been reported by Resolve already.
    QObject *object = Resolve(sender, objectId, TBoundUse::Call).Object;
    if (!object)
        return;
    // what only the window offers (a data set's legend and field service), then what a type's layer does
    // with a word itself (a report shown with the task's data sets), else the object answers for itself;
    // controls and panels take none
    if (auto *ds = qobject_cast<TTaskDataSet *>(object); ds && m_frame && m_frame->DataSetCommand(sender, ds, objectId, function))
        return;
    if (const TRunnerTypePart *part = RunnerPart(row->TypeCode()); part && part->Command) {
        if (!part->Command(object, function, cancel))
            ReportWrongClass(row);
        return;
    }
    // An object that does not implement ITaskObject ignores the command without a message.
    if (auto *answering = dynamic_cast<ITaskObject *>(object))
        answering->CallFunction(function, cancel);
}

// A type without a registered class, or whose class has no meta-object, passes: there is nothing
// to compare with. Derived classes pass as well.
bool TTaskRuntime::IsOfRowClass(const TTaskCollectionObject *row, const QObject *object)
{
    const TRegisteredClass *cls = ObjectTypeClass(row->TypeCode());
    return !cls || !cls->MetaObject || object->metaObject()->inherits(cls->MetaObject);
}

void TTaskRuntime::CommandForm(TTaskCollectionObject *row, bool &cancel, const QString &function)
{
    // "Create" covers the form's whole life: it is made, opened, freed, and its destroy events are
    // fired before the command returns. If the form exists already, CheckNotCreated reports it and
    // the code below finds no matching word.
    if (function == QLatin1String("Create") && !CheckNotCreated(row->ID())) {
        // the form's own list is gone when the destroy events fire: they go from a copy
        std::unique_ptr<TTaskEvents> copy(new TTaskEvents(nullptr));
        int modalResult = 0;
        QObject *object = CreateTaskObject(m_surface, nullptr, row, Sink(), m_task);
        auto *form = qobject_cast<TTaskForm *>(object);
        // the form goes on every path, also when a handler raises (unless the task went with it)
        auto freeObject = [](QPointer<QObject> *o) {
            if (*o) {
                if (TComponent *c = AsComponent(o->data()))
                    Free(c);
                else
                    delete o->data();
            }
            delete o;
        };
        // The holder keeps a weak pointer on the heap rather than the object itself, so if the
        // form is destroyed by someone else while it is open, the clean-up finds null and does not
        // free it twice.
        std::unique_ptr<QPointer<QObject>, decltype(freeObject)> holder(new QPointer<QObject>(object), freeObject);
        if (form) {
            EnterObject(row->ID(), row->ID(), row, form);
            for (int i = 0; i < form->Events()->Count(); ++i) {
                TTaskEvent *e = copy->Add();
                e->SetType(form->Events()->GetItem(i)->Type());
                e->SetObjectID(form->Events()->GetItem(i)->ObjectID());
                e->SetFunction(form->Events()->GetItem(i)->Function());
            }
            QPointer<TTaskRuntime> self(this);
            // All hooks are set before Open is called, since the form's container and objects are
            // built through them.
            form->OnCreateObjects = [self](QObject *sender) {
                if (auto *f = qobject_cast<TTaskForm *>(sender); self && f)
                    self->BuildContainer(f, nullptr, f->OID());
            };
            // a transaction the form's sessions hold before it opens belongs to the page, which asks about it
            auto openBefore = std::make_shared<QList<TDbSession *>>();
            // The data sets are known only after WireGroup, so the sessions in transaction are
            // noted right after it. The shared list carries them to the close check, which runs in
            // another callback.
            form->OnLoadObjects = [self, openBefore](QObject *sender) {
                if (auto *f = qobject_cast<TTaskForm *>(sender); self && f) {
                    self->WireGroup(f, f, f->OID());
                    *openBefore = SessionsInTransaction(self->FormDataSets(f->OID()));
                }
            };
            // whichever way the form closes, what was typed into it is saved, dropped, or the form stays
            form->OnCloseCheck = [self, openBefore](TTaskForm *f) {
                return !self ||
                       SettleUnsavedWork(UnsavedWorkOf(self->FormDataSets(f->OID()), *openBefore),
                                         QStringLiteral("Данные формы <%1> были изменены. Выберите:\nДа - сохранить и закрыть;\n"
                                                        "Нет - отменить и закрыть;\nОтмена - не закрывать;")
                                             .arg(f->Caption()));
            };
            form->OnObjectDestroy = [self](QObject *sender) {
                if (auto *f = qobject_cast<TTaskForm *>(sender); self && f)
                    self->ForgetGroup(f->OID());
            };
            form->OnDefaultChanged = DefaultsCallback();
            auto *popup = new TTaskPopupMenu(form);
            popup->SetImages(GetImageList(16));
            popup->OnPopup = [self](QObject *sender) {
                if (self && self->m_frame)
                    self->m_frame->BuildFramePopup(sender);
            };
            form->SetPopupMenu(popup);
            QPointer<TTaskForm> alive(form);
            form->Open();
            // the page went while the form was open: the form, its events and maybe this runtime with it
            if (!alive || !self)
                return;
            // Read while the form still exists; it is freed a few lines below.
            modalResult = form->ModalResult();
            // Closing the form with Cancel also stops the remaining commands of the event that
            // opened it.
            if (modalResult == mrCancel)
                cancel = true;
        } else if (object) {
            ReportWrongClass(row);
        }
        // free the form now; its destroy hook forgets its group
        holder.reset();
        // Other results fire neither event. The sender is null, since the form is gone, so a
        // missing target of these events is not filed under any object.
        if (modalResult == mrOk)
            FireTaskEvent(nullptr, copy.get(), etDestroyOK, Sink());
        else if (modalResult == mrCancel)
            FireTaskEvent(nullptr, copy.get(), etDestroyCancel, Sink());
        return;
    }
    auto *form = qobject_cast<TTaskForm *>(LiveObject(row->ID()));
    if (!form)
        return;
    // The result set here is what the waiting "Create" command reads after Open returns: mrOk
    // leads to the etDestroyOK events, mrCancel to etDestroyCancel and to a cancelled caller.
    if (function == QLatin1String("CloseOK")) {
        form->Close();
        form->SetModalResult(mrOk);
    } else if (function == QLatin1String("CloseCancel")) {
        form->Close();
        form->SetModalResult(mrCancel);
    }
}

// Lists the data sets whose edits belong to a form, without duplicates: those standing under it at
// any depth, and those shown by its controls though they stand elsewhere.
QList<TDataSet *> TTaskRuntime::FormDataSets(int formId) const
{
    QList<TDataSet *> out;
    const auto add = [&out](QObject *o) {
        if (auto *ds = qobject_cast<TTaskDataSet *>(o); ds && !out.contains(ds))
            out << ds;
    };
    if (!m_task)
        return out;
    for (const auto &[id, entry] : m_objects) {
        // under the form at any depth (its container's group too)
        const TTaskCollectionObject *row = entry.Row;
        // Climbs the parent rows until the form is met or the top is passed. With a grid 30 in
        // panel 20 on form 10, the walk goes 30, 20, 10 and stops there. The counter keeps a
        // circle of parents from looping without end.
        for (int guard = 0; row && row->ID() != formId && guard < 10000; ++guard)
            row = row->FK_ID() ? m_task->Objects()->FindByID(row->FK_ID()) : nullptr;
        if (!row || !entry.Object || entry.Object == LiveObject(formId))
            continue;
        add(entry.Object);
        // A control may show a data set that lies outside the form. What is typed through the form
        // lands there too, so that data set is included.
        const QVariant shown = entry.Object->property("DataSetID");
        if (shown.isValid() && shown.toInt() != 0)
            add(LiveObject(shown.toInt()));
    }
    return out;
}

// Unlike a form, a module stays alive after "Create" returns, until "Destroy" is sent or its
// owner, the surface, goes.
void TTaskRuntime::CommandModule(TTaskCollectionObject *row, const QString &function)
{
    if (function == QLatin1String("Create")) {
        if (CheckNotCreated(row->ID()))
            return;
        QObject *object = CreateTaskObject(m_surface, nullptr, row, Sink(), m_task);
        if (auto *module = qobject_cast<TTaskModule *>(object)) {
            EnterObject(row->ID(), row->ID(), row, module);
            QPointer<TTaskRuntime> self(this);
            // Both hooks are set before Open: one builds and wires the module's objects as its own
            // group, the other takes that group out of the table when the module is destroyed.
            module->OnLoadObjects = [self](QObject *sender) {
                if (auto *m = qobject_cast<TTaskModule *>(sender); self && m)
                    self->WireGroup(m, m, m->OID());
            };
            module->OnObjectDestroy = [self](QObject *sender) {
                if (auto *m = qobject_cast<TTaskModule *>(sender); self && m)
                    self->ForgetGroup(m->OID());
            };
            module->Open();
        } else if (object) {
            ReportWrongClass(row);
        }
    } else if (function == QLatin1String("Destroy")) {
        DestroyModule(row);
    }
}

// Frees the module, whose destroy hook takes its group out of the table. Without a table entry
// there is nothing to free, and a message says so.
void TTaskRuntime::DestroyModule(const TTaskCollectionObject *row)
{
    auto it = m_objects.find(row->ID());
    if (it == m_objects.end()) {
        AddMessage(row->ID(), QStringLiteral("Удаляемый объект <%1> отсутствует").arg(row->GetDisplayText()), msgError,
                   QString());
        return;
    }
    if (QObject *object = it->second.Object) {
        if (TComponent *c = AsComponent(object))
            Free(c);
        else
            delete object;
    }
    // Erased by ID and not through the iterator found above: the destroy hook may have removed the
    // entry already, which makes that iterator invalid, while erasing an absent ID does nothing.
    m_objects.erase(row->ID());
}

} // namespace kv
