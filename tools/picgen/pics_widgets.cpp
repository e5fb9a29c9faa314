// Pictures of the skinned widget toolkit: combo faces, scroll-bar skins, check boxes, the action-button
// face and the caption strip of snapshot tiles.
#include "tools/picgen/Registry.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

namespace {

enum Dir { Up, Down, Left, Right };

// A filled triangle pointing in `dir`, centred in `cell`.
void Arrow(QPainter& p, const QRectF& cell, Dir dir, const QColor& colour)
{
    const QPointF c = cell.center();
    const double s = cell.width() * 0.22;
    QPolygonF tri;
    switch (dir) {
    case Up: tri << QPointF(c.x() - s, c.y() + s * 0.6) << QPointF(c.x() + s, c.y() + s * 0.6) << QPointF(c.x(), c.y() - s * 0.7); break;
    case Down: tri << QPointF(c.x() - s, c.y() - s * 0.6) << QPointF(c.x() + s, c.y() - s * 0.6) << QPointF(c.x(), c.y() + s * 0.7); break;
    case Left: tri << QPointF(c.x() + s * 0.6, c.y() - s) << QPointF(c.x() + s * 0.6, c.y() + s) << QPointF(c.x() - s * 0.7, c.y()); break;
    case Right: tri << QPointF(c.x() - s * 0.6, c.y() - s) << QPointF(c.x() - s * 0.6, c.y() + s) << QPointF(c.x() + s * 0.7, c.y()); break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tri);
}

// Colours of the three (or four) states of a skin cell: normal, hover, pressed, disabled.
QColor StateFill(int state)
{
    static const QColor fills[] = {QColor(24, 84, 120), QColor(40, 115, 160), QColor(6, 150, 120), QColor(40, 56, 70)};
    return fills[state & 3];
}

void ButtonCell(QPainter& p, const QRect& r, int state, Dir dir)
{
    p.fillRect(r, StateFill(state));
    p.setPen(QColor(50, 147, 203));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    Arrow(p, r, dir, state == 3 ? QColor(110, 120, 130) : QColor(235, 245, 255));
}

void ThumbCell(QPainter& p, const QRect& r, int state, bool vertical)
{
    p.fillRect(r, QColor(1, 40, 62));
    QRect body = vertical ? r.adjusted(3, 0, -3, 0) : r.adjusted(0, 3, 0, -3);
    QColor fill = StateFill(state).lighter(130);
    p.setPen(QColor(120, 190, 230));
    p.setBrush(fill);
    p.drawRect(body.adjusted(0, 0, -1, -1));
}

void GripCell(QPainter& p, const QRect& r, int state, bool vertical)
{
    ThumbCell(p, r, state, vertical);
    p.setPen(QColor(220, 235, 250));
    for (int k = -1; k <= 1; ++k) {
        if (vertical) {
            int y = r.center().y() + 3 * k;
            p.drawLine(r.left() + 5, y, r.right() - 5, y);
        } else {
            int x = r.center().x() + 3 * k;
            p.drawLine(x, r.top() + 5, x, r.bottom() - 5);
        }
    }
}

void TrackCell(QPainter& p, const QRect& r) { p.fillRect(r, QColor(1, 40, 62)); }

// A combo face: two halves side by side, normal on the left and hover on the right.
void ComboFace(QImage& img)
{
    img.fill(Qt::black);
    QPainter p(&img);
    const int half = img.width() / 2, h = img.height();
    for (int k = 0; k < 2; ++k) {
        QRect r(k * half, 0, half, h);
        p.fillRect(r, k ? QColor(10, 82, 120) : QColor(5, 62, 92));
        p.setPen(k ? QColor(90, 190, 240) : QColor(50, 147, 203));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QRect box(r.right() - h + 2, 2, h - 4, h - 4);
        p.fillRect(box, k ? QColor(40, 115, 160) : QColor(24, 84, 120));
        Arrow(p, box, Down, QColor(235, 245, 255));
    }
}

}  // namespace

// Caption strip behind the name and temperature texts of a snapshot tile.
ORV_PICTURE(png, 670, 70, 16)
{
    QPainter p(&img);
    QLinearGradient g(0, 0, img.width(), 0);
    g.setColorAt(0, QColor(0, 0, 0, 170));
    g.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(img.rect(), g);
}

// Action-button face (OK, page actions).
ORV_PICTURE(png, 629, 87, 29)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(64, 160, 215, 235));
    g.setColorAt(1, QColor(26, 98, 150, 235));
    p.setPen(QColor(120, 200, 240));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 4, 4);
}

// Check box, unchecked.
ORV_PICTURE(png, 637, 18, 18)
{
    QPainter p(&img);
    p.fillRect(1, 1, 16, 16, QColor(5, 62, 92));
    p.setPen(QColor(65, 173, 236));
    p.drawRect(1, 1, 15, 15);
}

// Check box, checked (also the hover look of an unchecked box).
ORV_PICTURE(png, 638, 18, 18)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(1, 1, 16, 16, QColor(6, 150, 120));
    p.setPen(QColor(6, 214, 162));
    p.drawRect(QRectF(1.5, 1.5, 15, 15));
    QPen tick(QColor(255, 255, 255), 2.2);
    p.setPen(tick);
    p.drawPolyline(QPolygonF() << QPointF(4.5, 9.5) << QPointF(7.5, 12.5) << QPointF(13.5, 5.5));
}

// Combo faces: style 2, style 1, style 3.
ORV_PICTURE(bmp, 607, 280, 29) { ComboFace(img); }
ORV_PICTURE(bmp, 608, 580, 29) { ComboFace(img); }
ORV_PICTURE(bmp, 672, 280, 34) { ComboFace(img); }

// Scroll-bar skin of the combo drop-down: 9 x 3 cells of 17 pixels. Columns: up, down, vertical thumb,
// vertical track, left, right, horizontal thumb, horizontal track, corner; rows: normal, hover, pressed.
ORV_PICTURE(bmp, 614, 153, 51)
{
    img.fill(Qt::black);
    QPainter p(&img);
    const int c = 17;
    for (int row = 0; row < 3; ++row) {
        auto cell = [&](int col) { return QRect(col * c, row * c, c, c); };
        ButtonCell(p, cell(0), row, Up);
        ButtonCell(p, cell(1), row, Down);
        GripCell(p, cell(2), row, true);
        TrackCell(p, cell(3));
        ButtonCell(p, cell(4), row, Left);
        ButtonCell(p, cell(5), row, Right);
        GripCell(p, cell(6), row, false);
        TrackCell(p, cell(7));
        p.fillRect(cell(8), QColor(1, 40, 62));
    }
}

// Scroll-bar skin of the grids: 16 x 3 cells of 16 pixels. Row 0 vertical, row 1 horizontal: first arrow
// (normal, hover, pressed, disabled), second arrow, thumb body (3 states), thumb grip (3 states), track.
// Row 2: corner square for bars on the right (column 0) and for a left vertical bar (column 1).
ORV_PICTURE(bmp, 723, 256, 48)
{
    img.fill(Qt::black);
    QPainter p(&img);
    const int c = 16;
    for (int row = 0; row < 2; ++row) {
        const bool vertical = row == 0;
        auto cell = [&](int col) { return QRect(col * c, row * c, c, c); };
        for (int s = 0; s < 4; ++s) {
            ButtonCell(p, cell(s), s, vertical ? Up : Left);
            ButtonCell(p, cell(4 + s), s, vertical ? Down : Right);
        }
        for (int s = 0; s < 3; ++s) {
            ThumbCell(p, cell(8 + s), s, vertical);
            GripCell(p, cell(11 + s), s, vertical);
        }
        TrackCell(p, cell(14));
        p.fillRect(cell(15), Qt::black);
    }
    p.fillRect(QRect(0, 2 * c, c, c), QColor(1, 40, 62));
    p.fillRect(QRect(c, 2 * c, c, c), QColor(1, 40, 62));
    p.fillRect(QRect(2 * c, 2 * c, img.width() - 2 * c, c), Qt::black);
}
