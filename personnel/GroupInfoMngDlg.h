#pragma once
// Department page (page code 401000).
// Reached through TSingleton<CGroupInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CGroupInfoMngDlg : public plat::Window, public TSingleton<CGroupInfoMngDlg> {
public:
    enum { IDD = 187 };
    CGroupInfoMngDlg();
};
