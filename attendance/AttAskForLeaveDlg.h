#pragma once
// Leave page (page code 707000).
// Reached through TSingleton<CAttAskForLeaveDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/db/AttDate.h"
#include "platform/win/Window.h"

class CAttAskForLeaveDlg : public plat::Window {
public:
    enum { IDD = 714 };
    CAttAskForLeaveDlg();

    // Puts both dates into the page's two date boxes and redraws them.
    void SetDateRange(AttTime start, AttTime end);
    AttTime m_tStart = 0;
    AttTime m_tEnd = 0;
};
