#pragma once
// Worker threads. Every background job of the platform runs through StartWorker: a detached thread
// whose body is guarded (an escaping exception is logged with the worker's name, never lost
// silently) and counted, so that shutdown can ask the workers to stop and wait for them with a bound.
// The body must report its outcome itself (a result or status callback on every path); widgets are
// reached only through plat::RunOnUi / plat::PostMsg with copies of the data.
#include <functional>
#include <string>

namespace plat {

// Starts fn on a new thread. Returns false (and runs nothing) when the thread cannot be created.
bool StartWorker(const std::string& name, std::function<void()> fn);

// Tests: while name is set, a worker of that name is not started (StartWorker returns false), as
// when no thread can be created; an empty name starts every worker again.
void RefuseWorkerForTests(const std::string& name);

// Number of workers started and not yet ended.
int LiveWorkers();

// Waits until no worker is live, at most timeoutMs milliseconds. True when none is left.
bool WaitWorkers(int timeoutMs);

// Shutdown flag that long-running workers poll: set once by the shutdown sequence.
void RequestStop();
bool StopRequested();
void ResetStopForTests();

}  // namespace plat
