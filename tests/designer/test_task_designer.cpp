// The task designer window on both engines: opening a task (tree, centre, inspector), a new task's two
// objects, a caption edited in the inspector and saved with a comment, cancelling, and the save's
// guards (another designer's save in between, a failing save, a save without a change).
#include "TaskDesignerEnv.h"
#include "DesignerAnswers.h"
#include "SideToolBars.h"

#include "components/BaseControls.h"
#include "components/Label3D.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "foundation/OracleQuery.h"
#include "components/TreeViews.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/DesignFrame.h"
#include "designer/Palette.h"
#include "designer/SavedMeanwhileDialog.h"
#include "designer/DesignerGroup.h"
#include "designer/DomainDesigner.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"
#include "tests/common/ModalAnswers.h"

#include <QTest>

using namespace kv;
using kvtest::TaskDesignerTest;
using kvtest::TCommentAnswer;
using kvtest::TTestHost;
using kvtest::Exec;
using kvtest::ExpectSideBarsShowTheirButtonsWhole;

namespace {

// Opens designer windows on a stored task, edits them through the tree and the inspector, ends
// them by saving or cancelling, and reads the database back to see what was written. An edit goes
// from the inspector into the row's XML inside the window's task, and reaches the script table by
// a save. ShowModal blocks, so whatever clicks in the window or its dialogs is set up before it.
// Message boxes are answered from Host.Answers and recorded in Host.Boxes. Most edits rename row
// 21, the "Печать" action; RowIndex finds the inspector row to edit and gives -1 when the name is
// not listed.
int RowIndex(TClassInspector *inspector, const QString &name)
{
    for (int i = 0; i < inspector->Count(); ++i)
        if (inspector->GetName(i) == name)
            return i;
    return -1;
}

} // namespace

// Adds nothing to its base; it gives these tests a suite of their own, which the last line of the
// file sets up for the engines.
class TaskDesigner : public TaskDesignerTest {};

TEST_P(TaskDesigner, OpensTheTaskWithItsTreeTheRootInTheInspectorOnTheWindowsTask)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    EXPECT_EQ(d->Caption(), QStringLiteral(" Дизайнер задачи - Заказы  [ID: %1] [TAG_ID: %2]").arg(TaskID).arg(d->Task()->TagID()));
    EXPECT_EQ(d->ClassInspector()->Task(), d->Task()) << "the task editors read the window's own task";
    // One node for each row of the task: none left out, none shown twice.
    EXPECT_EQ(d->TreeView()->NodeCount(), d->Task()->Objects()->Count());
    // the tree follows the rows' parents: the tool bar's action under the tool bar
    TTreeNode *action = NodeOf(d, 21);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Text(), QStringLiteral("Печать"));
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(action->Parent())->ID(), 20);
    EXPECT_EQ(d->TreeView()->GetFirstNode()->ImageIndex(), 231) << "the root's picture";
    // nothing remembered: the first node, the root, is selected and inspected
    ASSERT_NE(d->TreeView()->Selected(), nullptr);
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(d->TreeView()->Selected())->ID(), 1);
    EXPECT_EQ(d->Centre().EditorRootID(), 1);
    // the root on the design surface in the centre, its live object inspected; the palette's five pages above
    auto *frame = qobject_cast<TDesignFrame *>(d->Centre().Editor());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Name(), QStringLiteral("DesignFrame"));
    ASSERT_NE(d->Centre().DesignRoot(), nullptr);
    // Objects() leads from a live object on the surface back to its row, here from the design root
    // to row 1.
    EXPECT_EQ(d->Centre().Objects().at(d->Centre().DesignRoot()->Self())->ID(), 1);
    EXPECT_EQ(d->InspectedObject(), d->Centre().DesignRoot()->Self());
    EXPECT_EQ(d->PaletteTab()->PageCount(), 5);
    EXPECT_GE(RowIndex(d->ClassInspector(), QStringLiteral("Width")), 0);
    EXPECT_EQ(d->ObjectLabel()->Caption(), QStringLiteral("Заказы  (%1)   [ID: 1]").arg(d->Task()->Objects()->FindByID(1)->GetClassName()));
    // Building the surface and filling the inspector both set properties, and none of that may
    // count as an edit.
    EXPECT_FALSE(d->Modified) << "opening changes nothing";
    EXPECT_EQ(d->ModifiedLabel()->Caption(), QString());

    // the selection is remembered per task and taken at the next opening
    d->TreeView()->SetSelected(action);
    // The caption is cut at runs of three spaces. In "Заказы  (...)   [ID: 1]" the two spaces
    // before the class do not cut, so part 0 is name and class and part 1 is "[ID: 1]".
    EXPECT_EQ(d->ObjectLabel()->Caption().section(QStringLiteral("   "), 1), QStringLiteral("[ID: 21]"));
    // The first window is gone before the next one opens, so the selection found there cannot come
    // from a window still alive.
    Free(d);
    TTaskDesignerDialog *again = Designer(TaskID);
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(again->TreeView()->Selected())->ID(), 21);
}

// Two designer windows open at once, each on its own task: the grid of each offers the data sets of its own
// task, whichever window was opened last, and the options window of one task offers that task's objects.
TEST_P(TaskDesigner, TwoWindowsOnTwoTasksEachOfferTheirOwnObjects)
{
    const QString otherID = kv::InsertTreeNode(QStringLiteral("Клиенты"), 3, DomainID, Admin.get(), 0, 20001, true);
    kv::InsertTaskScript(otherID, kvtest::DemoTaskText(QStringLiteral("Клиенты")), Admin.get());
    // Committed so that the second task is stored before any window opens on it.
    Admin->Commit();
    TTaskDesignerDialog *first = Designer(TaskID);
    TTaskDesignerDialog *second = Designer(otherID);
    ASSERT_NE(first->Task(), second->Task());

    // what the inspector's drop-down of the grid's data set lists, as (ID, text) pairs
    const auto offered = [this](TTaskDesignerDialog *d) {
        QList<QPair<int, QString>> entries;
        TTaskCollectionObject *grid = FirstOfType(d, obtDBGrid);
        // The lambda returns a value, so a fatal ASSERT cannot be used in it. The EXPECT reports
        // the failure and the plain return after it avoids the null; the negative row below is
        // handled the same way.
        EXPECT_NE(grid, nullptr);
        if (!grid)
            return entries;
        // Selecting the grid brings it into the inspector, so this has to come before the property
        // is looked up by its path.
        d->TreeView()->SetSelected(NodeOf(d, grid->ID()));
        const int row = d->ClassInspector()->IndexOfPath(QStringLiteral("DataSetID"));
        EXPECT_GE(row, 0);
        if (row < 0)
            return entries;
        TMPropertyEditor *editor = d->ClassInspector()->GetItem(row)->Editor.get();
        // Fills Values anew on every call, which is why calling the lambda again for the first
        // window is a real check and not a look at an old list.
        editor->GetValues();
        for (int i = 0; i < editor->Values->Count(); ++i)
            entries.append({int(editor->Values->ObjectInt(i)), editor->Values->Get(i)});
        // Pairs sort by ID first and then by text. The expected list is sorted the same way, so
        // the two can be compared whole.
        std::sort(entries.begin(), entries.end()); // the list keeps its own order
        return entries;
    };
    // "(None)" and the data sets of the window's own task
    const auto dataSetsOf = [](TTask *task) {
        // "(None)" goes with ID 0, the value of a grid without a data set.
        QList<QPair<int, QString>> entries{{0, QStringLiteral("(None)")}};
        QStringList shown;
        for (int i = 0; i < task->Objects()->Count(); ++i)
            if (const TTaskCollectionObject *r = task->Objects()->GetItem(i); r->TypeCode() == obtDataSet) {
                // The captions collected so far are handed over with the call, so the rows have to
                // be walked in the task's order; last() is the caption just added.
                shown << task->Objects()->GetObjectCaption(r->ID(), &shown);
                entries.append({r->ID(), shown.last()});
            }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const auto ownFirst = dataSetsOf(first->Task());
    const auto ownSecond = dataSetsOf(second->Task());
    // If both tasks had the same data sets, a window offering the other task's list would pass
    // unnoticed.
    ASSERT_NE(ownFirst, ownSecond) << "the two tasks must differ for the test to tell them apart";
    EXPECT_EQ(offered(first), ownFirst) << "the window opened first";
    EXPECT_EQ(offered(second), ownSecond);
    // Asked again because reading the second window in between must not have turned the first one
    // to the second task.
    EXPECT_EQ(offered(first), ownFirst) << "back in the first window";

    // the options window of the second task, open beside the first designer, carries the second task
    int optionsShown = 0;
    {
        // Set up before Execute, which comes back once the dialog is closed; the click on OK
        // closes it. The counter shows that the checks in here ran at all, since without a dialog
        // they would be skipped in silence.
        kvtest::TShownWatcher<TTaskOptionsDialog> watch([&](TTaskOptionsDialog *o) {
            ++optionsShown;
            EXPECT_EQ(o->ClassInspector->Task(), second->Task());
            EXPECT_EQ(first->ClassInspector()->Task(), first->Task());
            o->OKButton->Click();
        });
        second->TreeSide()->OptionsAction->Execute();
    }
    EXPECT_EQ(optionsShown, 1);
    EXPECT_EQ(offered(first), ownFirst);
}

TEST_P(TaskDesigner, ANewTaskStartsWithItsMainFormAndDataAndIsChanged)
{
    const QString id = InsertTreeNode(QStringLiteral("Новая"), 3, DomainID, Admin.get(), 0, 20001, true);
    // The node was inserted without a script, so there is no text to load, and true asks for a new
    // task.
    TTaskDesignerDialog *d = Designer(id, true);
    TTaskCollectionObjects *rows = d->Task()->Objects();
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->GetItem(0)->ID(), 1);
    EXPECT_EQ(rows->GetItem(0)->TypeCode(), int(obtRoot));
    EXPECT_EQ(rows->GetItem(0)->Caption(), QStringLiteral("Главная форма"));
    EXPECT_FALSE(rows->GetItem(0)->XML().isEmpty());
    EXPECT_EQ(rows->GetItem(1)->ID(), 2);
    EXPECT_EQ(rows->GetItem(1)->FK_ID(), 1);
    EXPECT_EQ(rows->GetItem(1)->TypeCode(), int(obtContainer));
    EXPECT_EQ(rows->GetItem(1)->Caption(), QStringLiteral("Данные"));
    EXPECT_TRUE(d->Modified) << "the main form's text is a change";
    // The number in the bracket is left open here; the next test pins it to 1 for a single edited
    // row.
    EXPECT_TRUE(d->ModifiedLabel()->Caption().startsWith(QStringLiteral("Внесены изменения (")));

    // the container's objects are edited in the group: its tree shown, the container in the inspector
    d->TreeView()->SetSelected(NodeOf(d, 2));
    // A group exists while the container is selected and is gone once the root is, so it has to be
    // asked for anew after each selection.
    auto *group = d->Group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Name(), QStringLiteral("TaskGroup"));
    EXPECT_TRUE(group->TreeObject->Visible());
    EXPECT_EQ(d->Centre().EditorRootID(), 2);
    d->TreeView()->SetSelected(NodeOf(d, 1));
    EXPECT_EQ(d->Group(), nullptr) << "the root is not edited in a group";
    // The tree node was never committed, so this takes it away again.
    Admin->Rollback();
}

TEST_P(TaskDesigner, ACaptionEditedInTheInspectorIsSavedWithACommentKeepingThePreviousVersion)
{
    const QString before = CurrentText();
    TTaskDesignerDialog *d = Designer(TaskID);
    // Read before the save, which raises the version in the window's own task.
    const int version = d->Task()->Options()->Version();
    d->TreeView()->SetSelected(NodeOf(d, 21));
    const int row = RowIndex(d->ClassInspector(), QStringLiteral("Caption"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(d->ClassInspector()->GetValue(row), QStringLiteral("Печать"));
    ASSERT_TRUE(d->ClassInspector()->SetValue(row, QStringLiteral("Печать заказов")));
    EXPECT_TRUE(d->Task()->Objects()->FindByID(21)->XML().contains(QStringLiteral("Печать заказов")))
        << "the inspector's edit is written into the row";
    // Caption and XML both changed, but the label counts rows, so one edited row gives 1.
    EXPECT_EQ(d->ModifiedLabel()->Caption(), QStringLiteral("Внесены изменения (1)")) << d->Task()->Objects()->GetChangesText().toStdString();
    EXPECT_FALSE(d->ModifiedLabel()->Hint().isEmpty());

    TCommentAnswer answer;
    answer.Text = QStringLiteral("Подпись кнопки печати");
    answer.Keep = true;
    // true presses the save, false in the cancel test closes without saving. The lambda is for a
    // window that stays open after that: it queues the answer to the question asked when the
    // window is closed next. It must exist before ShowModal, which does not return until the
    // window closes.
    kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
    EXPECT_TRUE(d->ShowModal() == mrOk);
    EXPECT_EQ(answer.Shown, 1);
    EXPECT_TRUE(answer.SeenTitle.contains(QStringLiteral("<Заказы  [ID: %1]").arg(TaskID)));
    EXPECT_EQ(answer.SeenCaption, QStringLiteral("Описание изменений")) << "the window says what it asks for";
    // the description's line is left empty for the user (its hint is grey, not text to select away)
    EXPECT_TRUE(answer.SeenMemo.startsWith(QStringLiteral("\n\n[список измененных объектов]\n\n"))) << answer.SeenMemo.toStdString();
    // The save has committed, so no transaction may be left on the caller's session.
    EXPECT_FALSE(Admin->InTransaction());

    // The stored text is loaded into a fresh task, so the checks see what the database holds and
    // not what the window has in memory. It has no owner and is freed by hand.
    auto *stored = Create<TTask>(nullptr);
    stored->LoadFromText(CurrentText());
    EXPECT_TRUE(stored->Objects()->FindByID(21)->XML().contains(QStringLiteral("Печать заказов")));
    EXPECT_EQ(stored->Options()->Version(), version + 1);
    EXPECT_EQ(stored->Options()->Comment(), QStringLiteral("Подпись кнопки печати"));
    Free(stored);
    EXPECT_EQ(HistoryRows(), 1) << "the previous version kept";
    // The kept version is the row with date_history filled; the current text is the one without
    // it.
    TOQuery old(QStringLiteral("select script from kv.script where date_history is not null and list_id = ") + TaskID, Admin.get());
    old.GetQuery()->Execute();
    EXPECT_TRUE(QString::fromUtf8(old.GetQuery()->FieldAsBytes(0)).contains(QStringLiteral("Печать")));
    EXPECT_NE(before, CurrentText());
}

TEST_P(TaskDesigner, CancelAsksAndUndoesOnlyTheDesignersWork)
{
    // the caller's own uncommitted row stays the caller's
    const QString folder = InsertTreeNode(QStringLiteral("Папка"), 2, DomainID, Admin.get(), 0, 20001, true);
    // Taken after the uncommitted folder row was inserted, so the window opens inside a
    // transaction that is already running.
    const QString before = CurrentText();
    TTaskDesignerDialog *d = Designer(TaskID);
    d->TreeView()->SetSelected(NodeOf(d, 21));
    ASSERT_TRUE(d->ClassInspector()->SetValue(RowIndex(d->ClassInspector(), QStringLiteral("Caption")), QStringLiteral("Другое")));
    // The answer is the one given to "close without saving?". Cancel leaves the window open and
    // the helper has to close it, OK closes it at once.
    struct Case {
        int answer;
        bool closes;
    } cases[] = {{mrCancel, false}, {mrOk, true}};
    // The same window is shown twice. The edit survives the first round, so the second one asks
    // again.
    for (const Case &c : cases) {
        Host.Boxes.clear();
        // The queue starts with the answer of this case. In the mrCancel round the helper adds
        // mrOk for the second question, which makes two boxes; in the mrOk round there is one.
        Host.Answers = {c.answer};
        TCommentAnswer none;
        kvtest::TDesignerAnswerer click(none, false, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(d->ShowModal(), mrCancel);
        ASSERT_EQ(Host.Boxes.size(), c.closes ? 1 : 2) << "a window left open is closed by the user";
        EXPECT_EQ(none.LeftOpen, c.closes ? 0 : 1);
        EXPECT_EQ(Host.Boxes[0].Text, QStringLiteral("Закрыть окно без сохранения изменений ?"));
        EXPECT_EQ(Host.Boxes[0].Caption, QStringLiteral("ВНИМАНИЕ!"));
        EXPECT_EQ(Host.Boxes[0].Buttons, TBoxButtons::OkCancel);
        // The comment window belongs to saving and must not come up on a cancel.
        EXPECT_EQ(none.Shown, 0);
    }
    EXPECT_EQ(CurrentText(), before);
    // Undoing the designer's work by a full rollback would have ended this transaction and taken
    // the folder row with it; the count below finds the row still there.
    EXPECT_TRUE(Admin->InTransaction()) << "the caller's work is left to the caller";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list where id = ") + folder), 1);
    Admin->Rollback();
}

TEST_P(TaskDesigner, ASaveWithoutAChangeWritesNoVersion)
{
    const QString before = CurrentText();
    TTaskDesignerDialog *d = Designer(TaskID);
    TCommentAnswer answer;
    kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
    // The result is mrOk as for a real save, so a caller cannot tell from it whether anything was
    // written; the stored text and the history rows show that nothing was.
    EXPECT_EQ(d->ShowModal(), mrOk);
    EXPECT_EQ(answer.Shown, 0) << "nothing to describe";
    EXPECT_EQ(CurrentText(), before);
    EXPECT_EQ(HistoryRows(), 0);
}

// What the window shows beside the tree: the command column whole (every command reachable), the same commands
// under the right button, and a drag of the tree pane's bar is no change of the task however wide the root
// stands on the surface.
TEST_P(TaskDesigner, TheCommandsStandWholeAndADragOfThePanesBarIsNoChange)
{
    const QString before = CurrentText();
    TTaskDesignerDialog *d = Designer(TaskID);
    d->Show();
    QApplication::processEvents();
    EXPECT_EQ(ExpectSideBarsShowTheirButtonsWhole(d->Widget()), 1);
    ASSERT_EQ(d->LeftToolBar()->Align(), alLeft);
    int commands = 0;
    for (int i = 0; i < d->LeftToolBar()->ButtonCount(); ++i)
        if (TToolButton *b = d->LeftToolBar()->Buttons(i); b->Style() != tbsSeparator && b->Style() != tbsDivider) {
            ++commands;
            EXPECT_LE(b->geometry().bottom(), d->LeftToolBar()->height()) << b->Hint().toStdString();
        }
    // A command added to the column has to raise this number. The menu check below goes by action
    // name and does not count.
    EXPECT_EQ(commands, 11);
    // from the top as the commands go: the moves first, "Обновить XML" last
    EXPECT_EQ(d->LeftToolBar()->RowOrder().first()->Action(), d->TreeSide()->UpMoveAction);
    EXPECT_EQ(d->LeftToolBar()->RowOrder().last()->Action(), d->UpdateXMLAction());
    EXPECT_LT(d->LeftToolBar()->RowOrder().first()->Top(), d->LeftToolBar()->RowOrder().last()->Top());
    // the tree's own menu holds the same commands
    ASSERT_EQ(d->TreeView()->PopupMenu(), d->TreePopupMenu());
    QStringList menu;
    // The lambda calls itself to go down into submenus, which needs a named std::function. Items
    // without an action, such as a submenu's heading, add no name, but their children are still
    // visited.
    std::function<void(TMenuItem *)> walk = [&](TMenuItem *item) {
        for (int i = 0; i < item->Count(); ++i) {
            if (TBasicAction *a = item->Items(i)->Action())
                menu << a->Name();
            walk(item->Items(i));
        }
    };
    walk(d->TreePopupMenu()->Items());
    // Asks that each of these is in the menu; the menu may hold more.
    for (TAction *a : {d->TreeSide()->UpMoveAction, d->TreeSide()->DownMoveAction, d->TreeSide()->DeleteAction, d->TreeSide()->SearchNameAction, d->TreeSide()->SearchIDAction,
                       d->TreeSide()->SearchSQLAction, d->TreeSide()->CopyObjectAction, d->TreeSide()->SaveObjectToFileAction, d->TreeSide()->LoadObjectFromFileAction,
                       d->TreeSide()->OptionsAction, d->TreeSide()->ImagesAction, d->TreeSide()->LinkAction, d->UpdateXMLAction()})
        EXPECT_TRUE(menu.contains(a->Name())) << a->Name().toStdString();

    // the root on the surface, then the tree pane's bar dragged by the mouse both ways
    d->TreeView()->SetSelected(NodeOf(d, 1));
    QApplication::processEvents();
    // The root's text before the drag, to be compared with the text after it.
    const QString root = d->Task()->Objects()->FindByID(1)->XML();
    const int width = d->TreePanel()->Width();
    const QPoint bar = d->TreePanel()->GetSizeBarRect().center();
    for (const int by : {120, -60}) {
        QTest::mousePress(d->TreePanel(), Qt::LeftButton, {}, bar);
        // The pointer moves in two steps, as in a drag by hand: for 120 it passes 60 and then
        // reaches 120.
        QTest::mouseMove(d->TreePanel(), bar + QPoint(by / 2, 0));
        QTest::mouseMove(d->TreePanel(), bar + QPoint(by, 0));
        QTest::mouseRelease(d->TreePanel(), Qt::LeftButton, {}, bar + QPoint(by, 0));
        QApplication::processEvents();
    }
    EXPECT_NE(d->TreePanel()->Width(), width) << "the drag moved the bar";
    // Writes what the editor holds back into the rows. Without it a width changed on the surface
    // could still sit in the live object, and the comparison below would pass on the old text.
    d->StoreEditedXML();
    EXPECT_EQ(d->Task()->Objects()->FindByID(1)->XML(), root);
    EXPECT_EQ(d->Task()->GetChangeCount(), 0);
    EXPECT_EQ(CurrentText(), before);
}

// Two designer windows, the first closed while the second stays open: the second goes on editing its own task
// through its inspector, nothing of the closed one is read.
TEST_P(TaskDesigner, ASecondWindowWorksOnAfterTheFirstCloses)
{
    // Both windows stand on the same task ID, but each has loaded a task object of its own.
    TTaskDesignerDialog *first = Designer(TaskID);
    TTaskDesignerDialog *second = Designer(TaskID);
    first->Show();
    second->Show();
    QApplication::processEvents();
    // From here on nothing of the first window may be used; the edit and the repaint below would
    // run into anything the second one still shared with it.
    Free(first);
    second->TreeView()->SetSelected(NodeOf(second, 21));
    ASSERT_TRUE(second->ClassInspector()->SetValue(RowIndex(second->ClassInspector(), QStringLiteral("Caption")),
                                                 QStringLiteral("Печать счёта")));
    // repaint draws at once and not at some later event, so the drawing code is sure to run within
    // this test.
    second->ClassInspector()->repaint();
    EXPECT_TRUE(second->Task()->Objects()->FindByID(21)->XML().contains(QStringLiteral("Печать счёта")));
}

TEST_P(TaskDesigner, AnotherDesignersSaveInBetweenIsRefusedNamingWhoAndWhen)
{
    CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *other = LogOn(QStringLiteral("second"));
    // The second designer gets a session and a host of its own, so its boxes do not mix with those
    // in Host, which are counted at the end.
    TTestHost otherHost(other);
    TTaskDesignerDialog *first = Designer(TaskID);
    TTaskDesignerDialog *second = Designer(TaskID, false, &otherHost);
    // Both windows are loaded and edited before either saves, so the first one still builds on the
    // text that the second is about to replace.
    for (auto [d, caption] : {std::pair{first, QStringLiteral("Первый")}, std::pair{second, QStringLiteral("Второй")}}) {
        d->TreeView()->SetSelected(NodeOf(d, 21));
        ASSERT_TRUE(d->ClassInspector()->SetValue(RowIndex(d->ClassInspector(), QStringLiteral("Caption")), caption));
    }
    TCommentAnswer answer;
    {
        kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        ASSERT_EQ(second->ShowModal(), mrOk);
    }
    const QString saved = CurrentText();
    ASSERT_TRUE(saved.contains(QStringLiteral("Второй")));
    // Taken before the refused save, to show later that the attempt left the number alone.
    const int version = first->Task()->Options()->Version();
    // the refusal offers to keep the work; the user goes back to the window
    QString refusal;
    {
        // Two helpers work during the one ShowModal: this one reads the refusal and goes back to
        // the window, the other presses the save and then closes the window that stayed open,
        // answering its question with mrOk.
        kvtest::TShownWatcher<TSavedMeanwhileDialog> back([&](TSavedMeanwhileDialog *o) {
            refusal = o->MessageLabel->Caption();
            o->CancelButton->Click();
        });
        kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(first->ShowModal(), mrCancel);
    }
    EXPECT_EQ(answer.LeftOpen, 1) << "the refused save keeps the window open";
    ASSERT_EQ(Host.Boxes.size(), 1) << "the close asked";
    // Letter case is ignored, as the name in the message may be written differently from the one
    // UserName gives.
    EXPECT_TRUE(refusal.contains(UserName(QStringLiteral("second")), Qt::CaseInsensitive)) << refusal.toStdString();
    auto *stored = Create<TTask>(nullptr);
    stored->LoadFromText(saved);
    // The time comes from the second designer's stored text, so the refusal has to name that very
    // save.
    EXPECT_TRUE(refusal.contains(stored->Options()->DateTime())) << "and when";
    Free(stored);
    EXPECT_EQ(CurrentText(), saved) << "nothing overwritten";
    EXPECT_EQ(first->Task()->Options()->Version(), version) << "the refused save left the version";
    EXPECT_FALSE(Admin->InTransaction());
}

TEST_P(TaskDesigner, AFailedSaveLeavesTheVersionAndTheDatabaseAsTheyWere)
{
    // a rule of the database refuses every change of task texts
    if (IsPg()) {
        // PostgreSQL needs a function that returns trigger before the trigger itself can be
        // created, which makes two statements here and one more to drop at the end.
        Exec(*Admin, QStringLiteral("create function kv.refuse_script() returns trigger language plpgsql as "
                                    "$$ begin raise exception 'task texts are frozen'; end $$"));
        Exec(*Admin, QStringLiteral("create trigger refuse_script before update on kv.script for each row execute "
                                    "function kv.refuse_script()"));
    } else {
        // SQLite puts the schema before the trigger's name and takes the table's name bare;
        // PostgreSQL does it the other way round. The two drop statements below differ for the
        // same reason.
        Exec(*Admin, QStringLiteral("create trigger kv.refuse_script before update on script begin select "
                                    "raise(abort, 'task texts are frozen'); end"));
    }
    // Committed so that the rollback after the failed save does not remove the trigger as well.
    Admin->Commit();
    const QString before = CurrentText();
    TTaskDesignerDialog *d = Designer(TaskID);
    const int version = d->Task()->Options()->Version();
    d->TreeView()->SetSelected(NodeOf(d, 21));
    ASSERT_TRUE(d->ClassInspector()->SetValue(RowIndex(d->ClassInspector(), QStringLiteral("Caption")), QStringLiteral("Иначе")));
    TCommentAnswer answer;
    {
        kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(d->ShowModal(), mrCancel);
    }
    EXPECT_EQ(answer.LeftOpen, 1) << "the failed save keeps the window open";
    // The first box is the database's message, the second the question asked when the window left
    // open is closed.
    ASSERT_EQ(Host.Boxes.size(), 2);
    EXPECT_TRUE(Host.Boxes[0].Text.contains(QStringLiteral("task texts are frozen")));
    // The number must be back at its old value after the failure; otherwise the second save below
    // would store version + 2.
    EXPECT_EQ(d->Task()->Options()->Version(), version);
    EXPECT_EQ(CurrentText(), before);
    // The failed save has to end its transaction itself, as the caller had none open.
    EXPECT_FALSE(Admin->InTransaction());

    // the rule lifted, the same window saves once, one version up
    Exec(*Admin, IsPg() ? QStringLiteral("drop trigger refuse_script on kv.script") : QStringLiteral("drop trigger kv.refuse_script"));
    // The drop is committed before the window is shown again, so the second save begins with the
    // rule gone for good.
    Admin->Commit();
    {
        kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(d->ShowModal(), mrOk);
    }
    auto *stored = Create<TTask>(nullptr);
    stored->LoadFromText(CurrentText());
    // Two attempts, one of them refused, make a single step: version 5 would become 6, not 7.
    EXPECT_EQ(stored->Options()->Version(), version + 1);
    Free(stored);
    if (IsPg()) {
        // Dropping the trigger leaves its function behind, so it is removed separately; SQLite had
        // no function.
        Exec(*Admin, QStringLiteral("drop function kv.refuse_script()"));
        Admin->Commit();
    }
}

TEST_P(TaskDesigner, AUserWithoutTheModifyRightCannotOpenIt)
{
    // The user gets no roles at all, while the second designer above was given KV_MODIFY_ROLE.
    CreateUser(QStringLiteral("plain"), {});
    TTestHost plainHost(LogOn(QStringLiteral("plain")));
    // Built by hand and not through Designer, because here the loading itself is expected to fail
    // and its result is what the test checks.
    auto *d = new TTaskDesignerDialog(nullptr, &plainHost);
    EXPECT_FALSE(d->LoadTask(TaskID, false));
    EXPECT_EQ(plainHost.BoxTexts(), QStringList{QStringLiteral("Нет права на изменение задач")});
    // The task object exists even after the refusal, but no row may have been read into it.
    EXPECT_EQ(d->Task()->Objects()->Count(), 0);
    Free(d);
}

// TEST_P bodies are mere patterns until their suite is instantiated with parameters; this line
// does it for the engines, and without it none of the tests above would run.
KV_DB_TEST_ENGINES(TaskDesigner);
