#pragma once
// The background bitmap of a page, stretched over its client area: scaled once per size and
// bitmap, not on every paint. UI thread only.
#include <QPixmap>

class QPainter;
class QSize;

namespace ui {

class PageBackground {
public:
    // Draws bitmap `bitmapId` stretched to `size` at the origin (nothing for a missing bitmap).
    void Paint(QPainter& p, const QSize& size, int bitmapId);

private:
    QPixmap scaled_;
    int id_ = 0;
};

}  // namespace ui
