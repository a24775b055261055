#pragma once
// The editor frames over a tree of items kept in one collection by ID and FK_ID (report templates,
// Excel sheets, analytics): the tree filled in collection order, the selected item in an inspector,
// renaming in place, moving among siblings, re-parenting by drag and drop, deleting with its
// descendants after one question (two when the node has children).
#include "designer/BaseDesignFrame.h"

namespace kv {

class TAction;
class TBaseTreeView;
class TClassInspector;
class TCollection;
class TCollectionItem;
class TMNetScapePanel;
class TMToolBar;
class TTreeNode;
class TWinControl;

class TItemTreeFrame : public TBaseDesignFrame {
    Q_OBJECT
public:
    explicit TItemTreeFrame(TComponent *owner = nullptr);

    TBaseTreeView *Tree() const { return m_tree; }
    TClassInspector *Inspector() const { return m_inspector; }
    TCollectionItem *CurrentItem() const { return m_current; }
    TAction *DeleteAction() const { return m_deleteAction; }
    TAction *UpMoveAction() const { return m_upAction; }
    TAction *DownMoveAction() const { return m_downAction; }

    // ID, FK_ID and Caption of an item (every item class publishes them).
    static int ItemID(const TCollectionItem *item);
    static int ItemFK(const TCollectionItem *item);
    static QString ItemCaption(const TCollectionItem *item);
    static void SetItemFK(TCollectionItem *item, int fk);
    // The item a node carries.
    static TCollectionItem *NodeItem(const TTreeNode *node);
    TTreeNode *FindNode(const TCollectionItem *item) const;
    TCollectionItem *FindItem(int id) const;

    // Refills the tree from the collection and selects the item's node (else the first node).
    void FillTree(TCollectionItem *select);
    // Deletes the current item with its descendants after asking; true when deleted.
    bool DeleteCurrent();
    // Exchanges the selected node with its previous (up) or next sibling.
    void MoveItem(bool up);
    // The drop target at a point of the tree's viewport, and whether a drop there is taken at all.
    bool DropPointTaken(int x, int y, TTreeNode *&target) const;
    // Drops the selected node on the node at a point of the viewport; true when its parent changed.
    bool DropAt(int x, int y);
    // Whether the dragged node may go under target (null: the top level).
    virtual bool CanDrop(const TTreeNode *target, const TTreeNode *dragged) const = 0;

    bool Check() override;

protected:
    // The collection the frame edits (set by Load).
    TCollection *Items = nullptr;
    virtual int ItemImage(const TCollectionItem *item) const = 0;
    virtual QString HiddenProperties(const TCollectionItem *item) const = 0;
    // The second question of a delete, asked when the node has children.
    virtual QString ChildrenQuestion(const TCollectionItem *item) const;
    // After an item was loaded into the inspector.
    virtual void ItemShown(TCollectionItem *) {}
    // Sets the enabled states of the frame's actions (the delete action's update).
    virtual void UpdateActions();
    // Sets the move actions (the up action's update).
    virtual void UpdateMoves();

    TBaseTreeView *CreateTree(TWinControl *parent, const QString &name);
    TClassInspector *CreateInspector(TWinControl *parent, const QString &name);
    // A tool bar of 16-pixel pictures with the actions' buttons in screen order (null: a separator);
    // one aligned left or right stands upright.
    TMToolBar *CreateToolBar(TWinControl *parent, const QString &name, int align, const QList<TAction *> &actions);
    TMNetScapePanel *CreateSplitPanel(TWinControl *parent, const QString &name, int align, int size);
    // A dragged node must not land on itself or in its own subtree.
    static bool IsSelfOrBelow(const TTreeNode *target, const TTreeNode *dragged);
    // The items under id (depth first, collection order).
    void CollectChildren(int id, QList<TCollectionItem *> &into) const;
    // Keeps a panel at the bottom of another no higher than that panel's height − 50.
    static void LimitHeight(TWinControl *inner, const TWinControl *outer);

    bool Selecting = false;

private:
    void AddNodes(TTreeNode *parent, int parentId);
    void TreeChange(TTreeNode *node);
    TBaseTreeView *m_tree = nullptr;
    TClassInspector *m_inspector = nullptr;
    TCollectionItem *m_current = nullptr;
    TAction *m_deleteAction;
    TAction *m_upAction;
    TAction *m_downAction;
};

} // namespace kv
