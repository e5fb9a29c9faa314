// Pictures of the video pages: the live page's backgrounds (a terminal column with its heading,
// English and Chinese), the live windows' close button, the playback page's segment face and its
// control-bar buttons.
#include "tools/picgen/Registry.h"

#include <QLinearGradient>
#include <QPolygonF>

namespace {

// Shared colours of this file: button outline, resting face, face under the pointer, and the light
// fill of the marks. Plate applies all four, so changing one here restyles every control-bar
// button together.
const QColor kFrame(40, 115, 160), kFace(19, 60, 91), kHover(30, 125, 217), kMark(250, 240, 230);

// Places everything as fractions of the image size, so the column keeps its proportions at another
// size. At 1600 x 900 the column starts at (102.4, 90) and measures 201.6 x 720.
void LiveBackground(QImage& img, const QString& heading)
{
    QPainter p(&img);
    const double W = img.width(), H = img.height();
    QLinearGradient g(0, 0, 0, H);
    g.setColorAt(0, QColor(21, 64, 96));
    g.setColorAt(1, QColor(14, 47, 73));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kFrame, 2));
    p.setBrush(QColor(11, 37, 58));
    p.drawRoundedRect(QRectF(0.064 * W, 0.1 * H, 0.126 * W, 0.8 * H), 6, 6);
    QFont font("WenQuanYi Micro Hei");
    // The pixel size is a whole number, so the fraction is cut off: 0.026 * 900 = 23.4 gives 23.
    font.setPixelSize(int(0.026 * H));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(112, 181, 223));
    // The heading is centred in a strip with the column's own left, top and width; the two
    // rectangles must change together.
    p.drawText(QRectF(0.064 * W, 0.1 * H, 0.126 * W, 0.05 * H), Qt::AlignCenter, heading);
}

// A round-cornered button plate, lighter when hovered.
void Plate(QPainter& p, const QImage& img, bool hover)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kFrame);
    p.setBrush(hover ? kHover : kFace);
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1.0, img.height() - 1.0), 5, 5);
    // Leaves the painter without an outline and with the mark colour as fill; callers rely on this
    // and draw their mark right after the plate.
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
}

void Segment(QImage& img, bool hover)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, hover ? QColor(34, 92, 132) : QColor(24, 70, 104));
    g.setColorAt(1, hover ? QColor(20, 62, 94) : QColor(12, 42, 66));
    // A 2-pixel pen reaches 1 pixel to each side of its path, hence the 1-pixel inset of the
    // rectangle below.
    p.setPen(QPen(hover ? QColor(5, 215, 161) : kFrame, 2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, img.width() - 2.0, img.height() - 2.0), 6, 6);
    // Film perforations along the top and a play mark in the middle of the picture area.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // A perforation is drawn only if it ends before the right edge: at width 304 x runs from 12 to
    // 276, 13 in all.
    for (int x = 12; x + 10 < img.width(); x += 22) p.drawRoundedRect(QRectF(x, 8, 10, 7), 2, 2);
    // The centre leaves out the bottom 25 rows and then moves down 6: height 207 gives (207 - 25)
    // / 2 + 6 = 97.
    const double cx = img.width() / 2.0, cy = (img.height() - 25) / 2.0 + 6;
    p.setBrush(QColor(255, 255, 255, hover ? 230 : 170));
    p.drawEllipse(QPointF(cx, cy), 30, 30);
    // The same colour as the top of the gradient, so the triangle looks cut out of the disc.
    p.setBrush(hover ? QColor(34, 92, 132) : QColor(24, 70, 104));
    p.drawPolygon(QPolygonF() << QPointF(cx - 9, cy - 14) << QPointF(cx - 9, cy + 14) << QPointF(cx + 15, cy));
}

void Pause(QImage& img, bool hover)
{
    QPainter p(&img);
    Plate(p, img, hover);
    p.drawRect(QRectF(10, 8, 4, 16));
    p.drawRect(QRectF(18, 8, 4, 16));
}

void Resume(QImage& img, bool hover)
{
    QPainter p(&img);
    Plate(p, img, hover);
    p.drawPolygon(QPolygonF() << QPointF(11, 8) << QPointF(11, 24) << QPointF(24, 16));
}

void Stop(QImage& img, bool hover)
{
    QPainter p(&img);
    Plate(p, img, hover);
    p.drawRect(QRectF(10, 10, 12, 12));
}

// Two triangles 7 wide, side by side from x = 7 to 21, centred in a 28-pixel picture. Their x
// positions are fixed; only the vertical extent follows the image height.
void Speed(QImage& img, bool faster, bool hover)
{
    QPainter p(&img);
    Plate(p, img, hover);
    const double y0 = 8, y1 = img.height() - 8.0, cy = img.height() / 2.0;
    for (double x : {7.0, 14.0}) {
        QPolygonF tri;
        if (faster) tri << QPointF(x, y0) << QPointF(x, y1) << QPointF(x + 7, cy);
        else tri << QPointF(x + 7, y0) << QPointF(x + 7, y1) << QPointF(x, cy);
        p.drawPolygon(tri);
    }
}

}  // namespace

// Both language versions share one layout and differ only in the heading.
ORV_PICTURE(bmp, 610, 1600, 900) { LiveBackground(img, QStringLiteral("Devices")); }
ORV_PICTURE(bmp, 609, 1600, 900) { LiveBackground(img, QString::fromUtf8("设备列表")); }

// Close button under each live window.
ORV_PICTURE(png, 667, 28, 20)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kFrame);
    p.setBrush(QColor(150, 48, 48, 230));
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 19), 4, 4);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // The strokes cross at (14, 10), the middle of the 28 x 20 picture.
    p.drawLine(QPointF(10, 6), QPointF(18, 14));
    p.drawLine(QPointF(18, 6), QPointF(10, 14));
}

ORV_PICTURE(png, 668, 304, 207) { Segment(img, false); }
ORV_PICTURE(png, 669, 304, 207) { Segment(img, true); }
ORV_PICTURE(png, 680, 32, 32) { Pause(img, false); }
ORV_PICTURE(png, 681, 32, 32) { Pause(img, true); }
ORV_PICTURE(png, 688, 32, 32) { Resume(img, false); }
ORV_PICTURE(png, 689, 32, 32) { Resume(img, true); }
ORV_PICTURE(png, 684, 32, 32) { Stop(img, false); }
ORV_PICTURE(png, 685, 32, 32) { Stop(img, true); }
ORV_PICTURE(png, 682, 28, 28) { Speed(img, false, false); }
ORV_PICTURE(png, 683, 28, 28) { Speed(img, false, true); }
ORV_PICTURE(png, 686, 28, 28) { Speed(img, true, false); }
ORV_PICTURE(png, 687, 28, 28) { Speed(img, true, true); }
