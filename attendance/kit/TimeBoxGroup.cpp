#include "attendance/kit/TimeBoxGroup.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/win/Fonts.h"
#include "platform/win/Window.h"

namespace att {
namespace {
const QColor kFrame(40, 115, 160), kHoverFrame(5, 215, 161), kSelected(5, 215, 161);

// "%02d" of a part, "--" when it holds no valid value.
QString PartText(TimePart part, int v)
{
    return v < 0 || v > (part == TimePart::Hour ? 23 : 59) ? QStringLiteral("--") : QString::asprintf("%02d", v);
}
}  // namespace

// ---- one box ---------------------------------------------------------------------------------

TimeBox::TimeBox(TimeBoxGroup* group, int index, QWidget* host) : HoverArea(host), group_(group), index_(index)
{
    setObjectName(QStringLiteral("timeBox%1").arg(index));
    const HitRect r = TimeBoxRect();
    resize(r.Width(), r.Height());
}

void TimeBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int selected = group_->Fields().Selected();
    const TimeOfDay t = group_->Time(index_);
    if (TimeFields::BoxOfSegment(selected) == index_) {
        const HitRect s = SegmentRect(static_cast<TimePart>((selected - 1) % 3));
        p.fillRect(s.left, s.top, s.Width(), s.Height(), kSelected);
    }
    p.setPen(Hovered() ? kHoverFrame : kFrame);
    p.drawRect(0, 0, 159, 28);
    // Each two-digit part sits on its segment, the colons between them.
    p.setPen(Qt::white);
    p.setFont(plat::MakeFont("Arial", -14, 700));
    for (TimePart part : {TimePart::Hour, TimePart::Minute, TimePart::Second}) {
        const HitRect s = SegmentRect(part);
        p.drawText(QRect(s.left, s.top, s.Width(), s.Height()), Qt::AlignCenter, PartText(part, t.Part(part)));
        if (part != TimePart::Second) p.drawText(QRect(s.right + 1, s.top, 3, s.Height()), Qt::AlignCenter, ":");
    }
    // Up and down arrows, two white strokes each.
    p.drawLine(118, 19, 123, 9);
    p.drawLine(128, 19, 123, 9);
    p.drawLine(133, 10, 138, 20);
    p.drawLine(143, 10, 138, 20);
}

void TimeBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    group_->Press(index_, at.x(), at.y());
}

// ---- the group -------------------------------------------------------------------------------

TimeBoxGroup::TimeBoxGroup(QWidget* host, const std::vector<QPoint>& origins)
    : QObject(host), fields_(static_cast<int>(origins.size()))
{
    for (size_t i = 0; i < origins.size(); ++i) {
        auto* box = new TimeBox(this, static_cast<int>(i), host);
        box->move(origins[i]);
        box->installEventFilter(this);
        box->show();
        boxes_.push_back(box);
    }
    QPointer<TimeBoxGroup> self(this);
    plat::HookKeys(host, [self](const QKeyEvent& e) {
        if (!self || (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
        if (e.key() < Qt::Key_0 || e.key() > Qt::Key_9) return false;
        return self->Digit(e.key() - Qt::Key_0);
    });
}

void TimeBoxGroup::SetTime(int box, TimeOfDay t)
{
    fields_.SetTime(box, t);
    Repaint(box);
}

void TimeBoxGroup::ClearTimeSelection()
{
    const int box = TimeFields::BoxOfSegment(fields_.Selected());
    fields_.ClearSelection();
    Repaint(box);
    Changed();
}

void TimeBoxGroup::ClearSelectionOnPress(QWidget* widget)
{
    if (!widget) return;
    widget->setProperty("attClearsTimeSelection", true);
    widget->installEventFilter(this);
}

void TimeBoxGroup::Press(int box, int x, int y)
{
    const TimeBoxHit hit = HitTimeBox(x, y);
    switch (hit.kind) {
    case TimeBoxHit::Segment: {
        const int before = TimeFields::BoxOfSegment(fields_.Selected());
        fields_.Select(box, hit.part);
        Repaint(before);
        Repaint(box);
        Changed();
        break;
    }
    case TimeBoxHit::Up:
    case TimeBoxHit::Down:
        if (fields_.Arrow(box, hit.kind == TimeBoxHit::Up ? 1 : -1)) Changed();
        Repaint(box);
        break;
    case TimeBoxHit::None:
        break;
    }
}

bool TimeBoxGroup::Digit(int digit)
{
    if (!fields_.Type(digit)) return false;
    Repaint(TimeFields::BoxOfSegment(fields_.Selected()));
    Changed();
    return true;
}

QString TimeBoxGroup::Text(int box) const
{
    const TimeOfDay t = fields_.Time(box);
    return PartText(TimePart::Hour, t.hour) + ":" + PartText(TimePart::Minute, t.minute) + ":" +
           PartText(TimePart::Second, t.second);
}

bool TimeBoxGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress) return false;
    if (watched->property("attClearsTimeSelection").toBool()) ClearTimeSelection();
    else if (focusTarget_) focusTarget_->setFocus(Qt::MouseFocusReason);
    return false;
}

void TimeBoxGroup::Repaint(int box)
{
    if (TimeBox* b = Box(box)) b->update();
}

void TimeBoxGroup::Changed()
{
    if (onChange_) onChange_();
}

}  // namespace att
