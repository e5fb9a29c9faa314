#pragma once
// Time-period page (page code 703000).
// Reached through TSingleton<CAttSchedulingPeriodDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Window.h"

class CAttSchedulingPeriodDlg : public plat::Window {
public:
    enum { IDD = 706 };
    CAttSchedulingPeriodDlg();
};
