#pragma once
// Pass-record page (page code 501000): the staff's passes five cards a page, newest first, searched
// by all, name, door-opening mode, terminal, the advanced search or the epidemic alert, exported
// once a search ran (records/RecordListPage.h, on the list frame).
// Reached through TSingleton<CRecordInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "records/RecordListPage.h"
#include "records/core/RecordInfoMngControl.h"

class CRecordInfoMngDlg : public records::RecordListPage<CRecordInfoMngDlg>, public TSingleton<CRecordInfoMngDlg> {
public:
    enum { IDD = 286 };
    CRecordInfoMngDlg();
};
