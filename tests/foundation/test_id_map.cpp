// Values by ID, in an array over a close range or in a hash table, and the sort numbers of rows made in one
// transaction kept beside the runs of their IDs.
#include "foundation/IdMap.h"
#include "foundation/TaskTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace kv;

namespace {

struct IdMapCase {
    const char *Name;
    qint64 Low, High;
    qsizetype Count;
    std::vector<qint64> Ids; // written in this order, each with its own value; a repeated ID keeps the last one
};

} // namespace

// Whatever the range prepared (close, spread, none, or IDs outside it), every ID written reads back its last
// value and no other ID reads any.
TEST(IdMap, EveryIdReadsBackItsLastValueWhereverItIsKept)
{
    const std::vector<IdMapCase> cases = {
        {"close, in order", 1, 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"close, any order, repeated", 100, 110, 6, {105, 100, 110, 105, 101, 109}},
        {"outside the range prepared", 10, 20, 5, {9, 10, 21, 20, -3, 15, 0}},
        {"spread wider than the array", 0, 1'000'000'000, 3, {0, 500'000'000, 1'000'000'000}},
        {"nothing prepared", 0, -1, 0, {7, -7, 1LL << 40}},
        {"the extremes", LLONG_MIN, LLONG_MAX, 4, {LLONG_MIN, -1, 0, LLONG_MAX}},
    };
    for (const IdMapCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TIdMap<int> map;
        map.Reserve(c.Low, c.High, c.Count);
        std::map<qint64, int> expected;
        for (size_t i = 0; i < c.Ids.size(); ++i) {
            map[c.Ids[i]] = int(i) + 1;
            expected[c.Ids[i]] = int(i) + 1;
        }
        for (const auto &[id, value] : expected) {
            ASSERT_NE(map.Find(id), nullptr) << id;
            EXPECT_EQ(*map.Find(id), value) << id;
            EXPECT_EQ(map.Value(id, -1), value) << id;
        }
        for (qint64 id : {c.Low, c.High, c.Low + 1, c.High - 1, qint64(2), qint64(-2), qint64(999)}) {
            if (expected.count(id))
                continue;
            EXPECT_EQ(map.Find(id), nullptr) << id;
            EXPECT_EQ(map.Value(id, -1), -1) << id;
        }
    }
}

namespace {

// The numbers the insert itself gives the children of one parent: the asked one while no sibling holds it, else
// one past the largest.
struct EngineNumbers {
    std::set<int> Taken;
    int Take(int asked)
    {
        const int n = asked > 0 && !Taken.count(asked) ? asked : (Taken.empty() ? 0 : *Taken.rbegin()) + 1;
        Taken.insert(n);
        return n;
    }
};

} // namespace

// Rows made in runs of consecutive IDs, in several runs, or below the last run: each row's children are numbered
// as the insert numbers them, apart from every other row's, and a row not made is not known.
TEST(TreeSortNumbers, EachRowMadeNumbersItsOwnChildrenWhereverItsIdStands)
{
    const std::vector<std::vector<qint64>> made = {
        {1, 2, 3, 4}, {10, 11, 20, 21, 22, 40}, {50, 51, 30, 31, 52}, {7, 7, 8, 3, 9},
    };
    const std::vector<int> asked = {1, 1, 3, 0, 2, 3, -1, 5};
    for (const std::vector<qint64> &ids : made) {
        SCOPED_TRACE(::testing::PrintToString(ids));
        TTreeSortNumbers numbers;
        numbers.Reserve(qsizetype(ids.size()));
        for (qint64 id : ids)
            numbers.Made(id);
        for (qint64 id : ids)
            EXPECT_TRUE(numbers.Knows(id)) << id;
        for (qint64 id : {qint64(0), qint64(5), qint64(12), qint64(60)}) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                EXPECT_FALSE(numbers.Knows(id)) << id;
            }
        }
        std::map<qint64, EngineNumbers> engine;
        // the parents in turn, so that each one's numbers are found among its own children only
        for (int a : asked)
            for (qint64 id : std::set<qint64>(ids.begin(), ids.end()))
                EXPECT_EQ(numbers.Take(id, a), engine[id].Take(a)) << id << " asked " << a;
    }
}
