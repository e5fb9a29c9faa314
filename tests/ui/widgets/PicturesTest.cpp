// The numbered pictures the window, the panel and the widgets are drawn with: each exists at the size
// its placement depends on.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/win/Pictures.h"

TEST(Pictures, FixedSizesAndSpacings)
{
    struct Fixed {
        bool png;
        int id, w, h;
    };
    const Fixed fixed[] = {
        {true, 620, 20, 20}, {true, 621, 20, 20}, {true, 622, 20, 20}, {true, 623, 20, 20},
        {true, 624, 20, 20}, {true, 625, 20, 20}, {true, 626, 20, 20}, {true, 627, 20, 20},
        {true, 652, 20, 20}, {true, 671, 20, 20}, {true, 629, 87, 29}, {true, 630, 86, 29},
        {true, 632, 12, 26}, {true, 633, 29, 29}, {true, 634, 29, 29}, {true, 635, 29, 29},
        {true, 636, 29, 29}, {true, 670, 70, 16}, {false, 607, 280, 29}, {false, 608, 580, 29},
        {false, 672, 280, 34}, {false, 614, 153, 51}, {false, 723, 256, 48}, {true, 651, 52, 26},
    };
    for (const Fixed& f : fixed) {
        QImage img = f.png ? plat::Png(f.id) : plat::Bitmap(f.id);
        EXPECT_EQ(img.size(), QSize(f.w, f.h)) << f.id;
    }
    // Panel faces: a button is its face + 1, and must fit between the places the panel gives it
    // (an item starts 33 below its group button, items are 27 apart, groups 43).
    const QImage group = plat::Png(628), item = plat::Png(241);
    EXPECT_TRUE(!group.isNull() && group.width() + 1 <= 164 - 13 && group.height() + 1 <= 33) << group.height();
    EXPECT_TRUE(!item.isNull() && item.width() + 1 <= 164 - 31 && item.height() + 1 <= 27) << item.height();
    for (int id : {128, 637, 638, 639, 641, 642, 643, 644, 645, 646, 647, 648, 649, 650, 736, 737, 738})
        EXPECT_FALSE(plat::Png(id).isNull()) << id;
    for (int id : {530, 611, 612, 613}) EXPECT_FALSE(plat::Bitmap(id).isNull()) << id;
}

// The module pages' background is their body colour all over: the labels the pages set on that colour
// (the data clearance's kinds, the video pages' captions) show no box of their own wherever they stand.
TEST(Pictures, ModulePageBackgroundIsTheBodyColour)
{
    const QImage page = plat::Bitmap(611).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    for (int y = 0; y < page.height(); y += 7)
        for (int x = 0; x < page.width(); x += 7) ASSERT_EQ(QColor(page.pixel(x, y)), QColor(19, 60, 91)) << x << "," << y;
}
