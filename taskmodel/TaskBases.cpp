#include "taskmodel/TaskBases.h"

namespace kv {

TTaskCollectionItem::TTaskCollectionItem(TCollection *collection) : TCollectionItem(collection)
{
    // Built straight into a collection, the item was inserted before it was a task item, so the
    // collection's hand-down could not reach it yet.
    if (auto *owner = qobject_cast<TTaskCollection *>(collection))
        m_oid = owner->OID();
}

void TTaskCollectionItem::SetCollection(TCollection *collection)
{
    if (collection)
        m_oid = 0;
    TCollectionItem::SetCollection(collection);
}

TTaskCollection::TTaskCollection(TCollectionItemClass itemClass, QObject *owner)
    : TCollection(std::move(itemClass), owner)
{
}

void TTaskCollection::Notify(TCollectionItem *item, TCollectionNotification action)
{
    TCollection::Notify(item, action);
    if (action == cnAdded)
        if (auto *taskItem = qobject_cast<TTaskCollectionItem *>(item))
            taskItem->SetOID(m_oid);
}

TTaskComponent::TTaskComponent(TComponent *owner, THost *host)
    : TNonVisualComponent(owner), m_host(host ? host : HostOf(owner))
{
}

TTaskPersistent::TTaskPersistent(QObject *parent) : TPersistent(parent) {}

} // namespace kv
