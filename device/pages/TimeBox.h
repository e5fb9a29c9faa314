#pragma once
// TimeBox: the self-drawn "hh:mm:ss" box of the system and time pages. A click on the hour, minute
// or second cell selects that part (when the box is editable), the two arrows step the selected
// part with wrap-around, and typed digits go to the selected part by the rules of TypeTimeDigit.
// The box is 110 x 29 (its frame), with the text at (9, 7), the cells 16 px wide at x 9, 29 and 49,
// the up arrow at x 74..84 and the down arrow at x 89..99.
//
// Which box takes typed digits is the page's choice (a page may hold several boxes): the page
// routes digit keys to the box it last selected. UI thread only.
#include <QWidget>

#include <functional>

#include "device/ParamForms.h"

class TimeBox : public QWidget {
public:
    explicit TimeBox(QWidget* parent);

    void SetTime(const devcfg::TimeOfDay& t);
    const devcfg::TimeOfDay& Time() const { return time_; }
    // A box that is not editable ignores clicks (what it shows is still sent).
    void SetEditable(bool on) { editable_ = on; }
    bool Editable() const { return editable_; }
    void SetSelected(int part);  // devcfg::TimePart
    int Selected() const { return selected_; }
    // Typed digit d into the selected part; false when none is selected.
    bool TypeDigit(int d);

    // A part was clicked and is now selected.
    std::function<void(TimeBox*)> onSelect;
    // The time changed by an arrow or a digit.
    std::function<void(TimeBox*)> onChange;

    // The part under a point of the box, or a step: -1 down arrow, +1 up arrow (returned in step).
    static int PartAt(QPoint p, int* step);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    devcfg::TimeOfDay time_;
    int selected_ = devcfg::kTimeNone;
    bool editable_ = true;
};
