#pragma once
// The task designer's object tree commands: moving, deleting and renaming objects, new objects dropped from
// the palette, objects dragged onto others (moved or copied), searches by name, ID and SQL text, copies,
// object files, the list of referring objects, the task options and icon lists. Owned by the window; it works
// on the window's tree, changes the task through its owner (TDesignedTask) and finds the centre's live objects
// through theirs (TDesignerCentre).
#include <QString>
#include <functional>

class QObject;

namespace kv {

class TAction;
class TBaseTreeView;
class TDesignedTask;
class TDesignerCentre;
class TMDialog;
class TMListView;
class TTaskCollectionObject;
class TTaskCollectionObjects;
class TDesignerWindow;
class TTreeNode;
class TTreeView;

class TTaskDesignerTree {
public:
    // Makes the commands, owned by the window.
    TTaskDesignerTree(TDesignerWindow &window, TDesignedTask &designed, TDesignerCentre &centre);
    TTaskDesignerTree(const TTaskDesignerTree &) = delete;
    TTaskDesignerTree &operator=(const TTaskDesignerTree &) = delete;

    // The commands, in the order of the tool bar.
    TAction *UpMoveAction = nullptr, *DownMoveAction = nullptr, *DeleteAction = nullptr;
    TAction *SearchNameAction = nullptr, *SearchIDAction = nullptr, *SearchSQLAction = nullptr;
    TAction *CopyObjectAction = nullptr, *SaveObjectToFileAction = nullptr, *LoadObjectFromFileAction = nullptr;
    TAction *OptionsAction = nullptr, *ImagesAction = nullptr, *LinkAction = nullptr;

    // The tree's rename and drag handlers, once the window's tree is built: the commands work on it.
    void WireTreeView(TBaseTreeView *tree);
    // The nodes of the rows under the object (0: the top level) added under the node (null: at the top).
    static void FillLevel(const TTaskCollectionObjects &rows, TTreeView *tree, TTreeNode *parentNode, int parentId);
    void MoveActionUpdate();
    void MoveObject(bool up);
    void DeleteActionUpdate();
    void DeleteObject();
    static bool CanRenameNode(const TTreeNode *node);
    void RenameObject(TTreeNode *node, const QString &text);
    // A palette class dropped on the node (none: the top level) with that caption (null: asked); the new ID.
    int DropPaletteObject(TTreeNode *target, int type, const QString &name = QString());
    // A click or drop with a palette class chosen, pointing at an object (0: the top level): the class goes
    // where the owner's rule puts it; when nowhere near, the owner tells where such an object stands. The new
    // ID, 0 for none.
    int PlaceChosenObject(int pointedId);
    TTreeNode *NodeOfID(int id) const;
    // The status line's note on the selected row: said when the row stands where its type may not.
    void ShowPlacementOf(const TTaskCollectionObject *row);
    // A node dragged onto another: choice 0 moves, 1 copies, -1 asks.
    bool DropTreeNode(TTreeNode *target, TTreeNode *dragged, int choice = -1);
    // The searches; a text given is searched without asking.
    void SearchByName(const QString &text = QString());
    void SearchByID(const QString &text = QString());
    void SearchBySQL(const QString &text = QString());
    // Inserts a gathered or loaded list under the parent (checked whole first); the first new ID.
    int InsertObjects(int parentId, TTaskCollectionObjects *list, bool fromFile);
    void CopyObjectUpdate();
    void CopyObject();
    void SaveObjectToFile();
    void LoadObjectFromFile();
    // Reads, confirms and inserts an object file (target -1: asked); the first new ID, 0 for none.
    int LoadObjectsFrom(const QString &fileName, int target = -1);
    void LinkUpdate();
    void ShowLinks();
    void ShowOptions();
    void ShowImageLists();

private:
    TTreeNode *DropTarget(int x, int y, bool &inside) const;
    bool TreeDragOver(QObject *source, int x, int y);
    void TreeDragDrop(QObject *source, int x, int y);
    void AddResultRow(TMListView *list, const TTaskCollectionObject *row, const QString &name, const QString &attribute);
    void ShowResults(TMDialog *window, TMListView *list);
    // The object of the node at a point of the tree (0: none, the top level).
    int RowIDAt(int x, int y) const;
    int PlaceUnder(int parentId, int type, const QString &name);

    TDesignerWindow &W;
    TDesignedTask &Designed;
    TDesignerCentre &Centre;
    TBaseTreeView *m_tree = nullptr;
};

} // namespace kv
