#pragma once
// Worker threads. Every background job of the platform runs through StartWorker: a detached thread
// whose body is guarded (an escaping exception is logged with the worker's name, never lost
// silently) and counted, so that shutdown can ask the workers to stop and wait for them with a bound.
// The body must report its outcome itself (a result or status callback on every path); widgets are
// reached only through plat::RunOnUi / plat::PostMsg with copies of the data.
#include <functional>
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

// A thread that will not return from where it stands: one that called exit() while the program ran,
// which stays in exit() until the program's close path ends the process (platform/win/Process.h).
// ParkedByExit marks the calling thread so, before it parks: a worker it ran is no longer counted
// live, and the functions given to OnParkedByExit run on it (the terminal library leaves its
// callback thread out of the threads it waits for), so that no wait of the close path waits for it;
// a wait that would join it asks IsParkedByExit and lets it go instead.
void ParkedByExit();
void OnParkedByExit(std::function<void()> fn);
bool IsParkedByExit(std::thread::id thread);
// From a function given to OnParkedByExit, on the thread being parked: it holds the lock named (a
// static text, "the store's lock"), which is then never given back. The first such name, or null: a
// close that would wait on that lock ends instead, naming it.
void ParkedHolding(const char* lock);
const char* LockHeldByParkedThread();

// Tests of the close, in a process of the program: when the environment variable ORV_EXIT_AT names
// `point`, the first thread that passes it calls exit(0) there, as a library would.
void ExitPointForTests(const char* point);

}  // namespace plat
