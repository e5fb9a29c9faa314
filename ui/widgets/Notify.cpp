#include "ui/widgets/Notify.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "platform/win/Window.h"

namespace widgets {

int CtrlId(const QWidget* w) { return w ? w->property("ctrlId").toInt() : 0; }

void SetCtrlId(QWidget* w, int id)
{
    w->setProperty("ctrlId", id);
    w->setObjectName(QString::number(id));
}

void SendCommand(QWidget* from, int id, int code) { plat::SendCommand(from, id, code); }

void PostCommand(QWidget* from, int id, int code)
{
    QPointer<QWidget> guard(from);
    QTimer::singleShot(0, from, [guard, id, code] {
        if (guard) SendCommand(guard, id, code);
    });
}

void CheckUiThread(const char* where)
{
    if (QCoreApplication::instance() && !plat::IsUiThread())
        qFatal("%s called from a worker thread; hand the data to the UI thread with RunOnUi", where);
}

}  // namespace widgets
