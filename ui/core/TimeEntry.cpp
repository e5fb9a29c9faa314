#include "ui/core/TimeEntry.h"

namespace ui {

int TypeTimeDigit(int part, int current, int digit)
{
    if (digit < 0 || digit > 9) return current;
    if (part == TIME_HOUR) {
        if (current == 0 || current == 1) return current * 10 + digit;
        if (current == 2 && digit <= 3) return 20 + digit;
        return digit;
    }
    if (part == TIME_MINUTE || part == TIME_SECOND) return current >= 0 && current <= 5 ? current * 10 + digit : digit;
    return current;
}

int StepTime(int part, int current, int delta)
{
    const int range = part == TIME_HOUR ? 24 : part == TIME_MINUTE || part == TIME_SECOND ? 60 : 0;
    if (range == 0) return current;
    // A value outside the range (a stored time that did not read) starts at the range's end.
    if (current < 0 || current >= range) return delta > 0 ? 0 : range - 1;
    return ((current + delta) % range + range) % range;
}

}  // namespace ui
