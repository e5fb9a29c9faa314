/*
 * Draws and edits a time of day as three cells with an up and a down arrow. A click on a cell
 * selects that part; digits and arrows then change the selected part. Edits by the user call
 * onChange, while SetTime and SetSelected only repaint, so an owner can set values without hearing
 * its own change back.
 */
#include "device/pages/TimeBox.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

#include "platform/win/Fonts.h"

using namespace devcfg;

namespace {
const QColor kFrame(40, 115, 160), kSelected(5, 215, 161);
// Entry 0 is a filler, since the parts count from 1 for the hour.
constexpr int kCellX[4] = {0, 9, 29, 49};  // by part
const QRect kUp(74, 9, 11, 11), kDown(89, 10, 11, 11);
}  // namespace

TimeBox::TimeBox(QWidget* parent) : QWidget(parent)
{
    resize(110, 29);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TimeBox::SetTime(const TimeOfDay& t)
{
    time_ = t;
    update();
}

void TimeBox::SetSelected(int part)
{
    selected_ = part;
    update();
}

// False means no part is selected and the digit was not used, so the caller can pass the key on.
bool TimeBox::TypeDigit(int d)
{
    if (selected_ == kTimeNone) return false;
    time_.SetPart(selected_, TypeTimeDigit(selected_, time_.Part(selected_), d));
    update();
    if (onChange) onChange(this);
    return true;
}

// Returns the cell hit, or kTimeNone with step set to 1 or -1 over an arrow and 0 elsewhere. Cells
// are 17 pixels wide: x 30, y 10 is the minute (29 to 45), while x 27 falls between cells.
int TimeBox::PartAt(QPoint p, int* step)
{
    *step = 0;
    if (p.y() >= 7 && p.y() <= 23)
        for (int part = kTimeHour; part <= kTimeSecond; ++part)
            if (p.x() >= kCellX[part] && p.x() <= kCellX[part] + 16) return part;
    if (p.x() >= kUp.left() && p.x() <= kUp.left() + 10 && p.y() >= kUp.top() && p.y() <= kUp.top() + 10) *step = 1;
    if (p.x() >= kDown.left() && p.x() <= kDown.left() + 10 && p.y() >= kDown.top() && p.y() <= kDown.top() + 10) *step = -1;
    return kTimeNone;
}

void TimeBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !editable_) return QWidget::mousePressEvent(e);
    int step = 0;
    const int part = PartAt(e->position().toPoint(), &step);
    if (part != kTimeNone) {
        SetSelected(part);
        if (onSelect) onSelect(this);
    } else if (step != 0 && selected_ != kTimeNone) {
        // An arrow changes this box's own selected part and does not call onSelect.
        time_.SetPart(selected_, StepTime(selected_, time_.Part(selected_), step));
        update();
        if (onChange) onChange(this);
    }
}

void TimeBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(kFrame);
    p.drawRect(0, 0, width() - 1, height() - 1);
    if (selected_ != kTimeNone) p.fillRect(QRect(kCellX[selected_], 7, 17, 17), kSelected);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time_.hour, time_.minute, time_.second);
    p.setPen(Qt::white);
    p.setFont(plat::MakeFont("Arial", -14, 700));
    // Each part centred in its cell, the colons between them.
    for (int part = kTimeHour; part <= kTimeSecond; ++part) {
        // Each part takes two characters at (part - 1) * 3: in "12:34:56" the minute, part 2,
        // starts at 3 and gives "34".
        p.drawText(QRect(kCellX[part], 7, 17, 17), Qt::AlignCenter, QString::fromLatin1(text + (part - 1) * 3, 2));
        if (part < kTimeSecond) p.drawText(QRect(kCellX[part] + 16, 7, 4, 17), Qt::AlignCenter, QStringLiteral(":"));
    }
    p.drawLine(74, 19, 79, 9);
    p.drawLine(84, 19, 79, 9);
    p.drawLine(89, 10, 94, 20);
    p.drawLine(99, 10, 94, 20);
}
