#include "platform/orvantis/ProofGate.h"

#include <algorithm>

namespace orv {

bool ProofGate::Locked(const std::string& address, int64_t now) const
{
    auto it = table_.find(address);
    return it != table_.end() && now < it->second.lockedUntil;
}

ProofGate::Admission ProofGate::Admit(const std::string& address, int64_t now, const ProofLimits& limits, bool known)
{
    if (Locked(address, now)) return Admission::Locked;
    if (!Strained(now, limits) || known || proven_.count(address)) return Admission::Check;
    // The budget fills at its rate up to one second's worth, also while the gate is not strained.
    const int64_t rate = std::max(1, limits.strainChecksPerSecond), full = 1000 * rate;
    credit_ = credit_ < 0 ? full : std::min(full, credit_ + (now - creditAt_) * rate);
    creditAt_ = now;
    if (credit_ < 1000) return Admission::Busy;
    credit_ -= 1000;
    return Admission::Check;
}

bool ProofGate::Strained(int64_t now, const ProofLimits& limits) const
{
    return ringFull_ && recent_.size() == size_t(std::max(1, limits.strainFailures)) &&
           now - recent_[next_] < limits.windowMs;
}

void ProofGate::Proved(const std::string& address, int64_t now)
{
    proven_[address] = now;
    if (proven_.size() <= capacity_) return;
    proven_.erase(std::min_element(proven_.begin(), proven_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; }));
}

int64_t ProofGate::Failed(const std::string& address, int64_t now, const ProofLimits& limits)
{
    const size_t ring = size_t(std::max(1, limits.strainFailures));
    if (recent_.size() != ring) {
        recent_.assign(ring, 0);
        next_ = 0;
        ringFull_ = false;
    }
    recent_[next_] = now;
    next_ = (next_ + 1) % ring;
    ringFull_ = ringFull_ || next_ == 0;
    auto it = table_.find(address);
    if (it == table_.end()) {
        if (capacity_ == 0) return 0;
        if (table_.size() >= capacity_) Evict(now, limits);
        it = table_.emplace(address, Entry{}).first;
        it->second.windowStart = now;
    }
    Entry& e = it->second;
    // A quiet address starts afresh: its next lock-out is the first again.
    if (e.lastLockMs > 0 && now - std::max(e.lastFailure, e.lockedUntil) > 2 * int64_t(limits.lockMaxMs))
        e.lastLockMs = 0;
    if (now - e.windowStart > limits.windowMs) {
        e.windowStart = now;
        e.failures = 0;
    }
    e.lastFailure = now;
    if (++e.failures < std::max(1, limits.failures)) return 0;
    const int64_t ms = e.lastLockMs == 0 ? limits.lockMs : std::min<int64_t>(2 * e.lastLockMs, limits.lockMaxMs);
    e.lastLockMs = std::max<int64_t>(ms, 1);
    e.lockedUntil = now + ms;
    e.failures = 0;
    e.windowStart = e.lockedUntil;
    return ms;
}

void ProofGate::Evict(int64_t now, const ProofLimits& limits)
{
    // Addresses that neither are locked nor failed within the window (or within the time a
    // quiet address keeps its lock-out length) count for nothing more: they go first.
    const int64_t keep = std::max<int64_t>(limits.windowMs, 2 * int64_t(limits.lockMaxMs));
    std::erase_if(table_, [&](const auto& item) {
        const Entry& e = item.second;
        return now >= e.lockedUntil && now - e.lastFailure > keep;
    });
    if (table_.size() < capacity_) return;
    // Then the address whose last failure (or lock-out) ended longest ago: one that is not locked
    // before any that is.
    auto settled = [](const Entry& e) { return std::max(e.lastFailure, e.lockedUntil); };
    table_.erase(std::min_element(table_.begin(), table_.end(), [&](const auto& a, const auto& b) {
        return settled(a.second) < settled(b.second);
    }));
}

}  // namespace orv
