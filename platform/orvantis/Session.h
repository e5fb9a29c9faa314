#pragma once
// The terminal library's sessions, their threads and the callbacks they run (internal to the library).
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
// no callback runs after it returns (unless a callback did not return: the wait has a bound).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/orvantis/FrameBudget.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Protocol.h"

namespace orv::lib {

using namespace orv::proto;
namespace le = orv::le;

constexpr int kPersonSize = int(sizeof(_stPersonItem));
constexpr int kPicSizeOffset = int(offsetof(_stPersonItem, dwPicSize));
constexpr size_t kMaxQueuedFrames = 16;            // a session's callbacks waiting to run
constexpr size_t kMaxQueuedBytes = 32u << 20;      // ... and the bytes they hold
constexpr int64_t kPageWaitMs = 60000;             // a requested search page may come this late
constexpr size_t kMaxPendingPages = 4096;
constexpr int kReplacedWaitMs = 5000;              // a replaced session's last callbacks may take this long
constexpr int64_t kReaderVacantMs = 100;           // reading pauses about this long at most for a callback
constexpr size_t kKeptBufferBytes = 1u << 20;      // a payload buffer kept for the next frames holds at most this

// One diagnostic line on standard error, written whole.
__attribute__((format(printf, 1, 2))) void Log(const char* fmt, ...);

// Like Log, but a kind of complaint that a peer can repeat at will is written at most once per
// kLogEveryMs, with the number of its repetitions that were not written.
__attribute__((format(printf, 2, 3))) void LogLimited(const std::string& kind, const char* fmt, ...);

// Lines that connections not yet proven can cause from any number of addresses (refused proofs,
// lock-outs, openings that never finished): at most `lines` a period from all addresses together.
// The rest are counted, with the addresses they came from, and told in one line once the period is
// over (or at Flush). Not thread-safe: one thread writes through it.
class BoundedLog {
public:
    // what: what the lines are about, for the summary ("refused connections").
    BoundedLog(std::string what, int lines, int64_t periodMs)
        : what_(std::move(what)), lines_(lines), periodMs_(periodMs) {}
    // A line about a connection from address (empty: none known), at now.
    __attribute__((format(printf, 4, 5))) void Line(int64_t now, const std::string& address, const char* fmt, ...);
    // Writes the summary of a period that is over at now; when the next one is due (-1: none).
    int64_t Due(int64_t now);
    // Ends the period at now, with the summary of what was left out of it.
    void Flush(int64_t now);

private:
    static constexpr size_t kMaxAddresses = 4096;  // counted one by one; beyond, "at least"
    std::string what_;
    int lines_;
    int64_t periodMs_;
    int64_t start_ = -1;   // of the current period; -1: none
    int written_ = 0;
    long left_ = 0;
    std::unordered_set<std::string> addresses_;  // of the lines left out
};

// A BoundedLog that any thread writes through, each call under its lock.
class SharedBoundedLog {
public:
    SharedBoundedLog(std::string what, int lines, int64_t periodMs) : log_(std::move(what), lines, periodMs) {}
    __attribute__((format(printf, 4, 5))) void Line(int64_t now, const std::string& address, const char* fmt, ...);
    int64_t Due(int64_t now);
    void Flush(int64_t now);

private:
    std::mutex mu_;
    BoundedLog log_;
};

// The one bound of the lines an outsider can cause about the link: the centre's about connections,
// proofs and lock-outs, and the platform's about data its terminals sent that it refused
// (ORVANTIS_ext_LogRefused). Its summary is told at the latest when the link stops.
SharedBoundedLog& RefusalLog();

// ---- callbacks ------------------------------------------------------------------------------------

extern std::atomic<DeviceStatusCallback> gStatusCb;
extern std::atomic<DeviceEventCallback> gEventCb;
extern std::atomic<SearchDataCallback> gSearchCb;
extern std::atomic<UpgradeMessageCallback> gUpgradeCb;
extern std::atomic<RecordedFileListCallback> gFileListCb;
extern std::atomic<RecordedFrameCallback> gFrameCb;

extern thread_local bool tInCallback;
extern thread_local uint32_t tEventTicket;  // the event an event callback delivers (its sequence number)
extern thread_local std::string tRefusalWords;  // set by a status callback that refuses its terminal
extern thread_local const struct OfflineCause* tOfflineCause;  // of the offline report a status callback runs

// The stop of the calls the calling thread makes (ORVANTIS_ext_SetStopCheck): none when check is null.
struct CallStop {
    OrvantisStopCheck check = nullptr;
    void* context = nullptr;
};
extern thread_local CallStop tCallStop;
// Whether the calling thread's calls are to end now.
inline bool StopAsked() { return tCallStop.check && tCallStop.check(tCallStop.context) != 0; }
// How many times the link was stopped (ORVANTIS_UnInit): a call that no session's end reaches (a logon
// on its way) ends when it changes.
extern std::atomic<uint64_t> gLinkStops;

struct CallbackScope {
    CallbackScope() { tInCallback = true; }
    ~CallbackScope() { tInCallback = false; }
};

// ---- counted threads ------------------------------------------------------------------------------

extern thread_local bool tCounted;  // this thread is one of the library's, and counted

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
                tCounted = true;
                fn();
                fn = nullptr;  // captured sessions go before the count drops
                if (std::exchange(tCounted, false)) Done();
            }).detach();
            return true;
        } catch (const std::system_error& e) {
            LogLimited("thread", "a thread could not be started: %s", e.what());
            Done();
            return false;
        }
    }
    // The calling thread, when it is a counted one, is counted no more: it will never end (it stays in
    // exit(), ORVANTIS_ext_ThreadNeverReturns). False for any other thread.
    bool LeaveOut()
    {
        if (!std::exchange(tCounted, false)) return false;
        Done();
        return true;
    }
    // Waits until no counted thread is left, or until none has ended for stallMs (a callback that
    // does not return); returns how many are left.
    int WaitIdle(int stallMs)
    {
        std::unique_lock<std::mutex> lock(mu_);
        for (int left = count_; count_ > 0; left = count_)
            if (!cv_.wait_for(lock, std::chrono::milliseconds(stallMs), [&] { return count_ < left; })) break;
        return count_;
    }

private:
    void Done()
    {
        std::lock_guard<std::mutex> lock(mu_);
        --count_;
        cv_.notify_all();
    }
    std::mutex mu_;
    std::condition_variable cv_;
    int count_ = 0;
};

Threads& AllThreads();

// ---- status reports -------------------------------------------------------------------------------

// Runs the status callback (1 online, 0 offline) on the library's status thread and waits for its
// answer. The online and offline reports of every terminal run there, one at a time: the platform
// adds a terminal to its lists, and copies them, in these reports, and lists grown and copied on the
// threads of thousands of sessions would leave their old copies spread over as many of the
// allocator's heaps, which it keeps. The session's own thread waits for its report, so a terminal's
// reports and events still arrive in order. The thread ends after a while without reports.
// refusal, when given, receives the words a callback that refused the terminal gave for it
// (ORVANTIS_ext_RefusalWords; empty when none).
// An offline report may say why the library ended its terminal's connection
// (ORVANTIS_ext_OfflineCause): cause 0, none.
struct OfflineCause {
    int cause = 0;      // OrvantisOfflineCause
    std::string words;  // the frame in a few words
};
int ReportStatus(int status, void* handle, const char* desc, std::string* refusal = nullptr,
                 const OfflineCause* why = nullptr);
// ending: the status thread ends as soon as no report waits (ORVANTIS_UnInit); false: it stays a while.
void EndStatusThread(bool ending);
// On the status thread, inside a status callback that will never return: the terminal waiting for
// its answer is refused (-1), and the reports after it run on a new status thread. Nothing elsewhere.
void AbandonStatusReport();

// ---- sessions -------------------------------------------------------------------------------------

struct Waiter {
    bool done = false;
    Frame frame;
    int waitMs = 0;  // the answer time it is given
    uint64_t end = 0;  // of its request in the link's stream while the terminal owes its answer (Link::Owes)
};

// Sessions given up by one of the link's rules (a send nothing of moved for its answer time, the
// link's silence, a frame cut) or in a transfer (its batch without an answer within its wait): a
// transfer's calls on the handle are answered as a session given up (500) until its end. At most the
// newest 1024 are kept.
void RememberGivenUp(uint64_t id);
// Whether the session of the handle is one given up; forget: it is forgotten (its transfer ends).
bool WasGivenUp(void* handle, bool forget);

class Session : public std::enable_shared_from_this<Session>, private FrameGate {
public:
    // desc: the terminal's description from its HELLO (centre sessions), peer: its address.
    Session(uint64_t id, bool centre, int fd, std::vector<uint8_t> readAhead, const uint8_t* desc = nullptr,
            std::string peer = {})
        : id_(id), centre_(centre), peer_(std::move(peer)), link_(fd, std::move(readAhead))
    {
        if (desc) std::memcpy(desc_, desc, kDeviceDescSize);
        if (desc) terminalId_ = le::GetI32(desc + offsetof(_stDeviceDesc, dwDeviceID));
    }

    uint64_t Id() const { return id_; }
    // The address its connection comes from (the terminal's own, as the link's lines name it).
    const std::string& Peer() const { return peer_; }
    // Whether this is the centre session of the terminal with the id (wherever it connects from).
    bool CentreOf(int32_t terminalId) const { return centre_ && terminalId_ == terminalId; }
    // The number the next request will get at the earliest (a call made has its number and its place in
    // the link's line).
    uint32_t NextSeq() const { return nextSeq_; }
    void* Handle() const { return reinterpret_cast<void*>(uintptr_t(id_)); }
    bool Usable()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return usable_ && !closed_;
    }
    Link& GetLink() { return link_; }

    // Sends a request and waits for its response, timeoutMs from when the terminal is free for it (its
    // end acknowledged the request's last byte, and it answered or was given up for every request sent
    // before: Link::Owes), or from when its bytes stopped moving while it owed nothing before it: a
    // request the terminal takes nothing of is given up timeoutMs after its bytes stopped, whatever the
    // terminal sends meanwhile (its link then ends, the request half sent); its wait for its turn on the
    // link (sends ahead of it hold it) counts so too, from when it began. A call takes its place in the link's
    // line of sends as it is made, with its number, so calls go to the terminal in the order they were made:
    // a call waits at most the answer times of the calls made before it that are still ahead and its own,
    // besides the time their bytes keep moving. 1 with *resp filled; 84 link gone, or the calling thread's stop
    // (StopAsked) came first; 500 no answer, or the link was given up (GivenUp) while it waited. asyncWaiter, when given, is registered for async frames
    // echoing this request's seq, which *seqOut, when given, is set to.
    int Call(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, Frame* resp,
             std::shared_ptr<Waiter>* asyncWaiter = nullptr, uint32_t* seqOut = nullptr);
    // Sends a frame that gets no answer (a part of a bulk import) as a call sends its request: 1 sent;
    // 500 none of its bytes moved for stallMs (the link ends); 84 link gone or the thread's stop.
    int SendUnanswered(uint16_t type, std::initializer_list<Piece> pieces, int stallMs);

    // Waits for an async waiter registered by Call; 1, 84 (also at the calling thread's stop) or 500.
    int WaitAsync(uint32_t seq, const std::shared_ptr<Waiter>& w, int timeoutMs);

    // Sends the terminal a frame of the library's own (an answer to its request or event, a HELLO's
    // answer) under the link's answer time: a terminal that takes nothing of it for that long is given up
    // (one line, its link closed). False when it did not go.
    bool Answer(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload);

    // Runs fn as the session's next callback, after everything queued before it.
    void Post(std::function<void()> fn);

    // Like Post, for the content of the frame the reader just read (bytes: what it holds); it takes
    // the frame's room in the budget along, given back once the job has run. The reader runs it
    // itself when no callback is running. Waits while the queue is full, so the reader reads no
    // further (the terminal still hears the heartbeat); such jobs are dropped, not run, once the
    // session has ended. False when the session ended first.
    bool PostData(std::function<void()> fn, size_t bytes);

    // Ends the session: wakes waiting calls, closes the socket, unregisters the handle and, for an
    // online centre session, queues the offline report as the last callback.
    void Close();

    // Starts the session's two threads; false (the session closed) when one cannot be made.
    bool Start(int heartbeatMs, int deadMs, int frameMs);

    void MarkUsable()
    {
        std::lock_guard<std::mutex> lock(mu_);
        usable_ = true;
    }

    // Waits until the closed session has run its last callback (the offline report of an online
    // session among them) or ms have passed; false when the time ran out.
    bool WaitCallbacksEnded(int ms);
    // On a thread that runs a session's queued callbacks (inside one or between two) and will never
    // return (ORVANTIS_ext_ThreadNeverReturns): the session's other thread takes its queue over, so
    // that the session still ends. Nothing on another thread.
    static void LeaveCallbackQueue();

    // A centre session whose terminal proved the account: the platform takes it online (or refuses
    // it) in a callback, and the terminal gets the answer to its HELLO of helloSeq. The
    // sessions it replaced (closed already) have their offline reports delivered first, so the
    // platform never counts one terminal twice.
    void Announce(uint32_t helloSeq, std::vector<std::shared_ptr<Session>> replaced);

    // A page of a stored-data search that ORVANTIS_ReadDataItem asked for; only such pages are
    // taken from the terminal.
    void ExpectPage(const _stReadDataItemReq& req);
    void ForgetPage(const _stReadDataItemReq& req);

    // Import batching state (ORVANTIS_ImportPerson / ORVANTIS_ImportEnd): the open batch, whose persons
    // went as parts.
    std::mutex importMu;
    uint32_t importCount = 0;
    size_t importBytes = 0;  // counted: 512 and the picture for each person
    size_t importWire = 0;   // its parts' payloads
    // A batch of the transfer had no answer within its wait: the transfer sends the terminal nothing more
    // until ImportEnd.
    bool importGivenUp = false;

    // Upgrade state.
    std::atomic<bool> upgrading{false};
    std::deque<int> upgradeMsgs;

    // Waits for an upgrade message; false when the session ended or the time ran out.
    bool NextUpgradeMsg(int* code, int64_t deadline);

private:
    struct Job {
        std::function<void()> fn;
        size_t bytes;
        bool data;    // a terminal's frame: counted against the bound, dropped after the end
        bool behind;  // queued behind a callback that was running or waiting: it may have waited
        FrameBudget::Room room = {};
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
    void WantReader();
    // Sends a heartbeat when none went for a heartbeat's time: a reader held back keeps its
    // terminal's link alive. False when the link was given up or is gone.
    bool HeartbeatIfDue();
    // Sends a heartbeat under the link's answer time (Answer); false when the link was given up or is gone.
    bool Beat();
    // What an answer of the type (HEARTBEAT: the heartbeat) of bytes made of the send's result r: true when
    // it went; else the link is given up (a send nothing of moved, the link's silence) or gone, and closed.
    bool OwnSent(Link::SendResult r, uint16_t type, size_t bytes);
    // The link's answer time: request_ms, or the longest wait of a request that awaits its answer (a
    // terminal busy storing a batch is given that batch's whole wait). Under mu_.
    void SetAnswerTime();
    // The terminal is given up by a rule of the link: its waiting calls end with 500 (not 84), and a
    // transfer's later calls on its handle too. The caller closes the session.
    void GivenUp();
    // The one line of a send that nothing of moved for its limit (what: the frame in words); the session
    // is given up and closed.
    void NoteStall(const std::string& what, size_t bytes, bool request);

    // Each of the session's two threads: runs queued callbacks while no other thread does, and
    // reads while no other thread does (after a callback that ran long or when a call waits for
    // an answer, also while the other thread runs callbacks).
    void WorkLoop(int heartbeatMs, int deadMs);

    // Runs the queued callbacks in order until none is left (under lock, released around each).
    void RunQueued(std::unique_lock<std::mutex>& lock);

    void Complete(Frame& f);

    // Whether a call still waits for async frames of request seq (a late answer finds none).
    bool AwaitsAsync(uint32_t seq);

    void CompleteAsync(uint32_t seq);

    // Takes the page's entry when a pending request asked for it.
    bool TakePage(uint32_t id, uint32_t word, uint32_t first, uint32_t count);

    // Reads and handles one frame, or waits for one up to a heartbeat's time; false ends the
    // connection. Only the thread that holds the reader's role calls it.
    bool ReadOne(int heartbeatMs, int deadMs);
    // What ReadOne makes of the read's result r (the frame in readFrame_); false ends the connection.
    bool TakeFrame(Link::ReadResult r, int heartbeatMs, int deadMs);
    // Whether the link is alive at now: a byte came within deadMs, or the terminal is busy with a
    // request that waits for its answer and its end acknowledges what is sent to it. A link found dead
    // is told in one line, with how long nothing came.
    bool Alive(int64_t now, int deadMs);
    // The one line of a link found dead: nothing came on it (nor went, for a send) for quietMs.
    void NoteSilence(int64_t quietMs, int deadMs);
    // Sends a frame of a call (seq 0: one without an answer) watched by stallMs and the calling thread's
    // stop; 1 sent, else the call's result, the session closed where the send was given up half-way (with
    // its line) or the link is gone.
    // owedEnd: the request is owed its answer once sent; place: its place in the link's line, taken when
    // the call was made (Link::SendWatched).
    int SendOfCall(uint16_t type, uint32_t seq, std::initializer_list<Piece> pieces, int stallMs,
                   uint64_t* owedEnd = nullptr, Link::Place* place = nullptr);
    // The terminal owes w's request no more (under mu_).
    void Settle(Waiter& w);
    // "terminal 1001 at 127.0.0.10", "the logon connection to 127.0.0.10": the link in the log's lines.
    std::string Who() const;
    // The unasked frames a terminal sends that the library takes (the rest are read past and, when
    // they ask for one, answered with an error).
    static bool TakenFromTerminals(uint16_t type);

    // FrameGate, for the reader: a frame is refused before its payload is kept when its type cannot
    // carry that much (a person a terminal reports: her record and a picture of at most
    // kMaxReportedPicture bytes; an answer: kMaxAnswerPayload) or when nothing here takes it (a page
    // nobody asked for, an answer nobody waits for, a request a terminal does not make); a frame for
    // a callback waits for its room in the budget, and is on its way (FrameBudget::Arrival) until
    // its reader has it whole: a frame that waits for room may cut it. While it comes, its terminal
    // still hears the heartbeat.
    size_t Head(const Frame& header, uint32_t length) override;
    Admission Admit(const Frame& header, uint32_t length, const uint8_t* head, size_t n) override;
    bool Arriving(const Frame& header, size_t have, uint32_t length) override;
    // The reader ends the connection for the pace of the frame it read (r: Slow, Late, or Ok when a
    // waiting frame cut it as it came whole): one line, and the cause for the offline report.
    void NoteCut(Link::ReadResult r, const Frame& f, bool budgeted);
    // Why the reader ended the connection, for the offline report: asked of a closed session once its
    // reader has left its role (promptly, the link being shut down), so that a cut the reader is still
    // noting is told even when another thread closed the session first (its terminal came back).
    OfflineCause Cut()
    {
        {
            std::unique_lock<std::mutex> lock(qmu_);
            qcv_.wait_for(lock, std::chrono::milliseconds(kReplacedWaitMs), [this] { return !reading_; });
        }
        std::lock_guard<std::mutex> lock(mu_);
        return cut_;
    }
    // Whether a pending ORVANTIS_ReadDataItem asked for the page (it stays pending).
    bool ExpectsPage(uint32_t id, uint32_t word, uint32_t first, uint32_t count);
    // The pending page of a frame, or pages_.end() (under mu_; drops the pages no longer waited for).
    std::deque<PendingPage>::iterator FindPage(uint32_t id, uint32_t word, uint32_t first, uint32_t count);

    // One unsolicited or async frame; false ends the connection.
    bool HandleFrame(Frame& f);

    bool OnEvent(Frame& f);

    struct EventItem;

    // Payload buffers of event frames travel to the callback and come back, so a stream of large
    // events does not allocate (and fault in) fresh memory per event.
    Bytes TakeBuffer();
    void GiveBack(Bytes b);

    // A page of stored data; false ends the connection.
    bool OnSearchData(Frame& f);

    uint64_t id_;
    bool centre_;
    std::string peer_;
    int32_t terminalId_ = 0;
    Link link_;
    // Its part of the frame budget; before every member that holds a Room of it, so it goes after them.
    FrameBudget::Account account_;
    char desc_[kDeviceDescSize] = {};
    std::atomic<uint32_t> nextSeq_{1};

    std::mutex mu_;
    std::condition_variable cv_;
    bool closed_ = false;
    bool usable_ = false;
    bool online_ = false;
    bool givenUp_ = false;
    int answerMs_ = 5000;  // request_ms, as the session started
    std::map<uint32_t, std::shared_ptr<Waiter>> pending_;
    std::map<uint32_t, std::shared_ptr<Waiter>> async_;
    std::deque<PendingPage> pages_;

    std::mutex poolMu_;
    std::vector<Bytes> pool_;

    // The reader's own state: only the thread in the reader's role touches it.
    Frame readFrame_;
    FrameBudget::Room readRoom_;    // of the frame being read, until a job takes it
    FrameBudget::Arrival arrival_;  // of the frame being read, while it comes
    bool arriving_ = false;         // arrival_ is listed
    OfflineCause cut_;              // why the reader ended the connection (under mu_)
    Bytes skippedReport_;           // a reported person's record whose picture was read past, to hand on
    int heartbeatMs_ = 5000;
    int deadMs_ = 20000;
    std::atomic<bool> silenceTold_{false};  // the line of the link's end, once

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

std::shared_ptr<Session> NewSession(bool centre, int fd, std::vector<uint8_t> readAhead = {},
                                    const uint8_t* desc = nullptr, std::string peer = {});
void Unregister(uint64_t id);
// The usable session of a handle; none for a stale, closed or not yet usable one.
std::shared_ptr<Session> Lookup(void* handle);
std::vector<std::shared_ptr<Session>> AllSessions();

}  // namespace orv::lib
