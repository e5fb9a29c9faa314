#pragma once
// Posted messages and calls onto the UI thread, on QtCore alone: headless code (controllers,
// managers, workers) hands copies of its data to the pages through these without linking widgets.
// Every function here may be called from any thread.
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace plat {

constexpr int WM_USER = 0x0400;

// Posted messages: OnMessage(msg, w, l) of a plat::Window target, delivered by the event loop after
// the current handler has returned; order is kept per target. A target that is not a plat::Window
// receives a plat::MsgEvent in customEvent.
class MsgEvent : public QEvent {
public:
    static QEvent::Type EventType();
    MsgEvent(int msg, intptr_t w, intptr_t l) : QEvent(EventType()), msg(msg), wParam(w), lParam(l) {}
    int msg;
    intptr_t wParam;
    intptr_t lParam;
};
void PostMsg(QObject* target, int msg, intptr_t wParam = 0, intptr_t lParam = 0);

// Runs fn on the thread of ctx (the application object when ctx is null) from its event loop;
// dropped when ctx is destroyed first. False when there is no such object. Capture copies, never
// pointers into a worker's buffers. ctx must be alive during this call: a worker that reports to a
// window it does not own uses RunOnUiIfAlive.
bool RunOnUi(QObject* ctx, std::function<void()> fn);

// Runs fn(target) on the UI thread when target still exists there. The pointer is tested on the
// UI thread, where windows are destroyed, so a window that goes away while this is called from a
// worker is never touched. The QPointer is made on the UI thread (where the window lives).
template <class T, class Fn>
bool RunOnUiIfAlive(const QPointer<T>& target, Fn fn)
{
    return RunOnUi(nullptr, [target, fn = std::move(fn)]() mutable {
        if (T* alive = target.data()) fn(alive);
    });
}
// True on the application object's thread.
bool IsUiThread();

}  // namespace plat
