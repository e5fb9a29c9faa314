#pragma once
// Attendance report page (page code 706000).
// Reached through TSingleton<CAttReportDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/db/AttDate.h"
#include "platform/win/Window.h"

class CAttReportDlg : public plat::Window {
public:
    enum { IDD = 709 };
    CAttReportDlg();

    // Puts both dates into the page's two date boxes and redraws them.
    void SetDateRange(AttTime start, AttTime end);
    AttTime m_tStart = 0;
    AttTime m_tEnd = 0;
};
