#pragma once
// Supplement page (page code 708000).
// Reached through TSingleton<CAttSupplementNew>::GetInstance; created once by the main window as a hidden child.
#include "attendance/db/AttDate.h"
#include "platform/win/Window.h"

class CAttSupplementNew : public plat::Window {
public:
    enum { IDD = 715 };
    CAttSupplementNew();

    // Puts both dates into the page's two date boxes and redraws them.
    void SetDateRange(AttTime start, AttTime end);
    AttTime m_tStart = 0;
    AttTime m_tEnd = 0;
};
