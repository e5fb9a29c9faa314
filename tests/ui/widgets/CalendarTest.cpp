/*
 * Checks the calendar's date arithmetic, its day grid, its handling of clicks and the pop-up
 * widget. The first three tests pass plain numbers to free functions; ClickCalendar changes the
 * view it is given in place and reports separately whether a date was picked. The last test clicks
 * on a real pop-up, whose callback writes to the file-wide g_picked, so that record is cleared
 * before use. The provider of today's date is static and is set back to null at the end.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "Helpers.h"
#include "ui/widgets/Calendar.h"

using namespace widgets;

TEST(Calendar, MonthLengthsAndWeekdays)
{
    // A century year is a leap year only when 400 divides it: 2000 has 29 days in February, 1900
    // has 28.
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // Weekdays run from 1 for Monday to 7 for Sunday, so a Sunday is never 0. The rows for the
    // years 1 and 9999 are the ends of the range the calendar can show.
    struct Case {
        int d, m, y, weekday;
    } cases[] = {{1, 1, 2024, 1}, {31, 12, 2023, 7}, {7, 1, 2024, 7}, {29, 2, 2000, 2},
                 {1, 1, 1, 1},    {31, 12, 9999, 5}, {1, 3, 1900, 4}};
    for (const auto& c : cases) EXPECT_EQ(GetWeekdayOfDate(c.d, c.m, c.y), c.weekday) << c.y << "-" << c.m << "-" << c.d;
}

TEST(Calendar, DayGridAroundTheMonth)
{
    // December 2024 starts on a Sunday: six grey November days, the 30th and 31st in row 5.
    EXPECT_EQ(GetWeekdayOfDate(1, 12, 2024), 7);
    // The arguments are year, month, column, row, with Monday in column 0. A month starting on a
    // Sunday therefore has its first day in column 6 of row 0.
    CellDate first = DayCellDate(2024, 12, 6, 0);
    EXPECT_TRUE(first.current);
    EXPECT_EQ(first.day, 1);
    CellDate before = DayCellDate(2024, 12, 0, 0);
    EXPECT_FALSE(before.current);
    EXPECT_EQ(before.month, 11);
    EXPECT_EQ(before.day, 25);
    // Row 5, column 0 lies 35 days after the grid's first cell: 25 November plus 35 days is 30
    // December.
    EXPECT_EQ(DayCellDate(2024, 12, 0, 5).day, 30);
    EXPECT_EQ(DayCellDate(2024, 12, 1, 5).day, 31);
    CellDate after = DayCellDate(2024, 12, 2, 5);
    EXPECT_EQ(after.year, 2025);
    EXPECT_EQ(after.month, 1);
    EXPECT_EQ(after.day, 1);
}

TEST(Calendar, ClickTable)
{
    // A view is written as level, year, month, day; level 1 shows days, 2 months and 3 a decade.
    // Day columns are 30 pixels apart and rows 20: x 78 is two columns right of x 18, and y 155 is
    // five rows below y 55. Picking a grey day also moves the view to that day's month.
    struct Case {
        CalendarView start;
        int x, y;
        CalendarView want;
        bool pick;
    } cases[] = {
        {{1, 2025, 1, 5}, 18, 55, {1, 2024, 12, 30}, true},    // grey day of December before 1 January
        {{1, 2024, 12, 5}, 78, 155, {1, 2025, 1, 1}, true},    // grey day after 31 December
        {{1, 2024, 3, 5}, 48, 75, {1, 2024, 3, 5}, true},      // 5 March 2024 (a Tuesday, row 1)
        {{1, 2024, 3, 5}, 10, 15, {1, 2024, 2, 5}, false},     // "<"
        {{1, 2024, 12, 5}, 200, 15, {1, 2025, 1, 5}, false},   // ">" across the year end
        {{1, 2024, 3, 5}, 100, 15, {2, 2024, 3, 5}, false},    // title climbs
        {{2, 2024, 3, 5}, 100, 15, {3, 2024, 3, 5}, false},
        {{3, 2024, 3, 5}, 30, 55, {2, 2019, 3, 5}, false},     // first decade cell: 2019
        {{3, 2024, 3, 5}, 180, 135, {2, 2030, 3, 5}, false},   // last decade cell: 2030
        {{3, 2024, 3, 5}, 100, 15, {3, 2024, 3, 5}, false},    // the decade title does nothing
        {{2, 2019, 3, 5}, 130, 55, {1, 2019, 3, 5}, false},    // month cell March
        {{2, 2019, 3, 5}, 180, 135, {1, 2019, 12, 5}, false},  // month cell December
        {{2, 2019, 7, 5}, 100, 175, {2, 2023, 6, 15}, true},   // today from the month view keeps the view
        {{1, 2024, 3, 5}, 29, 55, {1, 2024, 3, 5}, false},     // gap between columns
        {{1, 2024, 3, 5}, 100, 45, {1, 2024, 3, 5}, false},    // weekday header
        {{2, 2024, 3, 5}, 48, 58, {2, 2024, 3, 5}, false},     // between month cells
        // Bounded to the years 1 to 9999.
        {{1, 1, 1, 5}, 10, 15, {1, 1, 1, 5}, false},
        {{1, 9999, 12, 5}, 200, 15, {1, 9999, 12, 5}, false},
        {{3, 5, 1, 5}, 30, 55, {3, 5, 1, 5}, false},           // year 0 cell
        {{3, 9995, 1, 5}, 200, 15, {3, 9995, 1, 5}, false},
        {{2, 1, 1, 5}, 10, 15, {2, 1, 1, 5}, false},
    };
    for (const auto& c : cases) {
        CalendarView v = c.start;
        // The last three arguments stand for today, so the "today" case must land on 15 June 2023
        // whatever the clock says.
        CalendarClick r = ClickCalendar(v, c.x, c.y, 2023, 6, 15);
        EXPECT_EQ(r.pick, c.pick) << c.x << "," << c.y << " view " << c.start.view;
        EXPECT_EQ(v.view, c.want.view) << c.x << "," << c.y;
        EXPECT_EQ(v.year, c.want.year) << c.x << "," << c.y;
        EXPECT_EQ(v.month, c.want.month) << c.x << "," << c.y;
        EXPECT_EQ(v.day, c.want.day) << c.x << "," << c.y;
    }
}

namespace {
struct Picked {
    CYearMonthDayInfo* sender = nullptr;
    int y = 0, m = 0, d = 0, calls = 0;
} g_picked;
// The old count is read while the new record is being built, before the assignment replaces it, so
// calls keeps adding up.
void OnPicked(CYearMonthDayInfo* s, int y, int m, int d) { g_picked = {s, y, m, d, g_picked.calls + 1}; }
}  // namespace

TEST(Calendar, PopUpPicksHidesAndKeepsItsView)
{
    CYearMonthDayInfo::SetTodayProvider([](int* y, int* m, int* d) { *y = 2024, *m = 3, *d = 9; });
    QWidget owner;
    owner.setGeometry(100, 100, 500, 400);
    owner.show();
    g_picked = {};
    // Declared after owner and so destroyed before it; a parent that went first would delete a
    // child that lives on the stack.
    CYearMonthDayInfo cal(&owner);
    cal.SetDate(2024, 3, 9);
    cal.SetMarked(2024, 3);
    cal.SetPickCallback(&OnPicked);
    cal.setGeometry(300, 300, 212, 185);
    cal.show();
    QTest::mouseClick(&cal, Qt::LeftButton, {}, QPoint(100, 15));  // month view
    QTest::mouseClick(&cal, Qt::LeftButton, {}, QPoint(100, 175));  // today
    EXPECT_FALSE(cal.isVisible());
    EXPECT_EQ(g_picked.calls, 1);
    EXPECT_EQ(g_picked.sender, &cal);
    EXPECT_EQ(g_picked.d, 9);
    EXPECT_EQ(cal.m_nView, 2);  // the next showing continues in the month view

    cal.show();
    QTest::mouseClick(&owner, Qt::LeftButton, {}, QPoint(5, 5));  // outside: hides, no callback
    EXPECT_FALSE(cal.isVisible());
    EXPECT_EQ(g_picked.calls, 1);

    // grab paints a hidden widget too. The view is still the month view, and y 172 lies in the
    // strip where the click at y 175 chose today.
    QImage shot = cal.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(40, 115, 160));
    EXPECT_EQ(shot.pixel(5, 100), qRgb(1, 62, 92));
    EXPECT_EQ(shot.pixel(45, 172), qRgb(255, 0, 0));
    CYearMonthDayInfo::SetTodayProvider(nullptr);
}
