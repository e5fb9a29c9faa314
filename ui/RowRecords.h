#pragma once
// Records the row view shows. Pages fill them in their row callbacks from the controllers' records;
// texts are NUL-terminated ANSI in fixed fields (read bounded, a full field without NUL is still safe).
#include "platform/orvantis/OrvantisTypes.h"  // _stDateTime, _stDiscoveryItem

// Platform settings row (only dwbTEnable is read by the row view).
struct _stSysParam {
    int dwLanguage;
    int dwIDCardReader;
    int dwbTEnable;
    int dwFPInterface;
};
