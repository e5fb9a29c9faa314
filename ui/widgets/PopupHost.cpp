/*
 * Turns a widget into a tool window that takes no focus and hides it when the mouse is pressed
 * elsewhere. One event filter serves both the pop-up, whose Show and Hide switch the wider
 * watching on and off, and the application, where outside presses are seen.
 */
#include "ui/widgets/PopupHost.h"

#include <QApplication>
#include <QMouseEvent>

namespace widgets {

PopupHost::PopupHost(QWidget* popup) : QObject(popup), m_popup(popup)
{
    popup->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->installEventFilter(this);
}

bool PopupHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup) {
        // Watch the whole application only while the pop-up is shown.
        if (event->type() == QEvent::Show && !m_filtering) {
            qApp->installEventFilter(this);
            m_filtering = true;
        } else if (event->type() == QEvent::Hide && m_filtering) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
    }
    // The application filter also sees presses sent to window objects, which are not widgets and
    // are passed over.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !m_popup->isVisible())
        return false;
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (m_popup->frameGeometry().contains(global)) return false;
    if (m_exempt && QRect(m_exempt->mapToGlobal(QPoint(0, 0)), m_exempt->size()).contains(global)) return false;
    // Hiding sends the Hide event through this filter, so the application filter is already
    // removed when m_onHide runs.
    m_popup->hide();
    if (m_onHide) m_onHide();
    return false;  // the press goes on to its target
}

}  // namespace widgets
