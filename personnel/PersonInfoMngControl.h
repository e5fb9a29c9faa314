#pragma once
// Person list controller.
#include "platform/win/Singleton.h"

class CPersonInfoMngControl : public TSingleton<CPersonInfoMngControl> {
public:
    // After a window restore: calls the person page's card callback again for every filled card of the current page.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far
};
