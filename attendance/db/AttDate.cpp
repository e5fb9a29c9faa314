/*
 * Turns date and time texts into a count of civil seconds and back, and keeps the attendance
 * pages' shared date range in an ini file. The parsers check the fields that sscanf read and pass
 * them to MakeAttTime; the formatters of dates go back through SplitAttTime. The throwing parsers
 * with a date wrap the Try ones, so both kinds accept the same texts. Loading fills the two global
 * dates, while saving writes the dates it is given and leaves the globals alone.
 */
#include "attendance/db/AttDate.h"

#include <cstdio>

#include "attendance/db/AttLog.h"
#include "platform/text/Language.h"
#include "platform/win/Calendar.h"
#include "platform/win/IniFile.h"
#include "platform/win/ProgramFolder.h"

AttTime g_AttStartDate = 0;
AttTime g_AttEndDate = 0;

namespace {

// A day is checked against 1..31 only: a text such as 2020-02-30 stands for the day it runs on to (2020-03-01), as
// the stored dates have always been read. Callers that take a range from a person ask for real dates only.
bool DateOk(int y, int m, int d, int firstYear = kAttFirstYear, bool realDateOnly = false)
{
    if (y < firstYear || m < 1 || m > 12 || d < 1 || d > 31) return false;
    return !realDateOnly || plat::IsValidDate(y, m, d);
}
// Both 24:00:00 and 23:59:60 are refused: midnight has to be given as 00:00:00 of the next day.
bool TimeOk(int h, int mi, int s) { return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59; }

const char kDefaultDate[] = "2019-01-01";

std::string RangeFile()
{
    plat::MakeDirs(plat::ProgramPath("Config"));
    return plat::ProgramPath("Config/timeConfig.ini");
}

AttTime LoadOneDate(const std::string& file, const char* key)
{
    std::string text = plat::GetProfileString(file, "ATT_TIME_INFO", key, kDefaultDate, 200);
    int y = 0, m = 0, d = 0;
    // Widths in sscanf are upper limits, so "2024-1-5" reads too, while a five-digit year fails
    // because its fifth digit stands where the dash must be.
    if (std::sscanf(text.c_str(), "%04d-%02d-%02d", &y, &m, &d) == 3 && DateOk(y, m, d))
        return MakeAttTime(y, m, d);
    // The file is not corrected here, so the same text is logged at each load until a save
    // replaces it.
    AttLogFailure(LANG_KEY("Attendance date invalid", "SYSTEM LOG"), std::string(key) + "=" + text + " -> " + kDefaultDate);
    return MakeAttTime(2019, 1, 1);
}

}  // namespace

AttTime MakeAttTime(int year, int month, int day, int hour, int minute, int second)
{
    // The fields are not checked here, so they must be in range already. 2000-01-01 08:30:00 is
    // day 10957, giving 946684800 + 30600 = 946715400.
    return plat::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

AttCivil SplitAttTime(AttTime t)
{
    AttCivil c;
    // Rounds down for times before 1970 too, where plain division would round towards zero. For t
    // = -1 this gives day -1 and a rest of 86399, which is 1969-12-31 23:59:59.
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t rest = t - days * 86400;
    const plat::Date date = plat::CivilFromDays(days);
    c.year = date.year;
    c.month = date.month;
    c.day = date.day;
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest % 3600 / 60);
    c.second = static_cast<int>(rest % 60);
    c.weekday = plat::Weekday(days);
    return c;
}

bool TryParseAttDate(const char* text, AttTime& out, int firstYear, bool realDateOnly)
{
    int y = 0, m = 0, d = 0;
    // Text after the third number is not looked at, so "2024-01-05 10:00:00" passes as that day.
    if (!text || std::sscanf(text, "%d-%d-%d", &y, &m, &d) != 3 || !DateOk(y, m, d, firstYear, realDateOnly))
        return false;
    out = MakeAttTime(y, m, d);
    return true;
}

bool TryParseAttDateTime(const char* text, AttTime& out)
{
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six fields are required: a date alone is refused rather than read as midnight.
    if (!text || std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &m, &d, &h, &mi, &s) != 6 || !DateOk(y, m, d) ||
        !TimeOk(h, mi, s))
        return false;
    out = MakeAttTime(y, m, d, h, mi, s);
    return true;
}

AttTime ParseAttDate(const char* text)
{
    AttTime t = 0;
    if (!TryParseAttDate(text, t)) throw std::invalid_argument(std::string("not a date: ") + (text ? text : ""));
    return t;
}

AttTime ParseAttTime(const char* text)
{
    int h = 0, mi = 0, s = 0;
    if (!text || std::sscanf(text, "%d:%d:%d", &h, &mi, &s) != 3 || !TimeOk(h, mi, s))
        throw std::invalid_argument(std::string("not a time of day: ") + (text ? text : ""));
    // The fixed day makes two results comparable: 17:30:00 less 08:30:00 is 32400 seconds.
    return MakeAttTime(2000, 1, 1, h, mi, s);
}

AttTime ParseAttDateTime(const char* text)
{
    AttTime t = 0;
    if (!TryParseAttDateTime(text, t))
        throw std::invalid_argument(std::string("not a date and time: ") + (text ? text : ""));
    return t;
}

std::string FormatAttDate(AttTime t)
{
    // Zero is a real day and gives 1970-01-01. The text of zeros fails DateOk, so it cannot be
    // read back as a date.
    if (t < 0) return "0000-00-00";
    AttCivil c = SplitAttTime(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    return text;
}

std::string FormatAttDateTime(AttTime t)
{
    AttCivil c = SplitAttTime(t);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

std::string FormatHoursMinutes(int seconds)
{
    char text[32];
    // Hours do not wrap at 24 and spare seconds are dropped: 90000 gives "25:00", 3659 gives
    // "01:00".
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600, seconds % 3600 / 60);
    return text;
}

std::string GetWeekdayName(int day)
{
    // Sunday stands at both ends, so numbers counted 0..6 (as in AttCivil) and 1..7 work without
    // conversion.
    static const char* const kKeys[8] = {
        LANG_KEY("SUNDAY", "PERSONNEL LEAVE"),   LANG_KEY("MONDAY", "PERSONNEL LEAVE"),
        LANG_KEY("TUESDAY", "PERSONNEL LEAVE"),  LANG_KEY("WEDNESDAY", "PERSONNEL LEAVE"),
        LANG_KEY("THURSDAY", "PERSONNEL LEAVE"), LANG_KEY("FRIDAY", "PERSONNEL LEAVE"),
        LANG_KEY("SATURDAY", "PERSONNEL LEAVE"), LANG_KEY("SUNDAY", "PERSONNEL LEAVE")};
    if (day < 0 || day > 7) return GetLangText("NULL", "PERSONNEL LEAVE");
    return GetLangText(kKeys[day], "PERSONNEL LEAVE");
}

void LoadAttDateRange()
{
    std::string file = RangeFile();
    g_AttStartDate = LoadOneDate(file, "STARTDATE");
    g_AttEndDate = LoadOneDate(file, "ENDDATE");
}

void SaveAttDateRange(AttTime start, AttTime end)
{
    std::string file = RangeFile();
    plat::WriteProfileString(file, "ATT_TIME_INFO", "STARTDATE", FormatAttDate(start));
    plat::WriteProfileString(file, "ATT_TIME_INFO", "ENDDATE", FormatAttDate(end));
}
