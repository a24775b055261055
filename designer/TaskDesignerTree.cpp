/*
 * Carries out the designer's commands on the task's object tree: placing, moving, renaming,
 * deleting, copying, searching, and saving to and loading from object files. Construction makes
 * the actions, WireTreeView then ties the handlers to the tree, and the commands work on its
 * selected node. A handler turns a node or a point into a row or an ID, and TDesignedTask decides
 * and makes the change of rows; the window is then usually told by ID what to select. Across these
 * calls ID 0 stands for the top level as a parent, and for nothing made as a result.
 */
#include "designer/TaskDesignerTree.h"

#include "designer/DesignedTask.h"
#include "designer/DesignerCentre.h"
#include "designer/DesignerDialogs.h"
#include "designer/DesignerWindow.h"

#include "components/CodeDialogs.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "designer/DomainDesigner.h"
#include "designer/IconListDialog.h"
#include "designer/ObjectFiles.h"
#include "designer/Palette.h"
#include "foundation/Archive.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "platform/core/Cursors.h"
#include "platform/ui/Dialogs.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSqlScript.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

// The root and the objects the designer adds itself: placed by no one, so neither moved, renamed nor deleted.
bool isFixedObject(const TTaskCollectionObject *row)
{
    // A null row gives false here, so callers that need an object to act on test the row as well.
    const TObjectTypeInfo *info = row ? ObjectTypeInfo(row->TypeCode()) : nullptr;
    // Both conditions count: a made type that lists parents is still an ordinary object the user
    // may move, and so is a type with no parents that is not made.
    return info && info->Made && info->Parents.isEmpty();
}

// The order of the two entries matters to SaveObjectToFile, which takes filter index 2 for the
// archive. The archive pattern is the object extension followed by the archive one, so a packed
// file carries both.
QString objectFileFilter()
{
    return QStringLiteral("Объект задачи (*%1)|*%1|Архив (*%2)|*%3%2").arg(ObjectFileExt, ArchiveFileExt, ObjectFileExt);
}

} // namespace

// ---- the commands and the tree's handlers

TTaskDesignerTree::TTaskDesignerTree(TDesignerWindow &window, TDesignedTask &designed, TDesignerCentre &centre)
    : W(window), Designed(designed), Centre(centre)
{
    // Both callbacks are kept by the action beyond this constructor, so run is captured by value;
    // a reference to it would dangle at the first click. A null update means that the action has
    // no handler of its own for its enabled state.
    auto action = [this](const char *name, const char *caption, const char *hint, int image, TNotifyEvent update,
                         std::function<void()> run) {
        return CreateAction(&W.Window(), QLatin1String(name), QString::fromUtf8(caption), std::move(update),
                            [this, run](QObject *) {
                                // a command acts on the object as the user sees it: the value typed into the
                                // inspector and the text typed into the editor (a query) first; a refused one
                                // keeps the user where he typed, told why
                                if (W.TakeTypedText())
                                    run();
                            },
                            image, QString::fromUtf8(hint));
    };
    // MoveActionUpdate sets the state of both move actions, which is why the one for moving down
    // is made with no update handler.
    UpMoveAction = action("UpMoveAction", "Переместить вверх", "Переместить вверх", 3,
                          [this](QObject *) { MoveActionUpdate(); }, [this] { MoveObject(true); });
    DownMoveAction = action("DownMoveAction", "Переместить вниз", "Переместить вниз", 4, nullptr,
                            [this] { MoveObject(false); });
    DeleteAction = action("DeleteAction", "Удалить", "Удалить", 10, [this](QObject *) { DeleteActionUpdate(); },
                          [this] { DeleteObject(); });
    SearchNameAction = action("SearchNameAction", "Наименование", "Поиск по наименованию", 41, nullptr,
                              [this] { SearchByName(); });
    SearchIDAction = action("SearchIDAction", "Идентификатор (ID)", "Поиск по идентификатору (ID)", 42, nullptr,
                            [this] { SearchByID(); });
    SearchSQLAction = action("SearchSQLAction", "SQL скрипт", "Поиск по SQL скрипту", 103, nullptr,
                             [this] { SearchBySQL(); });
    // CopyObjectUpdate also enables or disables saving to a file, so that action has no update
    // handler either.
    CopyObjectAction = action("CopyObjectAction", "Копировать объект", "Копировать объект", 15,
                              [this](QObject *) { CopyObjectUpdate(); }, [this] { CopyObject(); });
    SaveObjectToFileAction = action("SaveObjectToFileAction", "Сохранить объект в файл", "Сохранить объект в файл",
                                    18, nullptr, [this] { SaveObjectToFile(); });
    LoadObjectFromFileAction = action("LoadObjectFromFileAction", "Загрузить объект из файла",
                                      "Загрузить объект из файла", 20, nullptr, [this] { LoadObjectFromFile(); });
    OptionsAction = action("OptionsAction", "Настройки задачи", "Настройки задачи", 7, nullptr, [this] { ShowOptions(); });
    ImagesAction = action("ImagesAction", "Локальный список иконок", "Локальный список иконок", 271, nullptr,
                          [this] { ShowImageLists(); });
    LinkAction = action("LinkAction", "Список ссылающихся объектов", "Список ссылающихся объектов", 53,
                        [this](QObject *) { LinkUpdate(); }, [this] { ShowLinks(); });
}

// Must run before a command is carried out, since the commands read m_tree without testing it. The
// update handlers do test it and disable their actions while there is no tree.
void TTaskDesignerTree::WireTreeView(TBaseTreeView *tree)
{
    m_tree = tree;
    m_tree->SetReadOnly(false);
    // The text comes by reference: putting the node's old text back into it undoes an edit of a
    // fixed object, while an allowed edit goes on to the row through RenameObject.
    m_tree->OnEdited = [this](QObject *, TTreeNode *node, QString &text) {
        if (!CanRenameNode(node)) {
            text = node->Text();
            return;
        }
        RenameObject(node, text);
    };
    m_tree->OnDragOver = [this](QObject *, QObject *source, int x, int y, TDragState, bool &accept) {
        accept = TreeDragOver(source, x, y);
    };
    m_tree->OnDragDrop = [this](QObject *, QObject *source, int x, int y) { TreeDragDrop(source, x, y); };
    // with a palette class chosen, a click on a node places it there or as near as the class may stand
    m_tree->OnMouseUp = [this](QObject *, TMouseButton button, TShiftState, int x, int y) {
        // With no class chosen the click is left alone, so ordinary selection in the tree never
        // places anything.
        if (button == mbLeft && DesignerManager()->DroppingType() != 0)
            PlaceChosenObject(RowIDAt(x, y));
    };
}

// Fills one level and calls itself for the level below, ending at a row that has no entry in the
// index. A call for the whole tree passes a null parentNode together with parentId 0.
// LoadObjectsFrom uses it for its own dialog's tree too, so it must not rely on m_tree.
void TTaskDesignerTree::FillLevel(const TTaskCollectionObjects &rows, TTreeView *tree, TTreeNode *parentNode, int parentId)
{
    // Each branch is made off the tree and joins it whole: a node added under one on the tree has the
    // tree's model and view told of it, and of its text and icon, one by one.
    const TObjectTreeIndex &index = rows.Tree();
    const QList<TTaskCollectionObject *> level = parentId == 0 ? index.Top : index.Children.value(parentId);
    for (TTaskCollectionObject *row : level) {
        // The node carries the row itself, which NodeRow gives back to the handlers. A tree filled
        // here is therefore good only as long as its rows exist.
        TTreeNode *node = tree->NewNode(row->Caption(), row);
        // no in-place edit opens where a name cannot change (the root, "Данные"): what was typed would go
        if (!CanRenameNode(node))
            node->setFlags(node->flags() & ~Qt::ItemIsEditable);
        const int image = TDesignerWindow::ObjectImageIndex(row->TypeCode());
        node->SetImageIndex(image, tree->Images());
        node->SetSelectedIndex(image);
        // The children are hung on the node before the node joins its parent, and top-level nodes
        // join the tree last, so the whole branch arrives in one step.
        FillLevel(rows, tree, node, row->ID());
        if (parentNode)
            parentNode->addChild(node);
        else
            tree->addTopLevelItem(node);
    }
}

// Goes through the nodes one after another from the first, so its cost grows with the size of the
// tree. Null means that no node carries a row with this ID.
TTreeNode *TTaskDesignerTree::NodeOfID(int id) const
{
    for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
        if (const TTaskCollectionObject *row = TDesignerWindow::NodeRow(n); row && row->ID() == id)
            return n;
    return nullptr;
}

// Empty space gives 0, the same value that stands for the top level, so a click beside the nodes
// is treated as pointing there.
int TTaskDesignerTree::RowIDAt(int x, int y) const
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(m_tree->GetNodeAt(x, y));
    return row ? row->ID() : 0;
}

// Returns the new row's ID, or 0 when no class is chosen, no holder is found or the placement is
// given up.
int TTaskDesignerTree::PlaceChosenObject(int pointedId)
{
    const int type = DesignerManager()->DroppingType();
    if (type == 0)
        return 0;
    // The holder may differ from the row pointed at. Here 0 is a real answer, the top level, and
    // only a negative value means that there is no place; testing for zero would shut out
    // top-level objects.
    const int holder = Designed.HolderFor(type, pointedId, TDesignedTask::FromTree);
    // The null name makes PlaceUnder ask the user for one.
    return holder < 0 ? 0 : PlaceUnder(holder, type, QString());
}

// Explains in the status line why an object stands out of place. While a palette class is chosen
// the line is left as it is.
void TTaskDesignerTree::ShowPlacementOf(const TTaskCollectionObject *row)
{
    if (!row || DesignerManager()->DroppingType() != 0)
        return;
    // A fixed object, a well-placed one and a type with no advice to give all clear the line, so
    // the advice for the object selected before does not linger.
    if (isFixedObject(row) || Designed.CanPlaceUnder(row->FK_ID(), row->TypeCode()) ||
        PlacementAdvice(row->TypeCode()).isEmpty()) {
        W.ShowStatus(QString());
        return;
    }
    W.ShowStatus(QStringLiteral("«%1» стоит там, где объект этого типа не ставится. %2. Перетащите его узел в дереве "
                              "на такое место, чтобы открыть его редактор")
                   .arg(row->Caption(), PlacementAdvice(row->TypeCode())));
}

// Gives two answers: inside tells whether the point counts as a drop place at all, and a null node
// with inside set means the top level. Callers must look at inside before they read null that way.
TTreeNode *TTaskDesignerTree::DropTarget(int x, int y, bool &inside) const
{
    const THitTests hit = m_tree->GetHitTestInfoAt(x, y);
    // One matching bit is enough. The space below the nodes counts as inside, which lets an object
    // be dragged out to the top level.
    inside = (hit & (htOnItem | htOnRight | htBelow | htNowhere)) != 0;
    // right of an item's text counts as the top level
    if (hit & htOnRight)
        return nullptr;
    return m_tree->GetNodeAt(x, y);
}

// Only answers whether a drop would be taken and changes nothing, as it is asked repeatedly while
// the mouse moves.
bool TTaskDesignerTree::TreeDragOver(QObject *source, int x, int y)
{
    bool inside = false;
    TTreeNode *target = DropTarget(x, y, inside);
    if (!inside)
        return false;
    // a palette class is taken anywhere in the tree: the drop places it or says where it stands, as a click does
    if (source != m_tree)
        return DesignerManager()->DroppingType() != 0;
    // The dragged node is taken to be the selected one; TreeDragDrop relies on the same, so the
    // two must change together.
    const TTaskCollectionObject *moved = TDesignerWindow::NodeRow(m_tree->Selected());
    const TTaskCollectionObject *under = TDesignerWindow::NodeRow(target);
    return moved && Designed.CanMoveUnder(moved->ID(), under ? under->ID() : 0);
}

// A palette class goes the way of a click, by the row at the point. Only a node of this tree uses
// the target from DropTarget, with its rule that the space right of a caption is the top level.
void TTaskDesignerTree::TreeDragDrop(QObject *source, int x, int y)
{
    bool inside = false;
    TTreeNode *target = DropTarget(x, y, inside);
    if (source != m_tree)
        PlaceChosenObject(RowIDAt(x, y));
    else if (m_tree->Selected())
        DropTreeNode(target, m_tree->Selected());
}

// ---- move, delete, rename

void TTaskDesignerTree::MoveActionUpdate()
{
    TTreeNode *node = m_tree ? m_tree->Selected() : nullptr;
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(node);
    // For a fixed object, or with nothing selected, both actions end up disabled, since prev stays
    // null and movable is false.
    const bool movable = node && row && !isFixedObject(row);
    TTreeNode *prev = movable ? node->GetPrevSibling() : nullptr;
    // An object cannot be moved up past a fixed one: if the fixed row stands first and the
    // selected one second, moving up is off.
    UpMoveAction->SetEnabled(prev && !isFixedObject(TDesignerWindow::NodeRow(prev)));
    DownMoveAction->SetEnabled(movable && node->GetNextSibling());
}

// Swaps the row with its neighbour in the task first and shows it in the tree only when that
// succeeded, so a refused move leaves both in their old order.
void TTaskDesignerTree::MoveObject(bool up)
{
    TTreeNode *node = m_tree->Selected();
    TTaskCollectionObject *row = TDesignerWindow::NodeRow(node);
    if (!row)
        return;
    TTreeNode *sibling = up ? node->GetPrevSibling() : node->GetNextSibling();
    TTaskCollectionObject *other = TDesignerWindow::NodeRow(sibling);
    if (!Designed.MoveAmongSiblings(row, other) || !other)
        return;
    // The tree is not filled again; only the selected node changes place. Shifting it may disturb
    // the selection, and with tree events on that would be taken for a choice by the user.
    W.WithoutTreeEvents([&] {
        if (up)
            MoveTreeNodeUp(m_tree);
        else
            MoveTreeNodeDown(m_tree);
    });
}

void TTaskDesignerTree::DeleteActionUpdate()
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(m_tree ? m_tree->Selected() : nullptr);
    DeleteAction->SetEnabled(row && !isFixedObject(row));
}

void TTaskDesignerTree::DeleteObject()
{
    TTreeNode *node = m_tree->Selected();
    TTaskCollectionObject *row = TDesignerWindow::NodeRow(node);
    // The fixed-object test is repeated here, so the rule does not depend on the action's enabled
    // state being up to date.
    if (!row || isFixedObject(row))
        return;
    if (Application()->MessageBox(QStringLiteral("Удалить объект <%1>").arg(node->Text()), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The next selection is worked out before the removal, while the node and its neighbours can
    // still be read. Of siblings A, B and C, deleting B selects A, and deleting A selects their
    // parent.
    int next = row->ID();
    if (const TTaskCollectionObject *prev = TDesignerWindow::NodeRow(node->GetPrevSibling()))
        next = prev->ID();
    else if (const TTaskCollectionObject *parent = TDesignerWindow::NodeRow(node->Parent()))
        next = parent->ID();
    // When the removal is refused the selection stays where it was.
    if (!Designed.Remove(row->ID()))
        return;
    W.SelectObject(next);
}

// One rule for three places: FillLevel takes the edit flag off such nodes, the edit handler puts
// their text back, and RenameObject refuses them.
bool TTaskDesignerTree::CanRenameNode(const TTreeNode *node)
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(node);
    return row && !isFixedObject(row);
}

void TTaskDesignerTree::RenameObject(TTreeNode *node, const QString &text)
{
    TTaskCollectionObject *row = TDesignerWindow::NodeRow(node);
    // Leaving the editor with the same text is no change, so the task is not touched for it.
    if (!row || !CanRenameNode(node) || text == row->Caption())
        return;
    Designed.Rename(row, text);
}

// ---- new objects from the palette, objects dragged onto others

namespace {

// A control placed without a point (through the tree) stands where a click on the holder's free corner would put
// it: past the bars and panels aligned to its edges, clear of the other controls' corners, not over a tool bar.
void PlaceInFreeSpot(TControl *control, const TWinControl *holder)
{
    // The holder is null when the parent is no window control. An aligned control gets its place
    // from its alignment, so bounds set here would mean nothing.
    if (!holder || control->Align() != alNone)
        return;
    // The rectangle starts at (0, 0) because the children's Left and Top count from the holder's
    // client corner. Each aligned child then cuts a strip off it.
    QRect free(QPoint(0, 0), holder->ClientRect().size());
    QList<QPoint> taken;
    for (const TControl *c : holder->ControlList()) {
        if (c == control || !c->Visible())
            continue;
        switch (c->Align()) {
        // The max and min keep the strongest cut whatever order the children come in. QRect's
        // bottom and right are the last points inside, hence the minus one: a top bar 30 high
        // moves the top to 30, and a panel starting at 400 moves the bottom to 399.
        case alTop: free.setTop(std::max(free.top(), c->Top() + c->Height())); break;
        case alBottom: free.setBottom(std::min(free.bottom(), c->Top() - 1)); break;
        case alLeft: free.setLeft(std::max(free.left(), c->Left() + c->Width())); break;
        case alRight: free.setRight(std::min(free.right(), c->Left() - 1)); break;
        // Only the corner is kept, not the area, so the new control may overlap a large neighbour
        // but does not hide its top left corner.
        case alNone: taken << QPoint(c->Left(), c->Top()); break;
        default: break;
        }
    }
    // With a free corner at (0, 30) and controls standing at (0, 30) and (16, 46), two steps give
    // (32, 62). After 100 steps the search stops and takes the point it has reached.
    QPoint at = free.topLeft();
    // a step down and right past each control whose corner stands there
    for (int guard = 0; guard < 100 && taken.contains(at); ++guard)
        at += QPoint(16, 16);
    // a class that gives its controls no size of their own (a record's card, an edit's width) gets one to be seen
    // by, within the free room: of no height or width it would stand there unseen
    constexpr int kSeenWidth = 185, kSeenHeight = 120;
    // Only a missing size is filled in. With 500 free the width becomes 185, with 100 free it
    // becomes 100, and with 5 free it becomes 16, the least that is given.
    const int width = control->Width() > 0 ? control->Width() : std::max(std::min(kSeenWidth, free.width()), 16);
    const int height = control->Height() > 0 ? control->Height() : std::max(std::min(kSeenHeight, free.height()), 16);
    control->SetBounds(at.x(), at.y(), width, height);
}

} // namespace

int TTaskDesignerTree::DropPaletteObject(TTreeNode *target, int type, const QString &name)
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(target);
    return PlaceUnder(row ? row->ID() : 0, type, name);
}

// The common end of placements from the tree: checks the type and holder, gets a name, has the
// task's owner add the row, then selects it. The text for the row comes from a temporary object
// made in the callback.
int TTaskDesignerTree::PlaceUnder(int parentId, int type, const QString &name)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    if (!info || info->PalettePage.isEmpty() || !Designed.CanPlaceUnder(parentId, type)) {
        W.FillTree();
        W.SelectObject(0);
        Designed.Refuse(type);
        return 0;
    }
    QString caption = name;
    // Null and empty differ here: a null name opens the question, while an empty one given by the
    // caller is passed on as it is.
    if (caption.isNull() && !W.AskNewObjectName(type, caption)) {
        // the class is chosen for one placement, made or not
        DesignerManager()->Reset();
        return 0;
    }
    // The callback gets the new row with its parent already set and returns the text to keep in
    // it. It builds a live object just to read that text, so the object is gone again before the
    // callback returns.
    TTaskCollectionObject *row = Designed.Place(type, parentId, caption, [this, caption, type](TTaskCollectionObject *made) {
        TComponent *parent = nullptr;
        // The holder has a live object only if it is on the surface now. Otherwise the window
        // serves as parent, and a control gets its free spot there.
        if (auto *live = dynamic_cast<TComponent *>(Centre.ObjectOfID(made->FK_ID())))
            parent = live;
        QObject *object = nullptr;
        try {
            // The empty event sink leaves the temporary object with no one to report its events
            // to.
            object = CreateTaskObject(&W.Window(), parent ? parent : static_cast<TComponent *>(&W.Window()), made,
                                      TTaskEventSink(), Designed.Task());
        } catch (const Exception &) {
            object = nullptr; // the row keeps an empty text
        }
        if (!object)
            return QString();
        if (auto *control = dynamic_cast<TControl *>(object))
            PlaceInFreeSpot(control, dynamic_cast<TWinControl *>(parent));
        // The text is taken after the control got its place, so that position and size go into it,
        // and before the object is deleted.
        const QString text = TDesignerCentre::NewObjectText(object, type, caption);
        delete object;
        return text;
    });
    // The chosen class is dropped whether or not the row was made; otherwise the next click in the
    // tree would place another one.
    DesignerManager()->Reset();
    if (!row)
        return 0;
    const int id = row->ID();
    W.SelectObject(id);
    return id;
}

// A negative choice asks the user whether to move or copy; a caller that passes a choice skips the
// dialog. Value 1 copies the whole subtree and anything else moves it.
bool TTaskDesignerTree::DropTreeNode(TTreeNode *target, TTreeNode *dragged, int choice)
{
    TTaskCollectionObject *row = TDesignerWindow::NodeRow(dragged);
    const int targetId = TDesignerWindow::NodeRow(target) ? TDesignerWindow::NodeRow(target)->ID() : 0;
    // Dropping a node on its present parent does nothing and asks nothing. A copy beside the
    // original is made by CopyObject instead.
    if (!row || row->FK_ID() == targetId || !Designed.CanMoveUnder(row->ID(), targetId))
        return false;
    if (choice < 0) {
        TDragDropDialog dialog(&W.Window());
        if (!dialog.Execute(row->Caption()))
            return false;
        choice = dialog.Group->ItemIndex();
    }
    if (choice == 1) {
        TTaskCollectionObjects list;
        CollectObjectRows(Designed.Task()->Objects(), row->ID(), &list);
        // InsertObjects selects the copy itself, so only the move below needs its own selection.
        return InsertObjects(targetId, &list, false) != 0;
    }
    if (!Designed.Move(row, targetId))
        return false;
    W.SelectObject(row->ID());
    return true;
}

// ---- searches

namespace {

// Builds the window and its list without showing them, as the caller fills the list first and may
// find nothing. The window is owned by the component passed in, and the searches pass their input
// dialog, which lives to the end of the search.
TMDialog *resultWindow(TComponent *owner, const QString &name, int width, const QList<std::pair<QString, int>> &columns,
                       TMListView *&list)
{
    auto *window = new TMDialog(owner);
    window->SetName(name);
    window->SetTag(1111);
    window->SetBorderStyle(bsSizeToolWin);
    window->SetCaption(QStringLiteral("Список объектов"));
    window->SetWidth(width);
    window->SetHeight(400);
    window->OKButton->SetCaption(QStringLiteral("Перейти"));
    window->Load();
    list = CreateListView(window, QStringLiteral("ListView"), true);
    list->SetSmallImages(GetImageList(16));
    for (const auto &[caption, w] : columns)
        list->AddColumn(caption, w);
    list->Load();
    return window;
}

} // namespace

void TTaskDesignerTree::AddResultRow(TMListView *list, const TTaskCollectionObject *row, const QString &name,
                                       const QString &attribute)
{
    TListItem *item = list->AddItem(QString::number(row->ID()));
    // The pointer holds the ID as a number and points to nothing. ShowResults casts it back to an
    // integer and must never dereference it.
    item->SetData(reinterpret_cast<void *>(qintptr(row->ID())));
    item->SetImageIndex(TDesignerWindow::ObjectImageIndex(row->TypeCode()));
    // A null attribute, unlike an empty one, leaves its cell out: the name search has two columns,
    // the SQL search three.
    item->SetSubItems(attribute.isNull() ? QStringList{name} : QStringList{name, attribute});
}

void TTaskDesignerTree::ShowResults(TMDialog *window, TMListView *list)
{
    list->OnDblClick = [this, window, list](QObject *) {
        if (TListItem *item = list->Selected()) {
            W.SelectObject(int(reinterpret_cast<qintptr>(item->Data())));
            // The double click has already made the selection, so the window closes with a result
            // other than mrOk; with mrOk the code after ShowModal would select the object a second
            // time.
            window->SetModalResult(mrCancel);
        }
    };
    // The first hit is selected beforehand, so the OK button has an object to go to straight away.
    if (list->ItemCount() > 0)
        list->SetSelected(list->Items(0));
    if (window->ShowModal() == mrOk)
        if (TListItem *item = list->Selected())
            W.SelectObject(int(reinterpret_cast<qintptr>(item->Data())));
}

// A null argument asks the user for the text; any other value is searched for at once.
void TTaskDesignerTree::SearchByName(const QString &given)
{
    QString text = given;
    // Made even when no question is asked, because the result window needs it as its owner.
    TCreateDialog input(&W.Window(), QStringLiteral("Поиск объекта по наименованию"), QStringLiteral("SearchDialog_NAME"));
    input.UpperFirst = false;
    if (text.isNull()) {
        input.Label->SetCaption(QStringLiteral("Наименование:"));
        if (!input.Execute(false))
            return;
        text = input.Edit->Text();
    }
    TMListView *list = nullptr;
    TMDialog *window = resultWindow(&input, QStringLiteral("ResultDialog_NAME"), 610,
                                    {{QStringLiteral("ID объекта"), 70}, {QStringLiteral("Наименование объекта"), 500}},
                                    list);
    // Both sides are put in upper case, so case does not matter. An empty text is contained in
    // every caption and lists all objects.
    const QString wanted = text.toUpper();
    for (int i = 0; i < Designed.Task()->Objects()->Count(); ++i) {
        const TTaskCollectionObject *row = Designed.Task()->Objects()->GetItem(i);
        // The match is on the object's own caption, but the list shows its path, which tells
        // objects of the same name apart.
        if (row->Caption().toUpper().contains(wanted))
            AddResultRow(list, row, Designed.Task()->Objects()->GetPathText(row->ID(), QString()), QString());
    }
    if (list->ItemCount() == 0) {
        Application()->MessageBox(QStringLiteral("По наименованию <%1> объекты не найдены").arg(text),
                                  QStringLiteral("ВНИМАНИЕ!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowResults(window, list);
}

void TTaskDesignerTree::SearchByID(const QString &given)
{
    QString text = given;
    if (text.isNull()) {
        TCreateDialog input(&W.Window(), QStringLiteral("Поиск объекта по идентификатору (ID)"), QStringLiteral("SearchDialog_ID"));
        input.Label->SetCaption(QStringLiteral("Идентификатор:"));
        input.Edit->SetType(TBaseEdit::intUnsigned);
        if (!input.Execute(false))
            return;
        text = input.Edit->Text();
    }
    // digits only reach here (the edit takes no other key): a number past any object's ID is one not found
    const QString digits = text.trimmed();
    bool ok = false;
    const int id = digits.toInt(&ok);
    // A number that does not fit an int fails to convert: 2147483648 is one too many and becomes
    // -1, which ends in the message that nothing was found.
    if (!W.SelectObject(ok ? id : -1))
        Application()->MessageBox(QStringLiteral("Объект с идентификатором (ID) <%1> не найден").arg(digits),
                                  QStringLiteral("ВНИМАНИЕ!"), MB_OK | MB_ICONINFORMATION);
}

// Looks for the text in the SQL of queries, scripts and messages. The SQL is read from live
// objects, so a temporary one is made for each candidate row and read through its properties.
void TTaskDesignerTree::SearchBySQL(const QString &given)
{
    QString text = given;
    TCreateDialog input(&W.Window(), QStringLiteral("Поиск объекта по SQL тексту"), QStringLiteral("SearchDialog_SQL"));
    input.UpperFirst = false;
    if (text.isNull()) {
        input.Label->SetCaption(QStringLiteral("SQL текст:"));
        if (!input.Execute(false))
            return;
        text = input.Edit->Text();
    }
    TMListView *list = nullptr;
    TMDialog *window = resultWindow(&input, QStringLiteral("ResultDialog_SQL"), 710,
                                    {{QStringLiteral("ID объекта"), 70},
                                     {QStringLiteral("Наименование объекта"), 250},
                                     {QStringLiteral("Атрибут объекта"), 350}},
                                    list);
    const QString wanted = text.toUpper();
    auto has = [&wanted](const QString &sql) { return sql.toUpper().contains(wanted); };
    for (int i = 0; i < Designed.Task()->Objects()->Count(); ++i) {
        TTaskCollectionObject *row = Designed.Task()->Objects()->GetItem(i);
        const int type = row->TypeCode();
        // Rows of other types are passed over before an object is made for them, which would be
        // the costly part.
        if (type != obtDataSet && type != obtSQLScript && type != obtMessages)
            continue;
        // The object has no parent, so the unique_ptr alone owns it and frees it at the end of
        // each turn, also on continue.
        std::unique_ptr<QObject> object(CreateTaskObject(&W.Window(), nullptr, row, TTaskEventSink(), Designed.Task()));
        if (type == obtDataSet) {
            auto *ds = qobject_cast<TTaskDataSet *>(object.get());
            if (!ds) {
                // A row that did not give an object of its type is reported, and the search goes
                // on with the others.
                ShowObjectTypeError(row, W.Host());
                continue;
            }
            if (has(ds->SQLText()))
                AddResultRow(list, row, row->Caption(), QStringLiteral("SQL запрос"));
            // Each place in a field is tested by itself, so one data set can appear several times
            // with the same ID: a match in its query and in one field's default value makes two
            // lines.
            for (int f = 0; f < ds->BaseFields()->Count(); ++f) {
                TTaskField *field = ds->BaseFields()->GetItem(f);
                const QString name = QStringLiteral("%1 - %2").arg(row->Caption(), field->GetDisplayText());
                if (has(field->DefaultSQLText()))
                    AddResultRow(list, row, name, QStringLiteral("Значение по умолчанию"));
                if (has(field->LookupGroup()->LookupSQLText()))
                    AddResultRow(list, row, name, QStringLiteral("Настройки поля в виде списка (Lookup-поля)"));
                if (has(field->LookupGroup()->Editing()->InsertSQLText()))
                    AddResultRow(list, row, name, QStringLiteral("Настройки для добавления новых значений (Lookup-поля)"));
                // The script counts only while the aggregation type is the custom one; text left
                // in it under another type is not listed. The attribute script below depends on
                // the dynamic field type in the same way.
                if (field->AgrOptions()->Type() == agrCustom && has(field->AgrOptions()->SQLScript()))
                    AddResultRow(list, row, name, QStringLiteral("Настройки агрегации"));
                if (field->Type() == tftDynamic && has(field->AttrOptions()->SQLScript()))
                    AddResultRow(list, row, name, QStringLiteral("Настройки атрибутных полей"));
            }
        } else if (auto *script = qobject_cast<TTaskSQLScript *>(object.get())) {
            if (has(script->SQLText()))
                AddResultRow(list, row, row->Caption(), QStringLiteral("SQL скрипт"));
        } else if (auto *messages = qobject_cast<TTaskMessages *>(object.get())) {
            if (has(messages->SQLText()))
                AddResultRow(list, row, row->Caption(), QStringLiteral("SQL скрипт"));
        } else {
            ShowObjectTypeError(row, W.Host());
        }
    }
    if (list->ItemCount() == 0) {
        Application()->MessageBox(QStringLiteral("SQL текст <%1> в объектах не найден").arg(text),
                                  QStringLiteral("ВНИМАНИЕ!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowResults(window, list);
}

// ---- copies and object files

int TTaskDesignerTree::InsertObjects(int parentId, TTaskCollectionObjects *list, bool fromFile)
{
    if (!list || list->Count() == 0)
        return 0;
    // The insertion runs inside PlaceRows, so the task's owner has control before and after the
    // rows are added. The result is the ID of the first new row, or 0 when none was added.
    const int first = Designed.PlaceRows([&] { return InsertObjectRows(Designed.Task()->Objects(), parentId, list, fromFile); });
    if (first == 0)
        return 0;
    W.SelectObject(first);
    return first;
}

void TTaskDesignerTree::CopyObjectUpdate()
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(m_tree ? m_tree->Selected() : nullptr);
    const bool enabled = row && !isFixedObject(row);
    CopyObjectAction->SetEnabled(enabled);
    SaveObjectToFileAction->SetEnabled(enabled);
}

void TTaskDesignerTree::CopyObject()
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(m_tree->Selected());
    if (!row || isFixedObject(row))
        return;
    TTaskCollectionObjects list;
    CollectObjectRows(Designed.Task()->Objects(), row->ID(), &list);
    // The copy goes under the original's own parent, a holder that already has an object of this
    // type.
    InsertObjects(row->FK_ID(), &list, false);
}

void TTaskDesignerTree::SaveObjectToFile()
{
    const TTreeNode *node = m_tree->Selected();
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(node);
    if (!row)
        return;
    // Keeps the last used folder under the window's settings key. Saving and loading use different
    // names in it, so each remembers its own folder.
    TSave save(&W.Window(), W.Window().SaveKind(), W.SettingsKey());
    TSaveDialog dialog(&W.Window());
    dialog.SetFilter(objectFileFilter());
    dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
    dialog.SetDefaultExt(QStringLiteral("okvn"));
    // A slash in a caption would be read as a folder separator: "A/B" is offered as "A_B".
    dialog.SetFileName(QString(node->Text()).replace(u'/', u'_'));
    dialog.SetInitialDir(save.ReadString(QStringLiteral("PathSaveObject"), QDir::currentPath()));
    if (!dialog.Execute())
        return;
    QString fileName = dialog.FileName();
    const bool pack = dialog.FilterIndex() == 2;
    // a name typed without its extension under the archive entry ends in ".gz" alone
    if (pack && !fileName.endsWith(ArchiveFileExt))
        fileName += ArchiveFileExt;
    // The folder is remembered before the file is written, so it is kept even if the writing
    // fails.
    save.WriteString(QStringLiteral("PathSaveObject"), QFileInfo(fileName).absolutePath() + QDir::separator());
    TTaskCollectionObjects list;
    CollectObjectRows(Designed.Task()->Objects(), row->ID(), &list);
    if (list.Count() > 0)
        WriteObjectFile(fileName, &list, pack);
}

void TTaskDesignerTree::LoadObjectFromFile()
{
    TSave save(&W.Window(), W.Window().SaveKind(), W.SettingsKey());
    TOpenDialog dialog(&W.Window());
    dialog.SetFilter(AddAllFilesFilter(objectFileFilter()));
    dialog.SetInitialDir(save.ReadString(QStringLiteral("PathLoadObject"), QDir::currentPath()));
    if (!dialog.Execute())
        return;
    // Remembered before the file is read, so the next attempt starts in the same folder even when
    // this file is refused.
    save.WriteString(QStringLiteral("PathLoadObject"), QFileInfo(dialog.FileName()).absolutePath() + QDir::separator());
    LoadObjectsFrom(dialog.FileName());
}

// Reads the file, has its commands confirmed, settles the target and only then inserts. The task's
// rows are untouched until the last step, so giving up at any earlier one leaves them as they
// were. Returns the first new ID, or 0.
int TTaskDesignerTree::LoadObjectsFrom(const QString &fileName, int target)
{
    TTaskCollectionObjects list;
    try {
        ReadObjectFile(fileName, &list);
    } catch (const EObjectFile &e) {
        Application()->MessageBox(e.Message(), QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return 0;
    }
    // what runs SQL or starts programs is shown before anything is loaded
    const QString commands = ObjectCommandsText(&list, ShownCommandLength);
    // A file with no such commands goes on without a question.
    if (!commands.isEmpty()) {
        TObjectCommandsDialog confirm(nullptr);
        if (!confirm.Execute(commands))
            return 0;
    }
    // A negative target means that the user is to choose; 0 is already a choice, the top level.
    if (target < 0) {
        TLoadObjectDialog places(&W.Window());
        // This node is made without a row, so the handler below reads it as parent 0 and the top
        // level can be chosen like any other place.
        TTreeNode *top = places.TreeFrame->AddChild(nullptr, QStringLiteral("Корневой уровень"));
        top->SetImageIndex(-1);
        top->SetSelectedIndex(-1);
        FillLevel(*Designed.Task()->Objects(), places.TreeFrame, nullptr, 0);
        places.OnChange = [this](TTreeView *tree, int type, bool &allow) {
            const TTaskCollectionObject *row = TDesignerWindow::NodeRow(tree->Selected());
            allow = Designed.CanPlaceUnder(row ? row->ID() : 0, type);
        };
        // The first row's type decides where the file may go; the rows below it follow their
        // parent.
        target = places.Execute(list.GetItem(0)->TypeCode());
        if (target < 0)
            return 0;
    }
    // The insertion can raise the same error as the reading, after the user has chosen a place, so
    // it is caught here as well.
    try {
        return InsertObjects(target, &list, true);
    } catch (const EObjectFile &e) {
        Application()->MessageBox(e.Message(), QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return 0;
    }
}

void TTaskDesignerTree::LinkUpdate()
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(m_tree ? m_tree->Selected() : nullptr);
    // The references are searched for on each update, so the command is offered only when there is
    // something to list.
    LinkAction->SetEnabled(row && Designed.Task() && !Designed.Task()->Objects()->FindReferences(row->ID()).isEmpty());
}

void TTaskDesignerTree::ShowLinks()
{
    const TTaskCollectionObject *row = TDesignerWindow::NodeRow(m_tree->Selected());
    if (!row)
        return;
    TLinksDialog dialog(nullptr);
    // Locating an object selects it in the designer by its ID, the same way the search results do.
    dialog.OnLocate = [this](QObject *, int id) { W.SelectObject(id); };
    dialog.Execute(Designed.Task()->Objects()->FindReferences(row->ID()), Designed.Task()->Objects());
}

void TTaskDesignerTree::ShowOptions()
{
    TTaskOptionsDialog dialog(&W.Window()); // opens over the designer
    dialog.Execute(Designed.Task());
}

void TTaskDesignerTree::ShowImageLists()
{
    TTaskImageListDialog dialog(&W.Window()); // opens over the designer
    dialog.Execute(Designed.Task()->Options()->ImageListItems());
}

} // namespace kv
