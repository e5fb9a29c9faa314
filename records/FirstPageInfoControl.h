#pragma once
// Home-page controller.
#include "platform/win/Singleton.h"

class CFirstPageInfoControl : public TSingleton<CFirstPageInfoControl> {
public:
    // After a window restore: calls the home page's pass-panel callback again for every last-pass slot.
    void RefreshPassPanels();
    int m_nRefreshCalls = 0;  // calls so far
    // After a department was added or deleted: rereads the department panel (the panel comes with the
    // home page).
    void ReloadGroups();
    int m_nReloadGroupsCalls = 0;  // calls so far
};
