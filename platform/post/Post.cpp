#include "platform/post/Post.h"

#include <QCoreApplication>
#include <QThread>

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

bool RunOnUi(QObject* ctx, std::function<void()> fn)
{
    if (!ctx) ctx = QCoreApplication::instance();
    if (!ctx) return false;
    return QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}

bool IsUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace plat
