// Pictures of the page framework: pager arrows and page-number face, column separator, status tips
// (their words drawn in, one set per language), the pop-ups' close button and Cancel face, the row
// button face, and the module-page and sign-in backgrounds.
#include "tools/picgen/Registry.h"

#include <QLinearGradient>
#include <QPolygonF>

namespace {

// A round pager button with a left- or right-pointing chevron.
void PagerArrow(QImage& img, bool right, bool hover)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 115, 160));
    p.setBrush(hover ? QColor(30, 125, 217) : QColor(19, 60, 91));
    p.drawEllipse(QRectF(0.5, 0.5, img.width() - 1.0, img.height() - 1.0));
    const double cx = img.width() / 2.0, cy = img.height() / 2.0, s = img.width() * 0.18;
    QPolygonF tri;
    if (right) tri << QPointF(cx - s * 0.7, cy - s) << QPointF(cx - s * 0.7, cy + s) << QPointF(cx + s, cy);
    else tri << QPointF(cx + s * 0.7, cy - s) << QPointF(cx + s * 0.7, cy + s) << QPointF(cx - s, cy);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 240, 230));
    p.drawPolygon(tri);
}

// A tip: a rounded dark plate with a coloured mark and its word.
void Tip(QImage& img, const QColor& mark, const QString& word)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 115, 160));
    p.setBrush(QColor(4, 34, 58, 235));
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1.0, img.height() - 1.0), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QRectF(14, img.height() / 2.0 - 9, 18, 18));
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(40, 0, img.width() - 48, img.height()), Qt::AlignVCenter | Qt::AlignLeft, word);
}

const QColor kGood(40, 190, 110), kBad(230, 60, 60), kInfo(73, 188, 255), kWait(240, 180, 40);

// The pop-ups' close cross.
void Close(QImage& img, bool hover)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(QRectF(0, 0, img.width(), img.height()));
    }
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(img.width() - 5, img.height() - 5));
    p.drawLine(QPointF(img.width() - 5, 5), QPointF(5, img.height() - 5));
}

}  // namespace

ORV_PICTURE(png, 633, 29, 29) { PagerArrow(img, false, false); }
ORV_PICTURE(png, 634, 29, 29) { PagerArrow(img, false, true); }
ORV_PICTURE(png, 635, 29, 29) { PagerArrow(img, true, false); }
ORV_PICTURE(png, 636, 29, 29) { PagerArrow(img, true, true); }

// Page-number button face.
ORV_PICTURE(png, 639, 29, 29)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 115, 160));
    p.setBrush(QColor(19, 60, 91));
    p.drawRoundedRect(QRectF(0.5, 0.5, 28, 28), 5, 5);
}

// Column separator of a list header.
ORV_PICTURE(png, 632, 12, 26)
{
    QPainter p(&img);
    p.fillRect(5, 2, 2, 22, QColor(14, 57, 85));
    p.fillRect(7, 2, 1, 22, QColor(40, 115, 160));
}

// Tips: language type 0 (English), 1 (Simplified Chinese), 2 (Traditional Chinese; shares 646 and 650).
ORV_PICTURE(png, 645, 180, 48) { Tip(img, kGood, "Success"); }
ORV_PICTURE(png, 641, 180, 48) { Tip(img, kBad, "Failed"); }
ORV_PICTURE(png, 643, 180, 48) { Tip(img, kInfo, "No Data"); }
ORV_PICTURE(png, 644, 180, 48) { Tip(img, kWait, "Please Wait"); }
ORV_PICTURE(png, 642, 180, 48) { Tip(img, kGood, "Finish"); }
ORV_PICTURE(png, 646, 180, 48) { Tip(img, kGood, QString::fromUtf8("成功")); }
ORV_PICTURE(png, 647, 180, 48) { Tip(img, kBad, QString::fromUtf8("失败")); }
ORV_PICTURE(png, 648, 180, 48) { Tip(img, kInfo, QString::fromUtf8("无数据")); }
ORV_PICTURE(png, 649, 180, 48) { Tip(img, kWait, QString::fromUtf8("请稍候")); }
ORV_PICTURE(png, 650, 180, 48) { Tip(img, kGood, QString::fromUtf8("完成")); }
ORV_PICTURE(png, 736, 180, 48) { Tip(img, kBad, QString::fromUtf8("失敗")); }
ORV_PICTURE(png, 737, 180, 48) { Tip(img, kInfo, QString::fromUtf8("無資料")); }
ORV_PICTURE(png, 738, 180, 48) { Tip(img, kWait, QString::fromUtf8("請稍候")); }

ORV_PICTURE(png, 652, 20, 20) { Close(img, false); }
ORV_PICTURE(png, 671, 20, 20) { Close(img, true); }

// Cancel face of the pop-ups (the OK face is the common action face).
ORV_PICTURE(png, 630, 86, 29)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 115, 160));
    p.setBrush(QColor(19, 60, 91));
    p.drawRoundedRect(QRectF(0.5, 0.5, 85, 28), 4, 4);
}

// Row button face of the list pages (the department page's DELETE on every row).
ORV_PICTURE(png, 651, 52, 26)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(205, 92, 92));
    p.setBrush(QColor(150, 48, 48, 235));
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 4, 4);
}

// Background of the module pages, stretched over the page beneath the grid: the pages' body colour,
// which their labels have as background, so a label is never seen as a box of its own.
ORV_PICTURE(bmp, 611, 320, 180) { img.fill(QColor(19, 60, 91)); }

// Sign-in page background, stretched over the page.
ORV_PICTURE(bmp, 612, 320, 180)
{
    QPainter p(&img);
    QLinearGradient g(0, 0, 320, 180);
    g.setColorAt(0, QColor(4, 34, 58));
    g.setColorAt(1, QColor(19, 60, 91));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(40, 115, 160, 120));
    for (int x = -180; x < 320; x += 24) p.drawLine(x, 180, x + 180, 0);
}
