/*
 * Builds the editor for an Excel export: a tree of sheets, groups and columns on one side and a
 * tickable list of data set fields on the other. Load creates the export object, the panels and
 * the list, so the methods that work on the tree items or the list count on it having run.
 * Selecting an item leads to ItemShown, which finds the item's sheet and refills the list when
 * that sheet's data set differs from the one shown. AddPage, AddGroup and AddFields add items to
 * the export, then refill the tree and report the change. Data sets are cached by object ID and
 * serve both the field list and the column pictures.
 */
#include "designer/ExcelFrame.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Label3D.h"
#include "components/Remembering.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "inspector/ClassInspector.h"
#include "platform/core/Notifier.h"
#include "platform/ui/Forms.h"
#include "services/ExcelModel.h"
#include "services/TaskExcel.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QMetaEnum>

namespace kv {

// ---- the new-sheet dialog ----

TCreatePageDialog::TCreatePageDialog(TComponent *owner, TTask *task)
    : TCreateDialog(owner, QStringLiteral("Добавить лист")), m_task(task)
{
    SetClientHeight(95);
    LabelDataSet = new TLabel(this);
    LabelDataSet->SetName(QStringLiteral("LabelDataSet"));
    LabelDataSet->SetCaption(QStringLiteral("Источник данных"));
    LabelDataSet->SetBounds(8, 36, 90, LabelDataSet->Height());
    LabelDataSet->SetParent(this);
    ListDataSet = new TObjectComboBox(this);
    ListDataSet->SetName(QStringLiteral("ListDataSet"));
    ListDataSet->SetBounds(100, 32, 357, ListDataSet->Height());
    ListDataSet->SetParent(this);
    // The list stores object IDs, and the picture is looked up through the task for each of them.
    // No task, or an ID without an object, gives -1, meaning no picture.
    ListDataSet->ObjectImage = [this](int id) {
        const TTaskCollectionObject *row = m_task ? m_task->Objects()->FindByID(id) : nullptr;
        return row ? ObjectTypeImage(row->Type()) : -1;
    };
}

bool TCreatePageDialog::Execute()
{
    TStrings *items = ListDataSet->Items();
    items->Clear();
    // This row has to stay at index 0: DataSetID reads that index as nothing chosen.
    items->AddObjectInt(QStringLiteral("(None)"), 0);
    if (m_task) {
        TTaskCollectionObjects *rows = m_task->Objects();
        // Each caption given out is added here and handed to the next GetObjectCaption call, so
        // the captions have to be asked for in list order.
        QStringList captions;
        for (int i = 0; i < rows->Count(); ++i) {
            const TTaskCollectionObject *row = rows->GetItem(i);
            if (row->Type() != obtDataSet)
                continue;
            const QString caption = rows->GetObjectCaption(row->ID(), &captions);
            captions << caption;
            items->AddObjectInt(caption, row->ID());
        }
    }
    // A count of 2 means "(None)" plus exactly one data set, which is then preselected. With no
    // data set (count 1) or three of them (count 4) the list starts on "(None)" and the user has
    // to choose before CloseQuery lets OK through.
    ListDataSet->SetItemIndex(items->Count() == 2 ? 1 : 0);
    // both captions whole, both fields from the same left edge
    const int labels = std::max({Label->Width(), Label->sizeHint().width(), LabelDataSet->sizeHint().width()});
    Label->SetWidth(labels);
    LabelDataSet->SetWidth(labels);
    // The list moves only to the right, and only when the labels need it. Labels 110 wide end at 8
    // + 110, so the list goes to 126; labels 80 wide would need 96, and it stays at 100.
    ListDataSet->SetLeft(std::max(ListDataSet->Left(), LabelDataSet->Left() + labels + 8));
    return TCreateDialog::Execute(false);
}

int TCreatePageDialog::DataSetID() const
{
    // Both -1 (no row selected) and 0 (the "(None)" row) give 0, which CloseQuery treats as no
    // data set.
    const int index = ListDataSet->ItemIndex();
    return index > 0 ? int(ListDataSet->Items()->ObjectInt(index)) : 0;
}

bool TCreatePageDialog::CloseQuery()
{
    // Only OK is held back. Cancelling closes the dialog without a data set.
    if (ModalResult() == mrOk && DataSetID() == 0) {
        NotifyError(QStringLiteral("Выберите источник данных"));
        return false;
    }
    return TCreateDialog::CloseQuery();
}

// ---- the frame ----

TDesignExcelFrame::TDesignExcelFrame(TComponent *owner) : TItemTreeFrame(owner)
{
    // Given to the actions whose state depends on the selection or the ticks. Adding a sheet and
    // the two tick actions get an empty handler, as UpdateActions does not touch them.
    auto update = [this](QObject *) { UpdateActions(); };
    AddPageAction = CreateAction(this, QStringLiteral("AddPageAction"), QString(), TNotifyEvent(),
                                 [this](QObject *) { AddPage(); }, 281, QStringLiteral("Добавить лист"));
    AddGroupAction = CreateAction(this, QStringLiteral("AddGroupAction"), QString(), update,
                                  [this](QObject *) { AddGroup(); }, 57, QStringLiteral("Добавить группу"));
    AddFieldAction = CreateAction(this, QStringLiteral("AddFieldAction"), QString(), update,
                                  [this](QObject *) { AddFields(); }, 16, QStringLiteral("Добавить поле"));
    // The handler reads m_fieldList when it runs, not here: the list is created later, in Load.
    AllCheckAction = CreateAction(this, QStringLiteral("AllCheckAction"), QString(), TNotifyEvent(),
                                  [this](QObject *) { m_fieldList->SetChecked(true); }, 28,
                                  QStringLiteral("Выделить все"));
    AllUnCheckAction = CreateAction(this, QStringLiteral("AllUnCheckAction"), QString(), TNotifyEvent(),
                                    [this](QObject *) { m_fieldList->SetChecked(false); }, 29,
                                    QStringLiteral("Снять выделение"));
}

QObject *TDesignExcelFrame::Load(TTaskCollectionObject *row)
{
    // The cast gives null when the row makes some other object, and Items is then null as well.
    m_excel = qobject_cast<TTaskExcel *>(CreateObject(row));
    Items = m_excel ? m_excel->TreeItems() : nullptr;

    m_treePanel = CreateSplitPanel(this, QStringLiteral("TreePanel"), alLeft, 300);
    CreateToolBar(m_treePanel, QStringLiteral("ToolBar"), alLeft, {UpMoveAction(), DownMoveAction()});

    auto *panel = SetupControl(new TFlatPanel(this), QStringLiteral("Panel"), this, alClient);
    m_label = SetupControl(new TLabel3D(this), QStringLiteral("DataSetLabel"), panel, alTop);
    m_label->SetTransparent(false);
    m_label->Font()->SetStyle(TFontStyles(fsBold));
    m_label->Font()->SetColor(clNavy);
    m_label->SetCaption(QString());
    m_fieldList = CreateFieldListView(panel, QStringLiteral("FieldListView"), true);
    m_fieldList->SetCheckboxes(true);
    m_fieldList->AddColumn(QStringLiteral("Тип поля"), 50);
    m_fieldList->Load();
    // a tick enables the add button at once, and the status line names it
    connect(m_fieldList, &QTreeWidget::itemChanged, this, [this] {
        // QTreeWidget also reports changes made by code, so these calls may run while ItemShown is
        // still filling the list.
        UpdateActions();
        SayWhatTicksDo();
    });
    // a second "ToolBar" under the same owner would clash by name
    CreateToolBar(panel, QStringLiteral("FieldToolBar"), alLeft,
                  {AddPageAction, AddGroupAction, AddFieldAction, DeleteAction(), AllCheckAction, AllUnCheckAction});

    // The inspector stands inside the tree panel, below the tree, which is why DesignerResized
    // limits its height by that panel.
    m_inspectorPanel = CreateSplitPanel(m_treePanel, QStringLiteral("InspectorPanel"), alBottom, 250);
    CreateInspector(m_inspectorPanel, QStringLiteral("TInspector"));
    CreateTree(m_treePanel, QStringLiteral("TreeFrame"));
    FillTree(nullptr);
    return m_excel;
}

TExcelTreeItem *TDesignExcelFrame::Current() const { return qobject_cast<TExcelTreeItem *>(CurrentItem()); }

// Only successes are cached: an ID whose row is missing or is no data set gives null and is looked
// up again at the next call.
TTaskDataSet *TDesignExcelFrame::GetDataSet(int objectId)
{
    if (TTaskDataSet *cached = m_dataSets.value(objectId))
        return cached;
    TTaskCollectionObject *row = Task ? Task->Objects()->FindByID(objectId) : nullptr;
    if (!row)
        return nullptr;
    QObject *made = CreateObject(row);
    auto *dataSet = qobject_cast<TTaskDataSet *>(made);
    if (!dataSet) {
        // CreateObject makes whatever the row describes. An object of another class is of no use
        // here and is deleted before it can reach the cache.
        delete made;
        return nullptr;
    }
    m_dataSets.insert(objectId, dataSet);
    return dataSet;
}

// Sheets and groups have fixed pictures. A column shows the picture of its field, found by name in
// the data set of the sheet it stands under.
int TDesignExcelFrame::ItemImage(const TCollectionItem *item) const
{
    auto *excelItem = static_cast<const TExcelTreeItem *>(item);
    switch (excelItem->Type()) {
    case ettPage: return 281;
    case ettGroup: return 57;
    case ettField: break;
    default: return -1;
    }
    const TExcelTreeItem *top = m_excel->TreeItems()->FindTopItem(excelItem->ID());
    // The const_cast is needed because GetDataSet may create the data set and put it in the cache,
    // while this method is const. A sheet without a usable data set leaves its columns without a
    // picture.
    TTaskDataSet *dataSet =
        top && top->Page() ? const_cast<TDesignExcelFrame *>(this)->GetDataSet(top->Page()->DataSetID()) : nullptr;
    if (!dataSet)
        return -1;
    const TTaskField *field = dataSet->BaseFields()->FindByName(excelItem->Field()->FieldName());
    // 248 marks a column whose field name is not among the data set's fields.
    return field ? field->GetImageIndex() : 248;
}

QString TDesignExcelFrame::HiddenProperties(const TCollectionItem *item) const
{
    return static_cast<const TExcelTreeItem *>(item)->GetHiddenProperties();
}

QString TDesignExcelFrame::ChildrenQuestion(const TCollectionItem *item) const
{
    auto *excelItem = static_cast<const TExcelTreeItem *>(item);
    // Two words are enough: AddFields and CanDrop do not put items under a column, so an item with
    // children is a sheet or a group.
    return QStringLiteral("%1 (%2) имеет вложения, удалить с вложениями")
        .arg(excelItem->Type() == ettPage ? QStringLiteral("Лист") : QStringLiteral("Группа"), excelItem->Caption());
}

// The field list follows the sheet's data set, not the single item. Moving between items of one
// sheet leaves the list and its ticks alone.
void TDesignExcelFrame::ItemShown(TCollectionItem *item)
{
    auto *excelItem = static_cast<TExcelTreeItem *>(item);
    const TExcelTreeItem *top = m_excel->TreeItems()->FindTopItem(excelItem->ID());
    // m_shownDataSetId starts at 0, so a sheet with no data set (ID 0) also returns here at first,
    // with the list still empty.
    if (!top || !top->Page() || top->Page()->DataSetID() == m_shownDataSetId) {
        SayWhatTicksDo();
        return;
    }
    // Recorded before the data set is fetched: an ID that yields none leaves the list empty and is
    // not tried again until an item with another ID has been shown.
    m_shownDataSetId = top->Page()->DataSetID();
    m_label->SetCaption(QString());
    m_fieldList->ClearItems();
    TTaskDataSet *dataSet = GetDataSet(m_shownDataSetId);
    if (!dataSet) {
        m_fieldList->WidenColumnsToContent(40 * m_fieldList->fontMetrics().averageCharWidth());
        SayWhatTicksDo();
        return;
    }
    // the sheet's caption, whichever item of it was selected first
    m_label->SetCaption(QStringLiteral("Данные:  %1").arg(top->Caption()));
    const QMetaEnum types = QMetaEnum::fromType<TCreateFieldType>();
    TTaskFields *fields = dataSet->BaseFields();
    for (int i = 0; i < fields->Count(); ++i) {
        const TTaskField *field = fields->GetItem(i);
        TListItem *row = m_fieldList->AddItem(field->FieldName());
        // AddFields reads these back: the row's caption is the field name and the first sub item
        // is the display label, so their order matters.
        row->SetSubItems({field->DisplayLabel(), QString::fromLatin1(types.valueToKey(field->FieldType()))});
        row->SetChecked(false);
    }
    // names and types are read whole
    m_fieldList->WidenColumnsToContent(40 * m_fieldList->fontMetrics().averageCharWidth());
    GiveListItsColumns(m_fieldList);
    SayWhatTicksDo();
}

void TDesignExcelFrame::SayWhatTicksDo()
{
    const TExcelTreeItem *current = Current();
    const TExcelTreeItem *sheet = current ? m_excel->TreeItems()->FindTopItem(current->ID()) : nullptr;
    // Without a selected item or without fields the hint would make no sense, so an older one is
    // wiped from the status line.
    if (!sheet || !m_fieldList || m_fieldList->ItemCount() == 0) {
        ShowStatus(QString());
        return;
    }
    int ticked = 0;
    for (int i = 0; i < m_fieldList->ItemCount(); ++i)
        ticked += m_fieldList->Items(i)->Checked() ? 1 : 0;
    if (ticked == 0)
        ShowStatus(QStringLiteral("Отметьте поля в списке и нажмите «Добавить поле»: отмеченные поля станут колонками "
                                  "листа «%1»")
                       .arg(sheet->Caption()));
    else
        ShowStatus(QStringLiteral("Отмечено полей: %1. Нажмите «Добавить поле», чтобы они стали колонками листа «%2»; "
                                  "одна отметка колонки не добавляет")
                       .arg(ticked)
                       .arg(sheet->Caption()));
}

// Runs from the action handlers and after each tick. m_fieldList is null until Load has created
// it, hence the test before it is asked for ticks.
void TDesignExcelFrame::UpdateActions()
{
    TExcelTreeItem *current = Current();
    AddGroupAction->SetEnabled(current && (current->Type() == ettPage || current->Type() == ettGroup));
    AddFieldAction->SetEnabled(current && m_fieldList && m_fieldList->IsChecked());
    DeleteAction()->SetEnabled(current != nullptr);
}

void TDesignExcelFrame::AddPage()
{
    TCreatePageDialog dialog(this, Task);
    if (!dialog.Execute())
        return;
    // Parent 0 puts the sheet at the top level; groups and columns get the ID of the item they go
    // under.
    TExcelTreeItem *item = m_excel->TreeItems()->Add(0, ettPage, dialog.Edit->Text());
    item->Page()->SetDataSetID(dialog.DataSetID());
    FillTree(item);
    DoModified(false);
}

void TDesignExcelFrame::AddGroup()
{
    // The same condition as in UpdateActions, so a call that does not come through the action is
    // held to it too.
    TExcelTreeItem *current = Current();
    if (!current || (current->Type() != ettPage && current->Type() != ettGroup))
        return;
    TCreateDialog dialog(this, QStringLiteral("Добавить группу"));
    if (!dialog.Execute(false))
        return;
    TExcelTreeItem *item = m_excel->TreeItems()->Add(current->ID(), ettGroup, dialog.Edit->Text());
    FillTree(item);
    DoModified(false);
}

void TDesignExcelFrame::AddFields()
{
    TExcelTreeItem *current = Current();
    if (!current)
        return;
    int parent = current->ID();
    // A column takes no children, so new columns become its siblings: they go under the parent of
    // the selected node.
    if (current->Type() == ettField) {
        TTreeNode *node = Tree()->Selected();
        parent = node && node->Parent() ? ItemID(NodeItem(node->Parent())) : 0;
    }
    // Serves two ends: null after the loop means nothing was ticked and nothing changed, otherwise
    // it is the item handed to FillTree.
    TExcelTreeItem *last = nullptr;
    for (int i = 0; i < m_fieldList->ItemCount(); ++i) {
        TListItem *row = m_fieldList->Items(i);
        if (!row->Checked())
            continue;
        const QStringList sub = row->SubItems();
        const QString label = sub.isEmpty() ? QString() : sub.first();
        // The display label becomes the caption, with the field name as the fallback. A field
        // PRICE labelled "Цена" gives a column captioned "Цена" that is bound to PRICE.
        last = m_excel->TreeItems()->Add(parent, ettField, label.isEmpty() ? row->Caption() : label);
        last->Field()->SetFieldName(row->Caption());
    }
    if (!last)
        return;
    FillTree(last);
    // Cleared only after the columns exist. Ticks left standing would add the same columns again
    // at the next press.
    m_fieldList->SetChecked(false);
    DoModified(false);
}

// Groups and columns can be moved, sheets cannot, and only a sheet or a group can receive them.
// The last test keeps a group out of its own subtree, where it would become its own ancestor.
bool TDesignExcelFrame::CanDrop(const TTreeNode *target, const TTreeNode *dragged) const
{
    auto *draggedItem = qobject_cast<TExcelTreeItem *>(NodeItem(dragged));
    auto *targetItem = qobject_cast<TExcelTreeItem *>(NodeItem(target));
    if (!draggedItem || (draggedItem->Type() != ettGroup && draggedItem->Type() != ettField))
        return false;
    if (!targetItem || (targetItem->Type() != ettPage && targetItem->Type() != ettGroup))
        return false;
    return !IsSelfOrBelow(target, dragged);
}

bool TDesignExcelFrame::Check()
{
    // A frame that is not shown passes without being checked.
    if (!isVisible())
        return true;
    TItemTreeFrame::Check();
    TExcelTreeItems *items = m_excel ? m_excel->TreeItems() : nullptr;
    // Looks for an enabled group without an enabled direct child and stops at the first one. A
    // group with two disabled columns fails, while a disabled group is passed over. A nested
    // enabled group counts as a child of the outer one and is itself examined in its own turn.
    for (int i = 0; items && i < items->Count(); ++i) {
        const TExcelTreeItem *group = items->GetItem(i);
        if (group->Type() != ettGroup || !group->Enabled())
            continue;
        bool enabledChild = false;
        for (int j = 0; j < items->Count() && !enabledChild; ++j)
            enabledChild = items->GetItem(j)->FK_ID() == group->ID() && items->GetItem(j)->Enabled();
        if (!enabledChild) {
            Application()->MessageBox(
                QStringLiteral("У группы [%1] отсутствуют вложения, отключите группу или удалите ее").arg(group->Caption()),
                QStringLiteral("ВНИМАНИЕ!"), MB_OK | MB_ICONINFORMATION);
            return false;
        }
    }
    return true;
}

void TDesignExcelFrame::DesignerResized()
{
    // Both panels are null until Load, so an earlier resize does nothing.
    if (m_treePanel && m_inspectorPanel)
        LimitHeight(m_inspectorPanel, m_treePanel);
}

} // namespace kv
