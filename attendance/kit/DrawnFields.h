#pragma once
// Where the drawn date boxes of the attendance pages and editors stand, without any painting: the
// anchors of a host for its client size, and which point hits which box (every rectangle is
// inclusive). DateBoxPair places its boxes by these; tests check them here.

namespace att {

// An inclusive rectangle of client coordinates.
struct HitRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Where a host's date boxes hang: A = fx * W + ox across, B = fy * H + oy down, each computed in
// floating point and truncated toward zero on its own (fx = fy = 0 gives fixed anchors).
struct Anchors {
    double fx = 0.072;
    int ox = 0;
    double fy = 0;
    int oy = 0;
};
struct Anchor {
    int a = 0, b = 0;
};
Anchor AnchorOf(const Anchors& anchors, int width, int height);

// Two boxes side by side (list pages and the plain editors) or stacked 40 pixels apart (the editors
// with times).
enum class DateLayout { SideBySide, Stacked };

// The hit rectangle of date box 0 or 1; the box widget covers exactly this rectangle.
HitRect DateBoxRect(DateLayout layout, Anchor anchor, int box);
// The box under (x, y): 0, 1, or -1 for none.
int HitDateBox(DateLayout layout, Anchor anchor, int x, int y);

}  // namespace att
