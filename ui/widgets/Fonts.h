#pragma once
// Fonts of the widgets, described as the pages describe them (face name, height, weight).
#include <QFont>
#include <QString>

namespace widgets {
// Height as a character height in pixels (the pages' negative heights, given here as positive).
QFont CharFont(const QString& face, int pixelHeight, int weight);
// Height as a cell height (character height + internal leading), e.g. the button's 17.
QFont CellFont(const QString& face, int cellHeight, int weight);
}  // namespace widgets
