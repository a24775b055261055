// The object rows as a tree in one pass, and the text of a navigator row decided in one place.
#include "taskmodel/Task.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

QList<int> Ids(const QList<TTaskCollectionObject *> &rows)
{
    QList<int> ids;
    for (const TTaskCollectionObject *r : rows)
        ids << r->ID();
    return ids;
}

} // namespace

TEST(TreeIndex, ChildrenByParentInCollectionOrderWithOrphansOnTop)
{
    TTaskCollectionObjects rows;
    // id, parent: children before their parent, an orphan, a two-row cycle and a row naming itself
    const int shape[][2] = {{5, 1}, {1, 0}, {3, 1}, {7, 5}, {9, 42}, {10, 11}, {11, 10}, {12, 12}, {2, 0}};
    for (const auto &r : shape) {
        TTaskCollectionObject *o = rows.Add();
        o->SetID(r[0]);
        o->SetFK_ID(r[1]);
    }
    const TObjectTreeIndex index = rows.TreeIndex();
    EXPECT_EQ(Ids(index.Top), (QList<int>{1, 9, 2}));
    EXPECT_EQ(Ids(index.Children.value(1)), (QList<int>{5, 3}));
    EXPECT_EQ(Ids(index.Children.value(5)), (QList<int>{7}));
    EXPECT_TRUE(index.Children.value(2).isEmpty());
    // rows on a cycle are nobody's descendants from the top
    EXPECT_EQ(Ids(index.Children.value(10)), (QList<int>{11}));
    EXPECT_EQ(Ids(index.Children.value(12)), (QList<int>{12}));
}

TEST(TreeIndex, FileRowsCarryTheirTextAndMakeATask)
{
    TTreeTask row;
    row.Source = 2;
    row.ID = QStringLiteral("3_17");
    row.TagID = 17;
    row.Name = QStringLiteral("Заказы");
    row.Script = QStringLiteral("no task text");
    EXPECT_TRUE(row.FromFile());
    EXPECT_FALSE(row.FromDatabase());
    EXPECT_EQ(LoadTreeText(row, nullptr), row.Script); // no database asked
    TNonVisualComponent owner;
    TTask *task = LoadTask(row, nullptr, &owner);
    EXPECT_EQ(task->Owner(), &owner);
    EXPECT_EQ(task->ListID(), row.ID);
    EXPECT_EQ(task->TagID(), 17);
    EXPECT_EQ(task->TaskName(), row.Name);
}
