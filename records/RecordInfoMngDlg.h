#pragma once
// Pass-record page (page code 501000).
// Reached through TSingleton<CRecordInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"

class CRecordInfoMngDlg : public plat::Window, public TSingleton<CRecordInfoMngDlg> {
public:
    enum { IDD = 286 };
    CRecordInfoMngDlg();
    // Takes a newly saved settings row: the temperature switch shows or hides the temperature
    // search condition and column at once.
    void ApplySysParam(const _stSysParam& param);
};
