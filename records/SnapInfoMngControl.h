#pragma once
// Snapshot controller.
#include "platform/win/Singleton.h"

class CSnapInfoMngControl : public TSingleton<CSnapInfoMngControl> {
public:
    // After a window restore: calls the page's tile callback again for every filled snapshot tile.
    void RefreshPageTiles();
    int m_nRefreshCalls = 0;  // calls so far
};
