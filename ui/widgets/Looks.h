#pragma once
// Drawing helpers shared by the skinned widgets: colour matrices on face pictures, the look choice of
// the text button, tiling of skin cells, and Win32-style multiply-divide.
#include <QImage>
#include <QRect>

class QPainter;

namespace widgets {

// Hover look of a face: every colour channel x 1.05 + 0.05 (of full scale), alpha x factor, clamped.
QImage HoverMatrix(const QImage& face, double alphaFactor);
// Disabled look: R = G = B = 0.3 R + 0.59 G + 0.11 B, alpha kept.
QImage GreyMatrix(const QImage& face);

// The looks of a text button and the choice among them for one paint:
// disabled look > pressed > hover or marked > normal, each in its checked variant when checked.
enum class Look { Normal, Pressed, Hover, Checked, CheckedPressed, CheckedHover, Disabled };
Look ChooseLook(bool disabledLook, bool pressed, bool hoverOrMarked, bool checked);
inline bool IsPressedLook(Look l) { return l == Look::Pressed || l == Look::CheckedPressed; }

// Fills `target` with copies of `source` (a rectangle of `skin`) left to right and top to bottom,
// cutting the last copies at the target's right and bottom edges.
void TileBlt(QPainter& p, const QRect& target, const QImage& skin, const QRect& source);

// Win32-style rounding multiply-divide: a*b/c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace widgets
