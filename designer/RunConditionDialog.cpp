/*
 * Edits a list of run conditions as a tree, in a frame that works directly on the list it is given
 * and in a modal dialog that hands the frame a copy and writes it back on OK. Selecting a node
 * loads the item into the controls; a change in a control is written to the selected item, after
 * which the value editor, the node text and OnChange follow. m_loading keeps the control handlers
 * quiet while code fills the controls, and m_selecting keeps the tree handlers quiet while the
 * nodes are rebuilt. Tree nodes carry bare item pointers, so nodes and value editor go before the
 * items do. Task and TreeAbove have to be set before LoadConditions, which creates the controls
 * that the other methods use.
 */
#include "designer/RunConditionDialog.h"

#include "components/ControlBuilders.h"
#include "foundation/SqlHelpers.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "controls/TaskFilters.h"
#include "designer/ConditionFrames.h"
#include "inspector/TaskEditors.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskInterfaces.h"
#include "taskmodel/TaskObjects.h"

#include <QAbstractButton>
#include <QRadioButton>

namespace kv {

using TaskEnums::TValueConditionType;
using enum TaskEnums::TValueConditionType;

// A position here is also a button index in ConditionType, used both ways through at() and
// indexOf(). The captions added in LoadConditions must keep the same order: index 4 is vctMore and
// "Больше". vctNone is not listed, so looking it up gives -1, no button.
const QList<TValueConditionType> &OfferedConditionTypes()
{
    static const QList<TValueConditionType> types = {vctEqually, vctNotEqually,    vctIsNull, vctIsNotNull,
                                                     vctMore,    vctMoreOrEqually, vctLess,   vctLessOrEqually,
                                                     vctLike};
    return types;
}

namespace {
// Kept at index 0 of the value box; ValueBoxAtNone tests the index and not this text.
const QString kNoneEntry = QStringLiteral("(None)");

// The part of a pick-list entry before " - " (the field name of "NAME - Label").
QString EntryName(const QString &entry)
{
    // The first separator counts, so "QTY - Sum - total" gives "QTY". Markers and fields without a
    // label have no separator and come back whole.
    const qsizetype at = entry.indexOf(QLatin1String(" - "));
    return at < 0 ? entry : entry.left(at);
}
TRunConditionItem *NodeItem(TTreeNode *node) { return TreeNodeItem<TRunConditionItem>(node); }
} // namespace

// If group G holds A, a group B with C inside, and D, the node before D is C and the node before A
// is G. The first top-level node gives null.
TTreeNode *NodeBefore(TTreeNode *node)
{
    if (TTreeNode *prev = node->GetPrevSibling()) {
        while (prev->Count() > 0)
            prev = prev->GetLastChild();
        return prev;
    }
    return node->Parent();
}

// ---- frame ----

TRunConditionFrame::TRunConditionFrame(TComponent *owner) : TMFrame(owner)
{
    // The actions exist before the tree does, so their handlers look at the members when run.
    // Until LoadConditions sets m_list, AddItem returns at once.
    AddConditionsAction = CreateAction(this, QStringLiteral("AddConditionsAction"), QString(), nullptr,
                                       [this](QObject *) { AddItem(false); }, 12, QStringLiteral("Добавить условие"));
    AddGroupAction = CreateAction(this, QStringLiteral("AddGroupAction"), QString(), nullptr,
                                  [this](QObject *) { AddItem(true); }, 197, QStringLiteral("Добавить группу"));
    // The tree is passed as a function because TreeView is still null here.
    DeleteAction = CreateNodeDeleteAction(
        this, [this] { return TreeView; }, [this](TTreeNode *node) { return Describe(NodeItem(node)); },
        [this](QObject *) { DeleteSelected(); });
}

TLogicTreeSide BuildLogicTreeSide(TWinControl *frame, const QList<TAction *> &addActions, TAction *deleteAction,
                                  bool above)
{
    TLogicTreeSide side;
    side.Panel = SetupControl(new TMNetScapePanel(frame), QStringLiteral("TreePanel"), frame, above ? alTop : alLeft);
    side.Panel->SetHotSpotVisible(false);
    side.Panel->SetRealTimeDrag(true);
    if (above) {
        // The default size is set before Load so that a size from the settings store can replace
        // it.
        side.Panel->SetHeight(130);
        side.Panel->Constraints()->SetMinHeight(80);
    } else {
        side.Panel->SetWidth(280);
        side.Panel->Constraints()->SetMinWidth(150);
    }
    side.Panel->SetSaveIni(true);
    side.Panel->Load(frame->Width(), frame->Height());
    side.ToolBar = SetupControl(new TMToolBar(frame), QStringLiteral("ToolBar"), side.Panel, alTop);
    side.ToolBar->SetImages(GetImageList(16));
    for (TAction *a : addActions)
        side.ToolBar->AddToolButton(a, nullptr, tbsButton);
    side.ToolBar->AddToolButton(6, tbsSeparator);
    side.ToolBar->AddToolButton(deleteAction, nullptr, tbsButton);
    side.Tree = SetupControl(new TBaseTreeView(frame), QStringLiteral("TreeView"), side.Panel, alClient);
    side.Tree->SetWidth(350);
    side.Tree->SetReadOnly(true);
    // nested in a narrow place (a switch's condition in the designer's centre), the tree leaves the condition's
    // editors their room: a third of the frame at most, across it or down it
    auto fit = [panel = side.Panel, frame, above](QObject *) {
        if (above) {
            // The same rule as for the width below, with the minimum height of 80 as the floor.
            const int most = std::max(panel->Constraints()->MinHeight(), frame->Height() / 3);
            if (frame->Height() > 0 && panel->Height() > most)
                panel->SetHeight(most);
            return;
        }
        // The minimum width wins over the third: a frame 600 wide allows 200, one 390 wide allows
        // 150 and not 130. The panel is only made smaller here; it does not grow back when the
        // frame widens.
        const int most = std::max(panel->Constraints()->MinWidth(), frame->Width() / 3);
        if (frame->Width() > 0 && panel->Width() > most)
            panel->SetWidth(most);
    };
    // This takes the frame's single OnResize slot. A frame that needs its own resize work must
    // hang it elsewhere, as TRunConditionFrame does on ObjectPanel.
    frame->OnResize = fit;
    // Run once now, because the loaded size may already be too large for the frame.
    fit(nullptr);
    return side;
}

TAction *CreateNodeDeleteAction(TComponent *owner, const std::function<TTreeView *()> &tree,
                                const std::function<QString(TTreeNode *)> &describe, TNotifyEvent execute)
{
    TAction *action = CreateDeleteAction(owner, QStringLiteral("DeleteAction"), QString(), std::move(execute),
                                [tree, describe](QObject *sender) {
                                    auto *self = static_cast<TAction *>(sender);
                                    // The tree is asked for at each update and may not exist yet.
                                    TTreeNode *node = tree() ? tree()->Selected() : nullptr;
                                    // The parent test keeps the top group from being deleted. The
                                    // data test guarantees that describe gets a node with an item,
                                    // which Describe dereferences without a check.
                                    const bool can = node && node->Parent() && node->Data();
                                    self->SetHint(can ? QStringLiteral("Удалить %1").arg(describe(node)) : QString());
                                    self->SetEnabled(can);
                                });
    action->SetCaption(QString());
    return action;
}

QString TRunConditionFrame::ItemText(TRunConditionItem *item) const
{
    return item ? item->GetConditionText(Task) : QString();
}

// Null before LoadConditions and when nothing is selected; the control handlers rely on this to do
// nothing.
TRunConditionItem *TRunConditionFrame::SelectedItem() const
{
    return TreeView ? NodeItem(TreeView->Selected()) : nullptr;
}

// Meant to run once per frame, since each call would create another set of controls. The list is
// kept by pointer and must outlive the frame's use of it.
void TRunConditionFrame::LoadConditions(TRunConditionItems *list, bool addFirst)
{
    const TLogicTreeSide side = BuildLogicTreeSide(this, {AddConditionsAction, AddGroupAction}, DeleteAction, TreeAbove);
    TreePanel = side.Panel;
    ToolBar = side.ToolBar;
    TreeView = side.Tree;
    // The check reads the value editor still on show, so it judges the condition being left. It is
    // skipped while nodes are rebuilt and for the selection made after a deletion.
    TreeView->OnChanging = [this](QObject *, TTreeNode *node, bool &allow) {
        if (m_leaveCheck && m_selecting)
            allow = CheckCondition(node);
    };
    TreeView->OnChange = [this](QObject *, TTreeNode *node) { TreeChange(node); };

    ObjectPanel = SetupControl(new TFlatPanel(this), QStringLiteral("ObjectPanel"), this, alClient);
    TopPanel = SetupControl(new TFlatPanel(this), QStringLiteral("TopPanel"), ObjectPanel, alTop);
    TopPanel->SetBorderWidth(3);
    TopPanel->SetHeight(70);
    OperationGroup = SetupControl(new TRadioGroup(this), QStringLiteral("OperationGroup"), TopPanel, alLeft);
    OperationGroup->SetWidth(65);
    OperationGroup->SetHeight(35);
    OperationGroup->SetCaption(QStringLiteral("Операция"));
    OperationGroup->Items()->Add(QStringLiteral("И"));
    OperationGroup->Items()->Add(QStringLiteral("ИЛИ"));
    OperationGroup->OnClick = [this](QObject *) {
        TRunConditionItem *item = SelectedItem();
        if (m_loading || !item)
            return;
        // The first member of a group has otNone and its box is disabled; without this test a
        // click event could give it an operation that joins it to nothing.
        if (OperationGroup->Enabled())
            item->SetOperationType(OperationGroup->ItemIndex() == 1 ? otOr : otAnd);
        UpdateNodeText(item);
    };
    ObjectGroupBox = SetupControl(new TGroupBox(this), QStringLiteral("ObjectGroupBox"), TopPanel, alClient);
    ObjectGroupBox->SetCaption(QStringLiteral("Объект управления"));
    ObjectComboBox = SetupControl(new TObjectComboBox(this), QStringLiteral("ObjectComboBox"), ObjectGroupBox, alNone);
    ObjectComboBox->SetTop(15);
    ObjectComboBox->SetLeft(5);
    ObjectComboBox->OnChange = [this](QObject *) {
        TRunConditionItem *item = SelectedItem();
        if (m_loading || !item)
            return;
        item->SetObjectID(SelectedObjectID(ObjectComboBox));
        // The old name belonged to the former object. It is cleared before the list is refilled,
        // and the list comes before the two calls below because both read the state of the value
        // box.
        item->SetValueName(QString());
        FillValueList(item);
        UpdateConditionType(item);
        ShowValueFrame(item, true);
        UpdateNodeText(item);
    };
    ValueComboBox = SetupControl(new TComboBox(this), QStringLiteral("ValueComboBox"), ObjectGroupBox, alNone);
    ValueComboBox->SetTop(38);
    ValueComboBox->SetLeft(5);
    ValueComboBox->SetStyle(csDropDownList);
    ValueComboBox->Items()->Add(kNoneEntry);
    ObjectPanel->OnResize = [this](QObject *) { SizeBoxes(); };
    ValueComboBox->OnChange = [this](QObject *) {
        TRunConditionItem *item = SelectedItem();
        if (m_loading || !item)
            return;
        // Only the name is stored: "QTY - Quantity" is kept as "QTY".
        item->SetValueName(EntryName(ValueComboBox->Text()));
        UpdateConditionType(item);
        ShowValueFrame(item, true);
        UpdateNodeText(item);
    };
    ClientPanel = SetupControl(new TFlatPanel(this), QStringLiteral("ClientPanel"), ObjectPanel, alClient);
    ClientPanel->SetBorderWidth(3);
    ConditionType = SetupControl(new TRadioGroup(this), QStringLiteral("ConditionType"), ClientPanel, alLeft);
    ConditionType->SetCaption(QStringLiteral("Условие"));
    ConditionType->SetWidth(130);
    // Nine captions in the order of OfferedConditionTypes; adding or moving one means changing
    // both places.
    for (const QString &text : {QStringLiteral("Равно"), QStringLiteral("Не равно"), QStringLiteral("Пусто"),
                                QStringLiteral("Не пусто"), QStringLiteral("Больше"), QStringLiteral("Больше или равно"),
                                QStringLiteral("Меньше"), QStringLiteral("Меньше или равно"),
                                QStringLiteral("Любое вхождение")})
        ConditionType->Items()->Add(text);
    ConditionType->SetWidth(RadioGroupFitWidth(ConditionType, 130));
    // under the trees of a switch and of its condition at the designer's least size
    KeepRadioGroupFitted(ConditionType, 130);
    m_loading = true;
    ConditionType->SetItemIndex(0);
    m_loading = false;
    ConditionType->OnClick = [this](QObject *) {
        TRunConditionItem *item = SelectedItem();
        const int i = ConditionType->ItemIndex();
        // With no button checked the index is -1, which at() does not accept.
        if (m_loading || !item || i < 0)
            return;
        item->SetConditionType(OfferedConditionTypes().at(i));
        // Passing false leaves the enabled state of the buttons alone: the object and value name
        // are unchanged, so only the value editor has to be rebuilt for the new type.
        ShowValueFrame(item, false);
        UpdateNodeText(item);
    };

    m_list = list;
    int id = 0;
    // Nothing is selected yet, so GetParentGroupID gives 0 and the new group lands at the top
    // level. It has no operation because nothing stands before it.
    if (list->Count() == 0) {
        TRunConditionItem *top = list->AddItem(GetParentGroupID(), otNone);
        top->SetGroup(true);
        id = top->ID();
    } else {
        // Opens on the first condition in list order and not on its group. If there are only
        // groups, id stays 0 and the first node is selected.
        for (int i = 0; i < list->Count(); ++i)
            if (!list->GetItem(i)->Group()) {
                id = list->GetItem(i)->ID();
                break;
            }
    }
    RebuildTree(id);
    SizeBoxes();
    // Works because RebuildTree has just selected the top group, which becomes the parent of the
    // new condition.
    if (addFirst)
        AddConditionsAction->Execute();
}

void TRunConditionFrame::SizeBoxes()
{
    if (!ObjectGroupBox || !ObjectComboBox || !ValueComboBox)
        return;
    // The 10 is the left offset of 5 and the same margin on the right: a group box 400 wide gives
    // boxes of 390.
    const int width = std::max(20, ObjectGroupBox->Width() - 10);
    ObjectComboBox->SetWidth(width);
    ValueComboBox->SetWidth(width);
}

// Node events are ignored while nodes are removed and added. m_selecting is set again before the
// selection, so that this one event reaches TreeChange and loads the controls.
void TRunConditionFrame::RebuildTree(int id)
{
    m_selecting = false;
    TreeView->ClearNodes();
    AddItemNodes<TRunConditionItem>(TreeView, nullptr, 0, m_list, [this](TRunConditionItem *item) { return ItemText(item); });
    m_selecting = true;
    SelectItemNode<TRunConditionItem>(TreeView, id);
}

// The parent for a new item: the selected group itself, or the group around the selected
// condition. 0 means the top level, and is also the answer when the parent ID matches no group in
// the list.
int TRunConditionFrame::GetParentGroupID() const
{
    TRunConditionItem *item = SelectedItem();
    if (!item)
        return 0;
    if (item->Group())
        return item->ID();
    for (int i = 0; i < m_list->Count(); ++i)
        if (m_list->GetItem(i)->ID() == item->FK_ID() && m_list->GetItem(i)->Group())
            return item->FK_ID();
    return 0;
}

// The node only has to carry an item; the verdict comes from the current value editor. With no
// editor, as for a condition without an object, there is nothing to complain about.
bool TRunConditionFrame::CheckCondition(TTreeNode *node)
{
    if (!node || !NodeItem(node) || !m_valueFrame)
        return true;
    const QString error = m_valueFrame->GetErrorText();
    if (error.isEmpty())
        return true;
    Application()->MessageBox(error, QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
    return false;
}

bool TRunConditionFrame::CanClose()
{
    if (!TreeView || !TreeView->Selected())
        return true;
    return CheckCondition(TreeView->Selected());
}

void TRunConditionFrame::AddItem(bool group)
{
    // Checked first because the rebuild below moves the selection and replaces the value editor of
    // the current condition.
    if (!m_list || !CheckCondition(TreeView->Selected()))
        return;
    TTreeNode *node = TreeView->Selected();
    TRunConditionItem *selected = NodeItem(node);
    // The first member of a group has no operation, later ones start with "И". An empty selected
    // group gives otNone; a filled group or a selected condition gives otAnd.
    const TOperationType operation =
        !selected || (selected->Group() && node->Count() == 0) ? otNone : otAnd;
    TRunConditionItem *item = m_list->AddItem(GetParentGroupID(), operation);
    if (group)
        item->SetGroup(true);
    else
        item->SetConditionType(vctEqually);
    // The new item becomes the selection, so adding a group and then a condition puts the
    // condition inside that group.
    RebuildTree(item->ID());
    if (OnChange)
        OnChange(this);
}

QString TRunConditionFrame::Describe(TRunConditionItem *item) const
{
    return item->Group() ? QStringLiteral("группу") : QStringLiteral("условие %1").arg(ItemText(item));
}

void TRunConditionFrame::DeleteSelected()
{
    TTreeNode *node = TreeView->Selected();
    TRunConditionItem *item = NodeItem(node);
    if (!item || !node->Parent())
        return;
    if (Application()->MessageBox(QStringLiteral("Удалить %1").arg(Describe(item)), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // A group with members needs a second yes, since its whole subtree goes with it.
    if (item->Group() && node->Count() > 0 &&
        Application()->MessageBox(QStringLiteral("Группа имеет вложения, удалить группу с вложениями"), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Keeps the rule that the first member of a group has no operation. Deleting A from A, "И" B,
    // "ИЛИ" C turns B into the first member with otNone and selects it. In other cases the node
    // before the deleted one is selected. This has to be settled while nodes and items still
    // exist.
    int next = 0;
    if (item->OperationType() == otNone)
        if (TRunConditionItem *sibling = NodeItem(node->GetNextSibling());
            sibling && sibling->OperationType() != item->OperationType()) {
            sibling->SetOperationType(otNone);
            next = sibling->ID();
        }
    if (next == 0)
        if (TRunConditionItem *before = NodeItem(NodeBefore(node)))
            next = before->ID();
    // Children are listed before their parents, and the list is complete before the first deletion
    // changes the collection.
    const QList<TRunConditionItem *> doomed = ItemWithDescendants(m_list, item, item->Group());
    // The editor was loaded with the item about to be deleted, so it goes first.
    if (m_valueFrame) {
        Free(m_valueFrame);
        m_valueFrame = nullptr;
    }
    // The nodes point at the items, so they are cleared before the deletions, with their events
    // ignored.
    m_selecting = false;
    TreeView->ClearNodes();
    // The index is asked for anew each time because every deletion shifts the items after it: once
    // index 2 is gone, the item that was at 3 is at 2.
    for (TRunConditionItem *d : doomed)
        m_list->Delete(d->Index());
    // RebuildTree switches m_selecting on again before it selects, so a separate flag is needed to
    // let that selection through unchecked.
    m_leaveCheck = false;
    RebuildTree(next);
    m_leaveCheck = true;
    if (OnChange)
        OnChange(this);
}

void TRunConditionFrame::TreeChange(TTreeNode *node)
{
    TRunConditionItem *item = NodeItem(node);
    if (!m_selecting || !item)
        return;
    // Filling the controls must not write back through their handlers. The item can still change
    // here: UpdateConditionType may correct its type to suit the value name.
    m_loading = true;
    // otNone marks the first member of a group: the box is disabled and neither button is checked.
    OperationGroup->SetEnabled(item->OperationType() != otNone);
    OperationGroup->SetItemIndex(item->OperationType() == otAnd ? 0 : item->OperationType() == otOr ? 1 : -1);
    FillTaskObjectBox(ObjectComboBox, Task,
                      [](const TTaskCollectionObject *row) { return ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::ConditionSubject); },
                      item->Group() ? 0 : item->ObjectID());
    ObjectComboBox->SetEnabled(!item->Group());
    // The order matters: the value list sets the box's index and enabled state,
    // UpdateConditionType reads both, and ShowValueFrame reads the index.
    FillValueList(item);
    UpdateConditionType(item);
    ShowValueFrame(item, true);
    m_loading = false;
}

void TRunConditionFrame::FillValueList(TRunConditionItem *item)
{
    // TreeChange calls this with m_loading already true, so the former value is restored at the
    // end; setting it to false would wake the handlers too early.
    const bool was = m_loading;
    m_loading = true;
    ValueComboBox->Items()->BeginUpdate();
    ValueComboBox->Items()->Clear();
    ValueComboBox->Items()->Add(kNoneEntry);
    TTask *task = Task;
    TTaskCollectionObject *row = task ? task->Objects()->FindByID(item->ObjectID()) : nullptr;
    bool dataSet = false;
    // Only types that name a member get a list: the enabled fields of the data set, then the
    // action markers. For other objects the box keeps just the "(None)" entry.
    if (row && ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::ConditionNamesMember)) {
        // The data set and its fields are read only within this scope, while live exists.
        TLiveTaskObject live(row, task);
        if (auto *ds = qobject_cast<TTaskDataSet *>(live.Object)) {
            dataSet = true;
            for (int i = 0; i < ds->BaseFields()->Count(); ++i) {
                const TTaskField *f = ds->BaseFields()->GetItem(i);
                if (f->Disable())
                    continue;
                ValueComboBox->Items()->Add(f->DisplayLabel().isEmpty()
                                                ? f->FieldName()
                                                : QStringLiteral("%1 - %2").arg(f->FieldName(), f->DisplayLabel()));
            }
            for (const QString &marker : TTaskDataSet::ActionMarkers())
                ValueComboBox->Items()->Add(marker);
        } else {
            ShowObjectTypeError(row);
        }
    }
    ValueComboBox->Items()->EndUpdate();
    // A stored name missing from the list, such as that of a disabled field, shows as "(None)",
    // but the item's ValueName is left as it is.
    int select = 0;
    if (!item->Group() && !item->ValueName().isEmpty())
        for (int i = 1; i < ValueComboBox->Items()->Count(); ++i)
            if (EntryName(ValueComboBox->Items()->Get(i)) == item->ValueName()) {
                select = i;
                break;
            }
    ValueComboBox->SetItemIndex(select);
    // Open for a condition without an object or on a data set; closed for a group and for an
    // object that is itself the value. UpdateConditionType reads the closed box as "no name
    // needed".
    ValueComboBox->SetEnabled(!row ? !item->Group() : !item->Group() && dataSet);
    m_loading = was;
}

// Covers both the "(None)" entry and -1, no entry at all.
bool TRunConditionFrame::ValueBoxAtNone() const { return ValueComboBox->ItemIndex() <= 0; }

void TRunConditionFrame::UpdateConditionType(TRunConditionItem *item)
{
    // An action marker has no comparison, so its type is vctNone. Choosing a field after a marker
    // finds vctNone and starts again from vctEqually.
    if (HasActionMarker(item->ValueName()))
        item->SetConditionType(vctNone);
    else if (item->ConditionType() == vctNone && !item->Group() && !ValueBoxAtNone())
        item->SetConditionType(vctEqually);
    const bool was = m_loading;
    m_loading = true;
    // A button is checked only when the comparison has a subject: a chosen name, or an object that
    // needs none. With the box closed and type vctLess, button 6 is checked.
    if (!item->Group() && item->ConditionType() != vctNone && (!ValueComboBox->Enabled() || !ValueBoxAtNone()))
        ConditionType->SetItemIndex(int(OfferedConditionTypes().indexOf(item->ConditionType())));
    else
        ConditionType->SetItemIndex(-1);
    m_loading = was;
}

// Replaces the value editor by one that fits the object or field. radioRule also recomputes which
// condition buttons are enabled, for when the selection, object or value name has changed.
void TRunConditionFrame::ShowValueFrame(TRunConditionItem *item, bool radioRule)
{
    if (m_valueFrame) {
        Free(m_valueFrame);
        m_valueFrame = nullptr;
    }
    const auto setButtons = [this](const std::function<bool(TValueConditionType)> &enabled) {
        for (int i = 0; i < ConditionType->Items()->Count(); ++i)
            if (QRadioButton *b = ConditionType->Buttons(i))
                b->setEnabled(enabled(OfferedConditionTypes().at(i)));
    };
    TTask *task = Task;
    TTaskCollectionObject *row = task ? task->Objects()->FindByID(item->ObjectID()) : nullptr;
    // Without an object there is nothing to compare, so the buttons go off whatever radioRule
    // says, and m_valueFrame stays null.
    if (!row) {
        setButtons([](TValueConditionType) { return false; });
        return;
    }
    const bool namesMember = ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::ConditionNamesMember);
    if (radioRule) {
        // For a data set the buttons wait for a real field name; other objects can be compared at
        // once.
        const bool allOff = namesMember && (item->Group() || ValueBoxAtNone() || HasActionMarker(item->ValueName()));
        setButtons([allOff](TValueConditionType) { return !allOff; });
    }
    static const QSet<TValueConditionType> comparisons = {vctMore, vctLess, vctMoreOrEqually, vctLessOrEqually};
    static const QSet<TValueConditionType> comparisonsAndLike = {vctMore, vctLess, vctMoreOrEqually,
                                                                 vctLessOrEqually, vctLike};
    static const QSet<TValueConditionType> likeOnly = {vctLike};
    enum class Kind { None, Lookup, String, Number, Date, Action };
    Kind kind = Kind::None;
    TCreateFieldType numberKind = cftInteger;
    // The types that make no sense for the value found. Text leaves five of the nine buttons,
    // numbers and dates leave eight.
    QSet<TValueConditionType> off;
    TTaskField *lookupField = nullptr;
    const auto asString = [&] { kind = Kind::String, off = comparisons; };
    const auto asNumber = [&](TCreateFieldType k) { kind = Kind::Number, numberKind = k, off = likeOnly; };
    const auto asDate = [&] { kind = Kind::Date, off = likeOnly; };

    // Stays in scope to the end of the method because lookupField points into this object and is
    // still needed when the lookup editor is loaded.
    TLiveTaskObject live(row, task);
    QObject *object = live.Object;
    if (namesMember) {
        auto *ds = qobject_cast<TTaskDataSet *>(object);
        if (!ds) {
            ShowObjectTypeError(row);
            return;
        }
        TTaskField *field = ds->BaseFields()->FindByName(item->ValueName());
        if (field) {
            const TCreateFieldType ft = field->FieldType();
            const TTaskLookupGroup *lg = field->LookupGroup();
            // ltCon and ltDic count as a lookup only with a nonzero number; ltCustom counts
            // without one.
            const bool lookup = ((lg->LookupType() == ltCon || lg->LookupType() == ltDic) && lg->LookupNum() != 0) ||
                                lg->LookupType() == ltCustom;
            // Tested before the plain types, so a string or number field with a lookup gets the
            // lookup editor. Five types are ruled out, leaving equal, not equal, empty and not
            // empty. A date field keeps the date editor even with a lookup.
            if ((ft == cftString || ft == cftFloat || ft == cftInteger) && lookup)
                kind = Kind::Lookup, lookupField = field, off = comparisonsAndLike;
            else if (ft == cftString)
                asString();
            else if (ft == cftFloat || ft == cftInteger)
                asNumber(ft);
            else if (ft == cftDate)
                asDate();
        } else if (HasActionMarker(item->ValueName())) {
            kind = Kind::Action;
        }
    } else if (auto *value = dynamic_cast<ITaskValue *>(object)) {
        switch (value->ValueKind()) {
        case TTaskValueKind::String: asString(); break;
        case TTaskValueKind::Integer: asNumber(cftInteger); break;
        case TTaskValueKind::Float: asNumber(cftFloat); break;
        case TTaskValueKind::Date: asDate(); break;
        // Edited as an integer, but seven types are ruled out, so only equal and not equal remain.
        case TTaskValueKind::YesNo:
            kind = Kind::Number, numberKind = cftInteger;
            off = {vctIsNull, vctIsNotNull, vctMore, vctLess, vctMoreOrEqually, vctLessOrEqually, vctLike};
            break;
        case TTaskValueKind::None: break;
        }
    }

    // Records the frame in m_valueFrame, through which CheckCondition reads it and the next
    // ShowValueFrame frees it.
    const auto place = [this](TConditionValueFrame *frame, const QString &name) {
        frame->SetName(name);
        frame->SetParent(ClientPanel);
        frame->SetAlign(alClient);
        m_valueFrame = frame;
    };
    // Looks up the selected item when the change happens, because UpdateNodeText writes to the
    // selected node.
    const auto changed = [this](QObject *) {
        if (TRunConditionItem *selected = SelectedItem())
            UpdateNodeText(selected);
    };
    switch (kind) {
    case Kind::Lookup: {
        auto *frame = new TLookupFrame(this);
        place(frame, QStringLiteral("LookupFrame"));
        frame->OnChange = changed;
        // A task without a host loads the lookup editor with a null session.
        THost *host = task->Host();
        frame->LoadCondition(lookupField, item, host ? host->Session() : nullptr);
        break;
    }
    case Kind::String: {
        auto *frame = new TStringFrame(this);
        place(frame, QStringLiteral("StringFrame"));
        frame->OnChange = changed;
        frame->LoadCondition(item);
        break;
    }
    case Kind::Number: {
        auto *frame = new TNumberFrame(this);
        place(frame, QStringLiteral("NumberFrame"));
        frame->OnChange = changed;
        frame->LoadCondition(numberKind, item);
        break;
    }
    case Kind::Date: {
        auto *frame = new TDateFrame(this);
        place(frame, QStringLiteral("DateFrame"));
        frame->OnChange = changed;
        frame->LoadCondition(item);
        break;
    }
    // Shows a fixed text only; there is no value to load or to report changes of.
    case Kind::Action: {
        auto *frame = new TActionFrame(this);
        place(frame, QStringLiteral("ActionFrame"));
        frame->SetText(QStringLiteral("Управление объекта"));
        break;
    }
    case Kind::None: break;
    }
    if (m_valueFrame)
        m_valueFrame->Show();
    // Has to follow setButtons, which enabled all the buttons for this value; the other way round
    // the exclusions would be undone.
    if (radioRule)
        for (int i = 0; i < ConditionType->Items()->Count(); ++i)
            if (off.contains(OfferedConditionTypes().at(i)))
                ConditionType->Buttons(i)->setEnabled(false);
}

// The text goes to the selected node, so callers must pass the item of that node. OnChange is
// raised even if the text stays the same.
void TRunConditionFrame::UpdateNodeText(TRunConditionItem *item)
{
    if (TTreeNode *node = TreeView->Selected())
        node->SetText(ItemText(item));
    if (OnChange)
        OnChange(this);
}

// ---- dialog ----

TRunConditionDialog::TRunConditionDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("CreateConditionDialog"));
    SetCaption(QStringLiteral("Условие"));
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    Constraints()->SetMinHeight(400);
    Constraints()->SetMinWidth(600);
    SetBounds(Left(), Top(), 760, 460);
}

bool TRunConditionDialog::Execute(TRunConditionItems *list)
{
    auto *copy = new TRunConditionItems(this);
    CopyRunConditions(list, copy);
    m_frame = SetupControl(new TRunConditionFrame(this), QStringLiteral("ConditionFrame"), this, alClient);
    m_frame->Task = Task;
    // The count is taken before the call, so an empty list opens with its top group and one fresh
    // condition to fill in.
    m_frame->LoadConditions(copy, copy->Count() == 0);
    const bool ok = ShowModal() == mrOk;
    if (ok) {
        // A single item is taken to be the top group alone; a group with one condition already
        // counts 2 and is kept.
        if (copy->Count() == 1)
            copy->Clear();
        CopyRunConditions(copy, list);
    }
    // The frame goes before the copy, since its tree and m_list point into it. Clearing m_frame
    // makes Frame() and CloseQuery see that no editor is left.
    Free(m_frame);
    m_frame = nullptr;
    delete copy;
    return ok;
}

bool TRunConditionDialog::CloseQuery()
{
    if (!TMDialog::CloseQuery())
        return false;
    // Only OK is validated; any other way of closing passes even with incomplete conditions.
    if (ModalResult() != mrOk || !m_frame)
        return true;
    if (!m_frame->CanClose())
        return false;
    // every condition names an object of the task: one without tests nothing at run time
    TTask *task = Task;
    for (TTreeNode *n = m_frame->TreeView->GetFirstNode(); n; n = n->GetNext()) {
        auto *item = static_cast<TRunConditionItem *>(n->Data());
        if (!item || item->Group())
            continue;
        // An ID whose object is no longer in the task fails just like an empty choice, and without
        // a task no condition passes.
        if (!task || !task->Objects()->FindByID(item->ObjectID())) {
            // Selected before the message, so that the user sees the condition in question with
            // its object box. CanClose has already accepted the one being left.
            m_frame->TreeView->SetSelected(n);
            Application()->MessageBox(QStringLiteral("Выберите объект управления условия"), QStringLiteral("Внимание"),
                                      MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

// The answer is true whenever the dialog ends with OK, even if nothing was edited, since the copy
// is written back regardless. The dialog has no owner and is freed here.
bool EditRunConditions(TRunConditionItems *list, TTask *task)
{
    auto *dialog = Create<TRunConditionDialog>(nullptr);
    dialog->Task = task;
    const bool changed = dialog->Execute(list);
    Free(dialog);
    return changed;
}

} // namespace kv
