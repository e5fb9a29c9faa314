#pragma once
// Attendance report page (page code 706000).
// Reached through TSingleton<CAttReportDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/AttDateRangePage.h"

class CAttReportDlg : public att::DateRangePage {
public:
    enum { IDD = 709 };
    CAttReportDlg();
};
