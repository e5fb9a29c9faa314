#pragma once
// personnel::BulkBatcher: the platform's side of a bulk transfer of persons to terminals, shared by the
// distribution and the import.
//
// The terminal library queues the persons of a bulk transfer per terminal and sends them in batches of
// at most kBatchBytes, counting kRecordBytes plus the picture for each person: the ImportPerson call
// whose person would take the queue past that sum sends the queue and returns that batch's result, the
// other calls return 1; ImportEnd sends the rest and returns its result. A batch whose answer did not
// come in its time gives 500 and is settled at the end by the answer that came late (ImportEnd waits
// for it; ImportLateResults tells it). No result names a single person. The batcher keeps the same
// sum, so it knows which persons a result settles:
//  - Push: count + 1, bytes + dwPicSize + kRecordBytes, then one ImportPerson per terminal in order.
//    When the bytes are now above kBatchBytes, each terminal's result settles the persons queued before
//    this one (success when it is 1, failure otherwise; 500 leaves them to the end), and this person
//    opens the next batch (it was already handed to every terminal).
//  - End: one ImportEnd per terminal; the late results settle the batches left to the end, in order,
//    and ImportEnd's result settles the open batch. The batch starts afresh.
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
// Threads: a batcher belongs to the thread that runs the transfer; its hooks run on that thread, in
// the order of the calls, and must not call the batcher again. The terminal calls default to the
// terminal library (BulkCalls::Library); tests give calls of their own.
#include <cstdint>
#include <functional>
#include <string>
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
    // also within the end's wait); atEnd: the result is ImportEnd's, the open batch's.
    std::function<void(size_t i, const BulkTerminal& terminal, const std::string& name, int result, bool atEnd)>
        failedName;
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

    BulkBatcher(std::vector<BulkTerminal> terminals, BulkHooks hooks, BulkCalls calls = BulkCalls::Library());

    // How many more persons every terminal takes (ImportReqCount of each in order; results 0 and 1 give
    // a count). Stops at the first terminal that gives none. limit: the answer without terminals.
    BulkCapacity FreeCount(uint32_t limit = 65536);
    // Queues person (its picture of dwPicSize bytes) on every terminal. Returns the last terminal's
    // result (1 without terminals).
    int Push(const _stPersonItem& person, const char* picture);
    // Counts a person that is not sent as failed on every terminal (failedName with result 0).
    void FailEverywhere(const std::string& name);
    // Ends the transfer on every terminal and settles the open batch.
    void End();

    const std::vector<BulkTerminal>& Terminals() const { return terminals_; }
    // The open batch: persons, counted bytes, names.
    uint32_t BatchCount() const { return batchCount_; }
    uint64_t BatchBytes() const { return batchBytes_; }
    const std::vector<std::string>& BatchNames() const { return batchNames_; }

private:
    // A closed batch that some terminals did not answer in its time: settled at the end.
    struct Awaited {
        uint32_t persons = 0;
        std::vector<std::string> names;
        std::vector<bool> terminals;  // by terminal index: its answer is awaited
    };

    void Settle(size_t i, int result, uint32_t persons, const std::vector<std::string>& names, bool atEnd);
    // Settles terminal i's awaited batches by their late results (after its ImportEnd gave end).
    void SettleAwaited(size_t i, int end);

    std::vector<BulkTerminal> terminals_;
    BulkHooks hooks_;
    BulkCalls calls_;
    uint32_t batchCount_ = 0;
    uint64_t batchBytes_ = 0;
    std::vector<std::string> batchNames_;
    std::vector<Awaited> awaited_;
};

}  // namespace personnel
