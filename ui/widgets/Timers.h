#pragma once
// Timers of the widgets (hover delays, auto-repeat) go through one replaceable source, so tests drive
// the timings exactly with ManualTimers instead of sleeping. UI thread only.
#include <cstdint>
#include <functional>
#include <map>

namespace widgets {

class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Calls fn after ms milliseconds (again every ms when repeat); returns a handle above 0.
    virtual int Start(int ms, bool repeat, std::function<void()> fn) = 0;
    virtual void Stop(int handle) = 0;
};

// The source in use: Qt timers unless a test installed another one.
TimerSource& Timers();
// Installs a source (nullptr restores the Qt timers). The caller keeps it alive while installed.
void SetTimerSource(TimerSource* source);

// A clock that moves only when told: Advance(ms) fires every due timer in time order.
class ManualTimers : public TimerSource {
public:
    int Start(int ms, bool repeat, std::function<void()> fn) override;
    void Stop(int handle) override;
    void Advance(int ms);
    int64_t Now() const { return now_; }
    bool Pending(int handle) const { return timers_.count(handle) != 0; }

private:
    struct Entry {
        int64_t due;
        int period;
        bool repeat;
        std::function<void()> fn;
    };
    std::map<int, Entry> timers_;
    int64_t now_ = 0;
    int next_ = 1;
};

// One timer slot of a widget: Set replaces a running timer (like a per-window timer id); the
// destructor stops it.
class WidgetTimer {
public:
    WidgetTimer() = default;
    WidgetTimer(const WidgetTimer&) = delete;
    WidgetTimer& operator=(const WidgetTimer&) = delete;
    ~WidgetTimer() { Kill(); }
    void Set(int ms, bool repeat, std::function<void()> fn);
    void Kill();
    bool Active() const { return handle_ != 0; }

private:
    int handle_ = 0;
    TimerSource* source_ = nullptr;
};

}  // namespace widgets
