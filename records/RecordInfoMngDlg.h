#pragma once
// Pass-record page (page code 501000).
// Reached through TSingleton<CRecordInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CRecordInfoMngDlg : public plat::Window, public TSingleton<CRecordInfoMngDlg> {
public:
    enum { IDD = 286 };
    CRecordInfoMngDlg();
};
