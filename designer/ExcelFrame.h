#pragma once
// The Excel export's editor frame: the tree of sheets (each bound to a data set of the task), groups of
// columns and columns; beside it the fields of the edited sheet's data set, ticked to add columns; an
// inspector for the selected item's cell formats and settings. The new-sheet dialog asks for a name
// and a data set.
#include "components/SmallPieces.h"
#include "designer/ItemTreeFrame.h"

#include <QHash>

namespace kv {

class TExcelTreeItem;
class TLabel;
class TLabel3D;
class TMListView;
class TMToolBar;
class TObjectComboBox;
class TTask;
class TTaskDataSet;
class TTaskExcel;

class TCreatePageDialog : public TCreateDialog {
    Q_OBJECT
public:
    TCreatePageDialog(TComponent *owner, TTask *task);
    TLabel *LabelDataSet = nullptr;
    TObjectComboBox *ListDataSet = nullptr;
    // True on OK; the chosen data set's ID is DataSetID().
    bool Execute();
    int DataSetID() const;
    bool CloseQuery() override;

private:
    TTask *m_task;
};

class TDesignExcelFrame : public TItemTreeFrame {
    Q_OBJECT
public:
    explicit TDesignExcelFrame(TComponent *owner = nullptr);

    QObject *Load(TTaskCollectionObject *row) override;
    bool Check() override;
    void DesignerResized() override;
    bool CanDrop(const TTreeNode *target, const TTreeNode *dragged) const override;

    // The data set of the task's object ID (made once from its row, never opened), or null.
    TTaskDataSet *GetDataSet(int objectId);

    void AddPage();
    void AddGroup();
    void AddFields();

    TTaskExcel *Excel() const { return m_excel; }
    TMListView *FieldListView() const { return m_fieldList; }
    TLabel3D *DataSetLabel() const { return m_label; }
    int ShownDataSetID() const { return m_shownDataSetId; }
    TAction *AddPageAction = nullptr;
    TAction *AddGroupAction = nullptr;
    TAction *AddFieldAction = nullptr;
    TAction *AllCheckAction = nullptr;
    TAction *AllUnCheckAction = nullptr;

protected:
    int ItemImage(const TCollectionItem *item) const override;
    QString HiddenProperties(const TCollectionItem *item) const override;
    QString ChildrenQuestion(const TCollectionItem *item) const override;
    void ItemShown(TCollectionItem *item) override;
    void UpdateActions() override;

private:
    TExcelTreeItem *Current() const;
    // What the ticks of the field list are for, in the designer's status line: to tick, or how many are
    // ticked and that "Добавить поле" makes them columns of the sheet.
    void SayWhatTicksDo();
    TTaskExcel *m_excel = nullptr;
    QHash<int, TTaskDataSet *> m_dataSets;
    int m_shownDataSetId = 0;
    TMNetScapePanel *m_treePanel = nullptr;
    TMNetScapePanel *m_inspectorPanel = nullptr;
    TLabel3D *m_label = nullptr;
    TMListView *m_fieldList = nullptr;
};

} // namespace kv
