/*
 * Builds fonts from a pixel height, taken either as the character height or as the ascent plus
 * descent the font should come to.
 */
#include "ui/widgets/Fonts.h"

#include <QFontMetricsF>
#include <algorithm>

namespace widgets {

QFont CharFont(const QString& face, int pixelHeight, int weight)
{
    QFont f(face);
    f.setPixelSize(std::max(1, pixelHeight));
    f.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
    return f;
}

QFont CellFont(const QString& face, int cellHeight, int weight)
{
    QFont f = CharFont(face, cellHeight, weight);
    QFontMetricsF m(f);
    const double cell = m.ascent() + m.descent();
    // The size is scaled by asked over measured height: 17 asked and 20 measured gives 17 * 17 /
    // 20, cut to 14.
    if (cell > 0) f.setPixelSize(std::max(1, static_cast<int>(cellHeight * cellHeight / cell)));
    return f;
}

}  // namespace widgets
