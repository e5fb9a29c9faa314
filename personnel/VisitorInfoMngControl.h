#pragma once
// Visitor list controller.
#include "platform/win/Singleton.h"

class CVisitorInfoMngControl : public TSingleton<CVisitorInfoMngControl> {
public:
    // After a window restore: calls the visitor page's card callback again for every filled card of the current page.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far
};
