/*
 * Draws a numbered bitmap stretched over a client area and keeps the stretched copy, so a repaint
 * with the same size and id only draws pixels.
 */
#include "ui/PageBackground.h"

#include <QPainter>

#include "platform/win/Pictures.h"

namespace ui {

void PageBackground::Paint(QPainter& p, const QSize& size, int bitmapId)
{
    if (bitmapId <= 0) return;
    if (scaled_.size() != size || id_ != bitmapId) {
        const QImage bitmap = plat::Bitmap(bitmapId);
        scaled_ = bitmap.isNull() ? QPixmap()
                                  : QPixmap::fromImage(bitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        id_ = bitmapId;
    }
    if (!scaled_.isNull()) p.drawPixmap(0, 0, scaled_);
}

}  // namespace ui
