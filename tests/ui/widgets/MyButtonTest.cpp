/*
 * Follows CMyButton from loading its face to sending its command. The face sets the size, the
 * state picks the look, and the look decides how the face is drawn. Hover also changes the text
 * colour, and manual timers keep that step under the test's control. A click counts on release and
 * reaches both the signal and the parent window.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "Helpers.h"
#include "platform/win/Pictures.h"
#include "platform/win/Window.h"
#include "ui/widgets/MyButton.h"

using widgets::Look;

TEST(MyButton, FaceGivesTheSizePlusOneAndAMissingFacePaintsNothing)
{
    QWidget parent;
    CMyButton b(&parent);
    ASSERT_TRUE(b.SetImage(629));
    // Picture 629 is 87 x 29; the extra pixel each way leaves room for the pressed face, which is
    // drawn one pixel right and down.
    EXPECT_EQ(b.size(), QSize(88, 30));
    b.MoveTo(250, 175);
    EXPECT_EQ(b.geometry(), QRect(250, 175, 88, 30));

    CMyButton none(&parent);
    none.resize(20, 20);
    EXPECT_FALSE(none.SetImage(65535));
    EXPECT_FALSE(none.HasFace());
    QImage shot = none.grab().toImage();
    EXPECT_EQ(qAlpha(shot.pixel(10, 10)), 0);
}

TEST(MyButton, LooksFollowStateAndPressedShiftsTheFace)
{
    QWidget parent;
    CMyButton b(&parent);
    ASSERT_TRUE(b.SetImage(629));
    EXPECT_EQ(b.CurrentLook(), Look::Normal);
    // Gives the hover look without a mouse. The states set after it are left on, so each check
    // shows the newer state overriding the older ones.
    b.SetActiveLook(true);
    EXPECT_EQ(b.CurrentLook(), Look::Hover);
    b.setDown(true);
    EXPECT_EQ(b.CurrentLook(), Look::Pressed);
    b.SetGrayed(true);
    EXPECT_EQ(b.CurrentLook(), Look::Disabled);

    const QImage face = plat::Png(629);
    QImage pressed = b.LookImage(Look::Pressed);
    EXPECT_EQ(qAlpha(pressed.pixel(0, 0)), 0);  // face starts at (1,1)
    EXPECT_EQ(pressed.pixel(1 + 40, 1 + 14), b.LookImage(Look::Normal).pixel(40, 14));
    // Makes sure the compared point is not fully transparent, or the match above would prove
    // nothing.
    EXPECT_NE(qAlpha(face.pixel(40, 14)), 0);
    QImage grey = b.LookImage(Look::Disabled);
    QRgb g = grey.pixel(40, 14);
    EXPECT_EQ(qRed(g), qGreen(g));
    EXPECT_EQ(qGreen(g), qBlue(g));
}

TEST(MyButton, HoverAndLeaveColours)
{
    ScopedManualTimers timers;
    QWidget parent;
    CMyButton b(&parent);
    ASSERT_TRUE(b.SetImage(629));
    Enter(&b);
    // One millisecond on the manual clock is enough here for hover to be on.
    timers.Advance(1);
    EXPECT_TRUE(b.IsHover());
    EXPECT_EQ(b.CurrentLook(), Look::Hover);
    EXPECT_EQ(b.TextColor(), QColor(250, 240, 230));
    Leave(&b);
    EXPECT_EQ(b.TextColor(), QColor(0, 191, 255));
    EXPECT_EQ(b.CurrentLook(), Look::Normal);

    // The false turns off the restore on leave, so the hover colour (7, 7, 7) stays after the
    // mouse has gone.
    b.SetTextColor(QColor(1, 2, 3), false);
    b.SetTextColors(QColor(9, 9, 9), QColor(7, 7, 7));
    Enter(&b);
    timers.Advance(1);
    EXPECT_EQ(b.TextColor(), QColor(7, 7, 7));
    Leave(&b);
    EXPECT_EQ(b.TextColor(), QColor(7, 7, 7));  // kept without restore on leave
}

TEST(MyButton, ClickOnReleaseAndADoubleClickGivesTwo)
{
    struct Page : plat::Window {
        std::vector<int> ids;
        void OnCommand(int id, int) override { ids.push_back(id); }
    } parent;
    CMyButton b(&parent);
    parent.Bind(1013, &b);  // the id bound by the page reaches its command handler
    ASSERT_TRUE(b.SetImage(629));
    int clicks = 0;
    QObject::connect(&b, &CMyButton::Command, [&] { ++clicks; });
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 0);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // What a double-click delivers: press, release, double-click, release.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(10, 10));
    // One from the first press and release, one from the single click, and one from the release
    // that ends the double-click.
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(parent.ids, (std::vector<int>{1013, 1013, 1013}));
}
