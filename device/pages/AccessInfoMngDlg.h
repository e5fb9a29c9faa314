#pragma once
// Entrance and exit type page (page code 303000).
// Reached through TSingleton<CAccessInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CAccessInfoMngDlg : public plat::Window, public TSingleton<CAccessInfoMngDlg> {
public:
    enum { IDD = 179 };
    CAccessInfoMngDlg();
};
