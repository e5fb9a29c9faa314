#pragma once
// Numbered pictures of the program, drawn by tools/picgen and compiled in as resources.
// PNG pictures are ":/png/<id>.png", bitmap skins and backgrounds ":/bmp/<id>.png".
// Images are loaded once and cached; a missing number gives a null image. Any thread: a picture
// another thread is reading is waited for.
#include <QImage>
#include <QString>

#include <vector>

namespace plat {
QImage Png(int id);
QImage Bitmap(int id);
// Reads these pictures into the cache on a worker (those of the first screen, while the program
// starts); the worker's result is the cache filled.
void PreloadPictures(std::vector<int> bitmaps, std::vector<int> pngs);

// Saves an image (a screenshot) as a PNG file that appears whole or not at all (WriteWholeFile,
// platform/win/WholeFile.h); empty, or why it could not be.
QString SavePng(const QImage& image, const QString& path);
}  // namespace plat
