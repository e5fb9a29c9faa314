#pragma once
// The picture generator: every numbered picture of the program is drawn by code in this folder
// (no picture is copied from anywhere). A picture is declared where it is drawn:
//
//   ORV_PICTURE(png, 652, 24, 24) { QPainter p(&img); ... }   // :/png/652.png
//   ORV_PICTURE(bmp, 614, 16, 120) { ... }                    // :/bmp/614.png
//
// `img` is a transparent ARGB32 image of the given size. The build runs the generator, which writes
// every picture and the resource list, and compiles them into the program as Qt resources.
#include <QImage>
#include <QPainter>
#include <vector>

namespace picgen {
using DrawFn = void (*)(QImage& img);
struct Picture {
    const char* kind;  // "png" or "bmp"
    int id;
    int width;
    int height;
    DrawFn draw;
};
int Register(const Picture& picture);
std::vector<Picture>& All();
}  // namespace picgen

#define ORV_PICTURE(kind, id, w, h)                                                                    \
    static void picgen_draw_##kind##_##id(QImage& img);                                                \
    [[maybe_unused]] static const int picgen_reg_##kind##_##id =                                       \
        picgen::Register({#kind, id, w, h, picgen_draw_##kind##_##id});                                \
    static void picgen_draw_##kind##_##id([[maybe_unused]] QImage& img)
