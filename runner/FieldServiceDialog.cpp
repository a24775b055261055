/*
 * Lets the user choose which fields of a data set are shown, in what order and how many are
 * frozen, or which of them to export. Prepare builds a tree of groups, one per grid or per data
 * set, with the fields below; a node's picture is its shown, hidden or locked state, and ApplyOk
 * reads the tree back after OK. Frozen counts wait in m_frozen until then. The second tree holds
 * named states kept in m_storage: FillState writes the field tree into one, ApplyState replays it,
 * and changes to the states are stored at once, before OK.
 */
#include "runner/FieldServiceDialog.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "components/Splash.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "controls/MessageDialog.h"
#include "controls/TaskGrid.h"
#include "foundation/DataSetGuards.h"
#include "foundation/Host.h"
#include "foundation/PkgUtl.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DbSession.h"
#include "platform/db/Fields.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/WindowLock.h"
#include "runner/FieldsStorage.h"
#include "services/ExportDataSet.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSpinBox>

namespace kv {

namespace {

// Fields with this tag go into the service group of the tree and are never treated as locked.
constexpr int kServiceFieldTag = 100;

// The frozen-count edit: the value changes only through its up/down buttons.
class TFrozenSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Accepting the event without passing it to QSpinBox swallows the key, so it neither edits the
    // value nor travels on to the parent widget.
    void keyPressEvent(QKeyEvent *e) override { e->accept(); }
};

// A click on the picture of the selected node of the field tree toggles it.
class TImageClick : public QObject {
public:
    // The tree is the parent, so the filter lives and dies with the tree it watches.
    TImageClick(TFieldServiceDialog *dialog, TBaseTreeView *tree) : QObject(tree), m_dialog(dialog), m_tree(tree) {}

protected:
    // Installed on the tree's viewport, so the event position is already in the coordinates that
    // GetNodeAt and visualItemRect use. Returning true after a toggle keeps the press from the
    // tree; in the other cases it is handled as usual.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() != Qt::LeftButton)
            return false;
        const QPoint p = me->position().toPoint();
        auto *node = m_tree->GetNodeAt(p.x(), p.y());
        // The first click on a node therefore just selects it; a further click on its picture
        // toggles it.
        if (!node || node != m_tree->Selected())
            return false;
        const QRect r = m_tree->visualItemRect(node);
        const int icon = m_tree->iconSize().width() > 0 ? m_tree->iconSize().width() : 16;
        // The sensitive strip is the icon plus 4 pixels: with a 16 pixel icon and the row starting
        // at 40, x from 40 to 59 toggles.
        if (p.x() >= r.left() && p.x() < r.left() + icon + 4) {
            m_dialog->ToggleNode(node);
            return true;
        }
        return false;
    }

private:
    TFieldServiceDialog *m_dialog;
    TBaseTreeView *m_tree;
};

// Gives a caption that fits one tree row: "Sum\nin total" becomes "Sum", and a text without a line
// feed comes back whole.
QString FirstLine(const QString &text)
{
    const qsizetype lf = text.indexOf(u'\n');
    return lf < 0 ? text : text.left(lf);
}

} // namespace

TFieldServiceDialog::TFieldServiceDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("FieldServiceDialog"));
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    SetCaption(QStringLiteral("Настройки полей"));
    Constraints()->SetMinHeight(300);
    Constraints()->SetMinWidth(400);
    SetBounds(Left(), Top(), 560, 440);

    auto update = [this](QObject *) { UpdateActions(); };
    // MoveSelected takes 0 for first, 1 for up, 2 for down and 3 for last. Mind the argument
    // order: the move, delete and rename builders take the execute handler before the update
    // handler, while CreateAction takes update first.
    PriorAction = CreateMoveUpAction(this, QStringLiteral("PriorAction"), [this](QObject *) { MoveSelected(1); }, update);
    NextAction = CreateMoveDownAction(this, QStringLiteral("NextAction"), [this](QObject *) { MoveSelected(2); }, update);
    FirstAction = CreateAction(this, QStringLiteral("FirstAction"), QString(), update,
                               [this](QObject *) { MoveSelected(0); }, 6, QStringLiteral("Переместить в начало"));
    LastAction = CreateAction(this, QStringLiteral("LastAction"), QString(), update,
                              [this](QObject *) { MoveSelected(3); }, 5, QStringLiteral("Переместить в конец"));
    CheckAllAction = CreateAction(this, QStringLiteral("CheckAllAction"), QString(), update,
                                  [this](QObject *) { CheckBranch(true); }, 28, QStringLiteral("Выделить в текущей ветке"));
    UnCheckAllAction = CreateAction(this, QStringLiteral("UnCheckAllAction"), QString(), update,
                                    [this](QObject *) { CheckBranch(false); }, 29,
                                    QStringLiteral("Снять выделение с текущей ветки"));
    FolderAction = CreateAction(this, QStringLiteral("FolderAction"), QString(), update,
                                [this](QObject *) { AskFolder(); }, 19, QStringLiteral("Создать папку"));
    SaveAction = CreateAction(this, QStringLiteral("SaveAction"), QString(), update, [this](QObject *) { AskSave(); },
                              18, QStringLiteral("Сохранить состояние"));
    DeleteAction = CreateDeleteAction(this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
                                      [this](QObject *) { AskDelete(); }, update);
    RenameAction = CreateRenameAction(this, QStringLiteral("RenameAction"), [this](QObject *) { AskRename(); }, update);

    LeftPanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("LeftPanel"), this, alLeft);
    LeftPanel->SetHotSpotVisible(false);
    LeftPanel->SetRealTimeDrag(true);
    LeftPanel->SetWidth(200);
    LeftPanel->Constraints()->SetMinWidth(34);
    LeftPanel->Constraints()->SetMaxWidth(300);
    LeftPanel->SetSaveIni(true);
    CommentList = SetupControl(new TListBox(this), QStringLiteral("CommentList"), LeftPanel, alBottom);
    CommentList->SetStyle(lbOwnerDrawFixed);
    CommentList->SetCtl3D(false);
    CommentList->SetBorderStyle(bsNone);
    CommentList->SetHeight(36);
    CommentList->SetEnabled(false);
    // Draws row n from m_legend[n], picture first and text after it; AddLegend keeps the list's
    // items and m_legend at the same length. The list is disabled because it is just a key to the
    // pictures.
    CommentList->OnDrawItem = [this](QObject *, int index, const QRect &rect, TOwnerDrawState) {
        if (index < 0 || index >= m_legend.size())
            return;
        TCanvas *c = CommentList->Canvas();
        c->FillRect(rect);
        if (TCustomImageList *images = GetImageList(16))
            images->Draw(c, rect.left() + 3, rect.top(), m_legend[index].second);
        c->TextOut(rect.left() + 22, rect.top() + 1, m_legend[index].first);
    };
    ToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), LeftPanel, alTop);
    ToolBar->SetImages(GetImageList(16));
    for (TAction *a : {RenameAction, DeleteAction, SaveAction, FolderAction})
        ToolBar->AddToolButton(a, nullptr, tbsButton);
    TreeViewStorage = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeViewStorage"), LeftPanel, alClient);
    TreeViewStorage->SetReadOnly(true);
    // A double click replays a saved state. The user root carries no value and a folder has
    // another type, so neither changes the field tree.
    TreeViewStorage->OnDblClick = [this](QObject *) {
        TStorageValue *v = SelectedValue();
        if (v && v->Type == TFieldsStorageEnums::stData)
            ApplyState(v);
    };

    ClientPanel = SetupControl(new TFlatPanel(this), QStringLiteral("ClientPanel"), this, alClient);
    RightToolBar = CreateSideToolBar(this, QStringLiteral("RightToolBar"), ClientPanel, alRight);
    for (TAction *a : {LastAction, NextAction, PriorAction, FirstAction, UnCheckAllAction, CheckAllAction})
        RightToolBar->AddToolButton(a, nullptr, tbsButton);
    TreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), ClientPanel, alClient);
    TreeView->SetReadOnly(true);
    TreeView->viewport()->installEventFilter(new TImageClick(this, TreeView));
    // The frozen-count label and edit float over the viewport beside the selected row, so they are
    // placed anew on each paint, for example after scrolling, and on each change of selection.
    TreeView->OnPaint = [this](QObject *) { UpdateFrozen(); };
    TreeView->OnChange = [this](QObject *, TTreeNode *) { UpdateFrozen(); };
    // group and folder pictures follow their state; field nodes do not fold
    for (TBaseTreeView *tree : {TreeView, TreeViewStorage}) {
        // Nodes with other pictures, such as the user root, keep theirs, since just the closed
        // group picture is swapped for the open one and back.
        tree->OnExpanded = [](QObject *, TTreeNode *n) {
            if (n->ImageIndex() == imGroup)
                n->SetImageIndex(imGroupOpen), n->SetSelectedIndex(imGroupOpen);
        };
        tree->OnCollapsed = [](QObject *, TTreeNode *n) {
            if (n->ImageIndex() == imGroupOpen)
                n->SetImageIndex(imGroup), n->SetSelectedIndex(imGroup);
        };
    }
    SetActiveControl(TreeView);
}

// ---- opening ---------------------------------------------------------------------------------------

bool TFieldServiceDialog::Execute(const QString &mode, TTaskDataSet *dataSet, const TTreeTask &node,
                                  const std::map<int, TCrtObject> &objectTable, TTaskCollectionObjects *objects,
                                  int dataSetId, int formId)
{
    // Field and frozen-count changes live in the dialog until ApplyOk, so leaving without OK keeps
    // the data set and grids as they were. States saved meanwhile stay saved.
    Prepare(mode, dataSet, node, objectTable, objects, dataSetId, formId);
    if (ShowModal() != mrOk)
        return false;
    ApplyOk();
    return true;
}

void TFieldServiceDialog::Prepare(const QString &mode, TTaskDataSet *dataSet, const TTreeTask &node,
                                  const std::map<int, TCrtObject> &objectTable, TTaskCollectionObjects *objects,
                                  int dataSetId, int formId)
{
    // These members come first because StorageKey, IsLocked and the frozen-count code below read
    // them. The groups, legend rows and export tool bar are added, not replaced, so the method
    // expects a dialog not prepared before.
    m_mode = mode;
    m_dataSet = dataSet;
    m_dataSetId = dataSetId;
    m_node = node;
    THost *host = HostOf(this);
    m_designer = host && CanModifyUsers(*host);

    // For other sources, or without a host, m_storage stays null and UpdateActions keeps the state
    // actions disabled.
    if (node.Source == 1 && host) {
        try {
            m_userName = FieldsStorageUser(*host);
            m_storage = new TFieldsStorage(this);
            // The node ID, the key and the user name together address the stored states;
            // StoreStates must pass the same three. For data set 12 in the mode "FieldsService"
            // the key is "12_FieldsService".
            m_storage->Load(node.ID, StorageKey(), m_userName, host->Session());
        } catch (const std::exception &e) {
            // A failed load is reported and the dialog still opens. If finding the user failed,
            // m_storage is still null; if Load failed, it is set and the states tree shows what it
            // holds.
            ShowTaskMessage(this, dataSetId, QString::fromUtf8(e.what()), msgError, QString());
        }
        FillStates();
    }

    const bool service = mode == QLatin1String("FieldsService");
    if (!service) {
        SetCaption(QStringLiteral("Экспорт данных"));
        TopToolBar = SetupControl(new TMToolBar(this), QStringLiteral("TopToolBar"), ClientPanel, alTop);
        TopToolBar->SetImages(GetImageList(16));
        AddToolBarLabel(TopToolBar, QStringLiteral(" Направление экспорта"));
        ExportBox = new TComboBox(this);
        ExportBox->SetName(QStringLiteral("ExportBox"));
        ExportBox->SetStyle(csDropDownList);
        ExportBox->SetWidth(130);
        ExportBox->Items()->Add(QStringLiteral("Буфер обмена"));
        ExportBox->Items()->Add(QStringLiteral("Электронная таблица"));
        // The order of the two items matters: ExportData takes index 0 as the clipboard and
        // anything else as the spreadsheet. The spreadsheet is preselected.
        ExportBox->SetItemIndex(1);
        ExportBox->SetParent(TopToolBar);
        PlaceAfterSiblings(TopToolBar, ExportBox);
    }

    // the grids of the sender's window that show this data set
    m_grids.clear();
    if (objects)
        for (int i = 0; i < objects->Count(); ++i) {
            // A grid is taken when its object belongs to the sender's window (GroupID equals
            // formId), still exists, shows this data set and is visible. A placeholder standing in
            // for the grid is passed over silently; any other wrong type is reported.
            TTaskCollectionObject *row = objects->GetItem(i);
            if (row->TypeCode() != obtDBGrid)
                continue;
            auto it = objectTable.find(row->ID());
            if (it == objectTable.end() || it->second.GroupID != formId || !it->second.Object)
                continue;
            auto *grid = qobject_cast<TTaskDBGrid *>(it->second.Object.data());
            if (!grid) {
                if (!IsTaskPlaceholder(it->second.Object))
                    ShowObjectTypeError(row, host);
                continue;
            }
            if (grid->DataSetID() == dataSetId && IsVisibleOnMainForm(grid))
                m_grids << grid;
        }

    // Holds back repainting while the tree is filled, until the method ends.
    TLockWindowUpdate lock(TreeView);
    if (service) {
        AddLegend(QStringLiteral("Нельзя выключить"), imLocked);
        // Room for the third legend row, which exists in this mode alone: 36 for two rows plus 16
        // for one more gives 52.
        CommentList->SetHeight(52);
        for (TTaskDBGrid *grid : m_grids) {
            // Using objects without a null test works because m_grids can have entries only if
            // objects was given.
            TTaskCollectionObject *row = objects->FindByID(grid->OID());
            TTreeNode *group = AddGroup(row ? row->Caption() : grid->Name(), grid);
            if (dataSet)
                for (TField *f : dataSet->FieldList())
                    if (f->Tag() != kServiceFieldTag && grid->IsListField(f->FieldName()))
                        AddField(group, f, true);
            ExpandOrDrop(group, true);
        }
    } else if (dataSet) {
        TTreeNode *group = AddGroup(QStringLiteral("Информационные"), dataSet);
        for (TField *f : dataSet->FieldList())
            if (f->Tag() != kServiceFieldTag)
                AddField(group, f, false);
        ExpandOrDrop(group, true);
    }
    AddLegend(QStringLiteral("Включено"), imShown);
    AddLegend(QStringLiteral("Выключено"), imHidden);
    if (dataSet) {
        TTreeNode *group = AddGroup(QStringLiteral("Служебные"), dataSet);
        // A null grid asks whether any of the collected grids lists the field, so service fields
        // that none of them uses stay out. The group opens unfolded just for users who may modify
        // users.
        for (TField *f : dataSet->FieldList())
            if (f->Tag() == kServiceFieldTag && GridListsField(nullptr, f))
                AddField(group, f, false);
        ExpandOrDrop(group, m_designer);
        // Nothing was left after the empty groups were dropped, for instance because no grid was
        // found. All fields of the data set are then offered, service ones in a folded group of
        // their own.
        if (TreeView->TopCount() == 0) {
            TTreeNode *info = AddGroup(QStringLiteral("Информационные"), dataSet);
            TTreeNode *extra = AddGroup(QStringLiteral("Служебные"), dataSet);
            for (TField *f : dataSet->FieldList())
                AddField(f->Tag() == kServiceFieldTag ? extra : info, f, false);
            ExpandOrDrop(info, true);
            ExpandOrDrop(extra, false);
        }
    }
    TreeView->SetSelected(TreeView->GetFirstNode());
    UpdateActions();
}

void TFieldServiceDialog::AddLegend(const QString &text, int image)
{
    // The pair and the list item must be added together, since drawing uses one index for both.
    m_legend << qMakePair(text, image);
    CommentList->Items()->Add(text);
}

// The data pointer tells later what the group stands for: a grid in GridOf, a grid or data set in
// ObjectIdOf and ApplyFields. It is taken as QObject because those readers cast it back to QObject
// before asking for the real type.
TTreeNode *TFieldServiceDialog::AddGroup(const QString &caption, QObject *data)
{
    TTreeNode *node = TreeView->AddChild(nullptr, caption, data);
    node->SetImageIndex(imGroup);
    node->SetSelectedIndex(imGroup);
    return node;
}

TTreeNode *TFieldServiceDialog::AddField(TTreeNode *group, TField *field, bool firstLine)
{
    TTreeNode *node = TreeView->AddChild(group, firstLine ? FirstLine(field->DisplayLabel()) : field->DisplayLabel(),
                                         static_cast<QObject *>(field));
    // The picture is the node's only record of its state. Locked wins over the field's own
    // visibility, so a locked field that is invisible now still counts as shown and becomes
    // visible on OK.
    const int image = IsLocked(field) ? imLocked : field->Visible() ? imShown : imHidden;
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    return node;
}

void TFieldServiceDialog::ExpandOrDrop(TTreeNode *group, bool expand)
{
    // An empty group is deleted, so the caller must not touch the pointer after this call.
    if (!group->HasChildren()) {
        group->Delete();
        return;
    }
    if (expand)
        group->SetExpanded(true);
}

bool TFieldServiceDialog::GridListsField(TTaskDBGrid *grid, TField *field) const
{
    if (grid)
        return grid->IsListField(field->FieldName());
    for (TTaskDBGrid *g : m_grids)
        if (g->IsListField(field->FieldName()))
            return true;
    return false;
}

// ---- the field tree --------------------------------------------------------------------------------

TField *TFieldServiceDialog::FieldOf(const TTreeNode *node) const
{
    // The parent test separates the levels: top nodes hold a grid or a data set, and fields sit
    // below them. The other methods rely on the null result to skip groups.
    return node && node->Parent() ? qobject_cast<TField *>(static_cast<QObject *>(node->Data())) : nullptr;
}

TTaskDBGrid *TFieldServiceDialog::GridOf(const TTreeNode *node) const
{
    // A field node is first replaced by its group, so a field and its group give the same grid. A
    // data set group gives null.
    if (node && node->Parent())
        node = node->Parent();
    return node ? qobject_cast<TTaskDBGrid *>(static_cast<QObject *>(node->Data())) : nullptr;
}

bool TFieldServiceDialog::IsShown(const TTreeNode *node) const
{
    // Locked counts as shown, which is what keeps such fields visible in ApplyFields and ticked in
    // saved states.
    return node && (node->ImageIndex() == imShown || node->ImageIndex() == imLocked);
}

bool TFieldServiceDialog::IsLocked(const TField *field) const
{
    // Locking exists just in the field settings mode; in an export even a field that cannot be
    // disabled may be left out.
    if (m_mode != QLatin1String("FieldsService") || !field || field->Tag() == kServiceFieldTag || !m_dataSet)
        return false;
    const TTaskField *d = m_dataSet->BaseFields()->FindByName(field->FieldName());
    return d && d->NotDisabled();
}

void TFieldServiceDialog::SetFieldImage(TTreeNode *node, int image)
{
    TField *field = FieldOf(node);
    if (!field)
        return;
    // Applied here, at the one place toggling and branch marking go through, so no caller has to
    // ask about locked fields.
    if (IsLocked(field))
        image = imLocked;
    // A field listed by two grids has two nodes but one visibility, so both nodes get the same
    // picture. Without this, ApplyFields would take whichever node came last.
    for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
        if (FieldOf(n) == field) {
            n->SetImageIndex(image);
            n->SetSelectedIndex(image);
        }
}

void TFieldServiceDialog::ToggleNode(TTreeNode *node)
{
    if (!node || !node->Data())
        return;
    // A group carries a folder picture, not the shown one, so toggling a group shows its fields
    // and never hides them. On a field node the loop below has nothing to do.
    const int image = node->ImageIndex() == imShown ? imHidden : imShown;
    SetFieldImage(node, image);
    for (int i = 0; i < node->Count(); ++i)
        SetFieldImage(node->Item(i), image);
    UpdateFrozenBounds(GridOf(node));
}

void TFieldServiceDialog::CheckBranch(bool shown)
{
    TTreeNode *node = TreeView->Selected();
    if (!node)
        return;
    // From a field the mark goes to its whole group. SetFieldImage ignores the group node itself,
    // because FieldOf gives null for it.
    if (!node->HasChildren() && node->Parent())
        node = node->Parent();
    // Called with false, locked fields still keep their locked picture.
    const int image = shown ? imShown : imHidden;
    SetFieldImage(node, image);
    for (int i = 0; i < node->Count(); ++i)
        SetFieldImage(node->Item(i), image);
    UpdateFrozenBounds(GridOf(node));
}

void TFieldServiceDialog::MoveSelected(int how)
{
    TTreeNode *node = TreeView->Selected();
    if (!node || !node->Parent())
        return;
    TTreeNode *parent = node->Parent();
    // naInsert places the node before the target, naAddChild after the parent's last child. The
    // sibling tests make a move past either end do nothing.
    switch (how) {
    case 0:
        if (node->GetPrevSibling())
            node->MoveTo(parent->GetFirstChild(), TTreeNode::naInsert);
        break;
    case 1:
        if (TTreeNode *prev = node->GetPrevSibling())
            node->MoveTo(prev, TTreeNode::naInsert);
        break;
    case 2:
        if (TTreeNode *next = node->GetNextSibling()) {
            // Moving down means going before the node after the next one. In A, B, C, D moving A
            // finds B as next and C as after, which gives B, A, C, D; if the next is the last, the
            // node is appended instead.
            if (TTreeNode *after = next->GetNextSibling())
                node->MoveTo(after, TTreeNode::naInsert);
            else
                node->MoveTo(parent, TTreeNode::naAddChild);
        }
        break;
    default:
        if (node->GetNextSibling())
            node->MoveTo(parent, TTreeNode::naAddChild);
        break;
    }
    TreeView->SetSelected(node);
    UpdateActions();
}

int TFieldServiceDialog::FrozenCount(TTaskDBGrid *grid) const
{
    // A count changed in this dialog wins over the grid's own, which stays untouched until OK.
    auto it = m_frozen.find(grid);
    return it != m_frozen.end() ? it->second : grid->FrozenCols();
}

void TFieldServiceDialog::UpdateFrozen()
{
    // The flag marks that the code itself is changing the edit. Leaving at once keeps a paint or
    // selection event raised meanwhile from starting the placement over again.
    if (m_mode != QLatin1String("FieldsService") || m_settingFrozen)
        return;
    TTreeNode *node = TreeView->Selected();
    TTaskDBGrid *grid = GridOf(node);
    // Data set groups have no frozen columns, and the edit is not offered while the grid's row
    // panel is active. The label and edit are created together, so testing one pointer covers
    // both.
    if (!grid || grid->RowPanel()->Active()) {
        if (FrozenLabel) {
            FrozenLabel->hide();
            FrozenEdit->hide();
        }
        return;
    }
    if (!FrozenLabel) {
        FrozenLabel = new QLabel(QStringLiteral("Кол-во закрепленных полей:"), TreeView->viewport());
        FrozenLabel->setObjectName(QStringLiteral("FrozenLabel"));
        FrozenLabel->setAlignment(Qt::AlignCenter);
        // 150 wide as designed, wider where the font needs it
        FrozenLabel->resize(std::max(150, QFontMetrics(font()).horizontalAdvance(FrozenLabel->text()) + 6), 16);
        QFont font = FrozenLabel->font();
        font.setUnderline(true);
        FrozenLabel->setFont(font);
        FrozenLabel->setStyleSheet(QStringLiteral("color: #0000A0"));
        FrozenEdit = new TFrozenSpin(TreeView->viewport());
        FrozenEdit->setObjectName(QStringLiteral("FrozenEdit"));
        FrozenEdit->setFrame(false);
        FrozenEdit->setAlignment(Qt::AlignCenter);
        FrozenEdit->resize(30 + 16, 16);
        FrozenEdit->setMinimum(0);
        // Just changes made by the user are recorded; those made under m_settingFrozen are not.
        QObject::connect(FrozenEdit, &QSpinBox::valueChanged, FrozenEdit, [this](int v) {
            if (!m_settingFrozen)
                SetFrozenCount(v);
        });
    }
    TTreeNode *group = node->Parent() ? node->Parent() : node;
    const QRect r = TreeView->visualItemRect(node);
    // The edit sits behind the node's text: row start, icon, 6 pixels and the measured text, then
    // a gap of 30 pixels before the label.
    const int textRight =
        r.left() + TreeView->iconSize().width() + 6 + QFontMetrics(TreeView->font()).horizontalAdvance(node->Text());
    FrozenLabel->move(textRight + 30, r.top());
    FrozenEdit->move(textRight + 30 + FrozenLabel->width(), r.top());
    FrozenLabel->show();
    FrozenEdit->show();
    {
        const QScopedValueRollback<bool> quiet(m_settingFrozen, true);
        // The maximum still belongs to the grid selected before and would clip the new value.
        // Raising it first lets the real count in; UpdateFrozenBounds then sets the proper limit.
        FrozenEdit->setMaximum(1000);
        FrozenEdit->setValue(FrozenCount(grid));
    }
    UpdateFrozenBounds(GridOf(group));
}

void TFieldServiceDialog::UpdateFrozenBounds(TTaskDBGrid *grid)
{
    // The edit shows the selected grid's count, so a change in another grid's branch needs no new
    // limit here.
    if (!grid || !FrozenEdit || GridOf(TreeView->Selected()) != grid)
        return;
    TTreeNode *group = nullptr;
    for (int i = 0; i < TreeView->TopCount(); ++i)
        if (TreeView->TopItem(i)->Data() == static_cast<QObject *>(grid))
            group = TreeView->TopItem(i);
    int shown = 0;
    for (int i = 0; group && i < group->Count(); ++i)
        shown += IsShown(group->Item(i));
    // At least one shown field stays unfrozen: with 5 shown the limit is 4, with 1 or none it is 0
    // and the edit is disabled.
    const int top = std::max(0, shown - 1);
    const QScopedValueRollback<bool> quiet(m_settingFrozen, true);
    // Hiding fields can leave the count too high: 4 frozen with 3 fields still shown becomes 2.
    // The change signal is muted here, so the lowered count is written to m_frozen directly.
    if (FrozenEdit->value() > top) {
        FrozenEdit->setValue(top);
        m_frozen[grid] = top;
    }
    FrozenEdit->setMaximum(top);
    FrozenLabel->setEnabled(top != 0);
    FrozenEdit->setEnabled(top != 0);
}

void TFieldServiceDialog::SetFrozenCount(int count)
{
    // Only notes the wish; ApplyFields hands it to the grid.
    if (TTaskDBGrid *grid = GridOf(TreeView->Selected()))
        m_frozen[grid] = count;
}

void TFieldServiceDialog::UpdateActions()
{
    TTreeNode *node = TreeView->Selected();
    const bool hasParent = node && node->Parent();
    // Moves need a field node with a neighbour on the side it goes to; groups themselves do not
    // move.
    PriorAction->SetEnabled(hasParent && node->GetPrevSibling());
    FirstAction->SetEnabled(hasParent && node->GetPrevSibling());
    NextAction->SetEnabled(hasParent && node->GetNextSibling());
    LastAction->SetEnabled(hasParent && node->GetNextSibling());
    CheckAllAction->SetEnabled(node != nullptr);
    UnCheckAllAction->SetEnabled(node != nullptr);
    TTreeNode *state = TreeViewStorage->Selected();
    FolderAction->SetEnabled(m_storage != nullptr);
    // Saving works from the user root too, where it makes a new top-level state. Rename and delete
    // also need a value behind the node, and the root has none.
    SaveAction->SetEnabled(m_storage && state);
    RenameAction->SetEnabled(m_storage && state && state->Data());
    DeleteAction->SetEnabled(m_storage && state && state->Data());
}

// ---- OK ----------------------------------------------------------------------------------------------

void TFieldServiceDialog::ApplyOk()
{
    // The same test as in Prepare: any mode other than "FieldsService" is an export.
    if (m_mode == QLatin1String("FieldsService"))
        ApplyFields();
    else
        ExportData();
}

void TFieldServiceDialog::ApplyFields()
{
    if (!m_dataSet)
        return;
    // Keeps the bound controls quiet while visibility and order change field by field.
    TMDisableControls guard(m_dataSet);
    for (int i = 0; i < TreeView->TopCount(); ++i) {
        TTreeNode *group = TreeView->TopItem(i);
        auto *data = static_cast<QObject *>(group->Data());
        if (auto *grid = qobject_cast<TTaskDBGrid *>(data)) {
            for (int j = 0; j < group->Count(); ++j)
                if (TField *f = FieldOf(group->Item(j))) {
                    // In a grid's group the position among the siblings becomes the field's index,
                    // which is how moves in the tree take effect.
                    f->SetVisible(IsShown(group->Item(j)));
                    f->SetIndex(j);
                }
            // A grid whose count was neither changed nor lowered has no entry and is left alone.
            if (auto it = m_frozen.find(grid); it != m_frozen.end())
                grid->SetFrozenCols(it->second);
        } else if (qobject_cast<TTaskDataSet *>(data)) {
            // Counts the places given out in this group. A key field takes its lookup field's
            // index and uses up no number: for A, K, B with K such a key, A gets 0 and B gets 1.
            int p = 0;
            for (int j = 0; j < group->Count(); ++j) {
                TField *f = FieldOf(group->Item(j));
                if (!f)
                    continue;
                f->SetVisible(IsShown(group->Item(j)));
                // a lookup's key field stands where its lookup field stands
                TField *lookup = m_dataSet->GetLookupField(f);
                if (lookup && lookup != f)
                    f->SetIndex(lookup->Index());
                else
                    f->SetIndex(p++);
            }
        }
    }
}

QList<TField *> TFieldServiceDialog::ShownFields() const
{
    // The list follows the tree, so the user's order becomes the column order of the export.
    QList<TField *> out;
    for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
        if (TField *f = FieldOf(n); f && IsShown(n))
            out << f;
    return out;
}

// Builds a header and one line per record, with a tab after each cell, the last included. The
// header walks the tree with the same test as ShownFields, so the columns line up when the caller
// passes that list.
QString TFieldServiceDialog::ClipboardText(const QList<TField *> &fields, int *rows)
{
    // While this object lives a fractional number is written with a comma, as in 1,5, whatever the
    // regional settings say.
    const TDecimalSeparatorScope comma(u',');
    // a tab or line break inside a value would break the table: a blank stands for it, as in the grid's copy
    auto cell = [](QString t) {
        // The pair "\r\n" is replaced first, so a line break gives one blank; replacing the two
        // characters separately would give two.
        return t.replace(u'\t', u' ').replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    };
    QString text;
    for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
        if (FieldOf(n) && IsShown(n))
            text += cell(n->Text()) + u'\t';
    text += u'\n';
    int count = 0;
    {
        TSplash splash(QString(), this, isVisible());
        TDBForEach loop(m_dataSet);
        for (; !m_dataSet->Eof(); m_dataSet->Next()) {
            // Progress is told after each full thousand: the first note, for 1000, comes before
            // row 1001 is copied.
            if (count > 0 && count % 1000 == 0)
                splash.AddStep(QStringLiteral("Скопировано строк: %1").arg(count), nullptr, 54);
            for (TField *f : fields)
                text += cell(f->AsString()) + u'\t';
            text += u'\n';
            ++count;
        }
    }
    if (rows)
        *rows = count;
    return text;
}

void TFieldServiceDialog::ExportData()
{
    if (!m_dataSet)
        return;
    const QList<TField *> fields = ShownFields();
    if (ExportBox && ExportBox->ItemIndex() == 0) {
        // With no field shown the clipboard keeps what it had.
        if (fields.isEmpty())
            return;
        int rows = 0;
        CopyToClipboard(ClipboardText(fields, &rows));
        HostMessageBox(HostOf(this), QStringLiteral("Скопировано строк: %1").arg(rows), QStringLiteral("Информация"),
                       TBoxIcon::Information, TBoxButtons::Ok);
        return;
    }
    const TDecimalSeparatorScope comma(u',');
    ExportDataSetToExcel(m_dataSet, fields);
}

// ---- the states ------------------------------------------------------------------------------------

QString TFieldServiceDialog::StorageKey() const { return QStringLiteral("%1_%2").arg(m_dataSetId).arg(m_mode); }

// Rebuilds the states tree from m_storage, so node pointers taken before the call are no longer
// valid. Callers pass the ID of the value to select; 0 or an ID not found selects the user root.
void TFieldServiceDialog::FillStates(int selectId)
{
    TLockWindowUpdate lock(TreeViewStorage);
    TreeViewStorage->ClearNodes();
    TTreeNode *root = TreeViewStorage->AddChild(nullptr, FieldsStorageUserCaption(m_userName));
    root->SetImageIndex(imUser);
    root->SetSelectedIndex(imUser);
    TTreeNode *selected = nullptr;
    if (m_storage) {
        TStorageValues *values = m_storage->Values();
        QSet<int> placed;
        // Adds the values whose FK_ID names the parent and then, for each, its own children.
        // Top-level values have FK_ID 0, where the first call starts.
        std::function<void(TTreeNode *, int)> add = [&](TTreeNode *parent, int fk) {
            for (int i = 0; i < values->Count(); ++i) {
                TStorageValue *v = values->Item(i);
                if (v->FK_ID != fk || placed.contains(v->ID()))
                    continue;
                placed.insert(v->ID()); // a value naming itself or a circle as its folder is shown once
                TTreeNode *n = TreeViewStorage->AddChild(parent, v->Caption, v);
                const int image = v->Type == TFieldsStorageEnums::stFolder ? imGroup : imState;
                n->SetImageIndex(image);
                n->SetSelectedIndex(image);
                if (selectId && v->ID() == selectId)
                    selected = n;
                add(n, v->ID());
            }
        };
        add(root, 0);
    }
    if (selected) {
        // The folders above must be open, or the selected state would be hidden inside a folded
        // one.
        for (TTreeNode *p = selected->Parent(); p; p = p->Parent())
            p->SetExpanded(true);
        TreeViewStorage->SetSelected(selected);
    } else {
        root->SetExpanded(true);
        TreeViewStorage->SetSelected(root);
    }
}

TStorageValue *TFieldServiceDialog::SelectedValue() const
{
    TTreeNode *n = TreeViewStorage->Selected();
    // Null both without a selection and on the user root, which was added without data. This tree
    // stores TStorageValue pointers, unlike the field tree, which stores QObject ones.
    return n ? static_cast<TStorageValue *>(n->Data()) : nullptr;
}

void TFieldServiceDialog::SelectValue(int id)
{
    for (TTreeNode *n = TreeViewStorage->GetFirstNode(); n; n = n->GetNext())
        if (auto *v = static_cast<TStorageValue *>(n->Data()); v && v->ID() == id) {
            TreeViewStorage->SetSelected(n);
            return;
        }
}

// The ID goes into the keys of saved field orders, and FillState and ApplyState both take it from
// here. 0 means the group cannot be saved and is skipped.
int TFieldServiceDialog::ObjectIdOf(const TTreeNode *group) const
{
    auto *data = static_cast<QObject *>(group->Data());
    if (auto *grid = qobject_cast<TTaskDBGrid *>(data))
        return grid->OID();
    if (qobject_cast<TTaskDataSet *>(data))
        return m_dataSetId;
    return 0;
}

void TFieldServiceDialog::FillState(TStorageValue *value)
{
    // A state that is overwritten starts empty, or orders of groups no longer in the tree would
    // stay in it.
    value->OrderFields()->Clear();
    TStringList checked;
    // Duplicates are ignored just in a sorted list, so sorting is what makes a field shown in two
    // groups appear once.
    checked.SetSorted(true);
    checked.SetDuplicates(dupIgnore);
    for (int i = 0; i < TreeView->TopCount(); ++i) {
        TTreeNode *group = TreeView->TopItem(i);
        const int id = ObjectIdOf(group);
        if (id == 0)
            continue;
        QStringList names;
        for (int j = 0; j < group->Count(); ++j)
            if (TField *f = FieldOf(group->Item(j)))
                names << f->FieldName();
        // The caption is part of the key because two groups can share the data set's ID: for data
        // set 12 the keys "12_Информационные" and "12_Служебные" stay apart. The names include
        // hidden fields, so their places are kept too.
        value->OrderFields()->Add(QStringLiteral("%1_%2").arg(id).arg(group->Text()), TStrings::ToCommaText(names));
    }
    for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
        if (TField *f = FieldOf(n); f && IsShown(n))
            checked.Add(f->FieldName());
    value->CheckFields = checked.CommaText();
}

void TFieldServiceDialog::ApplyState(TStorageValue *value)
{
    if (!value)
        return;
    TLockWindowUpdate lock(TreeView);
    for (int i = 0; i < TreeView->TopCount(); ++i) {
        TTreeNode *group = TreeView->TopItem(i);
        const int id = ObjectIdOf(group);
        if (id == 0)
            continue;
        // Must be built just as in FillState. A group without a matching key keeps its present
        // order.
        const QString key = QStringLiteral("%1_%2").arg(id).arg(group->Text());
        TOrderField *order = nullptr;
        for (int k = 0; k < value->OrderFields()->Count() && !order; ++k)
            if (value->OrderFields()->Item(k)->Key == key)
                order = value->OrderFields()->Item(k);
        if (!order)
            continue;
        const QStringList names = TStrings::FromCommaText(order->Fields);
        // Puts the named fields in place from the top. With A, B, C saved and C, A, B in the tree,
        // A moves up to 0, giving A, C, B; then B moves up to 1, giving A, B, C, and C already
        // stands at 2.
        for (int j = 0; j < names.size(); ++j) {
            TTreeNode *node = nullptr;
            for (int k = 0; k < group->Count() && !node; ++k)
                if (TField *f = FieldOf(group->Item(k)); f && f->FieldName() == names[j])
                    node = group->Item(k);
            // a name without a node keeps its place; the rest are pushed down
            while (node && node->Index() > j)
                node->MoveTo(node->GetPrevSibling(), TTreeNode::naInsert);
        }
    }
    const QStringList shown = TStrings::FromCommaText(value->CheckFields);
    const QSet<QString> shownSet(shown.begin(), shown.end());
    for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
        if (TField *f = FieldOf(n)) {
            // A field the state does not name as shown becomes hidden, unless it is locked now: a
            // lock set after saving still holds.
            const int image = IsLocked(f) ? imLocked : shownSet.contains(f->FieldName()) ? imShown : imHidden;
            n->SetImageIndex(image);
            n->SetSelectedIndex(image);
        }
    // The number of shown fields may have dropped, so the frozen count is checked against it
    // again.
    UpdateFrozenBounds(GridOf(TreeView->Selected()));
}

void TFieldServiceDialog::StoreStates()
{
    if (!m_storage)
        return;
    THost *host = HostOf(this);
    try {
        // A failure is reported, not passed on, so the change stays in the dialog's own values
        // though it was not stored.
        m_storage->Store(m_node.ID, StorageKey(), m_userName, host ? host->Session() : nullptr);
    } catch (const std::exception &e) {
        ShowTaskMessage(this, m_dataSetId, QString::fromUtf8(e.what()), msgError, QString());
    }
}

TStorageValue *TFieldServiceDialog::SaveState()
{
    if (!m_storage || !TreeViewStorage->Selected())
        return nullptr;
    // A selected state is overwritten in place, keeping its ID, folder and caption. On a folder or
    // the root a new state is made inside it.
    TStorageValue *selected = SelectedValue();
    TStorageValue *value = selected;
    if (!selected || selected->Type != TFieldsStorageEnums::stData) {
        TStorageValues *values = m_storage->Values();
        const int id = values->NextID();
        const int fk = selected ? selected->ID() : 0;
        // Counted before the item is added, so with two states present the new one is named
        // "Состояние_3".
        const int n = values->StateCount();
        value = values->AddItem<TStorageValue>();
        value->SetID(id);
        value->FK_ID = fk;
        value->Type = TFieldsStorageEnums::stData;
        value->Caption = QStringLiteral("Состояние_%1").arg(1 + n);
    }
    FillState(value);
    // The ID is kept because the tree is rebuilt and stored next; the result is then looked up by
    // it again.
    const int id = value->ID();
    FillStates(id);
    StoreStates();
    return m_storage->Values()->FindByID(id);
}

TStorageValue *TFieldServiceDialog::AddFolder(const QString &caption, bool nested)
{
    if (!m_storage)
        return nullptr;
    TStorageValue *selected = SelectedValue();
    TStorageValues *values = m_storage->Values();
    const int id = values->NextID();
    auto *value = values->AddItem<TStorageValue>();
    value->SetID(id);
    // FK_ID 0 puts the folder at the top level, also when nesting was asked for but the root is
    // selected.
    value->FK_ID = nested && selected ? selected->ID() : 0;
    value->Type = TFieldsStorageEnums::stFolder;
    value->Caption = caption;
    FillStates(id);
    StoreStates();
    return values->FindByID(id);
}

void TFieldServiceDialog::RenameSelected(const QString &caption)
{
    TStorageValue *value = SelectedValue();
    if (!m_storage || !value)
        return;
    // The value is changed before the tree is rebuilt, because the nodes take their captions from
    // the values.
    value->Caption = caption;
    FillStates(value->ID());
    StoreStates();
}

void TFieldServiceDialog::DeleteSelected()
{
    TTreeNode *node = TreeViewStorage->Selected();
    TStorageValue *value = SelectedValue();
    if (!m_storage || !value)
        return;
    // Chosen before the deletion, while the node and its value still exist: the sibling above,
    // else the parent. If that is the user root, it has no value, aboveId is 0 and FillStates
    // selects the root.
    TTreeNode *above = node->GetPrevSibling() ? node->GetPrevSibling() : node->Parent();
    auto *aboveValue = above ? static_cast<TStorageValue *>(above->Data()) : nullptr;
    const int aboveId = aboveValue ? aboveValue->ID() : 0;
    m_storage->DeleteValue(value->ID());
    FillStates(aboveId);
    StoreStates();
}

bool TFieldServiceDialog::Ask(const QString &text)
{
    // Anything but Yes, such as closing the box, counts as a refusal.
    return HostMessageBox(HostOf(this), text, QString(), TBoxIcon::Question, TBoxButtons::YesNo) == mrYes;
}

void TFieldServiceDialog::AskSave()
{
    TStorageValue *selected = SelectedValue();
    // Only replacing an existing state needs consent; a new one is made without asking.
    if (selected && selected->Type == TFieldsStorageEnums::stData &&
        !Ask(QStringLiteral("Заменить <%1>").arg(selected->Caption)))
        return;
    SaveState();
}

void TFieldServiceDialog::AskFolder()
{
    TCreateDialog dlg(this, QStringLiteral("Создать папку"));
    TStorageValue *selected = SelectedValue();
    if (!dlg.Execute(selected && selected->Type == TFieldsStorageEnums::stFolder))
        return;
    // The tick counts only while the box can be seen, so a hidden box never nests the folder.
    AddFolder(dlg.Edit->Text(), dlg.CheckBox->Checked() && dlg.CheckBox->Visible());
}

void TFieldServiceDialog::AskRename()
{
    TStorageValue *selected = SelectedValue();
    if (!selected)
        return;
    TCreateDialog dlg(this, QStringLiteral("Переименовать"));
    dlg.Edit->SetText(selected->Caption);
    if (dlg.Execute(false))
        RenameSelected(dlg.Edit->Text());
}

void TFieldServiceDialog::AskDelete()
{
    TTreeNode *node = TreeViewStorage->Selected();
    TStorageValue *selected = SelectedValue();
    if (!selected || !Ask(QStringLiteral("Удалить <%1>").arg(selected->Caption)))
        return;
    // A folder with contents needs a second yes, since what lies inside is to go with it; an empty
    // folder or a state needs one.
    if (selected->Type == TFieldsStorageEnums::stFolder && node->HasChildren() &&
        !Ask(QStringLiteral("Папка имеет вложения, удалить папку с вложениями")))
        return;
    DeleteSelected();
}

} // namespace kv
