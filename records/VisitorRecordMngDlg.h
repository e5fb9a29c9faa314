#pragma once
// Visitor-record page (page code 502000): the visitors' passes, as the pass-record page shows the
// staff's (records/RecordListPage.h).
// Reached through TSingleton<CVisitorRecordMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Singleton.h"
#include "records/RecordListPage.h"
#include "records/core/VisitorRecordMngControl.h"

class CVisitorRecordMngDlg : public records::RecordListPage<CVisitorRecordMngDlg>,
                             public TSingleton<CVisitorRecordMngDlg> {
public:
    enum { IDD = 387 };
    CVisitorRecordMngDlg();
};
