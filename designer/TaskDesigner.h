#pragma once
// "Дизайнер задачи": the modal window in which a user who may modify tasks edits one task. The object
// tree with the inspector on the left, the editor of the selected part in the centre (the group editor
// of a module, container, group or analytics object, the design surface of a form, root or frame), the
// designer's commands on a tool bar beside the tree. Saving writes the task as a new version with a
// comment; the designer's own writes run under a savepoint of the session's transaction and are
// checked against a save of another designer in between.
#include "designer/DesignerCentre.h"
#include "designer/DesignerDialogs.h"
#include "designer/DesignerWindow.h"
#include "designer/FormDesigner.h"
#include "foundation/Host.h"
#include "foundation/TaskScripts.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kv {

class TAction;
class TBaseTreeView;
class TDesignFrame;
class TClassInspector;
class TDesignedTask;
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
class TTaskDesignerSurface;
class TTaskDesignerTree;
class TStatusBar;
class TTreeNode;
class TTreeView;
class TWinControl;

class TTaskDesignerDialog : public TDesignerDialog, public THostHolder, public TDesignerWindow {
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
    // The remembered placement, never below the least size the editors need, whatever the screen.
    void Load() override;

    // ---- the object tree and the centre ----
    void FillTree() override;
    // Selects the object (none or 0: the first) through the owner: the tree, the centre, the inspector and
    // the remembered choice follow its selection.
    bool SelectObject(int objectId) override;
    // Adds the data container "Данные" under the object (a new task's main form, a new form).
    void AddDataContainer(int parentId);
    void TreeViewChange(TTreeNode *node);
    void TreeViewChanging(TTreeNode *node, bool &allowChange);

    // ---- changes and saving ----
    void TaskChanged();
    void ShowModified();
    // Checks and writes back the object of a group editor; false keeps the user on it.
    bool ValidateEditor();
    // Writes the properties of the edited live objects back into their rows.
    void StoreEditedXML();
    // Writes every live object of the centre back (on the surface: every one a gesture reached).
    void UpdateXML();
    void ShowObjectCaption(const TTaskCollectionObject *row);
    void GroupModified(TTaskDesignerGroup *sender, bool refreshInspector);
    void InspectorModify(QObject *sender);
    // The value typed into an inspector row and not yet taken goes to its object, as Enter would send it;
    // called before the inspected object is left (another selection, a command, a save or a close). False
    // when the row refused it (the user has been told, the row shows its value again).
    bool TakeInspectorEdit() override;
    // The inspector's typed value and the centre editor's typed text (checked as leaving it would check it)
    // written into the rows; false when either was refused (the user has been told).
    bool TakeTypedText() override;
    // The text of the task as the save writes it (stamped with the saver and the comment).
    QString TaskText() const;
    // Writes the task as the new current version under a savepoint of the session's transaction and
    // commits; a save of another designer since the task was opened is refused (EAbort, after saying who
    // and when). On failure the database and the task's stamp stay as they were.
    void SaveTask(const QString &comment, bool keepPrevious);

    TDbSession *Session() const;
    // Whatever the window owns asks its questions and finds its session through this host.
    THost *Host() const override { return m_host; }
    TDesignerDialog &Window() override { return *this; }

    // ---- what the window holds, read-only: its tree, surface and inspector ask here and follow the signals
    // of the task's owner (Designed); the centre's editor and live objects are their owner's (Centre) ----
    // The command that writes every object back (the tree's commands stand in TreeSide).
    TAction *UpdateXMLAction() const { return m_updateXMLAction; }
    const QString &TaskID() const { return m_taskID; }
    TTask *Task() const { return m_task; }
    // The owner of the task's changes: every placement, removal, move and rename goes through it.
    TDesignedTask *Designed() const { return m_designed.get(); }
    // The owner of the centre: its editor, the live root on the surface and the live objects with their rows.
    TDesignerCentre &Centre() { return m_centre; }
    TPaletteTab *PaletteTab() const { return m_paletteTab; }
    TLabel *ModifiedLabel() const { return m_modifiedLabel; }
    TMToolBar *LeftToolBar() const { return m_leftToolBar; }
    // The tree's right-button menu: the commands of the tool bar.
    TPopupMenu *TreePopupMenu() const { return m_treePopupMenu; }
    TMNetScapePanel *TreePanel() const { return m_treePanel; }
    // The widest the tree's pane stands by itself in a window so wide: up to 45 % while the centre keeps 740 for
    // its editors, 30 % of a small window.
    static int TreePaneWidest(int windowWidth);
    TMNetScapePanel *InspectorPanel() const { return m_inspectorPanel; }
    TClassInspector *ClassInspector() const override { return m_classInspector; }
    TBaseTreeView *TreeView() const { return m_treeView; }
    TLabel3D *ObjectLabel() const { return m_objectLabel; }
    // What the palette class chosen is for and where it may stand, or why a gesture placed nothing.
    TStatusBar *StatusLine() const { return m_statusLine; }
    void ShowStatus(const QString &text) override;
    // The live object the inspector shows (null: none): the inspector's own, standing for the owner's
    // selected object.
    QObject *InspectedObject() const;
    // False while the window itself follows a selection: the tree's events then do nothing.
    bool TreeEventsEnabled() const override { return m_treeEventsEnabled; }
    // The group editor in the centre, or null.
    TTaskDesignerGroup *Group() const;
    // The design frame in the centre, or null.
    TDesignFrame *Surface() const;
    // The object tree's commands and the surface's side of the window.
    TTaskDesignerTree *TreeSide() const { return m_treeSide.get(); }
    TTaskDesignerSurface *SurfaceSide() const { return m_surfaceSide.get(); }

    QString SettingsKey() const override;

    // ---- what the window's own sides ask of it ----
    // fn runs with the tree's events off: the selection it changes builds nothing.
    void WithoutTreeEvents(const std::function<void()> &fn) override;
    bool AskNewObjectName(int type, QString &name) override;
    int PlaceChosenObject(int pointedId) override;

private:
    void BuildWindow();
    void BuildCentre(TTaskCollectionObject *editorRoot);
    void InspectRow(TTaskCollectionObject *row, TTaskCollectionObject *editorRoot);
    // The tree's node, the centre, the inspector, the title and the remembered choice follow the owner's
    // selected object.
    void FollowSelection(int id);
    void RefuseLostUpdate(const TTextSaver &saver);
    void TellSaveFailed(const std::exception &e);
    // After a refused save: the offer to save the work as a new task or the selected object to a file; true
    // when it was saved as a new task (the window then stands for that task).
    bool KeepRefusedWork(const QString &comment);
    // The task as it stands here saved as a new task beside the opened one (its name asked); false when the
    // name was cancelled. On failure the database and the stamp stay as they were.
    bool SaveAsNewTask(const QString &comment);
    // write runs in the session's transaction under the savepoint kv_designer and is committed; on failure the
    // database and the task's stamp are as they were, and the error goes on.
    void SaveUnderSavepoint(const std::function<void(TDbSession *)> &write);
    QString m_typedComment; // the change description typed for a save that did not go through
    QString m_refusal; // why the last save was refused (another designer saved first), empty otherwise

    TAction *m_updateXMLAction = nullptr;
    QString m_taskID;
    TTask *m_task = nullptr;
    std::unique_ptr<TDesignedTask> m_designed;
    TPaletteTab *m_paletteTab = nullptr;
    TLabel *m_modifiedLabel = nullptr;
    TMToolBar *m_leftToolBar = nullptr;
    TPopupMenu *m_searchMenu = nullptr;
    TPopupMenu *m_treePopupMenu = nullptr;
    TMNetScapePanel *m_treePanel = nullptr;
    int m_laidWidth = 0; // the width the window was last laid out at
    TMNetScapePanel *m_inspectorPanel = nullptr;
    TClassInspector *m_classInspector = nullptr;
    TBaseTreeView *m_treeView = nullptr;
    TPanel *m_centerPanel = nullptr;
    TLabel3D *m_objectLabel = nullptr;
    TStatusBar *m_statusLine = nullptr;
    bool m_treeEventsEnabled = true;
    TDesignerCentre m_centre;
    std::unique_ptr<TTaskDesignerTree> m_treeSide;
    std::unique_ptr<TTaskDesignerSurface> m_surfaceSide;
    // The task's rows came, went or moved since the tree was filled: it is filled again before a selection,
    // or once the events in hand are done.
    void RowsChanged();
    bool m_treeStale = false;
    bool m_refillPosted = false;
    THost *m_host = nullptr;
    // The current version as stored when the task was opened (empty: none).
    QByteArray m_openedScript;
};

} // namespace kv
