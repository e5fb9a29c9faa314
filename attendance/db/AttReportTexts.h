#pragma once
// The fixed texts the attendance computation writes into the report tables, and the duration text
// written beside them. They are the reports' own words, never translated (no language keys): a
// table from key to the text written, in UTF-8. The database object answers its status-text
// look-ups from the same table; the computation takes them, in ANSI, from AttReportTexts.
#include <cstdint>
#include <string>

struct AttStatusTextEntry {
    const char* key;
    const char* value;  // nullptr: the key itself
};
// The entries in the order they are filled.
extern const AttStatusTextEntry kAttStatusTexts[25];

// The texts of the table as the computation writes them (ANSI).
struct AttReportTexts {
    std::string checkIn, checkOut;                    // "%s签到", "%s签退" with the period's name
    std::string normal, duplicate, unscheduled, leftover, overtimeRecord;
    std::string overtimeIn, overtimeInLate, overtimeOut, overtimeOutEarly, overtimeMet, overtimeNotMet;
    std::string gracedLate, gracedEarly;              // lateness / early leave within the grace
    std::string defaultLate, defaultEarly;            // "%d" minutes of a missing check-in / check-out
    std::string noPunches, noCheckIn, noCheckOut;
    std::string lateDetail, earlyDetail;              // "%s" duration
    std::string gapDetail;                            // "%d" gaps, "%s-%s" the first one
    std::string reversed;  // remark of a period whose end lies before its start (not in the table)

    // Made once from the table; safe to use from any thread.
    static const AttReportTexts& Fixed();
};

// "%02lld:%02lld:%02lld" of hours, minutes and seconds, or "%02lld:%02lld" when the seconds are 0.
std::string FormatAttDuration(int64_t seconds);
