/*
 * Narrows plain ints by cast, without range checks, into a zeroed record; DT(2024, 1, 2) gives
 * that day at 00:00:00.
 */
#pragma once
// A terminal date-time record for test rows.
#include <cstdint>

#include "platform/orvantis/OrvantisTypes.h"

inline _stDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    _stDateTime t{};
    t.wYear = static_cast<uint16_t>(y);
    t.byMonth = static_cast<uint8_t>(mo);
    t.byDay = static_cast<uint8_t>(d);
    t.byHour = static_cast<uint8_t>(h);
    t.byMinute = static_cast<uint8_t>(mi);
    t.bySecond = static_cast<uint8_t>(s);
    return t;
}
