/*
 * Turns a face name, a height and a weight into a QFont sized in pixels. Making a font first
 * registers the substitutions, so that Qt has other faces to fall back on when the named one is
 * not installed. The font list can be read beforehand on a worker.
 */
#include "platform/win/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "platform/win/Workers.h"

namespace plat {

void InstallFontSubstitutions()
{
    // The static's initialiser runs once even when several threads arrive together; later calls
    // find it done.
    static const bool done = [] {
        const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
        QFont::insertSubstitution(QString::fromUtf8("宋体"), cjk);
        QFont::insertSubstitution(QStringLiteral("SimSun"), cjk);
        QFont::insertSubstitution(QString::fromUtf8("微软雅黑"), cjk);
        QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), cjk);
        QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList() << QStringLiteral("Liberation Sans") << cjk);
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), QStringList() << QStringLiteral("Liberation Sans") << cjk);
        return true;
    }();
    (void)done;
}

void ReadFontListAhead()
{
    StartWorker("font list", [] {
        QFontDatabase::families();
        ExitPointForTests("font list read");
    });
}

QFont MakeFont(const char* faceUtf8, int height, int weight)
{
    InstallFontSubstitutions();
    QFont font(QString::fromUtf8(faceUtf8 ? faceUtf8 : ""));
    if (weight <= 0) weight = 400;
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setStyleStrategy(QFont::PreferDefault);
    int pixels = 12;
    if (height < 0) {
        pixels = -height;
    } else if (height > 0) {
        // Cell height: scale by the face's em / (ascent + descent), measured at a reference size.
        QFont probe(font);
        probe.setPixelSize(100);
        QFontMetricsF m(probe);
        double cell = m.ascent() + m.descent();
        // If ascent plus descent is 125 at 100 pixels, a cell height of 20 gives 20 * 100 / 125 =
        // 16 pixels. Without usable metrics the height itself serves.
        pixels = cell > 0 ? static_cast<int>(std::lround(height * 100.0 / cell)) : height;
    }
    font.setPixelSize(std::max(1, pixels));
    return font;
}

}  // namespace plat
