// The interval toolkit of the attendance computation, one table per operation.
#include "attendance/db/AttInterval.h"

#include <gtest/gtest.h>

namespace {

// Seconds in an hour, so that the tables can be written in hours.
constexpr int64_t H = 3600;
// Takes hours, with halves allowed: 9.5 becomes 34200 seconds. A reversed pair such as I(13, 12)
// comes back already marked as deleted.
AttInterval I(double from, double to)
{
    return MakeAttInterval(static_cast<int64_t>(from * H), static_cast<int64_t>(to * H));
}
// Leaves out deleted entries but keeps the list order, so comparisons check the sorting too. Whole
// and half hours survive the division exactly and can be compared as doubles.
std::vector<std::pair<double, double>> Live(const AttIntervalList& list)
{
    std::vector<std::pair<double, double>> out;
    for (const AttInterval& i : list)
        if (!i.deleted)
            out.push_back({double(i.start) / H, double(i.end) / H});
    return out;
}

// Cuts b out of a. Intervals that merely touch, such as 8-12 and 12-13, count as disjoint and
// leave a whole; a hole in the middle, 8-18 less 12-13, gives two pieces.
TEST(AttInterval, Cut)
{
    struct Case {
        AttInterval a, b;
        int pieces;
        bool disjoint;
        std::vector<std::pair<double, double>> expected;
    } cases[] = {
        {I(8, 12), I(8, 12), 0, false, {}},
        {I(9, 10), I(8, 12), 0, false, {}},
        {I(8, 12), I(12, 13), 1, true, {{8, 12}}},
        {I(12, 13), I(8, 12), 1, true, {{12, 13}}},
        {I(8, 18), I(12, 13), 2, false, {{8, 12}, {13, 18}}},
        {I(8, 12), I(11, 13), 1, false, {{8, 11}}},
        {I(8, 12), I(7, 9), 1, false, {{9, 12}}},
        {I(8, 12), I(8, 9), 1, false, {{9, 12}}},
    };
    for (const Case& c : cases) {
        AttInterval first, second;
        bool disjoint = true;
        int n = CutAttInterval(c.a, c.b, first, second, disjoint);
        AttIntervalList got;
        // The count says which outputs hold a piece: first from one piece on, second at exactly
        // two.
        if (n >= 1)
            got.push_back(first);
        if (n == 2)
            got.push_back(second);
        EXPECT_EQ(n, c.pieces) << c.a.start / H << "-" << c.a.end / H;
        EXPECT_EQ(disjoint, c.disjoint) << c.a.start / H;
        EXPECT_EQ(Live(got), c.expected) << c.a.start / H;
    }
}

// In the second case 9.5-14.5 bridges 8-10 and 14-16, so all three become 8-16.
TEST(AttInterval, MergeJoinsTouchingAndBridgedAndKeepsDeletedAtTheEnd)
{
    struct Case {
        AttIntervalList list;
        std::vector<std::pair<double, double>> live;
    } cases[] = {
        {{I(8, 12), I(12, 13)}, {{8, 13}}},
        {{I(14, 16), I(8, 10), I(9.5, 14.5)}, {{8, 16}}},
        {{I(8, 9), I(10, 11)}, {{8, 9}, {10, 11}}},
        {{I(13, 12), I(8, 9)}, {{8, 9}}},  // reversed: deleted from the start
        {{}, {}},
    };
    for (Case& c : cases) {
        size_t size = c.list.size();
        MergeAttIntervals(c.list);
        // Merging does not shrink the list. Entries that were absorbed stay as deleted ones behind
        // the live ones, so callers have to check the flag.
        EXPECT_EQ(c.list.size(), size);
        EXPECT_EQ(Live(c.list), c.live);
        for (size_t i = c.live.size(); i < c.list.size(); ++i)
            EXPECT_TRUE(c.list[i].deleted);
    }
}

TEST(AttInterval, CoverSubtractIntersect)
{
    struct Case {
        AttIntervalList cover, tested;
        bool covered;
        std::vector<std::pair<double, double>> remainder;
    } cases[] = {
        {{I(8, 9)}, {}, true, {}},
        {{I(8, 9.5), I(9.5, 11)}, {I(9, 10)}, true, {}},
        {{I(8, 9), I(10, 11)}, {I(8, 12)}, false, {{9, 10}, {11, 12}}},
        {{I(7, 13)}, {I(8, 12)}, true, {}},
        {{I(12, 13)}, {I(8, 12)}, false, {{8, 12}}},
        {{}, {I(8, 12)}, false, {{8, 12}}},
        {{I(9, 10), I(11, 12)}, {I(10, 11), I(8, 9)}, false, {{8, 9}, {10, 11}}},
    };
    for (Case& c : cases) {
        AttIntervalList tested = c.tested;
        EXPECT_EQ(IsCoveredByAttIntervals(c.cover, tested), c.covered);
        AttIntervalList remainder;
        // The tested list is passed as a changeable argument, so it is copied afresh for the
        // second call. SubtractAttIntervals returns true when nothing remains.
        tested = c.tested;
        EXPECT_EQ(SubtractAttIntervals(c.cover, remainder, tested), c.remainder.empty());
        EXPECT_EQ(Live(remainder), c.remainder);
    }

    AttInterval out = I(1, 2);
    // Touching intervals have no common part, and out must then keep its earlier value.
    EXPECT_FALSE(IntersectAttIntervals(I(8, 12), I(12, 13), out));
    EXPECT_EQ(Live({out}), (std::vector<std::pair<double, double>>{{1, 2}}));
    EXPECT_TRUE(IntersectAttIntervals(I(8, 12), I(11, 13), out));
    EXPECT_EQ(Live({out}), (std::vector<std::pair<double, double>>{{11, 12}}));

    EXPECT_TRUE(LessAttInterval(I(9, 10), I(8, 7)));  // reversed = deleted sorts last
    EXPECT_FALSE(LessAttInterval(I(8, 7), I(9, 10)));
}

}  // namespace
