#pragma once
// store::KeptIds: the customize ids kept from new persons for a run, as runs of consecutive ids.
// Ids handed to new persons one after another make one run; ids from outside (terminals' reports,
// workbook cells) make a run each unless they touch one. Memory is bounded: beyond its bound of runs
// the runs closest together are joined (the ids between them are then kept too), which halves them
// while the wide gaps, where most free ids lie, stay free. Not thread-safe: its owner guards it.
#include <cstddef>
#include <cstdint>
#include <map>

namespace store {

class KeptIds {
public:
    static constexpr size_t kMaxRuns = size_t{1} << 18;  // about 12 MB of runs at most
    explicit KeptIds(size_t maxRuns = kMaxRuns) : maxRuns_(maxRuns < 2 ? 2 : maxRuns) {}

    void Keep(uint32_t id);
    bool Kept(uint32_t id) const { return FirstFreeFrom(id) != id; }
    // The highest id kept, 0 when none is.
    uint32_t Highest() const { return runs_.empty() ? 0 : runs_.rbegin()->second; }
    // The first id from `from` up that is not kept: `from` itself, or one past the run holding it
    // (2^32 past the last id).
    uint64_t FirstFreeFrom(uint64_t from) const;
    size_t Runs() const { return runs_.size(); }
    void Clear() { runs_.clear(); }

private:
    void JoinClosest();

    size_t maxRuns_;
    std::map<uint32_t, uint32_t> runs_;  // first id -> last id; never two that touch
};

}  // namespace store
