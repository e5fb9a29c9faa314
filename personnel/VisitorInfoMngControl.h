#pragma once
// Visitor list controller: the save of a visitor (personnel/PersonSave.h).
#include "personnel/PersonSave.h"
#include "platform/win/Singleton.h"

class CVisitorInfoMngControl : public personnel::PersonSaver, public TSingleton<CVisitorInfoMngControl> {
public:
    CVisitorInfoMngControl() : PersonSaver(personnel::SaveKind::Visitor) {}

    // After a window restore: calls the visitor page's card callback again for every filled card of the current page.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far
};
