// The budget of the bytes of frames that terminals sent and the platform has not taken yet
// (FrameBudget.h).
#include "platform/orvantis/FrameBudget.h"

#include <algorithm>
#include <cmath>

#include "platform/orvantis/Options.h"

namespace orv::lib {

// ---- the bytes of frames not yet taken -------------------------------------------------------------

void FrameBudget::Room::Release()
{
    if (own_ == 0 && pool_ == 0) return;
    Frames().Give(*this);
}

FrameBudget::Account::~Account()
{
    if (online_ || share_) Frames().Leave(*this);
}

namespace {

// Adds bytes to n when that stays within limit, or (alone) when n is 0.
bool AddWithin(std::atomic<size_t>& n, size_t bytes, size_t limit, bool alone)
{
    size_t v = n.load();
    do {
        if (!(alone && v == 0) && (bytes > limit || v > limit - bytes)) return false;
    } while (!n.compare_exchange_weak(v, v + bytes));
    return true;
}

}  // namespace

FrameBudget::Split FrameBudget::SplitOf(size_t bytes, const Account& account, size_t budget) const
{
    const size_t share = ShareOf(budget), own = account.own_;
    const size_t inShare = account.share_ && own < share ? std::min(bytes, share - own) : 0;
    return {inShare, bytes - inShare};
}

bool FrameBudget::Hold(const Split& s, Account& account, size_t budget)
{
    // Its share's room is its own; beyond the shares, a frame larger than their room is taken when
    // no other frame holds any of it; and the whole budget bounds what all frames hold together (a
    // frame larger than the budget is taken alone).
    const size_t room = budget - kFrameShares * ShareOf(budget);
    if (s.own != 0 && !AddWithin(account.own_, s.own, ShareOf(budget), false)) return false;
    if (s.pool != 0 && !AddWithin(pool_, s.pool, room, true)) {
        account.own_ -= s.own;
        return false;
    }
    if (!AddWithin(held_, s.own + s.pool, budget, true)) {
        account.own_ -= s.own;
        pool_ -= s.pool;
        return false;
    }
    const size_t held = held_;
    size_t peak = peak_.load();
    while (held > peak && !peak_.compare_exchange_weak(peak, held)) {
    }
    return true;
}

FrameBudget::Room FrameBudget::TryTake(size_t bytes, Account& account)
{
    // No lock: only its session's reader takes room for an account.
    if (bytes == 0) return {};
    const size_t budget = GetFrameBytes();
    const Split s = SplitOf(bytes, account, budget);
    // Beyond its share, a frame takes no room before those that wait in line for it.
    if ((s.pool != 0 && inLine_ != 0) || !Hold(s, account, budget)) return {};
    return Room(&account, s.own, s.pool);
}

FrameBudget::Room FrameBudget::Take(size_t bytes, Account& account, const std::function<bool()>& stop,
                                    const std::function<void()>& tick, int tickMs)
{
    if (bytes == 0) return {};
    std::unique_lock<std::mutex> lock(mu_);
    uint64_t ticket = 0;  // its place in line for room beyond the shares; 0: none
    bool counted = false;
    auto leaveLine = [&] {
        if (ticket == 0) return;
        line_.erase(std::find(line_.begin(), line_.end(), ticket));
        inLine_ = line_.size();
        ticket = 0;
        cv_.notify_all();  // the next in line looks
    };
    for (;;) {
        const size_t budget = GetFrameBytes();
        const Split s = SplitOf(bytes, account, budget);
        const bool first = s.pool == 0 || line_.empty() || line_.front() == ticket;
        // Counted before the look, so that room given back after it wakes this wait.
        ++waiters_;
        if (first && Hold(s, account, budget)) {
            --waiters_;
            leaveLine();
            return Room(&account, s.own, s.pool);
        }
        if (s.pool == 0 && !std::exchange(counted, true)) ++shareWaits_;
        if (s.pool != 0 && ticket == 0) {
            line_.push_back(ticket = ++nextTicket_);
            inLine_ = line_.size();
        }
        if (s.pool == 0 || line_.front() == ticket) CutFor(s, budget);
        cv_.wait_for(lock, std::chrono::milliseconds(std::min(tickMs, kCutLookMs)));
        --waiters_;
        lock.unlock();
        tick();
        const bool stopped = stop();
        lock.lock();
        if (stopped) {
            leaveLine();
            return {};
        }
    }
}

void FrameBudget::CutFor(const Split& s, size_t budget)
{
    // What must come back beyond the shares for the frame to fit (all of it for a frame larger than
    // the room there), and of the whole budget, less what frames cut before are bringing back.
    const size_t room = budget - kFrameShares * ShareOf(budget), bytes = s.own + s.pool, held = held_, pool = pool_;
    size_t need = s.pool > room ? pool : pool + s.pool > room ? pool + s.pool - room : 0;
    if (held + bytes > budget) need = std::max(need, held + bytes - budget);
    struct Late {
        Arrival* a;
        double wholeMs;  // after its first byte, at its pace since then
    };
    std::vector<Late> late;
    for (Arrival* a : arrivals_) {
        if (a->cut_) {
            need -= std::min(need, a->beyond_);
            continue;
        }
        const int64_t since = a->toldAt_ - a->from_;
        if (since < kJudgeAfterMs || a->got_ >= a->bytes_) continue;
        // Whole by its deadline at its pace since its first byte: got / since >= bytes / deadline.
        const double got = double(a->got_), bytes = double(a->bytes_);
        if (got * double(a->deadline_ - a->from_) >= bytes * double(since)) continue;
        late.push_back({a, got > 0 ? bytes * double(since) / got : HUGE_VAL});
    }
    if (need == 0 || late.empty()) return;
    std::sort(late.begin(), late.end(), [](const Late& x, const Late& y) {
        return x.wholeMs != y.wholeMs ? x.wholeMs > y.wholeMs : x.a->bytes_ - x.a->got_ > y.a->bytes_ - y.a->got_;
    });
    size_t freed = 0, n = 0;
    while (n < late.size() && freed < need) freed += late[n++].a->beyond_;
    if (freed < need) return;
    for (size_t i = 0; i < n; ++i) {
        late[i].a->cut_ = true;  // its figures as last told stay: they decided
        late[i].a->link_->Shutdown();  // its reader wakes at once
    }
}

void FrameBudget::Open(Account& account)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (account.online_.exchange(true) || account.share_) return;
    if (shares_ < kFrameShares) {
        account.share_ = true;
        ++shares_;
    } else {
        wantShare_.push_back(&account);
    }
}

void FrameBudget::Close(Account& account)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!account.online_.exchange(false)) return;
    std::erase(wantShare_, &account);
    if (account.own_ == 0) GiveBackShare(account);
}

void FrameBudget::Leave(Account& account)
{
    std::lock_guard<std::mutex> lock(mu_);
    account.online_ = false;
    std::erase(wantShare_, &account);
    GiveBackShare(account);
}

void FrameBudget::GiveBackShare(Account& account)
{
    if (!account.share_.exchange(false)) return;
    --shares_;
    if (wantShare_.empty()) return;
    wantShare_.front()->share_ = true;
    wantShare_.pop_front();
    ++shares_;
    cv_.notify_all();  // a frame of it may fit its share now
}

void FrameBudget::Arriving(Arrival& a, const Room& room, Link& link)
{
    // Not listed yet (its reader alone sees it): a frame whole at its first receive, as most are,
    // never takes the budget's lock for it, nor does a frame within its terminal's share.
    a.link_ = &link;
    a.bytes_ = room.Bytes();
    a.beyond_ = room.Beyond();
    a.cut_ = false;
    a.got_ = 0;
    a.from_ = a.toldAt_ = NowMs();
    a.deadline_ = a.from_ + link.FrameDeadline();
}

bool FrameBudget::Progress(Arrival& a, size_t got)
{
    if (a.beyond_ == 0) {
        a.got_ = got;
        a.toldAt_ = NowMs();
        return true;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (!std::exchange(a.listed_, true)) arrivals_.push_back(&a);
    // A frame cut keeps the figures it was judged by.
    if (!a.cut_) {
        a.got_ = got;
        a.toldAt_ = NowMs();
    }
    return !a.cut_;
}

bool FrameBudget::Arrived(Arrival& a)
{
    if (!a.listed_) return false;  // only its reader lists it
    std::lock_guard<std::mutex> lock(mu_);
    a.listed_ = false;
    arrivals_.erase(std::find(arrivals_.begin(), arrivals_.end(), &a));
    return a.cut_;
}

void FrameBudget::Give(Room& room)
{
    // No lock, unless a frame waits or a share is to go back.
    const size_t own = std::exchange(room.own_, 0), pool = std::exchange(room.pool_, 0);
    pool_ -= pool;
    held_ -= own + pool;
    Returned(*room.account_, own);
    if (waiters_ > 0) Wake();
}

void FrameBudget::Returned(Account& account, size_t own)
{
    if (own == 0 || (account.own_ -= own) != 0 || account.online_ || !account.share_) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (account.own_ == 0 && !account.online_) GiveBackShare(account);
}

void FrameBudget::Wake()
{
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
}

FrameBudget& Frames()
{
    static auto* budget = new FrameBudget;  // outlives every detached thread
    return *budget;
}

}  // namespace orv::lib
