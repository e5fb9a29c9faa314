/*
 * Stateless helpers whose results depend only on their arguments. Both colour matrices go through
 * MapPixels, which applies a per-pixel function to a copy, so the caller's picture stays
 * unchanged. The look choice, the tiling and the division stand apart from them and from each
 * other.
 */
#include "ui/widgets/Looks.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace widgets {
namespace {
int Clamp255(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

template <class Fn>
QImage MapPixels(const QImage& face, Fn fn)
{
    // ARGB32 keeps colour unmultiplied by alpha and one QRgb per pixel, so the channels can be
    // changed independently.
    QImage out = face.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = fn(line[x]);
    }
    return out;
}
}  // namespace

QImage HoverMatrix(const QImage& face, double alphaFactor)
{
    return MapPixels(face, [alphaFactor](QRgb c) {
        // A channel of 100 gives 105 + 12.75, rounded to 118; 0 gives 13, and 250 is clamped to
        // 255.
        auto ch = [](int v) { return Clamp255(v * 1.05 + 0.05 * 255.0); };
        return qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), Clamp255(qAlpha(c) * alphaFactor));
    });
}

QImage GreyMatrix(const QImage& face)
{
    return MapPixels(face, [](QRgb c) {
        int g = Clamp255(0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c));
        return qRgba(g, g, g, qAlpha(c));
    });
}

Look ChooseLook(bool disabledLook, bool pressed, bool hoverOrMarked, bool checked)
{
    if (disabledLook) return Look::Disabled;
    if (pressed) return checked ? Look::CheckedPressed : Look::Pressed;
    if (hoverOrMarked) return checked ? Look::CheckedHover : Look::Hover;
    return checked ? Look::Checked : Look::Normal;
}

void TileBlt(QPainter& p, const QRect& target, const QImage& skin, const QRect& source)
{
    // An empty source would give a step of zero or less, and the loops would not end.
    if (target.isEmpty() || source.isEmpty()) return;
    for (int y = target.top(); y < target.top() + target.height(); y += source.height()) {
        // A target 25 high with a source 10 high gets copies of 10, 10 and 5.
        int h = std::min(source.height(), target.top() + target.height() - y);
        for (int x = target.left(); x < target.left() + target.width(); x += source.width()) {
            int w = std::min(source.width(), target.left() + target.width() - x);
            p.drawImage(QPoint(x, y), skin, QRect(source.left(), source.top(), w, h));
        }
    }
}

int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    int64_t n = static_cast<int64_t>(a) * b;
    int64_t q = n / c, r = n % c;
    int64_t absr = r < 0 ? -r : r, absc = c < 0 ? -static_cast<int64_t>(c) : c;
    // The division truncates, so the remainder decides the rounding: 7*1/2 has q 3, r 1 and
    // becomes 4; -7*1/2 becomes -4.
    if (2 * absr >= absc) q += ((n < 0) != (c < 0)) ? -1 : 1;
    // A result outside int also gives -1, which callers cannot tell from a true -1.
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return static_cast<int>(q);
}

}  // namespace widgets
