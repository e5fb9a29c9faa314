#pragma once
// Scroll bars drawn from a skin picture. Two skins exist:
//  - Kind614 (the combo drop-down's list, picture 614): 9 x 3 cells of 17 px; parts 0 up/left arrow,
//    1 down/right arrow, 2/3 track before/after the thumb, 5 thumb; first repeat after 500 ms, then every
//    100 ms; thumb at least 6 px.
//  - Kind723 (the grids, picture 723): 16-px cells, four arrow states including disabled, a thumb
//    composed of body and grip; items 1/2 arrows, 3 thumb, 4/5 track; repeat after 400 ms, then every
//    50 ms; thumb at least 10 px; SB_ENDSCROLL after every release.
// A SkinScrollBar is a QScrollBar, so any scroll area lays it out, hides it when there is nothing to
// scroll and keeps its range; the skin only replaces painting and mouse handling. Scroll codes are the
// standard ones (0 line up, 1 line down, 2 page up, 3 page down, 4 thumb position, 5 thumb track,
// 8 end scroll); every code the bar applies is also reported by the Scroll signal. UI thread only.
#include <QImage>
#include <QScrollBar>

#include "ui/widgets/Timers.h"

class QAbstractScrollArea;

namespace widgets {

enum class SkinKind { Kind614, Kind723 };

// Scroll state in the classic form: maximum is the last scroll unit, position in [min, max - page + 1].
struct ScrollState {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    int trackPos = -1;  // drag position of the 614 bar, -1 while no drag runs
};

// Geometry of the 614 bar along its length L with cell size c: start and end (exclusive) of each part.
struct Spans614 {
    int arrow = 0;       // length of each arrow
    int thumbStart = 0;  // start of the thumb (part 5)
    int thumb = 0;       // its length (0: no thumb)
    int length = 0;
    // Part 0, 2, 5, 3 or 1 (any other number counts as 1): [start, end) along the bar.
    std::pair<int, int> Part(int part) const;
};
Spans614 Geometry614(int L, int c, const ScrollState& s, bool forHitTest = false);
// Part under coordinate `along` (-1 when negative).
int HitTest614(int L, int c, const ScrollState& s, int along);

// Geometry of the 723 bar between start s and end e.
struct Layout723 {
    int s = 0, e = 0;
    int track = 0;       // T: the track between the arrows
    bool hasThumb = false;
    int thumbStart = 0;  // absolute
    int thumb = 0;
};
Layout723 Geometry723(int s, int e, const ScrollState& st);
// Item under coordinate `along` (0 outside; 1 first arrow, 2 second arrow, 3 thumb, 4/5 track).
int HitTest723(const Layout723& l, int along, bool disabled);

class SkinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    SkinScrollBar(Qt::Orientation orientation, SkinKind kind, const QImage& skin, QWidget* parent = nullptr);

    SkinKind Kind() const { return m_kind; }
    int Cell() const { return m_cell; }
    // The state in the classic form, from the QScrollBar's range, page step and value.
    ScrollState State() const;
    int Length() const;
    int FirstDelayMs() const { return m_kind == SkinKind::Kind614 ? 500 : 400; }
    int RepeatMs() const { return m_kind == SkinKind::Kind614 ? 100 : 50; }
    int HoverPart() const { return m_hover; }
    bool Dragging() const { return m_dragging; }
    // The rectangle of a 614 part or a 723 item, in the bar's coordinates.
    QRect PartRect(int part) const;

    QSize sizeHint() const override;

signals:
    void Scroll(int code, int pos);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    int Along(const QPoint& p) const { return orientation() == Qt::Vertical ? p.y() : p.x(); }
    int HitAt(int along) const;
    void Send(int code, int pos = 0);
    void Step();
    void Paint614(QPainter& p);
    void Paint723(QPainter& p);
    QRect SkinCell(int col, int row) const { return QRect(col * m_cell, row * m_cell, m_cell, m_cell); }
    QRect Oriented(int start, int end) const;
    void DrawThumb723(QPainter& p, const QRect& r, int state);
    void Press(const QPoint& at);

    SkinKind m_kind;
    QImage m_skin;
    int m_cell;
    int m_pressed = -1;     // pressed part (614) or item (723); -1 none
    int m_hover = -1;       // hover part (614) or hot item (723); -1 none
    bool m_dragging = false;
    bool m_outside = false;  // pointer has left the pressed part
    bool m_repeating = false;
    int m_dragStart = 0;     // 614: pointer coordinate at drag start; 723: grip offset
    int m_dragStartPos = 0;
    int m_trackPos = -1;
    int m_pointer = -1;      // last pointer coordinate along the bar
    int m_repeatCode = 0;
    WidgetTimer m_timer;
};

// Gives a scroll area (a grid, a list) skinned bars. False when the area is null, already has them,
// or the skin is missing. With the 723 skin a bar alone runs the whole side and the corner square shows
// only between two bars; a 614 area keeps its corner free beside a bar alone too.
bool AttachSkinScrollBars(QAbstractScrollArea* area, const QImage& skin, SkinKind kind = SkinKind::Kind723);
// The skinned bars need no process-wide hooks; these remain for the start-up and shutdown sequence.
void InstallScrollBarHooks();
int RemoveScrollBarHooks();

}  // namespace widgets
