#pragma once
// att::TimeBoxGroup: the drawn time boxes of an attendance pop-up, N boxes (1, 2, 6, 8) at fixed
// origins of the host's client area, each a ui::TimeBox in the attendance layout (161 x 30, no body,
// the parts at x 43, 63 and 83, the arrows right of them), with one selected part among all of them:
// a click on a part selects it (and no other box keeps one), a box's arrows step its selected part
// (so an arrow of another box changes nothing), digits typed anywhere in the host go to the selected
// part, and a click that hits nothing leaves the selection as it is. Each box repaints itself alone.
// The selected part is numbered across the boxes: box k (from 0) holds 3k + 1 (hour), 3k + 2
// (minute) and 3k + 3 (second); the typing target is 2 to the power of that number.
//
// UI thread only; the group belongs to its host.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <vector>

#include "ui/EditorFrame.h"

namespace att {

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;  // a part below 0: no valid value (shows "--")
};

// The attendance time box's layout.
ui::TimeBoxLayout AttTimeBoxLayout();

class TimeBoxGroup : public QObject {
public:
    TimeBoxGroup(QWidget* host, const std::vector<QPoint>& origins);

    int Count() const { return static_cast<int>(boxes_.size()); }
    ui::TimeBox* Box(int i) const { return i >= 0 && i < Count() ? boxes_[i] : nullptr; }
    TimeOfDay Time(int box) const;
    void SetTime(int box, TimeOfDay t);
    bool AllValid() const;

    int Selected() const;
    long long TypingTarget() const { return Selected() ? 1LL << Selected() : 0; }
    // Selects a part of a box (ui::TIME_HOUR .. TIME_SECOND), as a click on it does.
    void Select(int box, int part);
    // Ends time editing: no part selected.
    void ClearTimeSelection();
    // A digit for the selected part; false (nothing changed) without one.
    bool Digit(int digit);

    // A press on a box gives the keyboard focus to target first (the pop-ups' OK button).
    void SetFocusOnPress(QWidget* target) { focusTarget_ = target; }
    // A press into that widget (a reason edit) ends time editing; each widget given does.
    void ClearSelectionOnPress(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Selecting(ui::TimeBox* box);

    std::vector<ui::TimeBox*> boxes_;
    QPointer<QWidget> focusTarget_;
    std::vector<QPointer<QWidget>> clearing_;
};

}  // namespace att
