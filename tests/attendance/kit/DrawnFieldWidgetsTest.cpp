// The drawn date and time fields on a host window (offscreen): where the boxes and their calendars
// stand, what a click and a typed digit do, what a picked date changes, and that a keystroke repaints
// one time box rather than the page.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

#include "KitFixture.h"
#include "attendance/kit/DateBoxPair.h"
#include "attendance/kit/TimeBoxGroup.h"
#include "common/QtApp.h"
#include "ui/EditorFrame.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"

namespace {

// Gives each test a shown host window of known size to put date and time fields on. The expected
// positions are worked out from that size, and clicks are sent in a widget's own coordinates.
class Fields : public ::testing::Test, protected WithApp {
protected:
    void SetUp() override
    {
        UseEnglishTexts();
        // Date boxes are placed by fractions of this size, so the numbers in the tests hold for
        // 480 x 527 only.
        host.resize(480, 527);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    static QRect Geometry(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
    // Clicks the day cell of `day` in a calendar that shows its month.
    static void ClickDay(CYearMonthDayInfo* cal, int day)
    {
        // The grid is six weeks of seven days with cells 30 wide and 20 high; column 2 of row 1,
        // for example, is clicked at (78, 78).
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 7; ++col) {
                const widgets::CellDate d = widgets::DayCellDate(cal->m_nYear, cal->m_nMonth, col, row);
                // Days of the neighbouring months stand in the grid too. Without the test of
                // current, day 29 in February 2024 would match January 29 in the first week.
                if (d.current && d.day == day) {
                    QTest::mouseClick(cal, Qt::LeftButton, {}, QPoint(30 * col + 18, 20 * row + 58));
                    return;
                }
            }
        ADD_FAILURE() << "no cell for day " << day;
    }

    plat::Window host;
};

TEST_F(Fields, OpeningOneCalendarHidesTheOtherAndAnOutsideClickClosesIt)
{
    att::DateBoxPair pair(&host, {att::DateFamily::EditorPair, {0.072, 125, 0.38}, {{155, 115}, {256, 115}}});
    pair.SetDate(0, 2024, 5, 1);
    pair.SetDate(1, 2024, 5, 31);
    CYearMonthDayInfo* start = pair.Box(0)->Calendar();
    CYearMonthDayInfo* end = pair.Box(1)->Calendar();

    // The click point is inside the box, while the calendar is expected at the box's own point
    // (256, 115) turned into screen coordinates.
    QTest::mouseClick(pair.Box(1), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(end->isVisible());
    EXPECT_EQ(end->geometry(), QRect(host.mapToGlobal(QPoint(256, 115)), QSize(212, 185)));

    QTest::mouseClick(pair.Box(0), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(end->isVisible());
    ASSERT_TRUE(start->isVisible());
    EXPECT_EQ(start->geometry(), QRect(host.mapToGlobal(QPoint(155, 115)), QSize(212, 185)));
    EXPECT_EQ(start->m_nYear, 2024);
    EXPECT_EQ(start->m_nMonth, 5);

    // The point lies within the 480 x 527 host but below both boxes and the calendar, which ends
    // at y = 300.
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(5, 500));
    EXPECT_FALSE(start->isVisible()) << "a press outside the pop-up closes it";
}

TEST_F(Fields, BoxesFollowTheClientSizeAndStandOnTheirHitRectangles)
{
    att::DateBoxPair stacked(&host, {att::DateFamily::Stacked, {0.072, 75, 0.38}, {{105, 130}, {105, 170}}});
    att::TimeBoxGroup times(&host, {{210, 98}, {210, 138}});
    // 0.072 * 480 + 75 = 109.56, 0.38 * 527 = 200.26: box 0 from (108, 171) to (198, 200).
    EXPECT_EQ(stacked.Box(0)->geometry(), QRect(QPoint(108, 171), QPoint(198, 200)));
    // The second box stands 40 lower, the distance between the hit points at 130 and 170, with the
    // same x and size.
    EXPECT_EQ(stacked.Box(1)->geometry(), QRect(QPoint(108, 211), QPoint(198, 240)));
    host.resize(600, 300);
    // Lets pending events run, so the boxes have followed the new size before they are read.
    QCoreApplication::processEvents();
    // 0.072 * 600 + 75 = 118.2, 0.38 * 300 = 114.
    EXPECT_EQ(stacked.Box(0)->geometry().topLeft(), QPoint(117, 85));
    EXPECT_EQ(times.Box(0)->geometry(), QRect(210, 98, 161, 30)) << "time boxes keep their origin";
    host.resize(0, 0);
    QCoreApplication::processEvents();
    // With no client size only the fixed parts remain: 75 - 1 = 74 across and 0 - 29 = -29 down,
    // the same offsets that gave 117 and 85 above.
    EXPECT_EQ(stacked.Box(0)->geometry().topLeft(), QPoint(74, -29));
    stacked.Box(0)->grab();  // paints without trouble
}

TEST_F(Fields, AListPageCalendarOpensUnderItsBoxAsTheMainWindowPlacesIt)
{
    // The page inside a main window of its nominal size, beside the 164-pixel panel and under the
    // title band of 0.081 * height.
    for (QSize frame : {QSize(1200, 680), QSize(1920, 1080)}) {
        QWidget main;
        main.resize(frame);
        plat::Window page(&main);
        // For a height of 680 this is 55.08, cut to 55; for 1080 it is 87.48, cut to 87.
        const int top = plat::Trunc(0.081 * frame.height());
        page.setGeometry(164, top, frame.width() - 164, frame.height() - top);
        main.show();
        const att::Anchors anchors{0.072, 425, 0.086};
        att::DateBoxPair pair(&page, {att::DateFamily::PageRange, anchors});
        for (int box = 0; box < 2; ++box) {
            pair.Box(box)->OpenCalendar();
            const QPoint origin = main.mapToGlobal(QPoint(0, 0));
            const double cx = frame.width(), cy = frame.height();
            // The sum is cut to whole pixels once, at the end. For a 1200-wide frame at origin 0
            // it is 164 + 74.592 + 425 - 1 = 662.592, so 662 for the first box and 764 for the
            // second.
            const int x = plat::Trunc(origin.x() + 164 + anchors.fx * (cx - 164) + anchors.ox + (box ? 101 : -1));
            // The band's height enters uncut here, unlike in top: for 680 at origin 0, 55.08 +
            // 53.74 + 9 = 117.82, so 117.
            const int y = plat::Trunc(origin.y() + 0.081 * cy + anchors.fy * (cy - 0.081 * cy) + 9);
            EXPECT_EQ(pair.Box(box)->Calendar()->pos(), QPoint(x, y)) << frame.width() << " box " << box;
        }
    }
}

TEST_F(Fields, APickOnAListPageIsTheSharedRangeAtMidnight)
{
    // The shared range is set before the pair is built, because a PageRange pair takes its first
    // dates from it.
    g_AttStartDate = MakeAttTime(2024, 1, 10);
    g_AttEndDate = MakeAttTime(2024, 2, 3);
    att::DateBoxPair pair(&host, {att::DateFamily::PageRange, {0.072, 425, 0.086}});
    EXPECT_EQ(pair.DateOf(1), (plat::Date{2024, 2, 3}));
    pair.Box(1)->OpenCalendar();
    // The calendar opens on the box's month, February 2024, which has a day 29 as 2024 is a leap
    // year.
    ClickDay(pair.Box(1)->Calendar(), 29);
    EXPECT_EQ(g_AttEndDate, MakeAttTime(2024, 2, 29));
    EXPECT_EQ(FormatAttDateTime(g_AttEndDate), "2024-02-29 00:00:00");
    EXPECT_EQ(g_AttStartDate, MakeAttTime(2024, 1, 10));
    EXPECT_EQ(pair.DateOf(1), (plat::Date{2024, 2, 29}));
    EXPECT_FALSE(pair.Box(1)->Calendar()->isVisible());

    // An editor's pick changes its box only.
    att::DateBoxPair editor(&host, {att::DateFamily::EditorPair, {0.072, 125, 0.38}, {{155, 115}, {256, 115}}});
    editor.SetDate(0, 2023, 3, 1);
    editor.Box(0)->OpenCalendar();
    ClickDay(editor.Box(0)->Calendar(), 15);
    EXPECT_EQ(editor.DateOf(0), (plat::Date{2023, 3, 15}));
    // The editor's start box now holds 2023-03-15, yet the shared start is still the one set at
    // the top.
    EXPECT_EQ(g_AttStartDate, MakeAttTime(2024, 1, 10));
}

TEST_F(Fields, SetDateRangeChangesTheBoxesOnlyAndSurvivesTimesThatAreNoDates)
{
    g_AttStartDate = MakeAttTime(2024, 1, 10);
    g_AttEndDate = MakeAttTime(2024, 2, 3);
    att::DateBoxPair pair(&host, {att::DateFamily::PageRange, {0.072, 420, 0.086}});
    // The new range is in another year and month than the shared one, so a calendar that followed
    // it would show up in the two checks on month and day below.
    pair.SetDateRange(MakeAttTime(2023, 7, 1), MakeAttTime(2023, 7, 9));
    EXPECT_EQ(pair.DateOf(0), (plat::Date{2023, 7, 1}));
    EXPECT_EQ(pair.DateOf(1), (plat::Date{2023, 7, 9}));
    EXPECT_EQ(pair.Box(0)->Calendar()->m_nMonth, 1) << "the calendar keeps what it showed";
    EXPECT_EQ(pair.Box(1)->Calendar()->m_nDay, 3);

    // Neither -1 nor a year of five digits gives a date a box can hold; both become 0, 0, 0, and
    // the box must still paint and open its calendar.
    pair.SetDateRange(-1, MakeAttTime(12000, 1, 1));
    EXPECT_EQ(pair.DateOf(0), (plat::Date{0, 0, 0}));
    EXPECT_EQ(pair.DateOf(1), (plat::Date{0, 0, 0}));
    const QImage shot = pair.Box(0)->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    pair.Box(0)->OpenCalendar();  // opens on a real month
    EXPECT_GE(pair.Box(0)->Calendar()->m_nMonth, 1);
}

// Adds a start box, an end box, a text edit and a button to the host, so that tests can tell where
// a key or the focus goes. The start box is left at 00:00:00 and the end box is set to 23:00:00,
// which keeps their changes apart.
class Times : public Fields {
protected:
    void SetUp() override
    {
        // The override replaces the base version, which has to run first so that the host is shown
        // before widgets are put on it.
        Fields::SetUp();
        reason = new ColorEdit;
        reason->CreateEdit(QPoint(105, 230), QSize(265, 29), 9061, &host, QString(), QString(), nullptr, Qt::black,
                           Qt::gray, Qt::black, Qt::gray);
        ok = new QPushButton("OK", &host);
        ok->setGeometry(255, 300, 80, 29);
        ok->show();
        times = new att::TimeBoxGroup(&host, {{210, 98}, {210, 138}});
        times->SetTime(1, {23, 0, 0});
        // Keyboard focus takes effect only in the active window, and several tests check who has
        // it.
        host.activateWindow();
        QApplication::setActiveWindow(&host);
    }
    void Click(int box, int x, int y) { QTest::mouseClick(times->Box(box), Qt::LeftButton, {}, QPoint(x, y)); }
    // Sends the keys one by one to the given widget; with a time part selected, the digits end up
    // in that part instead.
    void Type(QWidget* to, const char* keys)
    {
        for (const char* k = keys; *k; ++k) QTest::keyClick(to, *k);
    }

    ColorEdit* reason = nullptr;
    QPushButton* ok = nullptr;
    att::TimeBoxGroup* times = nullptr;
};

TEST_F(Times, ClicksSelectSegmentsAndArrowsStepOnlyTheirOwnBox)
{
    Click(0, 50, 15);  // start hour
    EXPECT_EQ(times->Selected(), 1);
    // An arrow steps the selected part only if that part is in the arrow's own box, so the end
    // hour stays 23.
    Click(1, 123, 14);  // end up arrow: the selection is in the start box
    EXPECT_EQ(times->Time(1).hour, 23);
    // The hour wraps at both ends: down from 0 gives 23, and up from 23 gives 0.
    Click(0, 138, 15);  // start down arrow
    EXPECT_EQ(times->Time(0).hour, 23);
    Click(0, 123, 14);  // start up arrow
    EXPECT_EQ(times->Time(0).hour, 0);
    Click(1, 70, 15);  // end minute
    // Parts are numbered through the group as 3 * box + part, from 1: the minute of box 1 is 3 + 2
    // = 5. The typing target is the bit of that number, 1 << 5 = 32.
    EXPECT_EQ(times->Selected(), 5);
    EXPECT_EQ(times->TypingTarget(), 32);
    // A press on the bare host does not drop the selection either, as the check after the next
    // click shows.
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(30, 30));
    Click(0, 105, 15);  // inside the box, between the parts
    EXPECT_EQ(times->Selected(), 5) << "a click that hits nothing keeps the selection";
    EXPECT_EQ(times->Box(1)->Text(), "23:00:00");
}

TEST_F(Times, EveryPartAndArrowIsHitOnItsInclusiveRectangle)
{
    // The rows form one sequence, each starting from the state the row before left. They try the
    // corners of a part and points one pixel beyond: the hour takes x 43 to 59 and y 7 to 23, so
    // (59, 23) hits, while (60, 15) and (43, 6) miss. The hour is selected again before the arrow
    // rows, since arrows step the selected part: 1, 2, a miss, then 1, 0 and a miss.
    struct Case {
        int x, y;
        int selected;  // afterwards (a miss keeps the one before)
        int startHour;
    } cases[] = {
        {43, 7, 1, 0},   {59, 23, 1, 0},  {60, 15, 1, 0},  {63, 7, 2, 0},   {79, 23, 2, 0},  {83, 15, 3, 0},
        {99, 23, 3, 0},  {100, 15, 3, 0}, {43, 6, 3, 0},   {50, 24, 3, 0},  {43, 7, 1, 0},   {118, 9, 1, 1},
        {128, 19, 1, 2}, {129, 19, 1, 2}, {133, 10, 1, 1}, {143, 20, 1, 0}, {138, 21, 1, 0},
    };
    for (const Case& c : cases) {
        Click(0, c.x, c.y);
        EXPECT_EQ(times->Selected(), c.selected) << c.x << "," << c.y;
        EXPECT_EQ(times->Time(0).hour, c.startHour) << c.x << "," << c.y;
    }
}

TEST_F(Times, EightBoxesNumberTheirPartsAcrossTheGroup)
{
    plat::Window editor;
    editor.resize(480, 627);
    att::TimeBoxGroup eight(&editor, {{240, 98}, {240, 138}, {137, 248}, {137, 288}, {137, 348}, {137, 388}, {137, 448}, {137, 488}});
    eight.Select(1, ui::TIME_SECOND);
    // Box 1 and its third part give 3 + 3 = 6, with target 1 << 6 = 64; the hour of box 7 gives 21
    // + 1 = 22.
    EXPECT_EQ(eight.Selected(), 6);
    EXPECT_EQ(eight.TypingTarget(), 64);
    eight.Select(7, ui::TIME_HOUR);
    EXPECT_EQ(eight.Selected(), 22);
    EXPECT_EQ(eight.TypingTarget(), 1LL << 22);
    EXPECT_EQ(eight.Box(1)->Selected(), ui::TIME_NONE) << "one selected part in the whole group";
    QTest::mouseClick(eight.Box(7), Qt::LeftButton, {}, QPoint(138, 15));
    EXPECT_EQ(eight.Time(7).hour, 23) << "down on hour 0 of box 8";
    // Moves the selection to another box, so the same arrow that has just worked must now do
    // nothing.
    eight.Select(2, ui::TIME_MINUTE);
    QTest::mouseClick(eight.Box(7), Qt::LeftButton, {}, QPoint(138, 15));
    EXPECT_EQ(eight.Time(7).hour, 23) << "box 8's arrow with a part of box 3 selected";
    eight.Digit(4);
    eight.Digit(5);
    EXPECT_EQ(eight.Time(2).minute, 45);
    // A third digit starts the number afresh: the minute becomes 7, not 57.
    eight.Digit(7);
    EXPECT_EQ(eight.Time(2).minute, 7);
}

TEST_F(Times, DigitsGoToTheSelectedSegmentWhereverTheFocusIsUntilTheEditIsClicked)
{
    reason->setFocus();
    Type(reason, "5");
    EXPECT_EQ(reason->text(), "5") << "no segment selected: the edit takes the digit";
    Click(0, 90, 15);  // start second
    // The edit is given the focus on purpose: the digits must reach the selected second even so.
    reason->setFocus();
    Type(reason, "42");
    EXPECT_EQ(times->Box(0)->Text(), "00:00:42");
    EXPECT_EQ(reason->text(), "5") << "the digits went to the time";
    QTest::keyClick(reason, 'x');
    EXPECT_EQ(reason->text(), "5x") << "other keys reach the edit";

    // From here on a press on the edit drops the time selection, and digits typed there are text
    // again.
    times->ClearSelectionOnPress(reason);
    QTest::mouseClick(reason, Qt::LeftButton);
    EXPECT_EQ(times->Selected(), 0);
    Type(reason, "7");
    EXPECT_EQ(reason->text(), "5x7");
    EXPECT_EQ(times->Box(0)->Text(), "00:00:42");
}

TEST_F(Times, APressOnABoxMovesTheFocusToOk)
{
    times->SetFocusOnPress(ok);
    // The focus starts elsewhere, so finding it on the button proves that the press moved it.
    reason->setFocus();
    Click(0, 50, 15);
    EXPECT_TRUE(ok->hasFocus());
}

TEST_F(Times, AnUnparsedPartShowsDashesAndTypingMendsIt)
{
    // A part of -1 has no value and is drawn as dashes; AllValid stays false until both such parts
    // are filled.
    times->SetTime(0, {-1, 30, -1});
    EXPECT_EQ(times->Box(0)->Text(), "--:30:--");
    EXPECT_FALSE(times->AllValid());
    Click(0, 50, 15);
    // The key goes to the button, but the selected hour takes it and shows 08.
    Type(ok, "8");
    Click(0, 90, 15);
    Click(0, 138, 15);  // down from no value: the largest
    EXPECT_EQ(times->Box(0)->Text(), "08:30:59");
    // The typed 0 replaces the 59 set by the arrow rather than being added to it.
    Type(ok, "0");
    EXPECT_EQ(times->Box(0)->Text(), "08:30:00");
    EXPECT_TRUE(times->AllValid());
}

// Records the regions the host and the first box are asked to paint.
class PaintSpy : public QObject {
public:
    // The union of all regions painted on the host, in its own coordinates, so one stray paint
    // anywhere widens the bounding rectangle.
    QRegion host;
    int boxPaints = 0;
    QWidget* hostWidget = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            // Whatever is not the host counts as the box, which holds because the filter is
            // installed on these two widgets only.
            if (o == hostWidget) host += static_cast<QPaintEvent*>(e)->region();
            else ++boxPaints;
        }
        // Letting the event through keeps the widgets painting as usual while they are watched.
        return false;
    }
};

TEST_F(Times, AKeystrokeRepaintsItsTimeBoxAndNotThePage)
{
    Click(0, 50, 15);
    // The selecting click repaints too; without this wait its paints would be counted as the
    // keystroke's.
    ASSERT_TRUE(PumpUntilIdle());  // the click's paints are done
    PaintSpy spy;
    spy.hostWidget = &host;
    host.installEventFilter(&spy);
    times->Box(0)->installEventFilter(&spy);
    Type(ok, "1");
    // Painting follows the key later, from the event loop. The test waits for the box first, then
    // until idle, so a late paint of the page is also seen.
    PumpUntil([&] { return spy.boxPaints >= 1; });
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(times->Time(0).hour, 1);
    EXPECT_GE(spy.boxPaints, 1);
    // The host may paint beneath the box, as a parent does under a child that is not opaque, but
    // nowhere outside the box's rectangle.
    EXPECT_TRUE(times->Box(0)->geometry().contains(spy.host.boundingRect()))
        << "the page painted " << spy.host.boundingRect().width() << " x " << spy.host.boundingRect().height();
    host.removeEventFilter(&spy);
}

}  // namespace
