/*
 * Checks the calendar arithmetic against fixed dates and against itself. Tables pin month lengths,
 * weekdays and day offsets to known answers, while a walk through 801 years holds DaysFromCivil,
 * CivilFromDays and Weekday to one running count. That walk takes its month ends from DaysInMonth,
 * so a wrong length there breaks the count too.
 */
#include <gtest/gtest.h>

#include "platform/win/Calendar.h"

using namespace plat;

TEST(Calendar, MonthLengthsAndLeapYears)
{
    struct Case {
        // Century years are leap only when 400 divides them, so 2000 has 29 days in February but
        // 1900 and 2100 have 28. Months 0 and 13 give length 0.
        int year, month, days;
    } cases[] = {{2000, 2, 29}, {2024, 2, 29}, {1900, 2, 28}, {2023, 2, 28}, {2100, 2, 28},
                 {2023, 4, 30}, {2023, 12, 31}, {2023, 0, 0},  {2023, 13, 0}};
    for (const Case& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_TRUE(IsValidDate(2024, 2, 29));
    EXPECT_FALSE(IsValidDate(2023, 2, 29));
    EXPECT_FALSE(IsValidDate(2023, 4, 31));
    EXPECT_FALSE(IsValidDate(2023, 1, 0));
}

TEST(Calendar, DayNumbersRoundTripAndStepByOne)
{
    // Every day of 1600..2400 (four leap centuries, negative numbers before 1970): the numbers are
    // consecutive, each one maps back to its date, and the weekday advances by one.
    int64_t n = DaysFromCivil(1600, 1, 1);
    // The start comes from the function under test, so the walk proves only the steps; the fixed
    // dates of the next test pin the weekday itself, with Sunday as 0.
    int weekday = Weekday(n);
    for (int y = 1600; y <= 2400; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d, ++n) {
                ASSERT_EQ(DaysFromCivil(y, m, d), n) << y << "-" << m << "-" << d;
                ASSERT_EQ(CivilFromDays(n), (Date{y, m, d}));
                ASSERT_EQ(Weekday(n), weekday);
                weekday = (weekday + 1) % 7;
            }
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(2020, 2, 30), DaysFromCivil(2020, 3, 1));  // a day past the month's end rolls on
}

TEST(Calendar, WeekdaysAndAddingDays)
{
    struct Weekdays {
        int y, m, d, weekday;
    } weekdays[] = {{2024, 1, 1, 1}, {2024, 1, 7, 0}, {2000, 2, 29, 2}, {1969, 12, 31, 3}, {1, 1, 1, 1}, {9999, 12, 31, 5}};
    for (const Weekdays& w : weekdays) EXPECT_EQ(Weekday(w.y, w.m, w.d), w.weekday) << w.y << "-" << w.m << "-" << w.d;

    struct Adds {
        Date from;
        int64_t n;
        Date to;
    } adds[] = {
        {{2023, 2, 28}, 1, {2023, 3, 1}},   {{2024, 2, 28}, 1, {2024, 2, 29}}, {{2024, 12, 31}, 1, {2025, 1, 1}},
        {{2024, 3, 1}, -1, {2024, 2, 29}},  {{1970, 1, 1}, -1, {1969, 12, 31}}, {{2020, 1, 31}, 366, {2021, 1, 31}},
    };
    for (const Adds& a : adds) EXPECT_EQ(AddDays(a.from, a.n), a.to) << a.from.year << "-" << a.from.month << "-" << a.from.day;
}
