#pragma once
// Personnel scheduling page (page code 705000).
// Reached through TSingleton<CAttPersonSchedulingDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/db/AttDate.h"
#include "platform/win/Window.h"

class CAttPersonSchedulingDlg : public plat::Window {
public:
    enum { IDD = 708 };
    CAttPersonSchedulingDlg();

    // Puts both dates into the page's two date boxes and redraws them.
    void SetDateRange(AttTime start, AttTime end);
    AttTime m_tStart = 0;
    AttTime m_tEnd = 0;
};
