#pragma once
// How one time period is drawn on the personnel scheduling calendar: one row per date, one column
// per hour of the day, the column titled h standing for h:00 to h+1:00 (titles "0" to "23"). The
// period's hours get its colour; its start text "hh:mm" stands in its first hour, its end text in
// the hour it ends in (the hour before, when it ends on the full hour), so a period within one hour
// shows only its end. An end of 00:00 is the end of the day. A period that ends before it starts
// runs past midnight: it is drawn to the end of the row and goes on from hour 0 of the same row.
// Nothing is ever drawn outside the hour columns. Pure functions: no widgets.
#include <string>
#include <vector>

struct AttHourBand {
    std::vector<int> hours;  // hours 0..23 that take the colour, in drawing order
    int startHour = -1, endHour = -1;
    std::string startText, endText;  // "hh:mm"; the end text is written after the start text
};

// False (nothing to draw) when either time is not "hh:mm:ss" of a real time of day.
bool PlanHourBand(const std::string& startTime, const std::string& endTime, AttHourBand& out);
