// Pictures of the export dialog: its picture check box, one set per interface language (a box with
// the word for yes or no drawn beside it), cleared and ticked; the Chinese set also has the looks
// under the pointer.
#include "tools/picgen/Registry.h"

namespace {

void Choice(QImage& img, bool ticked, bool hover, const QString& word)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 2.5, 17, 17);
    p.setPen(hover ? QColor(6, 214, 162) : QColor(65, 173, 236));
    p.setBrush(ticked ? QColor(6, 150, 120) : QColor(5, 62, 92));
    p.drawRect(box);
    if (ticked) {
        p.setPen(QPen(Qt::white, 2.2));
        p.drawPolyline(QPolygonF() << QPointF(5, 11) << QPointF(8.5, 14.5) << QPointF(15, 6.5));
    }
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(hover ? QColor(6, 214, 162) : QColor(250, 240, 230));
    p.drawText(QRect(26, 0, img.width() - 26, img.height()), Qt::AlignVCenter | Qt::AlignLeft, word);
}

const QString kYes = QString::fromUtf8("是"), kNo = QString::fromUtf8("否");

}  // namespace

// Chinese: cleared, cleared under the pointer, ticked, ticked under the pointer.
ORV_PICTURE(png, 659, 64, 22) { Choice(img, false, false, kNo); }
ORV_PICTURE(png, 660, 64, 22) { Choice(img, false, true, kNo); }
ORV_PICTURE(png, 661, 64, 22) { Choice(img, true, false, kYes); }
ORV_PICTURE(png, 662, 64, 22) { Choice(img, true, true, kYes); }
// English: cleared, ticked.
ORV_PICTURE(png, 663, 64, 22) { Choice(img, false, false, "No"); }
ORV_PICTURE(png, 664, 64, 22) { Choice(img, true, false, "Yes"); }
// Traditional Chinese: cleared, ticked.
ORV_PICTURE(png, 739, 64, 22) { Choice(img, false, false, kNo); }
ORV_PICTURE(png, 740, 64, 22) { Choice(img, true, false, kYes); }
