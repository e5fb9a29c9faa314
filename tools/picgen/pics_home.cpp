// Pictures of the home page: the backgrounds of its two styles, the abnormal-temperature marker and
// the expand button (pointing out to widen the page, back in to return beside the navigation panel).
#include "tools/picgen/Registry.h"

#include <QLinearGradient>
#include <QPolygonF>

namespace {

// A framed block of the background where a group of values stands.
void Block(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(39, 110, 155), 1.5));
    p.setBrush(QColor(19, 60, 91));
    p.drawRoundedRect(r, 4, 4);
    p.fillRect(QRectF(r.x() + 1, r.y() + 1, r.width() - 2, 14), QColor(27, 79, 115));
}

void Backdrop(QImage& img)
{
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(12, 44, 70));
    g.setColorAt(1, QColor(8, 30, 50));
    p.fillRect(img.rect(), g);
}

// A triangle pointing left or right in a 20 x 23 button.
void Arrow(QImage& img, bool right)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 115, 160));
    p.setBrush(QColor(19, 60, 91));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 22), 3, 3);
    QPolygonF tri;
    if (right) tri << QPointF(7, 6) << QPointF(7, 17) << QPointF(14, 11.5);
    else tri << QPointF(13, 6) << QPointF(13, 17) << QPointF(6, 11.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(65, 173, 236));
    p.drawPolygon(tri);
}

}  // namespace

// Neutral style: staff, visitor and department blocks on the left, the latest passes on the right.
ORV_PICTURE(bmp, 618, 480, 270)
{
    Backdrop(img);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Block(p, QRectF(24, 5, 200, 65));    // staff
    Block(p, QRectF(24, 74, 200, 69));   // visitors
    Block(p, QRectF(24, 148, 200, 108)); // departments
    Block(p, QRectF(238, 60, 232, 196)); // latest passes
}

// Minimalistic style: the latest passes on the left, the counters and the newest pass on the right.
ORV_PICTURE(bmp, 617, 480, 270)
{
    Backdrop(img);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Block(p, QRectF(24, 8, 252, 252));   // latest passes
    Block(p, QRectF(281, 102, 175, 24)); // counters
    Block(p, QRectF(281, 135, 175, 104)); // newest pass
}

// Abnormal temperature: a red disc with a white exclamation mark.
ORV_PICTURE(png, 726, 60, 60)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 220, 220), 2));
    p.setBrush(QColor(214, 40, 40));
    p.drawEllipse(QRectF(4, 4, 52, 52));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(26, 14, 8, 22), 3, 3);
    p.drawEllipse(QRectF(26, 40, 8, 8));
}

ORV_PICTURE(png, 674, 20, 23) { Arrow(img, false); }  // collapsed: widen over the panel
ORV_PICTURE(png, 673, 20, 23) { Arrow(img, true); }   // expanded: back beside the panel
