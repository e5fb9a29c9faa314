#pragma once
// The limits every face picture is held to, whether the platform takes it (a file, a camera, a
// terminal's report) or only shows it (pass records, snapshots, cards): one definition for the person
// pictures and the picture windows of the pages. No Qt.
#include "platform/cv/Imaging.h"

namespace plat::imaging {

// Largest face pictures. Decoded whole (a PNG made a JPEG, a BMP): a 12-Mpx phone photo (4032 x 3024);
// cameras give 640 x 480, ID cards 102 x 126.
constexpr long long kMaxPicturePixels = 4096LL * 3072;
// A JPEG, checked at an eighth of its size and kept as its bytes: a 16-Mpx phone photo (4608 x 3456)
// within 512 KB.
constexpr long long kMaxJpegPixels = 4096LL * 4096;

inline PictureLimits PersonPictureLimits() { return {kMaxPicturePixels, kMaxJpegPixels}; }

}  // namespace plat::imaging
