// The playback controller's cutting of a recording answer into segments (begin and end minutes by
// the slot values, one segment per run inside an hour, runs with other values left out of the
// count and the pages alike, six to a page), the speed buttons' table, and requests refused
// without a searched terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/VideoPlayBackMngControl.h"

namespace {

// The controller is shared by all tests of this file and keeps the last loaded list, so each test
// loads what it needs.
CVideoPlayBackMngControl* Control() { return TSingleton<CVideoPlayBackMngControl>::GetInstance(); }

// Slots first..last of an hour of day `day` (May 2024) hold the values, repeated as needed.
struct SlotRun {
    // Both slots are included. An hour has 30 slots of two minutes, so slot 3 covers minutes 06
    // and 07.
    int day, hour, first, last;
    // Must not be empty, as Items takes the slot's offset modulo its size.
    std::vector<uint8_t> values;
};

std::vector<_stRecFileItem> Items(const std::vector<SlotRun>& runs)
{
    std::vector<_stRecFileItem> items;
    for (const SlotRun& r : runs) {
        // A new day item starts whenever the day differs from the previous run's. Runs of one day
        // must therefore stand together, and days keep the order given, even 3 before 1.
        if (items.empty() || items.back().byDay != r.day) {
            _stRecFileItem item{};
            item.wYear = 2024, item.byMonth = 5, item.byDay = uint8_t(r.day);
            items.push_back(item);
        }
        for (int s = r.first; s <= r.last; ++s)
            items.back().byMap[30 * r.hour + s] = r.values[size_t(s - r.first) % r.values.size()];
    }
    return items;
}

// "begin--end" of places 0..5 that are in use.
std::vector<std::string> Page(int first)
{
    // The argument is the index of the first segment, not a page number: 0 is the first page and 6
    // the second.
    Control()->BuildSegmentPage(first);
    std::vector<std::string> out;
    for (int k = 0; k < kSegmentsPerPage; ++k)
        if (!Control()->BeginText(k).empty()) out.push_back(Control()->BeginText(k) + "--" + Control()->EndText(k));
    return out;
}

void Load(const std::vector<SlotRun>& runs)
{
    const std::vector<_stRecFileItem> items = Items(runs);
    // Hands over the items as raw bytes, with the count in items and not in bytes. The vector ends
    // with this function, while the tests query the controller afterwards.
    Control()->OnFileList(int(items.size()), reinterpret_cast<const char*>(items.data()));
}

}  // namespace

// The first and last slot of a run set its minutes. Values 1 and 17 begin at the slot's even
// minute, 16 one minute later; 1 ends at the odd minute, 16 and 17 at the end of the slot. So 16
// in slots 3 to 10 gives 3*2+1 = 07 to 10*2+2 = 22.
TEST(PlaybackSegments, SlotValuesDecideWhereSegmentsBeginAndEnd)
{
    struct Case {
        const char* what;
        std::vector<SlotRun> runs;
        std::vector<std::string> segments;
    } cases[] = {
        {"value 1 over a whole hour", {{2, 8, 0, 29, {1}}}, {"2024/05/02 08:00--2024/05/02 08:59"}},
        {"value 17 ends at the next hour", {{2, 8, 0, 29, {17}}}, {"2024/05/02 08:00--2024/05/02 09:00"}},
        {"value 17 in the last hour ends at 24:00", {{2, 23, 0, 29, {17}}}, {"2024/05/02 23:00--2024/05/02 24:00"}},
        {"value 16 from slot 3 begins at minute 07", {{2, 10, 3, 10, {16}}}, {"2024/05/02 10:07--2024/05/02 10:22"}},
        {"value 1 inside the hour", {{2, 6, 5, 9, {1}}}, {"2024/05/02 06:10--2024/05/02 06:19"}},
        {"a recording across an hour makes two segments",
         {{2, 10, 28, 29, {17}}, {2, 11, 0, 1, {17}}},
         {"2024/05/02 10:56--2024/05/02 11:00", "2024/05/02 11:00--2024/05/02 11:04"}},
        {"a gap splits an hour", {{2, 9, 0, 2, {1}}, {2, 9, 5, 6, {17}}},
         {"2024/05/02 09:00--2024/05/02 09:05", "2024/05/02 09:10--2024/05/02 09:14"}},
        {"values inside a run do not matter", {{2, 7, 0, 2, {1, 2, 1}}}, {"2024/05/02 07:00--2024/05/02 07:05"}},
        {"a run of another value is no segment", {{2, 7, 0, 29, {2}}}, {}},
        {"nor one that begins with it", {{2, 7, 0, 2, {2, 1, 1}}}, {}},
        {"nor one that ends with it", {{2, 7, 0, 2, {1, 1, 2}}}, {}},
        {"days in list order", {{3, 1, 0, 0, {1}}, {1, 2, 0, 0, {1}}},
         {"2024/05/03 01:00--2024/05/03 01:01", "2024/05/01 02:00--2024/05/01 02:01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.runs);
        // Checked beside the page texts because a skipped run must be missing from both; a count
        // that included it would promise a segment no page shows.
        EXPECT_EQ(Control()->SegmentCount(), int(c.segments.size())) << "count and pages agree";
        EXPECT_EQ(Page(0), c.segments);
    }
}

TEST(PlaybackSegments, SevenSegmentsMakeTwoPagesTheSecondWithOne)
{
    std::vector<SlotRun> runs;
    for (int h = 8; h < 15; ++h) runs.push_back({2, h, 0, 29, {17}});
    Load(runs);
    EXPECT_EQ(Control()->CountSegments(), 7);
    EXPECT_EQ(Page(0).size(), 6u);
    EXPECT_EQ(Page(6), std::vector<std::string>{"2024/05/02 14:00--2024/05/02 15:00"});
    // Page(6) filled only place 0. Place 1 held a segment of the first page before, so building a
    // page must also empty the places it does not use.
    EXPECT_EQ(Control()->BeginText(1), "");
    EXPECT_TRUE(Page(12).empty());
}

TEST(PlaybackSegments, TheSpeedButtonsFollowTheirTableAndWrapAtBothEnds)
{
    // Each step gives the new step, the control code and the value sent. Positive steps go out
    // with code 3 and negative ones with 4, the value being the step without its sign. Past either
    // end the step returns to 0 and does not jump to the opposite end: 16 faster gives {0, 3, 0},
    // -16 slower {0, 4, 0}.
    struct Row {
        int step;
        SpeedStep slower, faster;
    } rows[] = {
        {16, {8, 3, 8}, {0, 3, 0}},     {8, {4, 3, 4}, {16, 3, 16}},     {4, {2, 3, 2}, {8, 3, 8}},
        {2, {0, 4, 0}, {4, 3, 4}},      {0, {-2, 4, 2}, {2, 3, 2}},      {-2, {-4, 4, 4}, {0, 4, 0}},
        {-4, {-8, 4, 8}, {-2, 4, 2}},   {-8, {-16, 4, 16}, {-4, 4, 4}},  {-16, {0, 4, 0}, {-8, 4, 8}},
    };
    for (const Row& r : rows) {
        for (bool faster : {false, true}) {
            SCOPED_TRACE(std::to_string(r.step) + (faster ? " faster" : " slower"));
            const SpeedStep want = faster ? r.faster : r.slower;
            const SpeedStep got = NextSpeedStep(r.step, faster);
            EXPECT_EQ(got.step, want.step);
            EXPECT_EQ(got.code, want.code);
            EXPECT_EQ(got.value, want.value);
        }
    }
}

TEST(PlaybackSegments, NothingIsSentWithoutASearchedTerminal)
{
    // A segment is loaded first, so that place 0 exists and the result 2 comes from the null
    // terminal and not from an empty list.
    Load({{2, 8, 0, 29, {17}}});
    Control()->SetSearch({}, nullptr);
    EXPECT_EQ(Control()->PlaySegment(0), 2);
    EXPECT_EQ(Control()->StopPlayback(), 2);
    EXPECT_EQ(Control()->ControlPlayback(1, 0), 2);
}
