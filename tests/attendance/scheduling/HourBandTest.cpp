// How a time period lands on the calendar's hour columns, and the clear confirmation's wording.
#include <gtest/gtest.h>

#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttScheduleGrid.h"
#include "platform/text/Text.h"
#include "ui/UiTestEnv.h"

// An end on the full hour does not take that hour's column: 08:00 to 17:00 stops at hour 16, while
// 17:30 still reaches 17. An end of 00:00 stops at 23, and a period past midnight goes on from 23
// to 0.
TEST(AttHourBand, HoursTextsAndTheEdgesOfTheDay)
{
    struct Case {
        const char *start, *end;
        std::vector<int> hours;
        int startHour, endHour;
        const char *startText, *endText;
    } cases[] = {
        {"08:00:00", "17:30:00", {8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 8, 17, "08:00", "17:30"},
        {"08:00:00", "17:00:00", {8, 9, 10, 11, 12, 13, 14, 15, 16}, 8, 16, "08:00", "17:00"},
        {"08:00:00", "09:00:00", {8}, 8, 8, "08:00", "09:00"},  // the end text replaces the start text
        {"08:10:00", "08:40:00", {8}, 8, 8, "08:10", "08:40"},
        {"00:30:00", "02:00:00", {0, 1}, 0, 1, "00:30", "02:00"},      // hour 0 has its own column
        {"20:00:00", "00:00:00", {20, 21, 22, 23}, 20, 23, "20:00", "00:00"},  // ends at midnight
        {"22:00:00", "06:00:00", {22, 23, 0, 1, 2, 3, 4, 5}, 22, 5, "22:00", "06:00"},  // past midnight
        {"23:00:00", "00:30:00", {23, 0}, 23, 0, "23:00", "00:30"},
    };
    for (const Case& c : cases) {
        AttHourBand band;
        ASSERT_TRUE(PlanHourBand(c.start, c.end, band)) << c.start;
        // The order counts as well: 22:00 to 06:00 must list 22 and 23 before 0. In each row
        // startHour is the first of the hours and endHour the last.
        EXPECT_EQ(band.hours, c.hours) << c.start << "-" << c.end;
        EXPECT_EQ(band.startHour, c.startHour) << c.start;
        EXPECT_EQ(band.endHour, c.endHour) << c.start;
        EXPECT_EQ(band.startText, c.startText);
        EXPECT_EQ(band.endText, c.endText);
    }
    AttHourBand band;
    // Each bad text is passed as the start with a valid end, so the refusal comes from the start:
    // empty, hour 24, minute 61, or no seconds.
    for (const char* bad : {"", "24:00:00", "8:61:00", "08:00"}) EXPECT_FALSE(PlanHourBand(bad, "17:00:00", band)) << bad;
}

TEST(AttClearQuestion, NameAndDatesInTheLanguagesOrderAndALongNameCut)
{
    UseEnglishTexts();
    EXPECT_EQ(ClearScheduleQuestion(LANGUAGE_ENGLISH, "Wang Fang", "2024-05-01", "2024-05-31"),
              "Are you sure want to clear the schedule of Wang Fang from 2024-05-01 to 2024-05-31?");
    // The argument does not load any texts: the English ones are still loaded, so French gives the
    // same sentence.
    EXPECT_EQ(ClearScheduleQuestion(LANGUAGE_FRENCH, "Wang Fang", "2024-05-01", "2024-05-31"),
              "Are you sure want to clear the schedule of Wang Fang from 2024-05-01 to 2024-05-31?");

    // The loaded language is switched together with the argument, because the sentence comes from
    // the loaded texts.
    TSingleton<CLanguage>::GetInstance()->SetLanguage(LANGUAGE_CHINESE);
    EXPECT_EQ(ToUtf8(ClearScheduleQuestion(LANGUAGE_CHINESE, ToAnsi("王芳"), "2024-05-01", "2024-05-31")),
              "确定要清除'王芳'从2024-05-01到2024-05-31的排班吗？");
    // 100 double-byte characters: cut to fit the box, never inside a character, dates kept.
    std::string longName;
    // At two bytes a character the name alone takes 200 bytes, more than the 127 allowed below for
    // the whole question.
    for (int i = 0; i < 100; ++i) longName += ToAnsi("王");
    const std::string cut = ClearScheduleQuestion(LANGUAGE_CHINESE, longName, "2024-05-01", "2024-05-31");
    EXPECT_LE(cut.size(), 127u);
    EXPECT_NE(ToUtf8(cut).find("...'从2024-05-01到2024-05-31"), std::string::npos) << ToUtf8(cut);
    // Half a double-byte character would not survive the conversion to UTF-8 and back, so equality
    // shows that the cut fell between characters.
    EXPECT_EQ(ToAnsi(ToUtf8(cut)), cut) << "whole characters only";
    // The language is shared by the whole process, so English is set again for later tests. The
    // checks above are all EXPECT, so a failed one still reaches this line.
    UseEnglishTexts();
}
