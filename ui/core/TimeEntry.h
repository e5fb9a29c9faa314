#pragma once
// The rules of a time typed part by part (hours, minutes, seconds), as the editors' time boxes take
// it: a part is chosen, then digits typed or arrows pressed change it.
namespace ui {

enum TimePart { TIME_NONE = 0, TIME_HOUR = 1, TIME_MINUTE = 2, TIME_SECOND = 3 };

// The part's value after a typed digit (0-9). An hour of 0 or 1 takes the digit as its second digit
// (1 then 9 gives 19), an hour of 2 only for 0-3 (23); a minute or second of 0-5 takes it as its
// second digit (45). Any other value starts again with the digit alone.
int TypeTimeDigit(int part, int current, int digit);
// One step up (+1) or down (-1): hours wrap between 0 and 23, minutes and seconds between 0 and 59.
// From a value outside the range, up gives 0 and down the largest value.
int StepTime(int part, int current, int delta);

}  // namespace ui
