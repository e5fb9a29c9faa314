#include "personnel/core/PictureFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "personnel/core/PersonRecord.h"
#include "platform/win/Files.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"

namespace personnel {
namespace {

// A PNG to convert may be larger than the picture it becomes.
constexpr uint64_t kMaxPngFile = 32 << 20;
// Pictures that claim more pixels than this are refused before they are decoded.
constexpr int64_t kMaxPixels = 40'000'000;

uint32_t Be32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
uint32_t Be16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
int32_t Le32(const std::string& b, size_t at)
{
    return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24);
}

// The size a JPEG, PNG or BMP file claims, read from its header before anything is decoded; false
// for other files and for headers that are cut short.
bool ClaimedSize(const std::string& b, int64_t& width, int64_t& height)
{
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
        width = Be32(b, 16), height = Be32(b, 20);
        return true;
    }
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        width = Le32(b, 18), height = std::abs(int64_t(Le32(b, 22)));
        return true;
    }
    if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
        // Segments up to the frame header (SOF0..SOF15 except DHT, JPG and DAC).
        size_t at = 2;
        while (at + 4 <= b.size()) {
            if (uint8_t(b[at]) != 0xFF) return false;
            const uint8_t marker = uint8_t(b[at + 1]);
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            const uint32_t length = Be16(b, at + 2);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (at + 9 > b.size()) return false;
                height = Be16(b, at + 5), width = Be16(b, at + 7);
                return true;
            }
            if (length < 2) return false;
            at += 2 + length;
        }
    }
    return false;
}

using plat::imaging::Image;

// The picture decoded in colour, or an empty picture.
Image Decode(const std::string& bytes)
{
    int64_t w = 0, h = 0;
    Image image;
    if (!ClaimedSize(bytes, w, h) || w <= 0 || h <= 0 || w * h > kMaxPixels) return image;
    if (!plat::imaging::Decode(bytes, image)) return {};
    return image;
}

}  // namespace

PictureRead ReadPictureFile(const std::string& path, bool convertPng, std::string& out)
{
    out.clear();
    const bool png = convertPng && SplitPictureFileName(path).extension == "png";
    std::string bytes;
    const plat::OutsideFile read = plat::ReadOutsideFile(path, png ? kMaxPngFile : uint64_t(kMaxPicture), bytes);
    PictureRead result = read == plat::OutsideFile::TooLarge ? PictureRead::TooLarge : PictureRead::Unreadable;
    const char* refusal = read != plat::OutsideFile::Ok ? plat::OutsideFileText(read) : nullptr;
    if (!refusal && bytes.empty()) refusal = "empty";
    Image image;
    if (!refusal && (image = Decode(bytes)).Empty()) refusal = "not a picture of at most 40 million pixels";
    if (!refusal && png && !plat::imaging::EncodeJpeg(image, 0, bytes)) refusal = "it cannot be made a JPEG";
    if (!refusal && !PictureSizeValid(static_cast<long long>(bytes.size()))) {
        refusal = "larger than 512 KB as a JPEG";
        result = PictureRead::TooLarge;
    }
    if (refusal) {
        plat::Log("picture %s not taken: %s", plat::PrintablePath(path).c_str(), refusal);
        return result;
    }
    out = std::move(bytes);
    return PictureRead::Ok;
}

PictureFileName SplitPictureFileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos) return {};
    return {true, file.substr(0, dot), file.substr(dot + 1)};
}

bool EncodeFrame(const Image& frame, std::string& out)
{
    if (frame.Empty()) return false;
    if (!plat::imaging::EncodeJpeg(frame, 0, out)) return false;
    for (int quality : {80, 65, 50}) {
        if (PictureSizeValid(static_cast<long long>(out.size()))) return true;
        if (!plat::imaging::EncodeJpeg(frame, quality, out)) return false;
    }
    // Still too large at quality 50 (a huge or noisy frame): smaller, by the area the bytes allow.
    Image image = frame;
    for (int attempt = 0; !PictureSizeValid(static_cast<long long>(out.size())); ++attempt) {
        if (attempt == 16 || (image.width == 1 && image.height == 1)) return false;
        const double scale = std::min(0.9, std::sqrt(0.85 * kMaxPicture / double(out.size())));
        Image smaller;
        if (!plat::imaging::Resize(image, std::max(1, int(image.width * scale)), std::max(1, int(image.height * scale)),
                                   smaller))
            return false;
        image = std::move(smaller);
        if (!plat::imaging::EncodeJpeg(image, 80, out)) return false;
    }
    return true;
}

bool WritePictureFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f.flush());
}

}  // namespace personnel
