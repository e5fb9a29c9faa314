// Pictures of the personnel pages.
#include "tools/picgen/Registry.h"

namespace {
void Radio(QImage& img, bool chosen)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(65, 173, 236), 1.2));
    p.setBrush(QColor(5, 62, 92));
    p.drawEllipse(QRectF(0.6, 0.6, img.width() - 1.2, img.height() - 1.2));
    if (!chosen) return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 214, 162));
    p.drawEllipse(QRectF(3.5, 3.5, img.width() - 7.0, img.height() - 7.0));
}
}  // namespace

// The gender radios of the person editor: not chosen, chosen.
ORV_PICTURE(png, 763, 12, 12) { Radio(img, false); }
ORV_PICTURE(png, 764, 12, 12) { Radio(img, true); }
