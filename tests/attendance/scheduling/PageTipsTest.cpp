// The attendance pages' tip pictures: one at a time, in the language's pictures, placed in the
// page's middle; "please wait" stays until hidden while the others go after two seconds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "attendance/kit/PageTips.h"
#include "common/QtApp.h"
#include "platform/win/Window.h"
#include "ui/core/MyControl.h"
#include "ui/UiTestEnv.h"

TEST(AttPageTips, OneAtATimeAndOnlyTheShortOnesHideThemselves)
{
    TestApp();
    UseEnglishTexts();
    plat::Window page;
    page.resize(1200, 680);
    att::PageTips tips(&page, {TIP_SUCCESS, TIP_FAILED, TIP_PLEASE_WAIT});
    tips.Place(1200, 680);
    ASSERT_TRUE(page.Control(9011));
    EXPECT_EQ(page.Control(9011)->pos(), QPoint(448, 266));
    EXPECT_FALSE(page.Control(9013)) << "no picture for a kind the page does not show";

    tips.Show(TIP_SUCCESS);
    tips.Show(TIP_FAILED);
    EXPECT_FALSE(tips.IsShown(TIP_SUCCESS));
    EXPECT_TRUE(tips.IsShown(TIP_FAILED));
    tips.Show(TIP_PLEASE_WAIT);
    EXPECT_FALSE(tips.IsShown(TIP_FAILED));
    QTest::qWait(2100);
    EXPECT_TRUE(tips.IsShown(TIP_PLEASE_WAIT)) << "stays until hidden";
    tips.Hide(TIP_PLEASE_WAIT);
    EXPECT_FALSE(tips.IsShown(TIP_PLEASE_WAIT));
}
