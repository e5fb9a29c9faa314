#pragma once
// Live-video page (page code 601000).
// Reached through TSingleton<CVideoRealTimeMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CVideoRealTimeMngDlg : public plat::Window, public TSingleton<CVideoRealTimeMngDlg> {
public:
    enum { IDD = 306 };
    CVideoRealTimeMngDlg();

    // With one video window enlarged, lays it out over the client area again.
    void RelayoutLargeWindow();
    int m_nRelayouts = 0;  // calls so far
};
