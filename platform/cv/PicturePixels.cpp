#include "platform/cv/PicturePixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace plat::imaging::pixels {
namespace {

// ---- area resize -------------------------------------------------------------------------------------

// What a pixel of the picture made takes from the pixels of one axis of the source: the source pixels
// it covers, each with the share of it that falls in it over its own extent (the shares sum to 1).
struct Tap {
    int from;
    float weight;
};
struct Axis {
    std::vector<size_t> first;  // taps of pixel i: first[i] to first[i + 1]
    std::vector<Tap> taps;
};

Axis Taps(int from, int to)
{
    Axis axis;
    axis.first.reserve(size_t(to) + 1);
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        axis.first.push_back(axis.taps.size());
        const double start = i * scale, end = std::min(double(from), (i + 1) * scale);
        for (int j = int(start); j < from && j < end; ++j) {
            const double covered = std::min(end, j + 1.0) - std::max(start, double(j));
            if (covered > 1e-9) axis.taps.push_back({j, float(covered / scale)});
        }
    }
    axis.first.push_back(axis.taps.size());
    return axis;
}

// A source row made the width of the picture made (each of its pixels' three channels).
void ResizeRow(const unsigned char* from, const Axis& axis, int width, float* to)
{
    for (int x = 0; x < width; ++x) {
        float b = 0, g = 0, r = 0;
        for (size_t t = axis.first[size_t(x)]; t < axis.first[size_t(x) + 1]; ++t) {
            const unsigned char* p = from + size_t(axis.taps[t].from) * 3;
            const float w = axis.taps[t].weight;
            b += w * p[0], g += w * p[1], r += w * p[2];
        }
        to[3 * x] = b, to[3 * x + 1] = g, to[3 * x + 2] = r;
    }
}

unsigned char Level(float v) { return (unsigned char)std::clamp(int(v + 0.5f), 0, 255); }

// ---- turns --------------------------------------------------------------------------------------------

// The pixel of a picture of width x height that lands at (x, y) of it turned as `orientation` says.
void Source(int orientation, int width, int height, int x, int y, int& fromX, int& fromY)
{
    switch (orientation) {
    case 2: fromX = width - 1 - x, fromY = y; return;               // mirrored left to right
    case 3: fromX = width - 1 - x, fromY = height - 1 - y; return;  // turned half
    case 4: fromX = x, fromY = height - 1 - y; return;              // mirrored top to bottom
    case 5: fromX = y, fromY = x; return;                           // mirrored over the diagonal
    case 6: fromX = y, fromY = height - 1 - x; return;              // turned a quarter clockwise
    case 7: fromX = width - 1 - y, fromY = height - 1 - x; return;  // mirrored over the other diagonal
    case 8: fromX = width - 1 - y, fromY = x; return;               // turned a quarter anticlockwise
    default: fromX = x, fromY = y; return;
    }
}

// ---- BMP ----------------------------------------------------------------------------------------------

uint32_t Le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// A mask of contiguous bits, or none.
bool Contiguous(uint32_t mask)
{
    if (mask == 0) return true;
    const uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// A channel of a pixel by its mask, made 8 bits.
struct Channel {
    uint32_t mask;
    int shift, bits;
    explicit Channel(uint32_t m)
        : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m))
    {
    }
    unsigned char operator()(uint32_t pixel) const
    {
        if (bits == 0) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return (unsigned char)(v >> (bits - 8));
        const uint32_t top = (1u << bits) - 1;
        return (unsigned char)((v * 255 + top / 2) / top);
    }
};

void PutColour(unsigned char* bgr, uint32_t rgb)
{
    bgr[0] = (unsigned char)rgb, bgr[1] = (unsigned char)(rgb >> 8), bgr[2] = (unsigned char)(rgb >> 16);
}

uint32_t PaletteColour(const Bmp& bmp, unsigned index) { return index < bmp.palette.size() ? bmp.palette[index] : 0; }

// A row of the file's pixels (uncompressed, or with masks) in BGR.
void BmpRow(const Bmp& bmp, const unsigned char* row, unsigned char* bgr)
{
    const size_t width = size_t(bmp.width);
    switch (bmp.bits) {
    case 1:
    case 4:
    case 8: {
        const unsigned perByte = 8u / unsigned(bmp.bits), top = (1u << bmp.bits) - 1;
        for (size_t x = 0; x < width; ++x) {
            const unsigned shift = unsigned(bmp.bits) * (perByte - 1 - unsigned(x % perByte));
            PutColour(bgr + 3 * x, PaletteColour(bmp, (row[x / perByte] >> shift) & top));
        }
        return;
    }
    case 24:
        std::copy(row, row + 3 * width, bgr);
        return;
    default: {
        const Channel red(bmp.masks[0]), green(bmp.masks[1]), blue(bmp.masks[2]);
        const int bytes = bmp.bits / 8;
        for (size_t x = 0; x < width; ++x, row += bytes, bgr += 3) {
            const uint32_t pixel = bytes == 2 ? uint32_t(row[0] | row[1] << 8)
                                              : uint32_t(row[0] | row[1] << 8 | row[2] << 16 | uint32_t(row[3]) << 24);
            bgr[0] = blue(pixel), bgr[1] = green(pixel), bgr[2] = red(pixel);
        }
        return;
    }
    }
}

// Run-length coded pixels (8 or 4 bits a pixel, rows from the bottom): runs of one index, runs of
// indices written out (padded to an even count of bytes), ends of rows, moves, and the end of the
// picture. A run may not go past its row, nor a move past the picture; the pixels a move or an early
// end of a row passes over keep the palette's first colour.
CheckResult BmpRuns(const std::string& bytes, const Bmp& bmp, unsigned char* out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    const bool eight = bmp.bits == 8;
    if (out)
        for (long long p = 0; p < bmp.width * bmp.height; ++p) PutColour(out + 3 * p, PaletteColour(bmp, 0));
    const auto put = [&](long long x, long long y, unsigned index) {
        if (out) PutColour(out + 3 * ((bmp.height - 1 - y) * bmp.width + x), PaletteColour(bmp, index));
    };
    long long x = 0, y = 0;
    for (size_t at = bmp.data;;) {
        if (size - at < 2) return CheckResult::Damaged;
        const unsigned count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {  // a run of one index (two alternating, 4 bits a pixel)
            if (y >= bmp.height || x + count > bmp.width) return CheckResult::Damaged;
            for (unsigned i = 0; i < count; ++i, ++x) put(x, y, eight ? value : i % 2 == 0 ? value >> 4 : value & 15);
        } else if (value == 0) {  // the end of a row
            if (y >= bmp.height) return CheckResult::Damaged;
            x = 0, ++y;
        } else if (value == 1) {  // the end of the picture
            return CheckResult::Whole;
        } else if (value == 2) {  // a move right and up
            if (size - at < 2) return CheckResult::Damaged;
            x += b[at], y += b[at + 1];
            at += 2;
            if (x > bmp.width || y > bmp.height) return CheckResult::Damaged;
        } else {  // `value` indices written out
            const size_t used = eight ? value : (value + 1) / 2, padded = used + used % 2;
            if (size - at < padded) return CheckResult::Damaged;
            if (y >= bmp.height || x + value > bmp.width) return CheckResult::Damaged;
            for (unsigned i = 0; i < value; ++i, ++x)
                put(x, y, eight ? b[at + i] : i % 2 == 0 ? b[at + i / 2] >> 4 : b[at + i / 2] & 15);
            at += padded;
        }
    }
}

}  // namespace

void AreaResize(const Image& from, int width, int height, Image& out)
{
    const Axis across = Taps(from.width, width), down = Taps(from.height, height);
    Image result;
    result.width = width, result.height = height;
    result.bgr.resize(Image::Bytes(width, height));
    const size_t rowFloats = size_t(width) * 3;
    std::vector<float> sum(rowFloats), row(rowFloats), last(rowFloats);
    int lastRow = -1;  // the source row made the new width last: rows on a border serve two rows made
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (size_t t = down.first[size_t(y)]; t < down.first[size_t(y) + 1]; ++t) {
            const Tap tap = down.taps[t];
            if (tap.from != lastRow) {
                ResizeRow(from.bgr.data() + Image::Bytes(from.width, 1) * size_t(tap.from), across, width, row.data());
                std::swap(row, last);
                lastRow = tap.from;
            }
            for (size_t i = 0; i < rowFloats; ++i) sum[i] += tap.weight * last[i];
        }
        unsigned char* target = result.bgr.data() + rowFloats * size_t(y);
        for (size_t i = 0; i < rowFloats; ++i) target[i] = Level(sum[i]);
    }
    out = std::move(result);
}

void Turn(Image& image, int orientation)
{
    if (orientation < 2 || orientation > 8) return;
    Image turned;
    turned.width = Transposed(orientation) ? image.height : image.width;
    turned.height = Transposed(orientation) ? image.width : image.height;
    turned.bgr.resize(Image::Bytes(turned.width, turned.height));
    unsigned char* to = turned.bgr.data();
    for (int y = 0; y < turned.height; ++y)
        for (int x = 0; x < turned.width; ++x, to += 3) {
            int fromX = 0, fromY = 0;
            Source(orientation, image.width, image.height, x, y, fromX, fromY);
            const unsigned char* from = image.bgr.data() + (size_t(fromY) * size_t(image.width) + size_t(fromX)) * 3;
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
    image = std::move(turned);
}

CheckResult ReadBmpHeader(const std::string& bytes, long long maxPixels, Bmp& bmp)
{
    bmp = {};
    const size_t size = bytes.size();
    if (size < 18) return CheckResult::NotAPicture;
    const uint32_t headerSize = Le(bytes, 14, 4);
    if ((headerSize != 12 && headerSize < 40) || size - 14 < headerSize) return CheckResult::NotAPicture;
    size_t entry = 4;  // bytes of a palette entry
    uint32_t colours = 0;
    if (headerSize == 12) {  // the oldest header: sizes of 16 bits, no compression, entries of 3 bytes
        bmp.width = Le(bytes, 18, 2), bmp.height = Le(bytes, 20, 2), bmp.bits = int(Le(bytes, 24, 2));
        entry = 3;
    } else {
        bmp.width = int32_t(Le(bytes, 18, 4)), bmp.height = int32_t(Le(bytes, 22, 4));
        bmp.bits = int(Le(bytes, 28, 2)), bmp.compression = int(Le(bytes, 30, 4)), colours = Le(bytes, 46, 4);
    }
    bmp.topDown = bmp.height < 0;
    bmp.height = std::llabs(bmp.height);
    if (bmp.width <= 0 || bmp.height <= 0) return CheckResult::NotAPicture;
    if (!Declared(bmp.width, bmp.height, maxPixels)) return CheckResult::TooLarge;

    const bool alphaMask = bmp.compression == 6;  // masks of red, green, blue and alpha (alpha not read)
    const int bits = bmp.bits, compression = alphaMask ? 3 : bmp.compression;
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    const bool known = (paletted && compression == 0) || (bits == 8 && compression == 1) || (bits == 4 && compression == 2) ||
                       (bits == 16 && (compression == 0 || compression == 3)) || (bits == 24 && compression == 0) ||
                       (bits == 32 && (compression == 0 || compression == 3));
    if (!known || (bmp.topDown && compression != 0 && compression != 3)) return CheckResult::NotAPicture;
    bmp.compression = compression;

    size_t headersEnd = 14 + headerSize;
    if (compression == 3) {
        // The masks of red, green and blue: in a header of 52 bytes or more, else in the 12 after it.
        const size_t at = 14 + 40;
        if (headerSize < 52) headersEnd += alphaMask ? 16 : 12;
        if (size < headersEnd) return CheckResult::Damaged;
        for (int i = 0; i < 3; ++i) bmp.masks[i] = Le(bytes, at + 4 * size_t(i), 4);
        if (!Contiguous(bmp.masks[0]) || !Contiguous(bmp.masks[1]) || !Contiguous(bmp.masks[2]))
            return CheckResult::NotAPicture;
    } else if (bits == 16) {
        bmp.masks[0] = 0x7C00, bmp.masks[1] = 0x03E0, bmp.masks[2] = 0x001F;
    } else if (bits == 32) {
        bmp.masks[0] = 0xFF0000, bmp.masks[1] = 0xFF00, bmp.masks[2] = 0xFF;
    }

    const uint32_t data = Le(bytes, 10, 4);
    if (data < headersEnd) return CheckResult::NotAPicture;  // the pixels would overlap the headers
    if (data > size) return CheckResult::Damaged;
    bmp.data = data;
    if (paletted) {
        // As many entries as the header says (all an index reaches when it says none), but no more
        // than come before the pixels.
        const size_t reached = size_t(1) << bits;
        const size_t count = std::min({colours == 0 || colours > reached ? reached : size_t(colours),
                                        (data - headersEnd) / entry});
        bmp.palette.resize(count);
        for (size_t i = 0; i < count; ++i) bmp.palette[i] = Le(bytes, headersEnd + i * entry, 3);
    }
    return CheckResult::Whole;
}

CheckResult ReadBmpPixels(const std::string& bytes, const Bmp& bmp, unsigned char* out)
{
    if (bmp.compression == 1 || bmp.compression == 2) return BmpRuns(bytes, bmp, out);
    const size_t stride = (size_t(bmp.width) * size_t(bmp.bits) + 31) / 32 * 4;
    if ((bytes.size() - bmp.data) / stride < size_t(bmp.height)) return CheckResult::Damaged;
    if (!out) return CheckResult::Whole;
    const auto* rows = reinterpret_cast<const unsigned char*>(bytes.data()) + bmp.data;
    const size_t bgrRow = Image::Bytes(int(bmp.width), 1);
    for (long long r = 0; r < bmp.height; ++r) {
        const long long y = bmp.topDown ? r : bmp.height - 1 - r;
        BmpRow(bmp, rows + stride * size_t(r), out + bgrRow * size_t(y));
    }
    return CheckResult::Whole;
}

}  // namespace plat::imaging::pixels
