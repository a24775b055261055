// The task's data tree over rows of SQLite and PostgreSQL: nodes from key and parent rows, a circle
// of parents reported without hanging, and the selection following the data set both ways.
#include "controls/ControlClasses.h"
#include "controls/TaskDBTree.h"
#include "platform/db/DbDataSet.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

using namespace kv;

namespace {

class TaskDBTreeTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterControlClasses();
        hooks.SessionUsed = Admin.get();
        // 1 root: 2 (under 1: 4), 3; a circle 5 -> 6 -> 7 -> 5 with 8 under 6; 9 is its own parent;
        // 10 names a parent that is not there (shown at the top).
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists ttr_nodes"));
        kvtest::Exec(*Admin, QStringLiteral("create table ttr_nodes (id integer primary key, parent_id integer, name varchar(20))"));
        const int rows[][2] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 7}, {6, 5}, {7, 6}, {8, 6}, {9, 9}, {10, 77}};
        for (const auto &r : rows)
            kvtest::Exec(*Admin, QStringLiteral("insert into ttr_nodes values (%1, %2, 'n%1')").arg(r[0]).arg(r[1] ? QString::number(r[1]) : QStringLiteral("null")));
        Admin->Commit();
        ds = std::make_unique<TDbDataSet>();
        ds->SetSession(Admin.get());
        ds->SetSQL(QStringLiteral("select id, parent_id, name from ttr_nodes order by id"));
        src.SetDataSet(ds.get());
    }
    void TearDown() override
    {
        src.SetDataSet(nullptr);
        ds.reset();
        DbTest::TearDown();
    }
    kvtest::TTestTaskHost hooks;
    TTask task{nullptr, &hooks};
    std::unique_ptr<TDbDataSet> ds;
    TDataSource src;
};

TEST_P(TaskDBTreeTest, NodesFromKeyAndParentRowsWithACircleReported)
{
    auto *tree = qobject_cast<TTaskDBTreeView *>(CreateTaskObject(obtDBTreeView, &task));
    ASSERT_NE(tree, nullptr);
    tree->SetOID(12);
    EXPECT_EQ(tree->Events()->OID(), 12);
    tree->SetKeyField(QStringLiteral("ID"));
    tree->SetParentField(QStringLiteral("PARENT_ID"));
    tree->SetListField(QStringLiteral("NAME"));
    tree->SetAutoFullExpand(true);
    tree->SetDataSource(&src);
    ds->Open();
    // top: 1, 10 (parent missing), then the circle broken at its first row (5) and 9
    ASSERT_EQ(tree->TopCount(), 4);
    EXPECT_EQ(tree->TopItem(0)->Text(), QStringLiteral("n1"));
    EXPECT_EQ(tree->TopItem(0)->Count(), 2);
    EXPECT_EQ(tree->NodeOfKey(4)->Parent(), tree->NodeOfKey(2));
    EXPECT_EQ(tree->TopItem(1)->Text(), QStringLiteral("n10"));
    EXPECT_EQ(tree->TopItem(2)->Text(), QStringLiteral("n5"));
    EXPECT_EQ(tree->NodeOfKey(7)->Parent(), tree->NodeOfKey(6));
    EXPECT_EQ(tree->NodeOfKey(8)->Parent(), tree->NodeOfKey(6));
    EXPECT_EQ(tree->TopItem(3)->Text(), QStringLiteral("n9"));
    EXPECT_EQ(tree->NodeCount(), 10); // every row once
    EXPECT_EQ(tree->CycleKeys(), (QStringList{"5", "6", "7", "8", "9"}));
    ASSERT_FALSE(hooks.Messages.isEmpty());
    EXPECT_EQ(hooks.Messages.last().ObjectId, 12);
    EXPECT_EQ(hooks.Messages.last().Kind, 2);
    EXPECT_TRUE(hooks.Messages.last().Text.contains(QStringLiteral("5, 6, 7, 8, 9")));
    // the selection follows the data set, and moves it
    EXPECT_EQ(tree->Selected(), tree->NodeOfKey(1));
    ds->Locate(QStringLiteral("ID"), 4);
    EXPECT_EQ(tree->Selected(), tree->NodeOfKey(4));
    tree->SetSelected(tree->NodeOfKey(7));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 7);
    // shown text of several fields, and the root value
    tree->SetDisplayField(QStringLiteral("ID;NAME"));
    EXPECT_EQ(tree->NodeOfKey(3)->Text(), QStringLiteral("3 - n3"));
    tree->SetRootValue(QStringLiteral("1"));
    EXPECT_EQ(tree->NodeOfKey(2)->Parent(), nullptr);
    Free(tree);
}

TEST_P(TaskDBTreeTest, WithoutADataSetTheTreeStaysEmpty)
{
    TTaskDBTreeView tree(&task);
    tree.SetDataSetID(99);
    tree.SetKeyField(QStringLiteral("ID"));
    tree.SetParentField(QStringLiteral("PARENT_ID"));
    EXPECT_EQ(tree.NodeCount(), 0);
    tree.SetDataSource(&src); // closed
    EXPECT_EQ(tree.NodeCount(), 0);
    EXPECT_TRUE(tree.CycleKeys().isEmpty());
}

KV_DB_TEST_ENGINES(TaskDBTreeTest);

} // namespace
