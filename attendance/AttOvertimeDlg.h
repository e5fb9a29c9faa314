#pragma once
// Overtime page (page code 709000).
// Reached through TSingleton<CAttOvertimeDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Window.h"

class CAttOvertimeDlg : public plat::Window {
public:
    enum { IDD = 741 };
    CAttOvertimeDlg();
};
