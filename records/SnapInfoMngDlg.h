#pragma once
// Snapshot page (page code 503000).
// Reached through TSingleton<CSnapInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"

class CSnapInfoMngDlg : public plat::Window, public TSingleton<CSnapInfoMngDlg> {
public:
    enum { IDD = 305 };
    CSnapInfoMngDlg();
    // Takes a newly saved settings row: the temperature switch shows or hides the temperature
    // search condition and column at once.
    void ApplySysParam(const _stSysParam& param);
};
