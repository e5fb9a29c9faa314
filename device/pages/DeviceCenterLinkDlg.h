#pragma once
// Centre-link terminal page (page code 301000).
// Reached through TSingleton<CDeviceCenterLinkDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CDeviceCenterLinkDlg : public plat::Window, public TSingleton<CDeviceCenterLinkDlg> {
public:
    enum { IDD = 675 };
    CDeviceCenterLinkDlg();
};
