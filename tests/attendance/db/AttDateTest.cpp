/*
 * Checks how attendance dates and times are read, written and checked, and how the date range is
 * stored. The first tests work on values alone. The later ones share a fixture that points the
 * program folder at a temporary directory, because the weekday names and the range come from files
 * below it. The range tests go through the global start and end dates, which loading overwrites.
 */
#include <gtest/gtest.h>

#include "attendance/db/AttDate.h"
#include "common/TempDir.h"
#include "platform/text/Language.h"
#include "platform/win/IniFile.h"
#include "platform/win/ProgramFolder.h"

TEST(AttDate, ParsesAndFormats)
{
    EXPECT_EQ(FormatAttDate(ParseAttDate("2024-2-29")), "2024-02-29");
    EXPECT_EQ(FormatAttDateTime(ParseAttDateTime("2020-05-01 08:30:00")), "2020-05-01 08:30:00");
    EXPECT_EQ(FormatAttDateTime(ParseAttDateTime("2020-05-01    23:59:59")), "2020-05-01 23:59:59");
    // A clock time is placed on the fixed day 2000-01-01, so it has meaning just in comparison
    // with another clock time: 09:05:30 less 09:00:00 is 330.
    EXPECT_EQ(ParseAttTime("09:05:30") - ParseAttTime("09:00:00"), 330);
    EXPECT_EQ(FormatAttDate(ParseAttTime("12:00:00")), "2000-01-01");
    // One civil day is always 86400 s, whatever the machine's zone.
    EXPECT_EQ(ParseAttDate("2021-03-29") - ParseAttDate("2021-03-28"), 86400);
    EXPECT_EQ(FormatAttDate(-1), "0000-00-00");
    // Sunday is 0 here, whereas a weekly schedule numbers it 7; GetWeekdayName accepts both.
    EXPECT_EQ(SplitAttTime(ParseAttDate("2024-01-07")).weekday, 0);  // a Sunday
    EXPECT_EQ(SplitAttTime(ParseAttDate("1969-12-31")).weekday, 3);

    for (const char* bad : {"1899-12-31", "2020-13-01", "2020-00-10", "2020-01-32", "2020-01", "", "abc"})
        EXPECT_THROW(ParseAttDate(bad), std::invalid_argument) << bad;
    // A day is checked against 31 only: a day past its month's end runs on into the next month, unless the caller
    // asks for real dates only.
    EXPECT_EQ(ParseAttDate("2020-02-30"), MakeAttTime(2020, 3, 1));
    EXPECT_EQ(ParseAttDate("2023-02-29"), MakeAttTime(2023, 3, 1));
    AttTime t = 0;
    // The last argument asks for real calendar dates, the one before it sets the first year
    // allowed. That is why 1969 passes by default and fails with 1970.
    EXPECT_FALSE(TryParseAttDate("2024-02-30", t, kAttFirstYear, true));
    EXPECT_FALSE(TryParseAttDate("2024-04-31", t, kAttFirstYear, true));
    EXPECT_TRUE(TryParseAttDate("1969-12-31", t));
    EXPECT_FALSE(TryParseAttDate("1969-12-31", t, 1970));
    for (const char* bad : {"24:00:00", "12:60:00", "12:00:60", "-1:00:00", "12:00"})
        EXPECT_THROW(ParseAttTime(bad), std::invalid_argument) << bad;
    EXPECT_THROW(ParseAttDateTime("2020-01-01"), std::invalid_argument);
    EXPECT_THROW(ParseAttDateTime("2020-01-01 25:00:00"), std::invalid_argument);
}

TEST(AttDate, HoursMinutes)
{
    // Left-over seconds are dropped, not rounded: 59 gives 00:00. Hours do not wrap at 24, so
    // 360000 gives 100:00.
    struct Case { int seconds; const char* text; } cases[] = {
        {5400, "01:30"}, {59, "00:00"}, {0, "00:00"}, {3661, "01:01"}, {360000, "100:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatHoursMinutes(c.seconds), c.text) << c.seconds;
}

class AttDateFiles : public ::testing::Test {
protected:
    void SetUp() override { plat::SetProgramFolder(dir.Path()); }
    // The program folder outlives a test, so it is reset before the temporary directory goes away.
    void TearDown() override { plat::SetProgramFolder(""); }
    std::string RangeFile() const { return dir.File("Config/timeConfig.ini"); }
    TempDir dir;
};

TEST_F(AttDateFiles, WeekdayNamesFromTheLanguageFile)
{
    // The file has to exist before the language is chosen. Its NULL entry supplies the text for
    // numbers outside 0 to 7.
    dir.Write("Config/English.ini", "[PERSONNEL LEAVE]\nSUNDAY=Sun\nMONDAY=Mon\nSATURDAY=Sat\nNULL=none\n");
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    struct Case { int day; const char* text; } cases[] = {
        {0, "Sun"}, {7, "Sun"}, {1, "Mon"}, {6, "Sat"}, {8, "none"}, {-1, "none"}};
    for (const auto& c : cases) EXPECT_EQ(GetWeekdayName(c.day), c.text) << c.day;
}

TEST_F(AttDateFiles, RangeFile)
{
    // No file: both dates are 2019-01-01.
    g_AttStartDate = g_AttEndDate = 0;
    // Both globals were set to 0 just before, so the expected dates can only come from this call.
    LoadAttDateRange();
    EXPECT_EQ(FormatAttDate(g_AttStartDate), "2019-01-01");
    EXPECT_EQ(FormatAttDate(g_AttEndDate), "2019-01-01");

    // A saved range reads back unchanged, in the file's own format.
    SaveAttDateRange(ParseAttDate("2023-02-01"), ParseAttDate("2023-02-28"));
    EXPECT_EQ(plat::GetProfileString(RangeFile(), "ATT_TIME_INFO", "STARTDATE"), "2023-02-01");
    LoadAttDateRange();
    EXPECT_EQ(FormatAttDate(g_AttStartDate), "2023-02-01");
    EXPECT_EQ(FormatAttDate(g_AttEndDate), "2023-02-28");

    // A malformed stored date falls back to 2019-01-01 without stopping the start.
    for (const char* bad : {"2023-13-01", "yesterday", "1800-01-01"}) {
        // Just the start date is bad, which shows that one date falls back without touching the
        // other. 1800-01-01 is well formed but earlier than the years accepted.
        dir.Write("Config/timeConfig.ini", std::string("[ATT_TIME_INFO]\nSTARTDATE=") + bad + "\nENDDATE=2023-03-05\n");
        LoadAttDateRange();
        EXPECT_EQ(FormatAttDate(g_AttStartDate), "2019-01-01") << bad;
        EXPECT_EQ(FormatAttDate(g_AttEndDate), "2023-03-05") << bad;
    }
}
