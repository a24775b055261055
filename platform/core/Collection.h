#pragma once
// TCollection / TCollectionItem: ordered items of one item class, each a QObject with published
// properties. A collection creates its items itself (Add); an item leaves its collection when it is
// freed; freeing the collection frees its items. Stored texts write items as elements named by the
// item class and reading appends items (see the serializer).
#include "platform/core/Persistent.h"

#include <QList>
#include <functional>

namespace kv {

class TCollection;

class TCollectionItem : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
public:
    // With a collection the item joins it at once (before the subclass is constructed; prefer
    // TCollection::Add, which runs Notify on the whole item).
    explicit TCollectionItem(TCollection *collection = nullptr);
    ~TCollectionItem() override;

    TCollection *Collection() const { return m_collection; }
    // Moves the item into another collection (or out of any with null).
    virtual void SetCollection(TCollection *collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return m_id; }
    // The item's caption in editors; the class name unless a subclass says better.
    virtual QString DisplayName() const;
    QObject *GetOwner() const override;
    // Copies the published properties of an item of the same class.
    void Assign(TPersistent *source) override;

private:
    friend class TCollection;
    TCollection *m_collection = nullptr;
    int m_id = 0;
};

// How a collection makes its items: the item's class and a factory.
struct TCollectionItemClass {
    const QMetaObject *meta = nullptr;
    std::function<TCollectionItem *()> create;

    template <class T> static TCollectionItemClass Of()
    {
        return {&T::staticMetaObject, [] { return static_cast<TCollectionItem *>(new T(nullptr)); }};
    }
};

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
public:
    // owner: the object the collection belongs to (also its Qt parent, which frees it).
    explicit TCollection(TCollectionItemClass itemClass, QObject *owner = nullptr);
    template <class TItem> static TCollection *Make(QObject *owner = nullptr)
    {
        return new TCollection(TCollectionItemClass::Of<TItem>(), owner);
    }
    ~TCollection() override;

    const TCollectionItemClass &ItemClass() const { return m_itemClass; }
    // Stored class name of the items (the element name of each item in stored texts).
    QString ItemClassName() const;

    TCollectionItem *Add();
    template <class T> T *AddItem() { return static_cast<T *>(Add()); }
    TCollectionItem *Insert(int index);
    int Count() const { return int(m_items.size()); }
    TCollectionItem *Items(int index) const; // EListError out of range
    template <class T> T *ItemAs(int index) const { return qobject_cast<T *>(Items(index)); }
    const QList<TCollectionItem *> &ItemList() const { return m_items; }
    void Delete(int index);
    void Clear();
    TCollectionItem *FindItemID(int id) const;

    // Replaces the items with copies of the source's (published properties item by item).
    void Assign(TPersistent *source) override;

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    QObject *GetOwner() const override { return parent(); }

protected:
    // After an item joined (cnAdded), before it leaves (cnExtracting) or is freed (cnDeleting).
    virtual void Notify(TCollectionItem *item, TCollectionNotification action);
    // After a change of the item list (item null) or of one item; not while updating.
    virtual void Update(TCollectionItem *item);
    // After the item took another place in the list (SetIndex), whether updating or not.
    virtual void Moved(TCollectionItem *item);

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *item);
    void RemoveItem(TCollectionItem *item);

    TCollectionItemClass m_itemClass;
    QList<TCollectionItem *> m_items;
    int m_nextId = 0;
    int m_updateCount = 0;
};

} // namespace kv
