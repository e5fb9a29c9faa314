#pragma once
// What the pages ask of the program's main window, declared here so that pages of every subsystem
// can reach it without depending on the application layer. The main window implements it and sets
// g_pMainDlg at the start of its initialisation; nullptr before (and in tests without a main window).
#include <QRect>

class QWidget;

class CMainFrame {
public:
    virtual ~CMainFrame() = default;
    // The main window's screen rectangle, and its nominal size: the display size while full screen,
    // else 1200 x 680. Any pointer may be null.
    virtual void GetFrameMetrics(QRect* windowRect, int* width, int* height) const = 0;
    // With expand, the home page covers the whole area below the title band and the navigation panel
    // is hidden; without, the home page returns beside the panel.
    virtual void ExpandHomePage(bool expand) = 0;
    // The main window itself, as the owner of pop-ups.
    virtual QWidget* FrameWidget() = 0;
};

extern CMainFrame* g_pMainDlg;
