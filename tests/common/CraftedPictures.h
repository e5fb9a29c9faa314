#pragma once
// Pictures written byte by byte for the tests of the picture checks: what an attacker writes to make a
// reader spend memory and time (PNG chunks that inflate to far more than they hold, JPEG headers that
// ask for much, data that sends a decoder over its blocks again and again), made when a test needs
// them, so that nothing large is stored with the tests. zlib compresses the PNG chunks; libjpeg writes
// the JPEGs an honest encoder makes (Written), beside which the crafted ones are judged.
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace crafted {

inline std::string Be16(unsigned v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
inline std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// ---- PNG ---------------------------------------------------------------------------------------------

// A chunk: length, type, data and the checksum of type and data.
inline std::string PngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return Be32(uint32_t(data.size())) + body + Be32(uint32_t(crc));
}

// Bytes compressed by zlib (level 9: at its best).
inline std::string Deflated(const std::string& bytes, int level = 9)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              uLong(bytes.size()), level);
    out.resize(size);
    return out;
}

// A PNG with chunks put in after its header chunk.
inline std::string WithChunks(const std::string& png, const std::string& chunks)
{
    const size_t afterHeader = 8 + 12 + 13;  // the signature and IHDR
    return png.substr(0, afterHeader) + chunks + png.substr(afterHeader);
}

// `count` compressed text chunks, each of whose texts inflates to `inflated` bytes (one chunk, repeated).
inline std::string TextChunks(int count, size_t inflated)
{
    const std::string chunk = PngChunk("zTXt", std::string("Comment\0\0", 9) + Deflated(std::string(inflated, 'a')));
    std::string chunks;
    for (int i = 0; i < count; ++i) chunks += chunk;
    return chunks;
}

// A colour profile chunk whose profile inflates to `inflated` bytes: the header of a display profile
// for RGB without tags, zeros after.
inline std::string ProfileChunk(uint32_t inflated)
{
    std::string profile(inflated, '\0');
    profile.replace(0, 4, Be32(inflated));
    profile.replace(12, 12, "mntrRGB XYZ ");
    profile.replace(36, 4, "acsp");
    return PngChunk("iCCP", std::string("icc\0\0", 5) + Deflated(profile));
}

// A PNG of width x height pixels of one grey in colour (8-bit RGB): 37 MB decoded at 4 096 x 3 072 in
// a file of 37 KB.
inline std::string FlatPng(uint32_t width, uint32_t height)
{
    const std::string row = '\0' + std::string(size_t(width) * 3, char(128));  // no filter, then the pixels
    std::string rows;
    rows.reserve(row.size() * height);
    for (uint32_t y = 0; y < height; ++y) rows += row;
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", Be32(width) + Be32(height) + std::string("\x08\x02\0\0\0", 5)) +
           PngChunk("IDAT", Deflated(rows)) + PngChunk("IEND", "");
}

// ---- JPEG --------------------------------------------------------------------------------------------

// A marker segment: the marker, its length and its data.
inline std::string Segment(unsigned marker, const std::string& data)
{
    return std::string{char(0xFF), char(marker)} + Be16(unsigned(data.size() + 2)) + data;
}

// Entropy-coded data: bits written high first, a 0 stuffed after every 0xFF byte, the last byte filled
// with 1 bits.
class Bits {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = byte_ << 1 | ((value >> i) & 1);
            if (++filled_ == 8) Flush();
        }
    }
    std::string Done()
    {
        while (filled_ != 0) Put(1, 1);
        return std::move(bytes_);
    }

private:
    void Flush()
    {
        bytes_ += char(byte_);
        if (byte_ == 0xFF) bytes_ += '\0';
        byte_ = 0, filled_ = 0;
    }
    std::string bytes_;
    unsigned byte_ = 0;
    int filled_ = 0;
};

// The blocks of 8 x 8 pixels of one component sampled 1 x 1.
inline long long Blocks(int width, int height) { return (long long)((width + 7) / 8) * ((height + 7) / 8); }

// A progressive JPEG up to its first scan's data: quantisation and Huffman tables for a flat picture
// (a DC difference of 0 is the 1-bit code 0; an AC run of 2^r to 2^(r+1) - 1 empty blocks is the
// 4-bit code r and r bits), a frame of `components` components of 1 x 1 sampling, and the header of a
// scan of the DC of the first four of them.
inline std::string ProgressiveHeader(int width, int height, int components)
{
    std::string frame = std::string(1, char(8)) + Be16(unsigned(height)) + Be16(unsigned(width)) + char(components);
    for (int c = 0; c < components; ++c) frame += std::string{char(c + 1), char(0x11), char(0)};
    std::string dc(1, char(0x00)), ac(1, char(0x10));
    dc += std::string{char(1)} + std::string(15, '\0') + char(0);
    ac += std::string(3, '\0') + char(15) + std::string(12, '\0');
    for (int r = 0; r < 15; ++r) ac += char(r << 4);
    const int first = components < 4 ? components : 4;
    std::string scan(1, char(first));
    for (int c = 0; c < first; ++c) scan += std::string{char(c + 1), char(0)};
    scan += std::string{char(0), char(0), char(0)};
    return "\xFF\xD8" + Segment(0xDB, std::string(1, '\0') + std::string(64, char(1))) + Segment(0xC2, frame) +
           Segment(0xC4, dc + ac) + Segment(0xDA, scan);
}

// A whole flat progressive JPEG of up to four components: the DC of all of them in its first scan,
// then `acScans` scans of one AC coefficient of one component each (component after component,
// coefficient 1, 2, ... 63 of each, then 1, 2, ... again), each of whose blocks are empty, coded as runs
// of up to 32 767.
inline std::string FlatProgressive(int width, int height, int components, int acScans)
{
    const long long blocks = Blocks(width, height);
    Bits dc;
    for (long long b = 0; b < blocks * components; ++b) dc.Put(0, 1);
    std::string jpeg = ProgressiveHeader(width, height, components) + dc.Done();
    for (int s = 0; s < acScans; ++s) {
        const int component = s % components, k = 1 + s / components % 63;
        jpeg += Segment(0xDA, std::string{char(1), char(component + 1), char(0), char(k), char(k), char(0)});
        Bits ac;
        for (long long left = blocks; left > 0;) {
            const long long run = left < 32767 ? left : 32767;
            int r = 0;
            while ((2LL << r) <= run) ++r;
            ac.Put(uint32_t(r), 4);
            ac.Put(uint32_t(run - (1LL << r)), r);
            left -= run;
        }
        jpeg += ac.Done();
    }
    return jpeg + "\xFF\xD9";
}

// ---- JPEGs as encoders write them --------------------------------------------------------------------

struct JpegKind {
    bool progressive = false;
    bool arithmetic = false;               // arithmetic-coded rather than Huffman-coded
    bool fullColour = false;               // colour at every pixel (4:4:4), not halved both ways (4:2:0)
    J_COLOR_SPACE space = JCS_YCbCr;       // or JCS_GRAYSCALE, JCS_CMYK, JCS_YCCK
    int quality = 75;
};

// Red, green and blue of a photo-like picture at (x, y) of width x height: shades over the whole
// picture and a round face in the middle, and with `grain` a camera's grain of that many levels.
struct Rgb {
    unsigned char r, g, b;
};
inline Rgb PhotoPixel(int x, int y, int width, int height, int grain = 0)
{
    const long long dx = 2LL * x - width, dy = 2LL * y - height, radius = height * 2LL / 3;
    const bool face = dx * dx + dy * dy < radius * radius;
    int noise = 0;
    if (grain > 0) {
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
        h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
        noise = int(h % uint32_t(grain)) - grain / 2;
    }
    const auto level = [&](int v) { return (unsigned char)(v + noise < 0 ? 0 : v + noise > 255 ? 255 : v + noise); };
    if (face) return {level(220), level(180 - 40 * y / height), level(150)};
    return {level(40 + 160 * x / width), level(60 + 120 * y / height), level(200 - 100 * x / width)};
}

// The JPEG libjpeg writes of width x height pixels, each `pixel(x, y)` (an Rgb), as `kind` says: CMYK and
// YCCK store their inks inverted, as the usual writers of CMYK JPEGs do (an Adobe segment tells it), and
// grey keeps green. Made a row at a time, so a large picture needs no more memory than libjpeg's own.
template <typename Pixel>
std::string Written(int width, int height, const JpegKind& kind, Pixel pixel)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width), c.image_height = JDIMENSION(height);
    const bool inks = kind.space == JCS_CMYK || kind.space == JCS_YCCK, grey = kind.space == JCS_GRAYSCALE;
    c.input_components = inks ? 4 : grey ? 1 : 3;
    c.in_color_space = inks ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, kind.space);
    if (kind.fullColour) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    jpeg_set_quality(&c, kind.quality, TRUE);
    c.arith_code = kind.arithmetic ? TRUE : FALSE;
    if (kind.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(width) * size_t(c.input_components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = pixel(x, y);
            unsigned char* at = &row[size_t(x) * size_t(c.input_components)];
            if (grey) {
                at[0] = p.g;
            } else if (!inks) {
                at[0] = p.r, at[1] = p.g, at[2] = p.b;
            } else {  // inverted inks: what is left of white, red = cyan's * black's / 255
                const unsigned k = std::max({p.r, p.g, p.b});
                at[0] = (unsigned char)(k ? p.r * 255 / k : 255);
                at[1] = (unsigned char)(k ? p.g * 255 / k : 255);
                at[2] = (unsigned char)(k ? p.b * 255 / k : 255);
                at[3] = (unsigned char)k;
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    std::string jpeg(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return jpeg;
}

// A photo-like JPEG (PhotoPixel) as `kind` says.
inline std::string WrittenPhoto(int width, int height, const JpegKind& kind, int grain = 0)
{
    return Written(width, height, kind, [&](int x, int y) { return PhotoPixel(x, y, width, height, grain); });
}

// ---- BMP ---------------------------------------------------------------------------------------------

inline std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// How a BMP stores its pixels: bits a pixel (1, 4 and 8 through a palette), compression (0 none, 1 and
// 2 run-length coded 8 and 4 bits a pixel, 3 masks of red, green and blue), rows from the top, the
// oldest header (12 bytes: no compression, palette entries of 3 bytes).
struct BmpKind {
    int bits = 24;
    int compression = 0;
    uint32_t masks[3] = {};
    bool topDown = false;
    bool oldHeader = false;
};

// A BMP of width x height pixels, each the palette entry `index(x, y)` of `palette` (0xRRGGBB); for 16,
// 24 and 32 bits a pixel the palette's colour is written as the kind stores it. Run-length coded rows
// are written as runs of one index (4 bits a pixel: of one pair of indices) up to 255 pixels long, each
// row ended, then the end of the picture.
template <typename Index>
std::string WrittenBmp(int width, int height, const BmpKind& kind, const std::vector<uint32_t>& palette, Index index)
{
    const bool paletted = kind.bits <= 8;
    const auto level = [](uint32_t rgb, uint32_t mask, int shift) {  // channel of rgb at `shift`, into mask
        if (mask == 0) return 0u;
        int low = 0, bits = 0;
        while (!((mask >> low) & 1)) ++low;
        while (low + bits < 32 && ((mask >> (low + bits)) & 1)) ++bits;
        return (((rgb >> shift) & 0xFF) >> (8 - std::min(bits, 8))) << low;
    };
    uint32_t masks[3] = {kind.masks[0], kind.masks[1], kind.masks[2]};
    if (kind.compression != 3 && kind.bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (kind.compression != 3 && kind.bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    std::string pixels;
    const size_t stride = (size_t(width) * size_t(kind.bits) + 31) / 32 * 4;
    for (int r = 0; r < height; ++r) {
        const int y = kind.topDown ? r : height - 1 - r;
        if (kind.compression == 1 || kind.compression == 2) {
            for (int x = 0; x < width;) {
                const unsigned i = index(x, y);
                int run = 1;
                while (x + run < width && run < 255 && unsigned(index(x + run, y)) == i) ++run;
                pixels += char(run);
                pixels += char(kind.compression == 1 ? i : (i << 4 | i));
                x += run;
            }
            pixels += std::string("\0\0", 2);
            continue;
        }
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const unsigned i = index(x, y);
            const uint32_t rgb = palette[i];
            if (paletted) {
                const int perByte = 8 / kind.bits, shift = kind.bits * (perByte - 1 - x % perByte);
                row[size_t(x / perByte)] = char(uint8_t(row[size_t(x / perByte)]) | i << shift);
            } else if (kind.bits == 24) {
                row.replace(size_t(x) * 3, 3, std::string{char(rgb & 0xFF), char(rgb >> 8), char(rgb >> 16)});
            } else {
                const uint32_t v = level(rgb, masks[0], 16) | level(rgb, masks[1], 8) | level(rgb, masks[2], 0);
                row.replace(size_t(x) * size_t(kind.bits / 8), size_t(kind.bits / 8), Le32(v).substr(0, size_t(kind.bits / 8)));
            }
        }
        pixels += row;
    }
    if (kind.compression == 1 || kind.compression == 2) pixels += std::string("\0\1", 2);

    std::string header, extra;
    if (kind.oldHeader) {
        header = Le32(12) + Le16(unsigned(width)) + Le16(unsigned(height)) + Le16(1) + Le16(unsigned(kind.bits));
    } else {
        header = Le32(40) + Le32(uint32_t(width)) + Le32(uint32_t(kind.topDown ? -height : height)) + Le16(1) +
                 Le16(unsigned(kind.bits)) + Le32(uint32_t(kind.compression)) + Le32(uint32_t(pixels.size())) +
                 Le32(2835) + Le32(2835) + Le32(paletted ? uint32_t(palette.size()) : 0) + Le32(0);
        if (kind.compression == 3) extra = Le32(masks[0]) + Le32(masks[1]) + Le32(masks[2]);
    }
    if (paletted) {
        for (uint32_t rgb : palette) {
            extra += std::string{char(rgb & 0xFF), char(rgb >> 8), char(rgb >> 16)};
            if (!kind.oldHeader) extra += '\0';
        }
        if (kind.oldHeader) extra += std::string(((1u << kind.bits) - palette.size()) * 3, '\0');  // it has them all
    }
    const uint32_t offset = uint32_t(14 + header.size() + extra.size());
    return "BM" + Le32(uint32_t(offset + pixels.size())) + Le32(0) + Le32(offset) + header + extra + pixels;
}

}  // namespace crafted
