#pragma once
// The one calendar of the program: proleptic Gregorian dates as plain numbers, with no time zone,
// no locale and no clock. The store, the calendar pop-up, the attendance dates and the terminal
// jobs all count days here. Thread-safe (no state).
#include <cstdint>
#include <string_view>

namespace plat {

struct Date {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    bool operator==(const Date&) const = default;
};

bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// A month 1..12 and a day that exists in that month.
bool IsValidDate(int year, int month, int day);
// A date written YYYY-MM-DD (four, two and two digits, nothing around them) that is a day of the
// calendar; false for any other text (2024-2-1, 2024-02-30), out then unchanged.
bool ReadIsoDate(std::string_view text, Date& out);

// Days since 1970-01-01 (negative before it). The month must be 1..12; a day beyond the month's
// end counts on into the next month (2020-02-30 is 2020-03-01).
int64_t DaysFromCivil(int year, int month, int day);
Date CivilFromDays(int64_t days);

// 0 = Sunday, 1 = Monday ... 6 = Saturday. The month must be 1..12.
int Weekday(int year, int month, int day);
int Weekday(int64_t days);

// The date n days later (earlier for a negative n).
Date AddDays(const Date& date, int64_t n);

}  // namespace plat
