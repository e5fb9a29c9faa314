// Pictures of the terminal configuration pages: the radio button of the door-opening modes and of
// the time page's timing modes, off (653) and on (656).
#include "tools/picgen/Registry.h"

namespace {
void Radio(QImage& img, bool on)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(0.5, 0.5, img.width() - 1.0, img.height() - 1.0);
    p.setPen(QColor(65, 173, 236));
    p.setBrush(QColor(5, 62, 92));
    p.drawEllipse(ring);
    if (!on) return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 214, 162));
    p.drawEllipse(ring.adjusted(2.2, 2.2, -2.2, -2.2));
}
}  // namespace

ORV_PICTURE(png, 653, 10, 10) { Radio(img, false); }
ORV_PICTURE(png, 656, 10, 10) { Radio(img, true); }
