#pragma once
// Failed proofs of the terminal account, by the address they came from. Both ends of the protocol
// prove the account by a challenge and response (the centre a terminal's HELLO, a terminal the
// platform's LOGON); left alone, one address could answer thousands of challenges a second with
// guessed passwords. A few failures in a short time lock the address out: while it is locked, its
// connections are refused before any challenge, so no proof of it is read or checked. Each
// lock-out is longer than the one before, up to a cap; after a quiet while the address starts
// afresh. Only failures count: terminals behind one gateway that prove the account as often as
// they like never lock their address out.
//
// The table is bounded: when it is full, addresses that are neither locked nor recently failing
// go first, then the one that failed longest ago. Not thread-safe; the caller serialises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace orv {

struct ProofLimits {
    int failures = 5;           // failures within windowMs that lock the address out
    int windowMs = 10000;
    int lockMs = 5000;          // the first lock-out; each next one twice the last ...
    int lockMaxMs = 60000;      // ... up to this
};

class ProofGate {
public:
    explicit ProofGate(size_t capacity = 4096) : capacity_(capacity) {}

    // Whether proofs from the address are refused at now (milliseconds of a steady clock).
    bool Locked(const std::string& address, int64_t now) const;
    // Counts a failed proof from the address; the length of the lock-out it starts (ms), 0 when it
    // starts none.
    int64_t Failed(const std::string& address, int64_t now, const ProofLimits& limits);
    size_t Size() const { return table_.size(); }

private:
    struct Entry {
        int failures = 0;         // in the window that began at windowStart
        int64_t windowStart = 0;
        int64_t lastFailure = 0;
        int64_t lockedUntil = 0;
        int64_t lastLockMs = 0;   // the length of the last lock-out; 0: none yet
    };
    // Makes room for one more address.
    void Evict(int64_t now, const ProofLimits& limits);

    size_t capacity_;
    std::unordered_map<std::string, Entry> table_;
};

}  // namespace orv
