/*
 * Shows a flat collection as a tree and edits the chosen entry in a class inspector. Parenthood
 * lives in the data: an item's FK_ID names the ID of its parent, 0 stands for the top level, and
 * FillTree builds the nodes from that. Selection drives the rest: TreeChange saves the inspector's
 * pending value, sets m_current and loads the new item, while a cleared Selecting flag mutes it
 * during rebuilds and moves. The tree and the inspector must both be created before FillTree is
 * called. Nodes hold plain item pointers, so they have to go before their items are freed.
 */
#include "designer/ItemTreeFrame.h"

#include "components/ControlBuilders.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "foundation/Guards.h"
#include "inspector/ClassInspector.h"
#include "platform/core/Collection.h"
#include "platform/ui/Forms.h"

namespace kv {

TItemTreeFrame::TItemTreeFrame(TComponent *owner) : TBaseDesignFrame(owner)
{
    m_deleteAction = CreateDeleteAction(this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
                                        [this](QObject *) { DeleteCurrent(); }, [this](QObject *) { UpdateActions(); });
    m_upAction = CreateMoveUpAction(this, QStringLiteral("UpMoveAction"), [this](QObject *) { MoveItem(true); },
                                    [this](QObject *) { UpdateMoves(); });
    // Has no update handler of its own: that of the up action, UpdateMoves, sets both.
    m_downAction = CreateMoveDownAction(this, QStringLiteral("DownMoveAction"), [this](QObject *) { MoveItem(false); },
                                        TNotifyEvent());
}

// Null gives 0, the same value that marks the top level, so a drop on no node needs no special
// case in DropAt.
int TItemTreeFrame::ItemID(const TCollectionItem *item) { return item ? item->property("ID").toInt() : 0; }

int TItemTreeFrame::ItemFK(const TCollectionItem *item) { return item ? item->property("FK_ID").toInt() : 0; }

QString TItemTreeFrame::ItemCaption(const TCollectionItem *item)
{
    return item ? item->property("Caption").toString() : QString();
}

void TItemTreeFrame::SetItemFK(TCollectionItem *item, int fk) { item->setProperty("FK_ID", fk); }

TCollectionItem *TItemTreeFrame::NodeItem(const TTreeNode *node)
{
    return node ? static_cast<TCollectionItem *>(node->Data()) : nullptr;
}

// Walks the whole tree comparing item pointers; a null item skips the walk and gives null.
TTreeNode *TItemTreeFrame::FindNode(const TCollectionItem *item) const
{
    for (TTreeNode *n = m_tree->GetFirstNode(); n && item; n = n->GetNext())
        if (NodeItem(n) == item)
            return n;
    return nullptr;
}

TCollectionItem *TItemTreeFrame::FindItem(int id) const
{
    for (int i = 0; Items && i < Items->Count(); ++i)
        if (ItemID(Items->Items(i)) == id)
            return Items->Items(i);
    return nullptr;
}

TBaseTreeView *TItemTreeFrame::CreateTree(TWinControl *parent, const QString &name)
{
    m_tree = SetupControl(new TBaseTreeView(this), name, parent, alClient);
    m_tree->SetDragMode(dmAutomatic);
    m_tree->SetReadOnly(false);
    m_tree->OnChange = [this](QObject *, TTreeNode *node) { TreeChange(node); };
    m_tree->OnEdited = [this](QObject *, TTreeNode *node, QString &text) {
        if (TCollectionItem *item = NodeItem(node)) {
            item->setProperty("Caption", text);
            DoModified(false);
        }
    };
    // Takes drags from this tree alone. The point arrives in the tree's coordinates and is mapped
    // to the viewport, where DropPointTaken does its hit test; OnDragDrop has to map it the same
    // way.
    m_tree->OnDragOver = [this](QObject *, QObject *source, int x, int y, TDragState, bool &accept) {
        TTreeNode *target = nullptr;
        const QPoint p = m_tree->viewport()->mapFrom(m_tree, QPoint(x, y));
        accept = source == m_tree && DropPointTaken(p.x(), p.y(), target);
    };
    m_tree->OnDragDrop = [this](QObject *, QObject *source, int x, int y) {
        const QPoint p = m_tree->viewport()->mapFrom(m_tree, QPoint(x, y));
        if (source == m_tree)
            DropAt(p.x(), p.y());
    };
    return m_tree;
}

TClassInspector *TItemTreeFrame::CreateInspector(TWinControl *parent, const QString &name)
{
    m_inspector = SetupControl(new TClassInspector(this), name, parent, alClient);
    // The task is handed over as it stands now, so Task has to be set before this call.
    m_inspector->SetTask(Task);
    m_inspector->OnModify = [this](QObject *) { DoModified(false); };
    m_inspector->OnExpand = [this](QObject *) { FitPaneToInspector(m_inspector); };
    m_inspector->Load();
    return m_inspector;
}

TMToolBar *TItemTreeFrame::CreateToolBar(TWinControl *parent, const QString &name, int align,
                                         const QList<TAction *> &actions)
{
    auto *bar = SetupControl(new TMToolBar(this), name, parent, TAlign(align));
    bar->SetImages(GetImageList(16));
    bar->SetVertical(align == alLeft || align == alRight);
    // a new button goes before the others
    for (auto it = actions.crbegin(); it != actions.crend(); ++it)
        bar->AddToolButton(*it, nullptr, tbsButton);
    return bar;
}

TMNetScapePanel *TItemTreeFrame::CreateSplitPanel(TWinControl *parent, const QString &name, int align, int size)
{
    auto *panel = SetupControl(new TMNetScapePanel(this), name, parent, TAlign(align));
    panel->SetHotSpotVisible(false);
    panel->SetRealTimeDrag(true);
    // Only the dimension across the split is set; the alignment decides the other. It is set ahead
    // of Load, so a size restored there has the last word.
    if (align == alLeft || align == alRight)
        panel->SetWidth(size);
    else
        panel->SetHeight(size);
    panel->SetSaveIni(true);
    panel->Load(parent->Width(), parent->Height());
    return panel;
}

// Adds the items whose FK_ID is parentId, in collection order, and below each its own children. An
// item whose chain of parents does not lead to the top level is not reached and gets no node.
void TItemTreeFrame::AddNodes(TTreeNode *parent, int parentId)
{
    for (int i = 0; i < Items->Count(); ++i) {
        TCollectionItem *item = Items->Items(i);
        if (ItemFK(item) != parentId)
            continue;
        TTreeNode *node = m_tree->AddChild(parent, ItemCaption(item), item);
        const int image = ItemImage(item);
        if (image >= 0) {
            node->SetImageIndex(image);
            node->SetSelectedIndex(image);
        }
        // an item that names itself as its parent would never end
        if (ItemID(item) != parentId)
            AddNodes(node, ItemID(item));
    }
}

// Selecting stays off while nodes are cleared and added, and is on again before SetSelected, so
// that the final selection reaches TreeChange and loads the inspector. When the wanted item has no
// node the first one is selected.
void TItemTreeFrame::FillTree(TCollectionItem *select)
{
    Selecting = false;
    m_tree->ClearNodes();
    if (Items)
        AddNodes(nullptr, 0);
    m_tree->FullExpand();
    GiveTreeItsNames(m_tree);
    Selecting = true;
    TTreeNode *node = FindNode(select);
    m_tree->SetSelected(node ? node : m_tree->GetFirstNode());
}

void TItemTreeFrame::TreeChange(TTreeNode *node)
{
    if (!m_tree->GetFirstNode() || !Selecting)
        return;
    TWait wait;
    Selecting = false;
    // Sets the flag back on each way out, the early return below included; otherwise the tree
    // would stop reacting to selection.
    struct TRestore {
        bool &flag;
        ~TRestore() { flag = true; }
    } restore{Selecting};
    // The pending value belongs to the item shown so far, so it is saved before m_current and the
    // inspector move on.
    m_inspector->SaveValue();
    TCollectionItem *item = NodeItem(node);
    if (!item)
        return;
    m_current = item;
    m_inspector->Load(item, QString(), HiddenProperties(item));
    FitPaneToInspector(m_inspector);
    ItemShown(item);
}

QString TItemTreeFrame::ChildrenQuestion(const TCollectionItem *) const
{
    return QStringLiteral("Папка имеет вложения, удалить папку с вложениями");
}

// Gathers all levels below the id. If 7 stands under 5 and 9 under 7, the call for 5 gives 7, 9.
// An item already in the list is passed over, which also ends the recursion when items name each
// other as parents.
void TItemTreeFrame::CollectChildren(int id, QList<TCollectionItem *> &into) const
{
    for (int i = 0; i < Items->Count(); ++i) {
        TCollectionItem *item = Items->Items(i);
        if (ItemFK(item) == id && ItemID(item) != id && !into.contains(item)) {
            into << item;
            CollectChildren(ItemID(item), into);
        }
    }
}

bool TItemTreeFrame::DeleteCurrent()
{
    TCollectionItem *item = m_current;
    TTreeNode *node = FindNode(item);
    if (!item || !node)
        return false;
    if (Application()->MessageBox(QStringLiteral("Удалить <%1> ?").arg(ItemCaption(item)), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (node->HasChildren() &&
        Application()->MessageBox(ChildrenQuestion(item), QString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // The node before this one in the tree is selected afterwards. It cannot be among the deleted
    // items, as those stand below the node and so come after it; for the first node it is null and
    // FillTree takes the new first one.
    TTreeNode *prev = node->GetPrev();
    TCollectionItem *next = NodeItem(prev);
    QList<TCollectionItem *> doomed;
    CollectChildren(ItemID(item), doomed);
    doomed << item;
    // the inspector lets go of the item before it is freed, so nothing writes into it afterwards
    m_inspector->Load(nullptr);
    m_current = nullptr;
    Selecting = false;
    // The nodes point at the items about to be freed, so they are cleared first, with Selecting
    // off to keep TreeChange from running on them.
    m_tree->ClearNodes();
    for (TCollectionItem *doomedItem : doomed)
        delete doomedItem;
    FillTree(next);
    DoModified(false);
    return true;
}

void TItemTreeFrame::MoveItem(bool up)
{
    TTreeNode *node = m_tree->Selected();
    TTreeNode *sibling = !node ? nullptr : up ? node->GetPrevSibling() : node->GetNextSibling();
    if (sibling) {
        // The neighbour takes the node's index, which changes their order in the collection
        // whatever items of other branches lie between. With A at 1, X at 2 and B at 3, moving B
        // up sends A to 3 and leaves X, B, A. A later FillTree thus shows the same order as the
        // nodes moved below.
        NodeItem(sibling)->SetIndex(NodeItem(node)->Index());
        const bool wasSelecting = Selecting;
        Selecting = false;
        // Nodes are inserted before another node, so moving down means going before the sibling
        // after next, or to the end when there is none.
        if (up)
            node->MoveTo(sibling, TTreeNode::naInsert);
        else if (TTreeNode *after = sibling->GetNextSibling())
            node->MoveTo(after, TTreeNode::naInsert);
        else
            node->MoveTo(sibling, TTreeNode::naAdd);
        Selecting = wasSelecting;
    }
    DoModified(false);
}

// Climbs from the target through its parents. A node put under itself or its own branch would be
// cut off from the top level, where AddNodes starts.
bool TItemTreeFrame::IsSelfOrBelow(const TTreeNode *target, const TTreeNode *dragged)
{
    for (const TTreeNode *n = target; n; n = n->Parent())
        if (n == dragged)
            return true;
    return false;
}

bool TItemTreeFrame::DropPointTaken(int x, int y, TTreeNode *&target) const
{
    const THitTests hit = m_tree->GetHitTestInfoAt(x, y);
    // To the right of a label counts as no node, so such a drop goes to the top level, like one on
    // empty space. Hits other than these and the icon or label are refused before CanDrop is
    // asked.
    target = hit & htOnRight ? nullptr : m_tree->GetNodeAt(x, y);
    if (!(hit & (htOnIcon | htOnLabel | htOnRight | htNowhere)))
        return false;
    return CanDrop(target, m_tree->Selected());
}

bool TItemTreeFrame::DropAt(int x, int y)
{
    TTreeNode *target = nullptr;
    if (!DropPointTaken(x, y, target))
        return false;
    TCollectionItem *dragged = NodeItem(m_tree->Selected());
    const int fk = ItemID(NodeItem(target));
    // Dropping an item on the parent it already has changes nothing, so neither a rebuild nor a
    // modification follows.
    if (fk == ItemFK(dragged))
        return false;
    SetItemFK(dragged, fk);
    FillTree(dragged);
    DoModified(false);
    return true;
}

void TItemTreeFrame::UpdateActions() { m_deleteAction->SetEnabled(m_current != nullptr); }

void TItemTreeFrame::UpdateMoves()
{
    TTreeNode *node = m_tree ? m_tree->Selected() : nullptr;
    m_upAction->SetEnabled(node && node->GetPrevSibling());
    m_downAction->SetEnabled(node && node->GetNextSibling());
}

// Writes the value still being edited into its item if the frame is visible; it has no objection
// of its own and returns true.
bool TItemTreeFrame::Check()
{
    if (isVisible() && m_inspector)
        m_inspector->SaveValue();
    return true;
}

void TItemTreeFrame::LimitHeight(TWinControl *inner, const TWinControl *outer)
{
    // With an outer height of 500 the limit is 450: an inner height of 480 becomes 450, one of 300
    // stays.
    const int limit = outer->Height() - 50;
    if (inner->Height() >= limit)
        inner->SetHeight(limit);
}

} // namespace kv
