// The frame builds and wires the run-time controls: buttons of actions on their tool bar in the
// order of the objects, and the commands of actions, tab sheets and timers.
#include "RunnerEnv.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "runner/ControlWirings.h"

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
