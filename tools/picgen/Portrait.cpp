// A face portrait for trying the platform by hand: a head and shoulders in front of a plain wall, as a
// registration photo shows them (not one of the program's pictures).
#include "tools/picgen/Portrait.h"

#include <QPainter>
#include <QPainterPath>

namespace picgen {

QImage Portrait()
{
    QImage img(240, 320, QImage::Format_RGB32);
    img.fill(QColor(226, 232, 238));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Shoulders and neck.
    p.setBrush(QColor(46, 84, 128));
    p.drawRoundedRect(QRectF(28, 230, 184, 130), 60, 60);
    p.setBrush(QColor(222, 184, 150));
    p.drawRect(QRectF(102, 196, 36, 44));
    // Hair behind the head, the head, the ears.
    p.setBrush(QColor(60, 42, 30));
    p.drawEllipse(QRectF(62, 52, 116, 140));
    p.setBrush(QColor(232, 196, 162));
    p.drawEllipse(QRectF(70, 70, 100, 136));
    p.drawEllipse(QRectF(62, 122, 16, 28));
    p.drawEllipse(QRectF(162, 122, 16, 28));
    // Fringe.
    QPainterPath fringe;
    fringe.moveTo(68, 118);
    fringe.cubicTo(70, 60, 170, 60, 172, 118);
    fringe.cubicTo(150, 92, 100, 90, 68, 118);
    p.setBrush(QColor(60, 42, 30));
    p.drawPath(fringe);
    // Eyes, brows, nose, mouth.
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(92, 128, 20, 11));
    p.drawEllipse(QRectF(128, 128, 20, 11));
    p.setBrush(QColor(52, 40, 32));
    p.drawEllipse(QRectF(98, 129, 9, 9));
    p.drawEllipse(QRectF(134, 129, 9, 9));
    p.setPen(QPen(QColor(60, 42, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(90, 120), QPointF(112, 117));
    p.drawLine(QPointF(128, 117), QPointF(150, 120));
    p.setPen(QPen(QColor(190, 150, 120), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(120, 142), QPointF(116, 166));
    p.drawLine(QPointF(116, 166), QPointF(124, 167));
    p.setPen(QPen(QColor(170, 80, 80), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(104, 170, 32, 16), 200 * 16, 140 * 16);
    return img;
}

}  // namespace picgen
