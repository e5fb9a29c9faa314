#pragma once
// Face pictures from files and camera frames, as the person editor takes them: encoded image bytes
// of 1 to 524 287 bytes (kMaxPicture). Conversions happen in memory; nothing here writes beside a
// file the user chose. No Qt.
#include <string>

#include "platform/cv/Imaging.h"

namespace personnel {

// The camera's picture in the program folder, rewritten by every capture.
constexpr const char* kCameraPictureFile = "Picture_0.jpg";

enum class PictureRead {
    Ok,
    TooLarge,    // the picture has more than kMaxPicture bytes
    Unreadable,  // the file cannot be opened, is empty, or is not a picture
};

// A picture file taken into the editor (an uploaded file, a reader's photo file): the whole file when
// it is 1 to kMaxPicture bytes and decodes as a picture. With convertPng a file whose extension is
// exactly "png" is decoded and re-encoded as JPEG (OpenCV's default quality); the JPEG must then fit.
PictureRead ReadPictureFile(const std::string& path, bool convertPng, std::string& out);

// A picture an import names: a file whose extension is exactly "png" is converted to JPEG in memory
// as above; any other file is taken as its bytes, unchanged, when it has 1 to kMaxPicture of them.
PictureRead ReadImportPicture(const std::string& path, std::string& out);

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

// Writes a whole file (created or replaced); false on failure.
bool WritePictureFile(const std::string& path, const std::string& bytes);

}  // namespace personnel
