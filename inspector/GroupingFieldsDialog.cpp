/*
 * Shows a flat collection, whose items name their parent by number, as a tree, and turns the
 * user's commands into changes of that collection. The nodes only point at items: a command that
 * changed something calls Rebuild, which discards all nodes, and then SelectItem, which finds the
 * new node and sets m_current. Across a rebuild, therefore, hold on to items and not to nodes.
 * m_items points at a local copy inside Execute, so the commands work only while Execute runs.
 * m_selection mutes the tree's change events while the nodes are being replaced.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/CollectionEditor.h"
#include "inspector/GroupingFieldsDialog.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "components/BaseForms.h"
#include "components/CodeDialogs.h"
#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "inspector/TaskEditors.h"
#include "platform/core/Notifier.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <memory>

namespace kv {

TGroupingFieldsDialog::TGroupingFieldsDialog()
{
    m_dialog = Create<TMDialog>(nullptr);
    m_dialog->SetName(QStringLiteral("GroupingFieldsDialog"));
    m_dialog->SetTag(1111);
    m_dialog->SetBorderStyle(bsSizeToolWin);
    m_dialog->SetWidth(350);
    m_dialog->SetHeight(250);
    m_dialog->Constraints()->SetMinWidth(350);
    m_dialog->Constraints()->SetMinHeight(250);
    m_dialog->SetCaption(QStringLiteral("Поля группировки"));
    // Turns a plain function into an action handler that runs through SafeCall. The handlers
    // capture this, so the actions must not outlive this object; the destructor frees the dialog
    // they were created for.
    const auto run = [](std::function<void()> fn) { return [fn](QObject *) { SafeCall(fn); }; };
    AddFolderAction = CreateAction(m_dialog, QStringLiteral("AddFolderAction"), QString(), {}, run([this] { AddFolder(); }), 19,
                                   QStringLiteral("Создать папку"));
    AddFieldAction = CreateAction(m_dialog, QStringLiteral("AddFieldAction"), QString(), {}, run([this] { AddFields(); }), 56,
                                  QStringLiteral("Добавить поле"));
    RenameAction = CreateRenameAction(m_dialog, QStringLiteral("RenameAction"), run([this] { RenameItem(); }),
                                      [this](QObject *) { UpdateActions(); });
    DeleteAction = CreateDeleteAction(m_dialog, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
                                      run([this] { DeleteItem(); }), {});
    UpMoveAction = CreateMoveUpAction(m_dialog, QStringLiteral("UpMoveAction"), run([this] { MoveItem(true); }),
                                      [this](QObject *) { UpdateActions(); });
    DownMoveAction = CreateMoveDownAction(m_dialog, QStringLiteral("DownMoveAction"), run([this] { MoveItem(false); }), {});
}

TGroupingFieldsDialog::~TGroupingFieldsDialog() { Free(m_dialog); }

// Builds the bars and the tree, runs the dialog modally and writes the copy back only on OK. A
// null collection returns false before anything is built.
bool TGroupingFieldsDialog::Execute(TGroupingItems *items, TTask *task)
{
    m_task = task;
    if (!items)
        return false;
    TGroupingItems copy;
    // AddFields finds the analytic through this OID, so the copy has to carry the one of the
    // original.
    copy.SetOID(items->OID());
    CopyCollection(items, &copy);
    m_items = &copy;
    m_dialog->Load();
    auto *bar = SetupControl(new TMToolBar(m_dialog), QStringLiteral("ToolBar"), m_dialog, alTop);
    bar->SetImages(GetImageList(16));
    // a tool bar puts each new button first
    for (TAction *a : {RenameAction, DeleteAction, AddFieldAction, AddFolderAction})
        bar->AddToolButton(a, nullptr, tbsButton);
    auto *left = CreateSideToolBar(m_dialog, QStringLiteral("LeftToolBar"), m_dialog, alLeft);
    for (TAction *a : {DownMoveAction, UpMoveAction})
        left->AddToolButton(a, nullptr, tbsButton);
    m_tree = SetupControl(new TBaseTreeView(m_dialog), QStringLiteral("TreeView"), m_dialog, alClient);
    m_tree->SetReadOnly(true);
    m_tree->SetImages(GetImageList(16));
    m_tree->OnChange = [this](QObject *, TTreeNode *) { SelectionChanged(); };
    Rebuild();
    SelectItem(nullptr);
    m_dialog->SetActiveControl(m_tree);
    const bool ok = m_dialog->ShowModal() == mrOk;
    // The copy dies with this call, so the pointers to it and to its items are dropped; Items()
    // and Current() give null afterwards.
    m_items = nullptr;
    m_current = nullptr;
    if (ok)
        CopyCollection(&copy, items);
    return ok;
}

// Adds the items whose FK_ID is parentId in collection order, each followed by its own children; 0
// is the top level. Because siblings appear in collection order, MoveItem can reorder the tree by
// changing indexes. An item whose parent number is not reached from 0 gets no node.
void TGroupingFieldsDialog::AddNodes(TTreeNode *parent, int parentId)
{
    for (int i = 0; i < m_items->Count(); ++i) {
        TGroupingItem *item = m_items->GetItem(i);
        if (item->FK_ID() != parentId)
            continue;
        TTreeNode *node = m_tree->AddChild(parent, item->GetDisplayText(), item);
        const int image = item->Folder() ? 19 : 54;
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        // An item carrying the same number as its parent would be found again as its own child,
        // and the recursion would not end.
        if (item->ID() != parentId)
            AddNodes(node, item->ID());
    }
}

// Clearing and filling the tree can report selection changes; with m_selection off they leave
// m_current alone. Callers follow up with SelectItem, since the former nodes are gone.
void TGroupingFieldsDialog::Rebuild()
{
    m_selection = false;
    m_tree->ClearNodes();
    AddNodes(nullptr, 0);
    m_tree->FullExpand();
    m_selection = true;
}

TTreeNode *TGroupingFieldsDialog::NodeOf(const TGroupingItem *item) const
{
    for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
        if (n->Data() == item)
            return n;
    return nullptr;
}

// Falls back to the first node when the item is null or has no node, so something is current as
// long as the tree has a node. With an empty tree m_current becomes null.
void TGroupingFieldsDialog::SelectItem(const TGroupingItem *item)
{
    TTreeNode *node = item ? NodeOf(item) : nullptr;
    if (!node)
        node = m_tree->GetFirstNode();
    if (!node) {
        m_current = nullptr;
        UpdateActions();
        return;
    }
    m_tree->SetSelected(node);
    // Set here directly, so that m_current is right whether or not the tree reports a selection
    // made by code.
    m_current = static_cast<TGroupingItem *>(node->Data());
    UpdateActions();
}

// Follows the user's selection. When no node is selected the former m_current stays, so a passing
// loss of selection does not lose the item the commands work on.
void TGroupingFieldsDialog::SelectionChanged()
{
    if (!m_selection || !m_tree->GetFirstNode())
        return;
    m_selection = false;
    if (TTreeNode *node = m_tree->Selected(); node && node->Data())
        m_current = static_cast<TGroupingItem *>(node->Data());
    m_selection = true;
    UpdateActions();
}

// Also runs from the update handlers of the actions, which exist before Execute creates the tree;
// hence the test of m_tree. Moving is possible only among siblings: the first of three can go down
// only, the middle one both ways.
void TGroupingFieldsDialog::UpdateActions()
{
    RenameAction->SetEnabled(m_current != nullptr);
    TTreeNode *node = m_tree ? m_tree->Selected() : nullptr;
    UpMoveAction->SetEnabled(node && node->GetPrevSibling());
    DownMoveAction->SetEnabled(node && node->GetNextSibling());
}

void TGroupingFieldsDialog::AddFolder()
{
    TOwned<TCreateDialog> create;
    create->SetCaption(QStringLiteral("Создать папку"));
    const bool folder = m_current && m_current->Folder();
    if (!create->Execute(folder))
        return;
    // The check box counts only if a folder is current. With folder 7 current and the box ticked
    // the parent is 7; unticked, or with a field current, it is 0, the top level.
    const int parent = folder && create->CheckBox->Checked() ? m_current->ID() : 0;
    TGroupingItem *item = m_items->AddItem(parent, create->Edit->Text(), true);
    Rebuild();
    SelectItem(item);
}

// Follows a chain from the items' OID to the analytic's row, from its DataSetID to the data set's
// row, and from there to the base fields. If a link is missing or of another type, the command
// ends without a change.
void TGroupingFieldsDialog::AddFields()
{
    TTask *task = m_task;
    TTaskCollectionObject *viewRow = TaskObjectRow(task, m_items->OID());
    if (!viewRow)
        return;
    TLiveTaskObject view(viewRow, task);
    auto *analytic = qobject_cast<TTaskAnalytic *>(view.Object);
    TTaskCollectionObject *dataRow = analytic ? task->Objects()->FindByID(analytic->DataSetID()) : nullptr;
    if (!dataRow)
        return;
    TLiveTaskObject data(dataRow, task);
    auto *ds = qobject_cast<TTaskDataSet *>(data.Object);
    if (!ds)
        return;
    // Holds copies of just those fields that no item names yet, in whatever folder, so the chooser
    // cannot offer a field twice.
    TTaskFields fields;
    for (int i = 0; i < ds->BaseFields()->Count(); ++i)
        if (const TTaskField *f = ds->BaseFields()->GetItem(i); !m_items->FindByFieldName(f->FieldName()))
            fields.AddCopy(f, QString(), cftNone, QString());
    if (fields.Count() == 0) {
        NotifyError(QStringLiteral("У подключенного датасета отсутствуют поля"));
        return;
    }
    TOwned<TListViewFieldsDialog> chooser;
    chooser->SetCaption(QStringLiteral("Список полей"));
    // Stays null unless a folder is current, and then the new items go to the top level.
    TCheckBox *nested = nullptr;
    if (m_current && m_current->Folder()) {
        auto *panel = SetupControl(new TPanel(chooser.get()), QStringLiteral("Panel"), chooser.get(), alTop);
        panel->SetHeight(22);
        panel->SetCaption(QString());
        nested = SetupControl(new TCheckBox(chooser.get()), QStringLiteral("CheckBox"), panel, alNone);
        nested->SetBounds(10, 2, 300, 17);
        nested->Font()->SetStyle(fsBold);
        nested->SetCaption(QStringLiteral("Добавить в папку, как вложение"));
    }
    if (!chooser->Execute(&fields, true))
        return;
    const int parent = nested && nested->Checked() ? m_current->ID() : 0;
    // the ticked rows; without a tick, the rows the user selected are what was meant
    bool ticked = false;
    for (int i = 0; i < chooser->ListView->ItemCount() && !ticked; ++i)
        ticked = chooser->ListView->Items(i)->Checked();
    TGroupingItem *last = nullptr;
    for (int i = 0; i < chooser->ListView->ItemCount(); ++i) {
        TListItem *row = chooser->ListView->Items(i);
        const bool chosen = ticked ? row->Checked() : row->isSelected();
        const TTaskField *f = chosen ? fields.FindByName(row->Caption()) : nullptr;
        if (!f)
            continue;
        // The caption starts as the display label and can be renamed later; the field name is what
        // ties the item to its column and what the search for fields already used compares.
        last = m_items->AddItem(parent, f->DisplayLabel(), false);
        last->SetFieldName(f->FieldName());
    }
    if (!last) {
        NotifyInfo(QStringLiteral("Не отмечено ни одного поля: ничего не добавлено. Отметьте поля галочкой или "
                                  "выделите их в списке"));
        return;
    }
    Rebuild();
    SelectItem(last);
}

void TGroupingFieldsDialog::RenameItem()
{
    if (!m_current)
        return;
    TOwned<TCreateDialog> rename;
    rename->SetName(QStringLiteral("RenameDialog"));
    rename->SetCaption(QStringLiteral("Переименовать"));
    rename->Edit->SetText(m_current->Caption());
    if (!rename->Execute(false))
        return;
    m_current->SetCaption(rename->Edit->Text());
    TGroupingItem *item = m_current;
    Rebuild();
    SelectItem(item);
}

// Deletes the current item with everything below it, after one question, or two when it has
// children. Refusing either leaves the items untouched.
void TGroupingFieldsDialog::DeleteItem()
{
    TTreeNode *node = m_current ? NodeOf(m_current) : nullptr;
    if (!node)
        return;
    if (!Notify(NotifyKind::Question, QStringLiteral("Удалить <%1> ?").arg(m_current->Caption()), QString()))
        return;
    if (node->HasChildren() &&
        !Notify(NotifyKind::Question, QStringLiteral("Папка имеет вложения, удалить папку с вложениями"), QString()))
        return;
    // Finds the node just before the deleted one in tree order, to be selected next. Descendants
    // come after their parent, so this node is not among those deleted; for the first node it
    // stays null and SelectItem takes the new first one.
    TTreeNode *before = nullptr;
    for (TTreeNode *n = m_tree->GetFirstNode(); n && n != node; n = n->GetNext())
        before = n;
    const TGroupingItem *remembered = before ? static_cast<TGroupingItem *>(before->Data()) : nullptr;
    // The items are collected first and deleted afterwards, because deleting while looping would
    // shift the indexes. For folder 4 holding field 9 and folder 10, which holds 11, the list
    // becomes 9, 10, 11, 4. The contains test keeps items that refer to each other from recursing
    // for ever.
    QList<TGroupingItem *> doomed;
    const std::function<void(int)> below = [&](int id) {
        for (int i = 0; i < m_items->Count(); ++i)
            if (TGroupingItem *item = m_items->GetItem(i); item->FK_ID() == id && !doomed.contains(item)) {
                doomed << item;
                below(item->ID());
            }
    };
    below(m_current->ID());
    doomed << m_current;
    // From here until Rebuild the old nodes still point at deleted items, so nothing in between
    // may read their data.
    m_current = nullptr;
    for (TGroupingItem *item : doomed)
        delete item;
    Rebuild();
    SelectItem(remembered);
}

void TGroupingFieldsDialog::MoveItem(bool up)
{
    TTreeNode *node = m_tree->Selected();
    TTreeNode *sibling = node ? (up ? node->GetPrevSibling() : node->GetNextSibling()) : nullptr;
    if (!sibling)
        return;
    auto *item = static_cast<TGroupingItem *>(node->Data());
    auto *other = static_cast<TGroupingItem *>(sibling->Data());
    // the two swap their places among their siblings; items of other parents keep their order
    const int a = item->Index(), b = other->Index();
    // Both indexes are read beforehand because the first move shifts the other item. With item at
    // 5 and sibling at 2, the sibling goes to 5, which pushes the item to 4, and the item then
    // goes to 2; those at 3 and 4 end where they began.
    other->SetIndex(a);
    item->SetIndex(b);
    Rebuild();
    SelectItem(item);
}

} // namespace kv
