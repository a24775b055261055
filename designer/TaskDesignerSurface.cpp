#include "designer/TaskDesignerSurface.h"

#include "designer/DesignedTask.h"
#include "designer/DesignerCentre.h"
#include "designer/DesignerDialogs.h"
#include "designer/DesignerWindow.h"

#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "controls/TaskPanels.h"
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

bool IsToolBarFilter(QObject *c) { return ObjectTypeHas(SurfaceTypeOf(c), &TObjectTypeInfo::Filter); }

} // namespace

TTaskDesignerSurface::TTaskDesignerSurface(TDesignerWindow &window, TDesignedTask &designed, TDesignerCentre &centre)
    : W(window), Designed(designed), Centre(centre)
{
}

void TTaskDesignerSurface::BuildDesignSurface(TTaskCollectionObject *editorRoot)
{
    auto *frame = Create<TDesignFrame>(&W.Window());
    frame->Task = Designed.Task();
    frame->TaskKey = Designed.Task()->ListID();
    SetupControl(frame, QStringLiteral("DesignFrame"), Centre.Panel(), alClient);
    frame->OnModified = [this](QObject *, QObject *o, TModifiedType k, bool &a) { DesignModified(o, k, a); };
    frame->OnAfterDelete = [this](QObject *) { DesignAfterDelete(); };
    frame->OnAfterSelect = [this](QObject *) { DesignAfterSelect(); };
    frame->OnDragOver = [this](QObject *, QObject *src, int, int, TDragState, bool &a) { DesignDragOver(src, a); };
    frame->OnDragInsert = [this](QObject *, QObject *c, bool &a) { DesignDragInsert(c, a); };
    frame->OnCanModify = [this](QObject *, QObject *c, bool &a, int k) { CanModifyComponent(c, a, k); };
    frame->OnGetComponentHint = [this](QObject *, QObject *c, QString &h, bool &) { GetComponentHint(c, h); };
    frame->OnGetComponentName = [this](QObject *, QObject *c, QString &n) { GetComponentName(c, n); };
    // the class chosen on the palette is what a click on the surface inserts
    frame->Designer->InsertClass = [] { return ObjectTypeClassName(DesignerManager()->DroppingType()); };
    frame->Designer->InsertDone = [] { DesignerManager()->Reset(); };
    Centre.EditorBuilt(frame);

    Centre.RootBuilt(frame->CreateObject(editorRoot));
    if (!Centre.DesignRoot())
        return;
    // the root fills the task's page when it runs: the surface shows it at that page's size
    frame->PlaceRoot(Centre.DesignRoot(), editorRoot->TypeCode() == obtRoot);
    Centre.Map(Centre.DesignRoot()->Widget(), editorRoot, false);
    {
        TLockWindowUpdate lock(Centre.DesignRoot()->Widget());
        CreateChildren(Centre.DesignRoot(), editorRoot->ID());
    }
    for (const auto &[object, row] : Centre.Objects()) {
        if (row->TypeCode() == obtToolBar)
            if (auto *bar = qobject_cast<TTaskToolBar *>(object))
                bar->ArrangeObjects();
        if (auto *grid = qobject_cast<TTaskDBGrid *>(object))
            ShowBoundColumns(grid, Designed.Task());
    }
    frame->Activate(Centre.DesignRoot());
    // the root as laid out on the surface: written back only when it changes from this; the other objects keep
    // theirs once a gesture may reach them
    Centre.KeepText(Centre.DesignRoot()->Widget());
    Centre.TakeWritten();
}

void TTaskDesignerSurface::CreateChildren(TComponent *parent, int parentId)
{
    // the runtime's design mode on the designed root: the objects made and placed from their rows, each owned
    // by the root, with no sink, nothing wired, fired or opened
    Centre.DesignRoot()->SetDesigning(true);
    TTaskRuntime runtime(HostOf(&W.Window()));
    runtime.SetTask(Designed.Task());
    runtime.Build(Centre.DesignRoot(), parent, parentId);
    for (const auto &[id, entry] : runtime.Objects())
        if (entry.Object)
            Centre.Map(entry.Object, entry.Row, false);
}

QObject *TTaskDesignerSurface::GetTaskObject(QObject *component) const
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

void TTaskDesignerSurface::StoreSelected()
{
    TDesignFrame *frame = Centre.Surface();
    if (!frame)
        return;
    TzFormDesigner *d = frame->Designer;
    std::vector<QObject *> objects;
    for (int i = 0; i < d->GetSelCount(); ++i)
        if (QObject *c = d->GetSel(i)) {
            objects.push_back(c);
            if (QObject *s = SurfaceObject(c); s != c)
                objects.push_back(s);
        }
    if (objects.empty() && Centre.DesignRoot())
        objects.push_back(Centre.DesignRoot()->Widget());
    for (QObject *c : objects)
        if (TTaskCollectionObject *row = Centre.RowOf(c)) {
            Centre.Store(c, row);
            // what stands inside follows a container's new size or alignment; untouched, it keeps its text
            for (QObject *inside : Centre.ObjectsInside(c))
                if (Centre.BuiltText(inside))
                    if (TTaskCollectionObject *r = Centre.RowOf(inside))
                        Centre.Store(inside, r);
        }
    SettleCentredBlocks();
}

QObject *TTaskDesignerSurface::SurfaceObject(QObject *component) const
{
    // a tool or status button, or a menu item, stands for its action
    if (qobject_cast<TTaskToolButton *>(component) || qobject_cast<TTaskStatusButton *>(component) ||
        qobject_cast<TMenuItem *>(component))
        if (QObject *action = GetTaskObject(component))
            return action;
    return component;
}

TTaskCollectionObject *TTaskDesignerSurface::SelectionRow(std::vector<TListObjects> &objects) const
{
    TDesignFrame *frame = Centre.Surface();
    if (!frame)
        return nullptr;
    TzFormDesigner *d = frame->Designer;
    TTaskCollectionObject *current = nullptr;
    if (d->GetSelCount() > 0) {
        for (int i = 0; i < d->GetSelCount(); ++i) {
            QObject *c = SurfaceObject(d->GetSel(i));
            TTaskCollectionObject *row = Centre.RowOf(c);
            if (!row)
                continue;
            if (!current)
                current = row;
            if (row->TypeCode() != obtRoot && TDesignerCentre::IsDesignedType(row->TypeCode()))
                objects.push_back({c, TDesignerCentre::ObjectPropertyList(row->TypeCode()), QString()});
        }
    } else if (Centre.DesignRoot()) {
        if (TTaskCollectionObject *row = Centre.RowOf(Centre.DesignRoot()->Widget())) {
            current = row;
            if (row->TypeCode() == obtRoot || TDesignerCentre::IsDesignedType(row->TypeCode()))
                objects.push_back({Centre.DesignRoot()->Widget(), TDesignerCentre::ObjectPropertyList(row->TypeCode()), QString()});
        }
    }
    return current;
}

bool TTaskDesignerSurface::SelectionStandsFor(const TTaskCollectionObject *row, std::vector<TListObjects> &objects) const
{
    std::vector<TListObjects> found;
    if (!row || SelectionRow(found) != row)
        return false;
    objects = std::move(found);
    return true;
}

bool TTaskDesignerSurface::GoesIntoTheData(int type) const
{
    return !ObjectTypeHas(type, &TObjectTypeInfo::Control) &&
           Designed.Holder(type, Centre.EditorRootID(), TDesignedTask::FromTree) >= 0;
}

namespace {
// The centring of a panel that keeps the block of its objects in its centre (0: none).
int CentringOf(TControl *control)
{
    if (auto *panel = dynamic_cast<TTaskPanel *>(control))
        return int(panel->MovingTypes());
    if (auto *panel = dynamic_cast<TTaskSizePanel *>(control))
        return int(panel->MovingTypes());
    return 0;
}
} // namespace

void TTaskDesignerSurface::SettleCentredBlocks()
{
    // a panel that centres its objects centres them as a block whenever the task loads and shows: whatever
    // changed the block here (an object placed, deleted, dragged in or out, sized or placed anew) moves it as
    // the load will, and a block written at all is written whole, in the frame the surface shows it in
    const QSet<QObject *> written = Centre.TakeWritten();
    std::vector<std::pair<TWinControl *, int>> panels;
    for (const auto &[object, row] : Centre.Objects())
        if (auto *panel = dynamic_cast<TWinControl *>(AsComponent(object)))
            if (const int flags = CentringOf(panel))
                panels.emplace_back(panel, flags);
    for (const auto &[panel, flags] : panels) {
        std::vector<std::pair<TControl *, QRect>> block;
        for (TControl *child : panel->ControlList())
            if (child->Align() == alNone && Centre.RowOf(child->Widget()))
                block.emplace_back(child, QRect(child->Left(), child->Top(), child->Width(), child->Height()));
        // the load sizes an object that sizes itself to its text before the block is centred
        for (const auto &[child, at] : block)
            if (child->AutoSize())
                child->AdjustSize();
        CenterChildren(panel, flags);
        bool whole = false;
        for (const auto &[child, at] : block)
            whole = whole || at != QRect(child->Left(), child->Top(), child->Width(), child->Height()) ||
                    written.contains(child->Widget());
        if (whole)
            for (const auto &[child, at] : block)
                if (TTaskCollectionObject *r = Centre.RowOf(child->Widget()))
                    Centre.StoreAsShown(child->Widget(), r);
    }
    Centre.TakeWritten();
}

void TTaskDesignerSurface::ForgetRows(int id)
{
    // every row of the subtree: their pairs go, and their live objects are freed once the surface is done
    TTaskCollectionObjects *rows = Designed.Task()->Objects();
    QSet<const TTaskCollectionObject *> gone;
    if (TTaskCollectionObject *row = rows->FindByID(id))
        gone.insert(row);
    rows->CollectChildren(id);
    for (TTaskCollectionObject *row : rows->WorkList())
        gone.insert(row);
    for (QObject *object : Centre.UnmapRows(gone))
        m_surfaceOrphans.push_back(object);
    if (QObject *inspected = W.ClassInspector()->Inspected(); inspected && !Centre.RowOf(inspected))
        W.ClassInspector()->Load(nullptr);
}

void TTaskDesignerSurface::DesignModified(QObject *component, TModifiedType kind, bool &accept)
{
    TDesignFrame *frame = Centre.Surface();
    if (!frame)
        return;
    TzFormDesigner *d = frame->Designer;
    switch (kind) {
    case mtInsert: {
        const int type = DesignerManager()->DroppingType();
        if (type == 0 || ObjectTypeClassName(type).isEmpty())
            return;
        // an object without a known container would stand at the top, where only forms and modules may
        TTaskCollectionObject *container =
            Centre.RowOf(frame->GetActiveContainer() ? frame->GetActiveContainer()->Widget() : nullptr);
        if (!container) {
            accept = false;
            return;
        }
        QString name;
        if (!W.AskNewObjectName(type, name)) {
            accept = false;
            return;
        }
        // the surface keeps its centre: the new component stands on it already
        TTaskCollectionObject *row = Designed.Place(
            type, container->ID(), name,
            [component, name, type](TTaskCollectionObject *) { return TDesignerCentre::NewObjectText(component, type, name); },
            false);
        if (!row) {
            accept = false;
            return;
        }
        if (TComponent *c = AsComponent(component))
            c->SetName(row->GetClassName());
        // selected by the surface once the insertion is done: the owner's selection follows it there
        Centre.Map(component, row);
        Centre.NoteWritten(component);
        SettleCentredBlocks();
        return;
    }
    case mtDelete: {
        QList<QObject *> selected;
        for (int i = 0; i < d->GetSelCount(); ++i)
            selected << d->GetSel(i);
        if (selected.size() == 1) {
            TTaskCollectionObject *row = Centre.RowOf(SurfaceObject(selected.first()));
            if (!row || !Designed.Task()->Objects()->FindByID(row->ID()))
                return;
            if (HostMessageBox(W.Host(), QStringLiteral("Удалить объект <%1>").arg(row->Caption()), QString(),
                               TBoxIcon::Question, TBoxButtons::YesNo) != mrYes) {
                accept = false;
                return;
            }
            const int id = row->ID();
            ForgetRows(id);
            Designed.Remove(id, false);
            return;
        }
        if (selected.size() > 1) {
            if (HostMessageBox(W.Host(), QStringLiteral("Удалить выделенные объекты"), QString(), TBoxIcon::Question,
                               TBoxButtons::YesNo) != mrYes) {
                accept = false;
                return;
            }
            QList<int> ids;
            for (QObject *c : selected)
                if (TTaskCollectionObject *row = Centre.RowOf(SurfaceObject(c)))
                    ids << row->ID();
            for (int id : ids)
                if (Designed.Task()->Objects()->FindByID(id)) {
                    ForgetRows(id);
                    Designed.Remove(id, false);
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
                    if (TTaskCollectionObject *row = Centre.RowOf(c)) {
                        if (FollowSurfaceParent(c, row) && !moved) {
                            moved = true;
                            first = row->ID();
                        }
                    }
            // only what the gesture moved or sized is written: the rest keep their rows' texts, but for a panel
            // that centres its objects, whose block moves with them
            StoreSelected();
            if (moved)
                W.SelectObject(first);
        } else
            StoreSelected();
        W.ClassInspector()->Refresh();
        return;
    }
    case mtDouble:
        if (TTaskCollectionObject *row = Centre.RowOf(component); row && row->TypeCode() == obtAnalytic) {
            Centre.Leave();
            // the centre is rebuilt once the surface's double click is over: the surface goes with it
            QTimer::singleShot(0, &W.Window(), [this] { Designed.Select(Designed.SelectedID()); });
        }
        return;
    }
}

void TTaskDesignerSurface::DesignAfterDelete()
{
    // what the surface did not free with the selection (objects of removed rows elsewhere on it)
    std::vector<QPointer<QObject>> orphans;
    orphans.swap(m_surfaceOrphans);
    for (const QPointer<QObject> &o : orphans)
        if (o)
            if (TComponent *c = AsComponent(o.data()))
                Free(c);
    // the block a panel centres lost its deleted objects: centred anew as the load will
    SettleCentredBlocks();
    // the editor root is selected again; the surface stays (it is not rebuilt under its own event, also not
    // after an insertion asked for a rebuild at the next selection)
    const TTaskCollectionObject *root = Centre.DesignRoot() ? Centre.RowOf(Centre.DesignRoot()->Widget()) : nullptr;
    const int rootId = Centre.EditorRootID() ? Centre.EditorRootID() : root ? root->ID() : 0;
    W.SelectObject(rootId);
}

void TTaskDesignerSurface::DesignAfterSelect()
{
    // the objects selected before are still there: what was typed for them is theirs
    W.TakeInspectorEdit();
    TDesignFrame *frame = Centre.Surface();
    if (!frame)
        return;
    TzFormDesigner *d = frame->Designer;
    // what a gesture may change next keeps its text as it stands before it
    for (int i = 0; i < d->GetSelCount(); ++i)
        if (QObject *c = d->GetSel(i)) {
            Centre.KeepTextsOf(c);
            Centre.KeepTextsOf(SurfaceObject(c));
        }
    if (!W.TreeEventsEnabled() || Centre.Objects().empty())
        return;
    // the user's choice on the surface: the owner selects its object, and the tree and the inspector follow
    std::vector<TListObjects> list;
    if (TTaskCollectionObject *current = SelectionRow(list))
        Designed.Select(current->ID());
}

bool TTaskDesignerSurface::FollowSurfaceParent(QObject *component, TTaskCollectionObject *row)
{
    auto *control = dynamic_cast<TControl *>(AsComponent(component));
    if (!control || row->TypeCode() == obtRoot)
        return false;
    for (TControl *p = control->Parent(); p; p = p->Parent())
        if (TTaskCollectionObject *parent = Centre.RowOf(p->Widget())) {
            if (parent->ID() == row->FK_ID())
                return false;
            return Designed.Move(row, parent->ID(), false);
        }
    return false;
}

void TTaskDesignerSurface::DesignDragOver(QObject *source, bool &accept)
{
    accept = false;
    TDesignFrame *frame = Centre.Surface();
    if (!frame)
        return;
    // the object under the mouse, else the designed root
    TTaskCollectionObject *pointed = nullptr;
    QObject *under = frame->Designer->ControlAtMouse();
    if (under && frame->Designer->Target() && under != frame->Designer->Target()->Widget())
        pointed = Centre.RowOf(under);
    else if (Centre.DesignRoot())
        pointed = Centre.RowOf(Centre.DesignRoot()->Widget());
    const int target = pointed ? pointed->TypeCode() : 0;
    // a control of the task dragged into another container, or the palette's class
    if (TTaskCollectionObject *moved = Centre.RowOf(SurfaceObject(source))) {
        // a bar lays its own objects out: the object tree puts them there
        accept = !ObjectTypeHas(target, &TObjectTypeInfo::LaysOutItsObjects) &&
                 Designed.CanPlaceUnder(pointed ? pointed->ID() : 0, moved->TypeCode()) && pointed;
        return;
    }
    const int type = DesignerManager()->DroppingType();
    accept = type != 0 && (Designed.Holder(type, pointed ? pointed->ID() : 0, TDesignedTask::OnSurface) >= 0 ||
                           GoesIntoTheData(type));
}

void TTaskDesignerSurface::DesignDragInsert(QObject *component, bool &accept)
{
    accept = false;
    const int type = DesignerManager()->DroppingType();
    if (type == 0)
        return;
    // the owner's rule: in the component pointed at, the surface making it (its row follows, mtInsert); an
    // object without a face where the tree would put it for a click on the form (its data); refused, the
    // owner says where it stands
    const TTaskCollectionObject *row = Centre.RowOf(component);
    if (Designed.Holder(type, row ? row->ID() : 0, TDesignedTask::OnSurface) >= 0) {
        accept = true;
        return;
    }
    if (!GoesIntoTheData(type)) {
        Designed.Refuse(type);
        return;
    }
    // once the surface's click is over: the placement rebuilds the centre, the surface with it
    QTimer::singleShot(0, &W.Window(), [this, type] {
        if (DesignerManager()->DroppingType() == type)
            W.PlaceChosenObject(Centre.EditorRootID());
    });
}

void TTaskDesignerSurface::CanModifyComponent(QObject *component, bool &accept, int kind)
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
bool TTaskDesignerSurface::SurfaceEntry(QObject *component, QString &caption, QString &display, QString &className) const
{
    // an icon stands for its non-visual object, which has no other face on the surface
    auto *icon = qobject_cast<TComponentIcon *>(component);
    QObject *object = icon ? icon->Component() : GetTaskObject(component);
    TTaskCollectionObject *row = Centre.RowOf(object);
    const int type = SurfaceTypeOf(object);
    if (!row || type == 0)
        return false;
    caption = row->Caption();
    display = ObjectTypeInfo(type)->PaletteCaption;
    className = kv::ClassName(object);
    return true;
}

void TTaskDesignerSurface::GetComponentHint(QObject *component, QString &hint)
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

void TTaskDesignerSurface::GetComponentName(QObject *component, QString &name)
{
    QString caption, display, className;
    if (SurfaceEntry(component, caption, display, className))
        name = QStringLiteral("[%1]  %2: %3").arg(caption, display, className);
}

} // namespace kv
