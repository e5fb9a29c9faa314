#pragma once
// Records the row view shows. Pages fill them in their row callbacks from the controllers' records;
// texts are NUL-terminated ANSI in fixed fields (read bounded, a full field without NUL is still safe).
#include "platform/orvantis/OrvantisTypes.h"  // _stDateTime, _stDiscoveryItem
#include "store/DataBaseOperation.h"          // _stSysParam
