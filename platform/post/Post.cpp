#include "platform/post/Post.h"

#include <QCoreApplication>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <mutex>
#endif

namespace plat {

QEvent::Type MsgEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMsg(QObject* target, int msg, intptr_t wParam, intptr_t lParam)
{
    if (!target) return;
    QCoreApplication::postEvent(target, new MsgEvent(msg, wParam, lParam));
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer does not see the lock of Qt's event queue (Qt is not instrumented), so it takes
// every call handed over here for a race with the hand-over itself. In its builds the hand-over
// also passes a mutex it sees: the call is queued under it and, on arrival, runs after taking it.
std::mutex& HandOver()
{
    static std::mutex mutex;
    return mutex;
}

bool RunOnUi(QObject* ctx, std::function<void()> fn)
{
    if (!ctx) ctx = QCoreApplication::instance();
    if (!ctx) return false;
    std::lock_guard<std::mutex> queued(HandOver());
    return QMetaObject::invokeMethod(
        ctx,
        [fn = std::move(fn)] {
            { std::lock_guard<std::mutex> arrived(HandOver()); }
            fn();
        },
        Qt::QueuedConnection);
}
#else
bool RunOnUi(QObject* ctx, std::function<void()> fn)
{
    if (!ctx) ctx = QCoreApplication::instance();
    if (!ctx) return false;
    return QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}
#endif

bool IsUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace plat
