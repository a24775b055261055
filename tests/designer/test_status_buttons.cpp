// The status-bar button dialog as the person placing a status bar uses it: the standard buttons, the data
// set they act on, entries removed, moved and restored, and the action rows made from what is left.
#include "designer/StatusButtonsDialog.h"

#include "../common/ModalAnswers.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "foundation/Serializer.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Runs the status-bar button dialog on small tasks built row by row in memory. runDialog opens it
// modally, carries out a test's steps from inside and presses OK or Cancel; select and treeTexts
// work on the tree while it is open. After OK, madeActions reads the new rows back from the task.
// The status bar itself has no row in these tasks: only its ID is handed to the dialog, and the
// tests look for the made actions above that ID.
TTaskCollectionObject *addTaskRow(TTask *task, int id, int fk, int type, const QString &caption)
{
    TTaskCollectionObject *row = task->Objects()->Add();
    row->SetID(id);
    row->SetFK_ID(fk);
    row->SetTypeCode(type);
    row->SetCaption(caption);
    return row;
}

// The walk with GetNext goes into child nodes too, so the nested "Отменить изменения" is found
// like the others. The first match wins, and null means the entry is not in the tree.
TTreeNode *nodeByText(TTreeView *tree, const QString &text)
{
    for (TTreeNode *node = tree->GetFirstNode(); node; node = node->GetNext())
        if (node->Text() == text)
            return node;
    return nullptr;
}

QStringList treeTexts(TTreeView *tree)
{
    QStringList out;
    for (TTreeNode *node = tree->GetFirstNode(); node; node = node->GetNext())
        out << QString(node->Level(), u'-') + node->Text();
    return out;
}

// What a made action row holds, read back through a live action as the runner reads it.
struct MadeAction {
    // FK is the ID of the parent row: the status bar's, or for "Отменить" that of the "Сохранить"
    // action.
    int ID, FK;
    QString Caption, Hint;
    int Image;
    QStringList Events;     // "etExecute ObjectID Function"
    QStringList Conditions; // "ID FK group ObjectID ValueName"
};

// Callers pass the status bar's ID plus one, which leaves out the rows the test put in itself. The
// result keeps the order of the collection, and the tests compare that order. The checks inside
// are EXPECT, since a fatal assertion cannot be used in a function that returns a value.
QList<MadeAction> madeActions(TTask *task, int fromId)
{
    QList<MadeAction> out;
    for (int i = 0; i < task->Objects()->Count(); ++i) {
        const TTaskCollectionObject *row = task->Objects()->GetItem(i);
        if (row->ID() < fromId)
            continue;
        EXPECT_EQ(row->TypeCode(), obtAction);
        TTaskAction action;
        // The action is rebuilt from the row's stored XML, so the tests see what was saved and not
        // what the dialog had in memory.
        ObjectFromText(&action, row->XML());
        MadeAction made{row->ID(), row->FK_ID(), action.Caption(), action.Hint(), action.ImageIndex(), {}, {}};
        // The caption is kept twice, in the row and in the XML, and the two have to agree.
        EXPECT_EQ(row->Caption(), action.Caption());
        for (int e = 0; e < action.Events()->Count(); ++e) {
            const TTaskEvent *ev = action.Events()->GetItem(e);
            made.Events << QStringLiteral("%1 %2 %3").arg(EventTypeName(ev->Type())).arg(ev->ObjectID()).arg(ev->Function());
        }
        const TRunConditionItems *conds = action.Running()->RunEnabled();
        for (int c = 0; c < conds->Count(); ++c) {
            const TRunConditionItem *it = conds->GetItem(c);
            // A condition on Refresh of data set 3, with ID 2 inside group 1, reads "2 1 item 3
            // [ACTION_Refresh]".
            made.Conditions << QStringLiteral("%1 %2 %3 %4 %5")
                                   .arg(it->ID())
                                   .arg(it->FK_ID())
                                   .arg(it->Group() ? "group" : "item")
                                   .arg(it->ObjectID())
                                   .arg(it->ValueName());
        }
        out << made;
    }
    return out;
}

// Shows the dialog for a new status bar of the task; steps runs inside it, then OK (or cancel).
bool runDialog(TTask *task, int statusBarId, const std::function<void(TStatusBarButtonDialog *)> &steps, bool ok,
               bool *cancelled = nullptr)
{
    // The watcher is set up before Execute, which returns only when the dialog is closed. The
    // steps and the final click therefore run while Execute is still waiting.
    kvtest::TShownWatcher<TStatusBarButtonDialog> watch([&](TStatusBarButtonDialog *d) {
        if (steps)
            steps(d);
        kvtest::AnswerButton(d, ok)->Click();
    });
    TStatusBarButtonDialog dialog;
    dialog.OnCancelled = [cancelled] {
        if (cancelled)
            *cancelled = true;
    };
    return dialog.Execute(task, statusBarId);
}

void select(TStatusBarButtonDialog *d, const QString &text)
{
    TTreeNode *node = nodeByText(d->TreeView, text);
    ASSERT_NE(node, nullptr) << text.toStdString();
    d->TreeView->SetSelected(node);
    // The steps go straight on from selecting to reading Enabled or executing, so the actions are
    // brought up to date here by hand.
    d->UpMoveAction->Update();
    d->DeleteAction->Update();
}

// Written in the form treeTexts gives: seven top entries, and "Отменить изменения" as the child of
// "Сохранить изменения".
const QStringList kStandardTree{"Настройка полей",   "Обновить данные",     "Расшифровка легенды",
                                "Экспорт данных",    "Добавить новую запись", "Сохранить изменения",
                                "-Отменить изменения", "Удалить текущую запись"};

} // namespace

TEST(StatusButtons, StandardButtonsWithoutADataSetBecomeEightActions)
{
    TTask task;
    addTaskRow(&task, 1, 0, obtRoot, QStringLiteral("Главная форма"));
    addTaskRow(&task, 2, 1, obtContainer, QStringLiteral("Данные"));
    addTaskRow(&task, 3, 2, obtDataSet, QStringLiteral("Клиенты"));
    addTaskRow(&task, 4, 2, obtDataSet, QStringLiteral("Заказы"));
    QStringList shownTree;
    int shownItem = -1;
    const int reserved = task.Objects()->GetNextID(); // 5, the new status bar's
    ASSERT_TRUE(runDialog(&task, reserved, [&](TStatusBarButtonDialog *d) {
        shownTree = treeTexts(d->TreeView);
        shownItem = d->ListDataSet->ItemIndex();
        // The two data sets and the leading "(None)" make three items.
        EXPECT_EQ(d->ListDataSet->Items()->Count(), 3);
        EXPECT_EQ(d->ListDataSet->Items()->Get(0), QStringLiteral("(None)"));
        EXPECT_EQ(d->Tag(), 1111);
    }, true));
    EXPECT_EQ(shownTree, kStandardTree);
    EXPECT_EQ(shownItem, 0); // two data sets: none chosen

    const QList<MadeAction> made = madeActions(&task, reserved + 1);
    ASSERT_EQ(made.size(), 8);
    const struct {
        const char *caption, *hint;
        int image;
    } expected[] = {{"Настройка полей", "Настройка полей", 2}, {"Обновить", "Обновить данные", 32},
                    {"Легенда", "Расшифровка легенды", 112}, {"Экспорт данных", "Экспорт данных", 59},
                    {"Добавить", "Добавить новую запись", 249}, {"Сохранить", "Сохранить изменения", 0},
                    {"Отменить", "Отменить изменения", 240}, {"Удалить", "Удалить текущую запись", 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(made[i].ID, reserved + 1 + 2 * i) << i; // two apart, never the reserved one
        EXPECT_EQ(made[i].Caption, QString::fromUtf8(expected[i].caption)) << i;
        EXPECT_EQ(made[i].Hint, QString::fromUtf8(expected[i].hint)) << i;
        EXPECT_EQ(made[i].Image, expected[i].image) << i;
        // With no data set chosen there is nothing to call, so the actions are made with neither
        // an event nor a condition.
        EXPECT_TRUE(made[i].Events.isEmpty()) << i;
        EXPECT_TRUE(made[i].Conditions.isEmpty()) << i;
        // The seventh action hangs under the sixth: with 5 reserved the IDs run 6, 8 and so on to
        // 20, so "Отменить" has ID 18 and its parent 16.
        EXPECT_EQ(made[i].FK, i == 6 ? made[5].ID : reserved) << i;
    }
    // Only actions are added. They already name the status bar as their parent, though its own row
    // is not in the task.
    EXPECT_EQ(task.Objects()->FindByID(reserved), nullptr);
}

TEST(StatusButtons, TheOnlyDataSetIsChosenAndEveryButtonCallsIt)
{
    TTask task;
    addTaskRow(&task, 1, 0, obtRoot, QStringLiteral("Главная форма"));
    addTaskRow(&task, 2, 1, obtContainer, QStringLiteral("Данные"));
    addTaskRow(&task, 3, 2, obtDataSet, QStringLiteral("Клиенты"));
    int shownItem = -1;
    ASSERT_TRUE(runDialog(&task, 4, [&](TStatusBarButtonDialog *d) {
        // Index 0 is "(None)", so 1 is the single data set, chosen without any step by the user.
        shownItem = d->ListDataSet->ItemIndex();
        EXPECT_EQ(d->ListDataSet->ItemImageIndex(1), ObjectTypeInfo(obtDataSet)->ImageIndex);
    }, true));
    EXPECT_EQ(shownItem, 1);
    const QList<MadeAction> made = madeActions(&task, 5);
    ASSERT_EQ(made.size(), 8);
    // The functions stand in the order of the standard tree, so index i pairs each with its
    // action.
    const QStringList functions{"FieldsService", "Refresh", "Legend", "Export", "Append", "Post", "Cancel", "Delete"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(made[i].Events, QStringList{QStringLiteral("etExecute 3 %1").arg(functions[i])}) << i;
        // Each action gets a top group with ID 1 and inside it one item on data set 3. The group's
        // text ends in a space because its value name is empty.
        EXPECT_EQ(made[i].Conditions,
                  (QStringList{QStringLiteral("1 0 group 0 "), QStringLiteral("2 1 item 3 [ACTION_%1]").arg(functions[i])}))
            << i;
    }
}

// Entries removed, moved and restored before OK: the tree decides what is made, "Cancel" never leaves "Post".
TEST(StatusButtons, TheTreeDecidesWhatIsMade)
{
    struct Case {
        const char *what;
        std::function<void(TStatusBarButtonDialog *)> steps;
        // The tree shows the longer texts, such as "Обновить данные", while the made action is
        // captioned "Обновить". The two lists therefore differ in wording as well as in nesting.
        QStringList tree;     // after the steps
        QStringList captions; // made, in order
    } cases[] = {
        {"Post deleted takes Cancel along",
         [](TStatusBarButtonDialog *d) {
             select(d, QStringLiteral("Сохранить изменения"));
             EXPECT_TRUE(d->DeleteAction->Enabled());
             // Deleting the parent node removes its child with it, so one deletion takes the tree
             // from eight entries to six.
             d->DeleteAction->Execute();
         },
         {"Настройка полей", "Обновить данные", "Расшифровка легенды", "Экспорт данных", "Добавить новую запись",
          "Удалить текущую запись"},
         {"Настройка полей", "Обновить", "Легенда", "Экспорт данных", "Добавить", "Удалить"}},
        {"Delete moved up twice, Refresh down once",
         [](TStatusBarButtonDialog *d) {
             select(d, QStringLiteral("Удалить текущую запись"));
             // Moves count only siblings: the first passes "Сохранить изменения" together with its
             // child, the second passes "Добавить новую запись", and the entry ends up right after
             // "Экспорт данных".
             d->UpMoveAction->Execute();
             d->UpMoveAction->Execute();
             select(d, QStringLiteral("Обновить данные"));
             EXPECT_TRUE(d->DownMoveAction->Enabled());
             d->DownMoveAction->Execute();
         },
         {"Настройка полей", "Расшифровка легенды", "Обновить данные", "Экспорт данных", "Удалить текущую запись",
          "Добавить новую запись", "Сохранить изменения", "-Отменить изменения"},
         {"Настройка полей", "Легенда", "Обновить", "Экспорт данных", "Удалить", "Добавить", "Сохранить", "Отменить"}},
        {"Cancel cannot leave Post",
         [](TStatusBarButtonDialog *d) {
             select(d, QStringLiteral("Отменить изменения"));
             // As an only child this entry has no sibling to change places with in either
             // direction, and it may not move out to the top level.
             EXPECT_FALSE(d->UpMoveAction->Enabled());
             EXPECT_FALSE(d->DownMoveAction->Enabled());
             select(d, QStringLiteral("Настройка полей"));
             // The first top entry has no sibling above it, so only the way down is open.
             EXPECT_FALSE(d->UpMoveAction->Enabled());
             EXPECT_TRUE(d->DownMoveAction->Enabled());
         },
         kStandardTree,
         {"Настройка полей", "Обновить", "Легенда", "Экспорт данных", "Добавить", "Сохранить", "Отменить", "Удалить"}},
        {"defaults restore after deletions and moves",
         [](TStatusBarButtonDialog *d) {
             select(d, QStringLiteral("Экспорт данных"));
             d->DeleteAction->Execute();
             select(d, QStringLiteral("Удалить текущую запись"));
             d->UpMoveAction->Execute();
             // One call has to bring back the deleted entry and undo the move, giving the standard
             // set in its standard order.
             d->DefaultAction->Execute();
         },
         kStandardTree,
         {"Настройка полей", "Обновить", "Легенда", "Экспорт данных", "Добавить", "Сохранить", "Отменить", "Удалить"}},
    };
    // Every case starts from a fresh task with the root alone, so no rows or IDs carry over; the
    // status bar gets ID 2 and the actions are read from 3 on.
    for (const Case &c : cases) {
        TTask task;
        addTaskRow(&task, 1, 0, obtRoot, QStringLiteral("Главная форма"));
        QStringList tree;
        ASSERT_TRUE(runDialog(&task, 2, [&](TStatusBarButtonDialog *d) {
            c.steps(d);
            // The texts are copied while the dialog is open, since it is destroyed when runDialog
            // returns.
            tree = treeTexts(d->TreeView);
        }, true)) << c.what;
        EXPECT_EQ(tree, c.tree) << c.what;
        QStringList captions;
        for (const MadeAction &m : madeActions(&task, 3))
            captions << m.Caption;
        EXPECT_EQ(captions, c.captions) << c.what;
    }
}

TEST(StatusButtons, CancelAddsNothingAndResetsThePalette)
{
    TTask task;
    addTaskRow(&task, 1, 0, obtRoot, QStringLiteral("Главная форма"));
    bool cancelled = false;
    EXPECT_FALSE(runDialog(&task, 2, nullptr, false, &cancelled));
    // Cancelling is told in two ways, by the false result of Execute and by OnCancelled, and both
    // are checked.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(task.Objects()->Count(), 1);
    EXPECT_EQ(task.Objects()->GetChangeCount(), 0);
}

// The data sets' box stands whole in the top bar, after its label's whole text and short of the buttons' column at
// the right, at the size the dialog opens and made wider or narrower.
TEST(StatusButtons, TheDataBoxStandsWholeBesideItsLabelAndTheButtons)
{
    TTask task;
    addTaskRow(&task, 1, 0, obtRoot, QStringLiteral("Главная форма"));
    addTaskRow(&task, 2, 1, obtContainer, QStringLiteral("Данные"));
    addTaskRow(&task, 3, 2, obtDataSet, QStringLiteral("Клиенты"));
    // The dialog is cancelled and its result ignored, as only the layout matters here.
    runDialog(&task, task.Objects()->GetNextID(), [&](TStatusBarButtonDialog *d) {
        const int opening = d->Width();
        // The narrow width is 150 less than the opening one but not under 360: an opening width of
        // 480 would give 360, not 330.
        for (const int width : {opening, opening + 250, std::max(opening - 150, 360)}) {
            SCOPED_TRACE(width);
            d->SetWidth(width);
            // Pending layout work is done before the rectangles are read; otherwise they could
            // still be those of the previous width.
            QApplication::processEvents();
            QWidget *dialog = d->Widget();
            // The widgets may have different parents, so each rectangle is mapped to the dialog
            // before they are compared.
            const QRect box(d->ListDataSet->Widget()->mapTo(dialog, QPoint(0, 0)), d->ListDataSet->Widget()->size());
            const QRect bar(d->ToolBar->Widget()->mapTo(dialog, QPoint(0, 0)), d->ToolBar->Widget()->size());
            const QRect buttons(d->ButtonToolBar->Widget()->mapTo(dialog, QPoint(0, 0)), d->ButtonToolBar->Widget()->size());
            EXPECT_TRUE(bar.contains(box)) << "the box inside its bar";
            EXPECT_FALSE(box.intersects(buttons)) << "the box clear of the buttons' column";
            QWidget *label = d->Label->Widget();
            // The width the caption needs in the label's own font must fit the label, or the text
            // would be cut.
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(d->Label->Caption().trimmed()), label->width());
            // The mapped point is one pixel past the label's right edge, so a box that just
            // touches the label passes.
            EXPECT_GE(box.left(), label->mapTo(dialog, QPoint(label->width(), 0)).x());
        }
    }, false);
}
