#pragma once
// Personnel scheduling page (page code 705000).
// Reached through TSingleton<CAttPersonSchedulingDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/AttDateRangePage.h"

class CAttPersonSchedulingDlg : public att::DateRangePage {
public:
    enum { IDD = 708 };
    CAttPersonSchedulingDlg();
};
