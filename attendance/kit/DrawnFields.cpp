/*
 * Turns a client size into an anchor and the anchor into box rectangles, which placing and hit
 * testing share.
 */
#include "attendance/kit/DrawnFields.h"

namespace att {
namespace {
int Trunc(double v) { return static_cast<int>(v); }
}  // namespace

Anchor AnchorOf(const Anchors& a, int width, int height)
{
    // With fx 0.072, ox 0 and width 1025, the product 73.8 gives A = 73, so box 0 starts at x =
    // 72.
    return {Trunc(a.fx * width + a.ox), Trunc(a.fy * height + a.oy)};
}

HitRect DateBoxRect(DateLayout layout, Anchor an, int box)
{
    const int A = an.a, B = an.b;
    if (box == 0) return {A - 1, B - 29, A + 89, B};
    if (layout == DateLayout::SideBySide) return {A + 101, B - 29, A + 191, B};
    return {A - 1, B + 11, A + 89, B + 40};
}

int HitDateBox(DateLayout layout, Anchor anchor, int x, int y)
{
    for (int box = 0; box < 2; ++box)
        if (DateBoxRect(layout, anchor, box).Contains(x, y)) return box;
    return -1;
}

}  // namespace att
