#pragma once
// att::TimeBoxGroup: the drawn time boxes of an attendance editor, N boxes (1, 2, 6, 8) at fixed
// origins of the host's client area with one selected segment among them (TimeFields). A click on a
// segment selects it, a click on a box's arrows steps the selected value when it is in that box,
// digits typed anywhere in the host go to the selected segment, and a click anywhere else leaves the
// selection as it is. Each box is its own child widget (161 x 30, the box's hover rectangle), so a
// change repaints that box and nothing else of the host; boxes are not filled, the host's background
// shows through.
//
// UI thread only; the group belongs to its host.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "attendance/kit/DrawnFields.h"
#include "ui/EditorFrame.h"

namespace att {

class TimeBoxGroup;

class TimeBox : public ui::HoverArea {
public:
    TimeBox(TimeBoxGroup* group, int index, QWidget* host);
    int Index() const { return index_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    TimeBoxGroup* group_;
    int index_;
};

class TimeBoxGroup : public QObject {
public:
    // Boxes at the given client origins (their top-left corners); digits typed in host reach them.
    TimeBoxGroup(QWidget* host, const std::vector<QPoint>& origins);

    TimeFields& Fields() { return fields_; }
    const TimeFields& Fields() const { return fields_; }
    TimeOfDay Time(int box) const { return fields_.Time(box); }
    void SetTime(int box, TimeOfDay t);
    int Count() const { return fields_.Boxes(); }
    TimeBox* Box(int i) const { return i >= 0 && i < static_cast<int>(boxes_.size()) ? boxes_[i] : nullptr; }

    // Ends time editing: no segment selected, the box that had it repainted.
    void ClearTimeSelection();
    // A press on a box gives the keyboard focus to target first (the editors' OK button).
    void SetFocusOnPress(QWidget* target) { focusTarget_ = target; }
    // A press into that widget (a reason edit) ends time editing.
    void ClearSelectionOnPress(QWidget* widget);
    // Called after every change of a value or of the selection.
    void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    // What a press at (x, y) of box i does (the box widget's press; tests call it directly).
    void Press(int box, int x, int y);
    // A digit typed while the host has the keyboard; false when no segment takes it.
    bool Digit(int digit);
    // The text of box i: "%02d:%02d:%02d", "--" for a part that holds no valid value.
    QString Text(int box) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Repaint(int box);
    void Changed();

    TimeFields fields_;
    std::vector<TimeBox*> boxes_;
    QPointer<QWidget> focusTarget_;
    std::function<void()> onChange_;
};

}  // namespace att
