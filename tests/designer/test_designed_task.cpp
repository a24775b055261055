// The owner of a designed task's changes on the demo's orders: each way in asks the open editor to write back
// first (saying whether the centre goes), changes nothing when the editor keeps the user, and otherwise counts
// a change; a placed object counts also when its text is empty; the title's row is followed.
#include "DesignerEnv.h"
#include "tests/inspector/TaskEditorsEnv.h"

#include "designer/DesignedTask.h"
#include "designer/ObjectFiles.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <gtest/gtest.h>
#include <memory>

namespace kvtest {

using namespace kv;

namespace {

struct TWayIn {
    const char *name;
    bool leaving; // the centre is rebuilt after it
    std::function<bool(TDesignedTask &)> run;
};

QList<TWayIn> WaysIn()
{
    auto row = [](TDesignedTask &d, int id) { return d.Task()->Objects()->FindByID(id); };
    return {
        {"place", true, [](TDesignedTask &d) { return d.Place(obtReport, 2, QStringLiteral("Печать")) != nullptr; }},
        {"place rows", true,
         [](TDesignedTask &d) {
             TTaskCollectionObjects copy;
             CollectObjectRows(d.Task()->Objects(), 8, &copy);
             return d.PlaceRows([&] { return InsertObjectRows(d.Task()->Objects(), 2, &copy, false); }) != 0;
         }},
        {"remove", true, [](TDesignedTask &d) { return d.Remove(8); }},
        {"move", true, [row](TDesignedTask &d) { return d.Move(row(d, 7), 3); }},
        {"move among siblings", false, [row](TDesignedTask &d) { return d.MoveAmongSiblings(row(d, 8), row(d, 7)); }},
        {"rename", false, [row](TDesignedTask &d) { return d.Rename(row(d, 8), QStringLiteral("Печать всех")); }},
    };
}

} // namespace

TEST(DesignedTask, EveryWayInWritesBackFirstAndCountsAChange)
{
    RegisterDesignerClasses();
    for (const bool refused : {true, false})
        for (const TWayIn &way : WaysIn()) {
            SCOPED_TRACE(std::string(way.name) + (refused ? " refused" : ""));
            std::unique_ptr<TTask> task(Create<TTask>(nullptr));
            task->LoadFromText(DemoTaskText(QStringLiteral("Заказы")));
            const QString before = task->SaveToText(false);
            TDesignedTask designed(task.get());
            QList<bool> asked;
            designed.WriteBack = [&](bool leaving) {
                asked << leaving;
                return !refused;
            };
            int left = 0;
            QObject::connect(&designed, &TDesignedTask::CentreLeft, [&] { ++left; });
            EXPECT_EQ(way.run(designed), !refused);
            EXPECT_EQ(asked, QList<bool>{way.leaving}) << "asked once, before the change";
            if (refused) {
                EXPECT_EQ(task->SaveToText(false), before);
                EXPECT_EQ(task->GetChangeCount(), 0);
                EXPECT_EQ(left, 0);
            } else {
                EXPECT_GE(task->GetChangeCount(), 1);
                EXPECT_EQ(left, way.leaving ? 1 : 0);
            }
        }
}

// A report stores only defaults: its text is empty, and its placement is still a change, under the next ID.
TEST(DesignedTask, APlacedObjectWithAnEmptyTextIsAChange)
{
    std::unique_ptr<TTask> task(Create<TTask>(nullptr));
    task->LoadFromText(DemoTaskText(QStringLiteral("Заказы")));
    TDesignedTask designed(task.get());
    const int next = task->Objects()->GetNextID();
    TTaskCollectionObject *row = designed.Place(obtReport, 2, QStringLiteral("Печать"), [](TTaskCollectionObject *) { return QString(); });
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ID(), next);
    EXPECT_EQ(row->FK_ID(), 2);
    EXPECT_TRUE(row->XML().isEmpty());
    EXPECT_EQ(task->GetChangeCount(), 1);
    EXPECT_TRUE(task->GetChangesText().contains(QStringLiteral("Печать")));
    EXPECT_TRUE(task->SaveToText(false).contains(QStringLiteral("CAPTION[Печать]CAPTION")));
}

// The selected object's rename reaches whoever shows its title; another object's does not.
TEST(DesignedTask, TheSelectedObjectsRenameIsTold)
{
    std::unique_ptr<TTask> task(Create<TTask>(nullptr));
    task->LoadFromText(DemoTaskText(QStringLiteral("Заказы")));
    TDesignedTask designed(task.get());
    designed.Select(6);
    QStringList told;
    QObject::connect(&designed, &TDesignedTask::SelectedChanged, [&](TTaskCollectionObject *row) { told << row->Caption(); });
    designed.Rename(task->Objects()->FindByID(4), QStringLiteral("Заказы за месяц"));
    designed.Rename(task->Objects()->FindByID(6), QStringLiteral("Строки заказа"));
    EXPECT_EQ(told, QStringList{QStringLiteral("Строки заказа")});
    EXPECT_EQ(designed.Selected(), task->Objects()->FindByID(6));
}

} // namespace kvtest
