#include "platform/win/Workers.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/Log.h"

namespace plat {

struct JoinableThread::State {
    enum End { kRunning, kReturned, kParked };
    const char* name;
    std::function<void()> parked;
    std::mutex mutex;
    std::condition_variable ended;
    End end = kRunning;
    // A thread parked by exit() detaches itself, since nothing joins it any more (the process may end
    // before any Join lets it go); one the owner let go first is detached already.
    bool detached = false;

    void Ended(End how)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            end = how;
        }
        ended.notify_all();
    }
};

namespace {
// The count's state is never destroyed: a detached worker may still end while the process exits.
struct Count {
    std::mutex mutex;
    std::condition_variable ended;
    int live = 0;
    std::multiset<std::string> names;  // of the live workers
    std::string refused;  // under mutex
    std::vector<std::thread::id> parked;       // threads parked by exit()
    std::vector<std::function<void()>> onParked;
};
Count& Counted()
{
    static Count* count = new Count;
    return *count;
}
std::atomic<bool> g_stop{false};
// Told when the program's stop or a job's StopFlag is set, for the sleeps that end at it. Never
// destroyed, as the count.
struct StopSignal {
    std::mutex mutex;
    std::condition_variable set;
    std::atomic<unsigned long long> jobStops{0};  // StopFlags set so far; changed under mutex
};
StopSignal& Signal()
{
    static StopSignal* signal = new StopSignal;
    return *signal;
}
// The name of the worker this thread runs now; null while it runs none (or was parked by exit()).
thread_local const std::string* t_running = nullptr;
// The JoinableThread whose body this thread runs; null otherwise.
thread_local JoinableThread::State* t_joinable = nullptr;
// The NamedMutex names this thread holds, innermost last. Plain data: exit() destroys the calling
// thread's thread_local objects before the close path looks at them.
constexpr int kHeldNames = 4;
thread_local const char* t_held[kHeldNames];
thread_local int t_heldCount = 0;
// Whether this thread's waits for a named mutex look for a holder parked by exit() (the UI thread's).
thread_local bool t_looksForParked = false;

void WorkerEnded(const std::string& name)
{
    Count& c = Counted();
    std::lock_guard<std::mutex> lock(c.mutex);
    --c.live;
    if (auto it = c.names.find(name); it != c.names.end()) c.names.erase(it);
    c.ended.notify_all();
}

struct Job {
    std::string name;
    std::function<void()> fn;
};

void RunGuarded(const Job& job)
{
    try {
        job.fn();
    } catch (const std::exception& e) {
        Log("worker %s ended by an exception: %s", job.name.c_str(), e.what());
    } catch (...) {
        Log("worker %s ended by an unknown exception", job.name.c_str());
    }
}

// Threads that finished a job wait a little for the next one: starting a thread costs tens of
// microseconds, far more on a loaded machine, against a few for waking a parked one. A parked thread
// runs no job, so it is not counted as a live worker; it ends by itself after kParkMs idle.
class ParkedThreads {
public:
    // Gives job to a parked thread; false when none is waiting.
    bool Hand(Job& job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_ == 0 || pending_.size() >= static_cast<size_t>(waiting_)) return false;
        pending_.push_back(std::move(job));
        wake_.notify_one();
        return true;
    }

    // Parks the calling thread; true with the next job, false when it should end.
    bool Wait(Job& job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waiting_ >= kMaxParked) return false;
        ++waiting_;
        const bool got = wake_.wait_for(lock, std::chrono::milliseconds(kParkMs), [this] { return !pending_.empty(); });
        --waiting_;
        if (!got) return false;
        job = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }

private:
    static constexpr int kMaxParked = 4;
    static constexpr int kParkMs = 2000;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> pending_;
    int waiting_ = 0;
};

// Never destroyed: a parked thread may still wait on it while the process exits.
ParkedThreads& Parked()
{
    static ParkedThreads* parked = new ParkedThreads;
    return *parked;
}

std::atomic<void (*)()> g_onExitInBody{nullptr};

// Which thread runs a body now: its destructor runs when the thread ends, or first thing in an exit()
// called on it.
struct ExitWatch {
    unsigned bodies = 0;
    ~ExitWatch()
    {
        if (bodies == 0) return;  // the thread ends having returned from its body
        if (void (*fn)() = g_onExitInBody.load()) fn();
    }
};
thread_local ExitWatch t_exitWatch;

void RunThread(Job job)
{
    ThreadBody watched;
    do {
        t_running = &job.name;
        RunGuarded(job);
        job.fn = nullptr;  // the job's captures are released before the thread parks
        if (std::exchange(t_running, nullptr)) WorkerEnded(job.name);
    } while (Parked().Wait(job));
}
}  // namespace

namespace {
std::atomic<void (*)(const char*)> g_takeCloseAskedByExit{nullptr};

// Tests of the close: ORV_EXIT_AT "<mutex> held by <thread>" (ExitPointForTests).
void ExitPointHolding(const char* mutex)
{
    static const char* const wanted = std::getenv("ORV_EXIT_AT");
    if (!wanted) return;
    const char* thread = t_running ? t_running->c_str() : t_joinable ? t_joinable->name : nullptr;
    if (thread) ExitPointForTests((std::string(mutex) + " held by " + thread).c_str());
}
}  // namespace

void TakeCloseAskedByExit(const char* keptLock)
{
    if (void (*fn)(const char*) = g_takeCloseAskedByExit.load()) fn(keptLock);
}
void OnTakeCloseAskedByExit(void (*fn)(const char*)) { g_takeCloseAskedByExit = fn; }

ThreadBody::ThreadBody() { ++t_exitWatch.bodies; }
ThreadBody::~ThreadBody() { --t_exitWatch.bodies; }
void OnExitInThreadBody(void (*fn)()) { g_onExitInBody = fn; }

void RefuseWorkerForTests(const std::string& name)
{
    Count& c = Counted();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.refused = name;
}

bool StartWorker(const std::string& name, std::function<void()> fn)
{
    {
        Count& c = Counted();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.refused.empty() && name == c.refused) {
            Log("worker %s could not be started: refused by the test", name.c_str());
            return false;
        }
        ++c.live;
        c.names.insert(name);
    }
    Job job{name, std::move(fn)};
    if (Parked().Hand(job)) return true;
    try {
        std::thread([job = std::move(job)]() mutable { RunThread(std::move(job)); }).detach();
    } catch (const std::system_error& e) {
        Log("worker %s could not be started: %s", name.c_str(), e.what());
        WorkerEnded(name);
        return false;
    }
    return true;
}

int LiveWorkers()
{
    Count& c = Counted();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.live;
}

std::vector<std::string> LiveWorkerNames()
{
    Count& c = Counted();
    std::lock_guard<std::mutex> lock(c.mutex);
    return {c.names.begin(), c.names.end()};
}

bool WaitWorkers(int timeoutMs)
{
    Count& c = Counted();
    std::unique_lock<std::mutex> lock(c.mutex);
    return c.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&c] { return c.live == 0; });
}

void RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(Signal().mutex);
        g_stop = true;
    }
    Signal().set.notify_all();
}
bool StopRequested() { return g_stop; }
bool SleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(Signal().mutex);
    return !Signal().set.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [] { return g_stop.load(); });
}
bool SleepUnlessStopped(int ms, const std::function<bool()>& stopped)
{
    StopSignal& signal = Signal();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        // Read before stopped() is asked: a job's stop set after that answer has changed it, and so
        // ends the wait below, whether it came before the wait or during it.
        const unsigned long long seen = signal.jobStops.load();
        if (stopped && stopped()) return false;  // outside the signal's lock: stopped() may take locks of its own
        std::unique_lock<std::mutex> lock(signal.mutex);
        if (!signal.set.wait_until(lock, end, [&] { return g_stop.load() || signal.jobStops.load() != seen; }))
            return true;
        if (g_stop) return false;
    }
}
void StopFlag::Set()
{
    set_.store(true);
    StopSignal& signal = Signal();
    {
        std::lock_guard<std::mutex> lock(signal.mutex);
        signal.jobStops.fetch_add(1);
    }
    signal.set.notify_all();
}
void ResetStopForTests() { g_stop = false; }

void ParkedByExit()
{
    // What the thread keeps is named first, so that a wait that lets it go already knows it.
    std::vector<std::function<void()>> onParked;
    {
        Count& c = Counted();
        std::lock_guard<std::mutex> lock(c.mutex);
        onParked = c.onParked;
    }
    for (int i = 0; i < std::min(t_heldCount, kHeldNames); ++i) ParkedHolding(t_held[i]);
    for (const std::function<void()>& fn : onParked) fn();
    JoinableThread::State* joinable = std::exchange(t_joinable, nullptr);
    if (joinable && joinable->parked) joinable->parked();
    {
        Count& c = Counted();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.parked.push_back(std::this_thread::get_id());
    }
    if (joinable) {
        Log("%s called exit(): it is waited for no more", joinable->name);
        {
            std::lock_guard<std::mutex> lock(joinable->mutex);
            if (!std::exchange(joinable->detached, true)) ::pthread_detach(::pthread_self());
            joinable->end = JoinableThread::State::kParked;
        }
        joinable->ended.notify_all();
    }
    if (const std::string* name = std::exchange(t_running, nullptr)) {
        Log("worker %s called exit(): it is waited for no more", name->c_str());
        WorkerEnded(*name);
    }
}

void OnParkedByExit(std::function<void()> fn)
{
    Count& c = Counted();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.onParked.push_back(std::move(fn));
}

namespace {
std::atomic<const char*> g_parkedLock{nullptr};
}  // namespace

void ParkedHolding(const char* lock)
{
    const char* none = nullptr;
    g_parkedLock.compare_exchange_strong(none, lock);
}

const char* LockHeldByParkedThread() { return g_parkedLock; }

std::shared_ptr<JoinableThread::State> JoinableThread::MakeState(const char* name, std::function<void()> parked)
{
    auto state = std::make_shared<State>();
    state->name = name;
    state->parked = std::move(parked);
    return state;
}

JoinableThread::Watch::Watch(std::shared_ptr<State> state) : state_(std::move(state)) { t_joinable = state_.get(); }

JoinableThread::Watch::~Watch()
{
    t_joinable = nullptr;
    state_->Ended(State::kReturned);
}

bool JoinableThread::Join()
{
    if (!thread_.joinable()) return true;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->ended.wait(lock, [this] { return state_->end != State::kRunning; });
        if (state_->end == State::kParked) {
            LetGo();
            return false;
        }
    }
    thread_.join();
    return true;
}

void JoinableThread::Detach()
{
    if (!thread_.joinable()) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    LetGo();
}

void JoinableThread::LetGo()
{
    if (!std::exchange(state_->detached, true)) {
        thread_.detach();
        return;
    }
    // Detached by the thread itself: the handle names a thread nobody may join or detach again, and a
    // std::thread can only be made to forget it by a move. Kept for the rest of the process.
    static std::mutex keptLock;
    static auto* kept = new std::vector<std::thread>;
    std::lock_guard<std::mutex> keeping(keptLock);
    kept->push_back(std::move(thread_));
}

void HeldNamed(const char* name)
{
    if (t_heldCount++ < kHeldNames) t_held[t_heldCount - 1] = name;
    ExitPointHolding(name);
}

void ReleasedNamed(const char* name)
{
    // Mutexes are not always given back in the order they were taken: the last entry of the name goes.
    const int kept = std::min(t_heldCount, kHeldNames);
    for (int i = kept - 1; i >= 0; --i)
        if (t_held[i] == name) {
            std::copy(t_held + i + 1, t_held + kept, t_held + i);
            break;
        }
    --t_heldCount;
}

void LookForParkedHolders() { t_looksForParked = true; }

bool LockWaits::LooksForParkedHolders() { return t_looksForParked; }

unsigned long long LockWaits::Waiting()
{
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.fetch_add(1, std::memory_order_acq_rel);  // before the try: a release after it tells
    return releases_;
}

void LockWaits::Waited(unsigned long long seen, bool wait)
{
    // How long a turn lasts when no release comes: how often the holder is looked at.
    constexpr std::chrono::milliseconds kTurn{50};
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) released_.wait_for(lock, kTurn, [&] { return releases_ != seen; });
    waiting_.fetch_sub(1);
}

void LockWaits::Tell()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++releases_;
    }
    released_.notify_all();
}

void ExitPointForTests(const char* point)
{
    static const char* const wanted = std::getenv("ORV_EXIT_AT");
    static std::atomic<bool> passed{false};
    if (wanted && std::strcmp(wanted, point) == 0 && !passed.exchange(true)) std::exit(0);
}

bool IsParkedByExit(std::thread::id thread)
{
    Count& c = Counted();
    std::lock_guard<std::mutex> lock(c.mutex);
    return std::find(c.parked.begin(), c.parked.end(), thread) != c.parked.end();
}

}  // namespace plat
