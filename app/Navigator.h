#pragma once
// The navigator: the domains, folders and tasks of kv.list the user may see, as a tree or as a
// one-level list with an up item "...". It remembers the selected node and the expanded folders in
// the settings store and reports every selection through OnTreeChange.
#include "components/BaseForms.h"
#include "foundation/TaskTree.h"
#include "platform/ui/StdCtrls.h"

#include <functional>

namespace kv {

class THost;
class TTreeView;
class TTreeNode;
class TListView;
class TListItem;
class TCanvas;
class TAction;
class TMToolBar;

enum TListShowType { lstTree = 0, lstList = 1 };
enum TTreeChangeType { tctNone = 0, tctOpen = 1, tctLoad = 2 };

using TEventTreeChange = std::function<void(QObject *Sender, const TTreeTask &Class, TTreeChangeType Type)>;
// Sender: the navigator. The handler may change the canvas font (colour, style) of the row drawn.
using TEventCustomDrawItem = std::function<void(QObject *Sender, TCanvas *Canvas, TOwnerDrawState State,
                                                bool &DefaultDraw, const TTreeTask &Task)>;

// The image numbers the navigator uses beside the rows' own icons.
constexpr int FolderOpenIcon = 20;
constexpr int UpItemIcon = 143;
constexpr int TaskSelectedIcon = 230;
constexpr int FilledFolderIcon = 272;

class TTaskTreeFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TTaskTreeFrame(TComponent *owner = nullptr);
    ~TTaskTreeFrame() override;

    TListShowType ListShowType() const { return m_listShowType; }
    void SetListShowType(TListShowType v);
    bool Icons = false;
    bool Hides = false;
    bool Privilege = false;
    QString ExcludeID;
    // The host of the tab: the rows are read on its session.
    THost *Host = nullptr;
    TEventTreeChange OnTreeChange;
    TEventCustomDrawItem OnCustomDrawItemEvent;

    void Load(const QString &startId, bool designMode);
    void Reload(const QString &id);
    // Reads the rows again after another window changed the tree of this session: the selection
    // stays, and its page is left alone, unless its row has gone.
    void FollowTreeChange();
    void SelectNode(const QString &id);
    TTreeTask GetDomain(const QString &id) const;
    void RepaintView();

    const TTreeTaskMap &Rows() const { return m_rows; }
    const TTreeTask &SelectedRow() const { return m_selected; }
    const TTreeTask &SelectedDomain() const { return m_selectedDomain; }
    TTreeChangeType ChangeType() const { return m_changeType; }
    void SetChangeType(TTreeChangeType t) { m_changeType = t; }

    TTreeView *TreeView = nullptr;
    TListView *ListView = nullptr;
    TFrame *ListFrame = nullptr;
    // Shown above the view when the user may see nothing: why, and who can change it.
    TLabel *EmptyLabel = nullptr;

    // Design mode: the commands that edit the tree, on their tool bars. They are enabled only for a
    // user with the modify right, and each checks that right again before it writes.
    TMToolBar *DesignToolBar = nullptr;
    TMToolBar *LeftToolBar = nullptr;
    QList<TAction *> DesignActions;
    TAction *CreateDomainAction = nullptr, *CreateFolderAction = nullptr, *CreateTaskAction = nullptr,
            *DeleteAction = nullptr, *RenameAction = nullptr, *EditAction = nullptr, *HideAction = nullptr,
            *UpMoveAction = nullptr, *DownMoveAction = nullptr, *VisibleIDAction = nullptr,
            *ListIconAction = nullptr, *IConAction = nullptr, *SearchIDAction = nullptr,
            *SearchTAGAction = nullptr, *CopyAction = nullptr, *SaveToFileAction = nullptr,
            *LoadFromFileAction = nullptr, *RunAction = nullptr;
    // Opens a task (kv.list id) in the task designer; true when the user saved it. Without it the
    // edit command stays disabled and new or copied tasks are kept as they were made.
    std::function<bool(const TTreeTask &task, bool isNew)> OnDesignTask;
    // Whether the user of the host's session holds the modify right.
    bool CanModify() const;
    // Computes the enabled states, captions and hints of the design commands from the selection.
    void UpdateDesignActions();

    // Key of the expanded state of a node of that TAG_ID.
    static QString ExpandedKey(int tagId) { return QStringLiteral("NodeExpanded_%1").arg(tagId); }
    QString SaveKey() const { return m_saveKey; }
    // Writes "SelectedNode" now (the destructor does it too).
    void SaveSelection();

private:
    void CreateView();
    void CreateDesignCommands();
    bool CheckModify() const;
    // The session's pending edits and uncommitted work are saved or dropped by the user's choice
    // before the task designer opens on it (its save commits the session); false: the user stays.
    bool SettleBeforeDesign() const;
    const TTreeTask *Selection() const;
    QString KindWord(const TTreeTask &row) const;
    bool HasSibling(const TTreeTask &row, bool previous) const;
    void CreateNode(int ftype);
    void EditTask();
    void CopyTask();
    void DeleteNode();
    void RenameNode();
    void HideNode();
    void MoveNode(int direction);
    void ChooseIcon();
    void SearchNode(bool byTag);
    void SaveToFile();
    void LoadFromFile();
    void ToggleRun();
    void ToggleSwitch(TAction *action, const QString &ident);
    void LoadRows();
    void ShowWhyEmpty();
    void BuildTree();
    void AddChildren(TTreeNode *parent, const QString &parentId);
    void ShowList(const QString &parentId);
    bool HasChildRows(const QString &id) const;
    const TTreeTask *RowOf(int key) const;
    QString SelectionText(const TTreeTask &row) const;
    void TreeChanged(TTreeNode *node);
    void ListSelected(int key, bool upItem);
    void Fire();
    void Expanded(TTreeNode *node, bool expanded);
    void DrawNode(TTreeNode *node, TOwnerDrawState state, bool &defaultDraw);

    int m_saveType;
    QString m_saveKey;
    TTreeTaskMap m_rows;
    // The rows by ID and the keys of each parent's rows in order, made once per load: the tree, the
    // list and the domain of a row are found without a scan of every row per node.
    QHash<QString, int> m_keyOfId;
    QHash<QString, QList<int>> m_childKeys;
    void IndexRows();
    const TTreeTask *RowOfId(const QString &id) const;
    bool m_eventsEnabled = true;
    TTreeChangeType m_changeType = tctOpen;
    QString m_startId;
    bool m_designMode = false;
    bool m_building = false;
    bool m_loaded = false;
    bool m_domainsWatched = false; // joined to the arrival of the domain files
    bool m_treeFollowed = false;    // joined to the changes of the task tree
    // Reload after a design command committed a change of the tree: this navigator shows it, every
    // other one on the session follows.
    void TreeWritten(const QString &id);
    TTreeTask m_selected;
    TTreeTask m_selectedDomain;
    TListShowType m_listShowType = lstTree;
};

} // namespace kv
