#pragma once
// The QApplication of a GUI test executable, created on first use (tests run offscreen).
#include <QApplication>
#include <QElapsedTimer>

#include "common/Wait.h"

inline QApplication* TestApp()
{
    static int argc = 1;
    static char arg0[] = "orv-test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Processes pending events (posted messages, queued calls, timers) until pred holds or timeoutMs
// passes (see common/Wait.h for the bound). Between passes it sleeps a moment rather than spin: on a
// loaded machine the threads it waits for need the core.
template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs = testwait::kBoundMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace testwait {

// Counts the events the application delivers on its thread (posted events, queued calls, timers,
// paints): a pass of the event loop that delivers none found nothing to do.
class EventCount : public QObject {
public:
    EventCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    // One pass of the event loop; the events it delivered.
    int Pass()
    {
        seen_ = 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return seen_;
    }
    bool eventFilter(QObject*, QEvent*) override
    {
        ++seen_;
        return false;
    }

private:
    int seen_ = 0;
};

}  // namespace testwait

// Runs the event loop until every event posted to this thread so far has run: a call queued now comes
// after them all. What they post in turn, and what other threads post later, may still wait.
inline bool PumpUntilPosted(int timeoutMs = testwait::kBoundMs)
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(&marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return PumpUntil([&] { return reached; }, timeoutMs);
}

// Runs the event loop until a pass finds nothing to do: every event posted to this thread so far has
// run, and so has all that those posted in turn (calls queued for the next turn, zero-time timers) -
// a page that spreads its work over turns of the loop has finished it. *ran tells whether anything
// ran. False when events still came after timeoutMs. Work of other threads is waited for with
// PumpUntil on what it makes, or with PumpUntilSettled.
inline bool PumpUntilIdle(int timeoutMs = testwait::kBoundMs, bool* ran = nullptr)
{
    testwait::EventCount events;
    QElapsedTimer t;
    t.start();
    if (ran) *ran = false;
    while (events.Pass() > 0) {
        if (ran) *ran = true;
        if (t.elapsed() > timeoutMs) return false;
    }
    return true;
}

// Rounds of "run the event loop until the workers are done (idle() true), then run what they posted",
// until a round finds nothing posted: the workers' jobs, what the page did with their results and
// whatever that started in turn are all done. idle() may also block until the workers are done.
template <class Idle>
bool PumpUntilSettled(Idle idle, int timeoutMs = testwait::kBoundMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (!PumpUntil(idle, timeoutMs)) return false;
        bool ran = false;
        if (!PumpUntilIdle(timeoutMs, &ran)) return false;
        if (!ran && idle()) return true;
        if (t.elapsed() > timeoutMs) return false;
    }
}
