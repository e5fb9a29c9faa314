#pragma once
// The limits every face picture is held to, by what it is for: a person's picture, which the platform
// takes and keeps (a file, a camera, a terminal's report, an import) and shows again where her record
// is shown, and the pictures it only shows (passes, snapshots, video frames). One definition for the
// person pictures and the picture windows of the pages. No Qt.
#include "platform/cv/Imaging.h"

namespace plat::imaging {

// Largest face pictures. Decoded whole (a PNG made a JPEG, a BMP): a 12-Mpx phone photo (4032 x 3024);
// cameras give 640 x 480, ID cards 102 x 126.
constexpr long long kMaxPicturePixels = 4096LL * 3072;
// A JPEG, checked at an eighth of its size and kept as its bytes: a 16-Mpx phone photo (4608 x 3456)
// within 512 KB.
constexpr long long kMaxJpegPixels = 4096LL * 4096;

// A person's picture: a progressive photo with its colour at every pixel (4:4:4) up to the JPEG cap,
// whose coefficients take 96 MB there, is taken.
inline PictureLimits PersonPictureLimits() { return {kMaxPicturePixels, kMaxJpegPixels, kFullColourCoefficients}; }

// A picture only shown: the same pixels, but a progressive JPEG may keep no more coefficients than one
// with its colour halved both ways (4:2:0, as cameras and phones write it) does: 48 MB at the JPEG cap.
// A larger one is refused, and its window shows the background as for any picture refused.
inline PictureLimits ShownPictureLimits() { return {kMaxPicturePixels, kMaxJpegPixels, kHalvedColourCoefficients}; }

}  // namespace plat::imaging
