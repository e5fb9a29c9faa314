#pragma once
// Person page (page code 402000).
// Reached through TSingleton<CPersonInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CPersonInfoMngDlg : public plat::Window, public TSingleton<CPersonInfoMngDlg> {
public:
    enum { IDD = 215 };
    CPersonInfoMngDlg();
};
