/*
 * Tests the picture button PNGButton, the picture strip PNGStatic and the one-colour bar
 * CMyStatic. Create loads the pictures first and only then places the control, taking its size
 * from the normal picture. After that the tests send mouse events and compare one painted pixel
 * with the picture expected on top. Unlike CMyButton, PNGButton sends its command on the press,
 * and its pressed state lasts until the mouse leaves.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "Helpers.h"
#include "platform/win/Pictures.h"
#include "platform/win/Window.h"
#include "ui/widgets/PngButton.h"

TEST(PngButton, CreateNeedsEveryPictureAndTakesTheNormalPicturesSize)
{
    QWidget parent;
    PNGButton missing;
    // One picture that cannot be loaded fails the whole call, and the button is left without a
    // parent. A 0 in the last place is accepted as no picture.
    EXPECT_FALSE(missing.Create(5, 6, &parent, 77, 637, 638, 99999, 0));
    EXPECT_EQ(missing.parentWidget(), nullptr);

    PNGButton box;
    ASSERT_TRUE(box.Create(5, 6, &parent, 77, 637, 638, 637, 0));
    EXPECT_EQ(box.parentWidget(), &parent);
    EXPECT_EQ(box.geometry(), QRect(5, 6, plat::Png(637).width(), plat::Png(637).height()));
    // Create also makes the button visible, with no separate call to show it.
    EXPECT_FALSE(box.isHidden());

    PNGStatic strip;
    EXPECT_FALSE(strip.Create(0, 0, &parent, 1, 99999));
    ASSERT_TRUE(strip.Create(0, 64, &parent, 12103, 670));
    EXPECT_EQ(strip.geometry(), QRect(0, 64, 70, 16));
}

TEST(PngButton, PressSendsOneCommandAtOnceAndKeepsThePressedOverlayUntilLeave)
{
    // With manual timers, hover cannot come on by itself during the test and cover the pressed
    // picture.
    ScopedManualTimers timers;
    QWidget parent;
    parent.resize(100, 100);
    PNGButton box;
    ASSERT_TRUE(box.Create(0, 0, &parent, 4711, 637, 638, 637, 0));  // pressed 0: normal picture (unchecked)
    std::vector<std::pair<int, int>> commands;
    QObject::connect(&box, &PNGButton::Command, [&](int id, int code) { commands.push_back({id, code}); });

    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(commands.size(), 1u);  // on the button-down, not the release
    EXPECT_EQ(commands[0], std::make_pair(4711, 0));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_TRUE(box.IsPressed());  // stays after release

    // The pressed overlay is the normal picture again: the look equals the unchecked box.
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(637).pixel(8, 8));

    // A double-click is a press, a release and a second press: two clicks (a check box toggles twice).
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(&box, Qt::LeftButton, {}, QPoint(5, 5));
    // One from the first press, one from the click and one from the double-click; the releases add
    // nothing.
    EXPECT_EQ(commands.size(), 3u);

    // Leaving clears pressed and hover together.
    Leave(&box);
    EXPECT_FALSE(box.IsPressed());
    EXPECT_FALSE(box.IsHover());
}

TEST(PngButton, HoverComesAfterEightyMillisecondsAndShowsTheOverlay)
{
    ScopedManualTimers timers;
    QWidget parent;
    PNGButton box;
    ASSERT_TRUE(box.Create(0, 0, &parent, 1, 637, 638, 637, 0));
    Enter(&box);
    // Stops one millisecond short to pin the delay at exactly 80, as 79 must not yet show hover.
    timers.Advance(79);
    EXPECT_FALSE(box.IsHover());
    timers.Advance(1);
    EXPECT_TRUE(box.IsHover());
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(638).pixel(8, 8));
    Leave(&box);
    EXPECT_FALSE(box.IsHover());
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(637).pixel(8, 8));
}

TEST(PngButton, CheckAndDisabledLooks)
{
    QWidget parent;
    PNGButton box;
    // All four places get 637, so the 638 seen after SetCheck(true) can only come from SetCheck
    // itself.
    ASSERT_TRUE(box.Create(0, 0, &parent, 1, 637, 637, 637, 637));
    box.SetCheck(true);
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(638).pixel(8, 8));
    box.SetCheck(false);
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(637).pixel(8, 8));

    // Disabled look: normal + disabled pictures, hover and pressed ignored for drawing; still clicks.
    box.SetImages(637, 638, 638, 638);
    // Changes the drawing alone: the press below still sends its command, while the disabled
    // picture, 638, stays on top.
    box.SetEnabledLook(false);
    int clicks = 0;
    QObject::connect(&box, &PNGButton::Command, [&] { ++clicks; });
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(638).pixel(8, 8));

    // A failing load keeps the picture in its place.
    box.SetEnabledLook(true);
    // The press above left the button pressed. Leaving removes that overlay, so the last check
    // sees the normal picture.
    Leave(&box);
    box.SetImages(99999, 0, 0, 0);
    EXPECT_EQ(PixelAt(&box, 8, 8), plat::Png(637).pixel(8, 8));
}

TEST(MyStatic, PaintsOneColourAndClicksOnlyWhenNotifying)
{
    CMyStatic bar;
    bar.resize(10, 4);
    bar.SetColor(QColor(1, 2, 3));
    // The bottom right corner of the 10 x 4 bar, so the colour has to reach the far edges.
    EXPECT_EQ(PixelAt(&bar, 9, 3), qRgb(1, 2, 3));
    int clicks = 0;
    QObject::connect(&bar, &CMyStatic::Command, [&] { ++clicks; });
    // Notifying is off until SetNotify turns it on, so this press is not reported.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 0);
    bar.SetNotify(true);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
}

TEST(PngButton, TheCommandReachesTheOwningWindowBeforeTheButtonRepaints)
{
    struct Page : plat::Window {
        std::vector<std::pair<int, int>> commands;
        PNGButton* box = nullptr;
        bool pressedSeen = false;
        void OnCommand(int id, int code) override
        {
            commands.push_back({id, code});
            // Read while the command is being handled, so the pressed state has to be set before
            // the command goes out.
            pressedSeen = box->IsPressed();
        }
    } page;
    // Declared after the page so that it is destroyed first and leaves its parent; a parent
    // destroyed first would try to delete this stack object.
    PNGButton box;
    page.box = &box;
    ASSERT_TRUE(box.Create(0, 0, &page, 9041, 637, 638, 637, 0));
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.commands[0], std::make_pair(9041, 0));
    EXPECT_TRUE(page.pressedSeen);
}
