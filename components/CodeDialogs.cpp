/*
 * Builds modal dialogs for picking a folder from the task tree, an icon, or a row of a collection.
 * Each fills its tree or list, runs ShowModal and leaves the choice to be read afterwards. The
 * collection dialogs share ShowRows, which ties each list row to its collection item; their
 * getters then read properties of that item by name. The tree dialog ties nodes to rows by an
 * integer key instead. List rows only point at the collection items, so the collection has to
 * outlive the reading of the choice.
 */
#include "components/CodeDialogs.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/Collection.h"
#include "platform/core/Cursors.h"
#include "platform/core/Published.h"

namespace kv {

// ---- TTreeViewDialog ----

TTreeViewDialog::TTreeViewDialog(TComponent *owner) : TMDialog(owner)
{
    SetBorderStyle(bsToolWindow);
    SetWidth(350);
    SetHeight(450);
    TreeFrame = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeFrame"), this, alClient);
    TreeFrame->SetReadOnly(true);
}

// ---- TTreeFolderDialog ----

TTreeFolderDialog::TTreeFolderDialog(TComponent *owner) : TTreeViewDialog(owner) { SetCaption(QString()); }

// Returns true only when OK was pressed and the selected node leads to a row; m_id and m_tagId
// change only then. A blank excludeTag excludes nothing, and text that is not an integer throws
// before the tree is loaded.
bool TTreeFolderDialog::Execute(const THost &host, const QString &excludeTag)
{
    bool hasTag = false;
    int tag = 0;
    if (!excludeTag.trimmed().isEmpty()) {
        tag = excludeTag.trimmed().toInt(&hasTag);
        if (!hasTag)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(excludeTag));
    }
    TTreeTaskMap all;
    int loadKey = 1;
    LoadTaskTree(host, all, loadKey, QString(), false, QString(), false, true);
    m_rows.clear();
    // The kept rows are numbered afresh from 1, so 0, the data of a node that was given none,
    // never matches a row.
    int key = 1;
    for (const auto &[k, row] : all) {
        // Domains and folders only; rows left without their parent never show.
        if ((row.FType == 1 || row.FType == 2) && !(hasTag && row.TagID == tag))
            m_rows[key++] = row;
    }
    // The old nodes carry keys of the previous m_rows and have to go before new ones are added.
    TreeFrame->ClearNodes();
    AddChildren(nullptr, QString());
    if (ShowModal() != mrOk)
        return false;
    // Selected() is used without a null check because CloseQuery refuses OK while nothing is
    // selected.
    const auto it = m_rows.find(int(reinterpret_cast<qintptr>(TreeFrame->Selected()->Data())));
    if (it == m_rows.end())
        return false;
    m_id = it->second.ID;
    m_tagId = it->second.TagID;
    return true;
}

// Adds the rows whose FK_ID equals parentId, then calls itself for each of them. Execute starts it
// with an empty id, so rows without a parent become the roots. Leaving out a row thereby hides its
// whole subtree, although the rows below it stay in m_rows.
void TTreeFolderDialog::AddChildren(TTreeNode *node, const QString &parentId)
{
    for (const auto &[key, row] : m_rows) {
        if (row.FK_ID != parentId)
            continue;
        // The node data holds the row's key itself, cast to a pointer; it must never be
        // dereferenced.
        TTreeNode *child = TreeFrame->AddChild(node, row.Name, reinterpret_cast<void *>(qintptr(key)));
        child->SetImageIndex(row.Icon);
        child->SetSelectedIndex(row.Icon);
        AddChildren(child, row.ID);
    }
}

// Climbs the FK_ID links to the topmost row that can be reached and returns its ID. For a row C
// under B under A, where A has no parent, the result is A's ID. It searches the rows of the last
// Execute, so an excluded parent ends the climb early, and an unknown rowId gives 0.
QString TTreeFolderDialog::GetDomainID(const QString &rowId) const
{
    const auto find = [this](const QString &id) -> const TTreeTask * {
        for (const auto &[key, row] : m_rows)
            if (row.ID == id)
                return &row;
        return nullptr;
    };
    const TTreeTask *row = find(rowId);
    if (!row)
        return QStringLiteral("0");
    // Bounded by the row count: a cycle in bad data cannot hold the walk.
    for (size_t steps = 0; steps <= m_rows.size() && !row->FK_ID.isEmpty(); ++steps) {
        const TTreeTask *parent = find(row->FK_ID);
        if (!parent)
            break;
        row = parent;
    }
    return row->ID;
}

bool TTreeFolderDialog::CloseQuery()
{
    // Only OK needs a selection; Cancel and closing the window pass on to the base class.
    if (ModalResult() == mrOk && !TreeFrame->Selected())
        return false;
    return TTreeViewDialog::CloseQuery();
}

// ---- TListIConDialog ----

TListIConDialog::TListIConDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("ListIConDialog"));
    SetCaption(QStringLiteral("Список доступных иконок"));
    SetBorderStyle(bsSizeToolWin);
    SetWidth(450);
    SetHeight(450);
    ListIcon = SetupControl(new TListView(this), QStringLiteral("ListIcon"), this, alClient);
    ListIcon->SetViewStyle(vsSmallIcon);
    ListIcon->SetShowColumnHeaders(false);
    ListIcon->SetColumnClick(false);
    ListIcon->SetHotTrack(true);
    ListIcon->SetCursor(crHandPoint);
    ListIcon->SetReadOnly(true);
    TCustomImageList *images = GetImageList(16);
    ListIcon->SetSmallImages(images);
    // The rows are virtual: the list holds only a count and asks ListData for the content of a row
    // when it needs it.
    ListIcon->SetOwnerData(true);
    ListIcon->OnData = [this](QObject *, TListItem *item) { ListData(item); };
    ListIcon->OnClick = [this](QObject *) { ListClick(); };
    // One row more than there are images: the last one stands for clearing the icon, and without
    // an image list it is the only row.
    ListIcon->SetItemCount((images ? images->Count() : 0) + 1);
    Load(); // placement under the dialog's own name
}

void TListIConDialog::ListData(TListItem *item)
{
    const int index = item->Index();
    TCustomImageList *images = ListIcon->SmallImages();
    const int imageCount = images ? images->Count() : 0;
    // With 3 images, rows 0 to 2 show them and row 3 is the clearing row with image -1.
    if (index >= imageCount) {
        item->SetCaption(QStringLiteral("Очистить"));
        item->SetImageIndex(-1);
    } else {
        item->SetCaption(QStringLiteral("  < %1 >").arg(index));
        item->SetImageIndex(index);
    }
}

void TListIConDialog::ListClick()
{
    if (TListItem *item = ListIcon->Selected()) {
        // The image index doubles as the result, so the clearing row yields -1. A click with no
        // row selected leaves the dialog open.
        m_result = item->ImageIndex();
        SetModalResult(mrOk);
    }
}

int TListIConDialog::Execute()
{
    ShowModal();
    // The outcome of ShowModal is not examined: closing without a choice returns m_result as it
    // stood.
    return m_result;
}

// ---- TListViewDialog ----

TListViewDialog::TListViewDialog(TComponent *owner) : TMDialog(owner)
{
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    // TMForm::Load also takes these minimums as the lower bound for a remembered width and height.
    Constraints()->SetMinWidth(350);
    Constraints()->SetMinHeight(300);
    ListView = CreateListView(this, QStringLiteral("ListView"), true);
    ListView->SetSmallImages(GetImageList(16));
    ListView->OnDblClick = [this](QObject *) { SetModalResult(mrOk); };
}

// Shows one list row per collection item, with fill setting the caption, the further columns and
// the image. A null collection gives an empty list.
bool TListViewDialog::ShowRows(TCollection *rows, bool checkBoxes,
                               const std::function<void(TCollectionItem *, TListItem *)> &fill)
{
    // By now the derived constructor has set the dialog's name, so the placement is read under
    // that name's key.
    Load();
    ListView->SetCheckboxes(checkBoxes);
    ListView->Load();
    ListView->ClearItems();
    for (int i = 0; rows && i < rows->Count(); ++i) {
        TCollectionItem *row = rows->Items(i);
        TListItem *item = ListView->AddItem();
        // Stored as a TCollectionItem pointer, the exact type SelectedItem casts back to.
        item->SetData(row);
        fill(row, item);
    }
    // Selecting the first row lets OK return an item straight away.
    if (ListView->ItemCount() > 0)
        ListView->SetSelected(ListView->Items(0));
    return ShowModal() == mrOk;
}

TCollectionItem *TListViewDialog::SelectedItem() const
{
    TListItem *item = ListView->Selected();
    return item ? static_cast<TCollectionItem *>(item->Data()) : nullptr;
}

// Reads a property of the chosen item by its name, so one method serves collections of different
// item types. With nothing selected the text is empty, and SelectedOrdinal gives 0.
QString TListViewDialog::SelectedText(const QString &property) const
{
    const TCollectionItem *item = SelectedItem();
    return item ? GetStrProp(item, property) : QString();
}

int TListViewDialog::SelectedOrdinal(const QString &property) const
{
    const TCollectionItem *item = SelectedItem();
    return item ? int(GetOrdProp(item, property)) : 0;
}

// ---- TListViewFieldsDialog ----

TListViewFieldsDialog::TListViewFieldsDialog(TComponent *owner) : TListViewDialog(owner)
{
    SetName(QStringLiteral("ListViewFieldsDialog"));
    // The column order has to match ShowRows' fill function in Execute: the caption goes to the
    // first column and each AddSubItem to the next.
    ListView->AddColumn(QStringLiteral("Имя поля"), 150);
    ListView->AddColumn(QStringLiteral("Наименование"), 250);
    ListView->AddColumn(QStringLiteral("Тип поля"), 80);
}

namespace {
// Reads the field through its properties by name, without knowing its class. A field without a
// LookupGroup object passes 0 for both lookup numbers.
int FieldImage(const QObject *field)
{
    const QObject *lookup = GetObjectProp(field, QStringLiteral("LookupGroup"));
    return FieldImageIndex(GetOrdProp(field, QStringLiteral("Disable")) != 0,
                           int(GetOrdProp(field, QStringLiteral("FieldType"))),
                           lookup ? int(GetOrdProp(lookup, QStringLiteral("LookupType"))) : 0,
                           lookup ? int(GetOrdProp(lookup, QStringLiteral("LookupNum"))) : 0);
}
} // namespace

bool TListViewFieldsDialog::Execute(TCollection *fields, bool checkBoxes)
{
    m_fields = fields;
    return ShowRows(fields, checkBoxes, [](TCollectionItem *field, TListItem *item) {
        item->SetCaption(GetStrProp(field, QStringLiteral("FieldName")));
        item->AddSubItem(GetStrProp(field, QStringLiteral("DisplayLabel")));
        // The list shows the name of the enum value, while GetSelectedFieldType returns its
        // ordinal.
        item->AddSubItem(GetEnumProp(field, QStringLiteral("FieldType")));
        item->SetImageIndex(FieldImage(field));
    });
}

QString TListViewFieldsDialog::GetSelectedFieldName() const { return SelectedText(QStringLiteral("FieldName")); }

int TListViewFieldsDialog::GetSelectedFieldType() const { return SelectedOrdinal(QStringLiteral("FieldType")); }

// ---- TListViewRootDialog ----

TListViewRootDialog::TListViewRootDialog(TComponent *owner) : TListViewDialog(owner)
{
    SetName(QStringLiteral("ListViewRootDialog"));
    ListView->AddColumn(QStringLiteral("Значение"), 150);
    ListView->AddColumn(QStringLiteral("Тип"), 80);
}

// Works as the field dialog does, but each item supplies its own image index instead of having it
// derived.
bool TListViewRootDialog::Execute(TCollection *items, bool checkBoxes)
{
    m_items = items;
    return ShowRows(items, checkBoxes, [](TCollectionItem *value, TListItem *item) {
        item->SetCaption(GetStrProp(value, QStringLiteral("Value")));
        item->AddSubItem(GetEnumProp(value, QStringLiteral("Type")));
        item->SetImageIndex(int(GetOrdProp(value, QStringLiteral("ImageIndex"))));
    });
}

QString TListViewRootDialog::GetSelectedValue() const { return SelectedText(QStringLiteral("Value")); }

// Gives the ordinal of the Type property whose name is shown in the second column.
int TListViewRootDialog::GetSelectedType() const { return SelectedOrdinal(QStringLiteral("Type")); }

} // namespace kv
