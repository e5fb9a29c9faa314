// Where the drawn date boxes stand, without painting: the inclusive hit rectangles and the anchors
// of a host, each coordinate truncated on its own.
#include <gtest/gtest.h>

#include "attendance/kit/DrawnFields.h"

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
