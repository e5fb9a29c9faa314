/*
 * Stores a widget's control id and carries its command to the parent window, either at once or
 * from the event loop after the current handler returns.
 */
#include "ui/widgets/Notify.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "platform/win/Window.h"

namespace widgets {

// The id given by SetCtrlId, else the one plat::Window::Bind wrote into the object name.
int CtrlId(const QWidget* w)
{
    if (!w) return 0;
    const QVariant id = w->property("ctrlId");
    return id.isValid() ? id.toInt() : w->objectName().toInt();
}

void SetCtrlId(QWidget* w, int id)
{
    // Both places are written, so the property and the object name give the same id.
    w->setProperty("ctrlId", id);
    w->setObjectName(QString::number(id));
}

void SendCommand(QWidget* from, int id, int code) { plat::SendCommand(from, id, code); }

void PostCommand(QWidget* from, int id, int code)
{
    QPointer<QWidget> guard(from);
    // With from as the context object, Qt drops the call when the widget is destroyed first.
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
