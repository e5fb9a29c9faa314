// The terminal library: sessions, their threads and the ORVANTIS_* calls.
//
// Ownership and threads. Every connection is a Session held by shared_ptr in one registry keyed by
// a session number that never repeats; handles carry that number, never a pointer, so a stale
// handle finds nothing. Each session has two threads that share two roles: the reader (reads
// frames, completes waiting calls, queues callbacks) and the runner (runs the queued callbacks one
// at a time, in arrival order). The thread that read a frame runs its callback itself when no
// callback is running, and takes up reading again after it: a terminal's event is answered
// without waking another thread. While it runs a callback, the other thread takes up reading as
// soon as a call waits for an answer from that terminal, or once the callback has run for
// kReaderVacantMs (it looks that often); it runs queued callbacks only while the first one reads. Waiting calls block on the session's condition
// variable until their response, the session's end or their time-out. Every thread the library
// starts is counted; ORVANTIS_UnInit closes all sessions and waits for the count to reach zero, so
// no callback runs after it returns.
//
// The centre listener is one thread that also carries every connection still in its opening
// (challenge sent, HELLO not yet whole): those cost a small buffer and no thread, are capped in
// number and must finish within hello_ms. Only a terminal that proved the centre account gets a
// session and its two threads. A session's queue of callbacks is bounded: while it is full the
// reader stops reading, so the terminal's own flow control holds the rest; a closed session's
// queued events are dropped (the terminal still holds them unconfirmed).
#include "platform/orvantis/OrvantisApi.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <poll.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/orvantis/Options.h"
#include "platform/orvantis/Playback.h"
#include "platform/orvantis/Protocol.h"

using namespace orv::proto;
namespace le = orv::le;

namespace {

constexpr int kPersonSize = int(sizeof(_stPersonItem));
constexpr int kPicSizeOffset = int(offsetof(_stPersonItem, dwPicSize));
constexpr int32_t kMaxPicture = 16 * 1024 * 1024;
constexpr size_t kImportBatchBytes = 10485760;
constexpr int64_t kMaxUpgradeFile = 64ll * 1024 * 1024;
constexpr size_t kUpgradeChunk = 64 * 1024;
constexpr size_t kMaxOpening = 32;                 // connections still in their opening
constexpr size_t kMaxQueuedFrames = 16;            // a session's callbacks waiting to run
constexpr size_t kMaxQueuedBytes = 32u << 20;      // ... and the bytes they hold
constexpr int64_t kPageWaitMs = 60000;             // a requested search page may come this late
constexpr size_t kMaxPendingPages = 4096;
constexpr int64_t kLogEveryMs = 10000;             // repeated complaints: one line per kind and period
constexpr int kReplacedWaitMs = 5000;              // a replaced session's last callbacks may take this long
constexpr int64_t kReaderVacantMs = 100;           // reading pauses about this long at most for a callback

// One diagnostic line on standard error, written whole.
__attribute__((format(printf, 1, 2))) void Log(const char* fmt, ...)
{
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::fprintf(stderr, "orvantis: %s\n", line);
}

// Like Log, but a kind of complaint that a peer can repeat at will is written at most once per
// kLogEveryMs, with the number of its repetitions that were not written.
__attribute__((format(printf, 2, 3))) void LogLimited(const std::string& kind, const char* fmt, ...)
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
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (skipped) std::fprintf(stderr, "orvantis: %s (and %ld more like it)\n", line, skipped);
    else std::fprintf(stderr, "orvantis: %s\n", line);
}

// ---- callbacks ------------------------------------------------------------------------------------

std::atomic<DeviceStatusCallback> gStatusCb{nullptr};
std::atomic<DeviceEventCallback> gEventCb{nullptr};
std::atomic<SearchDataCallback> gSearchCb{nullptr};
std::atomic<UpgradeMessageCallback> gUpgradeCb{nullptr};
std::atomic<RecordedFileListCallback> gFileListCb{nullptr};
std::atomic<RecordedFrameCallback> gFrameCb{nullptr};

thread_local bool tInCallback = false;
thread_local uint32_t tEventTicket = 0;  // the event an event callback delivers (its sequence number)

struct CallbackScope {
    CallbackScope() { tInCallback = true; }
    ~CallbackScope() { tInCallback = false; }
};

// The account terminals prove at their HELLO; no terminal is taken while none is set.
std::mutex gAccountMu;
std::string gAccountUser, gAccountPassword;

// ---- counted threads ------------------------------------------------------------------------------

class Threads {
public:
    // Starts fn on a detached, counted thread; false (logged) when no thread can be made.
    bool Start(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++count_;
        }
        try {
            std::thread([this, fn = std::move(fn)]() mutable {
                fn();
                fn = nullptr;  // captured sessions go before the count drops
                Done();
            }).detach();
            return true;
        } catch (const std::system_error& e) {
            LogLimited("thread", "a thread could not be started: %s", e.what());
            Done();
            return false;
        }
    }
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return count_ == 0; });
    }

private:
    void Done()
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (--count_ == 0) cv_.notify_all();
    }
    std::mutex mu_;
    std::condition_variable cv_;
    int count_ = 0;
};

Threads& AllThreads()
{
    static Threads* t = new Threads;  // outlives every detached thread
    return *t;
}

// ---- sessions -------------------------------------------------------------------------------------

struct Waiter {
    bool done = false;
    Frame frame;
};

class Session;
void Unregister(uint64_t id);

class Session : public std::enable_shared_from_this<Session> {
public:
    // desc: the terminal's description from its HELLO, peer: its address (centre sessions).
    Session(uint64_t id, bool centre, int fd, std::vector<uint8_t> readAhead, const uint8_t* desc = nullptr,
            std::string peer = {})
        : id_(id), centre_(centre), peer_(std::move(peer)), link_(fd, std::move(readAhead))
    {
        if (desc) std::memcpy(desc_, desc, kDeviceDescSize);
    }

    uint64_t Id() const { return id_; }
    // Whether this is a terminal's centre session from the address.
    bool CentreFrom(const std::string& peer) const { return centre_ && peer_ == peer; }
    // The number the next request will get at the earliest.
    uint32_t NextSeq() const { return nextSeq_; }
    void* Handle() const { return reinterpret_cast<void*>(uintptr_t(id_)); }
    bool Usable()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return usable_ && !closed_;
    }
    Link& GetLink() { return link_; }

    // Sends a request and waits for its response. 1 with *resp filled; 84 link gone; 500 no answer.
    // asyncWaiter, when given, is registered for async frames echoing this request's seq.
    int Call(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, Frame* resp,
             std::shared_ptr<Waiter>* asyncWaiter = nullptr, uint32_t* seqOut = nullptr)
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
            Close();
            std::lock_guard<std::mutex> lock(mu_);
            pending_.erase(seq);
            async_.erase(seq);
            return ORV_BREAK_LINK;
        }
        WantReader();
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return w->done || closed_; });
        pending_.erase(seq);
        if (w->done) {
            *resp = std::move(w->frame);
            return ORV_OK;
        }
        if (asyncWaiter) async_.erase(seq);
        return closed_ ? ORV_BREAK_LINK : ORV_TIMEOUT;
    }

    // Waits for an async waiter registered by Call; 1, 84 or 500.
    int WaitAsync(uint32_t seq, const std::shared_ptr<Waiter>& w, int timeoutMs)
    {
        WantReader();
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return w->done || closed_; });
        async_.erase(seq);
        if (w->done) return ORV_OK;
        return closed_ ? ORV_BREAK_LINK : ORV_TIMEOUT;
    }

    // Runs fn as the session's next callback, after everything queued before it.
    void Post(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> lock(qmu_);
        if (qEnd_) return;
        q_.push_back({std::move(fn), 0, false});
        if (!running_) qcv_.notify_all();
    }

    // Like Post, for the content of a frame the terminal sent (bytes: what it holds); called by the
    // reader, which runs it itself when no callback is running. Waits while the queue is full, so
    // the reader reads no further; such jobs are dropped, not run, once the session has ended.
    // False when the session ended first.
    bool PostData(std::function<void()> fn, size_t bytes)
    {
        std::unique_lock<std::mutex> lock(qmu_);
        auto room = [&] {
            return qEnd_ || (qData_ < kMaxQueuedFrames && (qData_ == 0 || qBytes_ + bytes <= kMaxQueuedBytes));
        };
        // While waiting, a terminal that hangs up is still noticed: its session ends and what it
        // queued is dropped.
        if (!room() && !running_) qcv_.notify_all();
        while (!WaitSpace(lock, room))
            if (link_.PeerGone()) return false;
        if (qEnd_) return false;
        q_.push_back({std::move(fn), bytes, true});
        ++qData_;
        qBytes_ += bytes;
        return true;
    }

    // Ends the session: wakes waiting calls, closes the socket, unregisters the handle and, for an
    // online centre session, queues the offline report as the last callback.
    void Close()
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
        Unregister(id_);
        auto self = shared_from_this();
        if (wasOnline) {
            Post([self] {
                std::vector<char> desc(self->desc_, self->desc_ + kDeviceDescSize);
                if (auto cb = gStatusCb.load()) {
                    CallbackScope scope;
                    cb(0, self->Handle(), desc.data());
                }
            });
        }
        std::lock_guard<std::mutex> lock(qmu_);
        qEnd_ = true;
        qcv_.notify_all();
        spaceCv_.notify_all();
    }

    // Starts the session's two threads; false (the session closed) when one cannot be made.
    bool Start(int heartbeatMs, int deadMs, int frameMs)
    {
        auto self = shared_from_this();
        link_.SetFrameDeadline(frameMs);
        lastRecv_ = NowMs();
        for (int i = 0; i < 2; ++i) {
            if (!AllThreads().Start([self, heartbeatMs, deadMs] { self->WorkLoop(heartbeatMs, deadMs); })) {
                Close();
                return false;
            }
        }
        return true;
    }

    void MarkUsable()
    {
        std::lock_guard<std::mutex> lock(mu_);
        usable_ = true;
    }

    // Waits until the closed session has run its last callback (the offline report of an online
    // session among them) or ms have passed; false when the time ran out.
    bool WaitCallbacksEnded(int ms)
    {
        std::unique_lock<std::mutex> lock(qmu_);
        ++spaceWaiters_;
        const bool ended = spaceCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return CallbacksEnded(); });
        --spaceWaiters_;
        return ended;
    }

    // A centre session whose terminal proved the account: the platform takes it online (or refuses
    // it) in a callback, and the terminal gets the answer to its HELLO of helloSeq. The
    // sessions it replaced (closed already) have their offline reports delivered first, so the
    // platform never counts one terminal twice.
    void Announce(uint32_t helloSeq, std::vector<std::shared_ptr<Session>> replaced)
    {
        MarkUsable();
        auto self = shared_from_this();
        Post([self, helloSeq, replaced = std::move(replaced)] {
            for (const auto& old : replaced)
                if (!old->WaitCallbacksEnded(kReplacedWaitMs))
                    LogLimited("replaced", "the replaced session of the terminal at %s is still in a callback",
                               self->peer_.c_str());
            {
                // Replaced in turn, or gone, before the platform heard of it: nothing to report.
                std::lock_guard<std::mutex> lock(self->mu_);
                if (self->closed_) return;
            }
            int r = 0;
            if (auto cb = gStatusCb.load()) {
                CallbackScope scope;
                r = cb(1, self->Handle(), self->desc_);
            }
            Builder b;
            if (r == 0) {
                bool closed;
                {
                    std::lock_guard<std::mutex> lock(self->mu_);
                    closed = self->closed_;
                    self->online_ = !closed;
                }
                if (closed) {
                    // The link ended while the platform took the terminal online: it still gets
                    // the offline report that Close could not queue.
                    if (auto cb = gStatusCb.load()) {
                        CallbackScope scope;
                        cb(0, self->Handle(), self->desc_);
                    }
                    return;
                }
                b.I32(0).U32(uint32_t(GetOptions().heartbeatMs / 1000));
                self->link_.Send(HELLO, kFlagResponse, helloSeq, b.Take());
            } else {
                b.I32(-1).U32(0);
                self->link_.Send(HELLO, kFlagResponse, helloSeq, b.Take());
                self->Close();
            }
        });
    }

    // A page of a stored-data search that ORVANTIS_ReadDataItem asked for; only such pages are
    // taken from the terminal.
    void ExpectPage(const _stReadDataItemReq& req)
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (pages_.size() >= kMaxPendingPages) pages_.pop_front();
        pages_.push_back({req.dwSearchID, req.dwSearchWord, req.dwFirstIndex, req.dwCount, NowMs() + kPageWaitMs});
    }
    void ForgetPage(const _stReadDataItemReq& req)
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto it = pages_.begin(); it != pages_.end(); ++it) {
            if (it->id == req.dwSearchID && it->word == req.dwSearchWord && it->first == req.dwFirstIndex) {
                pages_.erase(it);
                return;
            }
        }
    }

    // Import batching state (ORVANTIS_ImportPerson / ORVANTIS_ImportEnd).
    std::mutex importMu;
    std::vector<uint8_t> importItems;
    uint32_t importCount = 0;
    size_t importBytes = 0;

    // Upgrade state.
    std::atomic<bool> upgrading{false};
    std::deque<int> upgradeMsgs;

    // Waits for an upgrade message; false when the session ended or the time ran out.
    bool NextUpgradeMsg(int* code, int64_t deadline)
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

private:
    struct Job {
        std::function<void()> fn;
        size_t bytes;
        bool data;  // a terminal's frame: counted against the bound, dropped after the end
    };
    struct PendingPage {
        uint32_t id, word, first, count;
        int64_t until;
    };

    bool CallbacksEnded() const { return qEnd_ && q_.empty() && !running_; }

    // Waits (under lock) up to 200 ms for room in the queue; the final room() value.
    template <class Pred>
    bool WaitSpace(std::unique_lock<std::mutex>& lock, Pred room)
    {
        ++spaceWaiters_;
        const bool ok = spaceCv_.wait_for(lock, std::chrono::milliseconds(200), room);
        --spaceWaiters_;
        return ok;
    }

    // A call waits for a frame from the terminal: a thread takes up reading if none does.
    void WantReader()
    {
        std::lock_guard<std::mutex> lock(qmu_);
        if (reading_ || readerWanted_) return;
        readerWanted_ = true;
        qcv_.notify_all();
    }

    // Each of the session's two threads: runs queued callbacks while no other thread does, and
    // reads while no other thread does (after a callback that ran long or when a call waits for
    // an answer, also while the other thread runs callbacks).
    void WorkLoop(int heartbeatMs, int deadMs)
    {
        std::unique_lock<std::mutex> lock(qmu_);
        for (;;) {
            if (!running_ && !q_.empty()) {
                running_ = true;
                RunQueued(lock);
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

    // Runs the queued callbacks in order until none is left (under lock, released around each).
    void RunQueued(std::unique_lock<std::mutex>& lock)
    {
        while (!q_.empty()) {
            Job job = std::move(q_.front());
            q_.pop_front();
            const bool run = !(job.data && qEnd_);
            lock.unlock();
            if (run) job.fn();
            job.fn = nullptr;
            lock.lock();
            if (job.data) {
                --qData_;
                qBytes_ -= job.bytes;
                if (spaceWaiters_) spaceCv_.notify_all();
            }
        }
    }

    void Complete(Frame& f)
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = pending_.find(f.seq);
        if (it == pending_.end()) return;  // late answer of a call that gave up
        it->second->frame = std::move(f);
        it->second->done = true;
        cv_.notify_all();
    }

    // Whether a call still waits for async frames of request seq (a late answer finds none).
    bool AwaitsAsync(uint32_t seq)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return async_.count(seq) != 0;
    }

    void CompleteAsync(uint32_t seq)
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = async_.find(seq);
        if (it == async_.end()) return;
        it->second->done = true;
        cv_.notify_all();
    }

    // Takes the page's entry when a pending request asked for it.
    bool TakePage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
    {
        std::lock_guard<std::mutex> lock(mu_);
        const int64_t now = NowMs();
        while (!pages_.empty() && pages_.front().until < now) pages_.pop_front();
        for (auto it = pages_.begin(); it != pages_.end(); ++it) {
            if (it->id == id && it->word == word && it->first == first && count <= it->count) {
                pages_.erase(it);
                return true;
            }
        }
        return false;
    }

    // Reads and handles one frame, or waits for one up to a heartbeat's time; false ends the
    // connection. Only the thread that holds the reader's role calls it.
    bool ReadOne(int heartbeatMs, int deadMs)
    {
        Frame& f = readFrame_;  // kept across frames so its payload buffer is reused
        if (f.payload.capacity() == 0) f.payload = TakeBuffer();
        auto r = link_.Read(f, std::min(heartbeatMs, 1000));
        int64_t now = NowMs();
        if (r == Link::ReadResult::Timeout) {
            if (now - lastRecv_ >= deadMs) return false;
            if (now - link_.LastSendMs() >= heartbeatMs) link_.Send(HEARTBEAT, 0, 0, {});
            return true;
        }
        if (r != Link::ReadResult::Ok) {
            if (r == Link::ReadResult::Malformed) LogLimited("malformed", "malformed frame, connection closed");
            return false;
        }
        lastRecv_ = now;
        if (f.flags & kFlagResponse) {
            Complete(f);
            return true;
        }
        return HandleFrame(f);
    }

    // One unsolicited or async frame; false ends the connection.
    bool HandleFrame(Frame& f)
    {
        auto self = shared_from_this();
        switch (f.type) {
        case HEARTBEAT:
            return true;
        case BYE:
            return false;
        case EVENT:
            return OnEvent(f);
        case SEARCH_DATA:
            return OnSearchData(f);
        case REC_FILE_LIST: {
            Parser p(f.payload);
            int32_t count = p.I32();
            if (!p.Ok() || count < 0 || size_t(count) > p.Remaining() / sizeof(_stRecFileItem) ||
                p.Remaining() != size_t(count) * sizeof(_stRecFileItem)) {
                LogLimited("file list", "file list with inconsistent length dropped");
                return true;
            }
            auto data = std::make_shared<std::vector<uint8_t>>(f.payload.begin() + 4, f.payload.end());
            uint32_t seq = f.seq;
            size_t bytes = data->size();
            PostData([self, data, count, seq] {
                // Only the answer its search still waits for: one after the time-out is dropped.
                if (!self->AwaitsAsync(seq)) return;
                if (auto cb = gFileListCb.load()) {
                    CallbackScope scope;
                    cb(self->Handle(), reinterpret_cast<const char*>(data->data()), count);
                }
                self->CompleteAsync(seq);
            }, bytes);
            return true;
        }
        case REC_FRAME: {
            if (f.payload.size() < sizeof(_stStreamBlock) ||
                le::Get32(&f.payload[4]) != f.payload.size() - sizeof(_stStreamBlock)) {
                LogLimited("stream block", "stream block with inconsistent length dropped");
                return true;
            }
            auto data = std::make_shared<Bytes>(std::move(f.payload));
            size_t bytes = data->size();
            const uint32_t seq = f.seq;
            PostData([self, data, seq] {
                if (!orv::playback::Current(self->Id(), seq)) return;  // a stopped or replaced playback
                if (auto cb = gFrameCb.load()) {
                    CallbackScope scope;
                    cb(self->Handle(), data->data());
                }
            }, bytes);
            return true;
        }
        case UPGRADE_MSG: {
            Parser p(f.payload);
            int32_t code = p.I32();
            if (!p.Ok()) return true;
            std::lock_guard<std::mutex> lock(mu_);
            if (upgrading) {
                upgradeMsgs.push_back(code);
                cv_.notify_all();
            }
            return true;
        }
        default:
            if (!(f.flags & kFlagAsync) && f.seq != 0) link_.Send(f.type, kFlagResponse, f.seq, Builder().I32(ORV_ERROR).Take());
            return true;
        }
    }

    bool OnEvent(Frame& f)
    {
        Parser p(f.payload);
        int32_t type = p.I32();
        uint32_t recLen = p.U32();
        const uint8_t* rec = p.Bytes(recLen);
        uint32_t picLen = p.U32();
        const uint8_t* pic = p.Bytes(picLen);
        bool ok = p.Ok() && p.Remaining() == 0 && recLen <= sizeof(_stRecordItem);
        if (ok && type == kEventPass)
            ok = recLen == sizeof(_stRecordItem) && le::Get32(rec + offsetof(_stRecordItem, dwImageSize1)) == picLen;
        if (ok && type == kEventSnap)
            ok = recLen == sizeof(_stSnapItem) && le::Get32(rec + offsetof(_stSnapItem, dwImageSize)) == picLen;
        if (!ok) {
            LogLimited("event", "event with inconsistent lengths dropped");
            link_.Send(EVENT, kFlagResponse, f.seq, Builder().I32(ORV_RECV_DATA_ERROR).Take());
            return true;
        }
        // The callback gets the picture in place inside the frame's payload, which then goes
        // back to the reader's buffers.
        auto item = std::make_shared<EventItem>();
        le::Put32(item->event.data(), uint32_t(type));
        std::memcpy(item->event.data() + offsetof(_stDeviceEvent, stRecord), rec, recLen);
        item->pictureOffset = size_t(pic ? pic - f.payload.data() : 0);
        item->payload = std::move(f.payload);
        auto self = shared_from_this();
        uint32_t seq = f.seq;
        size_t bytes = item->payload.capacity();
        // The answer is what the platform made of the event (stored, not stored, not online);
        // an event dropped with its session gets none and stays with its terminal.
        return PostData([self, item, seq] {
            int r = 0;
            if (auto cb = gEventCb.load()) {
                CallbackScope scope;
                tEventTicket = seq;
                r = cb(self->Handle(), item->event.data(),
                       reinterpret_cast<const char*>(item->payload.data() + item->pictureOffset));
                tEventTicket = 0;
            }
            // A later answer comes through ORVANTIS_ext_ConfirmEvent.
            if (seq && r != ORV_EVENT_LATER) self->link_.Send(EVENT, kFlagResponse, seq, Builder().I32(r).Take());
            self->GiveBack(std::move(item->payload));
        }, bytes);
    }

    struct EventItem {
        std::array<uint8_t, kDeviceEventSize> event{};
        Bytes payload;
        size_t pictureOffset = 0;
    };

    // Payload buffers of event frames travel to the callback and come back, so a stream of large
    // events does not allocate (and fault in) fresh memory per event.
    Bytes TakeBuffer()
    {
        std::lock_guard<std::mutex> lock(poolMu_);
        if (pool_.empty()) return {};
        auto b = std::move(pool_.back());
        pool_.pop_back();
        return b;
    }
    void GiveBack(Bytes b)
    {
        constexpr size_t kPoolBuffers = 4, kPoolBufferBytes = 4u << 20;
        if (b.capacity() == 0 || b.capacity() > kPoolBufferBytes) return;
        std::lock_guard<std::mutex> lock(poolMu_);
        if (pool_.size() < kPoolBuffers) pool_.push_back(std::move(b));
    }

    // A page of stored data; false ends the connection.
    bool OnSearchData(const Frame& f)
    {
        Parser p(f.payload);
        int32_t type = p.I32();
        uint32_t searchId = p.U32(), word = p.U32(), first = p.U32();
        uint32_t count = p.U32();
        uint32_t len = p.U32();
        const uint8_t* data = p.Bytes(len);
        if (!p.Ok() || p.Remaining() != 0) {
            LogLimited("search data", "search data with inconsistent length dropped");
            return true;
        }
        if (!TakePage(searchId, word, first, count)) {
            // A terminal reports every person registered at it (type 0 under search id 0, which no search
            // has); the platform takes persons through its own pull only, so the report is let go unsaid.
            if (searchId != 0 || type != 0)
                LogLimited("unasked page", "a search page nobody asked for was dropped (type %d)", type);
            return true;
        }
        // Walk the items: every size must fit what is left.
        std::vector<std::pair<size_t, size_t>> persons;  // offset, length (type 0)
        size_t off = 0;
        for (uint32_t i = 0; i < count; ++i) {
            size_t head = type == 0 ? kPersonSize : type == 20 ? sizeof(_stSnapItem) : sizeof(_stRecordItem);
            if (type != 0 && type != 18 && type != 19 && type != 20) break;
            if (len - off < head) { off = SIZE_MAX; break; }
            uint64_t extra;
            if (type == 0) {
                int32_t s = le::GetI32(data + off + kPicSizeOffset);
                extra = s < 0 ? UINT64_MAX : uint64_t(s);
            } else if (type == 20) {
                extra = le::Get32(data + off + offsetof(_stSnapItem, dwImageSize));
            } else {
                extra = uint64_t(le::Get32(data + off + offsetof(_stRecordItem, dwImageSize1))) +
                        le::Get32(data + off + offsetof(_stRecordItem, dwImageSize2));
            }
            if (extra > len - off - head) { off = SIZE_MAX; break; }
            if (type == 0) persons.emplace_back(off, head + size_t(extra));
            off += head + size_t(extra);
        }
        if (off != len) {
            LogLimited("search items", "search data page of type %d with inconsistent items dropped", type);
            return true;
        }
        auto page = std::make_shared<std::vector<uint8_t>>(data, data + len);
        auto self = shared_from_this();
        size_t bytes = page->size();
        return PostData([self, page, type, persons] {
            auto cb = gSearchCb.load();
            if (!cb) return;
            CallbackScope scope;
            const char* base = reinterpret_cast<const char*>(page->data());
            if (type == 0) {
                for (auto [o, n] : persons) cb(self->Handle(), 0, base + o, int(n));
            } else {
                cb(self->Handle(), type, base, int(page->size()));
            }
        }, bytes);
    }

    uint64_t id_;
    bool centre_;
    std::string peer_;
    Link link_;
    char desc_[kDeviceDescSize] = {};
    std::atomic<uint32_t> nextSeq_{1};

    std::mutex mu_;
    std::condition_variable cv_;
    bool closed_ = false;
    bool usable_ = false;
    bool online_ = false;
    std::map<uint32_t, std::shared_ptr<Waiter>> pending_;
    std::map<uint32_t, std::shared_ptr<Waiter>> async_;
    std::deque<PendingPage> pages_;

    std::mutex poolMu_;
    std::vector<Bytes> pool_;

    // The reader's own state: only the thread in the reader's role touches it.
    Frame readFrame_;
    int64_t lastRecv_ = 0;

    std::mutex qmu_;
    std::condition_variable qcv_;       // a job was queued, a reader is wanted or the session ended
    std::condition_variable spaceCv_;   // a terminal's job finished, the session or its callbacks ended
    std::deque<Job> q_;
    size_t qData_ = 0, qBytes_ = 0;
    bool qEnd_ = false;
    bool reading_ = false;              // a thread holds the reader's role
    bool running_ = false;              // a thread runs callbacks
    bool readerWanted_ = false;         // a call waits for the terminal's answer
    bool readEnded_ = false;            // the connection ended: nothing more to read
    int64_t vacantSince_ = 0;           // when the reader's role was last given up
    int spaceWaiters_ = 0;              // threads waiting on spaceCv_
};

// ---- registry -------------------------------------------------------------------------------------

std::mutex gRegMu;
std::unordered_map<uint64_t, std::shared_ptr<Session>>& Registry()
{
    static auto* r = new std::unordered_map<uint64_t, std::shared_ptr<Session>>;
    return *r;
}
std::atomic<uint64_t> gNextId{1};

std::shared_ptr<Session> NewSession(bool centre, int fd, std::vector<uint8_t> readAhead = {},
                                    const uint8_t* desc = nullptr, std::string peer = {})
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

// ---- the centre listener --------------------------------------------------------------------------

std::mutex gLifeMu;
bool gRunning = false;
std::atomic<int> gListenFd{-1};
int gWakeFd = -1;  // written by UnInit: the listener ends at once
std::thread gAcceptThread;
std::atomic<int> gListenPort{0};

// Held by ORVANTIS_Init until it returns; the accept thread waits for it, so no callback runs
// before Init has returned.
std::mutex gInitMu;

// A connection in its opening: the challenge went out, the HELLO is arriving.
struct Opening {
    int fd = -1;
    std::string peer;
    int64_t deadline = 0;
    uint8_t nonce[kNonceSize] = {};
    std::vector<uint8_t> bytes;  // of the HELLO frame, header included
};

// Why a whole HELLO frame is refused; empty when the terminal proved the centre account. On
// success desc receives the description with the account's user name in its account field and an
// empty password: the password stays the platform's setting and is never handed on with a terminal.
std::string CheckHello(const Opening& o, uint8_t* desc)
{
    if (o.bytes.size() != kHeaderSize + kHelloSize || (le::Get16(o.bytes.data() + 6) & kFlagResponse))
        return "its HELLO is not one";
    const uint8_t* hello = o.bytes.data() + kHeaderSize;
    std::string user, password;
    {
        std::lock_guard<std::mutex> lock(gAccountMu);
        user = gAccountUser;
        password = gAccountPassword;
    }
    if (user.empty()) return "no terminal account is set";
    const char* given = reinterpret_cast<const char*>(hello + kHelloUserOffset);
    const bool sameUser = std::string(given, strnlen(given, 32)) == user;
    const auto proof = HelloProof(password, o.nonce, hello, kHelloProvenSize);
    // Both checks always run, so the answer takes as long whichever fails.
    const bool proven = SameProof(proof.data(), hello + kHelloProvenSize);
    if (!sameUser || !proven) return "it did not prove the terminal account";
    std::memcpy(desc, hello, kDeviceDescSize);
    std::memset(desc + offsetof(_stDeviceDesc, szUserName), 0, sizeof(_stDeviceDesc::szUserName));
    std::memset(desc + offsetof(_stDeviceDesc, szPassword), 0, sizeof(_stDeviceDesc::szPassword));
    std::memcpy(desc + offsetof(_stDeviceDesc, szUserName), user.data(), std::min<size_t>(user.size(), 31));
    return {};
}

// Sends a small frame on a non-blocking socket that has room for it; false when it did not go whole.
bool SendSmall(int fd, uint16_t type, uint16_t flags, uint32_t seq, const std::vector<uint8_t>& payload)
{
    auto bytes = BuildFrame(type, flags, seq, payload);
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(bytes.size());
}

// Reads what has arrived of an opening's HELLO (nothing else may come first, and nothing longer
// than a HELLO may be announced). 1 whole, 0 more to come, -1 closed or not a HELLO.
int ReadOpening(Opening& o)
{
    for (;;) {
        size_t want = kHeaderSize;
        if (o.bytes.size() >= kHeaderSize) {
            Frame f;
            uint32_t len = 0;
            if (ParseHeader(o.bytes.data(), f, &len) != HeaderCheck::Ok || f.type != HELLO) return -1;
            want = kHeaderSize + len;
            if (o.bytes.size() == want) return 1;
        }
        const size_t at = o.bytes.size();
        o.bytes.resize(want);
        ssize_t n = ::recv(o.fd, o.bytes.data() + at, want - at, MSG_DONTWAIT);
        o.bytes.resize(at + size_t(std::max<ssize_t>(n, 0)));
        if (n == 0) return -1;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
}

// Hands an opening that proved the account to a new session; the platform is told on its thread.
// An address holds one centre session: a terminal that comes back (after a reboot, or with its old
// link not yet found dead) replaces its earlier session, and one peer never holds more than one of
// the platform's places.
void StartCentreSession(Opening& o, const uint8_t* desc)
{
    int fd = o.fd;
    o.fd = -1;
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    uint32_t helloSeq = le::Get32(o.bytes.data() + 8);
    Options opt = GetOptions();
    std::vector<std::shared_ptr<Session>> replaced;
    for (auto& old : AllSessions())
        if (old->CentreFrom(o.peer)) replaced.push_back(old);
    for (auto& old : replaced) old->Close();
    if (!replaced.empty())
        LogLimited("replaced " + o.peer, "the terminal at %s opened a new session in place of its earlier one",
                   o.peer.c_str());
    auto s = NewSession(true, fd, {}, desc, o.peer);
    if (!s->Start(opt.heartbeatMs, opt.deadMs, opt.frameMs)) {
        LogLimited("no session", "the terminal at %s could not be served and was disconnected", o.peer.c_str());
        return;
    }
    s->Announce(helloSeq, std::move(replaced));
}

// Accepts connections, opens them with a challenge and checks their HELLO; ends when gWakeFd is
// written.
void AcceptLoop(int listenFd, int wakeFd)
{
    { std::lock_guard<std::mutex> wait(gInitMu); }
    ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL, 0) | O_NONBLOCK);
    std::vector<Opening> openings;
    // A descriptor kept in reserve: when the process has none left, it makes room to accept and
    // close the waiting connection instead of leaving it to fill the backlog.
    int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int64_t listenPausedUntil = 0;
    std::vector<pollfd> fds;
    for (;;) {
        int64_t now = NowMs();
        int64_t next = -1;
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        bool listening = now >= listenPausedUntil;
        fds.push_back({listening ? listenFd : -1, POLLIN, 0});
        if (!listening) next = listenPausedUntil;
        for (const Opening& o : openings) {
            fds.push_back({o.fd, POLLIN, 0});
            if (next < 0 || o.deadline < next) next = o.deadline;
        }
        int timeout = next < 0 ? -1 : int(std::clamp<int64_t>(next - now, 0, 60000));
        int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        now = NowMs();
        // Openings first (their slots in fds match the vector until it changes below).
        for (size_t i = 0; i < openings.size(); ++i) {
            Opening& o = openings[i];
            const short ev = fds[2 + i].revents;
            int state = 0;
            if (ev) state = ReadOpening(o);
            if (state == 0 && now >= o.deadline) {
                LogLimited("hello late " + o.peer, "a connection from %s sent no whole HELLO in time and was closed",
                           o.peer.c_str());
                state = -1;
            }
            if (state == 1) {
                uint8_t desc[kDeviceDescSize];
                std::string why = CheckHello(o, desc);
                if (why.empty()) {
                    StartCentreSession(o, desc);
                } else {
                    LogLimited("hello refused " + o.peer, "a terminal at %s was refused: %s", o.peer.c_str(),
                               why.c_str());
                    SendSmall(o.fd, HELLO, kFlagResponse, le::Get32(o.bytes.data() + 8),
                              Builder().I32(-1).U32(0).Take());
                }
            } else if (state < 0) {
                LogLimited("opening closed", "a connection from %s was closed before a whole HELLO", o.peer.c_str());
            }
            if (state != 0) {
                if (o.fd >= 0) ::close(o.fd);
                o.fd = -2;  // done
            }
        }
        std::erase_if(openings, [](const Opening& o) { return o.fd == -2; });
        if (listening && (fds[1].revents & POLLIN)) {
            for (int k = 0; k < 16; ++k) {
                sockaddr_in a{};
                socklen_t alen = sizeof a;
                int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &alen, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE) {
                        LogLimited("no descriptor", "a connection was refused: no descriptor left");
                        if (spare >= 0) {
                            ::close(spare);
                            int victim = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                            if (victim >= 0) ::close(victim);
                            spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                        } else {
                            listenPausedUntil = now + 100;
                        }
                    }
                    break;
                }
                char ip[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
                if (openings.size() >= kMaxOpening) {
                    // The oldest makes room: a terminal's opening takes one round trip, so a flood of
                    // idle connections cannot keep a real terminal out.
                    LogLimited("openings full",
                               "a connection from %s was closed: %zu newer ones have not finished their HELLO",
                               openings.front().peer.c_str(), openings.size());
                    ::close(openings.front().fd);
                    openings.erase(openings.begin());
                }
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                Opening o;
                o.fd = fd;
                o.peer = ip;
                o.deadline = now + GetOptions().helloMs;
                Builder challenge;
                bool ok = RandomNonce(o.nonce);
                if (ok) {
                    challenge.U32(kProtocolVersion).Bytes(o.nonce, kNonceSize);
                    ok = SendSmall(fd, CHALLENGE, 0, 0, challenge.Take());
                }
                if (!ok) {
                    LogLimited("challenge", "a connection from %s was closed: its challenge could not be sent", ip);
                    ::close(fd);
                    continue;
                }
                openings.push_back(std::move(o));
            }
        }
    }
    for (Opening& o : openings)
        if (o.fd >= 0) ::close(o.fd);
    if (spare >= 0) ::close(spare);
}

// Result of a response frame: its leading i32, or 85 when it is too short.
int ResultOf(const Frame& f)
{
    if (f.payload.size() < 4) return ORV_RECV_DATA_ERROR;
    return le::GetI32(f.payload.data());
}

// A call whose response carries only a result.
int SimpleCall(void* handle, uint16_t type, const std::vector<uint8_t>& payload)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Frame resp;
    int r = s->Call(type, payload, GetOptions().requestMs, &resp);
    return r == ORV_OK ? ResultOf(resp) : r;
}

// The person record and its picture as sent: person[512], u32 length, picture. False when the
// picture size is out of range or the picture is missing.
bool AppendPerson(Builder& b, const void* person, const char* picture)
{
    if (!person) return false;
    int32_t size = le::GetI32(static_cast<const uint8_t*>(person) + kPicSizeOffset);
    if (size < 0 || size > kMaxPicture || (size > 0 && !picture)) return false;
    b.Bytes(person, kPersonSize).U32(uint32_t(size)).Bytes(picture, size_t(size));
    return true;
}

int PersonCall(void* handle, uint16_t type, const void* person, const char* picture)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Builder b;
    if (!AppendPerson(b, person, picture)) return ORV_ERROR;
    Frame resp;
    int r = s->Call(type, b.Data(), GetOptions().requestMs, &resp);
    return r == ORV_OK ? ResultOf(resp) : r;
}

// Sends the queued import persons as one batch; the batch's result.
int SendImportBatch(Session& s)
{
    Builder b;
    b.U32(s.importCount).Bytes(s.importItems.data(), s.importItems.size());
    s.importItems.clear();
    s.importItems.shrink_to_fit();
    s.importCount = 0;
    s.importBytes = 0;
    Frame resp;
    int r = s.Call(IMPORT_BATCH, b.Data(), GetOptions().requestMs, &resp);
    return r == ORV_OK ? ResultOf(resp) : r;
}

void UpgradeWorker(std::shared_ptr<Session> s, std::string path)
{
    auto report = [&](int code) {
        if (auto cb = gUpgradeCb.load()) {
            CallbackScope scope;
            cb(s->Handle(), code);
        }
    };
    auto finish = [&](int code) {
        report(code);
        s->upgrading = false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return finish(ORV_UPGRADE_FILE_PATH);
    in.seekg(0, std::ios::end);
    int64_t total = in.tellg();
    in.seekg(0);
    if (total <= 0 || total > kMaxUpgradeFile) return finish(ORV_UPGRADE_FILE_LENGTH);
    Options o = GetOptions();
    int64_t deadline = NowMs() + o.upgradeMs;
    auto failed = [&](int callResult, const Frame& resp) {
        int r = callResult == ORV_OK ? ResultOf(resp) : callResult;
        if (r == ORV_OK) return 0;
        if (r == ORV_USER_PASSWORD_ERROR || r == ORV_UPGRADE_FILE_LENGTH) return r;
        return int(ORV_CONNECT_ERROR);
    };
    std::string name = path.substr(path.find_last_of('/') + 1);
    Frame resp;
    int r = s->Call(UPGRADE_BEGIN, Builder().U32(0).U64(uint64_t(total)).Text(name, 64).Take(), o.requestMs, &resp);
    if (int code = failed(r, resp)) return finish(code);
    std::vector<uint8_t> chunk(kUpgradeChunk);
    uint32_t crc = 0;
    for (int64_t off = 0; off < total;) {
        size_t n = size_t(std::min<int64_t>(int64_t(kUpgradeChunk), total - off));
        if (!in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(n))) return finish(ORV_UPGRADE_FILE_PATH);
        crc = Crc32(chunk.data(), n, crc);
        Builder b;
        b.U64(uint64_t(off)).Bytes(chunk.data(), n);
        r = s->Call(UPGRADE_DATA, b.Data(), o.requestMs, &resp);
        if (int code = failed(r, resp)) return finish(code);
        off += int64_t(n);
    }
    r = s->Call(UPGRADE_END, Builder().U32(crc).Take(), o.requestMs, &resp);
    if (int code = failed(r, resp)) return finish(code);
    for (;;) {
        int code = 0;
        if (!s->NextUpgradeMsg(&code, deadline)) return finish(ORV_CONNECT_ERROR);
        if (code == ORV_UPGRADE_IN_PROGRESS) {
            report(code);
            continue;
        }
        return finish(code);
    }
}

// Broadcast addresses of the local interfaces (IPv4, up, broadcast-capable).
std::vector<std::string> InterfaceBroadcasts()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr)
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr, buf, sizeof buf);
        out.push_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace

// ---- the calls ------------------------------------------------------------------------------------

extern "C" {

int ORVANTIS_SetSearchCallbak(SearchDataCallback cb)
{
    gSearchCb = cb;
    return ORV_OK;
}

int ORVANTIS_Init(int port, DeviceStatusCallback statusCb, DeviceEventCallback eventCb, const char* localIPv4)
{
    std::lock_guard<std::mutex> lock(gLifeMu);
    std::lock_guard<std::mutex> returned(gInitMu);
    if (gRunning || port < 0 || port > 65535) return ORV_ERROR;
    std::string ip = localIPv4 ? localIPv4 : "";
    int bound = 0;
    int fd = Listen(ip, port, &bound);
    if (fd < 0) {
        Log("cannot listen on %s port %d", ip.empty() ? "any address" : ip.c_str(), port);
        return ORV_ERROR;
    }
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        Log("cannot listen on %s port %d: no event descriptor", ip.c_str(), port);
        ::close(fd);
        return ORV_ERROR;
    }
    gStatusCb = statusCb;
    gEventCb = eventCb;
    try {
        gAcceptThread = std::thread([fd, wake] { AcceptLoop(fd, wake); });
    } catch (const std::system_error& e) {
        Log("cannot listen on %s port %d: %s", ip.c_str(), port, e.what());
        ::close(wake);
        ::close(fd);
        return ORV_ERROR;
    }
    gListenFd = fd;
    gWakeFd = wake;
    gListenPort = bound;
    gRunning = true;
    return ORV_OK;
}

int ORVANTIS_UnInit(void)
{
    if (tInCallback) return ORV_ERROR;  // would wait for itself
    std::lock_guard<std::mutex> lock(gLifeMu);
    if (gWakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(gWakeFd, &one, sizeof one);
    }
    if (gAcceptThread.joinable()) gAcceptThread.join();
    if (gListenFd >= 0) ::close(gListenFd.exchange(-1));
    if (gWakeFd >= 0) ::close(std::exchange(gWakeFd, -1));
    for (auto& s : AllSessions()) s->Close();
    AllThreads().WaitIdle();
    gListenPort = 0;
    gRunning = false;
    return ORV_OK;
}

int ORVANTIS_SearchAllServer(int timeoutMs, DiscoveryCallback cb)
{
    Options o = GetOptions();
    std::set<std::string> targets;
    for (const auto& t : o.discoveryTargets) {
        if (t == "broadcast") {
            targets.insert("255.255.255.255");
            for (auto& b : InterfaceBroadcasts()) targets.insert(b);
        } else {
            targets.insert(t);
        }
    }
    // Probes that only go to this machine are sent from a loopback address, so nothing listens on
    // the network while they are answered.
    const bool loopbackOnly = !targets.empty() && std::all_of(targets.begin(), targets.end(), [](const std::string& t) {
        return t.rfind("127.", 0) == 0;
    });
    int fd = UdpSocket(loopbackOnly ? "127.0.0.1" : "", 0, !loopbackOnly);
    if (fd < 0) return ORV_ERROR;
    std::random_device rd;
    uint32_t probeId = rd();
    auto probe = BuildFrame(PROBE, 0, 0, Builder().U32(probeId).Take());
    for (const auto& t : targets) SendTo(fd, t, o.discoveryPort, probe);  // send errors ignored
    std::set<std::string> seen;
    int64_t deadline = NowMs() + std::max(0, timeoutMs);
    std::vector<uint8_t> buf(2048);
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < ssize_t(kHeaderSize)) continue;
        Frame f;
        uint32_t len = 0;
        if (ParseHeader(buf.data(), f, &len) != HeaderCheck::Ok || f.type != ANSWER || len != size_t(n) - kHeaderSize)
            continue;
        Parser a(buf.data() + kHeaderSize, len);
        uint32_t id = a.U32();
        std::string name = a.Text(64), ip = a.Text(32);
        const uint8_t* mac = a.Bytes(6);
        a.U16();
        std::string mask = a.Text(32), gateway = a.Text(32);
        int webPort = int(a.U32());
        int deviceId = a.I32();
        std::string version = a.Text(64);
        int dhcp = int(a.U32());
        int devType = a.I32();
        int centre = int(a.U32());
        int valid = int(a.U32());
        if (!a.Ok() || id != probeId) continue;
        std::string macKey(reinterpret_cast<const char*>(mac), 6);
        if (!seen.insert(macKey).second) continue;
        if (cb) cb(devType, name.c_str(), ip.c_str(), mac, mask.c_str(), gateway.c_str(), webPort, deviceId,
                   version.c_str(), dhcp, centre, nullptr, valid);
    }
    ::close(fd);
    return ORV_OK;
}

int ORVANTIS_LogonServer(const char* ip, int port, const char* user, const char* password, void** handle)
{
    if (!ip || !handle) return ORV_ERROR;
    *handle = nullptr;
    Options o = GetOptions();
    int fd = Connect(ip, port, o.connectMs);
    if (fd < 0) return ORV_CONNECT_ERROR;
    auto link = std::make_unique<Link>(fd);
    const int64_t deadline = NowMs() + o.requestMs;
    auto failed = [](Link::ReadResult r) {
        return r == Link::ReadResult::Timeout ? ORV_TIMEOUT
               : r == Link::ReadResult::Closed ? ORV_CONNECT_ERROR
                                               : ORV_RECV_DATA_ERROR;
    };
    // The terminal speaks first: its challenge, which the LOGON answers with the account's proof.
    Frame f;
    auto r = link->Read(f, o.requestMs);
    if (r != Link::ReadResult::Ok) return failed(r);
    if (f.type != CHALLENGE || (f.flags & kFlagResponse) || f.payload.size() != kChallengeSize)
        return ORV_RECV_DATA_ERROR;
    Builder b;
    b.Text(user ? user : "", kLogonProvenSize);
    const std::string_view secret(password ? password : "", password ? strnlen(password, 63) : 0);
    const auto proof = LogonProof(secret, f.payload.data() + 4, b.Data().data(), b.Size());
    b.Bytes(proof.data(), proof.size());
    if (!link->Send(LOGON, 0, 1, b.Take())) return ORV_CONNECT_ERROR;
    for (;;) {
        int left = int(deadline - NowMs());
        if (left <= 0) return ORV_TIMEOUT;
        r = link->Read(f, left);
        if (r != Link::ReadResult::Ok) return failed(r);
        if (f.type == LOGON && (f.flags & kFlagResponse) && f.seq == 1) break;
    }
    int result = ResultOf(f);
    if (result != ORV_OK) return result;
    // The session takes the connection over, with anything the terminal sent after its answer.
    std::vector<uint8_t> readAhead;
    int own = link->Release(&readAhead);
    link.reset();
    auto s = NewSession(false, own, std::move(readAhead));
    s->MarkUsable();
    if (!s->Start(o.heartbeatMs, o.deadMs, o.frameMs)) return ORV_CONNECT_ERROR;
    *handle = s->Handle();
    return ORV_OK;
}

int ORVANTIS_LogoffServer(void* handle)
{
    auto s = Lookup(handle);
    if (!s) return ORV_ERROR;
    Frame resp;
    s->Call(LOGOFF, {}, std::min(GetOptions().requestMs, 1000), &resp);
    s->Close();
    return ORV_OK;
}

int ORVANTIS_GetServerConfig(void* handle, int command, void* block, int* size)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!size || *size < 0 || (*size > 0 && !block)) return ORV_ERROR;
    Frame resp;
    int r = s->Call(GET_CONFIG, Builder().I32(command).U32(uint32_t(*size)).Take(), GetOptions().requestMs, &resp);
    if (r != ORV_OK) return r;
    Parser p(resp.payload);
    int result = p.I32();
    uint32_t reported = p.U32();
    if (!p.Ok()) return ORV_RECV_DATA_ERROR;
    if (result != ORV_OK) return result;
    const uint8_t* data = p.Bytes(reported);
    if (!data || reported > uint32_t(INT32_MAX)) return ORV_RECV_DATA_ERROR;
    std::memcpy(block, data, std::min<size_t>(reported, size_t(*size)));
    *size = int(reported);
    return result;
}

int ORVANTIS_SetServerConfig(void* handle, int command, const void* block, int size)
{
    if (!Lookup(handle)) return ORV_BREAK_LINK;
    if (size < 0 || size > 65536 || (size > 0 && !block)) return ORV_ERROR;
    return SimpleCall(handle, SET_CONFIG, Builder().I32(command).U32(uint32_t(size)).Bytes(block, size_t(size)).Take());
}

int ORVANTIS_AddPerson(void* handle, const void* person, const char* picture)
{
    return PersonCall(handle, ADD_PERSON, person, picture);
}

int ORVANTIS_EditPerson(void* handle, const void* person, const char* picture)
{
    return PersonCall(handle, EDIT_PERSON, person, picture);
}

int ORVANTIS_DelPerson(void* handle, unsigned int customizeId, int flag)
{
    return SimpleCall(handle, DEL_PERSON, Builder().U32(customizeId).I32(flag).Take());
}

int ORVANTIS_BatchDelPerson(void* handle, const char* ids, int count, int flag)
{
    if (!Lookup(handle)) return ORV_BREAK_LINK;
    if (!ids || count < 0) return ORV_ERROR;
    size_t len = ::strnlen(ids, kMaxPayload / 2);
    return SimpleCall(handle, BATCH_DEL_PERSON, Builder().I32(count).I32(flag).U32(uint32_t(len)).Bytes(ids, len).Take());
}

int ORVANTIS_ImportReqCount(void* handle, unsigned int* freeCount)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Frame resp;
    int r = s->Call(IMPORT_REQ_COUNT, {}, GetOptions().requestMs, &resp);
    if (r != ORV_OK) return r;
    Parser p(resp.payload);
    int result = p.I32();
    uint32_t n = p.U32();
    if (!p.Ok()) return ORV_RECV_DATA_ERROR;
    if (freeCount) *freeCount = n;
    return result;
}

int ORVANTIS_ImportPerson(void* handle, const void* person, const char* picture)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Builder item;
    if (!AppendPerson(item, person, picture)) return ORV_ERROR;
    size_t counted = kPersonSize + (item.Size() - kPersonSize - 4);
    std::lock_guard<std::mutex> lock(s->importMu);
    int result = ORV_OK;
    if (s->importCount > 0 && s->importBytes + counted > kImportBatchBytes) result = SendImportBatch(*s);
    s->importItems.insert(s->importItems.end(), item.Data().begin(), item.Data().end());
    s->importCount++;
    s->importBytes += counted;
    return result;
}

int ORVANTIS_ImportEnd(void* handle)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    std::lock_guard<std::mutex> lock(s->importMu);
    int batch = s->importCount > 0 ? SendImportBatch(*s) : 0;
    Frame resp;
    int r = s->Call(IMPORT_END, {}, GetOptions().requestMs, &resp);
    int end = r == ORV_OK ? ResultOf(resp) : r;
    // A refused last batch is the answer; after an accepted one, the terminal's end of the transfer is.
    return batch != 0 && batch != ORV_OK ? batch : end;
}

int ORVANTIS_SearchAll(void* handle, const void* cond, void* result)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!cond || !result) return ORV_ERROR;
    Frame resp;
    int r = s->Call(SEARCH_ALL, Builder().Bytes(cond, sizeof(_stSearchAllCond)).Take(), GetOptions().requestMs, &resp);
    if (r != ORV_OK) return r;
    Parser p(resp.payload);
    int code = p.I32();
    if (!p.Ok()) return ORV_RECV_DATA_ERROR;
    if (const uint8_t* res = p.Bytes(sizeof(_stSearchAllResult))) std::memcpy(result, res, sizeof(_stSearchAllResult));
    else if (code == ORV_OK) return ORV_RECV_DATA_ERROR;
    return code;
}

int ORVANTIS_ReadDataItem(void* handle, const void* req)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!req) return ORV_ERROR;
    _stReadDataItemReq page;
    std::memcpy(&page, req, sizeof page);
    s->ExpectPage(page);
    int r = SimpleCall(handle, READ_DATA_ITEM, Builder().Bytes(req, sizeof(_stReadDataItemReq)).Take());
    if (r != ORV_OK) s->ForgetPage(page);
    return r;
}

int ORVANTIS_FileMsgCallback(UpgradeMessageCallback cb)
{
    gUpgradeCb = cb;
    return ORV_OK;
}

int ORVANTIS_FileUpGrade(void* handle, int type, const char* path)
{
    auto s = Lookup(handle);
    if (!s || s->upgrading.exchange(true)) return ORV_UPGRADE_REFUSED;
    std::string p = path ? path : "";
    if (!AllThreads().Start([s, p] { UpgradeWorker(s, p); })) {
        s->upgrading = false;
        return ORV_UPGRADE_REFUSED;
    }
    return ORV_OK;
}

int ORVANTIS_SetRecFilehDataCallbak(RecordedFrameCallback cb)
{
    gFrameCb = cb;
    return ORV_OK;
}

int ORVANTIS_SetRecFilehSeacrhCallbak(RecordedFileListCallback cb)
{
    gFileListCb = cb;
    return ORV_OK;
}

int ORVANTIS_SearchRecFile(void* handle, const void* query, int flag)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!query) return ORV_ERROR;
    Options o = GetOptions();
    int64_t start = NowMs();
    std::shared_ptr<Waiter> list;
    uint32_t seq = 0;
    Frame resp;
    int r = s->Call(SEARCH_REC_FILE, Builder().Bytes(query, sizeof(_stRecFileQuery)).I32(flag).Take(), o.recSearchMs,
                    &resp, &list, &seq);
    if (r != ORV_OK) return r;
    int result = ResultOf(resp);
    if (result != ORV_OK) {
        s->WaitAsync(seq, list, 0);
        return result;
    }
    return s->WaitAsync(seq, list, int(std::max<int64_t>(0, o.recSearchMs - (NowMs() - start))));
}

int ORVANTIS_PlayBackByTime(void* handle, const void* request, int flag)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!request) return ORV_ERROR;
    orv::playback::Begin(s->Id(), s->NextSeq());
    return SimpleCall(handle, PLAYBACK_BY_TIME, Builder().Bytes(request, sizeof(_stPlayBackRequest)).I32(flag).Take());
}

int ORVANTIS_PlayBackControl(void* handle, int code, int value)
{
    return SimpleCall(handle, PLAYBACK_CONTROL, Builder().I32(code).I32(value).Take());
}

int ORVANTIS_PlayBackStop(void* handle)
{
    if (auto s = Lookup(handle)) orv::playback::Stop(s->Id());
    return SimpleCall(handle, PLAYBACK_STOP, {});
}

int ORVANTIS_ext_GetListenPort(void)
{
    return gListenPort;
}

int ORVANTIS_ext_SetCentreAccount(const char* user, const char* password)
{
    std::lock_guard<std::mutex> lock(gAccountMu);
    gAccountUser = user ? std::string(user, strnlen(user, 31)) : std::string();
    gAccountPassword = password ? std::string(password, strnlen(password, 63)) : std::string();
    return ORV_OK;
}

unsigned int ORVANTIS_ext_EventTicket(void)
{
    return tEventTicket;
}

int ORVANTIS_ext_ConfirmEvent(void* handle, unsigned int ticket, int answer)
{
    auto s = Lookup(handle);
    if (!s || ticket == 0) return ORV_BREAK_LINK;
    return s->GetLink().Send(EVENT, kFlagResponse, ticket, Builder().I32(answer).Take()) ? ORV_OK : ORV_BREAK_LINK;
}

int ORVANTIS_ext_SetOptions(const char* options)
{
    return ApplyOptions(options ? options : "") ? ORV_OK : ORV_ERROR;
}

}  // extern "C"
