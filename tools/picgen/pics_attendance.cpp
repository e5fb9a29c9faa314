// Pictures of the attendance pages.
#include "tools/picgen/Registry.h"

#include <QLinearGradient>

// Background of the attendance list pages, stretched over the whole page: the page colour with a
// lighter band where the filter row and the buttons sit.
ORV_PICTURE(bmp, 727, 320, 180)
{
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 180);
    g.setColorAt(0, QColor(22, 70, 104));
    g.setColorAt(0.2, QColor(17, 56, 85));
    g.setColorAt(1, QColor(12, 42, 66));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(40, 115, 160, 90));
    p.drawLine(0, 30, 320, 30);
}
