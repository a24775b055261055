// The frame builds and wires the run-time controls: buttons of actions on their tool bar in the
// order of the objects, and the commands of actions, tab sheets and timers.
#include "RunnerEnv.h"

#include "../common/Waits.h"
#include "platform/ui/ActnList.h"
#include <QElapsedTimer>
#include <QApplication>
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskInspector.h"
#include "controls/TaskGrid.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskMemory.h"
#include "runner/ControlWirings.h"
#include "controls/ControlClasses.h"
#include "components/ControlBuilders.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/IconData.h"
#include "../taskmodel/test_icons.h"

using namespace kv;
using kvtest::RunnerTest;

TEST_F(RunnerTest, ToolBarButtonsStandInObjectOrderAndActionsReachTimers)
{
    RegisterControlWirings();
    kvtest::DialogAnswerer answers;
    const QString bar = QStringLiteral("<TTaskToolBar>\n\t<Visible>False</Visible>\n</TTaskToolBar>");
    const QString action = QStringLiteral("<TTaskAction>\n") + Events({{"etExecute", 6, "Active"}}) +
                           QStringLiteral("</TTaskAction>");
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(2, 1, "obtToolBar", bar) + Row(3, 2, "obtAction", action, QStringLiteral("Пуск")) +
         Row(4, 2, "obtToolSeparator", QStringLiteral("<TTaskToolSeparator>\n</TTaskToolSeparator>")) +
         Row(5, 2, "obtAction", QStringLiteral("<TTaskAction>\n</TTaskAction>"), QStringLiteral("Стоп")) +
         Row(6, 1, "obtTimer", QStringLiteral("<TTaskTimer>\n\t<Interval>60000</Interval>\n</TTaskTimer>")));
    auto *toolBar = qobject_cast<TTaskToolBar *>(Frame->LiveObject(2));
    auto *start = qobject_cast<TTaskAction *>(Frame->LiveObject(3));
    auto *stop = qobject_cast<TTaskAction *>(Frame->LiveObject(5));
    auto *timer = qobject_cast<TTaskTimer *>(Frame->LiveObject(6));
    ASSERT_TRUE(toolBar && start && stop && timer) << LogTexts().join("|").toStdString();
    EXPECT_TRUE(toolBar->Visible()); // stored hidden, shown once arranged
    EXPECT_EQ(toolBar->Objects().size(), 3);
    const QList<TControl *> order = toolBar->RowOrder();
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0], dynamic_cast<TControl *>(start->Control()));
    EXPECT_EQ(order[1]->ClassName(), QStringLiteral("TTaskToolSeparator"));
    EXPECT_EQ(order[2], dynamic_cast<TControl *>(stop->Control()));
    EXPECT_EQ(start->OID(), 3);

    // The action's etExecute runs "Active" on the timer through the frame.
    EXPECT_FALSE(timer->Enabled());
    EXPECT_TRUE(start->Execute());
    EXPECT_TRUE(timer->Enabled());
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// Controls that show pictures take the task's icon list their ImageListID names (made once and shared by
// every control naming it), and the program's shared list when the task has no list of that ID.
TEST_F(RunnerTest, ControlsTakeTheTaskIconListTheyName)
{
    RegisterControlWirings();
    kvtest::DialogAnswerer answers;
    const QString icon = EncodeIconBase64(kvtest::IcoBytes(16, Qt::red));
    const QString options =
        QStringLiteral("<TTaskOptions>\n\t<Version>1</Version>\n\t<ImageListItems>\n\t\t<TImageListItem>\n"
                       "\t\t\t<ID>3</ID>\n\t\t\t<ImageItems>\n"
                       "\t\t\t\t<TImageItem>\n\t\t\t\t\t<Data>%1</Data>\n\t\t\t\t</TImageItem>\n"
                       "\t\t\t\t<TImageItem>\n\t\t\t\t\t<Data>%1</Data>\n\t\t\t\t</TImageItem>\n"
                       "\t\t\t</ImageItems>\n\t\t\t<Name>Значки</Name>\n\t\t</TImageListItem>\n"
                       "\t</ImageListItems>\n</TTaskOptions>")
            .arg(icon);
    const auto named = [](const char *cls, int id) {
        return QStringLiteral("<%1>\n\t<ImageListID>%2</ImageListID>\n</%1>").arg(QLatin1String(cls)).arg(id);
    };
    const QString action = QStringLiteral("<TTaskAction>\n\t<ImageIndex>1</ImageIndex>\n</TTaskAction>");
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
             Row(2, 1, "obtToolBar", named("TTaskToolBar", 3)) + Row(3, 2, "obtAction", action, QStringLiteral("Пуск")) +
             Row(4, 1, "obtButton", named("TTaskButton", 3), QStringLiteral("Кнопка")) +
             Row(5, 1, "obtStatusBar", QStringLiteral("<TTaskStatusBar>\n</TTaskStatusBar>")) +
             Row(6, 1, "obtPopupMenu", named("TTaskPopupMenu", 9)),
         true, options);
    auto *bar = qobject_cast<TTaskToolBar *>(Frame->LiveObject(2));
    auto *start = qobject_cast<TTaskAction *>(Frame->LiveObject(3));
    auto *button = qobject_cast<TTaskButton *>(Frame->LiveObject(4));
    auto *status = qobject_cast<TTaskStatusBar *>(Frame->LiveObject(5));
    auto *popup = qobject_cast<TTaskPopupMenu *>(Frame->LiveObject(6));
    ASSERT_TRUE(bar && start && button && status && popup) << LogTexts().join("|").toStdString();
    TCustomImageList *own = bar->Images();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, GetImageList(16));
    EXPECT_EQ(own->Count(), 2);
    EXPECT_EQ(own->Width(), 16);
    EXPECT_EQ(button->Images(), own) << "one list per task and ID";
    auto *tool = dynamic_cast<TToolButton *>(start->Control());
    ASSERT_NE(tool, nullptr);
    const QImage shown = tool->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
    // no list of that ID, and none named: the program's list
    EXPECT_EQ(popup->Images(), GetImageList(16));
    EXPECT_EQ(status->Images(), GetImageList(16));
    // the bar stands at the bottom of its parent even where its text stores no alignment
    ASSERT_NE(status->Parent(), nullptr);
    EXPECT_EQ(status->Parent(), button->Parent()) << "beside its sibling under the root";
    EXPECT_EQ(status->Align(), alBottom);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// A page control opens again on the page the user left it on; a grid, an inspector and a data tree show the
// task popup menu their PopupMenuID names, wherever the menu stands in the task.
TEST_F(RunnerTest, PagesReopenWhereLeftAndDataViewsTakeTheirPopupMenus)
{
    kvtest::DialogAnswerer answers;
    const auto menuOf = [](const char *cls) {
        return QStringLiteral("<%1>\n\t<PopupMenuID>9</PopupMenuID>\n</%1>").arg(QLatin1String(cls));
    };
    const QString rows =
        Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
        Row(2, 1, "obtPageControl", QStringLiteral("<TTaskPageControl>\n</TTaskPageControl>")) +
        Row(3, 2, "obtTabPage", QStringLiteral("<TTaskTabSheet>\n</TTaskTabSheet>"), QStringLiteral("Первая")) +
        Row(4, 2, "obtTabPage", QStringLiteral("<TTaskTabSheet>\n</TTaskTabSheet>"), QStringLiteral("Вторая")) +
        Row(5, 3, "obtDBGrid", menuOf("TTaskDBGrid")) + Row(6, 4, "obtDBInspector", menuOf("TTaskDBInspector")) +
        Row(7, 4, "obtDBTreeView", menuOf("TTaskDBTreeView")) +
        Row(9, 1, "obtPopupMenu", QStringLiteral("<TTaskPopupMenu>\n</TTaskPopupMenu>"));
    Open(rows);
    auto *pages = qobject_cast<TTaskPageControl *>(Frame->LiveObject(2));
    auto *menu = qobject_cast<TTaskPopupMenu *>(Frame->LiveObject(9));
    ASSERT_TRUE(pages && menu) << LogTexts().join("|").toStdString();
    ASSERT_EQ(pages->PageCount(), 2);
    for (int id : {5, 6, 7}) {
        auto *view = dynamic_cast<TControl *>(AsComponent(Frame->LiveObject(id)));
        ASSERT_NE(view, nullptr) << id;
        EXPECT_EQ(view->PopupMenu(), menu) << id;
    }
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    pages->SetActivePageIndex(1);
    kv::Free(Frame);
    Frame = kv::Create<kv::TTaskMainFrame>(nullptr);
    Frame->SetBounds(0, 0, 800, 600);
    Open(rows);
    pages = qobject_cast<TTaskPageControl *>(Frame->LiveObject(2));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// Buttons and actions inside a container keep their short-cuts through the frame's 50-ms update: they stay in
// the list of the surface they stand on while they show; a button on a hidden sheet leaves it until the sheet
// is shown.
TEST_F(RunnerTest, ActionsInAContainerStayInTheirListThroughTheTimer)
{
    kvtest::DialogAnswerer answers;
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(2, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>")) +
         Row(3, 2, "obtButton", QStringLiteral("<TTaskButton>\n</TTaskButton>"), QStringLiteral("Кнопка")) +
         Row(4, 2, "obtToolBar", QStringLiteral("<TTaskToolBar>\n</TTaskToolBar>")) +
         Row(5, 4, "obtAction", QStringLiteral("<TTaskAction>\n</TTaskAction>"), QStringLiteral("Пуск")) +
         Row(6, 2, "obtPageControl", QStringLiteral("<TTaskPageControl>\n</TTaskPageControl>")) +
         Row(7, 6, "obtTabPage", QStringLiteral("<TTaskTabSheet>\n</TTaskTabSheet>"), QStringLiteral("Первая")) +
         Row(8, 6, "obtTabPage", QStringLiteral("<TTaskTabSheet>\n</TTaskTabSheet>"), QStringLiteral("Вторая")) +
         Row(9, 8, "obtButton", QStringLiteral("<TTaskButton>\n</TTaskButton>"), QStringLiteral("На второй")));
    auto *button = qobject_cast<TTaskButton *>(Frame->LiveObject(3));
    auto *action = qobject_cast<TTaskAction *>(Frame->LiveObject(5));
    auto *pages = qobject_cast<TTaskPageControl *>(Frame->LiveObject(6));
    auto *hidden = qobject_cast<TTaskButton *>(Frame->LiveObject(9));
    ASSERT_TRUE(button && action && pages && hidden) << LogTexts().join("|").toStdString();
    const auto ticks = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    TActionList *list = Frame->FrameActions();
    ASSERT_NE(list, nullptr);
    Frame->show();
    // only the timer takes the hidden button out, and it looks at every button in the same turn: once the
    // hidden one is out, the others have been judged too; a few more turns show they stay
    EXPECT_TRUE(kvtest::WaitUntil([&] { return hidden->ButtonAction()->ActionList() == nullptr; }))
        << "its sheet is not shown";
    ticks();
    EXPECT_EQ(button->ButtonAction()->ActionList(), list);
    EXPECT_EQ(action->ActionList(), list);
    EXPECT_EQ(hidden->ButtonAction()->ActionList(), nullptr) << "its sheet is not shown";
    pages->SetActivePageIndex(1);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return hidden->ButtonAction()->ActionList() == list; }));
    ticks();
    EXPECT_EQ(hidden->ButtonAction()->ActionList(), list);
    EXPECT_EQ(button->ButtonAction()->ActionList(), list);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// Run conditions enable the action of a task action and of both buttons by the values of other objects;
// an object without conditions keeps what it has.
TEST_F(RunnerTest, RunConditionsEnableActionsAndButtons)
{
    RegisterControlWirings();
    kvtest::DialogAnswerer answers;
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(2, 1, "obtMemory", QStringLiteral("<TTaskMemory>\n\t<VarType>mmtInteger</VarType>\n</TTaskMemory>")) +
         Row(3, 1, "obtAction", QStringLiteral("<TTaskAction>\n</TTaskAction>"), QStringLiteral("Пуск")) +
         Row(4, 1, "obtButton", QStringLiteral("<TTaskButton>\n</TTaskButton>"), QStringLiteral("Кнопка")) +
         Row(5, 1, "obtSpeedButton", QStringLiteral("<TTaskSpeedButton>\n</TTaskSpeedButton>")) +
         Row(6, 1, "obtAction", QStringLiteral("<TTaskAction>\n</TTaskAction>"), QStringLiteral("Без условий")));
    auto *memory = qobject_cast<TTaskMemory *>(Frame->LiveObject(2));
    auto *action = qobject_cast<TTaskAction *>(Frame->LiveObject(3));
    auto *button = qobject_cast<TTaskButton *>(Frame->LiveObject(4));
    auto *speed = qobject_cast<TTaskSpeedButton *>(Frame->LiveObject(5));
    auto *free = qobject_cast<TTaskAction *>(Frame->LiveObject(6));
    ASSERT_TRUE(memory && action && button && speed && free) << LogTexts().join("|").toStdString();
    ASSERT_TRUE(button->ButtonAction() && speed->ButtonAction());

    // memory = 1, or (memory > 5 and memory < 9) as a group
    for (TTaskRunning *running : {action->Running(), button->Running(), speed->Running()}) {
        TRunConditionItems *list = running->RunEnabled();
        TRunConditionItem *one = list->AddItem(0, otNone);
        one->SetObjectID(2);
        one->SetConditionType(TaskEnums::vctEqually);
        one->Meanings()->AddItem(QStringLiteral("1"), QString());
        TRunConditionItem *group = list->AddItem(0, otOr);
        group->SetGroup(true);
        TRunConditionItem *above = list->AddItem(group->ID(), otNone);
        above->SetObjectID(2);
        above->SetConditionType(TaskEnums::vctMore);
        above->Meanings()->AddItem(QStringLiteral("5"), QString());
        TRunConditionItem *below = list->AddItem(group->ID(), otAnd);
        below->SetObjectID(2);
        below->SetConditionType(TaskEnums::vctLess);
        below->Meanings()->AddItem(QStringLiteral("9"), QString());
    }
    const struct {
        int value;
        bool enabled;
    } cases[] = {{1, true}, {2, false}, {6, true}, {9, false}, {8, true}, {0, false}};
    free->SetEnabled(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        memory->SetValue(c.value);
        for (TBasicAction *a : {static_cast<TBasicAction *>(action), static_cast<TBasicAction *>(button->ButtonAction()),
                                static_cast<TBasicAction *>(speed->ButtonAction()), static_cast<TBasicAction *>(free)})
            a->Update();
        EXPECT_EQ(action->Enabled(), c.enabled);
        EXPECT_EQ(button->ButtonAction()->Enabled(), c.enabled);
        EXPECT_EQ(speed->ButtonAction()->Enabled(), c.enabled);
        EXPECT_EQ(button->Enabled(), c.enabled); // the button follows its action
        EXPECT_FALSE(free->Enabled());
    }
    free->SetEnabled(true);
    free->Update();
    EXPECT_TRUE(free->Enabled());
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}
