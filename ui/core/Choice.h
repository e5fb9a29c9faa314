#pragma once
// ui::Choice: one list (combo box) of a form that stands for a stored or received value.
//
// A list keeps what it cannot show. A value for which the list has no entry leaves the list's face
// empty (and its stored index as it was), and the value is given back as it came until the user picks
// an entry of that list; a form saved untouched therefore never changes what it was filled from.
#include <cstdint>

namespace ui {

struct Choice {
    int index = 0;       // the list's stored index
    bool blank = false;  // the face is empty: the last value filled has no entry
    bool kept = false;   // a filled value the user has not replaced: raw is given back
    int32_t raw = 0;

    // Shows value as entry value - first when that lies in 0..count-1; otherwise the face goes blank
    // and the stored index stays. Either way the value is kept until a pick.
    void Fill(int32_t value, int32_t first, int count)
    {
        const int64_t i = int64_t(value) - first;
        FillIndex(i >= 0 && i < count ? int(i) : -1, value);
    }
    // Shows entry i (i < 0: none) for the value, kept until a pick.
    void FillIndex(int i, int32_t value)
    {
        kept = true;
        raw = value;
        blank = i < 0;
        if (i >= 0) index = i;
    }
    // The user picked entry i.
    void Pick(int i)
    {
        index = i;
        blank = false;
        kept = false;
    }
    // The list's face: the index, or -1 when blank.
    int Shown() const { return blank ? -1 : index; }
    // The value: the kept one, else first + index.
    int32_t Value(int32_t first) const { return kept ? raw : first + index; }
};

}  // namespace ui
