#pragma once
// The editor of a switch object in the designer's centre: its items as a tree of groups, IF / ELSE IF /
// ELSE conditions and called objects, with the editor of the selected item beside it (the run-condition
// tree of a condition, the object and function of a call).
#include "designer/BaseDesignFrame.h"

namespace kv {

class TAction;
class TBaseTreeView;
class TComboBox;
class TFlatPanel;
class TGroupBox;
class TMFrame;
class TMNetScapePanel;
class TMToolBar;
class TObjectComboBox;
class TRadioGroup;
class TRunConditionFrame;
class TTaskSwitch;
class TTaskSwitchItem;
class TTreeNode;

class TDesignSwitchFrame : public TBaseDesignFrame {
    Q_OBJECT
public:
    explicit TDesignSwitchFrame(TComponent *owner = nullptr);

    QObject *Load(TTaskCollectionObject *row) override;
    bool Check() override { return true; }

    TTaskSwitch *Switch() const { return m_switch; }
    TTaskSwitchItem *SelectedItem() const;

    TAction *AddConditionsAction = nullptr;
    TAction *AddGroupAction = nullptr;
    TAction *AddObjectAction = nullptr;
    TAction *DeleteAction = nullptr;
    TMNetScapePanel *TreePanel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TBaseTreeView *TreeView = nullptr;
    TFlatPanel *ClientPanel = nullptr;
    // The editor of the selected item: a condition's, or a call's, or none.
    TRunConditionFrame *ConditionFrame = nullptr;
    TRadioGroup *OperationGroup = nullptr;
    TMFrame *ObjectFrame = nullptr;
    TObjectComboBox *ObjectComboBox = nullptr;
    TComboBox *FunctionComboBox = nullptr;

private:
    QString ItemText(const TTaskSwitchItem *item) const;
    void FillTree(int selectId);
    int GetConditionParentID() const;
    bool LeaveAllowed();
    void AddItem(int kind);
    void DeleteSelected();
    QString Describe(const TTaskSwitchItem *item) const;
    void TreeChange(TTreeNode *node);
    void FreeEditor();
    void FillFunctions(TTaskSwitchItem *item);
    void UpdateNode(TTaskSwitchItem *item);

    TTaskSwitch *m_switch = nullptr;
    int m_ownId = 0;
    bool m_selecting = true;
    bool m_leaveCheck = true;
    bool m_loading = false;
};

} // namespace kv
