/*
 * Puts time boxes on a host widget and keeps at most one part selected among them. A click reaches
 * Selecting through the box's onSelect, which clears the other boxes, and a digit key caught by
 * the host's key hook goes to Digit, which types it into the box holding the selection. The
 * selection lives in the boxes themselves, so Selected and Digit find it by scanning boxes_.
 */
#include "attendance/kit/TimeBoxGroup.h"

#include <QKeyEvent>

#include <algorithm>

#include "platform/win/Window.h"

namespace att {

ui::TimeBoxLayout AttTimeBoxLayout()
{
    return {.size = {161, 30}, .partX = 43, .partPitch = 20, .partY = 7, .partW = 17, .partH = 17, .hitSlack = 0,
            .up = {118, 9, 11, 11}, .down = {133, 10, 11, 11}, .body = false};
}

TimeBoxGroup::TimeBoxGroup(QWidget* host, const std::vector<QPoint>& origins) : QObject(host)
{
    for (size_t i = 0; i < origins.size(); ++i) {
        auto* box = new ui::TimeBox(host, AttTimeBoxLayout());
        box->setObjectName(QStringLiteral("timeBox%1").arg(i));
        box->move(origins[i]);
        box->onSelect = [this](ui::TimeBox* selected) { Selecting(selected); };
        box->installEventFilter(this);
        box->show();
        boxes_.push_back(box);
    }
    // The hook sits on the host, which can outlive the group, so the lambda holds a guarded
    // pointer and answers false once the group is gone.
    QPointer<TimeBoxGroup> self(this);
    plat::HookKeys(host, [self](const QKeyEvent& e) {
        if (!self || (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
        if (e.key() < Qt::Key_0 || e.key() > Qt::Key_9) return false;
        return self->Digit(e.key() - Qt::Key_0);
    });
}

TimeOfDay TimeBoxGroup::Time(int box) const
{
    // An index out of range throws here, whereas Box returns nullptr for it.
    const ui::TimeBox* b = boxes_.at(box);
    return {b->Hour(), b->Minute(), b->Second()};
}

void TimeBoxGroup::SetTime(int box, TimeOfDay t)
{
    boxes_.at(box)->SetTime(t.hour, t.minute, t.second);
}

bool TimeBoxGroup::AllValid() const
{
    for (const ui::TimeBox* b : boxes_)
        if (!b->Valid()) return false;
    return true;
}

int TimeBoxGroup::Selected() const
{
    // Part 1 of box 2 gives 3 * 2 + 1 = 7; 0 is left to mean that nothing is selected.
    for (size_t k = 0; k < boxes_.size(); ++k)
        if (boxes_[k]->Selected() != ui::TIME_NONE) return static_cast<int>(3 * k) + boxes_[k]->Selected();
    return 0;
}

void TimeBoxGroup::Select(int box, int part)
{
    if (ui::TimeBox* b = Box(box)) {
        b->Select(part);
        Selecting(b);
    }
}

void TimeBoxGroup::Selecting(ui::TimeBox* selected)
{
    for (ui::TimeBox* b : boxes_)
        if (b != selected && b->Selected() != ui::TIME_NONE) b->Select(ui::TIME_NONE);
}

void TimeBoxGroup::ClearTimeSelection()
{
    for (ui::TimeBox* b : boxes_)
        if (b->Selected() != ui::TIME_NONE) b->Select(ui::TIME_NONE);
}

bool TimeBoxGroup::Digit(int digit)
{
    for (ui::TimeBox* b : boxes_)
        if (b->Selected() != ui::TIME_NONE) {
            b->Type(digit);
            return true;
        }
    return false;
}

void TimeBoxGroup::ClearSelectionOnPress(QWidget* widget)
{
    if (!widget) return;
    clearing_.emplace_back(widget);
    widget->installEventFilter(this);
}

bool TimeBoxGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress) return false;
    if (std::find(clearing_.begin(), clearing_.end(), watched) != clearing_.end()) ClearTimeSelection();
    else if (focusTarget_) focusTarget_->setFocus(Qt::MouseFocusReason);
    // The press is never consumed, so the widget still handles it after the focus or the selection
    // has changed.
    return false;
}

}  // namespace att
