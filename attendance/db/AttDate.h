#pragma once
// Attendance dates and times. A calendar time is a count of civil seconds since 1970-01-01 00:00:00
// of the wall clock (no time zone, no daylight saving), so that date arithmetic and "advance by one
// day" give the same answers on every machine. Texts use the C locale.
#include <cstdint>
#include <stdexcept>
#include <string>

using AttTime = int64_t;

// The first year the attendance dates accept.
constexpr int kAttFirstYear = 1900;

// "%d-%d-%d" (year, month, day) -> that day at 00:00:00. Year >= 1900, month 1..12, day 1..31; a day past
// its month's end runs on (2020-02-30 is 2020-03-01). Throws std::invalid_argument.
AttTime ParseAttDate(const char* text);
// "%d:%d:%d" -> 2000-01-01 at that time of day (hours 0..23, minutes and seconds 0..59).
AttTime ParseAttTime(const char* text);
// "%d-%d-%d %d:%d:%d" (any white space between date and time) -> that date and time.
AttTime ParseAttDateTime(const char* text);
// The same checks without throwing: false when the text fails them (out is then unchanged). A
// caller with a later first year passes it; realDateOnly also refuses a day past its month's end.
bool TryParseAttDate(const char* text, AttTime& out, int firstYear = kAttFirstYear, bool realDateOnly = false);
bool TryParseAttDateTime(const char* text, AttTime& out);

// Field conversions of a calendar time.
struct AttCivil {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int weekday = 0;  // 0 Sunday .. 6 Saturday
};
AttTime MakeAttTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
AttCivil SplitAttTime(AttTime t);

// "%04d-%02d-%02d" of the date; a negative time gives "0000-00-00".
std::string FormatAttDate(AttTime t);
// "%04d-%02d-%02d %02d:%02d:%02d".
std::string FormatAttDateTime(AttTime t);
// "%02d:%02d" of seconds / 3600 and (seconds mod 3600) / 60.
std::string FormatHoursMinutes(int seconds);
// The language text of a weekday: 0 and 7 Sunday, 1 Monday .. 6 Saturday, anything else "NULL".
std::string GetWeekdayName(int day);

// The attendance date range shared by the attendance pages, kept in Config/timeConfig.ini.
extern AttTime g_AttStartDate;
extern AttTime g_AttEndDate;
// Reads both dates; a missing key reads "2019-01-01", and so does (with a system-log line) a
// stored date that is malformed.
void LoadAttDateRange();
void SaveAttDateRange(AttTime start, AttTime end);
