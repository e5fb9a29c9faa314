#include "store/KeptIds.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace store {

void KeptIds::Keep(uint32_t id)
{
    auto next = runs_.upper_bound(id);  // the first run that starts above id
    if (next != runs_.begin()) {
        const auto before = std::prev(next);
        if (before->second >= id) return;  // kept already
        if (before->second + 1 == id) {
            before->second = id;
            if (next != runs_.end() && next->first == id + 1) {
                before->second = next->second;
                runs_.erase(next);
            }
            return;
        }
    }
    if (next != runs_.end() && next->first == id + 1) {
        const uint32_t last = next->second;
        runs_.emplace_hint(runs_.erase(next), id, last);
        return;
    }
    runs_.emplace_hint(next, id, id);
    if (runs_.size() > maxRuns_) JoinClosest();
}

uint64_t KeptIds::FirstFreeFrom(uint64_t from) const
{
    if (from > UINT32_MAX) return from;
    const auto next = runs_.upper_bound(static_cast<uint32_t>(from));
    if (next == runs_.begin()) return from;
    const auto before = std::prev(next);
    return before->second >= from ? uint64_t{before->second} + 1 : from;
}

void KeptIds::JoinClosest()
{
    // The gap after each run but the last, with its place; the smaller half of them is closed.
    std::vector<std::pair<uint32_t, uint32_t>> gaps;
    gaps.reserve(runs_.size() - 1);
    uint32_t place = 0;
    for (auto it = runs_.begin(), next = std::next(it); next != runs_.end(); it = next++)
        gaps.emplace_back(next->first - it->second, place++);
    const auto half = gaps.begin() + std::ptrdiff_t(gaps.size() / 2);
    std::nth_element(gaps.begin(), half, gaps.end());
    std::vector<bool> closed(gaps.size(), false);
    for (auto g = gaps.begin(); g != half; ++g) closed[g->second] = true;
    gaps = {};
    std::map<uint32_t, uint32_t> runs;
    auto it = runs_.begin();
    uint32_t first = it->first, last = it->second;
    place = 0;
    for (++it; it != runs_.end(); ++it, ++place) {
        if (!closed[place]) {
            runs.emplace_hint(runs.end(), first, last);
            first = it->first;
        }
        last = it->second;
    }
    runs.emplace_hint(runs.end(), first, last);
    runs_.swap(runs);
}

}  // namespace store
