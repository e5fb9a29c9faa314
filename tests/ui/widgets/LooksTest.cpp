/*
 * Checks the drawing helpers on tiny images and plain numbers, without a widget. The two colour
 * matrices run on the same four-pixel face, chosen to show scaling, clamping and transparency. The
 * rest covers the order in which button states pick a look, the rounding of MulDiv and the way
 * TileBlt fills an area from part of a skin.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "ui/widgets/Looks.h"

using namespace widgets;

namespace {
// 2 x 2 face: opaque red, half-transparent grey, transparent black, opaque white.
QImage Fixture()
{
    // This format stores colours not multiplied by alpha, so the grey of 100 at alpha 128 reads
    // back exactly.
    QImage img(2, 2, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(200, 0, 0, 255));
    img.setPixel(1, 0, qRgba(100, 100, 100, 128));
    img.setPixel(0, 1, qRgba(0, 0, 0, 0));
    img.setPixel(1, 1, qRgba(255, 255, 255, 255));
    return img;
}
}  // namespace

TEST(Looks, HoverMatrixRaisesColoursAndScalesAlphaWithClamp)
{
    // Alpha is multiplied by the factor, rounded and capped: 128 * 1.2 = 153.6 gives 154, and 128
    // * 5 stops at 255. The colours do not depend on the factor.
    struct Case {
        double factor;
        int alphaHalf;  // alpha of the 128 pixel
        int alphaFull;  // alpha of the opaque pixels
    } cases[] = {{1.2, 154, 255}, {1.5, 192, 255}, {5.0, 255, 255}, {0.3, 38, 77}};
    for (const auto& c : cases) {
        QImage out = HoverMatrix(Fixture(), c.factor);
        EXPECT_EQ(out.pixel(0, 0), qRgba(223, 13, 13, c.alphaFull)) << c.factor;  // 200*1.05+12.75, 0+12.75
        EXPECT_EQ(qAlpha(out.pixel(1, 0)), c.alphaHalf) << c.factor;
        EXPECT_EQ(qRed(out.pixel(1, 0)), 118) << c.factor;
        EXPECT_EQ(out.pixel(1, 1), qRgba(255, 255, 255, c.alphaFull)) << c.factor;  // clamped at 255
        EXPECT_EQ(qAlpha(out.pixel(0, 1)), 0) << c.factor;  // transparent stays transparent
    }
}

TEST(Looks, GreyMatrixWeighsChannelsAndKeepsAlpha)
{
    QImage out = GreyMatrix(Fixture());
    // Red counts for about 0.3, so 200 becomes 60 in all three channels. Pixels that are already
    // grey keep their value.
    EXPECT_EQ(out.pixel(0, 0), qRgba(60, 60, 60, 255));
    EXPECT_EQ(out.pixel(1, 0), qRgba(100, 100, 100, 128));
    EXPECT_EQ(out.pixel(1, 1), qRgba(255, 255, 255, 255));
}

TEST(Looks, LookChoiceOrder)
{
    // Disabled beats pressed, and pressed beats hover. Checked never outranks these; it only
    // selects the checked variant of pressed, hover or normal.
    struct Case {
        bool disabled, pressed, hover, checked;
        Look want;
    } cases[] = {
        {true, true, true, true, Look::Disabled},       {false, true, true, false, Look::Pressed},
        {false, true, false, true, Look::CheckedPressed}, {false, false, true, false, Look::Hover},
        {false, false, true, true, Look::CheckedHover},   {false, false, false, false, Look::Normal},
        {false, false, false, true, Look::Checked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLook(c.disabled, c.pressed, c.hover, c.checked), c.want)
            << c.disabled << c.pressed << c.hover << c.checked;
}

TEST(Looks, MulDivRoundsHalfAwayFromZeroAndFailsOnZeroDivisor)
{
    EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);  // -7.5
    EXPECT_EQ(MulDiv(7, 1, 3), 2);
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
    // The product, 4000000000, does not fit a 32-bit int, so it has to be formed in a wider type.
    EXPECT_EQ(MulDiv(2000000000, 2, 2), 2000000000);  // no overflow in between
}

TEST(Looks, TileBltRepeatsAndCutsAtTheEdges)
{
    QImage skin(4, 2, QImage::Format_ARGB32);
    skin.fill(Qt::black);
    skin.setPixel(2, 0, qRgb(255, 0, 0));  // source cell (2,0)-(3,1): red first pixel
    QImage target(5, 3, QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&target);
        // Copies start at x = 0, 2 and 4 and at y = 0 and 2, so the last column and line hold only
        // the first part of a tile.
        TileBlt(p, QRect(0, 0, 5, 3), skin, QRect(2, 0, 2, 2));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(4, 2), qRgb(255, 0, 0));  // last partial copies start a new tile
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0, 0));
}
