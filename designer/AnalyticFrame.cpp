/*
 * Edits an analytic's items as a tree beside an inspector. The constructor makes the actions,
 * which need no row; Load then creates the object from its row, hands its item list to the base
 * frame through Items and builds the tool bars, tree and inspector. The add actions all go through
 * AddItem, which asks for a name, stores the item, refills the tree and reports the change. The
 * overrides at the end supply images, hidden properties, enabled states and drop rules for these
 * items.
 */
#include "designer/AnalyticFrame.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "platform/ui/Menus.h"

namespace kv {

TDesignAnalyticFrame::TDesignAnalyticFrame(TComponent *owner) : TItemTreeFrame(owner)
{
    AddFolderAction = CreateAction(this, QStringLiteral("AddFolderAction"), QString(), TNotifyEvent(),
                                   [this](QObject *) { AddItem(QStringLiteral("Добавить папку"), QString(), atFolder); },
                                   20, QStringLiteral("Добавить папку"));
    const struct {
        TAction **action;
        const char *name;
        QString caption, defaultName;
        int type, image;
    } kinds[] = {
        {&AddGroupingAction, "AddGroupingAction", QStringLiteral("Группировку"), QStringLiteral("Группировка"),
         atGrouping, 132},
        {&AddDynamicAction, "AddDynamicAction", QStringLiteral("Динамику"), QStringLiteral("Динамика"), atDynamic, 131},
        {&AddStateAction, "AddStateAction", QStringLiteral("Состояние"), QStringLiteral("Состояние"), atState, 134},
    };
    for (const auto &kind : kinds) {
        // Copied into locals because the handler captures them by value: it runs long after the
        // table and the loop variable are gone.
        const QString defaultName = kind.defaultName;
        const int type = kind.type;
        *kind.action = CreateAction(this, QString::fromLatin1(kind.name), kind.caption, TNotifyEvent(),
                                    [this, defaultName, type](QObject *) {
                                        AddItem(QStringLiteral("Добавить аналитику"), defaultName, type);
                                    },
                                    kind.image, QString());
    }
    DeleteAction()->SetCaption(QString());
    DeleteAction()->SetHint(QString());
    RenameAction = CreateRenameAction(this, QStringLiteral("RenameAction"),
                                      [this](QObject *) {
                                          // Before Load there is no tree, and later there may be
                                          // no selection; both cases do nothing.
                                          if (TTreeNode *node = Tree() ? Tree()->Selected() : nullptr)
                                              node->EditText();
                                      },
                                      TNotifyEvent());
}

QObject *TDesignAnalyticFrame::Load(TTaskCollectionObject *row)
{
    m_analytic = qobject_cast<TTaskAnalytic *>(CreateObject(row));
    // The cast gives null when the row makes another kind of object, and the frame then has no
    // items.
    Items = m_analytic ? m_analytic->AnalyticItems() : nullptr;

    CreateToolBar(this, QStringLiteral("LeftToolBar"), alLeft, {UpMoveAction(), DownMoveAction(), RenameAction});

    m_addMenu = new TPopupMenu(this);
    m_addMenu->SetImages(GetImageList(16));
    for (TAction *a : {AddGroupingAction, AddDynamicAction, AddStateAction})
        AddMenuItem(m_addMenu, a);

    TMToolBar *bar = CreateToolBar(this, QStringLiteral("ToolBar"), alTop, {nullptr, DeleteAction()});
    m_addButton = bar->AddToolButton(QStringLiteral("Добавить"), 16, m_addMenu, tbsButton);
    m_addButton->SetName(QStringLiteral("AddButton"));
    m_addButton->OnClick = [this](QObject *) {
        // The button's lower left corner in screen coordinates, so the menu drops down right below
        // it.
        const QPoint at = m_addButton->Widget()->mapToGlobal(QPoint(0, m_addButton->Height()));
        m_addMenu->Popup(at.x(), at.y());
    };
    bar->AddToolButton(AddFolderAction, nullptr, tbsButton);

    CreateTree(this, QStringLiteral("TreeView"));
    auto *panel = CreateSplitPanel(this, QStringLiteral("InspectorPanel"), alRight, 300);
    CreateInspector(panel, QStringLiteral("AnalyticInspector"));
    // Filled last, when the tree, the inspector and the buttons whose state depends on the
    // selection are in place.
    FillTree(nullptr);
    return m_analytic;
}

bool TDesignAnalyticFrame::CurrentIsFolder() const
{
    // With nothing selected the cast gives null and the answer is false.
    auto *item = qobject_cast<TAnalyticItem *>(CurrentItem());
    return item && item->Type() == atFolder;
}

void TDesignAnalyticFrame::AddItem(const QString &caption, const QString &defaultName, int type)
{
    const bool folder = type == atFolder;
    // an analytic goes only into a folder
    if (!folder && !CurrentIsFolder())
        return;
    TCreateDialog dialog(this, caption);
    dialog.Edit->SetText(defaultName);
    // The argument is true only for a new folder while a folder is selected, the one case with a
    // choice between nesting and the top level.
    if (!dialog.Execute(folder && CurrentIsFolder()))
        return;
    // Parent 0 means the top level. With folder 7 selected, a new analytic gets parent 7; a new
    // folder gets 7 if the box is checked, otherwise 0.
    int parent = 0;
    if (CurrentItem() && (!folder || dialog.CheckBox->Checked()))
        parent = ItemID(CurrentItem());
    TAnalyticItem *item = m_analytic->AnalyticItems()->AddItem(parent, TAnalyticType(type), dialog.Edit->Text());
    FillTree(item);
    DoModified(false);
}

int TDesignAnalyticFrame::ItemImage(const TCollectionItem *item) const
{
    return static_cast<const TAnalyticItem *>(item)->GetImageIndex();
}

QString TDesignAnalyticFrame::HiddenProperties(const TCollectionItem *item) const
{
    return static_cast<const TAnalyticItem *>(item)->GetPropertyList();
}

void TDesignAnalyticFrame::UpdateActions()
{
    TItemTreeFrame::UpdateActions();
    // The button exists only once Load has built the tool bar, so an earlier update has to skip
    // it.
    if (m_addButton)
        m_addButton->SetEnabled(CurrentIsFolder());
}

void TDesignAnalyticFrame::UpdateMoves()
{
    TItemTreeFrame::UpdateMoves();
    RenameAction->SetEnabled(Tree() && Tree()->Selected());
}

bool TDesignAnalyticFrame::CanDrop(const TTreeNode *target, const TTreeNode *dragged) const
{
    auto *draggedItem = qobject_cast<TAnalyticItem *>(NodeItem(dragged));
    if (!draggedItem || draggedItem->Type() == atNone)
        return false;
    auto *targetItem = qobject_cast<TAnalyticItem *>(NodeItem(target));
    const TAnalyticType targetType = targetItem ? targetItem->Type() : atNone;
    // A folder takes any item that passed the test above. Without a target node, meaning the top
    // level, only a folder may land; a target that is not a folder takes nothing.
    if (targetType != atFolder && !(!target && draggedItem->Type() == atFolder))
        return false;
    // A folder dropped into its own branch would become its own ancestor and cut that branch off
    // from the tree.
    return !IsSelfOrBelow(target, dragged);
}

} // namespace kv
