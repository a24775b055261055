#pragma once
// The grouping fields of a grouping analytic: a tree of folders and columns of the analytic's data set, with
// commands to add folders and fields, rename, delete and move. It edits a copy of the items; OK gives the
// copy to the analytic, Cancel and the close box change nothing.
#include <QString>

namespace kv {

class TAction;
class TBaseTreeView;
class TGroupingItem;
class TGroupingItems;
class TMDialog;
class TTask;
class TTreeNode;

class TGroupingFieldsDialog {
public:
    TGroupingFieldsDialog();
    ~TGroupingFieldsDialog();
    TGroupingFieldsDialog(const TGroupingFieldsDialog &) = delete;
    TGroupingFieldsDialog &operator=(const TGroupingFieldsDialog &) = delete;

    // True when closed with OK (the items then hold the edited copy). The fields offered are those of the
    // data set of the analytic the items belong to, in the task given.
    bool Execute(TGroupingItems *items, TTask *task);

    TMDialog *Dialog() const { return m_dialog; }
    TBaseTreeView *Tree() const { return m_tree; }
    TGroupingItems *Items() const { return m_items; }
    TGroupingItem *Current() const { return m_current; }
    TAction *AddFolderAction = nullptr;
    TAction *AddFieldAction = nullptr;
    TAction *RenameAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *UpMoveAction = nullptr;
    TAction *DownMoveAction = nullptr;

    void Rebuild();
    void SelectItem(const TGroupingItem *item);
    void AddFolder();
    void AddFields();
    void RenameItem();
    void DeleteItem();
    void MoveItem(bool up);
    // The node of an item (null when it has none).
    TTreeNode *NodeOf(const TGroupingItem *item) const;

private:
    void AddNodes(TTreeNode *parent, int parentId);
    void SelectionChanged();
    void UpdateActions();
    TMDialog *m_dialog = nullptr;
    TBaseTreeView *m_tree = nullptr;
    TGroupingItems *m_items = nullptr;
    TGroupingItem *m_current = nullptr;
    TTask *m_task = nullptr;
    bool m_selection = true;
};

} // namespace kv
