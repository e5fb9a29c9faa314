#pragma once
// Pass-record controller.
#include "platform/win/Singleton.h"

class CRecordInfoMngControl : public TSingleton<CRecordInfoMngControl> {
public:
    // After a window restore: calls the page's card callback again for every filled record card of the current page.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far
};
