/*
 * Interval arithmetic on start and end times, where removal is a flag first and an erase later, if
 * at all. Merging folds neighbours together and flags the absorbed ones, relying on the sort order
 * to push those to the back. The coverage test and the subtraction both work against a merged
 * private copy of the cover, and subtraction then cuts each remaining piece by each live cover
 * interval.
 */
#include "attendance/db/AttInterval.h"

#include <algorithm>

AttInterval MakeAttInterval(int64_t start, int64_t end)
{
    // Equal times stay live, as an interval of zero length.
    return AttInterval{start, end, start > end};
}

bool LessAttInterval(const AttInterval& a, const AttInterval& b)
{
    // Testing a first makes two deleted items equivalent, which keeps the strict weak ordering
    // std::sort requires.
    if (a.deleted)
        return false;
    if (b.deleted)
        return true;
    return a.start < b.start;
}

static void SortAttIntervals(AttIntervalList& list)
{
    std::sort(list.begin(), list.end(), LessAttInterval);
}

int CutAttInterval(const AttInterval& a, const AttInterval& b, AttInterval& first, AttInterval& second,
                   bool& disjoint)
{
    disjoint = false;
    if (b.start <= a.start && a.end <= b.end)
        return 0;
    // Strict on both sides, so neither piece is empty: 10-20 minus 12-15 leaves 10-12 and 15-20.
    if (a.start < b.start && b.end < a.end) {
        first = a;
        first.end = b.start;
        second = a;
        second.start = b.end;
        return 2;
    }
    first = a;
    if (a.start >= b.start) {
        if (b.end > a.start)
            first.start = b.end;
        else
            disjoint = true;
    } else {
        if (a.end > b.start)
            first.end = b.start;
        else
            disjoint = true;
    }
    return 1;
}

void MergeAttIntervals(AttIntervalList& list)
{
    // One pass compares only neighbours, so joins can leave more to do: in 0-10, 1-2, 5-6 the
    // first pass absorbs 1-2, and only after re-sorting does 5-6 sit next to 0-10.
    for (;;) {
        SortAttIntervals(list);
        if (list.size() < 2)
            return;
        int joins = 0;
        // Going backwards lets a grown prev become the next cur, so a chain such as 1-3, 3-5, 5-8
        // collapses in one pass.
        for (size_t k = list.size() - 1; k >= 1; --k) {
            AttInterval& cur = list[k];
            AttInterval& prev = list[k - 1];
            if (cur.deleted || prev.deleted)
                continue;
            if (cur.end >= prev.start && prev.end >= cur.start) {
                prev.start = std::min(prev.start, cur.start);
                prev.end = std::max(prev.end, cur.end);
                cur.deleted = true;
                ++joins;
            }
        }
        if (joins == 0)
            return;
    }
}

bool IsCoveredByAttIntervals(const AttIntervalList& cover, AttIntervalList& tested)
{
    // Each tested interval must fit in a single cover item, so 2-8 is found under 0-5 and 5-10
    // only once they are joined.
    AttIntervalList merged = cover;
    MergeAttIntervals(merged);
    SortAttIntervals(tested);
    size_t covered = 0;
    for (const AttInterval& t : tested) {
        if (t.deleted)
            break;
        for (const AttInterval& c : merged) {
            if (!c.deleted && c.start <= t.start && t.end <= c.end) {
                ++covered;
                break;
            }
        }
    }
    return covered == tested.size();
}

bool SubtractAttIntervals(const AttIntervalList& cover, AttIntervalList& remainder, AttIntervalList& tested)
{
    AttIntervalList merged = cover;
    MergeAttIntervals(merged);
    SortAttIntervals(tested);
    remainder = tested;
    MergeAttIntervals(remainder);
    for (;;) {
        int splits = 0;
        for (size_t i = 0; i < remainder.size(); ++i) {
            for (const AttInterval& c : merged) {
                // Indexed afresh each time, because push_back below may reallocate the list and
                // invalidate a reference.
                if (remainder[i].deleted)
                    break;
                if (c.deleted)
                    continue;
                AttInterval first, second;
                bool disjoint = false;
                int n = CutAttInterval(remainder[i], c, first, second, disjoint);
                if (n == 0) {
                    remainder[i].deleted = true;
                } else if (n == 1) {
                    // Also taken when the two are disjoint, since first is then the unchanged
                    // piece.
                    remainder[i] = first;
                } else {
                    remainder[i] = first;
                    remainder.push_back(second);  // visited later in this pass
                    ++splits;
                }
            }
        }
        SortAttIntervals(remainder);
        while (!remainder.empty() && remainder.back().deleted)
            remainder.pop_back();
        if (splits == 0 || remainder.empty())
            break;
    }
    return remainder.empty();
}

bool IntersectAttIntervals(const AttInterval& a, const AttInterval& b, AttInterval& out)
{
    int64_t s = std::max(a.start, b.start);
    int64_t e = std::min(a.end, b.end);
    // Touching intervals such as 0-5 and 5-9 give s = e = 5 and share nothing.
    if (s < e) {
        out = AttInterval{s, e, false};
        return true;
    }
    return false;
}
