// The libraries a process loads for pictures, read from /proc/self/maps in a process of its own that
// links nothing of OpenCV: what a page's tiles decode (a JPEG, a PNG, a BMP, made JPEG and shrunk)
// loads the pictures module with libjpeg and libpng, and none of OpenCV's codec or video libraries nor
// what they pull in; opening a camera loads the camera module and OpenCV's video library with it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "common/CraftedPictures.h"
#include "platform/cv/Imaging.h"
#include "platform/cv/PersonPictureLimits.h"

namespace {

// The files mapped into this process whose path holds `part`.
int Mapped(const std::string& part)
{
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);)
        if (const size_t path = line.find('/'); path != std::string::npos && line.find(part, path) != std::string::npos)
            files.insert(line.substr(path));
    return int(files.size());
}

const char* const kNotForTiles[] = {"libopencv", "libgdal", "libavcodec", "libgstreamer", "libOrvantisCamera"};

TEST(ImagingLibraries, TilesLoadOnlyTheLibrariesTheyNeed)
{
    for (const char* library : kNotForTiles) ASSERT_EQ(Mapped(library), 0) << library << " before any picture";
    ASSERT_EQ(Mapped("libOrvantisImaging"), 0);

    const std::string jpeg = crafted::WrittenPhoto(640, 480, {});
    const std::string png = crafted::FlatPng(640, 480);
    const std::string bmp = crafted::WrittenBmp(64, 48, {.bits = 8}, {0x0000FF, 0xFF0000}, [](int x, int) { return x < 32 ? 0u : 1u; });
    for (const std::string* picture : {&jpeg, &png, &bmp}) {
        plat::imaging::Image tile;
        ASSERT_TRUE(plat::imaging::DecodeToFit(*picture, plat::imaging::ShownPictureLimits(), 300, 400, tile))
            << plat::imaging::LoadError();
        std::string encoded;
        ASSERT_TRUE(plat::imaging::EncodeJpeg(tile, 0, encoded));
        plat::imaging::Image smaller;
        ASSERT_TRUE(plat::imaging::Resize(tile, 30, 20, smaller));
    }
    EXPECT_EQ(Mapped("libOrvantisImaging"), 1);
    EXPECT_GE(Mapped("libjpeg"), 1);
    EXPECT_GE(Mapped("libpng"), 1);
    for (const char* library : kNotForTiles) EXPECT_EQ(Mapped(library), 0) << library;

    // No capture device has this index: the camera is not opened, but its module and OpenCV's video
    // library are loaded to try.
    plat::imaging::Camera camera;
    EXPECT_FALSE(camera.Open(999));
    EXPECT_EQ(Mapped("libOrvantisCamera"), 1);
    EXPECT_GE(Mapped("libopencv_videoio"), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
