#include "platform/orvantis/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "platform/orvantis/Options.h"
#include "platform/text/Counted.h"
#include "platform/win/Log.h"

namespace orv::lib {

namespace {

constexpr int64_t kLogEveryMs = 10000;  // repeated complaints: one line per kind and period

// One line of the diagnostic log, written whole with its time as the platform's other lines are;
// with the number of lines like it left out, if any.
void WriteLine(const char* fmt, va_list args, long skipped = 0)
{
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, args);
    if (skipped) plat::Log("orvantis: %s (and %ld more like it)", line, skipped);
    else plat::Log("orvantis: %s", line);
}

}  // namespace

void Log(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    WriteLine(fmt, args);
    va_end(args);
}

void LogLimited(const std::string& kind, const char* fmt, ...)
{
    struct Entry {
        int64_t last = -kLogEveryMs;
        long skipped = 0;
    };
    static std::mutex mu;
    static auto* entries = new std::map<std::string, Entry>;  // outlives every detached thread
    long skipped;
    {
        std::lock_guard<std::mutex> lock(mu);
        if (entries->size() >= 1024 && !entries->count(kind)) entries->clear();
        Entry& e = (*entries)[kind];
        int64_t now = NowMs();
        if (now - e.last < kLogEveryMs) {
            ++e.skipped;
            return;
        }
        e.last = now;
        skipped = e.skipped;
        e.skipped = 0;
    }
    va_list args;
    va_start(args, fmt);
    WriteLine(fmt, args, skipped);
    va_end(args);
}

void BoundedLog::Line(int64_t now, const std::string& address, const char* fmt, ...)
{
    Due(now);
    if (start_ < 0) start_ = now;
    if (written_ >= lines_) {
        ++left_;
        if (!address.empty() && addresses_.size() < kMaxAddresses) addresses_.insert(address);
        return;
    }
    ++written_;
    va_list args;
    va_start(args, fmt);
    WriteLine(fmt, args);
    va_end(args);
}

int64_t BoundedLog::Due(int64_t now)
{
    if (start_ < 0) return -1;
    if (now - start_ < periodMs_) return start_ + periodMs_;
    Flush(start_ + periodMs_);
    return -1;
}

void BoundedLog::Flush(int64_t now)
{
    if (left_ > 0 && start_ >= 0) {
        const long long seconds = std::max<long long>(1, (now - start_ + 999) / 1000);
        plat::Log("orvantis: %ld more %s from %s%s in the last %lld s were not logged one by one", left_,
                  what_.c_str(), addresses_.size() >= kMaxAddresses ? "at least " : "",
                  Counted(addresses_.size(), "address", "addresses").c_str(), seconds);
    }
    start_ = -1;
    written_ = 0;
    left_ = 0;
    addresses_.clear();
}

void SharedBoundedLog::Line(int64_t now, const std::string& address, const char* fmt, ...)
{
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mu_);
    log_.Line(now, address, "%s", line);
}

int64_t SharedBoundedLog::Due(int64_t now)
{
    std::lock_guard<std::mutex> lock(mu_);
    return log_.Due(now);
}

void SharedBoundedLog::Flush(int64_t now)
{
    std::lock_guard<std::mutex> lock(mu_);
    log_.Flush(now);
}

// ---- callbacks ------------------------------------------------------------------------------------

std::atomic<DeviceStatusCallback> gStatusCb{nullptr};
std::atomic<DeviceEventCallback> gEventCb{nullptr};
std::atomic<SearchDataCallback> gSearchCb{nullptr};
std::atomic<UpgradeMessageCallback> gUpgradeCb{nullptr};
std::atomic<RecordedFileListCallback> gFileListCb{nullptr};
std::atomic<RecordedFrameCallback> gFrameCb{nullptr};

thread_local bool tInCallback = false;
thread_local bool tCounted = false;
static thread_local Session* tQueueOf = nullptr;  // the session whose queued callbacks this thread runs now
thread_local uint32_t tEventTicket = 0;
thread_local std::string tRefusalWords;
thread_local const OfflineCause* tOfflineCause = nullptr;

Threads& AllThreads()
{
    static Threads* t = new Threads;  // outlives every detached thread
    return *t;
}

// ---- status reports -------------------------------------------------------------------------------

namespace {

constexpr int kStatusIdleMs = 30000;  // the status thread ends after this long without a report

struct StatusThread {
    std::mutex mu;
    std::condition_variable cv;  // a report was queued or run, or the thread is to end
    std::deque<std::function<void()>*> reports;
    bool running = false;
    bool ending = false;  // the thread ends as soon as no report waits
};

StatusThread& Status()
{
    static auto* s = new StatusThread;  // outlives every detached thread
    return *s;
}

// Where the answer of the report a thread runs goes: the waiting session's result and flag.
struct ReportAnswer {
    int* result;
    bool* done;
};
thread_local ReportAnswer* tReportAnswer = nullptr;  // the report this thread runs now
thread_local bool tStatusLoop = false;               // this thread runs the status loop

void StatusLoop()
{
    StatusThread& st = Status();
    std::unique_lock<std::mutex> lock(st.mu);
    tStatusLoop = true;
    for (;;) {
        st.cv.wait_for(lock, std::chrono::milliseconds(kStatusIdleMs),
                       [&] { return !st.reports.empty() || st.ending; });
        if (st.reports.empty()) {
            st.running = false;
            return;
        }
        std::function<void()>* report = st.reports.front();
        st.reports.pop_front();
        lock.unlock();
        (*report)();
        lock.lock();
        if (!tStatusLoop) return;  // the loop went on on another thread (AbandonStatusReport)
    }
}

}  // namespace

int ReportStatus(int status, void* handle, const char* desc, std::string* refusal, const OfflineCause* why)
{
    auto cb = gStatusCb.load();
    if (!cb) return 0;
    StatusThread& st = Status();
    int result = 0;
    bool done = false;
    std::function<void()> report = [&] {
        ReportAnswer answer{&result, &done};
        {
            CallbackScope scope;
            tRefusalWords.clear();
            tReportAnswer = &answer;
            tOfflineCause = why;
            const int r = cb(status, handle, desc);
            tOfflineCause = nullptr;
            if (std::exchange(tReportAnswer, nullptr) != &answer) return;  // abandoned, and answered so
            result = r;
            if (refusal) *refusal = std::move(tRefusalWords);
            tRefusalWords.clear();
        }
        std::lock_guard<std::mutex> lock(st.mu);
        done = true;
        st.cv.notify_all();
    };
    std::unique_lock<std::mutex> lock(st.mu);
    st.reports.push_back(&report);
    if (!st.running && !(st.running = AllThreads().Start(StatusLoop))) {
        // No thread to be had: the report runs here, as the others will until one can be made.
        st.reports.pop_back();
        lock.unlock();
        report();
        return result;
    }
    st.cv.notify_all();
    st.cv.wait(lock, [&] { return done; });
    return result;
}

void AbandonStatusReport()
{
    StatusThread& st = Status();
    std::lock_guard<std::mutex> lock(st.mu);
    if (ReportAnswer* answer = std::exchange(tReportAnswer, nullptr)) {
        *answer->result = -1;
        *answer->done = true;
    }
    if (std::exchange(tStatusLoop, false))
        st.running = !st.reports.empty() && AllThreads().Start(StatusLoop);
    st.cv.notify_all();
}

void EndStatusThread(bool ending)
{
    StatusThread& st = Status();
    std::lock_guard<std::mutex> lock(st.mu);
    st.ending = ending;
    st.cv.notify_all();
}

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

// ---- sessions -------------------------------------------------------------------------------------

int Session::Call(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, Frame* resp,
                  std::shared_ptr<Waiter>* asyncWaiter, uint32_t* seqOut)
{
    uint32_t seq = nextSeq_++;
    if (seq == 0) seq = nextSeq_++;
    auto w = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_) return ORV_BREAK_LINK;
        pending_[seq] = w;
        if (asyncWaiter) {
            *asyncWaiter = std::make_shared<Waiter>();
            async_[seq] = *asyncWaiter;
        }
    }
    if (seqOut) *seqOut = seq;
    if (!link_.Send(type, 0, seq, payload)) {
        if (const int64_t quiet = link_.SendGaveUpAfterMs()) NoteSilence(quiet, deadMs_);
        Close();
        std::lock_guard<std::mutex> lock(mu_);
        pending_.erase(seq);
        async_.erase(seq);
        return ORV_BREAK_LINK;
    }
    WantReader();
    // The wait for the answer counts from when the terminal's end has the request's last byte: the time
    // a slow line takes to bring the request is not the terminal's. Bytes that stop moving (a terminal
    // that takes nothing more) count against it from then on.
    constexpr int kLookMs = 100;
    int64_t from = NowMs();
    std::unique_lock<std::mutex> lock(mu_);
    const auto answered = [&] { return w->done || closed_; };
    for (size_t left = link_.Unacknowledged(); left > 0 && !answered() && NowMs() - from < timeoutMs;) {
        cv_.wait_for(lock, std::chrono::milliseconds(kLookMs), answered);
        const size_t now = link_.Unacknowledged();
        if (now < left) from = NowMs();
        left = now;
    }
    cv_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, from + timeoutMs - NowMs())), answered);
    if (w->done) {
        pending_.erase(seq);
        *resp = std::move(w->frame);
        return ORV_OK;
    }
    pending_.erase(seq);
    if (asyncWaiter) async_.erase(seq);
    return closed_ ? ORV_BREAK_LINK : ORV_TIMEOUT;
}

int Session::WaitAsync(uint32_t seq, const std::shared_ptr<Waiter>& w, int timeoutMs)
{
    WantReader();
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return w->done || closed_; });
    async_.erase(seq);
    if (w->done) return ORV_OK;
    return closed_ ? ORV_BREAK_LINK : ORV_TIMEOUT;
}

void Session::Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(qmu_);
    if (qEnd_) return;
    q_.push_back({std::move(fn), 0, false, true});
    if (!running_) qcv_.notify_all();
}

bool Session::PostData(std::function<void()> fn, size_t bytes)
{
    std::unique_lock<std::mutex> lock(qmu_);
    auto room = [&] {
        return qEnd_ || (qData_ < kMaxQueuedFrames && (qData_ == 0 || qBytes_ + bytes <= kMaxQueuedBytes));
    };
    // While waiting, a terminal that hangs up is still noticed: its session ends and what it
    // queued is dropped.
    if (!room() && !running_) qcv_.notify_all();
    while (!WaitSpace(lock, room)) {
        if (link_.PeerGone()) return false;
        lock.unlock();
        HeartbeatIfDue();
        lock.lock();
    }
    if (qEnd_) return false;
    q_.push_back({std::move(fn), bytes, true, running_ || !q_.empty(), std::move(readRoom_)});
    ++qData_;
    qBytes_ += bytes;
    return true;
}

void Session::Close()
{
    bool wasOnline;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_) return;
        closed_ = true;
        wasOnline = online_;
        cv_.notify_all();
    }
    link_.Shutdown();
    Frames().Close(account_);  // its share goes back once its frames have
    Frames().Wake();  // a reader waiting for room for a frame gives up
    Unregister(id_);
    auto self = shared_from_this();
    if (wasOnline) {
        Post([self] {
            std::vector<char> desc(self->desc_, self->desc_ + kDeviceDescSize);
            const OfflineCause why = self->Cut();
            ReportStatus(0, self->Handle(), desc.data(), nullptr, &why);
        });
    }
    std::lock_guard<std::mutex> lock(qmu_);
    qEnd_ = true;
    qcv_.notify_all();
    spaceCv_.notify_all();
}

bool Session::Start(int heartbeatMs, int deadMs, int frameMs)
{
    auto self = shared_from_this();
    link_.SetFrameDeadline(frameMs);
    link_.SetSendPause(deadMs);
    heartbeatMs_ = heartbeatMs;
    deadMs_ = deadMs;
    for (int i = 0; i < 2; ++i) {
        if (!AllThreads().Start([self, heartbeatMs, deadMs] { self->WorkLoop(heartbeatMs, deadMs); })) {
            Close();
            return false;
        }
    }
    return true;
}

bool Session::WaitCallbacksEnded(int ms)
{
    std::unique_lock<std::mutex> lock(qmu_);
    ++spaceWaiters_;
    const bool ended = spaceCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return CallbacksEnded(); });
    --spaceWaiters_;
    return ended;
}

void Session::Announce(uint32_t helloSeq, std::vector<std::shared_ptr<Session>> replaced)
{
    MarkUsable();
    auto self = shared_from_this();
    Post([self, helloSeq, replaced = std::move(replaced)] {
        for (const auto& old : replaced)
            if (!old->WaitCallbacksEnded(kReplacedWaitMs))
                LogLimited("replaced", "the replaced session of terminal %d (now at %s) is still in a callback",
                           self->terminalId_, self->peer_.c_str());
        {
            // Replaced in turn, or gone, before the platform heard of it: nothing to report.
            std::lock_guard<std::mutex> lock(self->mu_);
            if (self->closed_) return;
        }
        std::string refusal;
        const int r = ReportStatus(1, self->Handle(), self->desc_, &refusal);
        Builder b;
        if (r == 0) {
            bool closed;
            {
                // Online, it holds a share of the frame budget until it closes.
                std::lock_guard<std::mutex> lock(self->mu_);
                closed = self->closed_;
                self->online_ = !closed;
                if (!closed) Frames().Open(self->account_);
            }
            if (closed) {
                // The link ended while the platform took the terminal online: it still gets
                // the offline report that Close could not queue.
                const OfflineCause why = self->Cut();
                ReportStatus(0, self->Handle(), self->desc_, nullptr, &why);
                return;
            }
            b.I32(0).U32(uint32_t(GetOptions().heartbeatMs / 1000));
            self->link_.Send(HELLO, kFlagResponse, helloSeq, b.Take());
        } else {
            // The terminal proved the account: it is told why it is not taken, in the platform's
            // words where it gave some.
            if (refusal.empty()) refusal = "the platform did not take it online";
            self->link_.Send(HELLO, kFlagResponse, helloSeq, HelloRefusalAnswer(kRefusedOther, refusal));
            self->Close();
        }
    });
}

void Session::ExpectPage(const _stReadDataItemReq& req)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (pages_.size() >= kMaxPendingPages) pages_.pop_front();
    pages_.push_back({req.dwSearchID, req.dwSearchWord, req.dwFirstIndex, req.dwCount, NowMs() + kPageWaitMs});
}

void Session::ForgetPage(const _stReadDataItemReq& req)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->id == req.dwSearchID && it->word == req.dwSearchWord && it->first == req.dwFirstIndex) {
            pages_.erase(it);
            return;
        }
    }
}

bool Session::NextUpgradeMsg(int* code, int64_t deadline)
{
    WantReader();
    std::unique_lock<std::mutex> lock(mu_);
    while (upgradeMsgs.empty() && !closed_) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        cv_.wait_for(lock, std::chrono::milliseconds(left));
    }
    if (upgradeMsgs.empty()) return false;
    *code = upgradeMsgs.front();
    upgradeMsgs.pop_front();
    return true;
}

void Session::HeartbeatIfDue()
{
    if (NowMs() - link_.LastSendMs() >= heartbeatMs_) link_.SendHeartbeat();
}

void Session::WantReader()
{
    std::lock_guard<std::mutex> lock(qmu_);
    if (reading_ || readerWanted_) return;
    readerWanted_ = true;
    qcv_.notify_all();
}

void Session::WorkLoop(int heartbeatMs, int deadMs)
{
    std::unique_lock<std::mutex> lock(qmu_);
    for (;;) {
        if (!running_ && !q_.empty()) {
            running_ = true;
            tQueueOf = this;
            RunQueued(lock);
            tQueueOf = nullptr;
            running_ = false;
            if (spaceWaiters_) spaceCv_.notify_all();
            continue;
        }
        if (CallbacksEnded()) {
            qcv_.notify_all();  // the other thread may wait for this end
            return;
        }
        const int64_t now = NowMs();
        const bool mayRead = !reading_ && !readEnded_ && !qEnd_;
        if (mayRead && (!running_ || readerWanted_ || now - vacantSince_ >= kReaderVacantMs)) {
            reading_ = true;
            readerWanted_ = false;
            lock.unlock();
            const bool more = ReadOne(heartbeatMs, deadMs);
            lock.lock();
            reading_ = false;
            vacantSince_ = NowMs();
            if (qEnd_) qcv_.notify_all();  // an offline report may wait for what the reader noted (Cut)
            if (!more) {
                readEnded_ = true;
                lock.unlock();
                Close();
                lock.lock();
            }
            continue;
        }
        // Nothing to do now: look again when a job or a call wants this thread, and in any case
        // after kReaderVacantMs (the other thread may have gone into a long callback).
        if (readEnded_ || qEnd_) qcv_.wait(lock);
        else qcv_.wait_for(lock, std::chrono::milliseconds(kReaderVacantMs));
    }
}

void Session::LeaveCallbackQueue()
{
    Session* s = std::exchange(tQueueOf, nullptr);
    if (!s) return;
    std::lock_guard<std::mutex> lock(s->qmu_);
    s->running_ = false;
    s->qcv_.notify_all();
    if (s->spaceWaiters_) s->spaceCv_.notify_all();
}

void Session::RunQueued(std::unique_lock<std::mutex>& lock)
{
    while (!q_.empty()) {
        Job job = std::move(q_.front());
        q_.pop_front();
        bool run = !(job.data && qEnd_);
        lock.unlock();
        // A frame that waited here while its terminal's link was reset is not handed on: its
        // answer could not reach the terminal, which keeps the event. The session ends now, not
        // once the reader has worked through what the socket still holds, so nothing it queued
        // runs, however soon the platform is back. A frame with nothing ahead of it is run by its
        // reader at once: it waited for nothing.
        if (run && job.data && job.behind && link_.Broken()) {
            Close();
            run = false;
        }
        if (run) job.fn();
        job.fn = nullptr;
        job.room = {};  // the frame is taken: its bytes go back to the budget
        lock.lock();
        if (job.data) {
            --qData_;
            qBytes_ -= job.bytes;
            if (spaceWaiters_) spaceCv_.notify_all();
        }
    }
}

void Session::Complete(Frame& f)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = pending_.find(f.seq);
    if (it == pending_.end()) return;  // late answer of a call that gave up
    Waiter& w = *it->second;
    w.frame = std::move(f);
    w.done = true;
    cv_.notify_all();
}

bool Session::AwaitsAsync(uint32_t seq)
{
    std::lock_guard<std::mutex> lock(mu_);
    return async_.count(seq) != 0;
}

void Session::CompleteAsync(uint32_t seq)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = async_.find(seq);
    if (it == async_.end()) return;
    it->second->done = true;
    cv_.notify_all();
}

bool Session::TakePage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = FindPage(id, word, first, count);
    if (it == pages_.end()) return false;
    pages_.erase(it);
    return true;
}

bool Session::ExpectsPage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mu_);
    return FindPage(id, word, first, count) != pages_.end();
}

std::deque<Session::PendingPage>::iterator Session::FindPage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
{
    const int64_t now = NowMs();
    while (!pages_.empty() && pages_.front().until < now) pages_.pop_front();
    return std::find_if(pages_.begin(), pages_.end(), [&](const PendingPage& p) {
        return p.id == id && p.word == word && p.first == first && count <= p.count;
    });
}

bool Session::ReadOne(int heartbeatMs, int deadMs)
{
    Frame& f = readFrame_;  // kept across frames so its payload buffer is reused
    if (f.payload.capacity() == 0) f.payload = TakeBuffer();
    auto r = link_.Read(f, std::min(heartbeatMs, 1000), this);
    // A cut frame's room goes back before it stops counting as on its way back (FrameBudget::CutFor).
    if (r == Link::ReadResult::Slow) readRoom_ = {};
    const bool budgeted = std::exchange(arriving_, false);
    if ((budgeted && Frames().Arrived(arrival_)) || r == Link::ReadResult::Slow || r == Link::ReadResult::Late)
        NoteCut(r, f, budgeted);
    const bool more = TakeFrame(r, heartbeatMs, deadMs);
    readRoom_ = {};  // a frame no job took is done with
    // A large payload buffer is not kept for the next frame: it would hold its room for good.
    if (f.payload.capacity() > kKeptBufferBytes) Bytes().swap(f.payload);
    return more;
}

bool Session::TakeFrame(Link::ReadResult r, int heartbeatMs, int deadMs)
{
    Frame& f = readFrame_;
    int64_t now = NowMs();
    if (r == Link::ReadResult::Timeout && !Alive(now, deadMs)) return false;
    // Due whether or not the terminal sent something meanwhile: one that sends more often than
    // the period would otherwise never hear from us and drop the link.
    if ((r == Link::ReadResult::Timeout || r == Link::ReadResult::Ok) && now - link_.LastSendMs() >= heartbeatMs)
        link_.SendHeartbeat();
    if (r == Link::ReadResult::Timeout) return true;
    if (r == Link::ReadResult::Skipped) {
        if (!skippedReport_.empty()) {
            // The record of a reported person whose picture was read past.
            Frame record{f.type, f.flags, f.seq, std::move(skippedReport_)};
            skippedReport_.clear();
            return HandleFrame(record);
        }
        // A request a terminal does not make gets its answer, as any unknown one does.
        if (!(f.flags & (kFlagResponse | kFlagAsync)) && f.seq != 0 && !TakenFromTerminals(f.type))
            link_.Send(f.type, kFlagResponse, f.seq, Builder().I32(ORV_ERROR).Take());
        return true;
    }
    if (r != Link::ReadResult::Ok) {
        if (r == Link::ReadResult::Malformed) LogLimited("malformed", "malformed frame, connection closed");
        return false;
    }
    if (f.flags & kFlagResponse) {
        Complete(f);
        return true;
    }
    return HandleFrame(f);
}

bool Session::Alive(int64_t now, int deadMs)
{
    const int64_t quiet = now - link_.LastRecvMs();
    if (quiet < deadMs) return true;
    bool awaited;
    {
        std::lock_guard<std::mutex> lock(mu_);
        awaited = !pending_.empty() || !async_.empty();
    }
    // A terminal busy with a request it was sent may say nothing until it answers: its link holds
    // while its end still acknowledges what is sent to it (the heartbeat), and the request's own wait
    // bounds the silence. One that is gone acknowledges nothing.
    if (awaited && link_.Acknowledges(deadMs)) return true;
    NoteSilence(quiet, deadMs);
    return false;
}

void Session::NoteSilence(int64_t quietMs, int deadMs)
{
    if (silenceTold_.exchange(true)) return;  // the reader and a send may both find it so
    if (centre_)
        Log("terminal %d at %s: nothing came for %lld ms (a link is dead after %d ms without a byte); connection "
            "closed",
            terminalId_, peer_.c_str(), static_cast<long long>(quietMs), deadMs);
    else
        Log("the logon connection to %s: nothing came for %lld ms (a link is dead after %d ms without a byte); "
            "connection closed",
            peer_.c_str(), static_cast<long long>(quietMs), deadMs);
}

Bytes Session::TakeBuffer()
{
    std::lock_guard<std::mutex> lock(poolMu_);
    if (pool_.empty()) return {};
    auto b = std::move(pool_.back());
    pool_.pop_back();
    return b;
}

void Session::GiveBack(Bytes b)
{
    constexpr size_t kPoolBuffers = 4;
    if (b.capacity() == 0 || b.capacity() > kKeptBufferBytes) return;
    std::lock_guard<std::mutex> lock(poolMu_);
    if (pool_.size() < kPoolBuffers) pool_.push_back(std::move(b));
}

// ---- registry -------------------------------------------------------------------------------------

namespace {

std::mutex gRegMu;
std::unordered_map<uint64_t, std::shared_ptr<Session>>& Registry()
{
    static auto* r = new std::unordered_map<uint64_t, std::shared_ptr<Session>>;
    return *r;
}
std::atomic<uint64_t> gNextId{1};

}  // namespace

std::shared_ptr<Session> NewSession(bool centre, int fd, std::vector<uint8_t> readAhead, const uint8_t* desc,
                                    std::string peer)
{
    auto s = std::make_shared<Session>(gNextId++, centre, fd, std::move(readAhead), desc, std::move(peer));
    std::lock_guard<std::mutex> lock(gRegMu);
    Registry()[s->Id()] = s;
    return s;
}

void Unregister(uint64_t id)
{
    std::lock_guard<std::mutex> lock(gRegMu);
    Registry().erase(id);
}

std::shared_ptr<Session> Lookup(void* handle)
{
    uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(handle));
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(gRegMu);
        auto it = Registry().find(id);
        if (it != Registry().end()) s = it->second;
    }
    if (s && !s->Usable()) s.reset();
    return s;
}

std::vector<std::shared_ptr<Session>> AllSessions()
{
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard<std::mutex> lock(gRegMu);
    for (auto& [id, s] : Registry()) out.push_back(s);
    return out;
}

}  // namespace orv::lib
