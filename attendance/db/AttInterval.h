#pragma once
// Stretches of time used by the attendance computation: one interval record, a list of them and
// six free operations (order, cut, merge, coverage test, subtraction, intersection).
// Times are civil seconds. Intervals that only touch do not overlap when cutting or subtracting,
// but are joined when merging. The operations keep no state and may run on any thread.
#include <cstdint>
#include <vector>

struct AttInterval {
    int64_t start = 0;
    int64_t end = 0;
    bool deleted = false;
};

using AttIntervalList = std::vector<AttInterval>;

// An interval from two times; a reversed one (start later than end) is deleted at once, so it
// never counts.
AttInterval MakeAttInterval(int64_t start, int64_t end);

// Deleted intervals sort last; others by start alone.
bool LessAttInterval(const AttInterval& a, const AttInterval& b);

// a minus b: returns how many pieces of a remain (0, 1 or 2), written to first and second.
// disjoint is set when a and b do not overlap (the single piece is then a unchanged).
int CutAttInterval(const AttInterval& a, const AttInterval& b, AttInterval& first, AttInterval& second,
                   bool& disjoint);

// Joins overlapping and touching intervals in place; joined items stay in the list, deleted,
// sorted to its end. Afterwards the live items are disjoint, apart and in start order.
void MergeAttIntervals(AttIntervalList& list);

// True when every interval of tested lies inside the union of cover (tested is sorted in place).
bool IsCoveredByAttIntervals(const AttIntervalList& cover, AttIntervalList& tested);

// remainder = the parts of tested outside the union of cover, in start order. True when nothing
// remains (tested is sorted in place).
bool SubtractAttIntervals(const AttIntervalList& cover, AttIntervalList& remainder, AttIntervalList& tested);

// True when a and b share at least one second; out is then their common part (else unchanged).
bool IntersectAttIntervals(const AttInterval& a, const AttInterval& b, AttInterval& out);
