// The task runtime with no window around it, on SQLite and PostgreSQL: in run mode it builds, wires, fires
// and opens, its messages reaching the host; in design mode on a designing owner it makes and places the same
// objects from their rows and nothing fires, opens, loads or binds.
#include "TaskDbEnv.h"

#include "controls/TaskFilters.h"
#include "controls/TaskPanels.h"
#include "controls/TaskForms.h"
#include "platform/ui/Forms.h"
#include "runner/TaskRuntime.h"
#include "taskmodel/TaskMemory.h"

using namespace kv;
using namespace kvtest;

namespace {

// Root (its load opens 3 and sets memory 5), a panel with a label, the data set, a filter list, the memory and a
// data set whose bind names no object.
QString RuntimeTask()
{
    const QString root = QStringLiteral(
        "<TTaskRoot>\n\t<Events>\n"
        "\t\t<TTaskEvent>\n\t\t\t<Type>etAfterLoad</Type>\n\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n"
        "\t\t<TTaskEvent>\n\t\t\t<Type>etAfterLoad</Type>\n\t\t\t<ObjectID>8</ObjectID>\n\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n"
        "\t</Events>\n</TTaskRoot>");
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") +
           Row(1, 0, "obtRoot", root, QStringLiteral("Проба")) +
           Row(2, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>40</Height>\n</TTaskPanel>")) +
           Row(6, 2, "obtLabel", QStringLiteral("<TTaskLabel>\n\t<Caption>Товары</Caption>\n</TTaskLabel>")) +
           Row(3, 1, "obtDataSet", DataSet(QStringLiteral("select id from bind_goods where kind = 2 order by id"))) +
           Row(4, 1, "obtFilterComboBox",
               QStringLiteral("<TTaskFilterComboBox>\n\t<Type>fltInteger</Type>\n\t<CustomSQLText>\n\t\t<SQLText>select id, "
                              "name from bind_goods order by id</SQLText>\n\t</CustomSQLText>\n</TTaskFilterComboBox>")) +
           Row(5, 1, "obtMemory", Memory("mmtString")) +
           Row(8, 1, "obtDataSet",
               DataSet(QStringLiteral("select id from bind_goods where id = :G"),
                       Bind("TTaskDataSetBind", 77, QString(), QStringLiteral("G"))));
}

class TaskRuntimeDb : public TaskFrameDb {
protected:
    void SetUp() override
    {
        TaskFrameDb::SetUp();
        if (IsSkipped())
            return;
        Owner = Create<TForm>(nullptr);
        Doc = Create<TTask>(nullptr);
        Doc->LoadFromText(RuntimeTask());
    }
    void TearDown() override
    {
        Runtime.reset();
        if (Owner)
            Free(Owner);
        if (Doc)
            Free(Doc);
        TaskFrameDb::TearDown();
    }
    TForm *Owner = nullptr;
    TTask *Doc = nullptr;
    std::unique_ptr<TTaskRuntime> Runtime;
};

} // namespace

TEST_P(TaskRuntimeDb, RunModeWiresFiresAndOpensWithTheHostTakingItsMessages)
{
    Runtime = std::make_unique<TTaskRuntime>(TaskHost.get());
    ASSERT_TRUE(Runtime->CreateRoot(Doc, Owner));
    EXPECT_EQ(Runtime->Mode(), TTaskRuntime::TBuildMode::Run);
    ASSERT_TRUE(Runtime->BuildRoot());
    EXPECT_EQ(Runtime->Objects().size(), 7u);
    auto *goods = qobject_cast<TTaskDataSet *>(Runtime->LiveObject(3));
    auto *filter = dynamic_cast<TTaskFilter *>(Runtime->LiveObject(4));
    ASSERT_TRUE(goods && filter);
    EXPECT_TRUE(goods->Active()) << "the root's load event opened it";
    EXPECT_EQ(Ids(goods), QList<int>({2, 3}));
    EXPECT_TRUE(filter->IsLoaded());
    ASSERT_TRUE(Runtime->DataSources().count(goods));
    // the bind naming no object is said through the host, with the data set's row
    ASSERT_EQ(TaskHost->Messages.size(), 1) << TaskHost->MessageTexts().join(u'\n').toStdString();
    EXPECT_EQ(TaskHost->Messages[0].ObjectId, 8);
    EXPECT_TRUE(TaskHost->Messages[0].Text.contains(QStringLiteral("[ID = 77]")));
    EXPECT_EQ(TaskHost->Messages[0].Kind, tmkError);
    // commands reach the objects through the runtime's sink
    bool cancel = false;
    QString close = QStringLiteral("Close");
    Runtime->ObjectCommand(Runtime->Root(), 3, cancel, close);
    EXPECT_FALSE(goods->Active());
}

TEST_P(TaskRuntimeDb, DesignModeMakesAndPlacesTheObjectsAndNothingRuns)
{
    Owner->SetDesigning(true);
    Runtime = std::make_unique<TTaskRuntime>(TaskHost.get());
    ASSERT_TRUE(Runtime->CreateRoot(Doc, Owner));
    EXPECT_EQ(Runtime->Mode(), TTaskRuntime::TBuildMode::Design);
    ASSERT_TRUE(Runtime->BuildRoot());
    ASSERT_EQ(Runtime->Objects().size(), 7u);
    // made from their rows and placed under their parents, all owned by the designed root's owner
    auto *panel = qobject_cast<TTaskPanel *>(Runtime->LiveObject(2));
    auto *label = dynamic_cast<TControl *>(AsComponent(Runtime->LiveObject(6)));
    ASSERT_TRUE(panel && label);
    EXPECT_EQ(panel->Height(), 40);
    EXPECT_EQ(label->Parent(), panel);
    for (const auto &[id, entry] : Runtime->Objects())
        if (id != 1) {
            EXPECT_EQ(AsComponent(entry.Object.data())->Owner(), Owner) << id;
        }
    // nothing fired, opened, loaded or bound
    auto *goods = qobject_cast<TTaskDataSet *>(Runtime->LiveObject(3));
    auto *filter = dynamic_cast<TTaskFilter *>(Runtime->LiveObject(4));
    ASSERT_TRUE(goods && filter);
    EXPECT_FALSE(goods->Active());
    EXPECT_FALSE(qobject_cast<TTaskDataSet *>(Runtime->LiveObject(8))->Active());
    EXPECT_FALSE(filter->IsLoaded());
    EXPECT_TRUE(Runtime->DataSources().empty());
    EXPECT_TRUE(TaskHost->Messages.isEmpty()) << TaskHost->MessageTexts().join(u'\n').toStdString();
    EXPECT_FALSE(Runtime->Sink());
}

KV_DB_TEST_ENGINES(TaskRuntimeDb);
