/*
 * Remembers, per file, which failure messages were already reported, so a repeat returns early.
 * One mutex guards this map and the notifier, and is released before logging or notifying. A
 * success erases the file's whole set.
 */
#include "store/WriteFailures.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/win/Log.h"

namespace store {
namespace {

std::mutex g_mutex;
std::map<std::string, std::set<std::string>> g_causes;  // file -> messages reported while failing
WriteFailureNotifier g_notifier;

}  // namespace

void ReportWriteFailure(const std::string& file, const std::string& message, RefusedEvents refused)
{
    WriteFailureNotifier notify;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_causes[file].insert(message).second) return;
        // Copied under the lock and called after it, so a notifier can call back into these
        // functions without deadlocking on the non-recursive mutex.
        notify = g_notifier;
    }
    plat::Log("a terminal event was not stored: %s: %s", file.c_str(), message.c_str());
    if (notify) notify(file, message, refused);
}

void ReportWriteSuccess(const std::string& file)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_causes.empty() || g_causes.erase(file) == 0) return;
    }
    plat::Log("terminal events are stored again: %s", file.c_str());
}

void SetWriteFailureNotifier(WriteFailureNotifier notifier)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notifier = std::move(notifier);
}

}  // namespace store
