/*
 * Edits the design rows of an inspector: the tree shows the rows chosen so far, and the list
 * offers the data set's fields not yet used. Prepare builds the controls, recreates the data set
 * from the task's stored text and fills both sides through Refresh. Adding and deleting change the
 * collection first and then call Refresh, because tree nodes and list items hold plain pointers to
 * rows and field descriptions. Moving reorders the collection and the tree side by side without a
 * rebuild. Changes go straight into the collection passed in, so there is nothing to confirm at
 * the end.
 */
#include "controls/TaskInspectorDialog.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "controls/TaskInspector.h"
#include "foundation/Host.h"
#include "foundation/Serializer.h"
#include "platform/core/Notifier.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QScreen>
#include <QStyle>

namespace kv {

TTaskInspectorFieldsDialog::TTaskInspectorFieldsDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("InspectorFieldsDialog"));
    // Edits are applied at once and no copy of the rows is kept, so there would be nothing for a
    // cancel button to restore.
    CancelButton->SetVisible(false);
    SetBorderStyle(bsSizeToolWin);
    SetBounds(Left(), Top(), 650, 450);
    // One handler sets the state of several actions together, so it needs no connection to each of
    // them.
    auto update = [this](QObject *) { UpdateActions(); };
    AddFolderAction = CreateAction(this, QStringLiteral("AddFolderAction"), QString(), nullptr,
                                   [this](QObject *) { AddFolder(); }, 19, QStringLiteral("Добавить папку"));
    AddFieldAction = CreateAction(this, QStringLiteral("AddFieldAction"), QString(), nullptr,
                                  [this](QObject *) { AddFields(); }, 16, QStringLiteral("Добавить поле"));
    DeleteAction = CreateDeleteAction(this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
                                      [this](QObject *) { DeleteSelected(); }, update);
    UpMoveAction = CreateMoveUpAction(this, QStringLiteral("UpMoveAction"), [this](QObject *) { MoveUp(); }, update);
    DownMoveAction = CreateMoveDownAction(this, QStringLiteral("DownMoveAction"), [this](QObject *) { MoveDown(); }, nullptr);
    AllCheckAction = CreateAction(this, QStringLiteral("AllCheckAction"), QString(), nullptr,
                                  [this](QObject *) { CheckAll(true); }, 28, QStringLiteral("Выделить все"));
    AllUnCheckAction = CreateAction(this, QStringLiteral("AllUnCheckAction"), QString(), nullptr,
                                    [this](QObject *) { CheckAll(false); }, 29, QStringLiteral("Снять выделение"));
}

void TTaskInspectorFieldsDialog::UpdateActions()
{
    // The actions exist from the constructor on, but the tree and the list are created in Prepare,
    // hence the null tests.
    TTreeNode *node = TreeFrame ? TreeFrame->Selected() : nullptr;
    DeleteAction->SetEnabled(node != nullptr);
    const bool anyChecked = FieldListView && FieldListView->IsChecked();
    AddFieldAction->SetEnabled(anyChecked);
    AllCheckAction->SetEnabled(FieldListView && FieldListView->ItemCount() > 0);
    AllUnCheckAction->SetEnabled(anyChecked);
    // Rows move among siblings only, so the first child of a folder cannot go up and the last
    // cannot go down.
    UpMoveAction->SetEnabled(node && node->GetPrevSibling());
    DownMoveAction->SetEnabled(node && node->GetNextSibling());
}

void TTaskInspectorFieldsDialog::Prepare(TInspectorItems *items, const TTask *task)
{
    m_items = items;
    // The controls are created on the first call and reused later; the caption and the contents
    // are set again on each call.
    if (!m_built) {
        m_built = true;
        TreePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("TreePanel"), this, alLeft);
        TreePanel->SetWidth(250);
        auto *treeBar = CreateSideToolBar(TreePanel, QStringLiteral("ToolBar"), TreePanel, alLeft);
        treeBar->AddToolButton(DownMoveAction, nullptr, tbsButton);
        treeBar->AddToolButton(UpMoveAction, nullptr, tbsButton);
        TreeFrame = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeFrame"), TreePanel, alClient);
        TreeFrame->SetReadOnly(true);
        auto *panel = SetupControl(new TFlatPanel(this), QStringLiteral("Panel"), this, alClient);
        FieldListView = CreateFieldListView(panel, QStringLiteral("FieldListView"), true);
        FieldListView->SetCheckboxes(true);
        FieldListView->AddColumn(QStringLiteral("Тип поля"), 50);
        FieldListView->Load();
        auto *listBar = CreateSideToolBar(panel, QStringLiteral("ToolBar"), panel, alLeft);
        for (TAction *a : {AllUnCheckAction, AllCheckAction, DeleteAction, AddFieldAction, AddFolderAction})
            listBar->AddToolButton(a, nullptr, tbsButton);
        m_listBar = listBar;
    }
    // The inspector of these rows in the designed task, and its data set.
    SetCaption(QStringLiteral("Для описания полей данные отсутствуют"));
    // The collection knows only the ID of its inspector, and the task's object with that ID holds
    // the inspector's stored text.
    TTaskCollectionObject *row = task && items ? task->Objects()->FindByID(items->OID()) : nullptr;
    if (row) {
        // A temporary inspector is loaded from the text merely to read its DataSetID.
        std::unique_ptr<QObject> temp(CreateTaskObject(obtDBInspector, nullptr));
        ObjectFromText(temp.get(), row->XML());
        const int dataSetId = temp->property("DataSetID").toInt();
        // A component is destroyed through Free, and the smart pointer must then let go of it or
        // it would be deleted a second time. Any other object stays with the smart pointer.
        if (auto *c = dynamic_cast<TComponent *>(temp.get()))
            Free(c), temp.release();
        if (TTaskCollectionObject *dsRow = task->Objects()->FindByID(dataSetId)) {
            SetCaption(QStringLiteral("Описание полей из <%1>").arg(dsRow->Caption()));
            // This data set belongs to the dialog and serves as a source of field descriptions for
            // the list, captions and images. Without it the list stays empty, but the existing
            // rows can still be arranged.
            m_dataSet = qobject_cast<TTaskDataSet *>(CreateTaskObject(obtDataSet, this));
            if (m_dataSet)
                ObjectFromText(m_dataSet, dsRow->XML());
        }
    }
    // The order matters: Refresh widens the columns to their content, and GrowToList measures
    // those widths.
    Refresh();
    GrowToList();
}

void TTaskInspectorFieldsDialog::GrowToList()
{
    // before it is shown the dialog grows until the list shows its columns whole, as far as the screen allows;
    // what the screen cannot give the tree's pane yields, down to a third of the dialog
    if (isVisible() || !FieldListView || !TreePanel)
        return;
    // The width needed is the columns plus the frame on both sides, a vertical scroll bar and the
    // tool bar beside the list.
    int need = 2 * FieldListView->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
               (m_listBar ? m_listBar->Width() : 0);
    for (int i = 0; i < FieldListView->ColumnCount(); ++i)
        need += FieldListView->columnWidth(i);
    // With 500 needed, a client width of 650 and a tree of 250, the list has 400 and lacks 100.
    int lack = need - (ClientWidth() - TreePanel->Width());
    if (lack <= 0)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a known screen the dialog may grow by all that is lacking; a dialog already wider
    // than the screen gets 0, not a negative amount.
    const int room = screen ? std::max(screen->availableGeometry().width() - Width(), 0) : lack;
    const int grow = std::min(lack, room);
    SetWidth(Width() + grow);
    lack -= grow;
    // If only 40 of the 100 fitted, the dialog is now 690 wide and 60 are still lacking. The tree
    // would shrink from 250 to 190 but stops at a third, 230.
    if (lack > 0 && TreePanel->Width() > Width() / 3)
        TreePanel->SetWidth(std::max(Width() / 3, TreePanel->Width() - lack));
}

int TTaskInspectorFieldsDialog::Execute(TInspectorItems *items, const TTask *task)
{
    Prepare(items, task);
    return ShowModal();
}

TInspectorItem *TTaskInspectorFieldsDialog::SelectedItem() const
{
    TTreeNode *node = TreeFrame ? TreeFrame->Selected() : nullptr;
    return node ? static_cast<TInspectorItem *>(node->Data()) : nullptr;
}

void TTaskInspectorFieldsDialog::SelectItem(TInspectorItem *item)
{
    // Searches depth first by the row pointer held in each node, so rows with equal captions are
    // told apart.
    std::function<TTreeNode *(TTreeNode *)> find = [&](TTreeNode *n) -> TTreeNode * {
        for (; n; n = n->GetNextSibling()) {
            if (n->Data() == item)
                return n;
            if (TTreeNode *c = find(n->GetFirstChild()))
                return c;
        }
        return nullptr;
    };
    // A null or unknown item clears the selection.
    TTreeNode *node = item ? find(TreeFrame->GetFirstNode()) : nullptr;
    TreeFrame->SetSelected(node);
}

void TTaskInspectorFieldsDialog::Refresh(TInspectorItem *selected)
{
    // Raised while nodes and list items are being replaced, and lowered before the final selection
    // is made.
    m_rebuilding = true;
    TreeFrame->ClearNodes();
    // Adds the rows of one parent in collection order and goes down into each. A row whose parent
    // does not exist is never reached and so does not appear.
    std::function<void(TTreeNode *, int)> add = [&](TTreeNode *parent, int key) {
        for (int i = 0; i < m_items->Count(); ++i) {
            TInspectorItem *it = m_items->GetItem(i);
            if (it->FK_ID() != key)
                continue;
            TTreeNode *node = TreeFrame->AddChild(parent, it->Caption(), it);
            // This image stays for a field when there is no data set or the data set does not
            // describe the field.
            int image = 248;
            if (it->Type() == TInspectorItemEnums::iitFolder)
                image = 19;
            else if (m_dataSet)
                if (TTaskField *f = m_dataSet->BaseFields()->FindByName(it->FieldName()))
                    image = f->GetImageIndex();
            node->SetImageIndex(image);
            node->SetSelectedIndex(image);
            // A row carrying its own ID as FK_ID would otherwise be added beneath itself without
            // end.
            if (it->ItemID() != key)
                add(node, it->ItemID());
        }
    };
    if (m_items)
        add(nullptr, 0);
    TreeFrame->FullExpand();
    FillList();
    m_rebuilding = false;
    // Clearing the nodes lost the old selection, so the caller names the row to select; without
    // one the first node is taken.
    if (selected)
        SelectItem(selected);
    else
        TreeFrame->SetSelected(TreeFrame->GetFirstNode());
    UpdateActions();
}

void TTaskInspectorFieldsDialog::FillList()
{
    FieldListView->ClearItems();
    if (!m_dataSet || !m_items)
        return;
    const QMetaEnum types = QMetaEnum::fromType<TaskEnums::TCreateFieldType>();
    for (int i = 0; i < m_dataSet->BaseFields()->Count(); ++i) {
        auto *f = static_cast<TTaskField *>(m_dataSet->BaseFields()->Items(i));
        // A field already in the design is not offered again; deleting its row brings it back at
        // the next refresh.
        if (m_items->FindByFieldName(f->FieldName()))
            continue;
        TListItem *li = FieldListView->AddItem(f->FieldName());
        li->SetSubItems({f->DisplayLabel(), QString::fromLatin1(types.valueToKey(f->FieldType()))});
        // AddCheckedFields reads the description back from here, so the data set must live as long
        // as the list items.
        li->SetData(f);
        li->SetChecked(false);
    }
    // names and types are read whole
    FieldListView->WidenColumnsToContent(40 * FieldListView->fontMetrics().averageCharWidth());
}

TInspectorItem *TTaskInspectorFieldsDialog::AddFolderItem(const QString &name, bool nested)
{
    TInspectorItem *sel = SelectedItem();
    // The parent's ID is read before Refresh clears the tree and with it the selection. Without
    // nesting the folder goes to the top level.
    const int fk = nested && sel ? sel->ItemID() : 0;
    TInspectorItem *it = m_items->AddItem(fk, TInspectorItemEnums::iitFolder, name);
    Refresh(it);
    return it;
}

void TTaskInspectorFieldsDialog::AddFolder()
{
    TCreateDialog dlg(this, QStringLiteral("Добавить папку"));
    TInspectorItem *sel = SelectedItem();
    if (!dlg.Execute(sel && sel->Type() == TInspectorItemEnums::iitFolder))
        return;
    AddFolderItem(dlg.Edit->Text(), dlg.CheckBox->Checked() && sel);
}

TInspectorItem *TTaskInspectorFieldsDialog::AddCheckedFields(bool nested)
{
    TInspectorItem *sel = SelectedItem();
    // The parent is settled once before the loop, so the checked fields become siblings in list
    // order.
    const int fk = nested && sel ? sel->ItemID() : 0;
    TInspectorItem *last = nullptr;
    for (int i = 0; i < FieldListView->ItemCount(); ++i) {
        TListItem *li = FieldListView->Items(i);
        if (!li->Checked())
            continue;
        auto *f = static_cast<TTaskField *>(li->Data());
        // A field without a display label takes its name as the caption, so its row is not left
        // blank in the tree.
        last = m_items->AddItem(fk, TInspectorItemEnums::iitField, f->DisplayLabel().isEmpty() ? f->FieldName() : f->DisplayLabel());
        last->SetFieldName(f->FieldName());
    }
    // Refresh comes after the loop because it refills the list being walked. The last row added
    // gets selected; if nothing was checked, last is null and the first node is selected.
    Refresh(last);
    return last;
}

void TTaskInspectorFieldsDialog::AddFields()
{
    bool nested = false;
    // The question of nesting arises only when a row is selected to nest under; otherwise the
    // fields go straight to the top level.
    if (SelectedItem()) {
        TCheckBoxDialog dlg(this);
        dlg.SetCaption(QStringLiteral("Выберите"));
        dlg.CheckBox->SetCaption(QStringLiteral("Добавить вложенные поля"));
        if (!dlg.Execute(true))
            return;
        nested = dlg.CheckBox->Checked();
    }
    AddCheckedFields(nested);
}

void TTaskInspectorFieldsDialog::DeleteItemTree(TInspectorItem *item)
{
    // The rows are gathered before any is deleted, since deleting shifts the indexes the search
    // runs over. For row 1 with child 2, which has child 3, the list is 2, 3, 1.
    QList<TInspectorItem *> doomed;
    std::function<void(int)> collect = [&](int id) {
        for (int i = 0; i < m_items->Count(); ++i) {
            TInspectorItem *c = m_items->GetItem(i);
            // The two extra tests stop the search when rows refer to each other in a circle, and
            // keep a row from being listed twice.
            if (c->FK_ID() == id && c != item && !doomed.contains(c)) {
                doomed << c;
                collect(c->ItemID());
            }
        }
    };
    collect(item->ItemID());
    doomed << item;
    for (TInspectorItem *d : doomed)
        m_items->Delete(d->Index());
}

void TTaskInspectorFieldsDialog::DeleteSelected()
{
    TTreeNode *node = TreeFrame->Selected();
    if (!node)
        return;
    auto *item = static_cast<TInspectorItem *>(node->Data());
    // Only a row with nested rows needs confirming; a single row is deleted at once.
    if (node->HasChildren()) {
        const QString kind = item->Type() == TInspectorItemEnums::iitFolder ? QStringLiteral("Папка") : QStringLiteral("Поле");
        const QString text = QStringLiteral("%1 (%2) имеет вложения, удалить с вложениями").arg(kind, item->Caption());
        THost *host = HostOf(this);
        const bool yes = host ? HostMessageBox(host, text, QString(), TBoxIcon::Question, TBoxButtons::YesNo, mrYes) == mrYes
                              : Notify(NotifyKind::Question, text);
        if (!yes)
            return;
    }
    // The row to select next is taken before the nodes go. Neither the previous sibling nor the
    // parent lies in the deleted branch, so the pointer stays valid. For the first top-level row
    // there is neither, and Refresh selects the first node.
    TTreeNode *before = node->GetPrevSibling() ? node->GetPrevSibling() : node->Parent();
    auto *remembered = before ? static_cast<TInspectorItem *>(before->Data()) : nullptr;
    DeleteItemTree(item);
    Refresh(m_items->Count() ? remembered : nullptr);
    if (!m_items->Count())
        TreeFrame->SetSelected(nullptr);
}

void TTaskInspectorFieldsDialog::MoveUp()
{
    TTreeNode *node = TreeFrame->Selected();
    TTreeNode *prev = node ? node->GetPrevSibling() : nullptr;
    if (!prev)
        return;
    auto *item = static_cast<TInspectorItem *>(node->Data());
    auto *other = static_cast<TInspectorItem *>(prev->Data());
    // The upper neighbour moves to the selected row's place, which also works when nested rows lie
    // between them. From A, X, B with X inside A, moving B up gives X, B, A: B now precedes A, and
    // X still belongs to A through its FK_ID.
    other->SetIndex(item->Index());
    MoveTreeNodeUp(TreeFrame);
    TreeFrame->FullExpand();
    UpdateActions();
}

void TTaskInspectorFieldsDialog::MoveDown()
{
    TTreeNode *node = TreeFrame->Selected();
    TTreeNode *next = node ? node->GetNextSibling() : nullptr;
    if (!next)
        return;
    auto *item = static_cast<TInspectorItem *>(node->Data());
    auto *other = static_cast<TInspectorItem *>(next->Data());
    // The lower neighbour moves to the selected row's place: from A, X, B, moving A down gives B,
    // A, X.
    other->SetIndex(item->Index());
    MoveTreeNodeDown(TreeFrame);
    TreeFrame->FullExpand();
    UpdateActions();
}

void TTaskInspectorFieldsDialog::CheckAll(bool state)
{
    FieldListView->SetChecked(state);
    // The check marks decide whether fields can be added or unchecked, so the actions are brought
    // up to date at once.
    UpdateActions();
}

} // namespace kv
