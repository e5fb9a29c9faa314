#pragma once
// Inside the pictures module: what it does to pixels without a library (area resize, turns) and its BMP
// reader. Plain code over packed BGR rows; no allocation beyond the pictures made.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cv/Imaging.h"

namespace plat::imaging::pixels {

// No side longer than a JPEG's can be: the decoders' row buffers stay small whatever the pixel cap.
constexpr long long kMaxSide = 65535;

// Whether a picture of width x height may be read under a pixel cap.
inline bool Declared(long long width, long long height, long long maxPixels)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= maxPixels;
}

// The picture at width x height, each pixel the mean of the area of `from` it covers (weighted by how
// much of each pixel of `from` falls in it). Both sizes at least 1 x 1.
void AreaResize(const Image& from, int width, int height, Image& out);

// Orientations 5 to 8 of an Exif tag turn a picture a quarter: its width becomes its height.
inline bool Transposed(int orientation) { return orientation >= 5; }
// The picture turned and mirrored as an Exif orientation tag (2 to 8) says, into a buffer of its own.
void Turn(Image& image, int orientation);

// A BMP's layout, read from its headers.
struct Bmp {
    long long width = 0, height = 0;
    bool topDown = false;
    int bits = 0;             // a pixel: 1, 4, 8, 16, 24 or 32
    int compression = 0;      // 0 none, 1 RLE8, 2 RLE4, 3 masks
    uint32_t masks[3] = {};   // red, green, blue of 16 and 32 bits a pixel
    std::vector<uint32_t> palette;  // 0x00RRGGBB, for 1, 4 and 8 bits a pixel
    size_t data = 0;          // where the pixels start
};
// The headers of a BMP (bytes start with "BM"): NotAPicture for a header that cannot be read or a kind
// not read here, TooLarge for more pixels than maxPixels (any side over 65 535 too), Damaged for a
// palette cut short, Whole with `bmp` filled.
CheckResult ReadBmpHeader(const std::string& bytes, long long maxPixels, Bmp& bmp);
// Every pixel of the BMP read, into `out` (width * height * 3 bytes, rows top first, BGR) when given:
// Damaged when rows are missing, or when run-length data runs out before its end or past its rows.
CheckResult ReadBmpPixels(const std::string& bytes, const Bmp& bmp, unsigned char* out);

}  // namespace plat::imaging::pixels
