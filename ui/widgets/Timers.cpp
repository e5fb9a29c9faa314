/*
 * Runs callbacks after a delay or at intervals, on Qt timers or a clock moved by hand.
 * WidgetTimer::Set asks Timers() for the current source and keeps it with the handle, so Kill
 * reaches the source that issued it even after SetTimerSource. Switching sources leaves running
 * timers where they are.
 */
#include "ui/widgets/Timers.h"

#include <QTimer>

namespace widgets {
namespace {
class QtTimers : public TimerSource {
public:
    int Start(int ms, bool repeat, std::function<void()> fn) override
    {
        int h = next_++;
        auto* t = new QTimer;
        t->setSingleShot(!repeat);
        t->setTimerType(Qt::PreciseTimer);
        QObject::connect(t, &QTimer::timeout, t, [this, h, repeat, fn] {
            if (!repeat) Stop(h);  // the timer is deleted later, outside its own signal
            fn();
        });
        t->start(ms);
        timers_[h] = t;
        return h;
    }
    void Stop(int handle) override
    {
        auto it = timers_.find(handle);
        if (it == timers_.end()) return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }

private:
    std::map<int, QTimer*> timers_;
    int next_ = 1;
};

TimerSource* g_source = nullptr;
}  // namespace

TimerSource& Timers()
{
    static QtTimers& qt = *new QtTimers;  // never destroyed, not even by exit()
    return g_source ? *g_source : qt;
}

void SetTimerSource(TimerSource* source) { g_source = source; }

int ManualTimers::Start(int ms, bool repeat, std::function<void()> fn)
{
    int h = next_++;
    timers_[h] = Entry{now_ + ms, ms, repeat, std::move(fn)};
    return h;
}

void ManualTimers::Stop(int handle) { timers_.erase(handle); }

void ManualTimers::Advance(int ms)
{
    const int64_t end = now_ + ms;
    for (;;) {
        auto next = timers_.end();
        // Searched afresh each round, as a callback may start or stop timers; on equal due times
        // the lowest handle wins.
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        if (next == timers_.end()) break;
        // Callbacks see their own due time: in Advance(500), a 400 ms one-shot that starts a 50 ms
        // repeat gets it fired at 450 and 500.
        now_ = next->second.due;
        auto fn = next->second.fn;
        // Rescheduled before the call, at least 1 ms on, as a period of 0 would loop forever.
        if (next->second.repeat)
            next->second.due += std::max(1, next->second.period);
        else
            timers_.erase(next);
        fn();
    }
    now_ = end;
}

void WidgetTimer::Set(int ms, bool repeat, std::function<void()> fn)
{
    Kill();
    source_ = &Timers();
    if (repeat) {
        handle_ = source_->Start(ms, true, std::move(fn));
    } else {
        // A one-shot slot is free again when it has fired.
        handle_ = source_->Start(ms, false, [this, fn = std::move(fn)] {
            // Cleared first, so that fn can Set this slot again and keep the new handle.
            handle_ = 0;
            fn();
        });
    }
}

void WidgetTimer::Kill()
{
    if (handle_ && source_) source_->Stop(handle_);
    handle_ = 0;
}

}  // namespace widgets
