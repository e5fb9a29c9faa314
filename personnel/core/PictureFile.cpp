#include "personnel/core/PictureFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>

#include "personnel/core/PersonRecord.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"

namespace personnel {
namespace {

// A PNG to convert may be larger than the JPEG it becomes, which must fit kMaxPicture: a PNG of a photo
// has 3.5 to 6 times the bytes of the JPEG the encoder makes of it at its default quality, up to 12
// times with 16-bit channels. A PNG over 16 times kMaxPicture (8 MB) becomes no JPEG that fits.
constexpr uint64_t kMaxPngFile = 16 * uint64_t(kMaxPicture + 1);

bool IsPng(std::string_view bytes) { return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }

const char* CheckText(plat::imaging::CheckResult result)
{
    switch (result) {
    case plat::imaging::CheckResult::Whole: return nullptr;
    case plat::imaging::CheckResult::NotAPicture: return "not a JPEG, PNG or BMP picture";
    case plat::imaging::CheckResult::TooLarge: return "it asks for more pixels, memory or decoding than a face picture needs";
    case plat::imaging::CheckResult::Damaged: return "not whole: cut short or corrupt";
    case plat::imaging::CheckResult::Unsupported: return "a JPEG of other than grey, colour or CMYK components";
    case plat::imaging::CheckResult::Unavailable: return "pictures cannot be read (no imaging module)";
    }
    return "";
}

// The check of TakePicture: null when the bytes (made what is kept) pass, else the reason.
const char* Check(std::string& bytes, PictureRead& result)
{
    result = PictureRead::Unreadable;
    if (bytes.empty()) return "empty";
    const bool png = IsPng(bytes);
    if (png ? bytes.size() > kMaxPngFile : !PictureSizeValid(static_cast<long long>(bytes.size()))) {
        result = PictureRead::TooLarge;
        return "larger than 512 KB (a PNG: than 8 MB)";
    }
    // A PNG is checked whole by the decode that converts it; a JPEG or BMP is checked and taken as it
    // is, up to its end, but a JPEG of inks (CMYK, YCCK), which terminals and many decoders do not
    // show, is converted as a PNG is.
    bool convert = png;
    if (!png) {
        plat::imaging::PictureInfo info;
        if (const char* refusal = CheckText(plat::imaging::Check(bytes, {kMaxPicturePixels, kMaxJpegPixels}, info)))
            return refusal;
        convert = info.components == 4;
        if (!convert) {
            bytes.resize(info.end);
            // The end marker the check read in place of missing bytes, for the decoders that read what
            // is kept (the picture window's, the terminals'); a lone 0xFF left of a half marker is a
            // fill byte.
            if (info.endAdded) bytes += "\xFF\xD9";
        }
    }
    if (convert && !plat::imaging::DecodeToJpeg(bytes, kMaxPicturePixels, 0, bytes)) return "it cannot be made a JPEG";
    if (!PictureSizeValid(static_cast<long long>(bytes.size()))) {
        result = PictureRead::TooLarge;
        return "larger than 512 KB as a JPEG";
    }
    result = PictureRead::Ok;
    return nullptr;
}

}  // namespace

using plat::imaging::Image;

const char* PictureRefusal(std::string bytes, std::string& out)
{
    out.clear();
    PictureRead result;
    if (const char* refusal = Check(bytes, result)) return refusal;
    out = std::move(bytes);
    return nullptr;
}

PictureRead TakePicture(const std::string& what, std::string bytes, std::string& out)
{
    out.clear();
    PictureRead result;
    if (const char* refusal = Check(bytes, result)) {
        plat::Log("picture %s not taken: %s", what.c_str(), refusal);
        return result;
    }
    out = std::move(bytes);
    return PictureRead::Ok;
}

namespace {
// A picture file is refused by its size before it is read: a PNG (known by its first bytes) past
// kMaxPngFile, any other file past kMaxPicture.
uint64_t PictureFileCap(std::string_view head) { return IsPng(head) ? kMaxPngFile : uint64_t(kMaxPicture); }

// The answer to a picture file read as `read` says, its refusal logged.
PictureRead Answer(const std::string& path, plat::OutsideFile read, std::string bytes, std::string& out)
{
    if (read == plat::OutsideFile::Ok) return TakePicture(plat::PrintablePath(path), std::move(bytes), out);
    plat::Log("picture %s not taken: %s", plat::PrintablePath(path).c_str(),
              read == plat::OutsideFile::TooLarge ? "larger than 512 KB (a PNG: than 8 MB)" : plat::OutsideFileText(read));
    return read == plat::OutsideFile::TooLarge ? PictureRead::TooLarge : PictureRead::Unreadable;
}
}  // namespace

PictureRead ReadPictureFile(const std::string& path, plat::Links links, std::string& out)
{
    out.clear();
    std::string bytes;
    const plat::OutsideFile read = plat::ReadOutsideFile(path, kMaxPngFile, bytes, links, PictureFileCap);
    return Answer(path, read, std::move(bytes), out);
}

std::optional<PictureRead> ReadPictureFileIn(const plat::OutsideFolder& folder, const std::string& relative,
                                             const std::string& path, std::string& out)
{
    out.clear();
    std::string bytes;
    const plat::OutsideFile read = folder.Read(relative, kMaxPngFile, bytes, PictureFileCap);
    // A name missing or a link (or what is no regular file) on the way: for the caller to resolve.
    if (read == plat::OutsideFile::Missing || read == plat::OutsideFile::NotRegular) return std::nullopt;
    return Answer(path, read, std::move(bytes), out);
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
