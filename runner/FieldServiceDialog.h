#pragma once
// The field service dialog of a task data set, in its two modes: "FieldsService" (per grid showing the
// data set: which fields are shown, their order and the frozen columns; applied on OK) and "Export"
// (the fields to export and their order, to the clipboard as tab-separated text or to a workbook).
// A left panel keeps named states of the field tree per data set, mode and user (TFieldsStorage).
#include "components/BaseForms.h"
#include "foundation/TaskTree.h"
#include "runner/TaskRuntime.h"

#include <map>

class QLabel;
class QSpinBox;

namespace kv {

class TAction;
class TBaseTreeView;
class TComboBox;
class TField;
class TFieldsStorage;
class TFlatPanel;
class TListBox;
class TMNetScapePanel;
class TMToolBar;
class TStorageValue;
class TTaskCollectionObjects;
class TTaskDBGrid;
class TTaskDataSet;
class TTreeNode;

class TFieldServiceDialog : public TMDialog {
    Q_OBJECT
public:
    // Pictures of the shared 16-pixel list.
    enum { imGroup = 19, imGroupOpen = 20, imHidden = 26, imShown = 27, imLocked = 244, imState = 89, imUser = 117 };

    explicit TFieldServiceDialog(TComponent *owner = nullptr);

    // Prepare, show modally and, on OK, apply (or export); true after OK.
    bool Execute(const QString &mode, TTaskDataSet *dataSet, const TTreeTask &node,
                 const std::map<int, TCrtObject> &objectTable, TTaskCollectionObjects *objects, int dataSetId,
                 int formId);
    // Everything Execute does before the dialog is shown: the states, the groups and fields of the tree.
    void Prepare(const QString &mode, TTaskDataSet *dataSet, const TTreeTask &node,
                 const std::map<int, TCrtObject> &objectTable, TTaskCollectionObjects *objects, int dataSetId,
                 int formId);
    // What OK does in the dialog's mode.
    void ApplyOk();
    // Mode "FieldsService": shown fields, their order and the frozen counts onto the fields and grids.
    void ApplyFields();
    // Mode "Export": the shown fields in tree order; the clipboard text (header and one line per record).
    QList<TField *> ShownFields() const;
    QString ClipboardText(const QList<TField *> &fields, int *rows = nullptr);
    void ExportData();

    // ---- the field tree ----
    bool IsShown(const TTreeNode *node) const;
    bool IsLocked(const TField *field) const;
    TField *FieldOf(const TTreeNode *node) const;
    TTaskDBGrid *GridOf(const TTreeNode *node) const;
    // The image on the node and on every other node of the same field (locked fields keep theirs).
    void SetFieldImage(TTreeNode *node, int image);
    // The click on a node's picture: shown/hidden for the node and everything below it.
    void ToggleNode(TTreeNode *node);
    void CheckBranch(bool shown);
    void MoveSelected(int how); // 0 first, 1 prior, 2 next, 3 last
    // The frozen-count editor for the selected node's grid; its bounds after the shown fields.
    void UpdateFrozen();
    void UpdateFrozenBounds(TTaskDBGrid *grid);
    void SetFrozenCount(int count);
    int FrozenCount(TTaskDBGrid *grid) const;

    // ---- the states ----
    TFieldsStorage *Storage() const { return m_storage; }
    const QString &UserName() const { return m_userName; }
    QString StorageKey() const;
    void FillStates(int selectId = 0);
    TStorageValue *SelectedValue() const;
    void SelectValue(int id);
    void FillState(TStorageValue *value);
    void ApplyState(TStorageValue *value);
    // The commands of the state actions once the user has answered.
    TStorageValue *SaveState();          // replaces a selected state, else adds one
    TStorageValue *AddFolder(const QString &caption, bool nested);
    void RenameSelected(const QString &caption);
    void DeleteSelected();
    // Writes the states (reported through the task frame on an error).
    void StoreStates();

    const QString &Mode() const { return m_mode; }
    TTaskDataSet *DataSet() const { return m_dataSet; }

    TAction *PriorAction = nullptr, *NextAction = nullptr, *FirstAction = nullptr, *LastAction = nullptr,
            *CheckAllAction = nullptr, *UnCheckAllAction = nullptr, *FolderAction = nullptr, *DeleteAction = nullptr,
            *SaveAction = nullptr, *RenameAction = nullptr;
    TMNetScapePanel *LeftPanel = nullptr;
    TListBox *CommentList = nullptr;
    TMToolBar *ToolBar = nullptr;
    TBaseTreeView *TreeViewStorage = nullptr;
    TFlatPanel *ClientPanel = nullptr;
    TMToolBar *RightToolBar = nullptr;
    TMToolBar *TopToolBar = nullptr;
    TComboBox *ExportBox = nullptr;
    TBaseTreeView *TreeView = nullptr;
    QLabel *FrozenLabel = nullptr;
    QSpinBox *FrozenEdit = nullptr;

private:
    void UpdateActions();
    void AddLegend(const QString &text, int image);
    TTreeNode *AddGroup(const QString &caption, QObject *data);
    TTreeNode *AddField(TTreeNode *group, TField *field, bool firstLine);
    void ExpandOrDrop(TTreeNode *group, bool expand);
    bool GridListsField(TTaskDBGrid *grid, TField *field) const;
    int ObjectIdOf(const TTreeNode *group) const;
    void AskSave();
    void AskFolder();
    void AskRename();
    void AskDelete();
    bool Ask(const QString &text);

    QString m_mode;
    TTaskDataSet *m_dataSet = nullptr;
    int m_dataSetId = 0;
    TTreeTask m_node;
    QString m_userName;
    bool m_designer = false;
    TFieldsStorage *m_storage = nullptr;
    QList<TTaskDBGrid *> m_grids;
    std::map<TTaskDBGrid *, int> m_frozen;
    QList<QPair<QString, int>> m_legend;
    bool m_settingFrozen = false;
};

} // namespace kv
