// The rules of the drawn date and time fields, without painting: the typed-digit and arrow rules,
// one selection among N boxes, the inclusive hit rectangles and the anchors of a host.
#include <gtest/gtest.h>

#include <vector>

#include "attendance/kit/DrawnFields.h"

using att::TimePart;

TEST(TimeRules, DigitsBuildTwoDigitValuesAndNeverLeaveTheRange)
{
    struct Case {
        TimePart part;
        int start;
        std::vector<int> digits, expect;
    } cases[] = {
        {TimePart::Hour, 0, {2, 3, 4}, {2, 23, 4}},
        {TimePart::Hour, 0, {2, 5}, {2, 5}},
        {TimePart::Hour, 0, {1, 9, 9}, {1, 19, 9}},
        {TimePart::Minute, 0, {1, 7, 3}, {1, 17, 3}},
        {TimePart::Minute, 0, {5, 9, 6, 1}, {5, 59, 6, 1}},
        {TimePart::Second, 0, {6, 0}, {6, 0}},
        {TimePart::Minute, -1, {4}, {4}},  // no valid value: the digit starts it again
    };
    for (const Case& c : cases) {
        int v = c.start;
        for (size_t i = 0; i < c.digits.size(); ++i) {
            v = att::TypeDigit(c.part, v, c.digits[i]);
            EXPECT_EQ(v, c.expect[i]) << "part " << int(c.part) << " digit #" << i;
        }
    }
}

TEST(TimeRules, ArrowsWrapAtBothEnds)
{
    EXPECT_EQ(att::StepTime(TimePart::Hour, 23, +1), 0);
    EXPECT_EQ(att::StepTime(TimePart::Hour, 0, -1), 23);
    EXPECT_EQ(att::StepTime(TimePart::Minute, 59, +1), 0);
    EXPECT_EQ(att::StepTime(TimePart::Second, 0, -1), 59);
    EXPECT_EQ(att::StepTime(TimePart::Minute, 30, -1), 29);
    EXPECT_EQ(att::StepTime(TimePart::Hour, -1, +1), 0);
    EXPECT_EQ(att::StepTime(TimePart::Hour, -1, -1), 23);
}

TEST(TimeFields, OneSelectionAmongTheBoxesAndArrowsOnlyInTheirOwnBox)
{
    att::TimeFields f(8);
    EXPECT_EQ(f.TypingTarget(), 0);
    EXPECT_FALSE(f.Type(5)) << "a digit without a selected segment goes on";

    ASSERT_TRUE(f.Select(1, TimePart::Second));
    EXPECT_EQ(f.Selected(), 6);
    EXPECT_EQ(f.TypingTarget(), 64);
    ASSERT_TRUE(f.Select(7, TimePart::Hour));  // box 8 of the overtime editor: segment 22
    EXPECT_EQ(f.Selected(), 22);
    EXPECT_EQ(f.TypingTarget(), 1LL << 22);

    EXPECT_TRUE(f.Arrow(7, -1));
    EXPECT_EQ(f.Time(7).hour, 23) << "down on hour 0 of box 8";
    EXPECT_FALSE(f.Arrow(0, +1)) << "an arrow of another box";
    EXPECT_EQ(f.Time(0).hour, 0);
    EXPECT_EQ(f.Selected(), 22) << "arrows never change the selection";

    f.Select(2, TimePart::Minute);  // box 3, the minute: segment 8
    EXPECT_TRUE(f.Type(4));
    EXPECT_TRUE(f.Type(5));
    EXPECT_EQ(f.Time(2).minute, 45);
    EXPECT_TRUE(f.Type(7));
    EXPECT_EQ(f.Time(2).minute, 7);

    EXPECT_FALSE(f.Select(8, TimePart::Hour)) << "no such box";
    EXPECT_EQ(f.Selected(), 8);
    f.ClearSelection();
    EXPECT_EQ(f.TypingTarget(), 0);
}

TEST(TimeFields, ValidityOfEveryPart)
{
    att::TimeFields f(2);
    EXPECT_TRUE(f.AllValid());
    f.SetTime(1, {12, -1, 0});
    EXPECT_FALSE(f.AllValid());
    f.SetTime(1, {24, 0, 0});
    EXPECT_FALSE(f.AllValid());
}

TEST(HitRects, TimeBoxPartsAreInclusive)
{
    struct Case {
        int x, y;
        att::TimeBoxHit::Kind kind;
        TimePart part;
    } cases[] = {
        {43, 7, att::TimeBoxHit::Segment, TimePart::Hour},    {59, 23, att::TimeBoxHit::Segment, TimePart::Hour},
        {60, 15, att::TimeBoxHit::None, TimePart::Hour},      {63, 7, att::TimeBoxHit::Segment, TimePart::Minute},
        {79, 23, att::TimeBoxHit::Segment, TimePart::Minute}, {83, 15, att::TimeBoxHit::Segment, TimePart::Second},
        {99, 23, att::TimeBoxHit::Segment, TimePart::Second}, {100, 15, att::TimeBoxHit::None, TimePart::Hour},
        {50, 6, att::TimeBoxHit::None, TimePart::Hour},       {50, 24, att::TimeBoxHit::None, TimePart::Hour},
        {118, 9, att::TimeBoxHit::Up, TimePart::Hour},        {128, 19, att::TimeBoxHit::Up, TimePart::Hour},
        {129, 19, att::TimeBoxHit::None, TimePart::Hour},     {133, 10, att::TimeBoxHit::Down, TimePart::Hour},
        {143, 20, att::TimeBoxHit::Down, TimePart::Hour},     {138, 21, att::TimeBoxHit::None, TimePart::Hour},
    };
    for (const Case& c : cases) {
        const att::TimeBoxHit hit = att::HitTimeBox(c.x, c.y);
        EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
        if (c.kind == att::TimeBoxHit::Segment) {
            EXPECT_EQ(hit.part, c.part) << c.x << "," << c.y;
        }
    }
}

TEST(HitRects, DateBoxesSideBySideAndStacked)
{
    const att::Anchor an{100, 100};
    struct Case {
        att::DateLayout layout;
        int x, y, box;
    } cases[] = {
        {att::DateLayout::SideBySide, 99, 71, 0},   {att::DateLayout::SideBySide, 189, 100, 0},
        {att::DateLayout::SideBySide, 190, 90, -1}, {att::DateLayout::SideBySide, 98, 90, -1},
        {att::DateLayout::SideBySide, 150, 70, -1}, {att::DateLayout::SideBySide, 201, 71, 1},
        {att::DateLayout::SideBySide, 291, 100, 1}, {att::DateLayout::SideBySide, 292, 100, -1},
        {att::DateLayout::Stacked, 99, 71, 0},      {att::DateLayout::Stacked, 189, 140, 1},
        {att::DateLayout::Stacked, 99, 111, 1},     {att::DateLayout::Stacked, 99, 110, -1},
        {att::DateLayout::Stacked, 99, 141, -1},    {att::DateLayout::Stacked, 201, 71, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(att::HitDateBox(c.layout, an, c.x, c.y), c.box) << c.x << "," << c.y;
}

TEST(Anchors, EachCoordinateIsTruncatedOnItsOwn)
{
    // The leave page at 1756 x 906: A = 0.072 * 1756 + 425 = 551.43, B = 0.086 * 906 = 77.9.
    att::Anchor a = att::AnchorOf({0.072, 425, 0.086}, 1756, 906);
    EXPECT_EQ(a.a, 551);
    EXPECT_EQ(a.b, 77);
    // The batch leave dialog at 480 x 527: 0.085 * 480 + 75 = 115.8, 0.625 * 527 = 329.375.
    a = att::AnchorOf({0.085, 75, 0.625}, 480, 527);
    EXPECT_EQ(a.a, 115);
    EXPECT_EQ(a.b, 329);
    // Fixed anchors (the batch overtime dialog).
    a = att::AnchorOf({0, 139, 0, 327}, 480, 527);
    EXPECT_EQ(a.a, 139);
    EXPECT_EQ(a.b, 327);
    // A window of 0 x 0.
    a = att::AnchorOf({0.072, 125, 0.38}, 0, 0);
    EXPECT_EQ(a.a, 125);
    EXPECT_EQ(a.b, 0);
}
