// The align engine on plain records: order of sides, ties, hidden items, constraints, anchors.
#include "platform/ui/AlignLayout.h"
#include "PrintHelpers.h"
#include <gtest/gtest.h>
#include <random>

using namespace kv;

namespace {

// Checks the arithmetic that places aligned and anchored controls, using plain records and no
// widgets. AlignControls takes the records with the client rectangle and rewrites their bounds in
// place, so expected rectangles stand in list order and not in order of placing. The order within
// a side is also compared with a simple reference that inserts items one by one. Anchors need a
// fixed sequence: set bounds and anchors, record the rule against the parent's size with
// SetAnchorRule, then ask Anchored about other sizes.
TLayoutItem Item(TAlign a, QRect r, bool visible = true, TSizeLimits lim = {})
{
    TLayoutItem it;
    it.Align = a;
    it.Bounds = r;
    it.Visible = visible;
    it.Limits = lim;
    return it;
}

// The order of one side as placing the items one at a time by position gives: the aligning item
// first, then each in list order before the first it stands before.
std::vector<int> OneAtATimeOrder(const std::vector<TLayoutItem> &items, TAlign side, int aligning)
{
    // Ties differ by side. Top and left compare strictly, so an equal newcomer goes behind those
    // present; bottom and right let it go in front. Of two bottom items that both end at 100, the
    // later in the list is placed first and lies outermost. For alClient nothing stands before
    // anything, which keeps list order.
    const auto before = [side](const QRect &a, const QRect &b) {
        switch (side) {
        case alTop: return a.top() < b.top();
        case alBottom: return a.top() + a.height() >= b.top() + b.height();
        case alLeft: return a.left() < b.left();
        case alRight: return a.left() + a.width() >= b.left() + b.width();
        default: return false;
        }
    };
    std::vector<int> order;
    const int n = int(items.size());
    // Only a visible item of this side may go first; -1 means that there is none. The range is
    // tested before the index is used.
    if (aligning >= 0 && aligning < n && items[aligning].Visible && items[aligning].Align == side)
        order.push_back(aligning);
    for (int i = 0; i < n; ++i) {
        if (i == aligning || !items[i].Visible || items[i].Align != side)
            continue;
        // Stops at the first item that the new one stands before. Lefts 0 and 40 with an aligning
        // item at 70 give 70, then 0 70, then 0 40 70.
        size_t j = 0;
        while (j < order.size() && !before(items[i].Bounds, items[order[j]].Bounds))
            ++j;
        order.insert(order.begin() + j, i);
    }
    return order;
}

} // namespace

TEST(AlignLayout, SideOrderIsTheOrderOfPlacingOneAtATime)
{
    // Every side, with ties (few distinct positions), empty sizes, hidden items and every aligning index.
    std::mt19937 random(20261216);
    // Gives 0 to n - 1. The fixed seed repeats the same numbers on every run, and the plain
    // remainder avoids the standard distributions, whose results differ between libraries.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 3000; ++round) {
        std::vector<TLayoutItem> items;
        const int n = 1 + pick(9);
        for (int i = 0; i < n; ++i)
            items.push_back(Item(TAlign(pick(6)), QRect(pick(4) * 10, pick(4) * 10, pick(3) * 10, pick(3) * 10), pick(5) != 0));
        // Gives -1 to n - 1: no aligning item, or any one of the list, hidden ones included.
        const int aligning = pick(n + 1) - 1;
        for (TAlign side : {alTop, alBottom, alLeft, alRight, alClient})
            ASSERT_EQ(TAlignLayout::SideOrder(items, side, aligning), OneAtATimeOrder(items, side, aligning))
                << "round " << round << " side " << int(side) << " aligning " << aligning;
    }
}

TEST(AlignLayout, PlacesSidesInOrderAndTiesGoToTheAligningControl)
{
    struct Case {
        const char *name;
        std::vector<TLayoutItem> items;
        int aligning;
        std::vector<QRect> expected;
    };
    const QRect client(0, 0, 200, 100);
    // In "new bottom at top 0" the bottom edges are 100 and 30 and item 1 is aligning. It is
    // seeded first, but 100 >= 30 puts item 0 before it, so item 0 takes 80 to 100 and item 1
    // takes 50 to 80. In the constraints case the top item, cut to 120 wide, still uses up its
    // full 10 rows.
    std::vector<Case> cases = {
        {"top stack by position",
         {Item(alTop, {0, 50, 10, 20}), Item(alTop, {0, 10, 10, 30})}, -1,
         {{0, 30, 200, 20}, {0, 0, 200, 30}}},
        {"new top at 0 goes outermost",
         {Item(alTop, {0, 0, 10, 20}), Item(alTop, {0, 0, 10, 30})}, 1,
         {{0, 30, 200, 20}, {0, 0, 200, 30}}},
        {"top tie without aligning keeps list order",
         {Item(alTop, {0, 0, 10, 20}), Item(alTop, {0, 0, 10, 30})}, -1,
         {{0, 0, 200, 20}, {0, 20, 200, 30}}},
        {"new bottom at top 0 goes innermost",
         {Item(alBottom, {0, 80, 10, 20}), Item(alBottom, {0, 0, 10, 30})}, 1,
         {{0, 80, 200, 20}, {0, 50, 200, 30}}},
        {"bottom tie puts the aligning control inside",
         {Item(alBottom, {0, 80, 10, 20}), Item(alBottom, {0, 70, 10, 30})}, 1,
         {{0, 80, 200, 20}, {0, 50, 200, 30}}},
        {"new left at 0 goes first",
         {Item(alLeft, {0, 0, 40, 10}), Item(alLeft, {40, 0, 30, 10}), Item(alLeft, {0, 0, 20, 10})}, 2,
         {{20, 0, 40, 100}, {60, 0, 30, 100}, {0, 0, 20, 100}}},
        {"left by position when a control was placed after its siblings",
         {Item(alLeft, {0, 0, 40, 10}), Item(alLeft, {40, 0, 30, 10}), Item(alLeft, {70, 0, 20, 10})}, 2,
         {{0, 0, 40, 100}, {40, 0, 30, 100}, {70, 0, 20, 100}}},
        {"new right at left 0 goes innermost",
         {Item(alRight, {170, 0, 30, 10}), Item(alRight, {0, 0, 20, 10})}, 1,
         {{170, 0, 30, 100}, {150, 0, 20, 100}}},
        {"sides share the rest: top, bottom, left, right, client",
         {Item(alClient, {0, 0, 1, 1}), Item(alRight, {0, 0, 30, 1}), Item(alLeft, {0, 0, 20, 1}),
          Item(alBottom, {0, 0, 1, 10}), Item(alTop, {0, 0, 1, 15}), Item(alNone, {5, 5, 7, 7})},
         -1,
         {{20, 15, 150, 75}, {170, 15, 30, 75}, {0, 15, 20, 75}, {0, 90, 200, 10}, {0, 0, 200, 15},
          {5, 5, 7, 7}}},
        {"hidden controls take no space and keep their bounds",
         {Item(alTop, {0, 0, 10, 20}, false), Item(alTop, {0, 5, 10, 30}), Item(alClient, {0, 0, 1, 1}, false),
          Item(alLeft, {0, 0, 25, 1})},
         -1,
         {{0, 0, 10, 20}, {0, 0, 200, 30}, {0, 0, 1, 1}, {0, 30, 25, 70}}},
        {"constraints clamp aligned sizes",
         {Item(alLeft, {0, 0, 50, 1}, true, {80, 0, 300, 0}), Item(alTop, {0, 0, 1, 10}, true, {0, 0, 120, 0}),
          Item(alClient, {0, 0, 1, 1}, true, {0, 0, 0, 40})},
         -1,
         {{0, 10, 80, 90}, {0, 0, 120, 10}, {80, 10, 120, 40}}},
        {"client may shrink to nothing",
         {Item(alTop, {0, 0, 1, 80}), Item(alBottom, {0, 0, 1, 60}), Item(alClient, {0, 0, 5, 5})}, -1,
         {{0, 0, 200, 80}, {0, 40, 200, 60}, {0, 80, 200, 0}}},
    };
    for (auto &c : cases) {
        TAlignLayout::AlignControls(c.items, client, c.aligning);
        ASSERT_EQ(c.items.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(c.items[i].Bounds, c.expected[i]) << c.name << " item " << i;
    }
}

TEST(AlignLayout, ClientOffsetIsRespected)
{
    std::vector<TLayoutItem> items = {Item(alTop, {0, 0, 1, 10}), Item(alClient, {0, 0, 1, 1})};
    TAlignLayout::AlignControls(items, QRect(2, 3, 50, 40));
    EXPECT_EQ(items[0].Bounds, QRect(2, 3, 50, 10));
    // The top item takes 10 of the 40 rows, so the client starts at 3 + 10 = 13 and keeps 30.
    EXPECT_EQ(items[1].Bounds, QRect(2, 13, 50, 30));
}

TEST(AlignLayout, AnchorsFollowParentResize)
{
    struct Case {
        TAnchors anchors;
        QRect expected;
    };
    // Control at 10,20 100x30 in a 300x200 parent, which grows to 400x260.
    const std::vector<Case> cases = {
        {TAnchors(akLeft) | akTop, {10, 20, 100, 30}},
        {TAnchors(akRight) | akTop, {110, 20, 100, 30}},
        {TAnchors(akLeft) | akRight | akTop, {10, 20, 200, 30}},
        {TAnchors(akLeft) | akBottom, {10, 80, 100, 30}},
        {TAnchors(akLeft) | akTop | akBottom, {10, 20, 100, 90}},
        {TAnchors(akLeft) | akTop | akRight | akBottom, {10, 20, 200, 90}},
        {TAnchors(akTop), {30, 20, 100, 30}}, // centre 60 of 300 stays at 1/5: 80 of 400
    };
    for (const auto &c : cases) {
        TLayoutItem it = Item(alNone, {10, 20, 100, 30});
        it.Anchors = c.anchors;
        TAlignLayout::SetAnchorRule(it, {300, 200});
        // Two steps give the same result as one: the rule is kept, not the intermediate bounds.
        it.Bounds = TAlignLayout::Anchored(it, {250, 150});
        // Anchored must work from the recorded rule. With akRight the step to 250 moves the
        // control to -40; adding the full growth of 100 to that would give 60 instead of 110.
        EXPECT_EQ(TAlignLayout::Anchored(it, {400, 260}), c.expected) << int(c.anchors);
    }
}

TEST(AlignLayout, AnchorStretchIsClampedAndAlignedItemsIgnoreAnchors)
{
    TLayoutItem it = Item(alNone, {0, 0, 100, 30}, true, {0, 0, 150, 0});
    it.Anchors = TAnchors(akLeft) | akRight | akTop;
    TAlignLayout::SetAnchorRule(it, {200, 100});
    // The parent grows by 200, which would stretch the control from 100 to 300; the maximum of 150
    // stops it.
    EXPECT_EQ(TAlignLayout::Anchored(it, {400, 100}), QRect(0, 0, 150, 30));
    // Shrinking by 150 would leave a width of -50, so the width ends at 0.
    EXPECT_EQ(TAlignLayout::Anchored(it, {50, 100}), QRect(0, 0, 0, 30));

    TLayoutItem al = Item(alTop, {0, 0, 100, 30});
    al.Anchors = TAnchors(akRight) | akBottom;
    TAlignLayout::SetAnchorRule(al, {200, 100});
    EXPECT_EQ(TAlignLayout::Anchored(al, {400, 300}), QRect(0, 0, 100, 30));
}

TEST(AlignLayout, SizeLimitsClamp)
{
    // The order is least width, least height, greatest width, greatest height, and 0 sets no
    // limit: a height of 500 passes while a width of 500 is cut to 100.
    TSizeLimits l{10, 20, 100, 0};
    EXPECT_EQ(l.Clamp({5, 5}), QSize(10, 20));
    EXPECT_EQ(l.Clamp({500, 500}), QSize(100, 500));
    EXPECT_TRUE(TSizeLimits{}.IsEmpty());
    EXPECT_FALSE(l.IsEmpty());
}
