#pragma once
// personnel::BulkBatcher: the platform's side of a bulk transfer of persons to terminals, shared by the
// distribution and the import.
//
// The terminal library sends the persons of a bulk transfer to each terminal in batches of at most
// kBatchBytes, counting kRecordBytes plus the picture for each person, each person within her own call:
// the ImportPerson call whose person would take the batch past that sum closes it and returns that
// batch's result, the other calls return 1; ImportEnd closes the rest and returns its result. A batch
// answered after its answer time is waited for (import_end_ms at most) within that call, and counts as
// it was answered; one not answered within that wait either, or whose bytes the terminal took nothing of
// for all of it (in any call of the batch), gives 500, and the library sends that terminal nothing more
// of the transfer. No result names a single person. The batcher keeps the same sum, so it knows which
// persons a result settles:
//  - Push: count + 1, bytes + dwPicSize + kRecordBytes. When the bytes are now above kBatchBytes, each
//    terminal's call for this person settles the persons handed to it before (success when it is 1,
//    failure otherwise), and this person opens the next batch.
//  - A call that gives 500 (whether it closes a batch or not: the library gave the terminal up) ends
//    the terminal's part: its open batch, this person and every later one fail on it with 500, and the
//    later ones are not handed to it (the cut hook tells why, once).
//    Such a terminal, or one whose ImportEnd gives 500, is named in one diagnostic line.
//  - End: one ImportEnd per terminal; its result settles the open batch. The batch starts afresh.
//  - FailEverywhere: a person that could not be sent at all (its picture could not be read) counts as
//    failed on every terminal.
// Every person of a failed settlement is named to the failedName hook (one call per terminal and
// person: the owner writes its log line); every call or count change of a terminal is reported to the
// changed hook with the terminal's counters.
//
//   personnel::BulkBatcher batcher(terminals, {.changed = ..., .failedName = ...});
//   for (each person) batcher.Push(person, picture);
//   batcher.End();
//
// Threads. Each terminal goes through the transfer at its own pace: it has a sender thread of its own
// that makes its calls, from the first Push to the end of End, at its own cursor in the persons pushed.
// Push copies the person once into a queue in memory that every sender reads; the queue holds at most
// kQueueBytes. When it is full, the persons that the foremost sender has taken and a slower one has not
// go to a spill file (unnamed, in the spill folder, gone when it is closed) and leave memory; a sender
// that has fallen behind the queue reads them back from there, one at a time. So Push waits only for
// the foremost sender, a slow or late terminal holds back only itself, and memory stays bounded however
// far one falls behind (the disk holds what it has still to take). The spill keeps the reserve of its
// file system free for the databases (platform/win/DiskReserve.h): a person that would take the
// disk into it stays in memory, and Push waits for the slowest sender instead, as a queue alone would;
// the next person asks the disk again. A spill file that cannot be written (no folder, a failed write)
// makes Push wait for the slowest for the rest of the transfer. Either is logged once.
// A stop (the stopped hook, or the program's) ends the transfer: Push waits for no sender (a person the
// queue has no room for is dropped); a sender that has fallen behind the queue reads nothing more back
// from the spill file, and every sender hands its terminal what the queue holds (the persons its owner
// had read: an import's last group) only until kStopGraceMs after the stop; then nothing more goes, and
// it ends its transfer (ImportEnd), which closes the batch it had open. The persons a terminal was not
// handed are neither sent to it nor counted there. What a terminal took is settled as it answers: the
// library waits, past the stop, for the answer to a batch the terminal has whole (a call that closed one
// returns its answer, its own person not sent) and to the end, each within its own answer time
// (ORVANTIS_ext_SetStopCheck), so the counts say what each terminal holds; the owed hook names each terminal
// so waited for, with the latest end of its wait. A stop again (stoppedAgain) gives no grace and waits for no
// answer: a batch whose answer it cut fails, and the unanswered hook says the terminal may hold its persons.
// A send still going when the
// grace is over (a terminal that takes nothing, or a slow line) is stopped by the library: its link ends,
// and the batch it had open fails on it. The program's close gives no grace and waits for no answer (its
// terminal link stops first, which ends every call).
// The hooks (but stopped) run on the thread that calls Push, FailEverywhere and End (the transfer's
// thread), in each terminal's order of calls, and must not call the batcher again; the counters a
// sender's results change reach them at the next Push and within End. The terminal calls default to the
// terminal library (BulkCalls::Library); tests give calls of their own, which the senders call at the
// same time for different terminals. A sender whose call ran exit() never returns (its thread stays in
// exit() until the program's close path ends the process: plat::ParkedByExit): its terminal gets
// nothing more, what it had not settled stays uncounted, and the batcher waits for it nowhere (Push,
// End, the destructor), so that the transfer's thread still ends.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"

namespace personnel {

// One terminal of a transfer: its connection handle, its terminal id and the persons counted so far
// (the owner may start from earlier counts: a second run in the same dialog adds to the first).
struct BulkTerminal {
    void* handle = nullptr;
    int32_t deviceId = 0;
    uint32_t success = 0;
    uint32_t failure = 0;
};

// The terminal library's bulk-import calls, as the batcher makes them.
struct BulkCalls {
    std::function<int(void* handle, unsigned int* freeCount)> reqCount;
    std::function<int(void* handle, const _stPersonItem* person, const char* picture)> importPerson;
    std::function<int(void* handle)> importEnd;
    // On a sender, before its first call: the calls it makes end once check(context) says so (none: they
    // end by their own limits only).
    std::function<void(int (*check)(void*), void* context)> stopWith = {};
    // The most the calls wait, from when the stop's grace is over, for the answer a terminal owes for the
    // batch it took (its persons and counted bytes; none: the end's alone) and then for the end of its
    // transfer, in milliseconds (none: the wait is not known).
    std::function<int64_t(uint32_t persons, uint64_t bytes)> owedMs = {};
    // ORVANTIS_ImportReqCount, ORVANTIS_ImportPerson, ORVANTIS_ImportEnd, ORVANTIS_ext_SetStopCheck, and
    // the library's answer times of a batch and of a request
    static BulkCalls Library();
};

struct BulkHooks {
    // Terminal i's counters changed or it was called.
    std::function<void(size_t i, const BulkTerminal& terminal)> changed;
    // A person (name in ANSI) of a batch that terminal i refused with result (500: it did not answer
    // within its wait, or the person came after such a batch; 0: not sent at all); atEnd: the result is
    // ImportEnd's, the open batch's.
    std::function<void(size_t i, const BulkTerminal& terminal, const std::string& name, int result, bool atEnd)>
        failedName;
    // Terminal i gets no more of the transfer: a batch had no answer within its wait (result 500).
    std::function<void(size_t i, const BulkTerminal& terminal, int result)> cut = {};
    // The owner's stop (the transfer's job cancelled); asked on the senders.
    std::function<bool()> stopped = {};
    // The owner's stop again (the operator pressed Stop twice): no grace, and the answers the terminals
    // owe are waited for no more (the library's stop check says 2); asked on the senders.
    std::function<bool()> stoppedAgain = {};
    // After the stop, terminal i owes the answer for what it took and is waited for, until untilMs
    // (steady clock) at the latest (0: unknown); then once more with -1 when the wait is over.
    std::function<void(size_t i, const BulkTerminal& terminal, int64_t untilMs)> owed = {};
    // The stop again ended the wait for terminal i's answer: the persons of its batch, failed (each named to
    // failedName), may be held by the terminal all the same.
    std::function<void(size_t i, const BulkTerminal& terminal, uint32_t persons)> unanswered = {};
};

// What the free-count query found: the smallest count the terminals reported, or the first terminal
// that did not report one.
struct BulkCapacity {
    int result = 1;          // 1 every terminal reported; else the refusing terminal's result (12: list full)
    size_t refused = 0;      // index of that terminal
    uint32_t capacity = 0;   // the smallest free count (limit when there are no terminals)
};

class BulkBatcher {
public:
    static constexpr uint64_t kBatchBytes = 10485760;
    static constexpr uint32_t kRecordBytes = 512;
    // Counted bytes of the persons queued in memory.
    static constexpr uint64_t kQueueBytes = 2 * kBatchBytes;
    // After a stop, how long the senders go on handing what the queue holds (and a send under way is
    // given to finish).
    static constexpr int kStopGraceMs = 1000;

    // spillFolder: where the spill file goes (empty: the platform's data folder).
    BulkBatcher(std::vector<BulkTerminal> terminals, BulkHooks hooks, BulkCalls calls = BulkCalls::Library(),
                std::string spillFolder = {});
    // Without End: the senders hand nothing more, end without ImportEnd and are waited for; no hook runs.
    ~BulkBatcher();
    BulkBatcher(const BulkBatcher&) = delete;
    BulkBatcher& operator=(const BulkBatcher&) = delete;

    // How many more persons every terminal takes (ImportReqCount of each in order; results 0 and 1 give
    // a count). Stops at the first terminal that gives none. limit: the answer without terminals.
    BulkCapacity FreeCount(uint32_t limit = 65536);
    // Queues person (its picture of dwPicSize bytes) for every terminal.
    void Push(const _stPersonItem& person, const char* picture);
    // Counts a person that is not sent as failed on every terminal (failedName with result 0).
    void FailEverywhere(const std::string& name);
    // Hands every queued person, ends the transfer on every terminal at once and settles the open batch;
    // returns when every terminal's end is counted.
    void End();

    const std::vector<BulkTerminal>& Terminals() const { return terminals_; }
    // The open batch: persons and counted bytes.
    uint32_t BatchCount() const { return batchCount_; }
    uint64_t BatchBytes() const { return batchBytes_; }
    // The most counted bytes the queue in memory held at once since the batcher was made.
    uint64_t PeakQueuedBytes() const;

private:
    // One person as every terminal gets it: one copy, whatever the number of terminals.
    struct Item {
        _stPersonItem person{};
        std::vector<char> picture;
        std::string name;
        uint64_t bytes = 0;   // counted: the picture and kRecordBytes
        bool closes = false;  // its call sends the batch before it
    };
    struct Segment;  // a part of the spill file
    // Where a sender that fell behind the queue reads its next person back.
    struct SpillCursor {
        std::shared_ptr<Segment> segment;
        uint64_t offset = 0;
    };
    // What a sender reports to the transfer's thread, in the order of its calls.
    struct Event {
        enum Kind { kCalled, kSettled, kCut, kEnded, kOwed } kind = kCalled;
        size_t terminal = 0;
        int result = 1;
        // kSettled, kCut: the persons the result settles; kEnded: the open batch.
        std::vector<std::string> names;
        uint32_t unnamed = 0;  // kSettled: persons failed whose names could not be read back
        bool givenUp = false;  // kCut, kEnded: the terminal gave no answer within its wait
        bool unanswered = false;  // kSettled, kEnded: failed when a stop again ended the wait for its answer
        int64_t untilMs = 0;      // kOwed: the end of the wait (-1: it is over)
    };
    // What a sender keeps of its transfer, on its own thread.
    struct Sender {
        size_t i = 0;
        void* handle = nullptr;
        std::vector<std::string> open;  // the persons handed since the last batch went
        uint64_t openBytes = 0;         // and their counted bytes
        // Not 0: the terminal gets nothing more, and every later person fails on it with this result.
        int refusedWith = 0;
        bool cut = false;  // a batch had no answer: the library gave the terminal up
        Item back;         // a person read back from the spill file
    };
    // A terminal's sender; next, spill, ending, done, returned and gone are guarded by mu_.
    struct Lane {
        std::thread sender;
        void* handle = nullptr;
        uint64_t next = 0;      // the position of the next person it takes
        SpillCursor spill;      // where that person is, when it is below the queue (next < first_)
        bool ending = false;    // End asked: end the transfer once everything is handed
        bool done = false;      // it takes nothing more (everything handed, or a stop)
        bool returned = false;  // the sender is done with the batcher
        bool gone = false;      // the sender called exit(): let go, never joined
    };

    void StartSenders();
    // Waits for the senders and forgets the transfer's queue, spill and reports.
    void JoinSenders();
    void Send(size_t i);  // the sender of terminal i
    // The sender's next person (kept in hold, or read back into s.back); null at the end, a stop or the
    // abandon (*abandoned).
    const Item* NextPerson(Sender& s, std::shared_ptr<const Item>& hold, bool* abandoned);
    // The persons still queued for a sender that cannot read its next one back: failed, unsent.
    void LostFromSpill(Sender& s);
    // Hands a person to the terminal (or fails her on a terminal that gets nothing more): what to report.
    Event Hand(Sender& s, const Item& person);
    // Ends the sender's transfer (ImportEnd), which settles its open batch.
    void EndTransfer(Sender& s);
    // A call that settles a batch (persons, bytes) or the end, on sender s: after the stop the terminal's
    // answer is owed, and the wait for it is reported (kOwed). *unanswered: a stop again ended that wait.
    int Settling(Sender& s, uint32_t persons, uint64_t bytes, const std::function<int()>& call, bool* unanswered);
    void Post(Event event);
    // Takes sender i's next person (under mu_): from the queue, or where to read it back (*from).
    std::shared_ptr<const Item> Take(size_t i, SpillCursor& from);
    // Moves sender i past the person it took (under mu_).
    void Passed(size_t i, const Item& item);
    // Reads a person back from the spill file; false when it cannot be read.
    static bool ReadBack(const SpillCursor& from, Item& item);
    // Makes room in the queue for bytes more: moves the persons that the foremost sender has taken to the
    // spill file, or waits for the senders; false when a stop came first and there is none.
    bool MakeRoom(uint64_t bytes);
    // Writes the queue's first person to the spill file (not under mu_); false when it could not.
    bool Spill(const Item& item, SpillCursor& at);
    // The spill file takes no more for now (why): the log line, once a transfer.
    void AtSlowestPace(const std::string& why);
    // Drops the queued persons and spill segments that every sender has passed (under mu_).
    void Release();
    // Runs the hooks of what the senders reported; then, until done() (under mu_) holds, waits for more.
    void Deliver(const std::function<bool()>& done);
    // Waits (under mu_) until pred holds, or until a sender is found parked by exit() (it is let go).
    void WaitOrLetGo(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred);
    void Apply(Event& event);
    void Settle(size_t i, int result, const std::vector<std::string>& names, bool atEnd, uint32_t unnamed = 0);
    bool Stopped() const;
    bool StoppedAgain() const;
    // Whether the stop's grace is over (the program's close: at once): the senders hand nothing more, and
    // the library stops their sends. The first look that finds the stop notes its time.
    bool StopDue() const;
    // The library's stop check on a sender: 0 go on, 1 stop (an owed answer is still waited for), 2 stop
    // now (a stop again).
    static int StopDueOf(void* batcher);

    std::vector<BulkTerminal> terminals_;
    BulkHooks hooks_;
    BulkCalls calls_;
    std::string spillFolder_;
    uint32_t batchCount_ = 0;
    uint64_t batchBytes_ = 0;
    bool spillFailed_ = false;  // the transfer's thread: the spill file could not be made or written
    bool slowestPace_ = false;  // the transfer's thread: the spill file took no more once

    mutable std::mutex mu_;
    std::condition_variable work_;   // senders: a person queued, or the end
    std::condition_variable owner_;  // the transfer's thread: an event, or a sender moved on
    std::deque<std::shared_ptr<const Item>> queue_;
    uint64_t first_ = 0;        // the position of queue_.front(): the persons before it are spilled or passed
    uint64_t queuedBytes_ = 0;  // counted bytes in queue_
    uint64_t peakQueuedBytes_ = 0;
    // The spill file's segments in order; the last one is written to.
    std::deque<std::shared_ptr<Segment>> segments_;
    std::deque<Event> events_;
    size_t ended_ = 0;          // senders whose end is posted, or let go
    bool abandon_ = false;
    mutable std::atomic<int64_t> stoppedAt_{0};  // steady milliseconds of the first look that found the stop
    std::vector<Lane> lanes_;   // empty while no sender runs
};

// A terminal whose answer a stopped transfer waits for: its id, its name, and the time (wall clock) the
// wait ends at the latest (0: not known).
struct OwedTerminal {
    int32_t deviceId = 0;
    std::string name;
    std::time_t until = 0;
};

// The operator's stop again of a stopped transfer (Stop pressed a second time), shared by its controller
// (which wires it into the batcher's hooks) and its window (which shows what the stopped run waits for):
// the answers the terminals owe are waited for no more, and the persons of those batches fail with one
// log line per terminal that says the terminal may hold them. Any thread.
class BulkStop {
public:
    // A run starts: no stop again, nothing owed.
    void Reset();
    void StopAgain() { again_ = true; }
    bool Again() const { return again_.load(); }
    // hooks.stoppedAgain, hooks.owed (names: the terminals' names, by index) and hooks.unanswered (its
    // line in the system log with logType).
    void Wire(BulkHooks& hooks, std::vector<std::string> names, int logType);
    // The terminals waited for now, in the order of the transfer's terminals.
    std::vector<OwedTerminal> Owed() const;

private:
    mutable std::mutex mu_;
    std::vector<std::pair<size_t, OwedTerminal>> owed_;  // by the terminal's index in the transfer
    std::atomic<bool> again_{false};
};

}  // namespace personnel
