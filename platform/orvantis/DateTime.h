#pragma once
// The date and date-time records of the terminal library, on their own so that code which only shows
// or stores a time (the row records of the list pages) need not see the whole wire format.
#include <cstdint>

#pragma pack(push, 1)

struct _stDate {
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
};

struct _stDateTime {
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
    uint8_t byWeek;  // 0 = Sunday; filled only when a terminal's clock is set
    uint8_t byHour;
    uint8_t byMinute;
    uint8_t bySecond;
};

#pragma pack(pop)
