#pragma once
// The design dialog of a data inspector's rows: the rows as a tree (folders and fields) beside the
// fields of the inspector's data set that no row shows yet. Changes go straight into the rows given.
#include "components/BaseForms.h"

namespace kv {

class TAction;
class TBaseTreeView;
class TMListView;
class TMNetScapePanel;
class TTask;
class TTaskDataSet;
class TInspectorItems;
class TInspectorItem;

class TTaskInspectorFieldsDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TTaskInspectorFieldsDialog(TComponent *owner = nullptr);

    // Lays the dialog out for the rows, finds their inspector's data set in the designed task, fills the
    // tree and the list.
    void Prepare(TInspectorItems *items, const TTask *task);
    // Prepare and ShowModal; the modal result.
    int Execute(TInspectorItems *items, const TTask *task);

    // Rebuilds the tree (and the list), selecting that row or the first one.
    void Refresh(TInspectorItem *selected = nullptr);
    TInspectorItem *SelectedItem() const;
    void SelectItem(TInspectorItem *item);

    // The commands of the actions (the question and the name dialogs included).
    void AddFolder();
    void AddFields();
    void DeleteSelected();
    void MoveUp();
    void MoveDown();
    void CheckAll(bool state);
    // What the commands do once the user has answered.
    TInspectorItem *AddFolderItem(const QString &name, bool nested);
    TInspectorItem *AddCheckedFields(bool nested);
    void DeleteItemTree(TInspectorItem *item);
    void UpdateActions();

    TBaseTreeView *TreeFrame = nullptr;
    TMListView *FieldListView = nullptr;
    TMNetScapePanel *TreePanel = nullptr;
    TAction *AddFolderAction = nullptr, *AddFieldAction = nullptr, *DeleteAction = nullptr, *UpMoveAction = nullptr,
            *DownMoveAction = nullptr, *AllCheckAction = nullptr, *AllUnCheckAction = nullptr;
    TTaskDataSet *DataSet() const { return m_dataSet; }

private:
    void FillList();
    void GrowToList();
    TControl *m_listBar = nullptr; // the list's tool bar beside it
    TInspectorItems *m_items = nullptr;
    TTaskDataSet *m_dataSet = nullptr;
    bool m_rebuilding = false;
    bool m_built = false;
};

} // namespace kv
