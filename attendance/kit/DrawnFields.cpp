#include "attendance/kit/DrawnFields.h"

namespace att {
namespace {
int Trunc(double v) { return static_cast<int>(v); }
int Largest(TimePart part) { return part == TimePart::Hour ? 23 : 59; }
}  // namespace

Anchor AnchorOf(const Anchors& a, int width, int height)
{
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

// ---- time fields -----------------------------------------------------------------------------

int TypeDigit(TimePart part, int c, int d)
{
    if (c < 0 || c > Largest(part)) return d;
    if (part == TimePart::Hour) {
        if (c < 2) return c * 10 + d;
        if (c == 2 && d <= 3) return 20 + d;
        return d;
    }
    return c <= 5 ? c * 10 + d : d;
}

int StepTime(TimePart part, int value, int delta)
{
    const int top = Largest(part);
    if (value < 0 || value > top) return delta > 0 ? 0 : top;
    value += delta > 0 ? 1 : -1;
    if (value > top) return 0;
    if (value < 0) return top;
    return value;
}

bool TimeOfDay::Valid() const
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

HitRect TimeBoxRect() { return {0, 0, 160, 29}; }
HitRect SegmentRect(TimePart part)
{
    const int x = 43 + 20 * static_cast<int>(part);
    return {x, 7, x + 16, 23};
}
HitRect UpArrowRect() { return {118, 9, 128, 19}; }
HitRect DownArrowRect() { return {133, 10, 143, 20}; }

TimeBoxHit HitTimeBox(int x, int y)
{
    for (TimePart part : {TimePart::Hour, TimePart::Minute, TimePart::Second})
        if (SegmentRect(part).Contains(x, y)) return {TimeBoxHit::Segment, part};
    if (UpArrowRect().Contains(x, y)) return {TimeBoxHit::Up};
    if (DownArrowRect().Contains(x, y)) return {TimeBoxHit::Down};
    return {};
}

bool TimeFields::AllValid() const
{
    for (const TimeOfDay& t : times_)
        if (!t.Valid()) return false;
    return true;
}

bool TimeFields::Select(int box, TimePart part)
{
    if (box < 0 || box >= Boxes()) return false;
    selected_ = SegmentOf(box, part);
    return true;
}

bool TimeFields::Type(int digit)
{
    if (!selected_ || digit < 0 || digit > 9) return false;
    const TimePart part = static_cast<TimePart>((selected_ - 1) % 3);
    int& value = times_.at(BoxOfSegment(selected_)).Part(part);
    value = TypeDigit(part, value, digit);
    return true;
}

bool TimeFields::Arrow(int box, int delta)
{
    if (!selected_ || BoxOfSegment(selected_) != box) return false;
    const TimePart part = static_cast<TimePart>((selected_ - 1) % 3);
    int& value = times_.at(box).Part(part);
    value = StepTime(part, value, delta);
    return true;
}

}  // namespace att
