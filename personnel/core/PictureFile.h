#pragma once
// Face pictures from files and camera frames, as the person editor takes them: encoded image bytes
// of 1 to 524 287 bytes (kMaxPicture). Conversions happen in memory; nothing here writes beside a
// file the user chose. No Qt.
#include <optional>
#include <string>

#include "platform/cv/Imaging.h"
#include "platform/cv/PersonPictureLimits.h"
#include "platform/text/Language.h"
#include "platform/win/Files.h"

namespace personnel {

// The camera's picture in the program folder, rewritten by every capture.
constexpr const char* kCameraPictureFile = "Picture_0.jpg";

enum class PictureRead {
    Ok,
    TooLarge,    // the picture has more than kMaxPicture bytes
    Unreadable,  // the file cannot be opened, is empty, or is not a picture
};

// Why a picture was not taken, finer than PictureRead: what the person editor tells the operator.
enum class PictureFault {
    None,
    Missing,         // no such file (or it cannot be opened); for an import, none inside its folder
    Unreadable,      // the file cannot be read (no regular file, a FIFO ...), or the bytes are empty
    TooManyBytes,    // over kMaxPicture bytes (a PNG over 8 MB), or over kMaxPicture once made a JPEG
    NotAPicture,     // no JPEG, PNG or BMP, or a header that cannot be read
    TooCostly,       // more pixels, memory or decoding than a face picture needs
    Damaged,         // cut short or corrupt
    Unsupported,     // a JPEG of other than grey, colour or CMYK components
    NoModule,        // pictures cannot be read here (no imaging module)
    NotConvertible,  // it passed the check but could not be made a JPEG
};
// The fault in words for the diagnostic log (English, fixed); null for None.
const char* PictureFaultText(PictureFault fault);
// The fault as the operator is told it (section "TIPS"): the person editor's box, and the import's
// box and log line of a refused row, in the same words.
LangKey PictureFaultKey(PictureFault fault);
PictureRead ReadOf(PictureFault fault);

// Every picture the program takes from a file (an uploaded file, a picture an import names, a
// reader's photo file) is read here: as a file from outside (plat::ReadOutsideFile: no waiting on a
// FIFO or device, a regular file only, reached through symbolic links as `links` says), refused by its
// size before it is read, and checked whole whatever its name says (plat::imaging::Check: a JPEG, PNG
// or BMP within kMaxPicturePixels, a JPEG within kMaxJpegPixels, every byte of whose data decodes). A
// PNG (by its bytes, whatever its name) may have up to 8 MB and is decoded by the pass that checks it
// and re-encoded as JPEG (OpenCV's default quality), which must then have 1 to kMaxPicture bytes; a
// JPEG or BMP must have that many and is taken as its bytes, less any that follow its end marker (a
// JPEG whose writer left its end marker out, or half of it, after complete data gets one), but for a
// JPEG of inks (CMYK or YCCK, which terminals do not show), converted as a PNG is, within
// kMaxPicturePixels. A refused file writes a diagnostic log line with the reason; TooLarge is a file
// or picture past its byte limit, Unreadable anything else; `fault`, when given, gets the reason
// (None for a file taken).
PictureRead ReadPictureFile(const std::string& path, plat::Links links, std::string& out, PictureFault* fault = nullptr);
// ReadPictureFile for the file at `relative` in a folder held open (plat::OutsideFolder::Read: no link
// anywhere on the way from the folder), named `path` in a log line: nullopt, with nothing logged, when
// the file cannot be reached so (a name missing, or a link or what is no regular file on the way: for
// the caller to resolve), else ReadPictureFile's answer to what the read found (past its size limit,
// unreadable, or the check's answer), with its reason in `fault` when given.
std::optional<PictureRead> ReadPictureFileIn(const plat::OutsideFolder& folder, const std::string& relative,
                                             const std::string& path, std::string& out, PictureFault* fault = nullptr);
// Picture bytes that came otherwise (a person a terminal reported, a snapshot, a camera frame, an ID
// card's photo) under the same check and conversion: None with out holding what is kept, else why
// not. Nothing is logged. Every source of a person's picture in the editor ends here.
PictureFault CheckPicture(std::string bytes, std::string& out);
// CheckPicture for a caller whose own bounded line tells a refusal: null with out holding what is
// kept, else the reason in words (PictureFaultText).
const char* PictureRefusal(std::string bytes, std::string& out);

// Largest face pictures taken (PersonPictureLimits.h); a picture only shown is held to less.
using plat::imaging::kMaxJpegPixels;
using plat::imaging::kMaxPicturePixels;

// The parts of an uploaded file's name: the text before the last dot of the file name (the person's
// name is prefilled from it) and the text after it; hasDot false for a name without a dot.
struct PictureFileName {
    bool hasDot = false;
    std::string base, extension;
};
PictureFileName SplitPictureFileName(const std::string& path);

// A camera frame as a JPEG of at most kMaxPicture bytes: OpenCV's default quality first,
// then lower qualities, then smaller sizes until it fits. False only when the frame cannot be encoded.
bool EncodeFrame(const plat::imaging::Image& frame, std::string& out);

// Writes a whole file (created or replaced, whole or not at all: plat::WriteWholeFile); false on
// failure.
bool WritePictureFile(const std::string& path, const std::string& bytes);

}  // namespace personnel
