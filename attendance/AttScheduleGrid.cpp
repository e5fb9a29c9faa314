#include "attendance/AttScheduleGrid.h"

#include <cstdio>

namespace {
bool ReadTime(const std::string& text, int& hour, int& minute)
{
    int h = -1, m = -1, s = -1;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3) return false;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    hour = h;
    minute = m;
    return true;
}

std::string HoursMinutes(int hour, int minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}
}  // namespace

bool PlanHourBand(const std::string& startTime, const std::string& endTime, AttHourBand& out)
{
    int sh = 0, sm = 0, eh = 0, em = 0;
    if (!ReadTime(startTime, sh, sm) || !ReadTime(endTime, eh, em)) return false;
    out = {};
    out.startHour = sh;
    out.startText = HoursMinutes(sh, sm);
    out.endText = HoursMinutes(eh, em);
    const int start = sh * 60 + sm;
    int end = eh * 60 + em;
    if (end == 0) end = 24 * 60;  // ends at midnight: the end of the day
    // The last hour the period covers: the hour it ends in, or the one before on a full hour.
    const int lastHour = em > 0 ? eh : (eh == 0 ? 23 : eh - 1);
    out.endHour = lastHour;
    if (end >= start) {
        for (int h = sh; h <= lastHour; ++h) out.hours.push_back(h);
        if (out.hours.empty()) out.hours.push_back(sh);  // a period of no length marks its hour
        if (end == start) out.endHour = sh;
        return true;
    }
    // Past midnight: to the end of this row, then on from hour 0.
    for (int h = sh; h <= 23; ++h) out.hours.push_back(h);
    for (int h = 0; h <= lastHour; ++h) out.hours.push_back(h);
    return true;
}

AttRgb AttRgbOf(uint32_t color)
{
    return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF)};
}

AttRgb AttInverseRgb(uint32_t color)
{
    const AttRgb c = AttRgbOf(color);
    return {255 - c.r, 255 - c.g, 255 - c.b};
}
