/*
 * Works out, date by date, what one person is due to work. ParseAttRange bounds the range a caller
 * may ask for; BuildCalendar groups the temporary rows by date, then walks the range and fills
 * each date from those rows, a holiday or the schedule, in that order. It works on what it is
 * handed: the caller reads the rows and takes the holiday spans beforehand.
 */
#include "attendance/mng/AttCalendar.h"

#include <map>

#include "attendance/db/AttCompute.h"

namespace {

constexpr AttTime kDay = 86400;

// The schedule's periods are due on day when the assignment and the schedule both cover it.
bool ScheduleCovers(const _stAttScheduleOverview& p, AttTime day)
{
    // One date that does not parse makes the whole test false, so the schedule then gives no
    // periods at all. Both end dates count as covered.
    AttTime a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    return TryParseAttDate(p.USER_RUN_STARTDATE.c_str(), a1) && TryParseAttDate(p.USER_RUN_ENDDATE.c_str(), a2) &&
           TryParseAttDate(p.NUM_RUN_STARTDATE.c_str(), s1) && TryParseAttDate(p.NUM_RUN_ENDDATE.c_str(), s2) &&
           a1 <= day && day <= a2 && s1 <= day && day <= s2;
}

// A date's temporary rows as the computation reads them: a row without a period frees the date.
void AppendTempDay(const std::vector<_stAttUserTempSchView>& rows, std::vector<_stAttCalendarEntry>& out)
{
    // A row without a period outweighs the others wherever it stands: of the rows A, none, B only
    // the one without a period is put out.
    for (const auto& r : rows)
        if (r.SCHCLASSUID.empty()) {
            out.push_back(r);
            return;
        }
    out.insert(out.end(), rows.begin(), rows.end());
}

}  // namespace

bool ParseAttRange(const char* start, const char* end, AttTime& first, AttTime& last)
{
    AttTime a = 0, b = 0;
    // Real dates from 1970 on only.
    if (!TryParseAttDate(start, a, 1970, true) || !TryParseAttDate(end, b, 1970, true)) return false;
    // Both ends belong to the range, so a difference of 3659 days (3660 dates) still passes and
    // 3660 does not.
    if (b > a && (b - a) / kDay >= kAttMaxRangeDays) return false;
    first = a;
    last = b;
    return true;
}

std::vector<_stAttCalendarEntry> BuildCalendar(const AttCalendarInput& in, const AttHolidaySpans& holidays,
                                               const AttCancel* cancel)
{
    std::vector<std::string> tempOrder;  // dates of the temporary rows, in order of first appearance
    std::map<std::string, std::vector<_stAttUserTempSchView>> temp;
    for (const auto& r : in.tempRows) {
        auto& rows = temp[r.ONEDATE];
        if (rows.empty()) tempOrder.push_back(r.ONEDATE);
        rows.push_back(r);
    }

    std::vector<_stAttCalendarEntry> out;
    const int units = in.person.UNITS;
    if (units != kAttUnitWeek && units != kAttUnitMonth) {
        for (const auto& date : tempOrder) AppendTempDay(temp[date], out);
        return out;
    }
    for (AttTime day = in.first; day <= in.last; day += kDay) {
        if (cancel && cancel->load()) break;
        _stAttCalendarEntry free;
        free.ONEDATE = FormatAttDate(day);
        if (auto it = temp.find(free.ONEDATE); it != temp.end()) {
            AppendTempDay(it->second, out);
            continue;
        }
        const size_t before = out.size();
        if (!holidays.Covers(day) && ScheduleCovers(in.person, day)) {
            const int number = ScheduleDayNumber(units, in.person.CYLE, day);
            for (const auto& row : in.dayRows)
                if (row.DAYS == number)
                    out.push_back({"", free.ONEDATE, row.SCHCLASSUID, row.STARTTIME, row.ENDTIME, row.COLOR});
        }
        // Nothing was added for a holiday, a day outside the schedule or a day number without
        // rows: the date still gets its one free entry.
        if (out.size() == before) out.push_back(free);
    }
    return out;
}
