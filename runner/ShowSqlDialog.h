#pragma once
// The task's data sets as a tree under their modules and containers, open ones marked, and the SQL of
// the selected one with its current bind values written in.
#include "components/BaseForms.h"

#include <functional>

namespace kv {

class TBaseTreeView;
class TListBox;
class TMNetScapePanel;
class TSQLMemo;
class TTaskCollectionObjects;
class TTreeNode;

// The left part of the runner's tool dialogs: a remembered split panel with a real-time splitter.
TMNetScapePanel *CreateLeftPanel(TMDialog *dialog, int width);

class TShowSQLDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TShowSQLDialog(TComponent *owner = nullptr);

    TMNetScapePanel *LeftPanel = nullptr;
    TListBox *List = nullptr;
    TBaseTreeView *TreeView = nullptr;
    TSQLMemo *SQLMemo = nullptr;

    // The live object of an object ID (the running frame's table); false when it has none.
    std::function<bool(int objectId, QObject *&object)> OnFindObject;

    // Fills the tree and selects the first data set (what Execute shows).
    void Prepare(TTaskCollectionObjects *objects);
    void Execute(TTaskCollectionObjects *objects);
    // Shows the SQL of the selected node's data set (other nodes empty the memo).
    void ShowSelected();
    // The collection index a node stands for.
    static int RowIndex(const TTreeNode *node);

private:
    QObject *Find(int objectId) const;
    void AddChildren(TTreeNode *parent, int parentId, QList<int> &path);
    TTaskCollectionObjects *m_objects = nullptr;
};

} // namespace kv
