#pragma once
// Attendance rules page (page code 701000).
// Reached through TSingleton<CAttRuleMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Window.h"

class CAttRuleMngDlg : public plat::Window {
public:
    enum { IDD = 704 };
    CAttRuleMngDlg();
};
