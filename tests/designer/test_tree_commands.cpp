// The object tree's commands on the demo task "Заказы" in the designer window, on both engines: what each
// does to the task's rows (order, parents, captions, new rows, change notes), object files written and read
// through the window, and what is refused.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "../common/ModalAnswers.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "designer/DesignedTask.h"
#include "designer/ObjectFiles.h"
#include "designer/Palette.h"
#include "designer/StatusButtonsDialog.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskSwitch.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QMenu>
#include <QTemporaryDir>
#include <memory>

namespace kvtest {

using namespace kv;

namespace {

using TreeCommands = TaskDesignerTest;

// The IDs under a parent, in the order of the rows.
QList<int> childrenOf(TTaskDesignerDialog *d, int parent)
{
    // Only direct children are listed: the task's rows are one flat list in which FK_ID names the
    // parent's ID, and 0 stands for a row at the top level. The list's own order decides the
    // result, so it shows a move among siblings.
    QList<int> out;
    for (int i = 0; i < d->Task()->Objects()->Count(); ++i)
        if (d->Task()->Objects()->GetItem(i)->FK_ID() == parent)
            out << d->Task()->Objects()->GetItem(i)->ID();
    return out;
}

// Walks the whole tree, whatever the depth, and compares the ID of the row behind each node. Nodes
// with no row are passed over. A null result means that no node shows the object, which the test
// of removed rows relies on.
TTreeNode *nodeOf(TTaskDesignerDialog *d, int id)
{
    for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
        if (const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n); row && row->ID() == id)
            return n;
    return nullptr;
}

// Gives 0 when there is no row behind the selection. No object has that ID, so a comparison with a
// real ID then fails instead of crashing.
int selectedId(TTaskDesignerDialog *d)
{
    const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(d->TreeView()->Selected());
    return row ? row->ID() : 0;
}

} // namespace

// Runs a table of commands, each on the demo task with its rows as stored: the second case expects
// 24 before 25 again although the first one swapped them. Apart from the state of the rows, each
// case is held to the exact change notes it adds, so a command that should write none is caught if
// it does.
TEST_P(TreeCommands, MovesDeletesAndRenamesChangeTheRowsAndLeaveNotes)
{
    // The command runs in act, and check looks at the rows and the selection afterwards. The lines
    // in notes are the full list of what the command may add to the change text, in order; an
    // empty list means that nothing may be added.
    struct Case {
        const char *what;
        std::function<void(TTaskDesignerDialog *)> act;
        std::function<void(TTaskDesignerDialog *)> check;
        QStringList notes;
    };
    const std::vector<Case> cases = {
        {"a filter moved up passes its previous sibling",
         [](TTaskDesignerDialog *d) {
             // Object 20 starts with the children 21, 22, 23, 24, 25, 26. Moving 25 up swaps it
             // with 24 only, which gives 21, 22, 23, 25, 24, 26.
             d->SelectObject(25);
             // The actions' Enabled state is worked out by this call for the object selected now,
             // so it has to come after SelectObject and before the state is read.
             d->TreeSide()->MoveActionUpdate();
             EXPECT_TRUE(d->TreeSide()->UpMoveAction->Enabled());
             d->TreeSide()->MoveObject(true);
         },
         [](TTaskDesignerDialog *d) {
             EXPECT_EQ(childrenOf(d, 20), (QList<int>{21, 22, 23, 25, 24, 26}));
             EXPECT_EQ(selectedId(d), 25);
         },
         {"obtFilterComboBox -  [Оплата] (ID: 25) <перемещен>"}},
        {"the first child moved up stays, with its note",
         [](TTaskDesignerDialog *d) {
             d->SelectObject(21);
             d->TreeSide()->MoveActionUpdate();
             EXPECT_FALSE(d->TreeSide()->UpMoveAction->Enabled());
             // MoveObject is called although its action is disabled, which shows that the command
             // itself copes with having no sibling to pass: the order stays, but the note is still
             // written.
             d->TreeSide()->MoveObject(true);
             d->TreeSide()->MoveObject(true); // the same note once
         },
         [](TTaskDesignerDialog *d) { EXPECT_EQ(childrenOf(d, 20), (QList<int>{21, 22, 23, 24, 25, 26})); },
         {"obtAction -  [Печать] (ID: 21) <перемещен>"}},
        {"the last child moved down stays",
         [](TTaskDesignerDialog *d) {
             // The mirror of the case before: 26 has no sibling after it, so the action for moving
             // down is off and the direct call leaves the order alone.
             d->SelectObject(26);
             d->TreeSide()->MoveActionUpdate();
             EXPECT_FALSE(d->TreeSide()->DownMoveAction->Enabled());
             d->TreeSide()->MoveObject(false);
         },
         [](TTaskDesignerDialog *d) { EXPECT_EQ(childrenOf(d, 20), (QList<int>{21, 22, 23, 24, 25, 26})); },
         {"obtFilterDateTime -  [Заказы с] (ID: 26) <перемещен>"}},
        {"the tool bar deleted with its six objects, the data set before it selected",
         [](TTaskDesignerDialog *d) {
             // DeleteObject asks in a modal box, so the answerer has to exist before the call. Its
             // default answer lets the deletion go on; the case after next replaces it with IDNO.
             TMessageBoxAnswerer boxes;
             d->SelectObject(20);
             d->TreeSide()->DeleteActionUpdate();
             EXPECT_TRUE(d->TreeSide()->DeleteAction->Enabled());
             d->TreeSide()->DeleteObject();
             ASSERT_EQ(boxes.Boxes.size(), 1u);
             EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Удалить объект <Фильтры и печать>"));
         },
         [](TTaskDesignerDialog *d) {
             // The children are looked up by ID one by one, because a row left behind with a
             // deleted parent would not show in the tree's structure. The streamed id names the
             // one that survived.
             for (int id : {20, 21, 22, 23, 24, 25, 26})
                 EXPECT_EQ(d->Task()->Objects()->FindByID(id), nullptr) << id;
             EXPECT_EQ(selectedId(d), 2); // the previous sibling: the root's "Данные"
         },
         {}},
        {"a delete answered No keeps everything",
         [](TTaskDesignerDialog *d) {
             TMessageBoxAnswerer boxes;
             // The answer is chosen by a function that gets the box's text. The text is of no
             // interest here, since the deletion raises the one question.
             boxes.Answer = [](const QString &) { return IDNO; };
             d->SelectObject(20);
             d->TreeSide()->DeleteObject();
         },
         [](TTaskDesignerDialog *d) { EXPECT_EQ(childrenOf(d, 20).size(), 6); },
         {}},
        {"the root can be neither moved, deleted nor renamed",
         [](TTaskDesignerDialog *d) {
             d->SelectObject(1);
             d->TreeSide()->MoveActionUpdate();
             d->TreeSide()->DeleteActionUpdate();
             EXPECT_FALSE(d->TreeSide()->UpMoveAction->Enabled());
             EXPECT_FALSE(d->TreeSide()->DownMoveAction->Enabled());
             EXPECT_FALSE(d->TreeSide()->DeleteAction->Enabled());
             // Renaming has no action to disable; whether a node may be edited is asked of this
             // function, which takes the node itself.
             EXPECT_FALSE(TTaskDesignerTree::CanRenameNode(d->TreeView()->Selected()));
         },
         [](TTaskDesignerDialog *d) { EXPECT_EQ(d->Task()->Objects()->FindByID(1)->Caption(), QStringLiteral("Заказы")); },
         {}},
        {"a rename in place changes the caption only",
         [](TTaskDesignerDialog *d) {
             QString text = QStringLiteral("Все заказы");
             // Calls the handler that the tree runs when an in-place edit ends, so no editor has
             // to be opened and typed into.
             d->TreeView()->OnEdited(d->TreeView(), nodeOf(d, 4), text);
         },
         [](TTaskDesignerDialog *d) {
             EXPECT_EQ(d->Task()->Objects()->FindByID(4)->Caption(), QStringLiteral("Все заказы"));
             // The caption lives in the row's own field. The new text must not turn up in the
             // object's stored XML, which holds the object's properties.
             EXPECT_FALSE(d->Task()->Objects()->FindByID(4)->XML().contains(QStringLiteral("Все заказы")));
         },
         {"obtDBGrid -  [Все заказы] (ID: 4) Caption: Заказы -> Все заказы <переименован>"}},
        {"a filter dragged onto the form moves there",
         [](TTaskDesignerDialog *d) {
             // The target comes first and the dragged node second. With 0 as the last argument the
             // object is moved: 24 leaves parent 20 for 9, as the note "20 -> 9" says.
             EXPECT_TRUE(d->TreeSide()->DropTreeNode(nodeOf(d, 9), nodeOf(d, 24), 0));
         },
         [](TTaskDesignerDialog *d) {
             EXPECT_EQ(d->Task()->Objects()->FindByID(24)->FK_ID(), 9);
             EXPECT_EQ(selectedId(d), 24);
         },
         {"obtFilterMonthYear -  [Месяц] (ID: 24) FK_ID: 20 -> 9 <перенесен>"}},
        {"a detail data set dragged and copied onto another data set",
         [](TTaskDesignerDialog *d) {
             // With 1 as the last argument the object is copied. The original 5 stays under 3, and
             // the copy gets the next free ID, 31, under 7.
             EXPECT_TRUE(d->TreeSide()->DropTreeNode(nodeOf(d, 7), nodeOf(d, 5), 1));
         },
         [](TTaskDesignerDialog *d) {
             EXPECT_EQ(childrenOf(d, 7), QList<int>{31});
             EXPECT_EQ(d->Task()->Objects()->FindByID(5)->FK_ID(), 3);
             // Only the start of the copy's caption is compared: the original caption and an
             // opening bracket. What follows the bracket is left open.
             EXPECT_TRUE(d->Task()->Objects()->FindByID(31)->Caption().startsWith(QStringLiteral("Строки заказа (")));
         },
         {}},
        {"a data set dropped on its own detail and a node on its parent do nothing",
         [](TTaskDesignerDialog *d) {
             // The first argument is the object to move and the second its would-be parent. As 5
             // stands under 3, moving 3 there would close a loop of parents with no way up to the
             // root.
             EXPECT_FALSE(d->Designed()->CanMoveUnder(3, 5));
             EXPECT_FALSE(d->TreeSide()->DropTreeNode(nodeOf(d, 5), nodeOf(d, 3), 0));
             // 21 already has 20 as its parent, so the drop has nothing to change and reports
             // false, as a refused one does.
             EXPECT_FALSE(d->TreeSide()->DropTreeNode(nodeOf(d, 20), nodeOf(d, 21), 0));
         },
         [](TTaskDesignerDialog *d) {
             EXPECT_EQ(d->Task()->Objects()->FindByID(3)->FK_ID(), 2);
             EXPECT_EQ(d->Task()->Objects()->FindByID(21)->FK_ID(), 20);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTaskDesignerDialog *d = Designer(TaskID);
        // The change text may hold lines from before the command, so it is taken first and
        // subtracted afterwards.
        const QString before = d->Task()->Options()->GetChangesText();
        c.act(d);
        c.check(d);
        // Lines are subtracted one for one, as removeOne takes out a single occurrence. If the
        // text held a line once before and twice after, one copy remains in notes, so a repeated
        // note is not lost in the comparison.
        QStringList notes = d->Task()->Options()->GetChangesText().split(u'\n', Qt::SkipEmptyParts);
        for (const QString &n : before.split(u'\n', Qt::SkipEmptyParts))
            notes.removeOne(n);
        EXPECT_EQ(notes, c.notes);
    }
}

// The tree follows the task's rows as they come, go and move through the task's owner, with no selection after
// them: the new object's node under its parent, the moved one under its new parent, the removed one gone, the
// selected object still selected.
TEST_P(TreeCommands, TheTreeFollowsTheRowsPlacedMovedAndRemoved)
{
    // This test needs a window that is shown, because the root is selected by a real click on its
    // node.
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), nodeOf(d, 1));
    ASSERT_EQ(selectedId(d), 1);
    // Place, Move and Remove are called on the designed task and not on the tree's side, so any
    // change in the tree must come from its following the rows.
    TTaskCollectionObject *placed = d->Designed()->Place(obtReport, 2, QStringLiteral("Печать по городам"));
    ASSERT_NE(placed, nullptr);
    const int placedId = placed->ID();
    ASSERT_TRUE(d->Designed()->Move(d->Task()->Objects()->FindByID(7), 3, false));
    ASSERT_TRUE(d->Designed()->Remove(8, false));
    // Gives 0 when the object has no node, when its node stands at the top level or when the node
    // above has no row. It can therefore be called while the tree is still catching up.
    auto parentOf = [d](int id) {
        TTreeNode *n = nodeOf(d, id);
        const TTaskCollectionObject *row = n && n->Parent() ? TTaskDesignerDialog::NodeRow(n->Parent()) : nullptr;
        return row ? row->ID() : 0;
    };
    // The tree need not be up to date when the calls return, so both new places are waited for.
    // The checks below come after the wait for the same reason.
    EXPECT_TRUE(WaitFor([&] { return nodeOf(d, placedId) && parentOf(placedId) == 2 && parentOf(7) == 3; }))
        << "placed under " << parentOf(placedId) << ", moved under " << parentOf(7);
    EXPECT_EQ(nodeOf(d, 8), nullptr);
    EXPECT_EQ(nodeOf(d, placedId)->Text(), QStringLiteral("Печать по городам"));
    EXPECT_EQ(selectedId(d), 1);
    // Finding nodes by ID would not reveal a second node for the same object, such as one left at
    // the old place after a move. Counting all nodes against all rows does.
    int nodes = 0;
    for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
        ++nodes;
    EXPECT_EQ(nodes, d->Task()->Objects()->Count()) << "one node a row";
}

// DropPaletteObject returns the new object's ID, or 0 when nothing was made. A null target node
// stands for the top level.
TEST_P(TreeCommands, PaletteDropsMakeRowsWhereThePlacementRuleAllows)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    const int next = d->Task()->Objects()->GetNextID(); // 31
    // a data set may not stand under a report: nothing is made
    EXPECT_EQ(d->TreeSide()->DropPaletteObject(nodeOf(d, 8), obtDataSet, QStringLiteral("Лишний")), 0);
    // A refused drop must not use up an ID either: the next free one is still the same.
    EXPECT_EQ(d->Task()->Objects()->GetNextID(), next);
    // a form at the top level comes with its data container
    const int form = d->TreeSide()->DropPaletteObject(nullptr, obtForm, QStringLiteral("Карточка"));
    // The form takes the free ID noted at the start. The checks stop here on failure, since the
    // lines below look the form up by this ID and use the row found.
    ASSERT_EQ(form, next);
    EXPECT_EQ(d->Task()->Objects()->FindByID(form)->FK_ID(), 0);
    ASSERT_EQ(childrenOf(d, form).size(), 1);
    EXPECT_EQ(d->Task()->Objects()->FindByID(childrenOf(d, form)[0])->TypeCode(), obtContainer);
    EXPECT_EQ(d->Task()->Objects()->FindByID(childrenOf(d, form)[0])->Caption(), QStringLiteral("Данные"));
    // Although the drop made two rows, the selection goes to the form that was asked for and not
    // to the container that came with it.
    EXPECT_EQ(selectedId(d), form);
    // a data set into the form's container, its text of its class
    const int container = childrenOf(d, form)[0];
    const int ds = d->TreeSide()->DropPaletteObject(nodeOf(d, container), obtDataSet, QStringLiteral("Клиенты"));
    ASSERT_GT(ds, 0);
    EXPECT_TRUE(d->Task()->Objects()->FindByID(ds)->XML().startsWith(QStringLiteral("<TTaskDataSet>")));
    // a status bar: cancelled buttons cancel the bar; OK brings the bar and its eight buttons
    {
        // The buttons' dialog is modal and opens inside the drop, so the watcher that clicks in it
        // has to be in place first. The block ends its life before the next watcher takes over.
        TShownWatcher<TStatusBarButtonDialog> cancel([](TStatusBarButtonDialog *s) { s->CancelButton->Click(); });
        EXPECT_EQ(d->TreeSide()->DropPaletteObject(nodeOf(d, form), obtStatusBar, QStringLiteral("Строка")), 0);
    }
    // Counted after the cancelled drop, so that the difference at the end belongs to the accepted
    // one alone.
    const int beforeBar = d->Task()->Objects()->Count();
    {
        TShownWatcher<TStatusBarButtonDialog> ok([](TStatusBarButtonDialog *s) { s->OKButton->Click(); });
        const int bar = d->TreeSide()->DropPaletteObject(nodeOf(d, form), obtStatusBar, QStringLiteral("Строка"));
        ASSERT_GT(bar, 0);
        EXPECT_EQ(d->Task()->Objects()->FindByID(bar)->TypeCode(), obtStatusBar);
        EXPECT_EQ(childrenOf(d, bar).size(), 7); // "Отменить" stands under "Сохранить"
    }
    // Nine rows are the bar itself, its seven direct children and the eighth button, which stands
    // one level lower: 1 + 7 + 1.
    EXPECT_EQ(d->Task()->Objects()->Count(), beforeBar + 9);
}

// A drop only writes rows, so the starting items are checked by building live objects from those
// rows with CreateTaskObject and counting what their Items hold.
TEST_P(TreeCommands, APlacedSwitchAndPropertyChangeStartWithTheirFirstItems)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    const int form = d->TreeSide()->DropPaletteObject(nullptr, obtForm, QStringLiteral("Карточка"));
    ASSERT_GT(form, 0);
    // The switch and the property change go into the data container that came with the form, not
    // onto the form itself.
    const int container = childrenOf(d, form)[0];
    const int sw = d->TreeSide()->DropPaletteObject(nodeOf(d, container), obtSwitch, QStringLiteral("Выбор"));
    const int change = d->TreeSide()->DropPaletteObject(nodeOf(d, container), obtChangeProp, QStringLiteral("Смена"));
    // Both IDs are checked before use, because a refused drop would give 0 and the factory would
    // be handed a row that does not exist.
    ASSERT_GT(sw, 0);
    ASSERT_GT(change, 0);
    // what the rows keep is read back as the runner would make the objects
    std::unique_ptr<QObject> madeSwitch(
        CreateTaskObject(nullptr, nullptr, d->Task()->Objects()->FindByID(sw), TTaskEventSink(), d->Task()));
    // The factory returns a plain QObject. The cast gives null if the row's type led to another
    // class, and the assertion after it stops the test before Items is reached.
    auto *switchObject = qobject_cast<TTaskSwitch *>(madeSwitch.get());
    ASSERT_TRUE(switchObject);
    ASSERT_EQ(switchObject->Items()->Count(), 2);
    // The switch starts with a group first and then one condition, whose operation is "if".
    EXPECT_EQ(switchObject->Items()->GetItem(0)->Type(), sitGroup);
    EXPECT_EQ(switchObject->Items()->GetItem(1)->Type(), sitCondition);
    EXPECT_EQ(switchObject->Items()->GetItem(1)->Operation(), otIf);
    std::unique_ptr<QObject> madeChange(
        CreateTaskObject(nullptr, nullptr, d->Task()->Objects()->FindByID(change), TTaskEventSink(), d->Task()));
    auto *changeObject = qobject_cast<TTaskChangeProp *>(madeChange.get());
    ASSERT_TRUE(changeObject);
    EXPECT_EQ(changeObject->Items()->Count(), 1);
}

// The ID search as the user runs it: the tool bar's search button, "Идентификатор (ID)" in its menu, the number
// typed, OK. A number past any object's ID, however long, is an object not found, said in Russian.
// A control placed by a click on a form's node in the tree stands there to be seen, at the size its class gives
// it, as one placed by a click on the form's surface: never of no height or width.
TEST_P(TreeCommands, AControlPlacedOnAFormNodeHasASize)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    const int form = d->TreeSide()->DropPaletteObject(nullptr, obtForm, QStringLiteral("Карточка"));
    ASSERT_GT(form, 0);
    // Several kinds of control are tried on the same form, and the trace names the type's number
    // when one of them fails.
    for (const int type : {int(obtDBInspector), int(obtDBGrid), int(obtPanel), int(obtDBEdit), int(obtButton)}) {
        SCOPED_TRACE(type);
        const int id = d->TreeSide()->DropPaletteObject(nodeOf(d, form), type, QStringLiteral("Поле %1").arg(type));
        ASSERT_GT(id, 0);
        const QString xml = d->Task()->Objects()->FindByID(id)->XML();
        // the control's own size, one level in (a part's own, as an edit's list's, may be 0)
        EXPECT_FALSE(xml.contains(QStringLiteral("\n\t<Height>0</Height>"))) << xml.toStdString();
        EXPECT_FALSE(xml.contains(QStringLiteral("\n\t<Width>0</Width>"))) << xml.toStdString();
    }
}

// Goes the whole way from the mouse click to the message. The menu, the input of the number and
// the message box open one inside another during that click, so everything that answers them is
// set up beforehand.
TEST_P(TreeCommands, AnIdSearchOfAnyLengthAnswersInRussian)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    TToolButton *search = nullptr;
    // The button is recognised by its hint, so changing the hint's text breaks this search and
    // stops the test at the assertion.
    for (TToolButton *b : d->LeftToolBar()->Widget()->findChildren<TToolButton *>())
        if (b->Hint() == QStringLiteral("Поиск объекта по ..."))
            search = b;
    ASSERT_NE(search, nullptr);
    struct Case {
        QString typed, said;
        int selected;
    };
    // The lengths cross the limits of the number types: 2147483648 is one more than a signed
    // 32-bit integer holds, and the thirty-digit number is beyond 64 bits too. 26 is searched for
    // between the failures to move the selection off object 1; otherwise a failed search that left
    // the selection alone would pass.
    const Case cases[] = {
        // found: selected; not found: the first object is selected, as for any ID no object has
        {QStringLiteral("26"), QString(), 26},
        {QStringLiteral("99"), QStringLiteral("Объект с идентификатором (ID) <99> не найден"), 1},
        {QStringLiteral("26"), QString(), 26},
        {QStringLiteral("2147483648"), QStringLiteral("Объект с идентификатором (ID) <2147483648> не найден"), 1},
        {QStringLiteral("26"), QString(), 26},
        {QStringLiteral("99999999999"), QStringLiteral("Объект с идентификатором (ID) <99999999999> не найден"), 1},
        {QStringLiteral("123456789012345678901234567890"),
         QStringLiteral("Объект с идентификатором (ID) <123456789012345678901234567890> не найден"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TMessageBoxAnswerer boxes;
        // Supplies the typed number to the input dialog and records the dialog's caption, which is
        // compared below to prove that the right question was asked, and once only.
        TNameAnswers names({c.typed});
        // the menu's item chosen by the keyboard
        TShownWatcher<QMenu> menu([](QMenu *m) {
            // Menu texts may carry an ampersand for the shortcut letter, so it is taken out of a
            // copy of the text before comparing. Return then triggers whichever action was made
            // active.
            for (QAction *a : m->actions())
                if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Идентификатор (ID)"))
                    m->setActiveAction(a);
            QTest::keyClick(m, Qt::Key_Return);
        });
        const QRect arrow = search->rect();
        // The click lands three pixels inside the right edge, on the part of the button that opens
        // the menu, and halfway down.
        QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, QPoint(arrow.right() - 3, arrow.center().y()));
        QApplication::processEvents();
        ASSERT_EQ(names.Captions, QStringList{QStringLiteral("Поиск объекта по идентификатору (ID)")});
        // A successful search must be silent: any box at all is a failure.
        if (c.said.isEmpty())
            EXPECT_TRUE(boxes.Boxes.empty());
        else {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].text, c.said);
        }
        EXPECT_EQ(selectedId(d), c.selected);
    }
}

// Calls the searches directly, without menu or input dialog, and reads their result windows while
// these are open.
TEST_P(TreeCommands, SearchesFindByNameIdAndSqlText)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    TMessageBoxAnswerer boxes;
    d->TreeSide()->SearchByID(QStringLiteral("99"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Объект с идентификатором (ID) <99> не найден"));
    d->TreeSide()->SearchByID(QStringLiteral("26"));
    EXPECT_EQ(selectedId(d), 26);
    // four letters from the middle of a caption, any case; the result window's first row is taken
    QStringList found;
    {
        // TMDialog is a general window class, so the handler goes by the window's name and leaves
        // any other alone. The list is read before OK is clicked, while the window still exists.
        TShownWatcher<TMDialog> results([&found](TMDialog *w) {
            if (w->Name() != QStringLiteral("ResultDialog_NAME"))
                return;
            auto *list = dynamic_cast<TListView *>(w->FindComponent(QStringLiteral("ListView")));
            for (int i = 0; list && i < list->ItemCount(); ++i)
                found << list->Items(i)->Caption();
            w->OKButton->Click();
        });
        d->TreeSide()->SearchByName(QStringLiteral("еЧаТ"));
    }
    // The IDs come in the order of text and not of number, so "20" stands before "8". As OK takes
    // the first row, 20 ends up selected.
    EXPECT_EQ(found, (QStringList{"20", "21", "22", "8", "9"}));
    EXPECT_EQ(selectedId(d), 20);
    QStringList attributes;
    {
        TShownWatcher<TMDialog> results([&attributes](TMDialog *w) {
            if (w->Name() != QStringLiteral("ResultDialog_SQL"))
                return;
            auto *list = dynamic_cast<TListView *>(w->FindComponent(QStringLiteral("ListView")));
            // Joins the object's ID with the second sub-item, the name of the attribute in which
            // the text was found. Object 5 thus gives "5 SQL запрос".
            for (int i = 0; list && i < list->ItemCount(); ++i)
                attributes << list->Items(i)->Caption() + u' ' + list->Items(i)->SubItems().value(1);
            w->CancelButton->Click();
        });
        d->TreeSide()->SearchBySQL(QStringLiteral("demo_order_lines"));
    }
    EXPECT_FALSE(attributes.isEmpty());
    EXPECT_TRUE(attributes.contains(QStringLiteral("5 SQL запрос")));
    // The box about ID 99 is still recorded in this answerer. Without clearing it, the count of
    // one below would fail.
    boxes.Boxes.clear();
    d->TreeSide()->SearchBySQL(QStringLiteral("no such text anywhere"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("SQL текст <no such text anywhere> в объектах не найден"));
}

// One designer writes a data set and its detail to a file, and another reads it three times: under
// a parent that is refused, under one that fits, and with the SQL confirmation declined.
TEST_P(TreeCommands, ObjectFilesGoFromOneTaskIntoAnotherThroughTheWindow)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Заказы.okvn.gz"));
    {
        // The writing window lives in its own block and is gone before the file is read, so
        // nothing but the file can carry the objects over.
        TTaskDesignerDialog d1(nullptr, &Host);
        ASSERT_TRUE(d1.LoadTask(TaskID, false));
        d1.SelectObject(3);
        d1.TreeSide()->CopyObjectUpdate();
        EXPECT_TRUE(d1.TreeSide()->SaveObjectToFileAction->Enabled());
        // The file dialog opens inside SaveObjectToFile, so its answer, the path in the temporary
        // folder, is prepared before the call.
        TFileDialogAnswerer answer(file, 2);
        d1.TreeSide()->SaveObjectToFile();
    }
    ASSERT_TRUE(QFile::exists(file));
    TTaskDesignerDialog *d = Designer(TaskID);
    // the data set may not stand on the root: refused with its reason, nothing inserted
    const int count = d->Task()->Objects()->Count();
    {
        TMessageBoxAnswerer boxes; // the SQL texts are confirmed, the refusal read
        QString listed;
        // The SQL texts are shown for confirmation during loading. The handler copies the memo's
        // text before clicking OK, since the dialog is not there to be read afterwards.
        TShownWatcher<TObjectCommandsDialog> confirm([&](TObjectCommandsDialog *c) {
            listed = c->Memo->Text();
            c->OKButton->Click();
        });
        EXPECT_EQ(d->TreeSide()->LoadObjectsFrom(file, 1), 0);
        EXPECT_TRUE(listed.contains(QStringLiteral("SQLText"))) << listed.toStdString();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_TRUE(boxes.Boxes[0].text.contains(QStringLiteral("нельзя поместить"))) << boxes.Boxes[0].text.toStdString();
    }
    // The refusal comes after the user has confirmed the texts, so it is worth checking that no
    // part of the file was inserted by then.
    EXPECT_EQ(d->Task()->Objects()->Count(), count);
    // a data module at the top level takes it; the detail's link to its master is the copy's
    const int module = d->TreeSide()->DropPaletteObject(nullptr, obtModule, QStringLiteral("Модуль"));
    ASSERT_GT(module, 0);
    int first = 0;
    {
        TShownWatcher<TObjectCommandsDialog> confirm([](TObjectCommandsDialog *c) { c->OKButton->Click(); });
        first = d->TreeSide()->LoadObjectsFrom(file, module);
    }
    // The copies are numbered on from the module: the data set gets module + 1 and its detail
    // module + 2. The detail's parent is the new data set, not the ID 3 it had when saved.
    ASSERT_EQ(first, module + 1);
    EXPECT_EQ(d->Task()->Objects()->FindByID(first)->FK_ID(), module);
    EXPECT_EQ(d->Task()->Objects()->FindByID(first + 1)->FK_ID(), first);
    EXPECT_EQ(selectedId(d), first);
    // declining the SQL texts loads nothing
    {
        // The module is the parent that was accepted just before, so a result of 0 here can come
        // from the declined dialog alone.
        TShownWatcher<TObjectCommandsDialog> decline([](TObjectCommandsDialog *c) { c->CancelButton->Click(); });
        const int before = d->Task()->Objects()->Count();
        EXPECT_EQ(d->TreeSide()->LoadObjectsFrom(file, module), 0);
        EXPECT_EQ(d->Task()->Objects()->Count(), before);
    }
}

// Parameterised tests run only once they are instantiated; this makes a set of the tests above for
// the database engines.
KV_DB_TEST_ENGINES(TreeCommands);

} // namespace kvtest
