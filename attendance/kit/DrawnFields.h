#pragma once
// The rules of the drawn date and time fields of the attendance pages and editors, without any
// painting: where the boxes stand for a client size, which point hits what (every rectangle is
// inclusive), how the arrows and typed digits change a time, and where a list page's calendar opens.
// The widgets (DateBoxPair, TimeBoxGroup) place and answer themselves by these; tests check them here.
#include <vector>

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

// ---- time fields -----------------------------------------------------------------------------

enum class TimePart { Hour = 0, Minute = 1, Second = 2 };

// The value after the digit d was typed on a part holding c: hours c < 2 -> 10c + d, c = 2 and
// d <= 3 -> 20 + d, else d; minutes and seconds c <= 5 -> 10c + d, else d. A part holding no valid
// value (below 0) starts again from d.
int TypeDigit(TimePart part, int current, int digit);
// One step up (+1) or down (-1), wrapping 23 <-> 0 or 59 <-> 0. From no valid value, up gives 0 and
// down the largest value.
int StepTime(TimePart part, int value, int delta);

// A time of day; a part below 0 holds no valid value (a stored text that did not parse) and shows "--".
struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    int& Part(TimePart p) { return p == TimePart::Hour ? hour : p == TimePart::Minute ? minute : second; }
    int Part(TimePart p) const { return p == TimePart::Hour ? hour : p == TimePart::Minute ? minute : second; }
    bool Valid() const;
};

// What a point of one time box (coordinates from the box's top-left corner) hits.
struct TimeBoxHit {
    enum Kind { None, Segment, Up, Down } kind = None;
    TimePart part = TimePart::Hour;  // for Segment
};
TimeBoxHit HitTimeBox(int x, int y);
// The box's own rectangle (hover and the whole box) and a part's segment, from the box's corner.
HitRect TimeBoxRect();
HitRect SegmentRect(TimePart part);
HitRect UpArrowRect();
HitRect DownArrowRect();

// The times of one host: N boxes with one selection. Segments are numbered from 1: box k (from 0)
// holds 3k + 1 (hour), 3k + 2 (minute), 3k + 3 (second); 0 is none. The typing target is
// 2 to the power of the selected segment (0 with none); both always change together.
class TimeFields {
public:
    explicit TimeFields(int boxes) : times_(boxes > 0 ? boxes : 0) {}

    int Boxes() const { return static_cast<int>(times_.size()); }
    const TimeOfDay& Time(int box) const { return times_.at(box); }
    void SetTime(int box, TimeOfDay t) { times_.at(box) = t; }
    bool AllValid() const;

    int Selected() const { return selected_; }
    long long TypingTarget() const { return selected_ ? 1LL << selected_ : 0; }
    static int SegmentOf(int box, TimePart part) { return box * 3 + static_cast<int>(part) + 1; }
    static int BoxOfSegment(int segment) { return segment > 0 ? (segment - 1) / 3 : -1; }
    // Selects a segment of a box; out of range selects nothing and changes nothing (false).
    bool Select(int box, TimePart part);
    void ClearSelection() { selected_ = 0; }

    // A digit 0..9 for the typing target; false (nothing changed, the key goes on) without one.
    bool Type(int digit);
    // An arrow of a box: acts only when the selected segment is in that box; true when it changed.
    bool Arrow(int box, int delta);

private:
    std::vector<TimeOfDay> times_;
    int selected_ = 0;
};

}  // namespace att
