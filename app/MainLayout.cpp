/*
 * Turns a client size into rectangles by arithmetic alone and keeps no state, so a resize needs a
 * fresh call.
 */
#include "app/MainLayout.h"

#include "platform/win/Window.h"

using plat::Trunc;

MainLayout ComputeMainLayout(int w, int h)
{
    MainLayout l;
    const int buttonY = Trunc(0.027 * h);
    l.closeButton = QRect(w - 40, buttonY, 20, 20);
    l.maximiseButton = QRect(w - 80, buttonY, 20, 20);
    l.minimiseButton = QRect(w - 120, buttonY, 20, 20);
    l.titleHeight = Trunc(0.081 * h);
    l.panel = QRect(0, l.titleHeight, kPanelWidth, h - l.titleHeight);
    l.page = QRect(kPanelWidth, l.titleHeight, w - kPanelWidth, h - l.titleHeight);
    l.logonPage = QRect(0, 0, w, h);
    l.titleText = QPoint(Trunc(0.03 * w), Trunc(0.052 * h - 22));
    return l;
}

QRect HomePageRect(int w, int h, bool expand)
{
    // Same factor as titleHeight, so the unexpanded result equals MainLayout::page: at 1200 x 680
    // both are (164, 55, 1036, 625).
    const int t = Trunc(0.081 * h);
    const int x = expand ? 0 : kPanelWidth;
    return QRect(x, t, w - x, h - t);
}
