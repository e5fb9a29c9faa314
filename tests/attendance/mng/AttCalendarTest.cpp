// The personnel scheduling calendar (a pure function) and the ranges the jobs accept.
#include <gtest/gtest.h>

#include "attendance/mng/AttCalendar.h"

namespace {

// A person with a schedule of that unit, assigned and valid over all of 2024.
_stAttScheduleOverview Person(int units, const char* from = "2024-01-01", const char* to = "2024-12-31")
{
    _stAttScheduleOverview p;
    p.USERUID = "U";
    p.UNITS = units;
    p.CYLE = 1;
    p.NUM_OF_RUN_UID = "R";
    p.USER_RUN_STARTDATE = from;
    p.USER_RUN_ENDDATE = to;
    p.NUM_RUN_STARTDATE = "2024-01-01";
    p.NUM_RUN_ENDDATE = "2024-12-31";
    return p;
}

_stAttNumRunDeil Day(int days, const char* period, const char* start, const char* end)
{
    return {"R", days, period, start, end, 0x00FF00};
}

// "date:period" per entry; a date without periods shows as "date:-".
std::vector<std::string> Show(const std::vector<_stAttCalendarEntry>& calendar)
{
    std::vector<std::string> out;
    for (const auto& e : calendar) out.push_back(e.ONEDATE.substr(5) + ":" + (e.STARTTIME.empty() ? "-" : e.SCHCLASSUID));
    return out;
}

std::vector<_stAttCalendarEntry> Build(const char* from, const char* to, _stAttScheduleOverview person,
                                       std::vector<_stAttNumRunDeil> days, std::vector<_stAttUserTempSchView> temp = {},
                                       std::vector<_stAttHoliday> holidays = {})
{
    AttCalendarInput in;
    EXPECT_TRUE(ParseAttRange(from, to, in.first, in.last));
    in.person = std::move(person);
    in.dayRows = std::move(days);
    in.tempRows = std::move(temp);
    return BuildCalendar(in, AttHolidaySpans(holidays));
}

using Dates = std::vector<std::string>;

}  // namespace

TEST(AttCalendar, WeeklyAndMonthlySchedulesByDayNumber)
{
    // 2024-04-01 is a Monday.
    EXPECT_EQ(Show(Build("2024-04-01", "2024-04-03", Person(1),
                         {Day(1, "AM", "08:00:00", "12:00:00"), Day(1, "PM", "13:00:00", "17:00:00"), Day(3, "W", "09:00:00", "10:00:00")})),
              (Dates{"04-01:AM", "04-01:PM", "04-02:-", "04-03:W"}));
    EXPECT_EQ(Show(Build("2024-04-14", "2024-04-16", Person(2), {Day(1, "M1", "08:00:00", "12:00:00"), Day(15, "M15", "08:00:00", "12:00:00")})),
              (Dates{"04-14:-", "04-15:M15", "04-16:-"}));
    EXPECT_EQ(Show(Build("2024-05-01", "2024-05-01", Person(2), {Day(1, "M1", "08:00:00", "12:00:00")})), (Dates{"05-01:M1"}));
}

TEST(AttCalendar, TemporaryRowsThenHolidaysThenTheSchedule)
{
    const std::vector<_stAttNumRunDeil> weekdays = {Day(1, "S", "09:00:00", "18:00:00"), Day(2, "S", "09:00:00", "18:00:00"),
                                                    Day(3, "S", "09:00:00", "18:00:00")};
    const std::vector<_stAttUserTempSchView> temp = {{"U", "2024-04-01", "A", "08:00:00", "10:00:00", 1},
                                                     {"U", "2024-04-01", "B", "14:00:00", "16:00:00", 2},
                                                     {"U", "2024-04-03", "", "", "", 0},
                                                     {"U", "2024-04-03", "C", "08:00:00", "09:00:00", 3}};
    const std::vector<_stAttHoliday> holidays = {{"H", "Holiday", "2024-04-01", "2024-04-02", ""}};
    // Monday: the temporary rows only (the holiday and the schedule give way); Tuesday: the holiday;
    // Wednesday: a temporary row without a period frees the day.
    EXPECT_EQ(Show(Build("2024-04-01", "2024-04-03", Person(1), weekdays, temp, holidays)), (Dates{"04-01:A", "04-01:B", "04-02:-", "04-03:-"}));

    // Without a weekly or monthly schedule only the dates with temporary rows appear.
    for (int units : {-1, 0})
        EXPECT_EQ(Show(Build("2024-04-01", "2024-04-07", Person(units), weekdays, temp)), (Dates{"04-01:A", "04-01:B", "04-03:-"})) << units;
}

TEST(AttCalendar, TheScheduleCountsOnlyInsideTheAssignmentAndItsOwnDates)
{
    // The same days the computation evaluates: 2024-04-01 (Monday) lies before the assignment.
    EXPECT_EQ(Show(Build("2024-04-01", "2024-04-08", Person(1, "2024-04-02", "2024-04-07"), {Day(1, "S", "09:00:00", "18:00:00")})),
              (Dates{"04-01:-", "04-02:-", "04-03:-", "04-04:-", "04-05:-", "04-06:-", "04-07:-", "04-08:-"}));
    _stAttScheduleOverview expired = Person(1);
    expired.NUM_RUN_ENDDATE = "2024-03-31";
    EXPECT_EQ(Show(Build("2024-04-01", "2024-04-01", expired, {Day(1, "S", "09:00:00", "18:00:00")})), (Dates{"04-01:-"}));
    EXPECT_TRUE(Build("2024-04-02", "2024-04-01", Person(1), {Day(1, "S", "09:00:00", "18:00:00")}).empty());
}

TEST(AttCalendar, RangesTheJobsAccept)
{
    struct Case {
        const char *start, *end;
        bool ok;
    } cases[] = {
        {"2024-01-01", "2024-01-31", true},  {"2024-02-01", "2024-01-01", true},  // a start after the end: empty
        {"2024-02-30", "2024-03-01", false}, {"0000-00-00", "2024-01-01", false}, {"1969-12-31", "1970-01-01", false},
        {"2024-01-01", "2034-01-01", true},  {"2024-01-01", "2035-01-01", false}, {"", "2024-01-01", false},
        {"2024-13-01", "2024-12-31", false},
    };
    for (const Case& c : cases) {
        AttTime first = 1, last = 1;
        EXPECT_EQ(ParseAttRange(c.start, c.end, first, last), c.ok) << c.start << " " << c.end;
    }
}
