#pragma once
// Worker threads. Every background job of the platform runs through StartWorker: a detached thread
// whose body is guarded (an escaping exception is logged with the worker's name, never lost
// silently) and counted, so that shutdown can ask the workers to stop and wait for them with a bound.
// The body must report its outcome itself (a result or status callback on every path); widgets are
// reached only through plat::RunOnUi / plat::PostMsg with copies of the data.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plat {

// Starts fn on a new thread. Returns false (and runs nothing) when the thread cannot be created.
bool StartWorker(const std::string& name, std::function<void()> fn);

// The whole body of a thread the program starts (StartWorker's, Thread's; the UI thread's is the run):
// an exit() called while it runs takes the close path before any exit handler or static destructor.
// exit() first destroys the calling thread's own thread_local objects; on a thread inside a body, that
// runs the function OnExitInThreadBody installed (the close path's exit handler registered again,
// platform/win/Process.h), which so comes before every handler and destructor registered since,
// whatever made them (a library's static objects made while the program runs included). A body that
// returns or throws leaves its thread unwatched.
class ThreadBody {
public:
    ThreadBody();
    ~ThreadBody();
    ThreadBody(const ThreadBody&) = delete;
    ThreadBody& operator=(const ThreadBody&) = delete;
};
void OnExitInThreadBody(void (*fn)());

// A std::thread whose body runs under ThreadBody: every thread of the program's own is made so.
template <class F>
std::thread Thread(F&& body)
{
    return std::thread([fn = std::forward<F>(body)]() mutable {
        ThreadBody watched;
        fn();
    });
}

// Tests: while name is set, a worker of that name is not started (StartWorker returns false), as
// when no thread can be created; an empty name starts every worker again.
void RefuseWorkerForTests(const std::string& name);

// Number of workers started and not yet ended.
int LiveWorkers();
// Their names, one for each live worker (the shutdown's log names the workers it gave up on).
std::vector<std::string> LiveWorkerNames();

// Waits until no worker is live, at most timeoutMs milliseconds. True when none is left.
bool WaitWorkers(int timeoutMs);

// Shutdown flag that long-running workers poll: set once by the shutdown sequence.
void RequestStop();
bool StopRequested();
void ResetStopForTests();
// Sleeps ms milliseconds, less when the program's stop comes meanwhile; false when it has come.
bool SleepUnlessStopped(int ms);
// A job's own stop (its Stop, a controller's close): set from any thread, asked by the job's worker
// between its steps. Setting it wakes every pause of SleepUnlessStopped at once; clearing it (a new
// run) wakes no one.
class StopFlag {
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;
    void Set();
    void Clear() { set_.store(false); }
    bool IsSet() const { return set_.load(); }
    explicit operator bool() const { return IsSet(); }

private:
    std::atomic<bool> set_{false};
};
// The same, less also when stopped() holds: false when either came. stopped() is asked before the
// pause and again each time a StopFlag is set (any job's), never in turns, and outside the lock of
// the program's stop (it may take locks of its own): the stops it reads are StopFlags or the
// program's.
bool SleepUnlessStopped(int ms, const std::function<bool()>& stopped);

// A thread that will not return from where it stands: one that called exit() while the program ran,
// which stays in exit() until the program's close path ends the process (platform/win/Process.h).
// ParkedByExit marks the calling thread so, before it parks. First what it keeps is named: the
// NamedMutex locks it holds, and the functions given to OnParkedByExit run on it (the terminal library
// leaves its callback thread out of the threads it waits for), then a JoinableThread's own; only then
// is it let go: IsParkedByExit tells so, a JoinableThread's Join returns, and a worker it ran is no
// longer counted live. So no wait of the close path waits for it, and none that lets it go misses what
// it keeps; a wait that would join it asks IsParkedByExit and lets it go instead.
void ParkedByExit();
void OnParkedByExit(std::function<void()> fn);
bool IsParkedByExit(std::thread::id thread);
// From a function given to OnParkedByExit, on the thread being parked: it holds the lock named (a
// static text, "the store's lock"), which is then never given back. The first such name, or null: a
// close that would wait on that lock ends instead, naming it.
void ParkedHolding(const char* lock);
const char* LockHeldByParkedThread();

// Called by a wait that let go of the thread it waited for, parked by exit() (JoinableThread::Join
// false), once it holds nothing the close takes: that exit() asked for the close, which the UI thread
// takes here in place of its wait, and the process ends (never returns; the function given to
// OnTakeCloseAskedByExit, the close path's, platform/win/Process.h). Anywhere else, or before the close
// path is set, it returns at once: the caller goes on without the parked thread. Called with the name
// of a lock the parked thread keeps (a wait for that lock, LockWaits), inside the close path on the UI
// thread it ends the process there with kCloseLockHeldByExit, naming the lock: no step of the close
// waits on it.
void TakeCloseAskedByExit(const char* keptLock = nullptr);
void OnTakeCloseAskedByExit(void (*fn)(const char* keptLock));

// The waits of a lock that a thread parked by exit() may hold for good. Only the thread marked by
// LookForParkedHolders (the UI thread, once its close path is set) waits in turns and looks at the
// holder between them: when it is parked, the close that exit() asked for is taken in place of the
// wait (TakeCloseAskedByExit with the lock's name), so the window never freezes on it. Any other
// thread waits as the lock's own lock() does: no wait of the close waits for it.
void LookForParkedHolders();
class LockWaits {
public:
    // Takes the lock: tryLock() in turns on the marked thread, block() on any other. holder: the
    // thread that holds it (none while it is free or shared only); keptLock: its name (a static text)
    // when the close needs it, or null.
    template <class Try, class Block>
    void Take(Try tryLock, Block block, const std::atomic<std::thread::id>& holder, const char* keptLock)
    {
        if (!LooksForParkedHolders()) {
            block();
            return;
        }
        while (!TakeInTurn(tryLock))
            if (const std::thread::id h = holder.load(); h != std::thread::id() && IsParkedByExit(h))
                TakeCloseAskedByExit(keptLock);
    }
    // After each release of the lock (the lock's unlock()).
    void Released()
    {
        // A read-modify-write: of a waiter's count and this, the later one sees the other (the waiter
        // then finds the lock given back, or this tells it).
        if (waiting_.fetch_add(0, std::memory_order_acq_rel) != 0) Tell();
    }

private:
    static bool LooksForParkedHolders();
    // One turn: true once tryLock took it; false after a turn's wait for a release.
    template <class Try>
    bool TakeInTurn(Try& tryLock)
    {
        const unsigned long long seen = Waiting();
        const bool taken = tryLock();
        Waited(seen, !taken);
        return taken;
    }
    unsigned long long Waiting();
    void Waited(unsigned long long seen, bool wait);
    void Tell();

    std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<int> waiting_{0};
    unsigned long long releases_ = 0;  // under mutex_
};

// Waits on cv (lock held) until done() holds: true. False as soon as `thread`, whose work done() waits
// for, is parked by exit() (it never ends that work): the caller goes on without it.
template <class Done>
bool WaitUnlessParked(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::thread::id thread, Done done)
{
    // How often the wait looks for the thread's parking: it tells no one.
    constexpr std::chrono::milliseconds kLook{50};
    while (!cv.wait_for(lock, kLook, done))
        if (thread != std::thread::id() && IsParkedByExit(thread)) return done();
    return true;
}

// A thread of the program's own that another joins (an open begun at the start, the making of missing
// indexes): its body runs as Thread's, and Join does not wait for it once exit() parked it.
class JoinableThread {
public:
    JoinableThread() = default;
    ~JoinableThread() { Join(); }

    // Starts body on a new thread (std::system_error when none can be made; a thread still joinable is
    // joined first). name says it in the log ("the platform database's open"); parked, when given, runs
    // on the thread when exit() parks it, before any wait for it lets it go (what waits for its work is
    // told there that the work ends undone).
    template <class F>
    void Start(const char* name, F&& body, std::function<void()> parked = {})
    {
        Join();
        std::shared_ptr<State> state = MakeState(name, std::move(parked));
        thread_ = Thread([state, fn = std::forward<F>(body)]() mutable {
            Watch watch(state);
            fn();
        });
        state_ = std::move(state);
    }
    bool Joinable() const { return thread_.joinable(); }
    // Waits until the body returned (true: the thread is joined), or until exit() parked the thread
    // (false: it is let go, and never ends). True at once when no thread runs.
    bool Join();
    // Lets the thread go without waiting for it: its body ends by itself (at the program's stop).
    void Detach();

    struct State;  // the body's end, shared with its thread (platform/win/Workers.cpp)

private:
    // On the thread, for its body: the body's return, or the thread's parking, is told to Join.
    class Watch {
    public:
        explicit Watch(std::shared_ptr<State> state);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        std::shared_ptr<State> state_;
    };
    static std::shared_ptr<State> MakeState(const char* name, std::function<void()> parked);
    // Lets go of the handle of a thread that is detached or detaches itself when parked (with the
    // state's lock held).
    void LetGo();
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// A mutex that a thread may hold while it calls into a library (the store's, an open begun at the
// start, the terminal link's): a thread parked by exit() while it holds one names it (ParkedHolding),
// so that the close does not wait on it, and the UI thread's wait for it ends in the close (LockWaits).
// Mutex is std::mutex or std::recursive_mutex.
void HeldNamed(const char* name);    // the calling thread took a named mutex
void ReleasedNamed(const char* name);  // and gave it back
template <class Mutex>
class BasicNamedMutex {
public:
    explicit BasicNamedMutex(const char* name) : name_(name) {}  // a static text: "the attendance database's lock"
    BasicNamedMutex(const BasicNamedMutex&) = delete;
    BasicNamedMutex& operator=(const BasicNamedMutex&) = delete;
    void lock()
    {
        waits_.Take([this] { return mutex_.try_lock(); }, [this] { mutex_.lock(); }, holder_, name_);
        Taken();
    }
    bool try_lock()
    {
        if (!mutex_.try_lock()) return false;
        Taken();
        return true;
    }
    void unlock()
    {
        if (--depth_ == 0) {
            holder_.store(std::thread::id());
            ReleasedNamed(name_);
        }
        mutex_.unlock();
        waits_.Released();
    }

private:
    void Taken()
    {
        if (depth_++ != 0) return;
        holder_.store(std::this_thread::get_id());
        HeldNamed(name_);
    }
    const char* const name_;
    Mutex mutex_;
    std::atomic<std::thread::id> holder_{};
    int depth_ = 0;  // by its holder only
    LockWaits waits_;
};
using NamedMutex = BasicNamedMutex<std::mutex>;
using NamedRecursiveMutex = BasicNamedMutex<std::recursive_mutex>;

// Tests of the close, in a process of the program: when the environment variable ORV_EXIT_AT names
// `point`, the first thread that passes it calls exit(0) there, as a library would. A named mutex
// just taken is such a point too: "<its name> held by <the thread's name>" (the worker it runs or its
// JoinableThread), as "the store's lock held by attendance mend".
void ExitPointForTests(const char* point);

}  // namespace plat
