#pragma once
// Geometry of the main window as a function of its client size (W, H); positions are computed in
// floating point and truncated toward zero.
#include <QRect>

constexpr int kPanelWidth = 164;
constexpr int kWindowedWidth = 1200;
constexpr int kWindowedHeight = 680;

struct MainLayout {
    int titleHeight;   // T = trunc(0.081 H)
    QRect closeButton;     // 9001
    QRect maximiseButton;  // 9002
    QRect minimiseButton;  // 9003
    QRect panel;       // navigation panel (0, T), 164 x (H - T)
    QRect page;        // every module page (164, T), (W - 164) x (H - T)
    QRect logonPage;   // the whole client
    QPoint titleText;  // top-left of the title text
};

MainLayout ComputeMainLayout(int w, int h);

// The home page's place: beside the panel, or (expanded) across the whole width below the title band.
QRect HomePageRect(int w, int h, bool expand);
