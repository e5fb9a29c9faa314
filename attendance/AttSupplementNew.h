#pragma once
// Supplement page (page code 708000).
// Reached through TSingleton<CAttSupplementNew>::GetInstance; created once by the main window as a hidden child.
#include "attendance/AttDateRangePage.h"

class CAttSupplementNew : public att::DateRangePage {
public:
    enum { IDD = 715 };
    CAttSupplementNew();
};
