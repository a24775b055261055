#pragma once
// "Дизайнер задачи": the modal window in which a user who may modify tasks edits one task. The object
// tree with the inspector on the left, the editor of the selected part in the centre (the group editor
// of a module, container, group or analytics object, the design surface of a form, root or frame), the
// designer's commands on a tool bar beside the tree. Saving writes the task as a new version with a
// comment; the designer's own writes run under a savepoint of the session's transaction and are
// checked against a save of another designer in between.
#include "designer/DesignerDialogs.h"
#include "designer/FormDesigner.h"
#include "foundation/Host.h"
#include "foundation/TaskScripts.h"

#include <QByteArray>
#include <QPointer>
#include <map>
#include <vector>

namespace kv {

class TAction;
class TBaseTreeView;
class TDesignFrame;
class TClassInspector;
class TDbSession;
class THost;
class TLabel;
class TLabel3D;
class TMDialog;
class TMFrame;
class TMListView;
class TMNetScapePanel;
class TMToolBar;
class TPaletteTab;
class TPanel;
class TPopupMenu;
class TTask;
class TTaskCollectionObject;
class TTaskCollectionObjects;
class TTaskDesignerGroup;
class TStatusBar;
class TTreeNode;
class TTreeView;
class TWinControl;

class TTaskDesignerDialog : public TDesignerDialog, public THostHolder {
    Q_OBJECT
public:
    // host: the session tab's host whose session the task is read from and saved to; none: the
    // host found up the owner chain.
    explicit TTaskDesignerDialog(TComponent *owner, THost *host = nullptr);
    ~TTaskDesignerDialog() override;

    // Opens the task (kv.list ID; isNew: a task node just inserted, which gets its main form) and
    // shows the window modally; true when it was closed by a successful save.
    bool OpenTask(const QString &id, bool isNew);
    // What OpenTask does before the window is shown; false (after saying why) when the user may not
    // modify tasks or the row does not exist.
    bool LoadTask(const QString &id, bool isNew);

    void Resizing(TWindowState state) override;
    bool CloseQuery() override;

    // ---- the object tree and the centre ----
    void FillTree();
    void FillTreeLevel(TTreeView *tree, TTreeNode *parentNode, int parentId);
    bool SelectObject(int objectId);
    void SaveSelectedObject(int objectId);
    // Adds the data container "Данные" under the object (a new task's main form, a new form).
    void AddDataContainer(int parentId);
    void TreeViewChange(TTreeNode *node);
    void TreeViewChanging(TTreeNode *node, bool &allowChange);
    // The row a tree node stands for (null for none).
    static TTaskCollectionObject *NodeRow(const TTreeNode *node);
    // The picture of a row's type in trees and lists (-1 for none).
    static int ObjectImageIndex(int type);
    // Whether the designer shows and writes objects of the type: the root and the palette's types.
    static bool IsDesignedType(int type);
    // The properties the inspector shows and the designer writes for such a type (empty: every stored
    // one); empty for any other type.
    static QString ObjectPropertyList(int type);

    // ---- changes and saving ----
    void TaskChanged();
    void ShowModified();
    // Checks and writes back the object of a group editor; false keeps the user on it.
    bool ValidateEditor();
    // Writes the properties of the edited live objects back into their rows.
    void StoreEditedXML();
    // Writes every object of ObjectMap back.
    void UpdateXML();
    // Writes one live object into its row with its type's list; nothing for a type off the palette
    // (the root excepted).
    void StoreObjectXML(QObject *object, TTaskCollectionObject *row);
    void ShowObjectCaption(const TTaskCollectionObject *row);
    void GroupModified(TTaskDesignerGroup *sender, bool refreshInspector);
    void InspectorModify(QObject *sender);
    // The value typed into an inspector row and not yet taken goes to its object, as Enter would send it;
    // called before the inspected object is left (another selection, a command, a save or a close). False
    // when the row refused it (the user has been told, the row shows its value again).
    bool TakeInspectorEdit();
    // The text of the task as the save writes it (stamped with the saver and the comment).
    QString TaskText() const;
    // Writes the task as the new current version under a savepoint of the session's transaction and
    // commits; a save of another designer since the task was opened is refused (EAbort, after saying who
    // and when). On failure the database and the task's stamp stay as they were.
    void SaveTask(const QString &comment, bool keepPrevious);

    TDbSession *Session() const;
    // Whatever the window owns asks its questions and finds its session through this host.
    THost *Host() const override { return m_host; }

    // The designer commands, in the order of the tool bar.
    TAction *UpMoveAction = nullptr, *DownMoveAction = nullptr, *DeleteAction = nullptr;
    TAction *SearchNameAction = nullptr, *SearchIDAction = nullptr, *SearchSQLAction = nullptr;
    TAction *CopyObjectAction = nullptr, *SaveObjectToFileAction = nullptr, *LoadObjectFromFileAction = nullptr;
    TAction *OptionsAction = nullptr, *ImagesAction = nullptr, *LinkAction = nullptr, *UpdateXMLAction = nullptr;

    QString TaskID;
    TTask *Task = nullptr;
    TPaletteTab *PaletteTab = nullptr;
    TLabel *ModifiedLabel = nullptr;
    TMToolBar *LeftToolBar = nullptr;
    TPopupMenu *SearchMenu = nullptr;
    // The tree's right-button menu: the commands of the tool bar.
    TPopupMenu *TreePopupMenu = nullptr;
    TMNetScapePanel *TreePanel = nullptr;
    TMNetScapePanel *InspectorPanel = nullptr;
    TClassInspector *ClassInspector = nullptr;
    TBaseTreeView *TreeView = nullptr;
    TPanel *CenterPanel = nullptr;
    TLabel3D *ObjectLabel = nullptr;
    // What the palette class chosen is for and where it may stand, or why a gesture placed nothing.
    TStatusBar *StatusLine = nullptr;
    void ShowStatus(const QString &text);
    // The centre editor: a TTaskDesignerGroup or the design surface's frame; null for none.
    TMFrame *EditorFrame = nullptr;
    QPointer<QObject> InspectedObject;
    bool TreeEventsEnabled = true;
    // The live root built on the design surface.
    TWinControl *DesignRoot = nullptr;
    // ID of the object whose editor the centre shows; 0 rebuilds the centre at the next selection.
    int EditorRootID = 0;
    // The live objects the centre built, each with the row it stands for.
    std::map<QObject *, TTaskCollectionObject *> ObjectMap;
    // The group editor in the centre, or null.
    TTaskDesignerGroup *Group() const;

    // ---- object tree commands (TaskDesignerTree.cpp) ----
    // The tree's commands (moves, delete, searches, copies, object files, options, icon lists, links), made
    // with the window; the tree's rename and drag handlers, once the tree is built.
    void CreateTreeCommands();
    void WireTreeView();
    void MoveActionUpdate();
    void MoveObject(bool up);
    void DeleteActionUpdate();
    void DeleteObject();
    static bool CanRenameNode(const TTreeNode *node);
    void RenameObject(TTreeNode *node, const QString &text);
    // A palette class dropped on the node (none: the top level) with that caption (null: asked); the new ID.
    int DropPaletteObject(TTreeNode *target, int type, const QString &name = QString());
    // The row of a new object from the palette, dropped on the tree or on a surface, under the parent (0: the
    // top level), with what the designer adds under it itself and, for a status bar, the buttons the user
    // chooses first (null when they are cancelled).
    TTaskCollectionObject *AddObjectRow(int type, int parentId, const QString &caption);
    // A click or drop with a palette class chosen: the class goes under the nearest node from the one pointed at
    // that may hold it (none pointed at: the top level); when none may, the status line says where such an
    // object stands. The new ID, 0 for none.
    int PlaceChosenObject(TTreeNode *pointed);
    TTreeNode *NodeOfID(int id) const;
    // The status line's note on the selected row: said when the row stands where its type may not.
    void ShowPlacementOf(const TTaskCollectionObject *row);
    // A node dragged onto another: choice 0 moves, 1 copies, -1 asks.
    bool DropTreeNode(TTreeNode *target, TTreeNode *dragged, int choice = -1);
    // The row goes under another parent, noted among the task's changes.
    void MoveRowUnder(TTaskCollectionObject *row, int parentId);
    TTreeNode *DropTarget(int x, int y, bool &inside) const;
    bool TreeDragOver(QObject *source, int x, int y);
    void TreeDragDrop(QObject *source, int x, int y);
    // The searches; a text given is searched without asking.
    void SearchByName(const QString &text = QString());
    void SearchByID(const QString &text = QString());
    void SearchBySQL(const QString &text = QString());
    void AddResultRow(TMListView *list, const TTaskCollectionObject *row, const QString &name, const QString &attribute);
    void ShowResults(TMDialog *window, TMListView *list);
    QObject *FindComponentByID(int id) const;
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

    // ---- design surface (TaskDesignerSurface.cpp) ----
    // The design frame in the centre, or null.
    TDesignFrame *Surface() const;
    // Builds the surface of a form, the root or a frame in the centre with its live objects.
    void BuildDesignSurface(TTaskCollectionObject *editorRoot);
    void CreateChildren(TComponent *parent, int parentId);
    // The surface component that stands for a task object: an action's tool or status button, a button's
    // or menu item's action, else the object itself.
    QObject *GetTaskObject(QObject *component) const;
    // The name dialog of an object placed from the palette; false when cancelled.
    bool AskNewObjectName(int type, QString &name);
    void DesignModified(QObject *sender, QObject *component, TModifiedType kind, bool &accept);
    void DesignAfterDelete(QObject *sender);
    void DesignAfterSelect(QObject *sender);
    void DesignDragOver(QObject *sender, QObject *source, int x, int y, TDragState state, bool &accept);
    void DesignDragInsert(QObject *sender, QObject *component, bool &accept);
    void CanModifyComponent(QObject *sender, QObject *component, bool &accept, int kind);
    void GetComponentHint(QObject *sender, QObject *component, QString &hint, bool &showHint);
    void GetComponentName(QObject *sender, QObject *component, QString &name);

private:
    void BuildWindow();
    void BuildCentre(TTaskCollectionObject *editorRoot);
    void InspectRow(TTaskCollectionObject *row, TTaskCollectionObject *editorRoot);
    QString SettingsKey() const;
    void RefuseLostUpdate(const TTextSaver &saver);

    THost *m_host = nullptr;
    // The current version as stored when the task was opened (empty: none).
    QByteArray m_openedScript;
    // Objects made off-screen for the inspector while no surface shows the editor root.
    std::vector<QObject *> m_looseObjects;
    void FreeLooseObjects();
    // The surface's part of the map: a pair leaves with its object; rows deleted on the surface take their
    // pairs along, and their objects are freed once the surface has deleted what it selected.
    void MapObject(QObject *object, TTaskCollectionObject *row);
    TTaskCollectionObject *MappedRow(QObject *component) const;
    QObject *SurfaceObject(QObject *component) const;
    void ForgetRows(int id);
    bool CanDropOnSurface(int targetType, int type) const;
    // The row of a surface control takes the parent the control now stands in; true when it changed.
    bool FollowSurfaceParent(QObject *component, TTaskCollectionObject *row);
    bool SurfaceEntry(QObject *component, QString &caption, QString &display, QString &className) const;
    // Whether a surface object's text is still the one it was built with (its row then keeps its own text).
    bool UnchangedOnSurface(QObject *object, const QString &text);
    std::vector<QPointer<QObject>> m_surfaceOrphans;
    std::map<QObject *, QString> m_builtText;
    // The context of the surface's connections: declared last, it goes first, before the maps they change.
    QObject m_surfaceContext;
};

} // namespace kv
