#pragma once
// Overtime page (page code 709000).
// Reached through TSingleton<CAttOvertimeDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/AttDateRangePage.h"

class CAttOvertimeDlg : public att::DatePairPage {
public:
    enum { IDD = 741 };
    CAttOvertimeDlg();
};
