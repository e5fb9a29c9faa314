#include "platform/win/Workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win/Log.h"

namespace plat {
namespace {
std::mutex g_mutex;
std::condition_variable g_ended;
int g_live = 0;
std::atomic<bool> g_stop{false};
std::string g_refused;  // under g_mutex

void WorkerEnded()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    --g_live;
    g_ended.notify_all();
}
}  // namespace

void RefuseWorkerForTests(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refused = name;
}

bool StartWorker(const std::string& name, std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_refused.empty() && name == g_refused) {
            Log("worker %s could not be started: refused by the test", name.c_str());
            return false;
        }
        ++g_live;
    }
    try {
        std::thread([name, fn = std::move(fn)] {
            try {
                fn();
            } catch (const std::exception& e) {
                Log("worker %s ended by an exception: %s", name.c_str(), e.what());
            } catch (...) {
                Log("worker %s ended by an unknown exception", name.c_str());
            }
            WorkerEnded();
        }).detach();
    } catch (const std::system_error& e) {
        Log("worker %s could not be started: %s", name.c_str(), e.what());
        WorkerEnded();
        return false;
    }
    return true;
}

int LiveWorkers()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_live;
}

bool WaitWorkers(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_live == 0; });
}

void RequestStop() { g_stop = true; }
bool StopRequested() { return g_stop; }
void ResetStopForTests() { g_stop = false; }

}  // namespace plat
