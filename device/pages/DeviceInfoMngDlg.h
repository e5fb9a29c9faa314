#pragma once
// LAN terminal page (page code 302000).
// Reached through TSingleton<CDeviceInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CDeviceInfoMngDlg : public plat::Window, public TSingleton<CDeviceInfoMngDlg> {
public:
    enum { IDD = 193 };
    CDeviceInfoMngDlg();
};
