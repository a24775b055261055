#include "designer/DesignedTask.h"

#include "designer/DesignerGroup.h"
#include "foundation/Serializer.h"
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

TTaskCollectionObject *TDesignedTask::Selected() const { return m_selected ? m_task->Objects()->FindByID(m_selected) : nullptr; }

void TDesignedTask::Select(int id)
{
    Leave(false);
    m_selected = id;
}

bool TDesignedTask::Leave(bool leaving) { return !WriteBack || WriteBack(leaving); }

void TDesignedTask::Left(bool leaving)
{
    if (leaving)
        emit CentreLeft();
}

TTaskCollectionObject *TDesignedTask::Place(int type, int parentId, const QString &caption,
                                            const std::function<QString(TTaskCollectionObject *)> &text,
                                            const std::function<bool(int)> &prepare)
{
    if (!Leave(true))
        return nullptr;
    TTaskCollectionObjects *rows = m_task->Objects();
    const int id = rows->GetNextID();
    if (prepare && !prepare(id))
        return nullptr;
    TTaskCollectionObject *row = rows->Add();
    row->SetID(id);
    row->SetFK_ID(parentId);
    row->SetCaption(caption);
    row->SetTypeCode(type);
    if (ObjectTypeInfo(obtContainer)->AddedUnder.contains(type))
        AddDataContainer(id);
    if (text)
        row->SetXML(text(row));
    // a new object is a change even when its class stores nothing but defaults (an empty text)
    rows->ObjectChanged(row);
    Left(true);
    emit Placed(row);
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
    if (QObject *live = CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), m_task)) {
        row->SetXML(ObjectToText(live, QStringLiteral("????")));
        FreeLiveObject(live);
    }
    return row;
}

int TDesignedTask::PlaceRows(const std::function<int()> &insert)
{
    if (!Leave(true))
        return 0;
    const int first = insert();
    if (first != 0)
        Left(true);
    return first;
}

bool TDesignedTask::Remove(int id, bool leaving)
{
    if (!m_task->Objects()->FindByID(id) || !Leave(leaving))
        return false;
    m_task->Objects()->DeleteObject(id);
    Left(leaving);
    return true;
}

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
    if (!row || caption == row->Caption() || !Leave(false))
        return false;
    const QString old = row->Caption();
    row->SetCaption(caption);
    m_task->Options()->AddChange(QStringLiteral("%1 -  [%2] (ID: %3) Caption: %4 -> %5 <переименован>")
                                     .arg(ObjectTypeName(row->TypeCode()), caption)
                                     .arg(row->ID())
                                     .arg(old, caption));
    return true;
}

} // namespace kv
