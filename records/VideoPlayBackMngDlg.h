#pragma once
// Recording playback page (page code 602000).
// Reached through TSingleton<CVideoPlayBackMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CVideoPlayBackMngDlg : public plat::Window, public TSingleton<CVideoPlayBackMngDlg> {
public:
    enum { IDD = 314 };
    CVideoPlayBackMngDlg();

    enum { TIMER_PLAYBACK = 12007 };
};
