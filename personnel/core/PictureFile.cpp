#include "personnel/core/PictureFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "personnel/core/PersonRecord.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"

namespace personnel {
namespace {

// A PNG to convert may be larger than the JPEG it becomes, which must fit kMaxPicture: a PNG of a photo
// has 3.5 to 6 times the bytes of the JPEG the encoder makes of it at its default quality, up to 12
// times with 16-bit channels. A PNG over 16 times kMaxPicture (8 MB) becomes no JPEG that fits.
constexpr uint64_t kMaxPngFile = 16 * uint64_t(kMaxPicture + 1);

bool IsPng(std::string_view bytes) { return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }

PictureFault FaultOf(plat::imaging::CheckResult result)
{
    switch (result) {
    case plat::imaging::CheckResult::Whole: return PictureFault::None;
    case plat::imaging::CheckResult::NotAPicture: return PictureFault::NotAPicture;
    case plat::imaging::CheckResult::TooLarge: return PictureFault::TooCostly;
    case plat::imaging::CheckResult::Damaged: return PictureFault::Damaged;
    case plat::imaging::CheckResult::Unsupported: return PictureFault::Unsupported;
    case plat::imaging::CheckResult::Unavailable: return PictureFault::NoModule;
    }
    return PictureFault::Damaged;
}

// The check of every picture taken: None when the bytes (made what is kept) pass, else why not.
PictureFault Check(std::string& bytes)
{
    if (bytes.empty()) return PictureFault::Unreadable;
    const bool png = IsPng(bytes);
    if (png ? bytes.size() > kMaxPngFile : !PictureSizeValid(static_cast<long long>(bytes.size())))
        return PictureFault::TooManyBytes;
    // A PNG is checked whole by the decode that converts it; a JPEG or BMP is checked and taken as it
    // is, up to its end, but a JPEG of inks (CMYK, YCCK), which terminals and many decoders do not
    // show, is converted as a PNG is.
    bool convert = png;
    if (!png) {
        plat::imaging::PictureInfo info;
        const PictureFault fault = FaultOf(plat::imaging::Check(bytes, plat::imaging::PersonPictureLimits(), info));
        if (fault != PictureFault::None) return fault;
        convert = info.components == 4;
        if (!convert) {
            bytes.resize(info.end);
            // The end marker the check read in place of missing bytes, for the decoders that read what
            // is kept (the picture window's, the terminals'); a lone 0xFF left of a half marker is a
            // fill byte.
            if (info.endAdded) bytes += "\xFF\xD9";
        }
    }
    if (convert) {
        std::string jpeg;
        if (!plat::imaging::DecodeToJpeg(bytes, kMaxPicturePixels, 0, jpeg)) {
            // Why a PNG was refused is told by its check (a JPEG's passed already).
            plat::imaging::PictureInfo info;
            const PictureFault fault = png ? FaultOf(plat::imaging::Check(bytes, plat::imaging::PersonPictureLimits(), info))
                                           : PictureFault::None;
            return fault == PictureFault::None ? PictureFault::NotConvertible : fault;
        }
        bytes = std::move(jpeg);
    }
    if (!PictureSizeValid(static_cast<long long>(bytes.size()))) return PictureFault::TooManyBytes;
    return PictureFault::None;
}

}  // namespace

using plat::imaging::Image;

const char* PictureFaultText(PictureFault fault)
{
    switch (fault) {
    case PictureFault::None: return nullptr;
    case PictureFault::Missing: return "no such file, or it cannot be opened";
    case PictureFault::Unreadable: return "empty, or the file cannot be read";
    case PictureFault::TooManyBytes: {
        static const std::string& text = *new std::string(  // never destroyed: an import may read it during an exit()
            std::string("larger than a picture may be: ") + kPictureLimitText + ", a PNG to convert at most 8 MB");
        return text.c_str();
    }
    case PictureFault::NotAPicture: return "not a JPEG, PNG or BMP picture";
    case PictureFault::TooCostly: return "it asks for more pixels, memory or decoding than a face picture needs";
    case PictureFault::Damaged: return "not whole: cut short or corrupt";
    case PictureFault::Unsupported: return "a JPEG of other than grey, colour or CMYK components";
    case PictureFault::NoModule: return "pictures cannot be read (no imaging module)";
    case PictureFault::NotConvertible: return "it cannot be made a JPEG";
    }
    return "";
}

LangKey PictureFaultKey(PictureFault fault)
{
    switch (fault) {
    case PictureFault::Missing: return LANG_KEY("Image file missing", "TIPS");
    case PictureFault::TooManyBytes: return LANG_KEY("Image size exceeds maximum bytes 512KB", "TIPS");
    case PictureFault::NotAPicture: return LANG_KEY("Image format not supported", "TIPS");
    case PictureFault::TooCostly: return LANG_KEY("Image too large to decode", "TIPS");
    case PictureFault::Damaged: return LANG_KEY("Image damaged", "TIPS");
    case PictureFault::Unsupported: return LANG_KEY("Image colours not supported", "TIPS");
    case PictureFault::NoModule: return LANG_KEY("Image module missing", "TIPS");
    case PictureFault::None:
    case PictureFault::Unreadable:
    case PictureFault::NotConvertible: break;
    }
    return LANG_KEY("Image read failed", "TIPS");
}

PictureRead ReadOf(PictureFault fault)
{
    return fault == PictureFault::None           ? PictureRead::Ok
           : fault == PictureFault::TooManyBytes ? PictureRead::TooLarge
                                                 : PictureRead::Unreadable;
}

PictureFault CheckPicture(std::string bytes, std::string& out)
{
    out.clear();
    const PictureFault fault = Check(bytes);
    if (fault == PictureFault::None) out = std::move(bytes);
    return fault;
}

const char* PictureRefusal(std::string bytes, std::string& out) { return PictureFaultText(CheckPicture(std::move(bytes), out)); }

namespace {
// A picture file is refused by its size before it is read: a PNG (known by its first bytes) past
// kMaxPngFile, any other file past kMaxPicture.
uint64_t PictureFileCap(std::string_view head) { return IsPng(head) ? kMaxPngFile : uint64_t(kMaxPicture); }

// Why a picture file read as `read` says is not taken (None when it is, out holding it), logged.
PictureFault Answer(const std::string& path, plat::OutsideFile read, std::string bytes, std::string& out)
{
    if (read == plat::OutsideFile::Ok) {
        const PictureFault fault = CheckPicture(std::move(bytes), out);
        if (fault != PictureFault::None)
            plat::Log("picture %s not taken: %s", plat::PrintablePath(path).c_str(), PictureFaultText(fault));
        return fault;
    }
    const PictureFault fault = read == plat::OutsideFile::TooLarge ? PictureFault::TooManyBytes
                               : read == plat::OutsideFile::Missing ? PictureFault::Missing
                                                                    : PictureFault::Unreadable;
    plat::Log("picture %s not taken: %s", plat::PrintablePath(path).c_str(),
              fault == PictureFault::Unreadable ? plat::OutsideFileText(read) : PictureFaultText(fault));
    return fault;
}
}  // namespace

PictureRead ReadPictureFile(const std::string& path, plat::Links links, std::string& out, PictureFault* fault)
{
    out.clear();
    std::string bytes;
    const plat::OutsideFile read = plat::ReadOutsideFile(path, kMaxPngFile, bytes, links, PictureFileCap);
    const PictureFault why = Answer(path, read, std::move(bytes), out);
    if (fault) *fault = why;
    return ReadOf(why);
}

std::optional<PictureRead> ReadPictureFileIn(const plat::OutsideFolder& folder, const std::string& relative,
                                             const std::string& path, std::string& out, PictureFault* fault)
{
    out.clear();
    std::string bytes;
    const plat::OutsideFile read = folder.Read(relative, kMaxPngFile, bytes, PictureFileCap);
    // A name missing or a link (or what is no regular file) on the way: for the caller to resolve.
    if (read == plat::OutsideFile::Missing || read == plat::OutsideFile::NotRegular) return std::nullopt;
    const PictureFault why = Answer(path, read, std::move(bytes), out);
    if (fault) *fault = why;
    return ReadOf(why);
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
    return plat::WriteWholeFile(path, bytes, 0666);
}

}  // namespace personnel
