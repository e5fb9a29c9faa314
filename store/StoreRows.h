#pragma once
// Helpers shared by the person, pass-record and snapshot operations: time numbers of the terminal
// date records, and fixed fields to and from column texts. Internal to the store.
#include <string>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"

namespace store {

inline uint32_t DayNO(const _stDate& d) { return ::DayNO(d.wYear, d.byMonth, d.byDay); }
// The stored day number of a birth date: 0 for none (0000-00-00) or one before 1900, which have no
// day number (theirs would wrap to a huge one).
inline uint32_t BirthdayNO(const _stDate& d) { return d.wYear < 1900 ? 0 : ::DayNO(d); }
inline uint32_t MinuteNO(const _stDateTime& t) { return ::MinuteNO(t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute); }
inline uint32_t MinuteNO(const LocalTime& t) { return ::MinuteNO(t.year, t.month, t.day, t.hour, t.minute); }
inline uint32_t SecondNO(const _stDateTime& t)
{
    return ::SecondNO(t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond);
}

// A fixed UTF-8 text field of a record as a value to bind.
template <size_t N>
std::string Field(const char (&field)[N])
{
    return FieldText(field, N);
}

// A column text into a fixed field (UTF-8, cut at a character boundary).
template <size_t N>
void ReadField(char (&field)[N], const std::string& text)
{
    CopyToField(field, N, text, true);
}

}  // namespace store
