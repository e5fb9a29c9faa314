#pragma once
// The personnel scheduling calendar of one person: for every date of a range, the time periods the
// person is due to work. It follows the computation's rules, so the calendar shows what the reports
// will count: the person's temporary rows of a date come first (a row without a period makes the
// date free), then a holiday frees the date, then the assigned schedule gives the periods of the
// date's day number (ScheduleDayNumber: weekday for weekly, day of month for monthly schedules) while
// the date lies inside the assignment and the schedule's own dates.
#include <string>
#include <vector>

#include "attendance/db/AttDate.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttHolidayMng.h"

// One calendar entry; an entry with an empty STARTTIME is a date without periods. Entries built from
// the schedule carry no USERUID.
using _stAttCalendarEntry = _stAttUserTempSchView;

// The longest range a calendar or a clear job walks (about ten years).
constexpr int kAttMaxRangeDays = 3660;

// Reads a "%04d-%02d-%02d" range: both real dates from 1970 on, at most kAttMaxRangeDays long. A
// start after the end is a valid, empty range. False (first and last untouched) otherwise.
bool ParseAttRange(const char* start, const char* end, AttTime& first, AttTime& last);

struct AttCalendarInput {
    AttTime first = 0, last = 0;     // midnights of the first and last date
    _stAttScheduleOverview person;   // UNITS, CYLE and the assignment's and schedule's dates
    std::vector<_stAttNumRunDeil> dayRows;          // of the assigned schedule, in row order
    std::vector<_stAttUserTempSchView> tempRows;    // of the range, in query order
};

// Dates in order, each date's entries in row order. Weekly and monthly schedules give one or more
// entries for every date of the range; any other unit (or no assignment) gives only the dates that
// have temporary rows. A set cancel token ends the walk early (the result is then partial).
std::vector<_stAttCalendarEntry> BuildCalendar(const AttCalendarInput& in, const AttHolidaySpans& holidays,
                                               const AttCancel* cancel = nullptr);
