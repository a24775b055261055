#pragma once
// The editor of a run-condition list as a tree of И/ИЛИ groups and conditions on the task's data sets,
// filters, memory values and edits, and the modal dialog that edits a copy of a list. The switch frame
// embeds the tree editor; the inspector's editor of run-condition properties opens the dialog.
#include "components/BaseForms.h"
#include "taskmodel/TaskEnums.h"

#include "components/TreeViews.h"

#include <QSet>
#include <functional>

namespace kv {

class TAction;
class TComboBox;
class TConditionValueFrame;
class TFlatPanel;
class TGroupBox;
class TMNetScapePanel;
class TMToolBar;
class TObjectComboBox;
class TRadioGroup;
class TRunConditionItem;
class TRunConditionItems;
class TTask;

// Trees of collection items kept by ID and parent ID (FK_ID), children in collection order, as the logic
// frames show them. Item is any collection item with ID() and FK_ID(); Items has Count() and GetItem(i).
template <class Item> Item *TreeNodeItem(const TTreeNode *node) { return node ? static_cast<Item *>(node->Data()) : nullptr; }

// Adds the nodes of the items under parentId below parent, each followed at once by its own.
template <class Item, class Items, class TextFn>
void AddItemNodes(TTreeView *tree, TTreeNode *parent, int parentId, Items *items, const TextFn &text)
{
    for (int i = 0; i < items->Count(); ++i) {
        Item *item = items->GetItem(i);
        if (item->FK_ID() != parentId)
            continue;
        TTreeNode *node = tree->AddChild(parent, text(item), item);
        node->SetImageIndex(-1);
        node->SetSelectedIndex(-1);
        AddItemNodes<Item>(tree, node, item->ID(), items, text);
    }
}

// Selects the node of the item with that ID (0 or none: the first node), everything expanded.
template <class Item> void SelectItemNode(TTreeView *tree, int id)
{
    TTreeNode *pick = nullptr;
    for (TTreeNode *n = tree->GetFirstNode(); n && id != 0 && !pick; n = n->GetNext())
        if (TreeNodeItem<Item>(n) && TreeNodeItem<Item>(n)->ID() == id)
            pick = n;
    tree->FullExpand();
    tree->SetSelected(pick ? pick : tree->GetFirstNode());
}

// The item's descendants depth first (with descendants), then the item itself: what a deletion frees.
template <class Item, class Items> QList<Item *> ItemWithDescendants(Items *items, Item *item, bool descendants)
{
    QList<Item *> all;
    std::function<void(int)> collect = [&](int parentId) {
        for (int i = 0; i < items->Count(); ++i)
            if (Item *child = items->GetItem(i); child->FK_ID() == parentId && child != item && !all.contains(child)) {
                all << child;
                collect(child->ID());
            }
    };
    if (descendants)
        collect(item->ID());
    all << item;
    return all;
}

// The delete action of a logic tree ("DeleteAction", image 10): enabled on a node below the top level that
// carries an item, its hint "Удалить " and the node's description; empty and disabled otherwise.
TAction *CreateNodeDeleteAction(TComponent *owner, const std::function<TTreeView *()> &tree,
                                const std::function<QString(TTreeNode *)> &describe, TNotifyEvent execute);

// The tree side of a logic frame: "TreePanel" (size kept in the settings store) on the left, or across the top
// (above), its "ToolBar" with the add actions, a separator and the delete action, and the read-only "TreeView".
struct TLogicTreeSide {
    TMNetScapePanel *Panel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TBaseTreeView *Tree = nullptr;
};
TLogicTreeSide BuildLogicTreeSide(TWinControl *frame, const QList<TAction *> &addActions, TAction *deleteAction,
                                  bool above = false);

// The node before this one in display order: the last descendant of the previous sibling, else the parent.
TTreeNode *NodeBefore(TTreeNode *node);

// The condition types offered, in the order of the "Условие" buttons.
const QList<TaskEnums::TValueConditionType> &OfferedConditionTypes();

class TRunConditionFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TRunConditionFrame(TComponent *owner = nullptr);

    // The task whose objects the conditions name.
    TTask *Task = nullptr;
    // The tree across the top, its editors below it at the frame's whole width (where the frame is narrow).
    bool TreeAbove = false;

    // Builds the controls, takes the list (edited in place), makes sure it has its top group, shows the
    // tree; with addFirst adds one condition at once.
    void LoadConditions(TRunConditionItems *list, bool addFirst);
    // False after telling the user what the selected condition still lacks.
    bool CanClose();
    bool CheckCondition(TTreeNode *node);

    std::function<void(QObject *sender)> OnChange;

    TAction *AddConditionsAction = nullptr;
    TAction *AddGroupAction = nullptr;
    TAction *DeleteAction = nullptr;
    TMNetScapePanel *TreePanel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TBaseTreeView *TreeView = nullptr;
    TFlatPanel *ObjectPanel = nullptr;
    TFlatPanel *TopPanel = nullptr;
    TRadioGroup *OperationGroup = nullptr;
    TGroupBox *ObjectGroupBox = nullptr;
    TObjectComboBox *ObjectComboBox = nullptr;
    TComboBox *ValueComboBox = nullptr;
    TFlatPanel *ClientPanel = nullptr;
    TRadioGroup *ConditionType = nullptr;
    // The value editor of the selected condition, or null.
    TConditionValueFrame *ValueFrame() const { return m_valueFrame; }

    TRunConditionItem *SelectedItem() const;
    // The item's display text as the tree shows it.
    QString ItemText(TRunConditionItem *item) const;

private:
    void RebuildTree(int id);
    int GetParentGroupID() const;
    void AddItem(bool group);
    void DeleteSelected();
    QString Describe(TRunConditionItem *item) const;
    void TreeChange(TTreeNode *node);
    void FillObjects();
    void FillValueList(TRunConditionItem *item);
    void UpdateConditionType(TRunConditionItem *item);
    void ShowValueFrame(TRunConditionItem *item, bool radioRule);
    void UpdateNodeText(TRunConditionItem *item);
    void SizeBoxes();
    bool ValueBoxAtNone() const;

    TRunConditionItems *m_list = nullptr;
    TConditionValueFrame *m_valueFrame = nullptr;
    bool m_selecting = true;
    bool m_leaveCheck = true;
    bool m_loading = false;
};

// Edits a copy of a run-condition list; OK writes the copy back (a list left with its top group alone
// is stored empty), Cancel leaves the list as it was.
class TRunConditionDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TRunConditionDialog(TComponent *owner = nullptr);
    // The task whose objects the conditions name.
    TTask *Task = nullptr;
    bool Execute(TRunConditionItems *list);
    TRunConditionFrame *Frame() const { return m_frame; }
    bool CloseQuery() override;

private:
    TRunConditionFrame *m_frame = nullptr;
};

// The dialog on a list, for callers that only need the answer: true when the list was changed.
bool EditRunConditions(TRunConditionItems *list, TTask *task);

} // namespace kv
