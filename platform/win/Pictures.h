#pragma once
// Numbered pictures of the program, drawn by tools/picgen and compiled in as resources.
// PNG pictures are ":/png/<id>.png", bitmap skins and backgrounds ":/bmp/<id>.png".
// Images are loaded once and cached; a missing number gives a null image. UI thread only.
#include <QImage>

namespace plat {
QImage Png(int id);
QImage Bitmap(int id);
}  // namespace plat
