/*
 * Builds a tree from a switch object's items and an editor for the item behind the selected node.
 * Load makes the switch and the controls, FillTree rebuilds the nodes, and selecting a node runs
 * TreeChange, which replaces the old editor with one for the new item's type. Adding and deleting
 * change the item list and then refill the tree, so the node to select is passed on by item ID,
 * not by pointer. Three flags steer the events: m_selecting lets tree events act, m_leaveCheck
 * lets an open condition frame refuse a change of selection, and m_loading mutes the editors'
 * handlers while their controls are filled.
 */
#include "designer/SwitchFrame.h"

#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "designer/ConditionFrames.h"
#include "designer/RunConditionDialog.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSwitch.h"

#include <QRadioButton>

namespace kv {


namespace {
enum { addCondition, addGroup, addObject };

// A null node may be passed, as callers hand over a missing selection or sibling and then test the
// result.
TTaskSwitchItem *SwitchNodeItem(TTreeNode *node) { return TreeNodeItem<TTaskSwitchItem>(node); }
} // namespace

TDesignSwitchFrame::TDesignSwitchFrame(TComponent *owner) : TBaseDesignFrame(owner)
{
    // Groups and objects go below a condition that has no child yet, so through these two commands
    // a condition gets one child, either a group or an object. AddItem does not repeat this test:
    // it checks just that something is selected. TreeView is null until Load builds it, and the
    // test is then false.
    const auto conditionWithoutChild = [this](TAction *action) {
        TTreeNode *node = TreeView ? TreeView->Selected() : nullptr;
        TTaskSwitchItem *item = SwitchNodeItem(node);
        action->SetEnabled(item && item->Type() == sitCondition && node->Count() == 0);
    };
    AddConditionsAction = CreateAction(this, QStringLiteral("AddConditionsAction"), QString(), nullptr,
                                       [this](QObject *) { AddItem(addCondition); }, 12,
                                       QStringLiteral("Добавить условие"));
    AddGroupAction = CreateAction(
        this, QStringLiteral("AddGroupAction"), QString(),
        [this, conditionWithoutChild](QObject *) { conditionWithoutChild(AddGroupAction); },
        [this](QObject *) { AddItem(addGroup); }, 197, QStringLiteral("Добавить группу"));
    AddObjectAction = CreateAction(
        this, QStringLiteral("AddObjectAction"), QString(),
        [this, conditionWithoutChild](QObject *) { conditionWithoutChild(AddObjectAction); },
        [this](QObject *) { AddItem(addObject); }, 130, QStringLiteral("Добавить Объект"));
    // The tree is fetched through a lambda when needed, because TreeView is still null while the
    // constructor runs.
    DeleteAction = CreateNodeDeleteAction(
        this, [this] { return static_cast<TTreeView *>(TreeView); },
        [this](TTreeNode *node) { return Describe(SwitchNodeItem(node)); }, [this](QObject *) { DeleteSelected(); });
}

QString TDesignSwitchFrame::ItemText(const TTaskSwitchItem *item) const
{
    return item ? item->GetText(Task) : QString();
}

TTaskSwitchItem *TDesignSwitchFrame::SelectedItem() const
{
    return TreeView ? SwitchNodeItem(TreeView->Selected()) : nullptr;
}

QObject *TDesignSwitchFrame::Load(TTaskCollectionObject *row)
{
    // Kept so that the list of callable objects can leave out the switch itself.
    m_ownId = row->ID();
    m_switch = qobject_cast<TTaskSwitch *>(CreateObject(row));
    if (!m_switch)
        return nullptr;
    const TLogicTreeSide side =
        BuildLogicTreeSide(this, {AddConditionsAction, AddGroupAction, AddObjectAction}, DeleteAction, true);
    TreePanel = side.Panel;
    ToolBar = side.ToolBar;
    TreeView = side.Tree;
    // Runs while the old editor still stands, before TreeChange frees it, so a refusal keeps both
    // the selection and the unfinished condition.
    TreeView->OnChanging = [this](QObject *, TTreeNode *node, bool &allow) {
        if (m_leaveCheck && m_selecting && SwitchNodeItem(node))
            allow = LeaveAllowed();
    };
    TreeView->OnChange = [this](QObject *, TTreeNode *node) { TreeChange(node); };
    ClientPanel = SetupControl(new TFlatPanel(this), QStringLiteral("ClientPanel"), this, alClient);
    ClientPanel->SetBorderWidth(3);

    TTaskSwitchItems *items = m_switch->Items();
    // The first condition in list order is opened; with items but no condition among them the ID
    // stays 0.
    int select = 0;
    if (items->Count() > 0) {
        for (int i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Type() == sitCondition) {
                select = items->GetItem(i)->ID();
                break;
            }
    } else {
        // the root group every switch has; not a change of the object's row
        select = items->Add(0, sitGroup, otNone)->ID();
    }
    FillTree(select);
    return m_switch;
}

// Frees the open editor without asking it, so a caller that must keep an unfinished condition
// checks LeaveAllowed first, as AddItem does.
void TDesignSwitchFrame::FillTree(int selectId)
{
    // Muted while nodes are cleared and added, or a selection change on the way would build an
    // editor for a passing node. It goes back on before the final selection, since that event is
    // what builds the editor.
    m_selecting = false;
    FreeEditor();
    TreeView->ClearNodes();
    AddItemNodes<TTaskSwitchItem>(TreeView, nullptr, 0, m_switch->Items(),
                                  [this](const TTaskSwitchItem *item) { return ItemText(item); });
    m_selecting = true;
    SelectItemNode<TTaskSwitchItem>(TreeView, selectId);
}

// A new condition goes into a selected group, beside a selected condition, or beside the condition
// that holds a selected object. With group 1, condition 2 under it and object 3 under that,
// selecting object 3 finds item 2 and returns 1. No selection gives 0, the top level.
int TDesignSwitchFrame::GetConditionParentID() const
{
    const TTaskSwitchItem *item = SelectedItem();
    if (!item)
        return 0;
    switch (item->Type()) {
    case sitGroup: return item->ID();
    case sitCondition: return item->FK_ID();
    case sitObject: {
        TTaskSwitchItems *items = m_switch->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->ID() == item->FK_ID() && items->GetItem(i)->Type() == sitCondition)
                return items->GetItem(i)->FK_ID();
        return 0;
    }
    }
    return 0;
}

// An object editor has no say here: its boxes write each choice into the item at once.
bool TDesignSwitchFrame::LeaveAllowed() { return !ConditionFrame || ConditionFrame->CanClose(); }

void TDesignSwitchFrame::AddItem(int kind)
{
    if (!m_switch || !LeaveAllowed())
        return;
    TTaskSwitchItem *selected = SelectedItem();
    TTaskSwitchItem *item = nullptr;
    // A new condition starts as an IF even among others; its operation can be changed afterwards
    // if it has a previous sibling.
    if (kind == addCondition)
        item = m_switch->Items()->Add(GetConditionParentID(), sitCondition, otIf);
    else if (selected)
        item = m_switch->Items()->Add(selected->ID(), kind == addGroup ? sitGroup : sitObject, otNone);
    if (!item)
        return;
    FillTree(item->ID());
    DoModified(false);
}

// The words are in the accusative because they follow "Удалить" in the question, as in "Удалить
// группу".
QString TDesignSwitchFrame::Describe(const TTaskSwitchItem *item) const
{
    switch (item->Type()) {
    case sitGroup: return QStringLiteral("группу");
    case sitCondition: return QStringLiteral("условие %1").arg(ItemText(item));
    case sitObject: return QStringLiteral("объект %1").arg(ItemText(item));
    }
    return QString();
}

// Top-level nodes are not deleted. An item with children needs a second confirmation, as its whole
// branch goes with it. LeaveAllowed is not asked, so a condition its editor would not let go can
// still be removed.
void TDesignSwitchFrame::DeleteSelected()
{
    TTreeNode *node = TreeView->Selected();
    TTaskSwitchItem *item = SwitchNodeItem(node);
    if (!item || !node->Parent())
        return;
    if (Application()->MessageBox(QStringLiteral("Удалить %1").arg(Describe(item)), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (node->Count() > 0 && item->Type() != sitObject) {
        const QString question = item->Type() == sitGroup
                                     ? QStringLiteral("Группа имеет вложения, удалить группу с вложениями")
                                     : QStringLiteral("Условие имеет вложения, удалить условие с вложениями");
        if (Application()->MessageBox(question, QString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    // A chain has to begin with an IF. Deleting the IF of IF, ELSE IF, ELSE turns the ELSE IF into
    // the new IF and selects it; if the next sibling is itself an IF, it starts its own chain and
    // stays as it is.
    int next = 0;
    if (item->Operation() == otIf)
        if (TTaskSwitchItem *sibling = SwitchNodeItem(node->GetNextSibling());
            sibling && sibling->Operation() != item->Operation()) {
            // the next link heads the chain now
            sibling->SetOperation(otIf);
            next = sibling->ID();
        }
    if (next == 0)
        if (TTaskSwitchItem *before = SwitchNodeItem(NodeBefore(node)))
            next = before->ID();
    TTaskSwitchItems *items = m_switch->Items();
    // The branch is gathered before anything is removed, while its parent links can still be
    // followed.
    const QList<TTaskSwitchItem *> doomed = ItemWithDescendants(items, item, item->Type() != sitObject);
    // The editor and the nodes go before the items they refer to, with tree events muted so that
    // none reaches an item being deleted.
    m_selecting = false;
    FreeEditor();
    TreeView->ClearNodes();
    // The index is read anew for each item, because earlier deletions may have shifted it.
    for (TTaskSwitchItem *d : doomed)
        items->Delete(d->Index());
    m_leaveCheck = false;
    FillTree(next);
    m_leaveCheck = true;
    DoModified(false);
}

// The pointers to controls standing inside a freed frame are cleared with it; code elsewhere takes
// a non-null frame as an open editor.
void TDesignSwitchFrame::FreeEditor()
{
    if (ConditionFrame) {
        Free(ConditionFrame);
        ConditionFrame = nullptr;
        OperationGroup = nullptr;
    }
    if (ObjectFrame) {
        Free(ObjectFrame);
        ObjectFrame = nullptr;
        ObjectComboBox = nullptr;
        FunctionComboBox = nullptr;
    }
}

// A condition gets its run-condition tree with the operation choice above it, an object gets the
// two boxes of the call, and a group gets no editor.
void TDesignSwitchFrame::TreeChange(TTreeNode *node)
{
    TTaskSwitchItem *item = SwitchNodeItem(node);
    if (!m_selecting || !item)
        return;
    FreeEditor();
    // Filling the controls below may fire their change handlers, which return while this is set
    // instead of writing half-loaded values into the item.
    m_loading = true;
    if (item->Type() == sitCondition) {
        ConditionFrame = SetupControl(new TRunConditionFrame(this), QStringLiteral("ConditionFrame"), ClientPanel, alClient);
        ConditionFrame->Task = Task;
        // the conditions' tree above their editors too: the object boxes keep the frame's width
        ConditionFrame->TreeAbove = true;
        ConditionFrame->OnChange = [this](QObject *) {
            if (TTaskSwitchItem *selected = SelectedItem())
                UpdateNode(selected);
        };
        // owned by this frame: the condition frame names its own parts alike
        auto *top = SetupControl(new TFlatPanel(this), QStringLiteral("TopPanel"), ConditionFrame, alTop);
        top->SetHeight(35);
        OperationGroup = SetupControl(new TRadioGroup(this), QStringLiteral("OperationGroup"), top, alLeft);
        OperationGroup->SetWidth(300);
        OperationGroup->SetCaption(QStringLiteral("Операция"));
        OperationGroup->SetColumns(3);
        // The order matters: the positions 0, 1, 2 are used again for the item index, the buttons
        // and the ops table.
        for (const QString &text : {QStringLiteral("ЕСЛИ"), QStringLiteral("ИНАЧЕ ЕСЛИ"), QStringLiteral("ИНАЧЕ")})
            OperationGroup->Items()->Add(text);
        OperationGroup->SetWidth(RadioGroupFitWidth(OperationGroup, 300));
        // The first condition of a chain must stay an IF, so the choice opens only when there is a
        // previous sibling.
        const TTaskSwitchItem *prev = SwitchNodeItem(node->GetPrevSibling());
        const TTaskSwitchItem *next = SwitchNodeItem(node->GetNextSibling());
        const bool enabled = item->Operation() != otNone && prev;
        OperationGroup->SetEnabled(enabled);
        OperationGroup->SetItemIndex(item->Operation() == otIf      ? 0
                                     : item->Operation() == otElsIf ? 1
                                     : item->Operation() == otElse  ? 2
                                                                    : -1);
        // Nothing but a new IF may follow an ELSE, and an ELSE must end its chain. In IF, ELSE IF,
        // ELSE the middle one cannot become an ELSE because its next sibling is not an IF, while
        // the last one may take any of the three. The limits depend on the neighbours, so a click
        // here does not outdate them.
        OperationGroup->Buttons(1)->setEnabled(enabled && prev && prev->Operation() != otElse);
        OperationGroup->Buttons(2)->setEnabled(enabled && (!prev || prev->Operation() != otElse) &&
                                               (!next || next->Operation() == otIf));
        OperationGroup->OnClick = [this](QObject *) {
            TTaskSwitchItem *selected = SelectedItem();
            if (m_loading || !selected || !OperationGroup->Enabled() || OperationGroup->ItemIndex() < 0)
                return;
            static const TOperationType ops[] = {otIf, otElsIf, otElse};
            selected->SetOperation(ops[OperationGroup->ItemIndex()]);
            UpdateNode(selected);
        };
        // The second argument is true just for an empty condition whose operation is fixed, such
        // as a first IF newly added to a group.
        ConditionFrame->LoadConditions(item->Condition(), item->Condition()->Count() == 0 && !enabled);
    } else if (item->Type() == sitObject) {
        ObjectFrame = SetupControl(new TMFrame(this), QStringLiteral("ObjectFrame"), ClientPanel, alClient);
        auto *box = SetupControl(new TGroupBox(ObjectFrame), QStringLiteral("ObjectGroupBox"), ObjectFrame, alTop);
        box->SetHeight(75);
        box->SetCaption(QStringLiteral("Вызываемый объект"));
        ObjectComboBox = SetupControl(new TObjectComboBox(ObjectFrame), QStringLiteral("ObjectComboBox"), box, alNone);
        ObjectComboBox->SetTop(20);
        ObjectComboBox->SetLeft(5);
        const int ownId = m_ownId;
        // Offers the objects whose type has functions to call, without this switch, so it cannot
        // be chosen to call itself.
        FillTaskObjectBox(
            ObjectComboBox, Task,
            [ownId](const TTaskCollectionObject *row) {
                return row->ID() != ownId && !ObjectFunctions(row->TypeCode()).isEmpty();
            },
            item->ObjectID());
        ObjectComboBox->OnChange = [this](QObject *) {
            TTaskSwitchItem *selected = SelectedItem();
            if (m_loading || !selected)
                return;
            // The object is set first because FillFunctions looks up the functions by the item's
            // object ID, and the node's text is taken last, from the finished item.
            selected->SetObjectID(SelectedObjectID(ObjectComboBox));
            FillFunctions(selected);
            UpdateNode(selected);
        };
        FunctionComboBox = SetupControl(new TComboBox(ObjectFrame), QStringLiteral("FunctionComboBox"), box, alNone);
        FunctionComboBox->SetTop(47);
        FunctionComboBox->SetLeft(5);
        FunctionComboBox->SetStyle(csDropDownList);
        FunctionComboBox->OnChange = [this](QObject *) {
            TTaskSwitchItem *selected = SelectedItem();
            if (m_loading || !selected)
                return;
            selected->SetFunction(FunctionComboBox->Text());
            UpdateNode(selected);
        };
        FillFunctions(item);
        const auto size = [this] {
            // With the left edge at 5, this leaves 7 at the right: a frame 300 wide gives boxes of
            // 288. The floor of 20 keeps the width positive in a very narrow frame.
            const int width = std::max(20, ObjectFrame->Width() - 12);
            ObjectComboBox->SetWidth(width);
            FunctionComboBox->SetWidth(width);
        };
        ObjectFrame->OnResize = [size](QObject *) { size(); };
        // Sets the widths once now, without waiting for a resize.
        size();
    }
    if (ConditionFrame)
        ConditionFrame->Show();
    if (ObjectFrame)
        ObjectFrame->Show();
    m_loading = false;
}

// Lists the functions of the item's object and keeps the item's function if it is among them;
// otherwise the first is selected and stored. With no object found or no functions, "(None)" is
// shown but not written into the item.
void TDesignSwitchFrame::FillFunctions(TTaskSwitchItem *item)
{
    // The old value is restored, not simply cleared, because TreeChange calls this in the middle
    // of its own loading and must stay muted afterwards.
    const bool was = m_loading;
    m_loading = true;
    FunctionComboBox->Items()->Clear();
    TTask *task = Task;
    if (const TTaskCollectionObject *row = task ? task->Objects()->FindByID(item->ObjectID()) : nullptr)
        FunctionComboBox->Items()->AddStrings(ObjectFunctions(row->TypeCode()));
    if (FunctionComboBox->Items()->Count() == 0)
        FunctionComboBox->Items()->Add(QStringLiteral("(None)"));
    int select = -1;
    if (!item->Function().isEmpty())
        for (int i = 0; i < FunctionComboBox->Items()->Count() && select < 0; ++i)
            if (FunctionComboBox->Items()->Get(i) == item->Function())
                select = i;
    FunctionComboBox->SetItemIndex(select < 0 ? 0 : select);
    if (FunctionComboBox->Text() != QLatin1String("(None)"))
        item->SetFunction(FunctionComboBox->Text());
    m_loading = was;
}

// The text goes to the selected node, so the item passed must be the selected one.
void TDesignSwitchFrame::UpdateNode(TTaskSwitchItem *item)
{
    if (TTreeNode *node = TreeView->Selected())
        node->SetText(ItemText(item));
    DoModified(false);
}

} // namespace kv
