/*
 * Holds a tree as a flat collection in which ParentID links items to their parents and 0 stands
 * for the root level. ParseItems builds the items from tagged text, ItemsToText writes them back,
 * and the methods between them search, copy and delete subtrees by scanning the whole collection.
 * The recursive walks over the items share a set of visited items, so a cycle in ParentID cannot
 * make them run forever.
 */
#include "foundation/XMLItems.h"

#include "foundation/Serializer.h"
#include "foundation/TextScanner.h"

#include <QSet>

namespace kv {

// The item class given here is what TCollection::Add creates, and the cast in Add relies on it.
TXMLItems::TXMLItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TXMLItem>(), owner) {}

TXMLItem *TXMLItems::GetItem(int index) const
{
    return qobject_cast<TXMLItem *>(Items(index));
}

int TXMLItems::NextID() const
{
    // Starting at 0 makes the first ID 1, which keeps 0 free for the root level. With IDs 1, 2 and
    // 5 the next is 6; once item 5 is deleted, 3 is given out.
    int maxId = 0;
    for (TCollectionItem *i : ItemList())
        if (auto *x = qobject_cast<TXMLItem *>(i))
            maxId = qMax(maxId, x->ID());
    return maxId + 1;
}

TXMLItem *TXMLItems::Add(int parentId, const QString &name, const QString &value)
{
    const int id = NextID();
    auto *item = qobject_cast<TXMLItem *>(TCollection::Add());
    item->SetID(id);
    item->SetParentID(parentId);
    item->SetName(name);
    item->SetValue(value);
    return item;
}

TXMLItem *TXMLItems::AddCopy(int parentId, const TXMLItem *item)
{
    return Add(parentId, item->Name(), item->Value());
}

int TXMLItems::GetLevel(int id) const
{
    // A cycle in ParentID would never end: stop after as many steps as there are items.
    int level = 1;
    // Climbs from parent to parent until no item has the ID. For item 2 under item 1 under 0, the
    // level goes 1, 2, 3 and the lookup of 0 ends the walk.
    for (int steps = 0; steps <= Count(); ++steps) {
        const TXMLItem *found = nullptr;
        for (TCollectionItem *i : ItemList())
            if (auto *x = qobject_cast<TXMLItem *>(i); x && x->ID() == id) {
                found = x;
                break;
            }
        if (!found)
            return level;
        ++level;
        id = found->ParentID();
    }
    return level;
}

TXMLItem *TXMLItems::FindByName(const QString &name) const
{
    for (TCollectionItem *i : ItemList())
        if (auto *x = qobject_cast<TXMLItem *>(i); x && x->Name() == name)
            return x;
    return nullptr;
}

namespace {
// Depth-first subtree; an item already taken (a cycle in ParentID) is not walked twice.
void CollectSubtree(const TXMLItems *items, int id, QList<TXMLItem *> &list, QSet<const TXMLItem *> &seen)
{
    for (TCollectionItem *i : items->ItemList()) {
        auto *x = qobject_cast<TXMLItem *>(i);
        if (!x || x->ParentID() != id || seen.contains(x))
            continue;
        // Marked before descending, so a cycle that leads back to this item finds it already
        // taken.
        seen.insert(x);
        list.append(x);
        CollectSubtree(items, x->ID(), list, seen);
    }
}
} // namespace

void TXMLItems::GetChildren(int id, QList<TXMLItem *> &list) const
{
    QSet<const TXMLItem *> seen;
    for (TCollectionItem *i : ItemList()) // the item itself is no child of its own, even in a cycle
        if (auto *x = qobject_cast<TXMLItem *>(i); x && x->ID() == id)
            seen.insert(x);
    CollectSubtree(this, id, list, seen);
}

void TXMLItems::DeleteChildren(int id)
{
    // The subtree is collected first because deleting an item changes the list being walked. Each
    // item appears in it once, so none is deleted twice.
    QList<TXMLItem *> subtree;
    GetChildren(id, subtree);
    for (TXMLItem *x : subtree)
        delete x; // an item leaves its collection when freed
}

int TXMLItems::ChildCount(int id) const
{
    // Counts all descendants, not just direct children, and rebuilds the list at each call.
    QList<TXMLItem *> subtree;
    GetChildren(id, subtree);
    return int(subtree.size());
}

TXMLItem *TXMLItems::FirstRoot() const
{
    for (TCollectionItem *i : ItemList())
        if (auto *x = qobject_cast<TXMLItem *>(i); x && x->ParentID() == 0)
            return x;
    return nullptr;
}

namespace {
void CopySubtree(TXMLItems *target, const TXMLItems *source, int targetParentId, int sourceId,
                 QSet<const TXMLItem *> &seen)
{
    const QList<TCollectionItem *> items = source->ItemList(); // target may be the source
    for (TCollectionItem *i : items) {
        auto *x = qobject_cast<TXMLItem *>(i);
        if (!x || x->ParentID() != sourceId || seen.contains(x))
            continue;
        seen.insert(x);
        TXMLItem *copy = target->AddCopy(targetParentId, x);
        // Marking the copy matters when target and source are the same. Copying the subtree of 1
        // under its child 2 makes item 3 below 2; the nested call for 2 then meets 3 and skips it
        // instead of copying the copy.
        seen.insert(copy);
        if (source->ChildCount(x->ID()) != 0)
            CopySubtree(target, source, copy->ID(), x->ID(), seen);
    }
}

} // namespace

void TXMLItems::CopyChildren(const TXMLItems *source, int targetParentId, int sourceId)
{
    if (!source)
        return;
    QSet<const TXMLItem *> seen;
    CopySubtree(this, source, targetParentId, sourceId, seen);
}

void ParseItems(TXMLItems *items, const QString &text, int parentId)
{
    // The cursor stops at a NUL; so does this walk.
    const qsizetype nul = text.indexOf(QChar(0));
    const QString body = nul < 0 ? text : text.left(nul);
    TTextScanner scanner(body);
    for (;;) {
        // A view into body without a copy, so body must outlive it.
        const QString rest = QString::fromRawData(scanner.Pos, body.size() - scanner.Offset());
        const QString name = TSerializer::GetFirstTagName(rest);
        if (name.isEmpty())
            break;
        const int before = scanner.Offset();
        const QString inner = scanner.TextBetween(OpenTag(name), CloseTag(name));
        // A node keeps no text of its own: its Value is empty and its content lives in the child
        // items.
        if (!TSerializer::GetFirstTagName(inner).isEmpty()) {
            TXMLItem *node = items->Add(parentId, name, QString());
            ParseItems(items, inner, node->ID());
        } else {
            items->Add(parentId, name, inner);
        }
        // If the scanner did not move, the next pass would find the same tag again without end.
        if (scanner.Offset() == before)
            break;
    }
}

TXMLItems *TextToItems(const QString &text)
{
    auto *items = new TXMLItems;
    ParseItems(items, text, 0);
    return items;
}

namespace {
QString ItemsToTextImpl(const TXMLItems *items, int parentId, QSet<const TXMLItem *> &seen)
{
    // The level of parentId 0 is 1, so top items get no tab and their children get one.
    const QString indent(qMax(0, items->GetLevel(parentId) - 1), u'\t');
    QString text;
    for (TCollectionItem *i : items->ItemList()) {
        auto *x = qobject_cast<TXMLItem *>(i);
        if (!x || x->ParentID() != parentId || seen.contains(x))
            continue;
        seen.insert(x);
        // Line breaks go between siblings, so the text does not end with one.
        if (!text.isEmpty())
            text += u'\n';
        if (items->ChildCount(x->ID()) != 0)
            text += indent + OpenTag(x->Name()) + u'\n' + ItemsToTextImpl(items, x->ID(), seen) + u'\n' + indent
                    + CloseTag(x->Name());
        else
            text += indent + OpenTag(x->Name()) + x->Value() + CloseTag(x->Name());
    }
    return text;
}
} // namespace

QString ItemsToText(const TXMLItems *items, int parentId)
{
    if (!items)
        return QString();
    QSet<const TXMLItem *> seen;
    return ItemsToTextImpl(items, parentId, seen);
}

} // namespace kv
