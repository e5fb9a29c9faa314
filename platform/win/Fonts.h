#pragma once
// Fonts by face and height, as the screens name them. The faces of the original screens are mapped to
// installed ones once per process: "宋体"/"SimSun" -> WenQuanYi Micro Hei, "Arial" -> Liberation Sans
// (WenQuanYi Micro Hei for CJK), "Tahoma" -> Liberation Sans (the fonts the setup installs).
#include <QFont>

namespace plat {

// height < 0: character height in pixels (the font's pixel size is -height);
// height > 0: cell height (ascent + descent) in pixels; the pixel size is derived from the face;
// height 0: 12 pixels. weight: 100..900 (400 normal, 700 bold; 0 means normal).
QFont MakeFont(const char* faceUtf8, int height, int weight = 400);

// Installs the face substitutions (MakeFont does it on first use).
void InstallFontSubstitutions();

// Reads the system's list of fonts on a worker (call once the application object exists): the first
// font made then waits for what is left of that reading instead of doing all of it.
void ReadFontListAhead();

}  // namespace plat
