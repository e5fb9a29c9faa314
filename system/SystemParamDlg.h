#pragma once
// Platform settings page (page code 802000).
// Reached through TSingleton<CSystemParamDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CSystemParamDlg : public plat::Window, public TSingleton<CSystemParamDlg> {
public:
    enum { IDD = 730 };
    CSystemParamDlg();
};
