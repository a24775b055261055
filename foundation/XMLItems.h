#pragma once
// The tag tree: a class-free view of a tagged text as a flat collection of (ID, ParentID, Name,
// Value) items, used to replace one element of a stored object text without knowing its class.
// Values are neither escaped nor unescaped: the serializer's escapes pass through unchanged.
#include "platform/core/Collection.h"

#include <QList>
#include <QString>

namespace kv {

class TXMLItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int ParentID READ ParentID WRITE SetParentID)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
public:
    explicit TXMLItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}

    // The tree's own identity (not the collection's item number).
    int ID() const { return m_itemId; }
    void SetID(int id) { m_itemId = id; }
    int ParentID() const { return m_parentId; }
    void SetParentID(int id) { m_parentId = id; }
    QString Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    QString Value() const { return m_value; }
    void SetValue(const QString &value) { m_value = value; }

private:
    int m_itemId = 0;
    int m_parentId = 0;
    QString m_name;
    QString m_value;
};

class TXMLItems : public TCollection {
    Q_OBJECT
public:
    explicit TXMLItems(QObject *owner = nullptr);

    using TCollection::Add;

    TXMLItem *GetItem(int index) const; // null when the item there is no TXMLItem
    int NextID() const;                 // largest ID + 1 (1 when empty)
    TXMLItem *Add(int parentId, const QString &name, const QString &value);
    TXMLItem *AddCopy(int parentId, const TXMLItem *item);
    // 1 for an ID no item has (so 1 for the root level 0); else 1 + the level of its parent.
    int GetLevel(int id) const;
    TXMLItem *FindByName(const QString &name) const; // exact; first in collection order
    // Appends the whole subtree under the ID, depth first, children in collection order.
    void GetChildren(int id, QList<TXMLItem *> &list) const;
    void DeleteChildren(int id); // the item with the ID itself stays
    int ChildCount(int id) const; // items in the subtree under the ID
    TXMLItem *FirstRoot() const;  // first item with ParentID 0
    // Copies the subtree under sourceId of source under targetParentId here, with new IDs.
    void CopyChildren(const TXMLItems *source, int targetParentId, int sourceId);
};

// Tag tree text (the serializer's layout): parsing adds an item per element under parentId;
// an element whose text holds another element is a node, any other a leaf keeping its text.
void ParseItems(TXMLItems *items, const QString &text, int parentId);
// A new collection (owned by the caller) filled from the text under parent 0.
TXMLItems *TextToItems(const QString &text);
// The items under parentId as text: nodes' tags on lines of their own, children one tab deeper,
// leaves on one line.
QString ItemsToText(const TXMLItems *items, int parentId = 0);

} // namespace kv
