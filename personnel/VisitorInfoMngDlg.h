#pragma once
// Visitor page (page code 403000).
// Reached through TSingleton<CVisitorInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CVisitorInfoMngDlg : public plat::Window, public TSingleton<CVisitorInfoMngDlg> {
public:
    enum { IDD = 360 };
    CVisitorInfoMngDlg();
};
