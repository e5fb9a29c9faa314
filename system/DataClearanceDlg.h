#pragma once
// Data clearance page (page code 803000).
// Reached through TSingleton<CDataClearanceDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CDataClearanceDlg : public plat::Window, public TSingleton<CDataClearanceDlg> {
public:
    enum { IDD = 679 };
    CDataClearanceDlg();
};
