/*
 * Lets the user trim and reorder a tree of standard buttons, then turns what is left into action
 * rows of the task. Execute runs the whole course: it builds the controls, fills the tree, shows
 * the window and, after OK, walks the nodes. Each node carries only a numeric key; the function,
 * picture and texts behind it are in Items. Deleting or moving a node leaves Items as it is, so
 * the tree alone settles which rows are made and in what order.
 */
#include "designer/StatusButtonsDialog.h"

#include "components/BaseControls.h"
#include "components/ControlBuilders.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "designer/DesignerCentre.h"
#include "foundation/SqlHelpers.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QFontMetrics>
#include <algorithm>

namespace kv {

namespace {

// The node's data pointer holds the entry's key as a number, not an address. A null node gives 0,
// which AddItem never hands out because its keys start at 1.
int statusEntryKey(const TTreeNode *node) { return node ? int(reinterpret_cast<qintptr>(node->Data())) : 0; }

} // namespace

TStatusBarButtonDialog::TStatusBarButtonDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("StatusBarButtonDialog"));
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    SetHeight(250);
    SetWidth(350);
    Constraints()->SetMinHeight(250);
    Constraints()->SetMinWidth(350);

    // The tree is made later, in BuildControls, so the update handlers check it for null.
    DefaultAction = CreateAction(this, QStringLiteral("DefaultAction"), QString(), nullptr,
                                 [this](QObject *) { LoadDefaults(); }, 123,
                                 QStringLiteral("Восстановить список по умолчанию"));
    DeleteAction = CreateAction(
        this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
        [this](QObject *) { DeleteAction->SetEnabled(TreeView && TreeView->Selected()); },
        [this](QObject *) {
            if (TTreeNode *node = TreeView ? TreeView->Selected() : nullptr)
                node->Delete();
        },
        10, QStringLiteral("Удалить"));
    // This update handler also sets DownMoveAction, which has none of its own. A node moves only
    // among its siblings, so the first and last of a level are limited even when other levels have
    // nodes beyond them.
    UpMoveAction = CreateAction(
        this, QStringLiteral("UpMoveAction"), QStringLiteral("Переместить вверх"),
        [this](QObject *) {
            TTreeNode *node = TreeView ? TreeView->Selected() : nullptr;
            UpMoveAction->SetEnabled(node && node->GetPrevSibling());
            DownMoveAction->SetEnabled(node && node->GetNextSibling());
        },
        [this](QObject *) {
            MoveTreeNodeUp(TreeView);
            // The tree shows no expand buttons, so it is opened again after a move to keep child
            // entries in view.
            TreeView->FullExpand();
        },
        3, QStringLiteral("Переместить вверх"));
    DownMoveAction = CreateAction(this, QStringLiteral("DownMoveAction"), QStringLiteral("Переместить вниз"), nullptr,
                                  [this](QObject *) {
                                      MoveTreeNodeDown(TreeView);
                                      TreeView->FullExpand();
                                  },
                                  4, QStringLiteral("Переместить вниз"));
}

void TStatusBarButtonDialog::BuildControls(TTask *task)
{
    ButtonToolBar = CreateSideToolBar(this, QStringLiteral("ButtonToolBar"), this, alRight);
    for (TAction *a : {DefaultAction, UpMoveAction, DownMoveAction, DeleteAction})
        ButtonToolBar->AddToolButton(a, nullptr, tbsButton);

    ToolBar = SetupControl(new TPanel(this), QStringLiteral("ToolBar"), this, alTop);
    ToolBar->SetHeight(28);
    ToolBar->SetCaption(QString());
    Label = SetupControl(new TLabel(this), QStringLiteral("Label"), ToolBar, alNone);
    Label->SetCaption(QStringLiteral("Данные: "));
    // as wide as its text in the dialog's font
    Label->SetBounds(5, 6, QFontMetrics(Label->Widget()->font()).horizontalAdvance(Label->Caption()) + 4, Label->Height());
    Label->SetAlignment(taCenter);
    Label->SetLayout(tlCenter);
    ListDataSet = SetupControl(new TObjectComboBox(this), QStringLiteral("ListDataSet"), ToolBar, alNone);
    ListDataSet->SetTop(3);
    ToolBar->OnResize = [this](QObject *) { PlaceDataBox(); };
    PlaceDataBox();
    // "(None)" takes index 0, so the data sets start at 1; ChosenDataSet depends on this.
    ListDataSet->Items()->AddObject(QStringLiteral("(None)"), nullptr);
    TTaskCollectionObjects *objects = task->Objects();
    int dataSets = 0;
    for (int i = 0; i < objects->Count(); ++i) {
        const TTaskCollectionObject *row = objects->GetItem(i);
        if (row->TypeCode() != obtDataSet)
            continue;
        ListDataSet->Items()->AddObjectInt(objects->GetObjectCaption(row->ID()), row->ID());
        ++dataSets;
    }
    // The lambda keeps the pointer to the task's objects, so the task must outlive the use of this
    // box. An ID without a row gets no picture (-1).
    ListDataSet->ObjectImage = [objects](int id) {
        const TTaskCollectionObject *row = objects->FindByID(id);
        return row ? ObjectTypeImage(row->TypeCode()) : -1;
    };
    // A single data set is chosen in advance; with none or several the box starts at "(None)" and
    // the choice is left to the user.
    ListDataSet->SetItemIndex(dataSets == 1 ? 1 : 0);

    TreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), this, alClient);
    TreeView->SetReadOnly(true);
    TreeView->SetShowButtons(false);
    TreeView->SetImages(GetImageList(16));
}

void TStatusBarButtonDialog::Resizing(TWindowState state)
{
    TMDialog::Resizing(state);
    PlaceDataBox();
}

void TStatusBarButtonDialog::PlaceDataBox()
{
    // A resize may come before BuildControls has made these controls; there is nothing to place
    // then.
    if (!ListDataSet || !Label || !ToolBar)
        return;
    // the top bar stands left of the buttons' column: the box ends inside it, not under the column
    ListDataSet->SetLeft(Label->Left() + Label->Width() + 2);
    // With the bar 320 wide and the box starting at 70, the width is 245. In a very narrow bar it
    // stops at 40 instead of going to zero or below.
    ListDataSet->SetWidth(std::max(40, ToolBar->ClientWidth() - ListDataSet->Left() - 5));
}

TTreeNode *TStatusBarButtonDialog::AddItem(TTreeNode *parent, const QString &function, const QString &hint,
                                           const QString &caption, int imageIndex)
{
    // The map is sorted, so its last key is the largest: the eight defaults take 1 to 8 and a
    // further entry would get 9. Entries of deleted nodes stay, so their keys are not given out
    // again.
    const int key = Items.empty() ? 1 : Items.rbegin()->first + 1;
    Items[key] = TListAction{function, imageIndex, caption, hint};
    // The tree shows the hint, the longer text; the caption is kept for the action itself.
    TTreeNode *node = TreeView->AddChild(parent, hint, reinterpret_cast<void *>(qintptr(key)));
    node->SetImageIndex(imageIndex);
    node->SetSelectedIndex(imageIndex);
    return node;
}

void TStatusBarButtonDialog::LoadDefaults()
{
    // Nodes and entries are cleared together because the keys start again from 1, and a node left
    // behind would point to a different entry.
    TreeView->ClearNodes();
    Items.clear();
    AddItem(nullptr, QStringLiteral("FieldsService"), QStringLiteral("Настройка полей"), QStringLiteral("Настройка полей"), 2);
    AddItem(nullptr, QStringLiteral("Refresh"), QStringLiteral("Обновить данные"), QStringLiteral("Обновить"), 32);
    AddItem(nullptr, QStringLiteral("Legend"), QStringLiteral("Расшифровка легенды"), QStringLiteral("Легенда"), 112);
    AddItem(nullptr, QStringLiteral("Export"), QStringLiteral("Экспорт данных"), QStringLiteral("Экспорт данных"), 59);
    AddItem(nullptr, QStringLiteral("Append"), QStringLiteral("Добавить новую запись"), QStringLiteral("Добавить"), 249);
    TTreeNode *post = AddItem(nullptr, QStringLiteral("Post"), QStringLiteral("Сохранить изменения"), QStringLiteral("Сохранить"), 0);
    AddItem(post, QStringLiteral("Cancel"), QStringLiteral("Отменить изменения"), QStringLiteral("Отменить"), 240);
    AddItem(nullptr, QStringLiteral("Delete"), QStringLiteral("Удалить текущую запись"), QStringLiteral("Удалить"), 1);
    TreeView->FullExpand();
}

int TStatusBarButtonDialog::ChosenDataSet() const
{
    const int index = ListDataSet ? ListDataSet->ItemIndex() : -1;
    // Both -1 (nothing selected) and 0 ("(None)") mean no data set. From 1 on, the item's object
    // slot holds the row ID as a number.
    return index > 0 ? int(reinterpret_cast<qintptr>(ListDataSet->Items()->Objects(index))) : 0;
}

int TStatusBarButtonDialog::AddActionObject(TTask *task, int key, int parentId)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(obtAction);
    const auto entry = Items.find(key);
    // Nothing is added to the task when the action type is unknown or has no palette page, or when
    // the key has no entry.
    if (!info || info->PalettePage.isEmpty() || entry == Items.end())
        return 0;
    const TListAction &item = entry->second;
    // the ID after the largest is the one reserved for the status bar, not yet in the rows
    const int id = task->Objects()->GetNextID() + 1;
    TTaskCollectionObject *row = task->Objects()->Add();
    row->SetID(id);
    row->SetFK_ID(parentId);
    row->SetCaption(item.Caption);
    row->SetType(obtAction);

    // A temporary action, used only to produce the row's text; it is destroyed when the method
    // returns.
    TTaskAction action(this);
    action.SetImageIndex(item.ImageIndex);
    action.SetCaption(item.Caption);
    action.SetHint(item.Hint);
    // Without a data set the button gets only its picture, caption and hint. With one, executing
    // it calls the entry's function on that data set, and a condition on the same data set governs
    // when it is enabled.
    if (const int dataSet = ChosenDataSet()) {
        TTaskEvent *event = action.Events()->Add();
        event->SetType(etExecute);
        event->SetObjectID(dataSet);
        event->SetFunction(item.Function);
        TRunConditionItems *conditions = action.Running()->RunEnabled();
        TRunConditionItem *group = conditions->AddItem(0, otNone);
        group->SetGroup(true);
        // The test is attached to the group by the group's ID, so the group has to be added first.
        TRunConditionItem *test = conditions->AddItem(group->ID(), otNone);
        test->SetObjectID(dataSet);
        test->SetValueName(ActionMarker(item.Function));
    }
    // The text is taken last, once the event and the condition are in the action.
    row->SetXML(TDesignerCentre::ObjectText(&action, obtAction));
    return id;
}

bool TStatusBarButtonDialog::Execute(TTask *task, int statusBarId)
{
    // The controls must come first, as LoadDefaults fills the tree made there.
    BuildControls(task);
    LoadDefaults();
    if (ShowModal() != mrOk) {
        if (OnCancelled)
            OnCancelled();
        return false;
    }
    QList<TTreeNode *> nodes;
    for (TTreeNode *node = TreeView->GetFirstNode(); node; node = node->GetNext())
        nodes << node;
    for (TTreeNode *top : nodes) {
        if (top->Parent())
            continue;
        // A child needs its parent's new ID, so the parent is made first; if that fails, its
        // children are skipped too. With the untouched defaults and 40 as the largest ID, "Post"
        // becomes 52 and "Cancel" 54 with 52 as its parent.
        const int id = AddActionObject(task, statusEntryKey(top), statusBarId);
        if (!id)
            continue;
        for (TTreeNode *node : nodes)
            if (node->Parent() == top)
                AddActionObject(task, statusEntryKey(node), id);
    }
    return true;
}

} // namespace kv
