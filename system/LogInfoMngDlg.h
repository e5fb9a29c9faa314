#pragma once
// System-log page (page code 804000).
// Reached through TSingleton<CLogInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CLogInfoMngDlg : public plat::Window, public TSingleton<CLogInfoMngDlg> {
public:
    enum { IDD = 307 };
    CLogInfoMngDlg();
};
