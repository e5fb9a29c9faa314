#pragma once
// Home page (page code 200000).
// Reached through TSingleton<CFirstPageInfoDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"

class CFirstPageInfoDlg : public plat::Window, public TSingleton<CFirstPageInfoDlg> {
public:
    enum { IDD = 130 };
    // Copies the settings row into the page and its controller (CFirstPageInfoControl::LoadSysParam).
    CFirstPageInfoDlg();
    // Starts the statistics' load worker.
    void OnInitDialog() override;

    // Timers of the page's own window.
    enum { TIMER_CLOCK = 12004, TIMER_HOURLY_RESET = 12011, TIMER_PANEL_PAGING = 12010 };

    // Set while the page's full-screen button has it covering the whole page area.
    bool m_bExpanded = false;
    // Home-page style of the page's copy of the settings row (0: four panels, paged by a timer).
    unsigned m_dwFPInterface = 0;
    _stSysParam m_stSysParam{};
};
