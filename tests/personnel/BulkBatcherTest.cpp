// The bulk-transfer batcher against scripted terminals: which call settles which persons, what a
// refusal counts and names, and the free-count query.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "personnel/core/BulkBatcher.h"
#include "platform/win/DiskReserve.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"

using personnel::BulkBatcher;
using personnel::BulkTerminal;

namespace {

// Terminals whose answers a test scripts: the result of each terminal's n-th ImportPerson (1 unless
// given) and of its ImportEnd; every call is recorded as "T<id>:<name>" or
// "T<id>:end". Each terminal's calls come from a sender of its own: the record is kept under a lock,
// and a test may hold a call (hold) until it lets it go.
struct Scripted {
    std::map<std::pair<int, int>, int> personResult;  // (terminal id, call number from 1) -> result
    std::map<int, int> endResult;                      // terminal id -> result
    std::map<int, std::pair<int, unsigned>> free;      // terminal id -> (result, count)
    std::function<void(int id, int call)> hold;        // runs before the call's result is given
    std::mutex lock;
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
                int call = 0;
                {
                    std::lock_guard held(lock);
                    call = ++calls[Id(h)];
                    log.push_back("T" + std::to_string(Id(h)) + ":" + FieldText(p->szName, sizeof p->szName));
                }
                if (hold) hold(Id(h), call);
                auto it = personResult.find({Id(h), call});
                return it == personResult.end() ? 1 : it->second;
            },
            [this](void* h) {
                std::lock_guard held(lock);
                log.push_back("T" + std::to_string(Id(h)) + ":end");
                auto it = endResult.find(Id(h));
                return it == endResult.end() ? 1 : it->second;
            },
        };
    }
    // Terminal id's calls, in order.
    std::vector<std::string> LogOf(int id)
    {
        std::lock_guard held(lock);
        std::vector<std::string> out;
        const std::string prefix = "T" + std::to_string(id) + ":";
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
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

// Hooks that keep every failed person in `failed`.
personnel::BulkHooks Recording(std::vector<Failed>& failed)
{
    return {nullptr, [&failed](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                failed.push_back({t.deviceId, name, result, atEnd});
            }};
}

// Persons P1..Pn with pictures of picSize bytes, then the end.
void Transfer(BulkBatcher& batcher, int n, int picSize)
{
    const std::vector<char> picture(size_t(picSize), 'x');
    for (int k = 1; k <= n; ++k) batcher.Push(Person(k, picSize), picture.data());
    batcher.End();
}

// The bytes of the files this process holds open in folder (the spill's files have no name there).
uint64_t OpenFileBytes(const std::string& folder)
{
    uint64_t bytes = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        struct stat st {};
        if (!linkError && target.rfind(folder + "/", 0) == 0 && ::stat(it->path().c_str(), &st) == 0)
            bytes += uint64_t(st.st_size);
    }
    return bytes;
}

// While it lives, every file system reports the space `space` gives.
struct DiskSpaceSeam {
    explicit DiskSpaceSeam(std::function<std::optional<plat::DiskSpace>(const std::string&)> space)
    {
        plat::SetDiskSpaceForTests(std::move(space));
    }
    ~DiskSpaceSeam() { plat::SetDiskSpaceForTests({}); }
};

// A disk of 1 TB, nearly empty.
std::optional<plat::DiskSpace> RoomyDisk(const std::string&) { return plat::DiskSpace{1ull << 40, 1ull << 39}; }

// The diagnostic lines written while fn ran that hold `text`.
std::vector<std::string> LogLinesHolding(const std::string& text, const std::function<void()>& fn)
{
    testing::internal::CaptureStderr();
    fn();
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);)
        if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
}

}  // namespace

TEST(BulkBatcher, SettlesEachBatchByTheCallThatClosesItOrByTheEnd)
{
    struct Case {
        const char* what;
        int persons, picSize;
        std::map<std::pair<int, int>, int> personResult;
        std::map<int, int> endResult;
        uint32_t success, failure;
        std::vector<uint32_t> settled;  // the persons each settlement counted, in order
        size_t failedNames;
        size_t givenUp = 0;             // diagnostic lines naming the terminal given up (no answer)
    } cases[] = {
        {"25 x 500 000: call 21 settles 20, the end 5", 25, 500000, {}, {}, 25, 0, {20, 5}, 0},
        {"the same, call 21 refused: 20 failed", 25, 500000, {{{1, 21}, 12}}, {}, 5, 20, {20, 5}, 20},
        {"the same, the end refused: 5 failed", 25, 500000, {}, {{1, 2}}, 20, 5, {20, 5}, 5},
        {"a result of a call that closes nothing is not read", 5, 500000, {{{1, 3}, 2}}, {}, 5, 0, {5}, 0},
        // 20 x 524 288 counted bytes is exactly the limit: not above it, so one batch.
        {"exactly the limit stays one batch", 20, 524288 - 512, {{{1, 20}, 2}}, {}, 20, 0, {20}, 0},
        {"one more person past the limit", 21, 524288 - 512, {}, {}, 21, 0, {20, 1}, 0},
        {"small persons: the end settles all", 10, 2000, {}, {{1, 11}}, 0, 10, {10}, 10},
        {"small persons, no answer to the end: given up", 10, 2000, {}, {{1, 500}}, 0, 10, {10}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted terminals;
        terminals.personResult = c.personResult;
        terminals.endResult = c.endResult;
        std::vector<uint32_t> settled;
        std::vector<Failed> failed;
        uint32_t lastSettled = 0;
        BulkBatcher batcher(Terminals({1}),
                            {[&](size_t, const BulkTerminal& t) {
                                 if (t.success + t.failure != lastSettled) settled.push_back(t.success + t.failure - lastSettled);
                                 lastSettled = t.success + t.failure;
                             },
                             [&](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                                 failed.push_back({t.deviceId, name, result, atEnd});
                             }},
                            terminals.Calls());
        const std::vector<std::string> givenUp =
            LogLinesHolding("terminal 1 gave no answer", [&] { Transfer(batcher, c.persons, c.picSize); });
        EXPECT_EQ(givenUp.size(), c.givenUp);
        const BulkTerminal& t = batcher.Terminals()[0];
        EXPECT_EQ(t.success, c.success);
        EXPECT_EQ(t.failure, c.failure);
        EXPECT_EQ(settled, c.settled);
        EXPECT_EQ(failed.size(), c.failedNames);
        EXPECT_EQ(terminals.LogOf(1).size(), size_t(c.persons) + 1) << "every person once, then the end";
        EXPECT_EQ(batcher.BatchCount(), 0u);
    }
}

TEST(BulkBatcher, AFailedBatchNamesItsPersonsOnTheRefusingTerminalOnly)
{
    Scripted terminals;
    terminals.personResult[{2, 21}] = 12;  // terminal 2 refuses the first batch
    terminals.endResult[2] = 2;            // and the end
    std::vector<Failed> failed;
    BulkBatcher batcher(Terminals({1, 2}), Recording(failed), terminals.Calls());
    Transfer(batcher, 22, 500000);
    EXPECT_EQ(batcher.Terminals()[0].success, 22u);
    EXPECT_EQ(batcher.Terminals()[0].failure, 0u);
    EXPECT_EQ(batcher.Terminals()[1].success, 0u);
    EXPECT_EQ(batcher.Terminals()[1].failure, 22u);
    ASSERT_EQ(failed.size(), 22u);
    EXPECT_EQ(failed[0], (Failed{2, "P1", 12, false}));
    EXPECT_EQ(failed[19], (Failed{2, "P20", 12, false}));
    EXPECT_EQ(failed[20], (Failed{2, "P21", 2, true})) << "person 21 opened the second batch";
    EXPECT_EQ(failed[21], (Failed{2, "P22", 2, true}));
    // Each terminal gets every person once, in order, and then the end.
    std::vector<std::string> each;
    for (int n = 1; n <= 22; ++n) each.push_back("P" + std::to_string(n));
    each.push_back("end");
    EXPECT_EQ(terminals.LogOf(1), each);
    EXPECT_EQ(terminals.LogOf(2), each);
}

// A batch whose closing call gave 500 (no answer within its wait, the library gave the terminal up)
// fails with that call's person at once, and the terminal gets nothing after that call: every later
// person fails with 500 unsent, and the end has no open batch to settle; one diagnostic line names the
// terminal. Persons 1-20, 21-40 and 41-45 are the three batches.
TEST(BulkBatcher, ATerminalGetsNothingAfterABatchWithoutAnswer)
{
    struct Case {
        const char* what;
        int cutCall;  // the call that gives 500
        uint32_t success;
        std::vector<Failed> failedFirstAndLast;
    } cases[] = {
        {"the first batch", 21, 0, {{1, "P1", 500, false}, {1, "P45", 500, false}}},
        {"the second batch", 41, 20, {{1, "P21", 500, false}, {1, "P45", 500, false}}},
        // The library gave the terminal up while it took a person of the open batch (it took nothing of
        // it for the batch's whole wait): cut there, not at the batch's end.
        {"inside the second batch", 30, 20, {{1, "P21", 500, false}, {1, "P45", 500, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted terminals;
        terminals.personResult[{1, c.cutCall}] = 500;
        terminals.endResult[1] = 500;
        std::vector<Failed> failed;
        std::vector<int> cuts;
        BulkBatcher batcher(Terminals({1}),
                            {nullptr,
                             [&](size_t, const BulkTerminal& t, const std::string& name, int result, bool atEnd) {
                                 failed.push_back({t.deviceId, name, result, atEnd});
                             },
                             [&](size_t, const BulkTerminal& t, int result) { cuts.push_back(t.deviceId * 1000 + result); }},
                            terminals.Calls());
        const std::vector<std::string> givenUp =
            LogLinesHolding("terminal 1 gave no answer", [&] { Transfer(batcher, 45, 500000); });
        EXPECT_EQ(givenUp.size(), 1u) << "one line, though its end was not answered either";
        EXPECT_EQ(batcher.Terminals()[0].success, c.success);
        EXPECT_EQ(batcher.Terminals()[0].failure, 45 - c.success);
        EXPECT_EQ(terminals.LogOf(1).size(), size_t(c.cutCall) + 1) << "the persons up to the cut, then the end";
        EXPECT_EQ(cuts, std::vector<int>{1500});
        ASSERT_EQ(failed.size(), 45 - c.success);
        EXPECT_EQ((std::vector<Failed>{failed.front(), failed.back()}), c.failedFirstAndLast);
    }
}

// A terminal that does not answer holds back no other: while its first batch waits for an answer, the
// honest terminal gets every person; it gets nothing after that batch.
TEST(BulkBatcher, ASilentTerminalHoldsBackOnlyItself)
{
    Scripted terminals;
    terminals.personResult[{2, 21}] = 500;  // terminal 2 does not answer its first batch within its wait
    std::mutex m;
    std::condition_variable cv;
    int honestCalls = 0;
    bool honestWentOn = false;
    // Terminal 2's call 21 waits until terminal 1 has had every person (at most 30 s: a batcher that
    // calls the terminals in turn never gets there).
    terminals.hold = [&](int id, int call) {
        std::unique_lock l(m);
        if (id == 1) {
            honestCalls = call;
            cv.notify_all();
        } else if (call == 21) {
            honestWentOn = cv.wait_for(l, std::chrono::seconds(30), [&] { return honestCalls == 45; });
        }
    };
    std::vector<Failed> failed;
    BulkBatcher batcher(Terminals({1, 2}), Recording(failed), terminals.Calls());
    Transfer(batcher, 45, 500000);
    EXPECT_TRUE(honestWentOn) << "the honest terminal waited for the silent one";
    EXPECT_EQ(terminals.LogOf(1).size(), 46u) << "every person, then the end";
    const std::vector<std::string> silent = terminals.LogOf(2);
    ASSERT_EQ(silent.size(), 22u) << "persons 1-21, then the end";
    EXPECT_EQ(silent[20], "P21");
    EXPECT_EQ(silent[21], "end");
    EXPECT_EQ(batcher.Terminals()[0].success, 45u);
    EXPECT_EQ(batcher.Terminals()[0].failure, 0u);
    EXPECT_EQ(batcher.Terminals()[1].success, 0u);
    EXPECT_EQ(batcher.Terminals()[1].failure, 45u);
    ASSERT_EQ(failed.size(), 45u);
    EXPECT_EQ(failed.front(), (Failed{2, "P1", 500, false}));
    EXPECT_EQ(failed.back(), (Failed{2, "P45", 500, false}));
}

// A terminal that lags holds back only itself, however far behind it falls: while its first call is
// held, the two others get every one of 100 persons of 500 KB (50 MB), and memory holds no more of them
// than the queue's bound (the rest waits on the disk). Let go, it gets them all, in order; after a stop
// it gets none of those it would read back from the disk, and only the person it had counts on it.
TEST(BulkBatcher, ALaggingTerminalHoldsBackOnlyItselfAndMemoryStaysBounded)
{
    constexpr int kPersons = 100;
    struct Case {
        const char* what;
        bool stop;
        int laggingCalls;  // persons handed to the lagging terminal
    } cases[] = {{"let go", false, kPersons}, {"stopped before it is let go", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir spill;
        DiskSpaceSeam roomy(RoomyDisk);
        Scripted terminals;
        std::mutex m;
        std::condition_variable cv;
        std::map<int, int> calls;
        bool wentOn = false;
        std::atomic<bool> stopped{false};
        // Terminal 2's first call waits until the others have had every person (at most 60 s: a batcher
        // whose terminals read one bounded queue never gets there).
        terminals.hold = [&](int id, int call) {
            std::unique_lock l(m);
            if (id != 2) {
                calls[id] = call;
                cv.notify_all();
            } else if (call == 1) {
                wentOn = cv.wait_for(l, std::chrono::seconds(60), [&] { return calls[1] == kPersons && calls[3] == kPersons; });
                stopped = c.stop;
            }
        };
        std::vector<Failed> failed;
        personnel::BulkHooks hooks = Recording(failed);
        hooks.stopped = [&] { return stopped.load(); };
        BulkBatcher batcher(Terminals({1, 2, 3}), hooks, terminals.Calls(), spill.Path());
        Transfer(batcher, kPersons, 500000);
        EXPECT_TRUE(wentOn) << "the others waited for the lagging terminal";
        EXPECT_LE(batcher.PeakQueuedBytes(), BulkBatcher::kQueueBytes);
        std::vector<std::string> each;
        for (int n = 1; n <= kPersons; ++n) each.push_back("P" + std::to_string(n));
        for (int id : {1, 2, 3}) {
            const int handed = id == 2 ? c.laggingCalls : kPersons;
            std::vector<std::string> expected(each.begin(), each.begin() + handed);
            expected.push_back("end");
            EXPECT_EQ(terminals.LogOf(id), expected) << "terminal " << id;
            EXPECT_EQ(batcher.Terminals()[size_t(id - 1)].success, uint32_t(handed)) << "terminal " << id;
        }
        EXPECT_TRUE(failed.empty());
        EXPECT_TRUE(std::filesystem::is_empty(spill.Path())) << "the spill file has no name";
    }
}

// The spill leaves the reserve of its disk to the databases. A disk of 4 GiB (reserve 256 MiB) reports
// what the spill file holds as taken; with room for a few persons above the reserve, with none, or with
// a free space that cannot be read, the spill takes no more than that room, and then the others wait
// for the lagging terminal (its first call is held until the spill was refused one, or, failing that,
// until the others had every person). Each terminal still gets every person, in order; one log line
// tells of the slower pace.
TEST(BulkBatcher, TheSpillKeepsTheDisksReserveAndBeyondItTheTransferGoesAtTheSlowestPace)
{
    constexpr int kPersons = 100, kPicture = 500000;
    constexpr uint64_t kDisk = 4ull << 30, kRecord = kPicture + 8 + sizeof(_stPersonItem);
    struct Case {
        const char* what;
        bool readable;
        uint64_t aboveReserve;  // the room above the reserve when the spill holds nothing
    } cases[] = {
        {"room for five persons", true, 5 * kRecord + 1000},
        {"no room", true, 0},
        {"the free space cannot be read", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir spill;
        std::mutex m;
        std::condition_variable cv;
        uint64_t mostSpilled = 0;
        bool refused = false;
        DiskSpaceSeam disk([&](const std::string&) -> std::optional<plat::DiskSpace> {
            const uint64_t spilled = OpenFileBytes(spill.Path());
            std::lock_guard l(m);
            mostSpilled = std::max(mostSpilled, spilled);
            const uint64_t left = spilled < c.aboveReserve ? c.aboveReserve - spilled : 0;
            if (left < kRecord) refused = true;
            cv.notify_all();
            if (!c.readable) return std::nullopt;
            return plat::DiskSpace{kDisk, plat::DiskReserve(kDisk) + left};
        });
        Scripted terminals;
        std::map<int, int> calls;
        terminals.hold = [&](int id, int call) {
            std::unique_lock l(m);
            calls[id] = call;
            cv.notify_all();
            if (id == 2 && call == 1)
                cv.wait_for(l, std::chrono::seconds(60),
                            [&] { return refused || (calls[1] == kPersons && calls[3] == kPersons); });
        };
        std::vector<Failed> failed;
        BulkBatcher batcher(Terminals({1, 2, 3}), Recording(failed), terminals.Calls(), spill.Path());
        const std::vector<std::string> lines =
            LogLinesHolding("the pace of its slowest terminal", [&] { Transfer(batcher, kPersons, kPicture); });
        EXPECT_TRUE(refused) << "the others had every person while the lagging terminal waited: the spill took them all";
        EXPECT_LE(mostSpilled, c.aboveReserve);
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_LE(batcher.PeakQueuedBytes(), BulkBatcher::kQueueBytes);
        std::vector<std::string> each;
        for (int n = 1; n <= kPersons; ++n) each.push_back("P" + std::to_string(n));
        each.push_back("end");
        for (int id : {1, 2, 3}) {
            EXPECT_EQ(terminals.LogOf(id), each) << "terminal " << id;
            EXPECT_EQ(batcher.Terminals()[size_t(id - 1)].success, uint32_t(kPersons)) << "terminal " << id;
        }
        EXPECT_TRUE(failed.empty());
    }
}

// A terminal's call that runs exit() while the program's close path is set never returns: its thread
// stays in exit() (here: marked so, and blocked for good). The transfer lets that sender go: the other
// terminal gets every person (more than the queue holds), and the end returns.
TEST(BulkBatcher, ASenderThatCalledExitIsLetGoAndTheTransferEnds)
{
    Scripted terminals;
    terminals.hold = [](int id, int call) {
        if (id != 2 || call != 3) return;
        plat::ParkedByExit();
        for (;;) ::pause();
    };
    std::vector<Failed> failed;
    TempDir spill;
    BulkBatcher batcher(Terminals({1, 2}), Recording(failed), terminals.Calls(), spill.Path());
    Transfer(batcher, 60, 500000);
    EXPECT_EQ(batcher.Terminals()[0].success, 60u);
    EXPECT_EQ(batcher.Terminals()[0].failure, 0u);
    EXPECT_EQ(terminals.LogOf(1).size(), 61u) << "every person, then the end";
    EXPECT_EQ(terminals.LogOf(2).size(), 3u) << "nothing after the call that ran exit()";
    EXPECT_EQ(batcher.Terminals()[1].success + batcher.Terminals()[1].failure, 0u) << "nothing of it settled";
}

TEST(BulkBatcher, CountsStartFromEarlierRunsAndUnsentPersonsFailEverywhere)
{
    Scripted terminals;
    std::vector<Failed> failed;
    std::vector<BulkTerminal> start = Terminals({1, 2});
    start[0].success = 10, start[1].failure = 3;
    BulkBatcher batcher(start, Recording(failed), terminals.Calls());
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
