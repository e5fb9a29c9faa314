// The bulk-transfer batcher against scripted terminals: which call settles which persons, what a
// refusal counts and names, and the free-count query.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "personnel/core/BulkBatcher.h"
#include "platform/text/Text.h"

using personnel::BulkBatcher;
using personnel::BulkTerminal;

namespace {

// Terminals whose answers a test scripts: the result of each terminal's n-th ImportPerson (1 unless
// given), of its ImportEnd and the late results after it; every call is recorded as "T<id>:<name>" or
// "T<id>:end".
struct Scripted {
    std::map<std::pair<int, int>, int> personResult;  // (terminal id, call number from 1) -> result
    std::map<int, int> endResult;                      // terminal id -> result
    std::map<int, std::vector<int>> lateResults;       // terminal id -> late results (none known if absent)
    std::map<int, std::pair<int, unsigned>> free;      // terminal id -> (result, count)
    std::map<int, int> calls;
    std::vector<std::string> log;

    static int Id(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
    personnel::BulkCalls Calls()
    {
        return {
            [this](void* h, unsigned* count) {
                auto [r, n] = free.count(Id(h)) ? free[Id(h)] : std::pair<int, unsigned>{1, 100000};
                *count = n;
                return r;
            },
            [this](void* h, const _stPersonItem* p, const char*) {
                const int call = ++calls[Id(h)];
                log.push_back("T" + std::to_string(Id(h)) + ":" + FieldText(p->szName, sizeof p->szName));
                auto it = personResult.find({Id(h), call});
                return it == personResult.end() ? 1 : it->second;
            },
            [this](void* h) {
                log.push_back("T" + std::to_string(Id(h)) + ":end");
                return endResult.count(Id(h)) ? endResult[Id(h)] : 1;
            },
            [this](void* h, int* results, int capacity) {
                auto it = lateResults.find(Id(h));
                if (it == lateResults.end()) return -1;
                std::copy_n(it->second.begin(), std::min(it->second.size(), size_t(capacity)), results);
                return int(it->second.size());
            },
        };
    }
};

std::vector<BulkTerminal> Terminals(std::vector<int> ids)
{
    std::vector<BulkTerminal> out;
    for (int id : ids) out.push_back({reinterpret_cast<void*>(intptr_t(id)), id, 0, 0});
    return out;
}

_stPersonItem Person(int n, int picSize)
{
    _stPersonItem p{};
    CopyToField(p.szName, sizeof p.szName, "P" + std::to_string(n));
    p.dwPicSize = picSize;
    return p;
}

struct Failed {
    int terminal;
    std::string name;
    int result;
    bool atEnd;
    bool operator==(const Failed&) const = default;
};

}  // namespace

TEST(BulkBatcher, SettlesEachBatchByTheCallThatClosesItOrByTheEnd)
{
    struct Case {
        const char* what;
        int persons, picSize;
        std::map<std::pair<int, int>, int> personResult;
        std::map<int, int> endResult;
        uint32_t success, failure;
        std::vector<int> settledAtCall;  // calls whose result settled a batch (the end is call persons + 1)
        size_t failedNames;
    } cases[] = {
        {"25 x 500 000: call 21 settles 20, the end 5", 25, 500000, {}, {}, 25, 0, {21, 26}, 0},
        {"the same, call 21 refused: 20 failed", 25, 500000, {{{1, 21}, 12}}, {}, 5, 20, {21, 26}, 20},
        {"the same, the end refused: 5 failed", 25, 500000, {}, {{1, 2}}, 20, 5, {21, 26}, 5},
        {"a result of a call that closes nothing is not read", 5, 500000, {{{1, 3}, 2}}, {}, 5, 0, {6}, 0},
        // 20 x 524 288 counted bytes is exactly the limit: not above it, so one batch.
        {"exactly the limit stays one batch", 20, 524288 - 512, {{{1, 20}, 2}}, {}, 20, 0, {21}, 0},
        {"one more person past the limit", 21, 524288 - 512, {}, {}, 21, 0, {21, 22}, 0},
        {"small persons: the end settles all", 10, 2000, {}, {{1, 11}}, 0, 10, {11}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted terminals;
        terminals.personResult = c.personResult;
        terminals.endResult = c.endResult;
        std::vector<int> settledAt;
        std::vector<Failed> failed;
        int call = 0;
        uint32_t lastSettled = 0;
        BulkBatcher batcher(Terminals({1}),
                            {[&](size_t, const BulkTerminal& t) {
                                 if (t.success + t.failure != lastSettled) settledAt.push_back(call);
                                 lastSettled = t.success + t.failure;
                             },
                             [&](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                                 failed.push_back({t.deviceId, name, result, atEnd});
                             }},
                            terminals.Calls());
        std::vector<char> picture(size_t(c.picSize), 'x');
        for (int n = 1; n <= c.persons; ++n) {
            ++call;
            batcher.Push(Person(n, c.picSize), picture.data());
        }
        ++call;
        batcher.End();
        const BulkTerminal& t = batcher.Terminals()[0];
        EXPECT_EQ(t.success, c.success);
        EXPECT_EQ(t.failure, c.failure);
        EXPECT_EQ(settledAt, c.settledAtCall);
        EXPECT_EQ(failed.size(), c.failedNames);
        EXPECT_EQ(batcher.BatchCount(), 0u);
    }
}

TEST(BulkBatcher, AFailedBatchNamesItsPersonsOnTheRefusingTerminalOnly)
{
    Scripted terminals;
    terminals.personResult[{2, 21}] = 12;  // terminal 2 refuses the first batch
    terminals.endResult[2] = 2;            // and the end
    std::vector<Failed> failed;
    BulkBatcher batcher(Terminals({1, 2}),
                        {nullptr,
                         [&](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                             failed.push_back({t.deviceId, name, result, atEnd});
                         }},
                        terminals.Calls());
    std::vector<char> picture(500000, 'x');
    for (int n = 1; n <= 22; ++n) EXPECT_EQ(batcher.Push(Person(n, 500000), picture.data()), n == 21 ? 12 : 1);
    batcher.End();
    EXPECT_EQ(batcher.Terminals()[0].success, 22u);
    EXPECT_EQ(batcher.Terminals()[0].failure, 0u);
    EXPECT_EQ(batcher.Terminals()[1].success, 0u);
    EXPECT_EQ(batcher.Terminals()[1].failure, 22u);
    ASSERT_EQ(failed.size(), 22u);
    EXPECT_EQ(failed[0], (Failed{2, "P1", 12, false}));
    EXPECT_EQ(failed[19], (Failed{2, "P20", 12, false}));
    EXPECT_EQ(failed[20], (Failed{2, "P21", 2, true})) << "person 21 opened the second batch";
    EXPECT_EQ(failed[21], (Failed{2, "P22", 2, true}));
    // Each person goes to the terminals in their order before the next person.
    EXPECT_EQ(std::vector<std::string>(terminals.log.begin(), terminals.log.begin() + 4),
              (std::vector<std::string>{"T1:P1", "T2:P1", "T1:P2", "T2:P2"}));
}

// A batch whose closing call gave 500 (no answer in its time) is settled after ImportEnd by the answer
// that came late, in the order the batches went; one whose answer is not known fails with the end's
// lost link or as unanswered. Persons 1-20, 21-40 and 41-45 are the three batches.
TEST(BulkBatcher, ABatchAnsweredLateIsSettledAtTheEndByItsLateAnswer)
{
    struct Case {
        const char* what;
        std::map<std::pair<int, int>, int> personResult;
        std::optional<std::vector<int>> late;
        int end;
        uint32_t beforeEnd, success, failure;  // persons counted before the end; the counts after it
        std::vector<Failed> failedFirstAndLast;
    } cases[] = {
        {"both late: stored, then refused", {{{1, 21}, 500}, {{1, 41}, 500}}, std::vector<int>{1, 12}, 1, 0, 25, 20,
         {{1, "P21", 12, false}, {1, "P40", 12, false}}},
        {"the first late and stored, the end refused", {{{1, 21}, 500}}, std::vector<int>{1}, 2, 20, 40, 5,
         {{1, "P41", 2, true}, {1, "P45", 2, true}}},
        {"the second late, never answered", {{{1, 41}, 500}}, std::vector<int>{500}, 1, 20, 25, 20,
         {{1, "P21", 500, false}, {1, "P40", 500, false}}},
        {"late, then the link lost: nothing known", {{{1, 21}, 500}}, std::nullopt, 84, 20, 20, 25,
         {{1, "P1", 84, false}, {1, "P45", 84, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted terminals;
        terminals.personResult = c.personResult;
        terminals.endResult[1] = c.end;
        if (c.late) terminals.lateResults[1] = *c.late;
        std::vector<Failed> failed;
        BulkBatcher batcher(Terminals({1}),
                            {nullptr,
                             [&](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                                 failed.push_back({t.deviceId, name, result, atEnd});
                             }},
                            terminals.Calls());
        std::vector<char> picture(500000, 'x');
        for (int n = 1; n <= 45; ++n) batcher.Push(Person(n, 500000), picture.data());
        EXPECT_EQ(batcher.Terminals()[0].success + batcher.Terminals()[0].failure, c.beforeEnd)
            << "a batch left to the end is not counted before it";
        batcher.End();
        EXPECT_EQ(batcher.Terminals()[0].success, c.success);
        EXPECT_EQ(batcher.Terminals()[0].failure, c.failure);
        ASSERT_EQ(failed.size(), c.failure);
        EXPECT_EQ((std::vector<Failed>{failed.front(), failed.back()}), c.failedFirstAndLast);
    }
}

TEST(BulkBatcher, CountsStartFromEarlierRunsAndUnsentPersonsFailEverywhere)
{
    Scripted terminals;
    std::vector<Failed> failed;
    std::vector<BulkTerminal> start = Terminals({1, 2});
    start[0].success = 10, start[1].failure = 3;
    BulkBatcher batcher(start,
                        {nullptr,
                         [&](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                             failed.push_back({t.deviceId, name, result, atEnd});
                         }},
                        terminals.Calls());
    std::vector<char> picture(1000, 'x');
    batcher.Push(Person(1, 1000), picture.data());
    batcher.FailEverywhere("Unreadable");
    batcher.Push(Person(3, 1000), picture.data());
    batcher.End();
    EXPECT_EQ(batcher.Terminals()[0].success, 12u);
    EXPECT_EQ(batcher.Terminals()[0].failure, 1u);
    EXPECT_EQ(batcher.Terminals()[1].success, 2u);
    EXPECT_EQ(batcher.Terminals()[1].failure, 4u);
    EXPECT_EQ(failed, (std::vector<Failed>{{1, "Unreadable", 0, false}, {2, "Unreadable", 0, false}}));
    EXPECT_EQ(std::count(terminals.log.begin(), terminals.log.end(), "T1:Unreadable"), 0) << "never sent";
}

TEST(BulkBatcher, FreeCountIsTheSmallestOrTheFirstRefusal)
{
    struct Case {
        std::map<int, std::pair<int, unsigned>> free;
        int result;
        size_t refused;
        uint32_t capacity;
    } cases[] = {
        {{{1, {1, 120}}, {2, {0, 80}}}, 1, 0, 80},
        {{{1, {1, 120}}, {2, {12, 0}}}, 12, 1, 120},
        {{{1, {500, 0}}, {2, {1, 5}}}, 500, 0, 65536},
    };
    for (const Case& c : cases) {
        Scripted terminals;
        terminals.free = c.free;
        BulkBatcher batcher(Terminals({1, 2}), {}, terminals.Calls());
        personnel::BulkCapacity got = batcher.FreeCount();
        EXPECT_EQ(got.result, c.result);
        if (c.result != 1) {
            EXPECT_EQ(got.refused, c.refused);
        }
        EXPECT_EQ(got.capacity, c.capacity);
    }
    Scripted none;
    EXPECT_EQ(BulkBatcher({}, {}, none.Calls()).FreeCount().capacity, 65536u) << "no terminal: the limit";
}
