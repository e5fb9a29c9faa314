// The library's lines on the diagnostic log: single lines, lines a peer can repeat (one a period), and
// the bounded lines about connections not yet proven.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "platform/orvantis/Session.h"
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

// Whether a line of the kind is due now (at most one every kLogEveryMs); *skipped: how many of the kind
// were left out since the last one written.
bool LineDue(const std::string& kind, long* skipped)
{
    struct Entry {
        int64_t last = -kLogEveryMs;
        long skipped = 0;
    };
    static std::mutex mu;
    static auto* entries = new std::map<std::string, Entry>;  // outlives every detached thread
    std::lock_guard<std::mutex> lock(mu);
    if (entries->size() >= 1024 && !entries->count(kind)) entries->clear();
    Entry& e = (*entries)[kind];
    int64_t now = NowMs();
    if (now - e.last < kLogEveryMs) {
        ++e.skipped;
        return false;
    }
    e.last = now;
    *skipped = e.skipped;
    e.skipped = 0;
    return true;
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
    long skipped = 0;
    if (!LineDue(kind, &skipped)) return;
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

}  // namespace orv::lib

void ORVANTIS_ext_LogTerminal(int terminalId, const char* kind, const char* text)
{
    long skipped = 0;
    if (!orv::lib::LineDue(std::string(kind ? kind : "") + " of terminal " + std::to_string(terminalId), &skipped))
        return;
    if (skipped) plat::Log("%s (and %ld more like it)", text ? text : "", skipped);
    else plat::Log("%s", text ? text : "");
}
