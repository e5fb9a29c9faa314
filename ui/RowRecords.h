#pragma once
// Records the row view shows. Pages fill them in their row callbacks from the controllers' records;
// texts are NUL-terminated ANSI in fixed fields (read bounded, a full field without NUL is still safe).
#include <cstdint>

#pragma pack(push, 1)
// A date and time as the terminals and the stores keep it.
struct _stDateTime {
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
    uint8_t byWeekday;  // 0 = Sunday; filled only when a terminal's clock is set
    uint8_t byHour;
    uint8_t byMinute;
    uint8_t bySecond;
};
#pragma pack(pop)
static_assert(sizeof(_stDateTime) == 8);

// Platform settings row (only dwbTEnable is read by the row view).
struct _stSysParam {
    int dwLanguage;
    int dwIDCardReader;
    int dwbTEnable;
    int dwFPInterface;
};

// A terminal found by discovery, with the result of a centre push.
struct _stDiscoveryItem {
    char szName[64];
    char szIP[32];
    char szMac[32];
    int nPushResult;
    int nListPos;
};
