#pragma once
// Leave page (page code 707000).
// Reached through TSingleton<CAttAskForLeaveDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/AttDateRangePage.h"

class CAttAskForLeaveDlg : public att::DateRangePage {
public:
    enum { IDD = 714 };
    CAttAskForLeaveDlg();
};
