/*
 * Ties one or two date boxes to the host's size and, for a PageRange pair, to the shared
 * attendance range. The constructor builds the boxes, loads that range if it applies and lays them
 * out; afterwards resizes reach Layout through eventFilter, and the boxes' handlers lead to
 * Opening and Picked. Dates are read from the boxes themselves, so no second copy has to be kept
 * in step.
 */
#include "attendance/kit/DateBoxPair.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

#include "ui/EditorFrame.h"
#include "ui/widgets/Calendar.h"

namespace att {
namespace {
DateLayout LayoutOf(DateFamily f) { return f == DateFamily::Stacked ? DateLayout::Stacked : DateLayout::SideBySide; }

// The date of a calendar time; every component 0 when it is not one.
plat::Date DateOfTime(AttTime t)
{
    // A negative time has no date, and a year past 9999 does not fit the four digits DateText
    // writes, so both become 0000-00-00.
    if (t < 0) return {0, 0, 0};
    const AttCivil c = SplitAttTime(t);
    if (c.year > 9999) return {0, 0, 0};
    return {c.year, c.month, c.day};
}
}  // namespace

DateBoxPair::DateBoxPair(QWidget* host, const DatePairSpec& spec) : QObject(host), host_(host), spec_(spec)
{
    // Any count but 1 becomes 2, which keeps the loops within boxes_ and popup, both of size 2.
    spec_.boxes = spec_.boxes == 1 ? 1 : 2;
    for (int i = 0; i < spec_.boxes; ++i) {
        auto* box = new ui::DateBox(host, spec_.popup[i]);
        box->setObjectName(QStringLiteral("dateBox%1").arg(i));
        box->SetOpenHandler([this, i] { Opening(i); });
        box->SetPickHandler([this, i](int y, int m, int d) { Picked(i, y, m, d); });
        if (spec_.family == DateFamily::PageRange)
            // Under the box, as the list pages' calendars open.
            box->SetPopupPlacer([box] { return box->mapToGlobal(QPoint(0, box->height() - 1 + 9)); });
        box->installEventFilter(this);
        box->show();
        boxes_[i] = box;
    }
    if (spec_.family == DateFamily::PageRange) {
        SetDate(0, g_AttStartDate);
        SetDate(1, g_AttEndDate);
    }
    // The host is watched only once the boxes exist, because Layout uses boxes_ without a null
    // test. The direct call places them before any resize arrives.
    host->installEventFilter(this);
    Layout(host->width(), host->height());
}

ui::DateBox* DateBoxPair::Box(int i) const
{
    return i >= 0 && i < spec_.boxes ? boxes_[i] : nullptr;
}

plat::Date DateBoxPair::DateOf(int i) const
{
    ui::DateBox* b = Box(i);
    return b ? plat::Date{b->Year(), b->Month(), b->Day()} : plat::Date{0, 0, 0};
}

std::string DateBoxPair::DateText(int i) const
{
    const plat::Date d = DateOf(i);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

AttTime DateBoxPair::DayStart(int i) const
{
    const plat::Date d = DateOf(i);
    return MakeAttTime(d.year, d.month, d.day);
}

AttTime DateBoxPair::DayEnd(int i) const
{
    const plat::Date d = DateOf(i);
    return MakeAttTime(d.year, d.month, d.day, 23, 59, 59);
}

void DateBoxPair::SetDate(int i, int year, int month, int day)
{
    if (ui::DateBox* b = Box(i)) b->SetDate(year, month, day);
}

void DateBoxPair::SetDate(int i, AttTime t)
{
    const plat::Date d = DateOfTime(t);
    SetDate(i, d.year, d.month, d.day);
}

void DateBoxPair::SetDateRange(AttTime start, AttTime end)
{
    const AttTime t[2] = {start, end};
    for (int i = 0; i < spec_.boxes; ++i) {
        const plat::Date d = DateOfTime(t[i]);
        boxes_[i]->ShowDate(d.year, d.month, d.day);
    }
}

void DateBoxPair::Layout(int width, int height)
{
    anchor_ = AnchorOf(spec_.anchors, width, height);
    for (int i = 0; i < spec_.boxes; ++i) {
        // The rectangle includes its right and bottom edges: A - 1 to A + 89 is 91 pixels wide, B
        // - 29 to B is 30 high.
        const HitRect r = DateBoxRect(LayoutOf(spec_.family), anchor_, i);
        boxes_[i]->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
}

void DateBoxPair::Opening(int box)
{
    for (int i = 0; i < spec_.boxes; ++i)
        if (i != box) boxes_[i]->Calendar()->hide();
}

void DateBoxPair::Picked(int box, int year, int month, int day)
{
    // The shared date is stored before onPick_ runs, so a handler that reads the range finds the
    // new day.
    if (spec_.family == DateFamily::PageRange) (box == 0 ? g_AttStartDate : g_AttEndDate) = MakeAttTime(year, month, day);
    if (onPick_) onPick_(box);
}

bool DateBoxPair::eventFilter(QObject* watched, QEvent* event)
{
    // One filter serves host and boxes, so watched decides: a resize counts only for the host, a
    // press only for a box. focusTarget_ is a QPointer and turns null when its widget is
    // destroyed.
    if (watched == host_ && event->type() == QEvent::Resize) Layout(host_->width(), host_->height());
    else if (event->type() == QEvent::MouseButtonPress && watched != host_ && focusTarget_)
        focusTarget_->setFocus(Qt::MouseFocusReason);
    // False lets the event go on, so the box still handles the press that moved the focus.
    return false;
}

}  // namespace att
