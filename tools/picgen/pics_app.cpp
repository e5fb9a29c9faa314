// Pictures of the main window and the navigation panel: program icon, title band, panel background,
// the three title buttons and the faces of the panel's buttons.
#include "tools/picgen/Registry.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace {

// A title-button picture: a round plate (lighter when hovered) and a white glyph.
template <class Glyph>
void TitleButton(QImage& img, bool hover, Glyph glyph)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hover ? QColor(120, 200, 250) : QColor(60, 130, 180), 1));
    p.setBrush(hover ? QColor(40, 115, 160) : QColor(16, 58, 88));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(hover ? Qt::white : QColor(210, 232, 248), 2));
    p.setBrush(Qt::NoBrush);
    glyph(p);
}

void Close(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.drawLine(QPointF(6, 6), QPointF(14, 14));
    p.drawLine(QPointF(14, 6), QPointF(6, 14));
}
void Maximise(QPainter& p) { p.drawRect(5, 6, 10, 8); }
void Restore(QPainter& p)
{
    p.setPen(QPen(p.pen().color(), 1));
    p.drawRect(8, 4, 8, 7);
    p.drawRect(4, 8, 8, 7);
}
void Minimise(QPainter& p) { p.drawLine(5, 14, 14, 14); }

// A face of the panel's buttons: a rounded plate with a thin frame.
void Face(QImage& img, const QColor& top, const QColor& bottom, const QColor& frame, double radius)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(frame, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), radius, radius);
}

}  // namespace

// Program icon: a face outline inside a gate frame.
ORV_PICTURE(png, 128, 48, 48)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 48);
    g.setColorAt(0, QColor(73, 188, 255));
    g.setColorAt(1, QColor(19, 60, 91));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(15, 10, 18, 22));
    p.drawArc(QRectF(9, 30, 30, 20), 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(6, 214, 162), 2));
    for (QPointF c : {QPointF(7, 7), QPointF(41, 7), QPointF(7, 41), QPointF(41, 41)}) {
        double sx = c.x() < 24 ? 1 : -1, sy = c.y() < 24 ? 1 : -1;
        p.drawLine(c, c + QPointF(6 * sx, 0));
        p.drawLine(c, c + QPointF(0, 6 * sy));
    }
}

// Title band: deep blue fading to the body colour, with a bright rule at the bottom.
ORV_PICTURE(bmp, 530, 480, 88)
{
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 88);
    g.setColorAt(0, QColor(8, 38, 64));
    g.setColorAt(1, QColor(14, 52, 80));
    p.fillRect(img.rect(), g);
    QLinearGradient glow(0, 0, 480, 0);
    glow.setColorAt(0, QColor(73, 188, 255, 60));
    glow.setColorAt(0.5, QColor(73, 188, 255, 0));
    p.fillRect(img.rect(), glow);
    p.fillRect(0, 85, 480, 3, QColor(40, 115, 160));
}

// Navigation panel background: a dark column with a light right edge.
ORV_PICTURE(bmp, 613, 164, 600)
{
    QPainter p(&img);
    QLinearGradient g(0, 0, 164, 0);
    g.setColorAt(0, QColor(10, 40, 64));
    g.setColorAt(1, QColor(14, 50, 78));
    p.fillRect(img.rect(), g);
    p.fillRect(162, 0, 2, 600, QColor(40, 115, 160));
}

// Title buttons: maximise (windowed), close, restore (full screen), minimise; normal and hover.
ORV_PICTURE(png, 620, 20, 20) { TitleButton(img, false, Maximise); }
ORV_PICTURE(png, 621, 20, 20) { TitleButton(img, true, Maximise); }
ORV_PICTURE(png, 622, 20, 20) { TitleButton(img, false, Close); }
ORV_PICTURE(png, 623, 20, 20) { TitleButton(img, true, Close); }
ORV_PICTURE(png, 624, 20, 20) { TitleButton(img, false, Restore); }
ORV_PICTURE(png, 625, 20, 20) { TitleButton(img, true, Restore); }
ORV_PICTURE(png, 626, 20, 20) { TitleButton(img, false, Minimise); }
ORV_PICTURE(png, 627, 20, 20) { TitleButton(img, true, Minimise); }

// Faces of the panel's home and group buttons, and of its page items.
ORV_PICTURE(png, 628, 138, 32)
{
    Face(img, QColor(26, 84, 122), QColor(16, 58, 88), QColor(40, 115, 160), 5);
}
ORV_PICTURE(png, 241, 120, 24)
{
    Face(img, QColor(12, 48, 74, 230), QColor(10, 40, 64, 230), QColor(28, 90, 130), 3);
}
