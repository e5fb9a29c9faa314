/*
 * Checks the two scroll bar kinds, 614 and 723, at two levels. The free geometry and hit-test
 * functions are compared with tables of pixel values; then a live SkinScrollBar gets synthetic
 * mouse events, and the codes and positions of its Scroll signal are recorded. The pointer
 * positions in the mouse tests rest on the geometry numbers: a bar 200 long, maximum 99, page 10.
 * ScrollState takes the classic maximum, page included, while setRange takes the last reachable
 * position, so 99 in the one is 90 in the other. Repeats run on ScopedManualTimers, moved on by
 * Advance, so their timing is exact.
 */
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "Helpers.h"
#include "common/QtApp.h"
#include "platform/win/Pictures.h"
#include "ui/widgets/SkinScrollBar.h"

using namespace widgets;

TEST(SkinScroll614, GeometryTable)
{
    // With arrows of 17 on a bar of 200 the track is 166, the thumb 166 * 10 / 100 = 16 after
    // truncation, and 150 pixels stay free for it to move in. Positions end at 99 - 10 + 1 = 90,
    // so position 45 puts the thumb at 17 + 45 * 150 / 90 = 92. With nothing to scroll, thumbStart
    // is the middle of the bar, 100.
    struct Case {
        int L, min, max, page, pos;
        int arrow, thumbStart, thumb;
    } cases[] = {
        {200, 0, 99, 10, 0, 17, 17, 16},     // top
        {200, 0, 99, 10, 90, 17, 167, 16},   // 90 * 150 / 90 = 150
        {200, 0, 99, 10, 45, 17, 92, 16},
        {200, 0, 999, 1, 0, 17, 17, 6},      // thumb never below 6
        {30, 0, 99, 10, 0, 15, 15, 0},       // shorter than two cells: half arrows, no thumb
        {38, 0, 99, 10, 0, 17, 17, 0},       // track 4 < 6: no thumb
        {200, 0, 9, 10, 0, 17, 100, 0},      // nothing to scroll: no thumb
        {200, 0, 4, 10, 0, 17, 100, 0},      // page larger than the range
        {200, 5, 2, 10, 0, 17, 100, 0},      // maximum below minimum
        {0, 0, 99, 10, 0, 0, 0, 0},          // zero-length bar
    };
    for (const auto& c : cases) {
        // The last field is the drag position; -1 means no drag is under way.
        ScrollState s{c.min, c.max, c.page, c.pos, -1};
        Spans614 g = Geometry614(c.L, 17, s);
        EXPECT_EQ(g.arrow, c.arrow) << c.L << " " << c.pos;
        EXPECT_EQ(g.thumbStart, c.thumbStart) << c.L << " " << c.pos << " " << c.max;
        EXPECT_EQ(g.thumb, c.thumb) << c.L << " " << c.pos << " " << c.max;
        // Holds for the degenerate rows too: a bar of length 0 must not yield a span that ends
        // before it starts.
        EXPECT_GE(g.Part(3).second - g.Part(3).first, 0);
    }
    // Parts tile the bar.
    Spans614 g = Geometry614(200, 17, ScrollState{0, 99, 10, 45, -1});
    // Spans are half-open, so the end of one part is the start of the next. Along the bar they run
    // 0 (first arrow), 2 (track before the thumb), 5 (thumb), 3 (track after it) and 1 (last
    // arrow).
    EXPECT_EQ(g.Part(0), std::make_pair(0, 17));
    EXPECT_EQ(g.Part(2), std::make_pair(17, 92));
    EXPECT_EQ(g.Part(5), std::make_pair(92, 108));
    EXPECT_EQ(g.Part(3), std::make_pair(108, 183));
    EXPECT_EQ(g.Part(1), std::make_pair(183, 200));
    // The drag position wins over the position.
    EXPECT_EQ(Geometry614(200, 17, ScrollState{0, 99, 10, 0, 45}).thumbStart, 92);
}

TEST(SkinScroll614, HitTest)
{
    // At position 0 the thumb is [17, 33), so the track before it is empty and pixel 17 already
    // hits part 5. A point past the far end still counts as the last arrow, while one before the
    // start hits nothing.
    ScrollState s{0, 99, 10, 0, -1};
    struct Case {
        int along, part;
    } cases[] = {{-1, -1}, {0, 0}, {16, 0}, {17, 5}, {32, 5}, {33, 3}, {182, 3}, {183, 1}, {500, 1}};
    for (const auto& c : cases) EXPECT_EQ(HitTest614(200, 17, s, c.along), c.part) << c.along;
    // A zero range keeps the thumb for hit testing, centred.
    EXPECT_EQ(HitTest614(200, 17, ScrollState{0, 9, 10, 0, -1}, 100), 5);
}

namespace {
// The timers are declared before the bar so that they are in place when it is built and outlive
// it. The connection captures this, so a Bar614 must stay where it was constructed.
struct Bar614 {
    ScopedManualTimers timers;
    SkinScrollBar bar{Qt::Vertical, SkinKind::Kind614, plat::Bitmap(614)};
    std::vector<std::pair<int, int>> sent;
    Bar614()
    {
        bar.resize(17, 200);
        bar.setRange(0, 90);  // classic maximum 99 with page 10
        bar.setPageStep(10);
        QObject::connect(&bar, &SkinScrollBar::Scroll, [this](int code, int pos) { sent.push_back({code, pos}); });
    }
    int Count(int code) const { return int(std::count_if(sent.begin(), sent.end(), [&](auto& p) { return p.first == code; })); }
};
}  // namespace

TEST(SkinScroll614, ArrowRepeatsAfter500ThenEvery100AndPausesOffTheArrow)
{
    Bar614 b;
    ASSERT_EQ(b.bar.Cell(), 17);
    // 190 lies in the last arrow, [183, 200); the press itself sends the first step, before a
    // timer has run.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 190));
    EXPECT_EQ(b.Count(1), 1);
    b.timers.Advance(499);
    EXPECT_EQ(b.Count(1), 1);
    b.timers.Advance(1);
    EXPECT_EQ(b.Count(1), 2);
    b.timers.Advance(200);
    EXPECT_EQ(b.Count(1), 4);
    QTest::mouseMove(&b.bar, QPoint(8, 100));  // off the arrow: the timer runs, nothing is sent
    // Built by hand to state the left button as held although no button changed, as a move during
    // a press does.
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 100), QPointF(8, 100), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&b.bar, &move);
    b.timers.Advance(300);
    EXPECT_EQ(b.Count(1), 4);
    QMouseEvent back(QEvent::MouseMove, QPointF(8, 190), QPointF(8, 190), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&b.bar, &back);
    // The repeat kept running while off the arrow, so 100 ms bring the next step; a fresh 500 ms
    // delay would leave the count at 4.
    b.timers.Advance(100);
    EXPECT_EQ(b.Count(1), 5);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 190));
    b.timers.Advance(1000);
    EXPECT_EQ(b.Count(1), 5);
    EXPECT_EQ(b.bar.value(), 5);

    // A click shorter than the first delay gives exactly one step.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 5));
    b.timers.Advance(499);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 5));
    b.timers.Advance(2000);
    EXPECT_EQ(b.Count(0), 1);
    // A double-click acts as one more press.
    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, QPoint(8, 5));
    QTest::mouseDClick(&b.bar, Qt::LeftButton, {}, QPoint(8, 5));
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 5));
    EXPECT_EQ(b.Count(0), 3);
    // Down from 5 by three steps: the held press, the click and the double-click.
    EXPECT_EQ(b.bar.value(), 2);
}

TEST(SkinScroll614, TrackPagingStopsUnderThePointer)
{
    Bar614 b;
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 150));
    // Far longer than eight pages take, so paging past the pointer would show. At 70 the thumb is
    // [133, 149) and misses 150; at 80 it starts at 17 + 133 = 150.
    b.timers.Advance(5000);
    EXPECT_EQ(b.bar.value(), 80);  // thumb [150, 166) now under the pointer
    EXPECT_EQ(b.Count(3), 8);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 150));
}

TEST(SkinScroll614, DragSendsTrackOnlyOnChangeAndOnePosition)
{
    Bar614 b;
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 20));
    // Pressing the thumb takes hold of it, 3 pixels past its start at 17, and sends nothing yet.
    EXPECT_TRUE(b.sent.empty());
    auto move = [&](int y) {
        QMouseEvent e(QEvent::MouseMove, QPointF(8, y), QPointF(8, y), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&b.bar, &e);
    };
    move(20);
    EXPECT_TRUE(b.sent.empty());
    move(95);  // 75 px of 150 free: 90 * 75 / 150
    // 76 * 90 / 150 = 45.6 is cut to 45, the position already sent.
    move(96);  // still 45
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0], std::make_pair(5, 45));
    move(-500);  // clamped at the minimum
    // The release sends the final position once more, under code 4 instead of the drag's 5.
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, -500));
    ASSERT_EQ(b.sent.size(), 3u);
    EXPECT_EQ(b.sent[1], std::make_pair(5, 0));
    EXPECT_EQ(b.sent[2], std::make_pair(4, 0));
    EXPECT_FALSE(b.bar.Dragging());
}

TEST(SkinScroll723, GeometryAndHitTest)
{
    // Bar of 200: track 168 between the arrows.
    ScrollState s{0, 99, 10, 0, -1};
    Layout723 l = Geometry723(0, 200, s);
    EXPECT_TRUE(l.hasThumb);
    EXPECT_EQ(l.track, 168);
    EXPECT_EQ(l.thumb, 17);  // MulDiv(10, 168, 100) = 16.8 -> 17
    EXPECT_EQ(l.thumbStart, 16);
    // 151 is what the thumb leaves free of the track, 168 - 17, so the last position sets it
    // against the far arrow.
    EXPECT_EQ(Geometry723(0, 200, ScrollState{0, 99, 10, 90, -1}).thumbStart, 16 + 151);
    EXPECT_EQ(Geometry723(0, 200, ScrollState{0, 9999, 10, 0, -1}).thumb, 10);  // at least 10
    EXPECT_FALSE(Geometry723(0, 200, ScrollState{0, 99, 0, 0, -1}).hasThumb);  // page 0
    EXPECT_FALSE(Geometry723(0, 200, ScrollState{5, 5, 1, 5, -1}).hasThumb);   // empty range

    // MulDiv rounds to nearest: 45 * 151 / 90 = 75.5 becomes 76, and 16 + 76 = 92.
    Layout723 mid = Geometry723(0, 200, ScrollState{0, 99, 10, 45, -1});  // thumb [92, 109]
    ASSERT_EQ(mid.thumbStart, 92);
    // The numbering differs from that of 614: 1 and 2 are the arrows, 3 the thumb, 4 and 5 the
    // track before and after it, 0 nothing. Pixel 16, the first of the track, hits nothing here,
    // and 109 = 92 + 17 still hits the thumb. A disabled bar answers for its thumb alone.
    struct Case {
        int c;
        bool disabled;
        int item;
    } cases[] = {{-1, false, 0}, {0, false, 1},   {15, false, 1},  {16, false, 0},  {17, false, 4},
                 {91, false, 4}, {92, false, 3},  {109, false, 3}, {110, false, 5}, {183, false, 5},
                 {184, false, 2}, {199, false, 2}, {200, false, 0}, {5, true, 0},   {50, true, 0},
                 {100, true, 3}, {190, true, 0}};
    for (const auto& c : cases) EXPECT_EQ(HitTest723(mid, c.c, c.disabled), c.item) << c.c << " " << c.disabled;
    Layout723 none = Geometry723(0, 200, ScrollState{0, 99, 0, 0, -1});
    EXPECT_EQ(HitTest723(none, 16, false), 5);  // no thumb: the whole track pages down
}

TEST(SkinScroll723, RepeatAfter400ThenEvery50AndEndScroll)
{
    ScopedManualTimers timers;
    SkinScrollBar bar(Qt::Vertical, SkinKind::Kind723, plat::Bitmap(723));
    bar.resize(16, 200);
    bar.setRange(0, 90);
    bar.setPageStep(10);
    std::vector<int> codes;
    QObject::connect(&bar, &SkinScrollBar::Scroll, [&](int code, int) { codes.push_back(code); });
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(8, 190));
    EXPECT_EQ(codes, std::vector<int>{1});
    timers.Advance(449);  // the 50-ms repeat starts at 400
    EXPECT_EQ(codes.size(), 1u);
    timers.Advance(1);
    EXPECT_EQ(codes.size(), 2u);
    timers.Advance(100);
    EXPECT_EQ(codes.size(), 4u);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(8, 190));
    // The release adds code 8 behind the four steps, which makes five signals.
    EXPECT_EQ(codes.back(), 8);
    timers.Advance(1000);
    EXPECT_EQ(codes.size(), 5u);

    // A short click: one step and SB_ENDSCROLL.
    codes.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(8, 5));
    timers.Advance(100);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(8, 5));
    timers.Advance(1000);
    EXPECT_EQ(codes, (std::vector<int>{0, 8}));

    // Paging from the track stops when the thumb reaches the pointer.
    bar.setValue(0);
    codes.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(8, 150));
    timers.Advance(3000);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(8, 150));
    // Bounds instead of one exact value: at 70 the thumb ends at 133 + 17 = 150, at 80 it starts
    // at 150, and either one has reached the pointer.
    const Layout723 l = Geometry723(0, 200, bar.State());
    EXPECT_GE(l.thumbStart + l.thumb, 150);
    EXPECT_LE(l.thumbStart, 150 + 1 + 0 * l.thumb);
    EXPECT_EQ(codes.back(), 8);
}

TEST(SkinScroll723, DragTracksWithTheGripOffsetAndEndsWithPositionAndEndScroll)
{
    SkinScrollBar bar(Qt::Vertical, SkinKind::Kind723, plat::Bitmap(723));
    bar.resize(16, 200);
    bar.setRange(0, 90);
    bar.setPageStep(10);
    std::vector<std::pair<int, int>> sent;
    QObject::connect(&bar, &SkinScrollBar::Scroll, [&](int code, int pos) { sent.push_back({code, pos}); });
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(8, 20));  // grip offset 4
    QMouseEvent e(QEvent::MouseMove, QPointF(8, 95), QPointF(8, 95), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bar, &e);  // p = 95 - 4 - 16 = 75 of D = 151: MulDiv(75, 91, 151) = 45
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(8, 95));
    // Code 8 comes last and carries 0, not the position, so a receiver must take 45 from code 4 or
    // from value().
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{5, 45}, {4, 45}, {8, 0}}));
    EXPECT_EQ(bar.value(), 45);
}

TEST(SkinScroll723, AttachToAGrid)
{
    QTableWidget grid(100, 3);
    grid.resize(300, 200);
    EXPECT_FALSE(AttachSkinScrollBars(nullptr, plat::Bitmap(723)));
    EXPECT_FALSE(AttachSkinScrollBars(&grid, QImage()));
    ASSERT_TRUE(AttachSkinScrollBars(&grid, plat::Bitmap(723)));
    EXPECT_FALSE(AttachSkinScrollBars(&grid, plat::Bitmap(723)));
    grid.show();
    QCoreApplication::processEvents();
    auto* v = qobject_cast<SkinScrollBar*>(grid.verticalScrollBar());
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->width(), 16);
    EXPECT_GT(v->maximum(), 0);
    // The bar scrolls the grid.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(8, v->height() - 5));
    EXPECT_EQ(grid.verticalScrollBar()->value(), 1);
    EXPECT_EQ(grid.rowAt(0), 1);
    // Nothing to scroll: the bar hides and gives its room back (once the grid's delayed layout ran).
    grid.setRowCount(1);
    EXPECT_TRUE(PumpUntil([&] { return v->maximum() == 0 && !v->isVisible(); }));
    EXPECT_EQ(v->maximum(), 0);
    EXPECT_FALSE(v->isVisible());
    InstallScrollBarHooks();
    EXPECT_EQ(RemoveScrollBarHooks(), 1);
}
