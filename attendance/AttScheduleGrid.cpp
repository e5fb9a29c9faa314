#include "attendance/AttScheduleGrid.h"

#include "attendance/db/AttCompute.h"
#include "attendance/db/AttDate.h"

bool PlanHourBand(const std::string& startTime, const std::string& endTime, AttHourBand& out)
{
    int start = 0, end = 0;
    if (!TryParseAttTimeOfDay(startTime, start) || !TryParseAttTimeOfDay(endTime, end)) return false;
    out = {};
    out.startHour = start / 3600;
    out.startText = FormatHoursMinutes(start);
    out.endText = FormatHoursMinutes(end);
    const int startMinute = start / 60;
    int endMinute = end / 60;
    if (endMinute == 0) endMinute = 24 * 60;  // ends at midnight: the end of the day
    // The last hour the period covers: the hour it ends in, or the one before on a full hour.
    const int lastHour = endMinute % 60 ? endMinute / 60 : endMinute / 60 - 1;
    out.endHour = lastHour;
    if (endMinute >= startMinute) {
        for (int h = out.startHour; h <= lastHour; ++h) out.hours.push_back(h);
        if (out.hours.empty()) out.hours.push_back(out.startHour);  // a period of no length marks its hour
        if (endMinute == startMinute) out.endHour = out.startHour;
        return true;
    }
    // Past midnight: to the end of this row, then on from hour 0.
    for (int h = out.startHour; h <= 23; ++h) out.hours.push_back(h);
    for (int h = 0; h <= lastHour; ++h) out.hours.push_back(h);
    return true;
}
