#pragma once
// Failed proofs of the terminal account, by the address they came from and from all addresses
// together. Both ends of the protocol prove the account by a challenge and response (the centre a
// terminal's HELLO, a terminal the platform's LOGON); left alone, one address could answer
// thousands of challenges a second with guessed passwords. A few failures in a short time lock the
// address out: while it is locked, its connections are refused before any challenge, so no proof
// of it is read or checked. Each lock-out is longer than the one before, up to a cap; after a quiet
// while the address starts afresh. Only failures count: terminals behind one gateway that prove
// the account as often as they like never lock their address out.
//
// A guesser with thousands of addresses stays under every address's limit, so failures are also
// counted from all addresses together: once they run high (strainFailures within the window), the
// gate is strained, and proofs from addresses that have not proved the account are checked only
// within a budget of strainChecksPerSecond for all of them; the rest are refused unchecked (Busy),
// and their terminals try again later as after any refusal. Addresses that proved the account
// before, and those the caller knows as its terminals', are not held to the budget (their own
// limits still hold), so known terminals reconnect while the guessing goes on.
//
// The tables are bounded: when the failure table is full, addresses that are neither locked nor
// recently failing go first, then the one that failed longest ago; when the table of proven
// addresses is full, the one that proved longest ago goes. Not thread-safe; the caller serialises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv {

struct ProofLimits {
    int failures = 5;           // failures within windowMs that lock the address out
    int windowMs = 10000;
    int lockMs = 5000;          // the first lock-out; each next one twice the last ...
    int lockMaxMs = 60000;      // ... up to this
    int strainFailures = 50;    // failures from all addresses within windowMs that strain the gate
    int strainChecksPerSecond = 20;  // proofs checked a second while strained, from unproven addresses
};

class ProofGate {
public:
    explicit ProofGate(size_t capacity = 4096) : capacity_(capacity) {}

    // Whether proofs from the address are refused at now (milliseconds of a steady clock).
    bool Locked(const std::string& address, int64_t now) const;

    enum class Admission { Check, Locked, Busy };
    // Whether a proof from the address that has arrived is to be checked now: Locked while the
    // address is locked out, Busy while the gate is strained and its budget for addresses that have
    // not proved the account is spent. A Check of such an address uses up one of the budget; an
    // address known as a terminal's (known) is spared it as a proven one is.
    Admission Admit(const std::string& address, int64_t now, const ProofLimits& limits, bool known = false);

    // Counts a failed proof from the address; the length of the lock-out it starts (ms), 0 when it
    // starts none.
    int64_t Failed(const std::string& address, int64_t now, const ProofLimits& limits);
    // The address proved the account.
    void Proved(const std::string& address, int64_t now);

    // Whether failures from all addresses together strain the gate at now.
    bool Strained(int64_t now, const ProofLimits& limits) const;

    size_t Size() const { return table_.size(); }
    size_t ProvenSize() const { return proven_.size(); }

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
    std::unordered_map<std::string, int64_t> proven_;  // address, when it last proved the account
    // The times of the last strainFailures failures from any address, as a ring: recent_[next_] is
    // the oldest once the ring is full.
    std::vector<int64_t> recent_;
    size_t next_ = 0;
    bool ringFull_ = false;
    // The budget of checks while strained, in thousandths of a check, and when it was last filled.
    int64_t credit_ = -1;
    int64_t creditAt_ = 0;
};

}  // namespace orv
