// The task designer's side of the design surface: the live objects of a form, the root or a frame built on
// it from their rows, and what the window does with everything the surface reports. Every change of the
// task is made here, on the rows and in ObjectMap; the surface only shows and reports.
#include "designer/TaskDesigner.h"

#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "designer/DesignFrame.h"
#include "designer/Palette.h"
#include "designer/StatusButtonsDialog.h"
#include "designer/SurfaceGridColumns.h"
#include "foundation/Guards.h"
#include "foundation/Host.h"
#include "inspector/ClassInspector.h"
#include "platform/core/Published.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WindowLock.h"
#include "runner/TaskRuntime.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QSet>
#include <QTimer>

namespace kv {

namespace {

// The palette type of a live object's class; 0 off the palette.
int SurfaceTypeOf(QObject *object) { return object ? PaletteTypeOfClass(kv::ClassName(object)) : 0; }

bool IsToolBarFilter(QObject *c)
{
    return qobject_cast<TTaskFilterComboBox *>(c) || qobject_cast<TTaskFilterDateTime *>(c) ||
           qobject_cast<TTaskFilterMonthYear *>(c) || qobject_cast<TTaskFilterCheckBox *>(c) ||
           qobject_cast<TTaskFilterEdit *>(c);
}

} // namespace

TDesignFrame *TTaskDesignerDialog::Surface() const { return qobject_cast<TDesignFrame *>(EditorFrame); }

void TTaskDesignerDialog::BuildDesignSurface(TTaskCollectionObject *editorRoot)
{
    auto *frame = Create<TDesignFrame>(this);
    frame->Task = Task;
    SetupControl(frame, QStringLiteral("DesignFrame"), CenterPanel, alClient);
    frame->OnModified = [this](QObject *s, QObject *o, TModifiedType k, bool &a) { DesignModified(s, o, k, a); };
    frame->OnAfterDelete = [this](QObject *s) { DesignAfterDelete(s); };
    frame->OnAfterSelect = [this](QObject *s) { DesignAfterSelect(s); };
    frame->OnDragOver = [this](QObject *s, QObject *src, int x, int y, TDragState st, bool &a) {
        DesignDragOver(s, src, x, y, st, a);
    };
    frame->OnDragInsert = [this](QObject *s, QObject *c, bool &a) { DesignDragInsert(s, c, a); };
    frame->OnCanModify = [this](QObject *s, QObject *c, bool &a, int k) { CanModifyComponent(s, c, a, k); };
    frame->OnGetComponentHint = [this](QObject *s, QObject *c, QString &h, bool &sh) { GetComponentHint(s, c, h, sh); };
    frame->OnGetComponentName = [this](QObject *s, QObject *c, QString &n) { GetComponentName(s, c, n); };
    // the class chosen on the palette is what a click on the surface inserts
    frame->Designer->InsertClass = [] { return ObjectTypeClassName(DesignerManager()->DroppingType()); };
    frame->Designer->InsertDone = [] { DesignerManager()->Reset(); };
    EditorFrame = frame;

    DesignRoot = frame->CreateObject(editorRoot);
    ObjectMap.clear();
    m_builtText.clear();
    if (!DesignRoot)
        return;
    // the root fills the task's page when it runs, and the surface here; below its stored size the surface
    // scrolls rather than squeezes it
    if (editorRoot->TypeCode() == obtRoot) {
        frame->Surface->SetLeastClientSize(DesignRoot->Widget()->size());
        DesignRoot->SetAlign(alClient);
    }
    MapObject(DesignRoot->Widget(), editorRoot);
    {
        TLockWindowUpdate lock(DesignRoot->Widget());
        CreateChildren(DesignRoot, editorRoot->ID());
    }
    for (const auto &[object, row] : ObjectMap) {
        if (row->TypeCode() == obtToolBar)
            if (auto *bar = qobject_cast<TTaskToolBar *>(object))
                bar->ArrangeObjects();
        if (auto *grid = qobject_cast<TTaskDBGrid *>(object))
            ShowBoundColumns(grid, Task);
    }
    frame->Activate(DesignRoot);
    // what each object looks like once laid out on the surface: written back only when it changes from this
    for (const auto &[object, row] : ObjectMap)
        if (IsDesignedType(row->TypeCode()))
            m_builtText[object] = TaskObjectToText(object, row->TypeCode());
}

void TTaskDesignerDialog::CreateChildren(TComponent *parent, int parentId)
{
    // the runtime's design mode on the designed root: the objects made and placed from their rows, each owned
    // by the root, with no sink, nothing wired, fired or opened
    DesignRoot->SetDesigning(true);
    TTaskRuntime runtime(HostOf(this));
    runtime.SetTask(Task);
    runtime.Build(DesignRoot, parent, parentId);
    for (const auto &[id, entry] : runtime.Objects())
        if (entry.Object)
            MapObject(entry.Object, entry.Row);
}

QObject *TTaskDesignerDialog::GetTaskObject(QObject *component) const
{
    if (auto *action = qobject_cast<TTaskAction *>(component))
        return action->ClientCount() > 0 ? action->Control() : nullptr;
    if (auto *button = qobject_cast<TTaskToolButton *>(component))
        return button->Action() ? button->Action()->Self() : nullptr;
    if (auto *button = qobject_cast<TTaskStatusButton *>(component))
        return button->Action() ? button->Action()->Self() : nullptr;
    if (auto *item = qobject_cast<TMenuItem *>(component))
        return item->Action() ? item->Action()->Self() : nullptr;
    return component;
}

void TTaskDesignerDialog::MapObject(QObject *object, TTaskCollectionObject *row)
{
    ObjectMap[object] = row;
    if (IsDesignedType(row->TypeCode()))
        m_builtText[object] = TaskObjectToText(object, row->TypeCode());
    // a pair never outlives its object
    connect(object, &QObject::destroyed, &m_surfaceContext, [this, object, row] {
        if (auto it = ObjectMap.find(object); it != ObjectMap.end() && it->second == row)
            ObjectMap.erase(it);
        m_builtText.erase(object);
    });
}

bool TTaskDesignerDialog::UnchangedOnSurface(QObject *object, const QString &text)
{
    // an object nobody changed keeps its row's own text, whatever form that text has; once written, its row
    // follows it
    auto it = m_builtText.find(object);
    if (it == m_builtText.end())
        return false;
    if (it->second == text)
        return true;
    m_builtText.erase(it);
    return false;
}

TTaskCollectionObject *TTaskDesignerDialog::MappedRow(QObject *component) const
{
    auto it = ObjectMap.find(component);
    return it == ObjectMap.end() ? nullptr : it->second;
}

QObject *TTaskDesignerDialog::SurfaceObject(QObject *component) const
{
    // a tool or status button, or a menu item, stands for its action
    if (qobject_cast<TTaskToolButton *>(component) || qobject_cast<TTaskStatusButton *>(component) ||
        qobject_cast<TMenuItem *>(component))
        if (QObject *action = GetTaskObject(component))
            return action;
    return component;
}

bool TTaskDesignerDialog::AskNewObjectName(int type, QString &name)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    auto *d = new TCreateDialog(this, QStringLiteral("Наименование объекта"), QStringLiteral("CreateNameObject"));
    struct TFreeNameDialog {
        TCreateDialog *d;
        ~TFreeNameDialog() { Free(d); }
    } freeDialog{d};
    d->Label->SetCaption(QStringLiteral("Наименование:"));
    d->UpperFirst = false;
    d->Edit->SetText(info ? info->PaletteCaption : QString());
    if (!d->Execute(false))
        return false;
    name = d->Edit->Text();
    return true;
}

void TTaskDesignerDialog::ForgetRows(int id)
{
    // every row of the subtree: their pairs go, and their live objects are freed once the surface is done
    TTaskCollectionObjects *rows = Task->Objects();
    QSet<const TTaskCollectionObject *> gone;
    if (TTaskCollectionObject *row = rows->FindByID(id))
        gone.insert(row);
    rows->CollectChildren(id);
    for (TTaskCollectionObject *row : rows->WorkList())
        gone.insert(row);
    for (auto it = ObjectMap.begin(); it != ObjectMap.end();) {
        if (gone.contains(it->second)) {
            m_surfaceOrphans.push_back(it->first);
            it = ObjectMap.erase(it);
        } else
            ++it;
    }
    if (InspectedObject && !ObjectMap.count(InspectedObject)) {
        InspectedObject = nullptr;
        ClassInspector->Load(nullptr);
    }
}

void TTaskDesignerDialog::DesignModified(QObject *, QObject *component, TModifiedType kind, bool &accept)
{
    TDesignFrame *frame = Surface();
    if (!frame)
        return;
    TzFormDesigner *d = frame->Designer;
    switch (kind) {
    case mtInsert: {
        const int type = DesignerManager()->DroppingType();
        if (type == 0 || ObjectTypeClassName(type).isEmpty())
            return;
        // an object without a known container would stand at the top, where only forms and modules may
        TTaskCollectionObject *container = MappedRow(frame->GetActiveContainer() ? frame->GetActiveContainer()->Widget()
                                                                                   : nullptr);
        if (!container) {
            accept = false;
            return;
        }
        QString name;
        if (!AskNewObjectName(type, name)) {
            accept = false;
            return;
        }
        TTaskCollectionObject *row = AddObjectRow(type, container->ID(), name);
        if (!row) {
            accept = false;
            return;
        }
        const int id = row->ID();
        if (component->metaObject()->indexOfProperty("Caption") >= 0)
            component->setProperty("Caption", name);
        row->SetXML(TaskObjectToText(component, type));
        if (TComponent *c = AsComponent(component))
            c->SetName(row->GetClassName());
        FillTree();
        MapObject(component, row);
        ShowObjectCaption(row);
        TBusy quiet(TreeEventsEnabled, false);
        SelectObject(id);
        SaveSelectedObject(id);
        InspectedObject = component;
        ClassInspector->Load(component, ObjectPropertyList(type), QString());
        return;
    }
    case mtDelete: {
        QList<QObject *> selected;
        for (int i = 0; i < d->GetSelCount(); ++i)
            selected << d->GetSel(i);
        if (selected.size() == 1) {
            TTaskCollectionObject *row = MappedRow(SurfaceObject(selected.first()));
            if (!row || !Task->Objects()->FindByID(row->ID()))
                return;
            if (HostMessageBox(Host(), QStringLiteral("Удалить объект <%1>").arg(row->Caption()), QString(),
                               TBoxIcon::Question, TBoxButtons::YesNo) != mrYes) {
                accept = false;
                return;
            }
            const int id = row->ID();
            ForgetRows(id);
            Task->Objects()->DeleteObject(id);
            return;
        }
        if (selected.size() > 1) {
            if (HostMessageBox(Host(), QStringLiteral("Удалить выделенные объекты"), QString(), TBoxIcon::Question,
                               TBoxButtons::YesNo) != mrYes) {
                accept = false;
                return;
            }
            QList<int> ids;
            for (QObject *c : selected)
                if (TTaskCollectionObject *row = MappedRow(SurfaceObject(c)))
                    ids << row->ID();
            for (int id : ids)
                if (Task->Objects()->FindByID(id)) {
                    ForgetRows(id);
                    Task->Objects()->DeleteObject(id);
                }
        }
        return;
    }
    case mtEdit: {
        if (d->GetSelCount() > 0) {
            // a control dragged into another container: its row goes under that container's object
            bool moved = false;
            int first = 0;
            for (int i = 0; i < d->GetSelCount(); ++i)
                if (QObject *c = d->GetSel(i))
                    if (TTaskCollectionObject *row = MappedRow(c)) {
                        if (FollowSurfaceParent(c, row) && !moved) {
                            moved = true;
                            first = row->ID();
                        }
                        StoreObjectXML(c, row);
                    }
            if (moved) {
                FillTree();
                TBusy quiet(TreeEventsEnabled, false);
                SelectObject(first);
            }
        } else if (DesignRoot) {
            if (TTaskCollectionObject *row = MappedRow(DesignRoot->Widget()))
                StoreObjectXML(DesignRoot->Widget(), row);
        }
        UpdateXML();
        ClassInspector->Refresh();
        return;
    }
    case mtDouble:
        if (TTaskCollectionObject *row = MappedRow(component); row && row->TypeCode() == obtAnalytic) {
            EditorRootID = 0;
            // the centre is rebuilt once the surface's double click is over: the surface goes with it
            QTimer::singleShot(0, this, [this] { TreeViewChange(TreeView->Selected()); });
        }
        return;
    }
}

void TTaskDesignerDialog::DesignAfterDelete(QObject *)
{
    // what the surface did not free with the selection (objects of removed rows elsewhere on it)
    std::vector<QPointer<QObject>> orphans;
    orphans.swap(m_surfaceOrphans);
    for (const QPointer<QObject> &o : orphans)
        if (o)
            if (TComponent *c = AsComponent(o.data()))
                Free(c);
    // the editor root is selected again; the surface stays (it is not rebuilt under its own event, also not
    // after an insertion asked for a rebuild at the next selection)
    const TTaskCollectionObject *root = DesignRoot ? MappedRow(DesignRoot->Widget()) : nullptr;
    const int rootId = EditorRootID ? EditorRootID : root ? root->ID() : 0;
    FillTree();
    TBusy quiet(TreeEventsEnabled, false);
    SelectObject(rootId);
}

void TTaskDesignerDialog::DesignAfterSelect(QObject *)
{
    // the objects selected before are still there: what was typed for them is theirs
    TakeInspectorEdit();
    TDesignFrame *frame = Surface();
    if (!frame || !TreeEventsEnabled || ObjectMap.empty())
        return;
    TzFormDesigner *d = frame->Designer;
    std::vector<TListObjects> list;
    TTaskCollectionObject *current = nullptr;
    if (d->GetSelCount() > 0) {
        for (int i = 0; i < d->GetSelCount(); ++i) {
            QObject *c = SurfaceObject(d->GetSel(i));
            TTaskCollectionObject *row = MappedRow(c);
            if (!row)
                continue;
            if (!current)
                current = row;
            if (row->TypeCode() != obtRoot && IsDesignedType(row->TypeCode()))
                list.push_back({c, ObjectPropertyList(row->TypeCode()), QString()});
        }
    } else if (DesignRoot) {
        if (TTaskCollectionObject *row = MappedRow(DesignRoot->Widget())) {
            current = row;
            if (row->TypeCode() == obtRoot || IsDesignedType(row->TypeCode()))
                list.push_back({DesignRoot->Widget(), ObjectPropertyList(row->TypeCode()), QString()});
        }
    }
    if (!current)
        return;
    ShowObjectCaption(current);
    TBusy quiet(TreeEventsEnabled, false);
    SelectObject(current->ID());
    SaveSelectedObject(current->ID());
    InspectedObject = list.empty() ? nullptr : list.front().Object;
    ClassInspector->Load(list);
}

bool TTaskDesignerDialog::FollowSurfaceParent(QObject *component, TTaskCollectionObject *row)
{
    auto *control = dynamic_cast<TControl *>(AsComponent(component));
    if (!control || row->TypeCode() == obtRoot)
        return false;
    for (TControl *p = control->Parent(); p; p = p->Parent())
        if (TTaskCollectionObject *parent = MappedRow(p->Widget())) {
            if (parent->ID() == row->FK_ID())
                return false;
            MoveRowUnder(row, parent->ID());
            return true;
        }
    return false;
}

bool TTaskDesignerDialog::CanDropOnSurface(int targetType, int tag) const
{
    if (targetType == 0 || tag == 0 || ObjectTypeClassName(tag).isEmpty())
        return false;
    if (ObjectTypeHas(targetType, &TObjectTypeInfo::LaysOutItsObjects) && !ObjectTypeHas(tag, &TObjectTypeInfo::Filter))
        return false;
    return CanPlaceObject(targetType, tag);
}

void TTaskDesignerDialog::DesignDragOver(QObject *, QObject *source, int, int, TDragState, bool &accept)
{
    accept = false;
    TDesignFrame *frame = Surface();
    if (!frame)
        return;
    int target = 0;
    QObject *under = frame->Designer->ControlAtMouse();
    if (under && frame->Designer->Target() && under != frame->Designer->Target()->Widget())
        target = SurfaceTypeOf(under);
    else if (DesignRoot)
        if (TTaskCollectionObject *row = MappedRow(DesignRoot->Widget()))
            target = row->TypeCode();
    // a control of the task dragged into another container, or the palette's class
    if (TTaskCollectionObject *moved = MappedRow(SurfaceObject(source))) {
        // a bar lays its own objects out: the object tree puts them there
        accept = !ObjectTypeHas(target, &TObjectTypeInfo::LaysOutItsObjects) && CanPlaceObject(target, moved->TypeCode());
        return;
    }
    const int type = DesignerManager()->DroppingType();
    accept = CanDropOnSurface(target, type);
    if (!accept && type != 0 && !ObjectTypeInfo(type)->Control) {
        // an object without a face goes into the form's data (DesignDragInsert)
        bool found = false;
        NearestHolder(NodeOfID(EditorRootID), type, found);
        accept = found;
    }
}

void TTaskDesignerDialog::DesignDragInsert(QObject *, QObject *component, bool &accept)
{
    TTaskCollectionObject *row = MappedRow(component);
    const int type = DesignerManager()->DroppingType();
    accept = CanDropOnSurface(row ? row->TypeCode() : 0, type);
    if (accept || type == 0)
        return;
    // an object without a face goes where the tree would put it for a click on the form: its data
    bool found = false;
    NearestHolder(NodeOfID(EditorRootID), type, found);
    if (found && !ObjectTypeInfo(type)->Control) {
        // once the surface's click is over: the placement rebuilds the centre, the surface with it
        QTimer::singleShot(0, this, [this, type] {
            if (DesignerManager()->DroppingType() == type)
                PlaceChosenObject(NodeOfID(EditorRootID));
        });
        return;
    }
    ShowStatus(QStringLiteral("Здесь не ставится. %1").arg(PlacementAdvice(type)));
}

void TTaskDesignerDialog::CanModifyComponent(QObject *, QObject *component, bool &accept, int kind)
{
    if (kind == 0 || kind == 1)
        if (qobject_cast<TTaskStatusButton *>(component) || qobject_cast<TTaskToolButton *>(component) ||
            qobject_cast<TTaskToolSeparator *>(component))
            accept = false;
    if (kind == 0 && IsToolBarFilter(component))
        if (auto *control = dynamic_cast<TControl *>(AsComponent(component)))
            accept = !dynamic_cast<TTaskToolBar *>(control->Parent());
}

// The row and palette entry of what a surface component stands for; false when the designer does not know it.
bool TTaskDesignerDialog::SurfaceEntry(QObject *component, QString &caption, QString &display, QString &className) const
{
    // an icon stands for its non-visual object, which has no other face on the surface
    auto *icon = qobject_cast<TComponentIcon *>(component);
    QObject *object = icon ? icon->Component() : GetTaskObject(component);
    TTaskCollectionObject *row = MappedRow(object);
    const int type = SurfaceTypeOf(object);
    if (!row || type == 0)
        return false;
    caption = row->Caption();
    display = ObjectTypeInfo(type)->PaletteCaption;
    className = kv::ClassName(object);
    return true;
}

void TTaskDesignerDialog::GetComponentHint(QObject *, QObject *component, QString &hint, bool &)
{
    QString caption, display, className;
    if (!SurfaceEntry(component, caption, display, className))
        return;
    hint = QStringLiteral("[%1]\n%2: %3").arg(caption, display, className);
    if (auto *control = dynamic_cast<TControl *>(AsComponent(component))) {
        hint = QStringLiteral("%1\nПоложение: (%2, %3)").arg(hint).arg(control->Left()).arg(control->Top());
        if (!qobject_cast<TComponentIcon *>(component))
            hint = QStringLiteral("%1\nРазмер: (%2, %3)").arg(hint).arg(control->Width()).arg(control->Height());
    }
}

void TTaskDesignerDialog::GetComponentName(QObject *, QObject *component, QString &name)
{
    QString caption, display, className;
    if (SurfaceEntry(component, caption, display, className))
        name = QStringLiteral("[%1]  %2: %3").arg(caption, display, className);
}

} // namespace kv
