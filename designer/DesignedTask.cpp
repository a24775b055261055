/*
 * Carries out the changes to a task's objects and decides where an object may stand. A change
 * first goes through Leave, which can stop it before a row is touched; then the rows are altered
 * and, when the centre has to be rebuilt, Left emits CentreLeft. AddDataContainer is the
 * exception: it adds its row without either step, as part of a larger change. The placement
 * queries only read the rows, with type code 0 for the top level and -1 for no place at all.
 */
#include "designer/DesignedTask.h"

#include "designer/DesignerCentre.h"
#include "designer/DesignerGroup.h"
#include "designer/Palette.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TDesignedTask::TDesignedTask(TTask *task, QObject *parent) : QObject(parent), m_task(task)
{
    // the title follows the selected object's name wherever it was changed
    connect(task->Objects(), &TTaskCollectionObjects::RowTextChanged, this, [this](TTaskCollectionObject *row) {
        if (row && row->ID() == m_selected)
            emit SelectedChanged(row);
    });
}

// The ID is looked up afresh each time, so this gives null once no row has it, while SelectedID
// keeps the number.
TTaskCollectionObject *TDesignedTask::Selected() const { return m_selected ? m_task->Objects()->FindByID(m_selected) : nullptr; }

void TDesignedTask::Select(int id)
{
    // The answer is not used: the selection changes even if the write-back reports false. It runs
    // while m_selected is still the object being left.
    Leave(false);
    m_selected = id;
    emit SelectionChanged(id);
}

int TDesignedTask::TypeOf(int id) const
{
    const TTaskCollectionObject *row = id ? m_task->Objects()->FindByID(id) : nullptr;
    // A missing row gives 0 just as ID 0 does, so the placement rule treats an unknown parent as
    // the top level.
    return row ? row->TypeCode() : 0;
}

bool TDesignedTask::CanPlaceUnder(int parentId, int type) const { return CanPlaceObject(TypeOf(parentId), type); }

bool TDesignedTask::CanMoveUnder(int id, int targetId) const
{
    TTaskCollectionObjects *rows = m_task->Objects();
    const TTaskCollectionObject *moved = rows->FindByID(id);
    if (!moved)
        return false;
    // up the target's parents: the moved object among them would stand under itself
    int guard = rows->Count() + 1;
    // With 9 under 7 and 7 under 5, moving 5 to 9 visits 9, 7, 5 and is refused; moving 5 onto
    // itself fails at the first step. The guard ends the walk if the rows' parents form a loop.
    for (const TTaskCollectionObject *n = rows->FindByID(targetId); n && guard-- > 0; n = rows->FindByID(n->FK_ID()))
        if (n->ID() == id)
            return false;
    return CanPlaceUnder(targetId, moved->TypeCode());
}

int TDesignedTask::NearestHolder(int type, int pointedId) const
{
    TTaskCollectionObjects *rows = m_task->Objects();
    const TObjectTreeIndex &tree = rows->Tree();
    int guard = rows->Count() + 1;
    // The pointed object is tried first, then its data containers, then its parent in the same
    // way. For an object 12 under 4, where only the container 6 under 4 may hold the type, the
    // walk tries 12, then 4, and returns 6.
    for (const TTaskCollectionObject *n = pointedId ? rows->FindByID(pointedId) : nullptr; n && guard-- > 0;
         n = rows->FindByID(n->FK_ID())) {
        if (CanPlaceObject(n->TypeCode(), type))
            return n->ID();
        // the data container the designer added under it
        for (const TTaskCollectionObject *c : tree.Children.value(n->ID()))
            if (const TObjectTypeInfo *held = ObjectTypeInfo(c->TypeCode());
                held && !held->AddedUnder.isEmpty() && CanPlaceObject(c->TypeCode(), type))
                return c->ID();
    }
    // 0 is a real answer here, the top level, so callers must test for a negative number and not
    // for zero.
    return CanPlaceObject(0, type) ? 0 : -1;
}

int TDesignedTask::HolderFor(int type, int pointedId, TPointing pointing)
{
    const int holder = Holder(type, pointedId, pointing);
    if (holder < 0)
        Refuse(type);
    return holder;
}

void TDesignedTask::Refuse(int type) { emit Refused(QStringLiteral("Здесь не ставится. %1").arg(PlacementAdvice(type))); }

int TDesignedTask::Holder(int type, int pointedId, TPointing pointing) const
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    // A type unknown or without a palette page is not placed by gestures, whatever the rule would
    // allow.
    if (!info || info->PalettePage.isEmpty())
        return -1;
    const int pointedType = TypeOf(pointedId);
    // a bar lays out its own objects: a control pointed onto one would stand at its parent's top left
    // corner, over what stands there
    const bool lays = ObjectTypeHas(pointedType, &TObjectTypeInfo::LaysOutItsObjects);
    int holder = -1;
    if (pointing == OnSurface) {
        // No search upwards on the surface: either the pointed object holds the type or the answer
        // stays -1. Pointing at the top level gives -1 too.
        if (pointedType != 0 && !(lays && !info->Filter) && CanPlaceObject(pointedType, type))
            holder = pointedId;
    } else {
        holder = NearestHolder(type, pointedId);
        // The bar may still take the control itself; only a holder found elsewhere is dropped. For
        // a bar 8 under a panel 3, a control for which the search answers 3 gets -1, while an
        // object that is not a control keeps 3.
        if (holder >= 0 && holder != pointedId && lays && info->Control)
            holder = -1;
    }
    return holder;
}

bool TDesignedTask::Leave(bool leaving) { return !WriteBack || WriteBack(leaving); }

void TDesignedTask::Left(bool leaving)
{
    if (leaving)
        emit CentreLeft();
}

TTaskCollectionObject *TDesignedTask::Place(int type, int parentId, const QString &caption,
                                            const std::function<QString(TTaskCollectionObject *)> &text, bool leaving)
{
    // Every step that can refuse comes before the row is added, so a refused or cancelled
    // placement leaves no row behind. The rule is asked before the write-back, so a refusal does
    // not disturb the open editor.
    if (!CanPlaceUnder(parentId, type)) {
        Refuse(type);
        return nullptr;
    }
    if (!Leave(leaving))
        return nullptr;
    TTaskCollectionObjects *rows = m_task->Objects();
    const int id = rows->GetNextID();
    if (Prepare && !Prepare(type, id))
        return nullptr;
    TTaskCollectionObject *row = rows->Add();
    row->SetID(id);
    row->SetFK_ID(parentId);
    row->SetCaption(caption);
    row->SetTypeCode(type);
    // The row must have its ID by now, as the container takes it as its parent. The type table
    // must have an entry for obtContainer.
    if (ObjectTypeInfo(obtContainer)->AddedUnder.contains(type))
        AddDataContainer(id);
    // Called last, when the ID, parent, caption and type are set and the container stands, so the
    // text can be made from the finished row.
    if (text)
        row->SetXML(text(row));
    // a new object is a change even when its class stores nothing but defaults (an empty text)
    rows->ObjectChanged(row);
    Left(leaving);
    return row;
}

TTaskCollectionObject *TDesignedTask::AddDataContainer(int parentId)
{
    TTaskCollectionObjects *rows = m_task->Objects();
    const int id = rows->GetNextID();
    TTaskCollectionObject *row = rows->Add();
    row->SetID(id);
    row->SetFK_ID(parentId);
    row->SetType(obtContainer);
    row->SetCaption(QStringLiteral("Данные"));
    // The live object is made only to read the text a fresh container has, then freed. When the
    // factory gives none, the row stays without a text.
    if (QObject *live = CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), m_task)) {
        row->SetXML(TDesignerCentre::ObjectText(live, obtContainer));
        FreeLiveObject(live);
    }
    return row;
}

int TDesignedTask::PlaceRows(const std::function<int()> &insert)
{
    if (!Leave(true))
        return 0;
    const int first = insert();
    // Zero means nothing was inserted: the centre stays, although its editor has already been
    // written back.
    if (first != 0)
        Left(true);
    return first;
}

bool TDesignedTask::Remove(int id, bool leaving)
{
    // Existence is tested first, so an unknown ID does not trigger the write-back.
    if (!m_task->Objects()->FindByID(id) || !Leave(leaving))
        return false;
    m_task->Objects()->DeleteObject(id);
    Left(leaving);
    return true;
}

// The placement rule is not asked here: the caller must have checked CanMoveUnder, which also
// keeps a row from landing below itself.
bool TDesignedTask::Move(TTaskCollectionObject *row, int parentId, bool leaving)
{
    if (!row || !Leave(leaving))
        return false;
    const int old = row->FK_ID();
    row->SetFK_ID(parentId);
    m_task->Options()->AddChange(QStringLiteral("%1 -  [%2] (ID: %3) FK_ID: %4 -> %5 <перенесен>")
                                     .arg(ObjectTypeName(row->TypeCode()), row->Caption())
                                     .arg(row->ID())
                                     .arg(old)
                                     .arg(parentId));
    Left(leaving);
    return true;
}

bool TDesignedTask::MoveAmongSiblings(TTaskCollectionObject *row, TTaskCollectionObject *sibling)
{
    if (!row || !Leave(false))
        return false;
    // the sibling's row takes the moved row's place; the rows between shift by one
    if (sibling)
        sibling->SetIndex(row->Index());
    m_task->Options()->AddChange(QStringLiteral("%1 -  [%2] (ID: %3) <перемещен>")
                                     .arg(ObjectTypeName(row->TypeCode()), row->Caption())
                                     .arg(row->ID()));
    return true;
}

bool TDesignedTask::Rename(TTaskCollectionObject *row, const QString &caption)
{
    // An unchanged caption returns before the write-back, so it is not noted as a change.
    if (!row || caption == row->Caption() || !Leave(false))
        return false;
    // Kept before the row is changed, because the note names both captions.
    const QString old = row->Caption();
    row->SetCaption(caption);
    m_task->Options()->AddChange(QStringLiteral("%1 -  [%2] (ID: %3) Caption: %4 -> %5 <переименован>")
                                     .arg(ObjectTypeName(row->TypeCode()), caption)
                                     .arg(row->ID())
                                     .arg(old, caption));
    return true;
}

} // namespace kv
