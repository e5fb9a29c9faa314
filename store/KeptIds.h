#pragma once
// store::KeptIds: the customize ids that terminals and workbooks gave persons in this run, kept from
// new persons, as runs of consecutive ids. It holds the ids it was given and no other: an id makes a
// run of its own unless it touches one. Memory is bounded: once it holds its bound of runs, an id
// that would start a run of its own is refused (not kept, Keep says so), while the ids already kept
// stay kept; ids between kept ones are never kept, so no set of ids can leave new persons without
// one. Ids the platform gives new persons are not kept here (CDataBaseOperation takes them apart).
// Not thread-safe: its owner guards it.
#include <cstddef>
#include <cstdint>
#include <map>

namespace store {

class KeptIds {
public:
    static constexpr size_t kMaxRuns = size_t{1} << 18;  // about 12 MB of runs at most
    explicit KeptIds(size_t maxRuns = kMaxRuns) : maxRuns_(maxRuns < 1 ? 1 : maxRuns) {}

    // False when the id is not kept: it would start a run of its own, and the bound of runs is held.
    bool Keep(uint32_t id);
    bool Kept(uint32_t id) const { return FirstFreeFrom(id) != id; }
    // The highest id kept, 0 when none is.
    uint32_t Highest() const { return runs_.empty() ? 0 : runs_.rbegin()->second; }
    // The first id from `from` up that is not kept: `from` itself, or one past the run holding it
    // (2^32 past the last id).
    uint64_t FirstFreeFrom(uint64_t from) const;
    size_t Runs() const { return runs_.size(); }
    void Clear() { runs_.clear(); }

private:
    size_t maxRuns_;
    std::map<uint32_t, uint32_t> runs_;  // first id -> last id; never two that touch
};

}  // namespace store
