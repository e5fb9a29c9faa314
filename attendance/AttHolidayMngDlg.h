#pragma once
// Holiday page (page code 702000).
// Reached through TSingleton<CAttHolidayMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Window.h"

class CAttHolidayMngDlg : public plat::Window {
public:
    enum { IDD = 705 };
    CAttHolidayMngDlg();
};
