// The imaging module as the program uses it (loaded from the build's program folder), and the loader's
// refusals: a place with no module, a module others may write to, a file that is not a library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/TempDir.h"
#include "platform/cv/Imaging.h"

namespace fs = std::filesystem;
using plat::imaging::Image;

namespace {

// Left half blue, right half red (BGR).
Image TwoColours(int w, int h)
{
    Image image;
    image.width = w, image.height = h;
    image.bgr.resize(Image::Bytes(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &image.bgr[(size_t(y) * w + x) * 3];
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
        }
    return image;
}

// Blue and red of the pixel (x, y), each roughly full (true) or roughly none (false).
void ExpectColour(const Image& image, int x, int y, bool blue)
{
    const unsigned char* p = &image.bgr[(size_t(y) * image.width + x) * 3];
    EXPECT_EQ(p[0] > 200, blue) << x << "," << y;
    EXPECT_EQ(p[2] > 200, !blue) << x << "," << y;
    EXPECT_LT(p[1], 60) << x << "," << y;
}

TEST(Imaging, EncodesDecodesAndResizesInBgr)
{
    ASSERT_TRUE(plat::imaging::Available()) << plat::imaging::LoadError();
    const Image source = TwoColours(40, 30);
    std::string jpeg;
    ASSERT_TRUE(plat::imaging::EncodeJpeg(source, 0, jpeg));
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    std::string small;
    ASSERT_TRUE(plat::imaging::EncodeJpeg(source, 10, small));
    EXPECT_LT(small.size(), jpeg.size());

    Image decoded;
    ASSERT_TRUE(plat::imaging::Decode(jpeg, decoded));
    ASSERT_EQ(decoded.width, 40);
    ASSERT_EQ(decoded.height, 30);
    ASSERT_FALSE(decoded.Empty());
    ExpectColour(decoded, 5, 15, true);
    ExpectColour(decoded, 35, 15, false);

    Image half;
    ASSERT_TRUE(plat::imaging::Resize(decoded, 20, 15, half));
    ASSERT_EQ(half.width, 20);
    ASSERT_EQ(half.height, 15);
    ExpectColour(half, 2, 7, true);
    ExpectColour(half, 17, 7, false);

    // Refused: bytes that are no picture, a picture whose bytes do not match its size, a quality
    // out of range, a size of nothing.
    Image none;
    EXPECT_FALSE(plat::imaging::Decode(std::string(100, 'x'), none));
    EXPECT_FALSE(plat::imaging::Decode("", none));
    Image cut = source;
    cut.bgr.resize(cut.bgr.size() - 1);
    EXPECT_FALSE(plat::imaging::EncodeJpeg(cut, 0, jpeg));
    EXPECT_FALSE(plat::imaging::Resize(cut, 20, 15, none));
    EXPECT_FALSE(plat::imaging::EncodeJpeg(source, 101, jpeg));
    EXPECT_FALSE(plat::imaging::Resize(source, 0, 15, none));
}

TEST(Imaging, LoaderRefusesWhatItMustNotLoad)
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    ASSERT_TRUE(bin);
    const std::string module = std::string(bin) + "/" + plat::imaging::kModuleFile;
    TempDir dir;
    const std::string writable = dir.File("writable.so"), text = dir.File("text.so"), missing = dir.File("none.so");
    fs::copy_file(module, writable);
    ::chmod(writable.c_str(), 0666);
    std::ofstream(text) << "not a library\n";
    ::chmod(text.c_str(), 0644);

    struct Case {
        std::string path, reason;
    } cases[] = {{missing, "(missing)"}, {writable, "(writable by others)"}, {text, "(" + text + ": "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(plat::imaging::LoadModule({c.path}, why), nullptr);
        EXPECT_NE(why.find(c.path + " " + c.reason), std::string::npos) << why;
        EXPECT_NE(why.find(plat::imaging::kModuleFile), std::string::npos) << why;
    }
    std::string why;
    EXPECT_EQ(plat::imaging::LoadModule({}, why), nullptr);
    EXPECT_FALSE(why.empty());
    // The first usable place wins.
    const plat::imaging::ModuleCalls* calls = plat::imaging::LoadModule({missing, writable, module}, why);
    ASSERT_NE(calls, nullptr) << why;
    EXPECT_EQ(calls->version, plat::imaging::kModuleVersion);
}

}  // namespace
