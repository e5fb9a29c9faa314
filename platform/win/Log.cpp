/*
 * Formats each message into a buffer of its own and takes the lock only to write it, so lines from
 * different threads do not mix.
 */
#include "platform/win/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace plat {

namespace {
std::atomic<bool> g_quiet{false};
}  // namespace

void SetLogQuiet(bool quiet) { g_quiet = quiet; }

void Log(const char* format, ...)
{
    if (g_quiet) return;
    static std::mutex mutex;
    // The line whole (the paths it names can be long), up to a bound.
    constexpr int kMostBytes = 64 * 1024;
    std::vector<char> text(1024);
    va_list args, again;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // The length excludes the terminator: 1024 already needs the second pass, with 1025 bytes. A
    // message of 100000 is cut to 65536.
    if (length >= int(text.size())) {
        text.resize(size_t(std::min(length, kMostBytes)) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
    }
    va_end(again);

    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "[%02d:%02d:%02d] %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, text.data());
    std::fflush(stderr);
}

}  // namespace plat
