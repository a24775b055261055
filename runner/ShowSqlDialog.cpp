/*
 * Builds a tree in which each node carries the index of its row in the task's object collection,
 * and shows the SQL of the data set behind the selected node. Prepare stores the collection,
 * rebuilds the tree with AddChildren and picks a node; a selection change then runs ShowSelected,
 * which goes from node to index, to row, to live object. Live objects come through OnFindObject,
 * so it has to be set before Prepare, or no owner is found and the tree stays empty. The
 * collection is kept by pointer and the nodes hold plain indexes, so it must stay alive and keep
 * its order while the tree is in use.
 */
#include "runner/ShowSqlDialog.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SplitPanels.h"
#include "components/SqlMemo.h"
#include "components/TreeViews.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QListWidget>

namespace kv {

namespace {

constexpr int ImageForm = 162;
constexpr int ImageOwner = 231;
constexpr int ImageClosed = 241;
constexpr int ImageOpen = 242;
constexpr int ImageGroup = 19;

// The index itself is stored in the node's data pointer, and nothing is allocated. Index 0 becomes
// a null pointer, so null data means the first row, not a node without a row.
void *IndexData(int index) { return reinterpret_cast<void *>(qintptr(index)); }

} // namespace

// Load is given the dialog's current width and height, so the dialog's bounds have to be set
// before this call, as the constructor does.
TMNetScapePanel *CreateLeftPanel(TMDialog *dialog, int width)
{
    auto *panel = SetupControl(new TMNetScapePanel(dialog), QStringLiteral("LeftPanel"), dialog, alLeft);
    panel->SetWidth(width);
    panel->SetHotSpotVisible(false);
    panel->SetRealTimeDrag(true);
    panel->SetSaveIni(true);
    panel->Load(dialog->Width(), dialog->Height());
    return panel;
}

TShowSQLDialog::TShowSQLDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("ShowSQLDialog"));
    SetCaption(QStringLiteral("SQL текст"));
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    SetBounds(Left(), Top(), 700, 450);
    CancelButton->SetVisible(false);

    LeftPanel = CreateLeftPanel(this, 250);

    // A legend rather than a choice: two fixed rows pair the open and closed icons of the tree's
    // data sets with their words, and the list is disabled.
    List = SetupControl(new TListBox(this), QStringLiteral("List"), LeftPanel, alBottom);
    List->SetHeight(40);
    List->Items()->Add(QStringLiteral("Открыт"));
    List->Items()->Add(QStringLiteral("Закрыт"));
    if (TCustomImageList *images = GetImageList(16)) {
        List->item(0)->setIcon(images->GetIcon(ImageOpen));
        List->item(1)->setIcon(images->GetIcon(ImageClosed));
    }
    List->SetEnabled(false);

    TreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), LeftPanel, alClient);
    TreeView->SetReadOnly(true);
    TreeView->SetRowSelect(true);
    TreeView->SetImages(GetImageList(16));
    TreeView->OnChange = [this](QObject *, TTreeNode *) { ShowSelected(); };

    SQLMemo = SetupControl(new TSQLMemo(this), QStringLiteral("SQLMemo"), this, alClient);
    SQLMemo->SetReadOnly(true);
    SQLMemo->SetSQLMemoSyn(true);
}

QObject *TShowSQLDialog::Find(int objectId) const
{
    // A pointer that the handler filled in while returning false is dropped, so callers need only
    // test the result for null.
    QObject *object = nullptr;
    if (OnFindObject && OnFindObject(objectId, object))
        return object;
    return nullptr;
}

// Only a missing node gives -1; a node with null data gives 0, the first row.
int TShowSQLDialog::RowIndex(const TTreeNode *node) { return node ? int(qintptr(node->Data())) : -1; }

// Adds the data sets and groups whose FK_ID is parentId, then calls itself for each of them,
// scanning the whole collection at every level. The path holds the IDs from the tree's owner down
// to the current parent and ends the recursion when one comes up again.
void TShowSQLDialog::AddChildren(TTreeNode *parent, int parentId, QList<int> &path)
{
    // a row that names itself, or an ancestor, as its parent is shown once
    if (path.contains(parentId))
        return;
    path << parentId;
    for (int i = 0; i < m_objects->Count(); ++i) {
        TTaskCollectionObject *row = m_objects->GetItem(i);
        const int type = row->TypeCode();
        if ((type != obtDataSet && type != obtGroup) || row->FK_ID() != parentId || row->ID() == parentId)
            continue;
        int image = ImageClosed;
        // A row without a live object skips the checks below and is shown with the closed image,
        // even when it is a group with no data sets.
        if (QObject *object = Find(row->ID())) {
            if (type == obtGroup) {
                bool hasDataSet = false;
                // Only data sets directly in the group count: a live group that holds nothing but
                // other groups is left out together with all that is under it.
                for (int j = 0; j < m_objects->Count() && !hasDataSet; ++j)
                    hasDataSet = m_objects->GetItem(j)->TypeCode() == obtDataSet &&
                                 m_objects->GetItem(j)->FK_ID() == row->ID();
                if (!hasDataSet)
                    continue;
            }
            if (auto *ds = qobject_cast<TTaskDataSet *>(object))
                image = ds->Active() ? ImageOpen : ImageClosed;
            else if (qobject_cast<TTaskGroup *>(object))
                image = ImageGroup;
            else
                ShowObjectTypeError(row);
        }
        TTreeNode *node = TreeView->AddChild(parent, QStringLiteral("%1 - %2").arg(row->Caption()).arg(row->ID()),
                                             IndexData(i));
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        AddChildren(node, row->ID(), path);
    }
    // Taking the ID off again keeps the path to the ancestors of one branch, so siblings do not
    // block each other.
    path.removeLast();
}

void TShowSQLDialog::Prepare(TTaskCollectionObjects *objects)
{
    m_objects = objects;
    TreeView->ClearNodes();
    SQLMemo->SetText(QString());
    if (!objects)
        return;
    int remembered = 0;
    for (int i = 0; i < objects->Count(); ++i) {
        // every owner of data sets or groups heads their tree: the root, forms, modules, containers, panels
        TTaskCollectionObject *row = objects->GetItem(i);
        if (row->TypeCode() == obtDataSet || row->TypeCode() == obtGroup)
            continue;
        // An owner with no live object is left out along with its whole branch.
        QObject *owner = Find(row->ID());
        if (!owner)
            continue;
        int first = -1;
        for (int j = 0; j < objects->Count() && first < 0; ++j) {
            TTaskCollectionObject *child = objects->GetItem(j);
            if ((child->TypeCode() == obtDataSet || child->TypeCode() == obtGroup) && child->FK_ID() == row->ID())
                first = j;
        }
        if (first < 0)
            continue;
        if (remembered == 0)
            remembered = first;
        // A container's caption is followed by that of its top object: "Filters" inside "Orders"
        // reads "Filters (Orders)".
        QString text = row->Caption();
        if (row->TypeCode() == obtContainer)
            if (TTaskCollectionObject *top = objects->FindTopObject(row->ID()))
                text += QStringLiteral(" (%1)").arg(top->Caption());
        TTreeNode *node = TreeView->AddChild(nullptr, text, IndexData(i));
        const int image = qobject_cast<TTaskForm *>(owner) ? ImageForm : ImageOwner;
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        QList<int> path;
        AddChildren(node, row->ID(), path);
    }
    TTreeNode *selected = nullptr;
    for (TTreeNode *n = TreeView->GetFirstNode(); n && remembered != 0; n = n->GetNext())
        if (RowIndex(n) == remembered) {
            selected = n;
            break;
        }
    // The remembered row may have no node, for instance a live group without data sets, so the
    // first node of the tree stands in for it.
    if (!selected)
        selected = TreeView->GetFirstNode();
    TreeView->FullExpand();
    if (selected)
        TreeView->SetSelected(selected);
    // Called directly as well, so that the memo fits the selection even when the tree is empty and
    // no selection change has occurred.
    ShowSelected();
    SetActiveControl(TreeView);
}

void TShowSQLDialog::Execute(TTaskCollectionObjects *objects)
{
    Prepare(objects);
    ShowModal();
}

void TShowSQLDialog::ShowSelected()
{
    const int index = RowIndex(TreeView->Selected());
    // The index is checked against the current collection, which also covers a missing selection
    // (-1) and a dialog that has not been prepared.
    TTaskCollectionObject *row = m_objects && index >= 0 && index < m_objects->Count() ? m_objects->GetItem(index)
                                                                                        : nullptr;
    if (!row || row->TypeCode() != obtDataSet) {
        SQLMemo->SetText(QString());
        return;
    }
    QObject *object = Find(row->ID());
    if (!object)
        return;
    auto *ds = qobject_cast<TTaskDataSet *>(object);
    if (!ds) {
        ShowObjectTypeError(row);
        return;
    }
    SQLMemo->SetText(ds->GetSQLWithValues(QString()));
}

} // namespace kv
