/*
 * Keeps an ordered list of items and the link from each item back to its collection in step. Items
 * join and leave through InsertItem and RemoveItem, whether they are added, moved between
 * collections or simply deleted, so notifications and updates are raised there. Deleting an item
 * is enough to take it off the list, which the clearing loops rely on. BeginUpdate and EndUpdate
 * bracket bulk changes so that joining and leaving items do not each raise an update.
 */
#include "platform/core/Collection.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Published.h"
#include "platform/core/Strings.h"

namespace kv {

// ---- TCollectionItem ----------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection *collection) : TPersistent(nullptr)
{
    if (collection)
        collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem()
{
    if (m_collection)
        m_collection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection *collection)
{
    if (collection == m_collection)
        return;
    // Leaving comes first: RemoveItem sets m_collection to null and would wipe out the new link if
    // it ran after InsertItem.
    if (m_collection)
        m_collection->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const { return m_collection ? int(m_collection->m_items.indexOf(this)) : -1; }

void TCollectionItem::SetIndex(int index)
{
    if (!m_collection)
        return;
    const int cur = Index();
    // Out-of-range positions are clamped: with three items, -2 becomes 0 and 9 becomes 2.
    if (index < 0)
        index = 0;
    if (index >= m_collection->Count())
        index = m_collection->Count() - 1;
    if (cur >= 0 && cur != index) {
        m_collection->m_items.move(cur, index);
        m_collection->Moved(this);
        m_collection->Update(nullptr);
    }
}

QString TCollectionItem::DisplayName() const { return ClassName(); }

QObject *TCollectionItem::GetOwner() const { return m_collection; }

void TCollectionItem::Assign(TPersistent *source)
{
    // The classes must match exactly; a source of a base or derived class goes to the inherited
    // Assign.
    if (source && source->metaObject() == metaObject()) {
        for (const TPropInfo &p : GetPropList(source)) {
            // Object properties are copied in place, into the object this item already holds, so
            // the two items never come to share one. If either side is null or not a TPersistent,
            // the property is left as it is.
            if (p.Kind() == tkClass) {
                QObject *from = GetObjectProp(source, p);
                QObject *to = GetObjectProp(this, p);
                auto *pf = qobject_cast<TPersistent *>(from);
                auto *pt = qobject_cast<TPersistent *>(to);
                if (pf && pt && pf != pt)
                    pt->Assign(pf);
                continue;
            }
            if (p.IsWritable())
                SetPropValue(this, p, GetPropValue(source, p));
        }
        return;
    }
    TPersistent::Assign(source);
}

// ---- TCollection --------------------------------------------------------------------------

TCollection::TCollection(TCollectionItemClass itemClass, QObject *owner) : TPersistent(owner), m_itemClass(std::move(itemClass))
{
}

TCollection::~TCollection()
{
    m_updateCount = 1; // no updates while going away
    // Each delete shortens the list through the item's destructor, which calls RemoveItem; that is
    // what ends the loop.
    while (!m_items.isEmpty())
        delete m_items.last();
}

QString TCollection::ItemClassName() const { return m_itemClass.meta ? kv::ClassName(m_itemClass.meta) : QString(); }

TCollectionItem *TCollection::Add()
{
    TCollectionItem *item = m_itemClass.create();
    // Joining after construction lets Notify see the finished item, with its subclass part in
    // place.
    item->SetCollection(this);
    return item;
}

TCollectionItem *TCollection::Insert(int index)
{
    TCollectionItem *item = Add();
    item->SetIndex(index);
    return item;
}

TCollectionItem *TCollection::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items.at(index);
}

void TCollection::Delete(int index)
{
    TCollectionItem *item = Items(index);
    // Sent while the item is still whole. The delete then sends cnExtracting from the base
    // destructor, when the subclass part is already gone, so a handler needing subclass data must
    // use cnDeleting.
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    BeginUpdate();
    while (!m_items.isEmpty()) {
        TCollectionItem *item = m_items.last();
        Notify(item, cnDeleting);
        delete item;
    }
    EndUpdate();
}

TCollectionItem *TCollection::FindItemID(int id) const
{
    for (TCollectionItem *item : m_items)
        if (item->m_id == id)
            return item;
    return nullptr;
}

void TCollection::Assign(TPersistent *source)
{
    if (auto *src = qobject_cast<TCollection *>(source)) {
        // Without this, Clear would free the very items about to be copied.
        if (src == this)
            return;
        BeginUpdate();
        Clear();
        // Copies get IDs from this collection's counter, not those of the source items.
        for (TCollectionItem *item : src->m_items)
            Add()->Assign(item);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

void TCollection::EndUpdate()
{
    // Brackets nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1,
    // and the second raises the single update. A surplus EndUpdate does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Update(nullptr);
}

void TCollection::Notify(TCollectionItem *, TCollectionNotification) {}

void TCollection::Update(TCollectionItem *) {}

void TCollection::Moved(TCollectionItem *) {}

void TCollection::InsertItem(TCollectionItem *item)
{
    m_items.append(item);
    item->m_collection = this;
    // The counter does not restart when items leave: after items 0, 1 and 2 are cleared, the next
    // gets 3. An item moved here from another collection is renumbered too.
    item->m_id = m_nextId++;
    Notify(item, cnAdded);
    if (m_updateCount == 0)
        Update(nullptr);
}

void TCollection::RemoveItem(TCollectionItem *item)
{
    // Sent before the item is unlinked, so a handler can still ask for its Index and Collection.
    Notify(item, cnExtracting);
    // items are mostly freed last-first: looking from the back keeps freeing a collection linear
    const qsizetype at = m_items.lastIndexOf(item);
    if (at >= 0)
        m_items.removeAt(at);
    item->m_collection = nullptr;
    if (m_updateCount == 0)
        Update(nullptr);
}

} // namespace kv
