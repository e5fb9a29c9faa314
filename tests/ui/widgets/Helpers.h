#pragma once
// Small helpers of the widget tests: manual timers installed for one test, pointer enter/leave.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QWidget>

#include "ui/widgets/Timers.h"

struct ScopedManualTimers : widgets::ManualTimers {
    ScopedManualTimers() { widgets::SetTimerSource(this); }
    ~ScopedManualTimers() { widgets::SetTimerSource(nullptr); }
};

inline void Enter(QWidget* w, QPoint at = QPoint(2, 2))
{
    QEnterEvent e(at, w->mapToGlobal(at), w->mapToGlobal(at));
    QCoreApplication::sendEvent(w, &e);
}

inline void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

inline QRgb PixelAt(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y); }
