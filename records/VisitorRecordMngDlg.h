#pragma once
// Visitor-record page (page code 502000).
// Reached through TSingleton<CVisitorRecordMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"

class CVisitorRecordMngDlg : public plat::Window, public TSingleton<CVisitorRecordMngDlg> {
public:
    enum { IDD = 387 };
    CVisitorRecordMngDlg();
    // Takes a newly saved settings row: the temperature switch shows or hides the temperature
    // search condition and column at once.
    void ApplySysParam(const _stSysParam& param);
};
