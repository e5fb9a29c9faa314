/*
 * Both methods find the first run starting above an id and step back one, since only that earlier
 * run can hold it; Keep joins neighbours, so FirstFreeFrom needs a single look.
 */
#include "store/KeptIds.h"

#include <iterator>

namespace store {

bool KeptIds::Keep(uint32_t id)
{
    auto next = runs_.upper_bound(id);  // the first run that starts above id
    if (next != runs_.begin()) {
        const auto before = std::prev(next);
        if (before->second >= id) return true;  // kept already
        if (before->second + 1 == id) {
            before->second = id;
            // Id 5 between runs 1-4 and 6-9 leaves one run, 1-9.
            if (next != runs_.end() && next->first == id + 1) {
                before->second = next->second;
                runs_.erase(next);
            }
            return true;
        }
    }
    if (next != runs_.end() && next->first == id + 1) {
        const uint32_t last = next->second;
        // A map key cannot change, so the run is put in again under its lower first id; the number
        // of runs stays.
        runs_.emplace_hint(runs_.erase(next), id, last);
        return true;
    }
    if (runs_.size() >= maxRuns_) return false;
    runs_.emplace_hint(next, id, id);
    return true;
}

uint64_t KeptIds::FirstFreeFrom(uint64_t from) const
{
    if (from > UINT32_MAX) return from;
    const auto next = runs_.upper_bound(static_cast<uint32_t>(from));
    if (next == runs_.begin()) return from;
    const auto before = std::prev(next);
    return before->second >= from ? uint64_t{before->second} + 1 : from;
}

}  // namespace store
