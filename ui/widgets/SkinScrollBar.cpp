/*
 * Paints a scroll bar from a skin picture and handles its mouse input in two kinds, which differ
 * in geometry, part numbers and drag rules. State turns the QScrollBar values into a ScrollState,
 * the geometry functions turn that into pixel spans, and hit tests and painting both work from
 * those spans. A press sends a first step through Send, and a timer repeats it through Step until
 * release or until there is nothing left to do. AttachSkinScrollBars puts a pair of bars and a
 * corner on a scroll area.
 */
#include "ui/widgets/SkinScrollBar.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "ui/widgets/Looks.h"

namespace widgets {

// ---- geometry of the 614 bar ----

std::pair<int, int> Spans614::Part(int part) const
{
    // Parts 0 and 1 are the first and last arrow, 2 and 3 the track before and after the thumb, 5
    // the thumb. A span's end is the first pixel after it.
    switch (part) {
    case 0: return {0, arrow};
    case 2: return {arrow, thumbStart};
    case 5: return {thumbStart, thumbStart + thumb};
    case 3: return {thumbStart + thumb, length - arrow};
    default: return {length - arrow, length};
    }
}

Spans614 Geometry614(int L, int c, const ScrollState& s, bool forHitTest)
{
    Spans614 g;
    g.length = std::max(L, 0);
    // A trackPos of -1 means no drag; during a drag it takes the place of the position.
    const int pos = s.trackPos != -1 ? s.trackPos : s.pos;
    const int track = std::max(g.length - 2 * c, 0);
    // Computed in 64 bits, because max - min + 1 can pass the range of int.
    const int64_t units = static_cast<int64_t>(s.max) - s.min + 1;
    // The thumb's share of the track is the page's share of the range. With L 200, c 16, min 0,
    // max 99 and page 20, the track is 168 and the thumb 20 * 168 / 100 = 33.
    int64_t thumb = (units > 0 && s.page > 0) ? static_cast<int64_t>(s.page) * track / units : 0;
    thumb = std::max<int64_t>(thumb, 6);
    // A track under 6 pixels has no room for the smallest thumb.
    if (track < 6) thumb = 0;
    thumb = std::min<int64_t>(thumb, track);  // a page larger than the range fills the track
    const int64_t range = static_cast<int64_t>(s.max) - s.min - s.page + 1;
    // With nothing to scroll, painting shows no thumb. Hit tests keep it, so when the page covers
    // the whole range the entire track answers as part 5 and a press there does not page.
    if (!forHitTest && range <= 0) thumb = 0;
    const int64_t freeLen = track - thumb;
    g.thumb = static_cast<int>(thumb);
    // A bar too short for two full arrows gives each one half: a length of 20 with c 16 makes
    // arrows of 10.
    g.arrow = track == 0 ? g.length / 2 : c;
    // Continuing the example, the range is 80 and the free length 168 - 33 = 135, so position 40
    // gives an offset of 67 and the thumb starts at 83.
    int64_t offset = range <= 0 ? freeLen / 2 : std::clamp<int64_t>((pos - s.min) * freeLen / range, 0, freeLen);
    g.thumbStart = g.arrow + static_cast<int>(offset);
    return g;
}

int HitTest614(int L, int c, const ScrollState& s, int along)
{
    // Only points before the bar give -1; a point past the far end still counts as part 1.
    if (along < 0) return -1;
    const Spans614 g = Geometry614(L, c, s, true);
    if (along < g.arrow) return 0;
    if (along < g.thumbStart) return 2;
    if (along < g.thumbStart + g.thumb) return 5;
    if (along < g.length - g.arrow) return 3;
    return 1;
}

// ---- geometry of the 723 bar ----

Layout723 Geometry723(int s, int e, const ScrollState& st)
{
    Layout723 l;
    l.s = s;
    l.e = e;
    // The 32 pixels are the two arrows of 16.
    l.track = e - s - 32;
    // Without a page or a range the bar has no thumb, and the track counts as one piece.
    if (st.page == 0 || st.min >= st.max) return l;
    l.hasThumb = true;
    // For a bar from 0 to 232 with min 0, max 99 and page 20, the track is 200 and the thumb 40.
    // Position 40 then gives an offset of 40 * 160 / 80 = 80, so the thumb starts at 96.
    l.thumb = std::max(MulDiv(st.page, l.track, st.max - st.min + 1), 10);
    int offset = MulDiv(st.pos - st.min, l.track - l.thumb, st.max - st.min - st.page + 1);
    // When the track is shorter than the smallest thumb, the upper limit is negative and the outer
    // max brings the offset back to 0.
    offset = std::max(0, std::min(offset, l.track - l.thumb));
    l.thumbStart = s + 16 + offset;
    return l;
}

int HitTest723(const Layout723& l, int c, bool disabled)
{
    // Items are 1 and 2 for the arrows, 3 for the thumb, 4 and 5 for the track before and after
    // it, and 0 for none. A disabled bar still reports its thumb, but nothing else.
    if (c < l.s || c >= l.e) return 0;
    const int firstEnd = l.s + 16;
    const int thumbEnd = l.thumbStart + l.thumb;
    if (c < firstEnd) return disabled ? 0 : 1;
    // The first track pixel belongs to no item while the thumb lies further on: with the thumb at
    // 96, pixel 16 gives 0 and pixel 17 gives 4.
    if (l.hasThumb && c < l.thumbStart) return c > firstEnd ? (disabled ? 0 : 4) : 0;
    // The pixel just after the thumb still counts as thumb, so a thumb from 96 with length 40
    // answers up to 136.
    if (l.hasThumb && c <= thumbEnd) return 3;
    if (c < l.e - 16) return disabled ? 0 : 5;
    return disabled ? 0 : 2;
}

// ---- the bar ----

SkinScrollBar::SkinScrollBar(Qt::Orientation orientation, SkinKind kind, const QImage& skin, QWidget* parent)
    : QScrollBar(orientation, parent), m_kind(kind), m_skin(skin.convertToFormat(QImage::Format_ARGB32)),
      m_cell(kind == SkinKind::Kind614 ? skin.width() / 9 : 16)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize SkinScrollBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(m_cell, 3 * m_cell) : QSize(3 * m_cell, m_cell);
}

ScrollState SkinScrollBar::State() const
{
    ScrollState s;
    s.min = minimum();
    s.page = pageStep();
    // Qt's maximum is the last position, while ScrollState's max is the last unit in view. A
    // maximum of 80 with page 20 becomes 99, from which the geometry gets its range of 80 back.
    s.max = maximum() + std::max(s.page - 1, 0);
    s.pos = value();
    // Only the 614 bar draws its thumb from the drag position; the other follows value().
    s.trackPos = m_kind == SkinKind::Kind614 ? m_trackPos : -1;
    return s;
}

int SkinScrollBar::Length() const { return orientation() == Qt::Vertical ? height() : width(); }

QRect SkinScrollBar::Oriented(int start, int end) const
{
    return orientation() == Qt::Vertical ? QRect(0, start, m_cell, end - start) : QRect(start, 0, end - start, m_cell);
}

QRect SkinScrollBar::PartRect(int part) const
{
    const int L = Length();
    if (m_kind == SkinKind::Kind614) {
        auto span = Geometry614(L, m_cell, State()).Part(part);
        return Oriented(span.first, span.second);
    }
    const Layout723 l = Geometry723(0, L, State());
    switch (part) {
    case 1: return Oriented(0, 16);
    case 2: return Oriented(L - 16, L);
    case 3: return l.hasThumb ? Oriented(l.thumbStart, l.thumbStart + l.thumb) : QRect();
    // Without a thumb, part 4 is empty and part 5 covers the whole track.
    case 4: return Oriented(16, l.hasThumb ? l.thumbStart : 16);
    case 5: return Oriented(l.hasThumb ? l.thumbStart + l.thumb : 16, L - 16);
    default: return QRect();
    }
}

int SkinScrollBar::HitAt(int along) const
{
    if (m_kind == SkinKind::Kind614) return HitTest614(Length(), m_cell, State(), along);
    return HitTest723(Geometry723(0, Length(), State()), along, !isEnabled());
}

void SkinScrollBar::Send(int code, int pos)
{
    // Codes 0 and 1 move by a step, 2 and 3 by a page, 4 and 5 go to pos; another code, such as
    // the closing 8, changes no value. The value is set before Scroll is emitted, so listeners
    // read the new one, and setValue keeps it within the range.
    switch (code) {
    case 0: setValue(value() - singleStep()); break;
    case 1: setValue(value() + singleStep()); break;
    case 2: setValue(value() - pageStep()); break;
    case 3: setValue(value() + pageStep()); break;
    case 4:
    case 5: setValue(pos); break;
    default: break;
    }
    emit Scroll(code, pos);
    update();
}

void SkinScrollBar::Press(const QPoint& at)
{
    const int along = Along(at);
    m_pointer = along;
    if (m_kind == SkinKind::Kind614) {
        const int part = HitAt(along);
        // A drag remembers where the pointer and the value were, and each move is measured from
        // there.
        if (part == 5) {
            m_dragging = true;
            m_dragStart = along;
            m_dragStartPos = value();
            m_trackPos = value();
            return;
        }
        if (part < 0 || part > 3) return;
        m_pressed = part;
        m_outside = false;
        m_repeating = false;
        // Parts 0 to 3 of this bar have the same numbers as the codes Send takes.
        Send(part);
        m_timer.Set(FirstDelayMs(), false, [this] {
            // One timer serves both the first delay and the repeats. The first repeat comes as
            // soon as the delay ends, by the direct call of Step.
            m_repeating = true;
            m_timer.Set(RepeatMs(), true, [this] { Step(); });
            Step();
        });
        return;
    }
    const Layout723 l = Geometry723(0, Length(), State());
    // A bar without a thumb ignores presses on its arrows too.
    if (!l.hasThumb) return;
    const int item = HitAt(along);
    if (item == 0) return;
    // Both fields start equal, because Step repeats only while they agree.
    m_hover = m_pressed = item;
    if (item == 3) {
        m_dragging = true;
        m_dragStart = along - l.thumbStart;  // grip offset
        m_trackPos = value();
        update();
        return;
    }
    // Indexed by item: the arrows 1 and 2 give codes 0 and 1, the track items 4 and 5 give codes 2
    // and 3. Items 0 and 3 have returned before this.
    static const int codes[] = {0, 0, 1, 0, 2, 3};
    m_repeatCode = codes[item];
    Send(m_repeatCode);
    // Unlike the 614 bar, this one waits one more repeat interval after the first delay.
    m_timer.Set(FirstDelayMs(), false, [this] { m_timer.Set(RepeatMs(), true, [this] { Step(); }); });
}

void SkinScrollBar::Step()
{
    if (m_kind == SkinKind::Kind614) {
        // The timer keeps running while the pointer is off the part, so the repeat resumes when it
        // comes back.
        if (m_outside || m_pressed < 0 || m_pressed > 3) return;
        if (m_pressed == 0 && value() == minimum()) return m_timer.Kill();
        if (m_pressed == 1 && value() == maximum()) return m_timer.Kill();
        // Paging ends once the thumb has come under the pointer, or it would run past the place
        // pressed.
        if ((m_pressed == 2 || m_pressed == 3) && HitAt(m_pointer) == 5) return m_timer.Kill();
        Send(m_pressed);
        return;
    }
    if (m_pressed <= 0) return m_timer.Kill();
    if (m_hover != m_pressed) return;  // the pointer is off the pressed item
    if (m_repeatCode == 2 || m_repeatCode == 3) {
        const Layout723 l = Geometry723(0, Length(), State());
        // Each page moves the thumb, so its place is worked out anew. Paging forward towards
        // pointer 150 goes on until thumbStart + thumb is 150 or more.
        const bool reached = m_repeatCode == 2 ? !(m_pointer < l.thumbStart) : !(m_pointer > l.thumbStart + l.thumb);
        if (reached) return m_timer.Kill();
    }
    Send(m_repeatCode);
}

void SkinScrollBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    Press(e->position().toPoint());
    update();
}

// The 614 bar takes a double-click as one more press; the grid bars swallow it.
void SkinScrollBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_kind == SkinKind::Kind614) mousePressEvent(e);
}

void SkinScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    const int along = Along(at);
    m_pointer = along;
    const ScrollState st = State();
    const int L = Length();
    if (m_kind == SkinKind::Kind614) {
        if (m_dragging) {
            const Spans614 g = Geometry614(L, m_cell, st, true);
            const int track = std::max(L - 2 * m_cell, 0);
            const int64_t delta = along - m_dragStart;
            const int64_t range = static_cast<int64_t>(st.max) - st.min - st.page + 1;
            // Pixels become positions by the ratio of range to free track. With a track of 168, a
            // thumb of 33 and a range of 80, moving 27 pixels adds 80 * 27 / 135 = 16. A thumb
            // that fills the track would divide by zero, so it gives 0.
            const int64_t offset = track == g.thumb ? 0 : range * delta / (track - g.thumb);
            const int next = static_cast<int>(std::clamp<int64_t>(m_dragStartPos + offset, minimum(), maximum()));
            // Small moves that lead to the same position send nothing.
            if (next == m_trackPos) return;
            m_trackPos = next;
            Send(5, next);
        } else if (m_pressed >= 0) {
            // Leaving the pressed part pauses the repeat and takes away its pressed look.
            m_outside = !PartRect(m_pressed).contains(at);
            update();
        } else {
            const int part = HitAt(along);
            if (part != m_hover) {
                m_hover = part;
                update();
            }
        }
        return;
    }
    if (m_pressed > 0) {
        if (m_pressed == 3) {
            const Layout723 l = Geometry723(0, L, st);
            // Taking off the grip offset and the first arrow leaves the thumb's offset in the
            // track. A thumb at 96 gripped at 110 has grip 14; at pointer 130 the offset is 100,
            // and with 160 free pixels and a range of 80 the position is 50.
            const int p = std::max(0, along - m_dragStart - 16);
            const int D = l.track - l.thumb;
            int next = st.max >= st.min ? MulDiv(std::min(D, p), st.max - st.min - st.page + 1, D) : 0;
            next = std::clamp(next, minimum(), maximum());
            if (next != value()) {
                m_trackPos = next;
                Send(5, next);
            }
        } else {
            const int item = HitAt(along);
            // A hover of -1 differs from the pressed item, which makes Step wait.
            m_hover = item == m_pressed ? item : -1;
            update();
        }
        return;
    }
    if (!Geometry723(0, L, st).hasThumb) return;
    const int item = HitAt(along);
    // Over no item, the last hover stays until another item is reached or the pointer leaves.
    if (item == 0 || item == m_hover) return;
    m_hover = item;
    update();
}

void SkinScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    if (m_kind == SkinKind::Kind614) {
        if (m_dragging) {
            m_dragging = false;
            const int pos = m_trackPos;
            // The drag position is cleared before the final code 4 goes out, so State already
            // follows value() when listeners run.
            m_trackPos = -1;
            Send(4, pos);
        } else if (m_pressed >= 0) {
            m_timer.Kill();
            m_repeating = false;
            m_pressed = -1;
        }
        update();
        return;
    }
    if (m_pressed <= 0) return;
    if (m_pressed == 3) {
        // This bar ends a drag with code 4 and then 8, and any other press with 8 alone; the 614
        // bar sends no 8.
        Send(4, m_trackPos);
        Send(8);
        m_hover = HitAt(Along(e->position().toPoint()));
    } else {
        m_timer.Kill();
        Send(8);
    }
    m_dragging = false;
    m_pressed = -1;
    m_trackPos = -1;
    m_repeatCode = 0;
    update();
}

void SkinScrollBar::leaveEvent(QEvent*)
{
    if (m_dragging || m_pressed > 0) return;
    // Part 0 is a real part of the 614 bar, so its test includes 0, while the other bar uses 0 for
    // no item.
    if (m_kind == SkinKind::Kind614 && m_pressed >= 0) return;
    m_hover = -1;
    update();
}

void SkinScrollBar::paintEvent(QPaintEvent*)
{
    if (m_skin.isNull()) return;
    QPainter p(this);
    if (m_kind == SkinKind::Kind614)
        Paint614(p);
    else
        Paint723(p);
}

void SkinScrollBar::Paint614(QPainter& p)
{
    const bool vertical = orientation() == Qt::Vertical;
    // Cells 0 to 3 hold the vertical bar's first arrow, last arrow, thumb and track; cells 4 to 7
    // hold the same for the horizontal bar.
    const int shift = vertical ? 0 : 4;
    // The rows of the skin are the normal, hover and pressed looks.
    auto rowOf = [this](int part) {
        if (part == m_pressed && !m_outside) return 2;
        if (part == 5 && m_dragging) return 2;
        return part == m_hover ? 1 : 0;
    };
    const QRect trackCell = SkinCell(3 + shift, 0);
    TileBlt(p, PartRect(2), m_skin, trackCell);
    TileBlt(p, PartRect(3), m_skin, trackCell);
    for (int part : {0, 1}) {
        const QRect r = PartRect(part);
        const QRect cell = SkinCell(part + shift, rowOf(part));
        // On a bar too short for full arrows, the cell is scaled to the smaller rectangle.
        if (r.size() == cell.size())
            p.drawImage(r.topLeft(), m_skin, cell);
        else
            p.drawImage(r, m_skin, cell);
    }
    // Thumb: the cell's first and last 3 pixel lines at the ends, the middle tiled between them.
    const QRect t = PartRect(5);
    if (t.isEmpty()) return;
    const QRect cell = SkinCell(2 + shift, rowOf(5));
    if (vertical) {
        // Moving the cell's far edge by 3 - m_cell leaves exactly its first 3 lines.
        p.drawImage(QRect(t.left(), t.top(), t.width(), std::min(3, t.height())), m_skin, cell.adjusted(0, 0, 0, 3 - m_cell));
        TileBlt(p, t.adjusted(0, 3, 0, -3), m_skin, cell.adjusted(0, 3, 0, -3));
        if (t.height() > 3)
            p.drawImage(QRect(t.left(), t.bottom() - 2, t.width(), 3), m_skin, cell.adjusted(0, m_cell - 3, 0, 0));
    } else {
        p.drawImage(QRect(t.left(), t.top(), std::min(3, t.width()), t.height()), m_skin, cell.adjusted(0, 0, 3 - m_cell, 0));
        TileBlt(p, t.adjusted(3, 0, -3, 0), m_skin, cell.adjusted(3, 0, -3, 0));
        if (t.width() > 3)
            p.drawImage(QRect(t.right() - 2, t.top(), 3, t.height()), m_skin, cell.adjusted(m_cell - 3, 0, 0, 0));
    }
}

void SkinScrollBar::DrawThumb723(QPainter& p, const QRect& r, int state)
{
    const bool vertical = orientation() == Qt::Vertical;
    const int row = vertical ? 0 : 1;
    const int len = vertical ? r.height() : r.width();
    // Cells 8 to 10 are the body and 11 to 13 the grip, one for each of the normal, hover and
    // pressed states.
    const QRect body = SkinCell(8 + state, row), grip = SkinCell(11 + state, row);
    QImage thumb(vertical ? QSize(16, len) : QSize(len, 16), QImage::Format_ARGB32);
    thumb.fill(QColor(255, 0, 0));
    QPainter t(&thumb);
    auto piece = [&](int at, int from, int count, const QRect& cell) {
        if (vertical)
            t.drawImage(QPoint(0, at), m_skin, QRect(cell.left(), cell.top() + from, 16, count));
        else
            t.drawImage(QPoint(at, 0), m_skin, QRect(cell.left() + from, cell.top(), count, 16));
    };
    // The middle repeats 8 lines from inside the body cell and may run into the last 4 pixels, so
    // the end pieces are drawn after it. At length 42 the last tile starts at 36, and the end
    // piece covers from 38.
    for (int off = 4; off < len - 4; off += 8) piece(off, 4, 8, body);
    piece(0, 0, 4, body);
    piece(len - 4, 12, 4, body);
    // The 16-pixel grip sits in the middle, at 12 for a thumb of 40, and is left out on thumbs of
    // 24 or less.
    if (len > 24) piece((len - 16) / 2, 0, 16, grip);
    t.end();
    p.drawImage(r.topLeft(), thumb);
}

void SkinScrollBar::Paint723(QPainter& p)
{
    const bool vertical = orientation() == Qt::Vertical;
    const int row = vertical ? 0 : 1;
    const int L = Length();
    const Layout723 l = Geometry723(0, L, State());
    const bool disabled = !isEnabled();
    // States are 0 normal, 1 hover, 2 pressed and 3 disabled. While something is pressed, the
    // hovered item is the pressed one, so an item the pointer has left looks normal.
    auto stateOf = [&](int item) {
        if (disabled) return 3;
        if (item == m_hover) return m_pressed > 0 ? 2 : 1;
        return 0;
    };
    const QRect trackCell = SkinCell(14, row);
    // The max keeps the rectangle from getting a negative length on a bar shorter than its arrows.
    const QRect whole = Oriented(16, std::max(16, L - 16));
    const QRect thumbRect = PartRect(3);
    const int thumbState = stateOf(3);
    // The smallest thumb of 10 can be longer than a short track; then, as on a disabled bar, only
    // the track is drawn.
    if (l.hasThumb && !thumbRect.isEmpty() && l.thumb <= l.track && thumbState != 3) {
        p.drawImage(PartRect(4), m_skin, trackCell);
        p.drawImage(PartRect(5), m_skin, trackCell);
        DrawThumb723(p, thumbRect, thumbState);
    } else {
        p.drawImage(whole, m_skin, trackCell);
    }
    p.drawImage(Oriented(0, 16).topLeft(), m_skin, SkinCell(stateOf(1), row));
    p.drawImage(Oriented(L - 16, L).topLeft(), m_skin, SkinCell(stateOf(2) + 4, row));
}

// ---- attaching to a scroll area ----

namespace {
class SkinCorner : public QWidget {
public:
    SkinCorner(const QImage& skin, SkinKind kind) : m_skin(skin)
    {
        // The 614 skin keeps its corner in the ninth cell of the first row; the other keeps it at
        // the start of the third row of 16-pixel cells.
        m_cell = kind == SkinKind::Kind614 ? QRect(8 * (skin.width() / 9), 0, skin.width() / 9, skin.width() / 9)
                                           : QRect(0, 32, 16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(rect(), m_skin, m_cell);
    }

private:
    QImage m_skin;
    QRect m_cell;
};

// The corner square of a grid's bars, shown only while both bars are: a scroll area with a corner
// widget keeps its corner free beside a bar alone too, which would stop that bar short of the side's
// end. Placed wherever the area lays its bars out (it shows, hides, moves and sizes their holders).
class CornerBetweenBars : public QObject {
public:
    // The bars' holders are made with the area and stay with it; they are kept here because the filter
    // still hears them hide while the area is destroyed, when it no longer answers as a scroll area.
    CornerBetweenBars(QAbstractScrollArea* area, SkinCorner* corner)
        : QObject(area), m_area(area), m_down(area->verticalScrollBar()->parentWidget()),
          m_across(area->horizontalScrollBar()->parentWidget()), m_corner(corner)
    {
        corner->setParent(area);
        for (QWidget* holder : {m_down, m_across}) holder->installEventFilter(this);
        // Places the corner once now, since the holders may already be laid out and send no
        // further event.
        Place();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize) Place();
        return false;
    }

private:
    void Place()
    {
        // isVisibleTo asks whether a bar would show along with the area, so the answer also holds
        // while the area itself is hidden.
        const bool both = m_down->isVisibleTo(m_area) && m_across->isVisibleTo(m_area);
        if (both) {
            // The column comes from the vertical bar's holder and the row from the horizontal
            // one's, which makes the square where they meet.
            m_corner->setGeometry(m_down->x(), m_across->y(), m_down->width(), m_across->height());
            m_corner->raise();
        }
        m_corner->setVisible(both);
    }

    QWidget* m_area;
    QWidget* m_down;
    QWidget* m_across;
    SkinCorner* m_corner;
};
}  // namespace

bool AttachSkinScrollBars(QAbstractScrollArea* area, const QImage& skin, SkinKind kind)
{
    // The property marks an area that already has its bars, so a second call changes nothing and
    // returns false.
    if (!area || skin.isNull() || area->property("skinScrollBars").toBool()) return false;
    // The area takes ownership of the new bar and deletes the one it replaces, so pointers to the
    // old bars must not be used after this.
    area->setVerticalScrollBar(new SkinScrollBar(Qt::Vertical, kind, skin));
    area->setHorizontalScrollBar(new SkinScrollBar(Qt::Horizontal, kind, skin));
    // A combo's drop-down list is made 16 pixels taller than its window shows, and its corner keeps the
    // last cell of the bar's side free, so the bar ends within the window (the 614 look). A grid's or a
    // list's bar alone runs its whole side.
    if (kind == SkinKind::Kind614) area->setCornerWidget(new SkinCorner(skin, kind));
    else new CornerBetweenBars(area, new SkinCorner(skin, kind));
    area->setProperty("skinScrollBars", true);
    return true;
}

void InstallScrollBarHooks() {}
int RemoveScrollBarHooks() { return 1; }

}  // namespace widgets
