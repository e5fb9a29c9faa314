/*
 * Checks dates and turns them into a day count from 1970-01-01 and back, with integer arithmetic
 * alone. Text is accepted only once its shape, its digits and the month's length have been
 * checked. Weekdays and date shifts go through the count, so AddDays needs no handling of month or
 * year ends.
 */
#include "platform/win/Calendar.h"

namespace plat {

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 100 != 0 && year % 4 == 0); }

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) { return day >= 1 && day <= DaysInMonth(year, month); }

bool ReadIsoDate(std::string_view text, Date& out)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    auto number = [&text](size_t from, size_t to, int& value) {
        value = 0;
        for (size_t i = from; i < to; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 7, month) || !number(8, 10, day) || !IsValidDate(year, month, day)) return false;
    out = Date{year, month, day};
    return true;
}

// Counting in 400-year eras from 0000-03-01, so that the leap day ends a year and every division
// below works on whole eras (valid for negative years too).
int64_t DaysFromCivil(int year, int month, int day)
{
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are shifted first: y = -1 gives era -1
    // and yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March counts as month 0; (153 * m + 2) / 5 is the days before month m: 31 for April, 61 for
    // May.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date CivilFromDays(int64_t days)
{
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Taking the leap days out first keeps a leap day in its own year: doe 1460 gives 1459 / 365 =
    // 3, not 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Date d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
    return d;
}

// The remainder lies in -6..6, so adding 11 (4 + 7) keeps it positive: day -1 gives 3, a
// Wednesday.
int Weekday(int64_t days)
{
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 11) % 7);
}

int Weekday(int year, int month, int day) { return Weekday(DaysFromCivil(year, month, day)); }

Date AddDays(const Date& date, int64_t n) { return CivilFromDays(DaysFromCivil(date.year, date.month, date.day) + n); }

}  // namespace plat
