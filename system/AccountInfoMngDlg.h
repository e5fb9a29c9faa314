#pragma once
// Platform account page (page code 801000).
// Reached through TSingleton<CAccountInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CAccountInfoMngDlg : public plat::Window, public TSingleton<CAccountInfoMngDlg> {
public:
    enum { IDD = 572 };
    CAccountInfoMngDlg();
};
