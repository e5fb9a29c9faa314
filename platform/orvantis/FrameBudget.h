#pragma once
// The bytes of the frames that terminals sent and the platform has not taken yet, for all sessions
// together (internal to the library).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/orvantis/Protocol.h"

namespace orv::lib {

using namespace orv::proto;

// ---- the bytes of frames not yet taken -------------------------------------------------------------

// Every frame that goes to a callback (events, search pages, reported persons, recorded video) holds
// room in one budget for all sessions together (option frame_bytes), from before its payload arrives
// until its callback has run. A session's reader waits for the room before it reads the payload:
// while there is none it reads nothing more, and TCP holds the terminal back. Answers to calls and
// control frames are small and are not counted.
//
// Half of the budget is cut into kFrameShares shares, one for each terminal the platform has taken
// online (it takes at most that many at once): a share is used by its own terminal's frames alone,
// so a frame that fits what is free of its terminal's share (a pass, a snapshot, a reported person)
// never waits for another terminal's frames. A terminal beyond kFrameShares online gets the first
// share given back. The other half is the room that frames beyond their share contend for (all the
// frames of a session without a share), in the order they came to wait for it; a frame larger than
// that room is taken when no other frame holds any of it, and if the shares leave it room.
//
// Room is held for the bytes a frame announced, from before they come: so no frame ever waits
// halfway for room, and the budget bounds what the frames hold however they come. A frame that
// barely moves would then hold its room until the frame deadline; what stops that acts only while
// another frame waits for room, so that a frame costs its terminal nothing for its pace while there
// is room (a terminal on a slow link, one that pauses for seconds mid-frame). The frame first in
// line for room looks at the frames on their way that hold room beyond their share, each with its
// pace since its first byte as its reader last told it: those that would not be whole by their
// deadline at that pace are cut, the one that would finish last first, until the waiting frame
// fits: their links end (their terminals keep what was not answered and send it again). A frame is
// judged once it has been on its way for kJudgeAfterMs. When cutting all of them would still not
// make room, none is cut: the frames that hold the rest are whole, or will be by their deadline, and
// the waiting frame waits for them. A frame within its terminal's share is never cut. Taking room
// and giving it back take no lock; only a frame that waits, and its cuts, do. (Charging the
// budget for the bytes that have come instead would let frames wait halfway for room, each holding
// what it has, and frames that barely move would still fill it.)
class FrameBudget {
public:
    // A session's part of the budget: a share while its terminal is online (Open to Close). Its
    // session owns it; every Room taken for it goes before it does.
    class Account {
    public:
        Account() = default;
        Account(const Account&) = delete;
        Account& operator=(const Account&) = delete;
        ~Account();

    private:
        friend class FrameBudget;
        std::atomic<bool> online_{false};  // written under the budget's mu_
        std::atomic<bool> share_{false};   // holds a share (written under mu_)
        std::atomic<size_t> own_{0};       // bytes its frames hold of its share
    };

    // The room one frame holds, given back when it goes.
    class Room {
    public:
        Room() = default;
        Room(Room&& o) noexcept
            : account_(std::exchange(o.account_, nullptr)), own_(std::exchange(o.own_, 0)), pool_(std::exchange(o.pool_, 0))
        {
        }
        Room& operator=(Room&& o) noexcept
        {
            if (this != &o) {
                Release();
                account_ = std::exchange(o.account_, nullptr);
                own_ = std::exchange(o.own_, 0);
                pool_ = std::exchange(o.pool_, 0);
            }
            return *this;
        }
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;
        ~Room() { Release(); }
        size_t Bytes() const { return own_ + pool_; }
        // Of them, beyond its terminal's share.
        size_t Beyond() const { return pool_; }

    private:
        friend class FrameBudget;
        Room(Account* account, size_t own, size_t pool) : account_(account), own_(own), pool_(pool) {}
        void Release();
        Account* account_ = nullptr;
        size_t own_ = 0;   // of its account's share
        size_t pool_ = 0;  // of the room beyond the shares
    };

    // A frame on its way: from its admission until its reader has it whole or gives it up. Its
    // reader owns it; the budget keeps its address while it is listed.
    class Arrival {
    public:
        Arrival() = default;
        Arrival(const Arrival&) = delete;
        Arrival& operator=(const Arrival&) = delete;
        // As last told, or as judged when it was cut (read by its reader once it is no longer listed).
        size_t Bytes() const { return bytes_; }
        size_t Got() const { return got_; }
        // Bytes a second since its first byte.
        int64_t Pace() const { return PaceOf(got_, toldAt_ - from_); }

    private:
        friend class FrameBudget;
        static int64_t PaceOf(size_t got, int64_t ms) { return ms > 0 ? int64_t(double(got) * 1000.0 / double(ms)) : 0; }
        Link* link_ = nullptr;
        size_t bytes_ = 0;       // its room: the payload it announced
        size_t beyond_ = 0;      // of it beyond its terminal's share (0: never cut)
        bool listed_ = false;
        bool cut_ = false;
        size_t got_ = 0;         // of its payload, as last told
        int64_t from_ = 0;       // its first byte
        int64_t toldAt_ = 0;     // its reader's last word
        int64_t deadline_ = 0;   // it must be whole by then
    };

    // Takes room for a frame of bytes for the account when there is some now; none when not.
    Room TryTake(size_t bytes, Account& account);
    // Waits until there is room and takes it, cutting frames on their way that would not be whole by
    // their deadline (above). stop is asked, and tick run, every tickMs (at most kCutLookMs) while it
    // waits and whenever Wake is called; no room when stop said so first.
    Room Take(size_t bytes, Account& account, const std::function<bool()>& stop, const std::function<void()>& tick,
              int tickMs);
    // The account's terminal is online: it gets a share (at once, or the first given back).
    void Open(Account& account);
    // It is offline: its share goes back once its frames have.
    void Close(Account& account);
    // The frame that took room comes on link from now on, to be whole within the link's frame deadline.
    void Arriving(Arrival& a, const Room& room, Link& link);
    // Its reader's word that got bytes of it have come; false once a waiting frame cut it (its link
    // was shut down). The first word of a frame beyond its share lists it among those judged.
    bool Progress(Arrival& a, size_t got);
    // The frame is whole, or given up; whether a waiting frame had cut it.
    bool Arrived(Arrival& a);
    // Waiters look at their stop at once (a session closed).
    void Wake();
    // Bytes held now, and the most held at once since the last ResetPeak (diagnostics, tests).
    size_t Held() const { return held_; }
    size_t Peak() const { return peak_; }
    void ResetPeak() { peak_ = held_.load(); }
    // Frames that had to wait for room although they fitted their terminal's share (diagnostics, tests).
    size_t ShareWaits() const { return shareWaits_; }
    // The share of each terminal online, out of a budget.
    static size_t ShareOf(size_t budget) { return budget / (2 * kFrameShares); }

    // A waiting frame looks at the frames on their way this often.
    static constexpr int kCutLookMs = 250;
    // A frame is judged by its pace once it has been on its way this long.
    static constexpr int64_t kJudgeAfterMs = kArrivalTellMs;
    // Terminals online that hold a share at once: the most the platform takes online.
    static constexpr size_t kFrameShares = 10;

private:
    struct Split {
        size_t own, pool;
    };
    // Under mu_: how a frame of bytes would be held now (the part of its account's share free first).
    Split SplitOf(size_t bytes, const Account& account, size_t budget) const;
    // Takes the room when there is some now.
    bool Hold(const Split& s, Account& account, size_t budget);
    // Bytes of an account's share given back (when it went offline and has none left, its share goes).
    void Returned(Account& account, size_t own);
    // Under mu_: the share of an account that no longer needs it goes to the first that waits for one.
    void GiveBackShare(Account& account);
    // An account that goes (with nothing of it held) gives its share back.
    void Leave(Account& account);
    void Give(Room& room);
    // Under mu_: cuts the frames on their way that the frame of split s, first in line, waits for (above).
    void CutFor(const Split& s, size_t budget);
    std::atomic<size_t> held_{0}, peak_{0}, shareWaits_{0};
    std::atomic<size_t> pool_{0};    // held beyond the shares
    std::atomic<size_t> inLine_{0};  // frames in line_ (written under mu_)
    std::atomic<int> waiters_{0};    // counted under mu_ before their last look
    std::mutex mu_;
    std::condition_variable cv_;
    size_t shares_ = 0;                 // given to accounts (under mu_, as the rest)
    std::deque<Account*> wantShare_;    // online accounts waiting for a share, in order
    std::deque<uint64_t> line_;         // the frames waiting for room beyond their share, in order
    uint64_t nextTicket_ = 0;
    std::vector<Arrival*> arrivals_;    // listed frames on their way
};

FrameBudget& Frames();

}  // namespace orv::lib
