#pragma once
// personnel::BulkBatcher: the platform's side of a bulk transfer of persons to terminals, shared by the
// distribution and the import.
//
// The terminal library queues the persons of a bulk transfer per terminal and sends them in batches of
// at most kBatchBytes, counting kRecordBytes plus the picture for each person: the ImportPerson call
// whose person would take the queue past that sum sends the queue and returns that batch's result, the
// other calls return 1; ImportEnd sends the rest and returns its result. A batch whose answer did not
// come in its time gives 500: the library sends that terminal nothing more of the transfer and waits
// for the late answer at the end (ImportEnd; ImportLateResults tells it). No result names a single
// person. The batcher keeps the same sum, so it knows which persons a result settles:
//  - Push: count + 1, bytes + dwPicSize + kRecordBytes. When the bytes are now above kBatchBytes, each
//    terminal's call for this person settles the persons handed to it before (success when it is 1,
//    failure otherwise), and this person opens the next batch.
//  - A call that gives 500 there leaves its batch to the end and ends the terminal's part: this person
//    and every later one fail on it with 500 and are not handed to it (the cut hook tells it once).
//  - End: one ImportEnd per terminal; the late result settles the batch left to the end, and
//    ImportEnd's result settles the open batch. The batch starts afresh.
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
// Threads. One terminal's slowness holds back only itself: each terminal has a sender thread of its own
// that makes its calls, from the first Push to the end of End. Push copies the person once into a
// queue that every sender reads in order; the queue holds at most kQueueBytes (Push waits for room), so
// a sender that lags behind holds the others back by that much at most, and one that stops answering
// is cut off after one answer time. The hooks run on the thread that calls Push, FailEverywhere and
// End (the transfer's thread), in each terminal's order of calls, and must not call the batcher again;
// the counters a sender's results change reach them at the next Push and within End. The terminal
// calls default to the terminal library (BulkCalls::Library); tests give calls of their own, which
// the senders call at the same time for different terminals. A sender whose call ran exit() never
// returns (its thread stays in exit() until the program's close path ends the process:
// plat::ParkedByExit): its terminal gets nothing more, what it had not settled stays uncounted, and
// the batcher waits for it nowhere (Push, End, the destructor), so that the transfer's thread still ends.
#include <condition_variable>
#include <cstdint>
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
    // After importEnd: the results of the batches whose importPerson gave 500, in order (how many
    // there are; -1 none known). Unset: none known (those batches count as unanswered).
    std::function<int(void* handle, int* results, int capacity)> lateResults = {};
    // ORVANTIS_ImportReqCount, ORVANTIS_ImportPerson, ORVANTIS_ImportEnd, ORVANTIS_ext_ImportLateResults
    static BulkCalls Library();
};

struct BulkHooks {
    // Terminal i's counters changed or it was called.
    std::function<void(size_t i, const BulkTerminal& terminal)> changed;
    // A person (name in ANSI) of a batch that terminal i refused with result (500: it did not answer,
    // also within the end's wait; or the person came after such a batch); atEnd: the result is
    // ImportEnd's, the open batch's.
    std::function<void(size_t i, const BulkTerminal& terminal, const std::string& name, int result, bool atEnd)>
        failedName;
    // Terminal i gets no more of the transfer: a batch had no answer in its time (result 500).
    std::function<void(size_t i, const BulkTerminal& terminal, int result)> cut = {};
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
    // Counted bytes of the persons queued and not yet handed to every terminal still sent to.
    static constexpr uint64_t kQueueBytes = 2 * kBatchBytes;

    BulkBatcher(std::vector<BulkTerminal> terminals, BulkHooks hooks, BulkCalls calls = BulkCalls::Library());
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

private:
    // One person as every terminal gets it: one copy, whatever the number of terminals.
    struct Item {
        _stPersonItem person{};
        std::vector<char> picture;
        std::string name;
        uint64_t bytes = 0;   // counted: the picture and kRecordBytes
        bool closes = false;  // its call sends the batch before it
    };
    // What a sender reports to the transfer's thread, in the order of its calls.
    struct Event {
        enum Kind { kCalled, kSettled, kCut, kEnded } kind = kCalled;
        size_t terminal = 0;
        int result = 1;
        // kSettled: the persons the result settles; kCut: the batch left to the end; kEnded: the open batch.
        std::vector<std::string> names;
        std::string person;    // kCut: the person of the call, never queued on the terminal
        std::vector<int> late; // kEnded: the results of the batches left to the end, in order
    };
    // A terminal's sender; next, ending, returned and gone are guarded by mu_.
    struct Lane {
        std::thread sender;
        void* handle = nullptr;
        uint64_t next = 0;      // the queue position of the next person it takes
        bool ending = false;    // End asked: end the transfer once the queue is handed
        bool returned = false;  // the sender is done with the batcher
        bool gone = false;      // the sender called exit(): let go, never joined
    };

    void StartSenders();
    // Waits for the senders and forgets the transfer's queue and reports.
    void JoinSenders();
    void Send(size_t i);  // the sender of terminal i
    // Drops the queued persons that every sender has taken (under mu_).
    void Release();
    // Runs the hooks of what the senders reported; then, until done() (under mu_) holds, waits for more.
    void Deliver(const std::function<bool()>& done);
    // Waits (under mu_) until pred holds, or until a sender is found parked by exit() (it is let go).
    void WaitOrLetGo(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred);
    void Apply(Event& event);
    void Settle(size_t i, int result, const std::vector<std::string>& names, bool atEnd);

    std::vector<BulkTerminal> terminals_;
    BulkHooks hooks_;
    BulkCalls calls_;
    uint32_t batchCount_ = 0;
    uint64_t batchBytes_ = 0;
    // By terminal: the batches left to the end (names), in order.
    std::vector<std::vector<std::vector<std::string>>> awaited_;

    std::mutex mu_;
    std::condition_variable work_;   // senders: a person queued, or the end
    std::condition_variable owner_;  // the transfer's thread: an event, or room in the queue
    std::deque<std::shared_ptr<const Item>> queue_;
    uint64_t first_ = 0;        // the queue position of queue_.front()
    uint64_t queuedBytes_ = 0;  // counted bytes in queue_
    std::deque<Event> events_;
    size_t ended_ = 0;          // senders whose end is posted, or let go
    bool abandon_ = false;
    std::vector<Lane> lanes_;   // empty while no sender runs
};

}  // namespace personnel
