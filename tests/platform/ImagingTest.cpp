// The pictures module as the program uses it (loaded from the build's program folder): whole pictures
// told from cut, corrupt and oversized ones, the limits of pictures taken and only shown, and the
// loader's refusals: a place with no module, a module others may write to, a file that is not a
// library. Pictures are made with OpenCV, and OpenCV's own resize and turns judge the module's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/CraftedPictures.h"
#include "common/ProcessUsage.h"
#include "common/TempDir.h"
#include "platform/cv/Imaging.h"
#include "platform/cv/PersonPictureLimits.h"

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

// A view of a picture's pixels as OpenCV's.
cv::Mat View(const Image& image)
{
    return cv::Mat(image.height, image.width, CV_8UC3, const_cast<unsigned char*>(image.bgr.data()));
}

// Blue and red of the pixel (x, y), each roughly full (true) or roughly none (false).
void ExpectColour(const Image& image, int x, int y, bool blue)
{
    const unsigned char* p = &image.bgr[(size_t(y) * image.width + x) * 3];
    EXPECT_EQ(p[0] > 200, blue) << x << "," << y;
    EXPECT_EQ(p[2] > 200, !blue) << x << "," << y;
    EXPECT_LT(p[1], 60) << x << "," << y;
}

// A JPEG with an Exif segment whose orientation tag (1 to 8) says how it is to be turned.
std::string Oriented(const std::string& jpeg, int orientation)
{
    std::string exif("\xFF\xE1\0\x22" "Exif\0\0" "MM\0\x2A\0\0\0\x08" "\0\x01" "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" "\0\0\0\0", 36);
    exif[29] = char(orientation);
    return jpeg.substr(0, 2) + exif + jpeg.substr(2);
}

// The largest difference between two pictures' levels (each channel of each pixel); 256 when their
// sizes differ.
int LargestDifference(const Image& image, const cv::Mat& expected)
{
    if (image.width != expected.cols || image.height != expected.rows) return 256;
    cv::Mat difference;
    cv::absdiff(View(image), expected, difference);
    double largest = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    return int(largest);
}

std::string Encoded(const cv::Mat& m, const char* ext, const std::vector<int>& params = {})
{
    std::vector<uchar> buf;
    EXPECT_TRUE(cv::imencode(ext, m, buf, params));
    return std::string(buf.begin(), buf.end());
}

// Shades and a round shape, as a portrait has.
cv::Mat Photo(int w, int h)
{
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 200 / w), uchar(y * 200 / h), uchar((x + y) % 256));
    cv::circle(m, {w / 2, h / 2}, h / 3, {40, 80, 200}, -1);
    return m;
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
    ASSERT_TRUE(plat::imaging::Decode(jpeg, 1200, decoded));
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
    EXPECT_FALSE(plat::imaging::Decode(std::string(100, 'x'), 1200, none));
    EXPECT_FALSE(plat::imaging::Decode("", 1200, none));
    EXPECT_FALSE(plat::imaging::Decode(jpeg, 1199, none));  // more pixels than allowed
    EXPECT_FALSE(plat::imaging::Decode(jpeg.substr(0, jpeg.size() / 2), 1200, none));
    Image cut = source;
    cut.bgr.resize(cut.bgr.size() - 1);
    EXPECT_FALSE(plat::imaging::EncodeJpeg(cut, 0, jpeg));
    EXPECT_FALSE(plat::imaging::Resize(cut, 20, 15, none));
    EXPECT_FALSE(plat::imaging::EncodeJpeg(source, 101, jpeg));
    EXPECT_FALSE(plat::imaging::Resize(source, 0, 15, none));

    // Shrunk as OpenCV's area resize shrinks it, to a level, whatever the ratio.
    const cv::Mat photo = Photo(320, 240);
    Image whole;
    whole.width = photo.cols, whole.height = photo.rows;
    whole.bgr.assign(photo.data, photo.data + photo.total() * 3);
    for (const cv::Size size : {cv::Size(300, 225), cv::Size(160, 120), cv::Size(107, 61), cv::Size(1, 1)}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Image shrunk;
        ASSERT_TRUE(plat::imaging::Resize(whole, size.width, size.height, shrunk));
        cv::Mat expected;
        cv::resize(photo, expected, size, 0, 0, cv::INTER_AREA);
        EXPECT_LE(LargestDifference(shrunk, expected), 1);
    }
}

using plat::imaging::CheckResult;
using plat::imaging::PictureFormat;

CheckResult Check(const std::string& bytes, const plat::imaging::PictureLimits& limits = 1'000'000)
{
    plat::imaging::PictureInfo info;
    return plat::imaging::Check(bytes, limits, info);
}

TEST(Imaging, WholePicturesOfEveryKindPassAndTheirEndIsFound)
{
    ASSERT_TRUE(plat::imaging::Available()) << plat::imaging::LoadError();
    const cv::Mat photo = Photo(320, 240);
    cv::Mat grey, wide;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    photo.convertTo(wide, CV_16UC3, 256);
    struct Case {
        const char* what;
        std::string bytes;
        PictureFormat format;
        size_t tail = 0;  // bytes after its end
    } cases[] = {
        {"a JPEG", Encoded(photo, ".jpg"), PictureFormat::Jpeg},
        {"a progressive JPEG", Encoded(photo, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), PictureFormat::Jpeg},
        {"a grey JPEG", Encoded(grey, ".jpg"), PictureFormat::Jpeg},
        {"a JPEG with restart markers", Encoded(photo, ".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 4}), PictureFormat::Jpeg},
        {"a JPEG with bytes after its end", Encoded(photo, ".jpg") + std::string(300, 'x'), PictureFormat::Jpeg, 300},
        {"a PNG", Encoded(photo, ".png"), PictureFormat::Png},
        {"a grey PNG", Encoded(grey, ".png"), PictureFormat::Png},
        {"a 16-bit PNG", Encoded(wide, ".png"), PictureFormat::Png},
        {"a PNG with bytes after its end", Encoded(photo, ".png") + "trailer", PictureFormat::Png, 7},
        {"a BMP", Encoded(photo, ".bmp"), PictureFormat::Bmp},
        {"a grey BMP", Encoded(grey, ".bmp"), PictureFormat::Bmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::imaging::PictureInfo info;
        ASSERT_EQ(plat::imaging::Check(c.bytes, 320 * 240, info), CheckResult::Whole);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 240);
        EXPECT_EQ(info.end, c.bytes.size() - c.tail);
        Image decoded;
        ASSERT_TRUE(plat::imaging::Decode(c.bytes, 320 * 240, decoded));
        EXPECT_EQ(decoded.width, 320);
        EXPECT_EQ(decoded.height, 240);
    }

    // A phone photo taken sideways or mirrored: its orientation tag turns it as it is decoded, as
    // OpenCV's flips and transposes turn the picture.
    const std::string jpeg = Encoded(photo, ".jpg");
    Image plain;
    ASSERT_TRUE(plat::imaging::Decode(jpeg, 320 * 240, plain));
    const cv::Mat upright = View(plain);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        cv::Mat expected, across;
        if (orientation >= 5) cv::transpose(upright, across);
        else across = upright;
        const int flips[] = {2, 1, -1, 0, 2, 1, -1, 0};  // 2: none
        if (flips[orientation - 1] == 2) expected = across;
        else cv::flip(across, expected, flips[orientation - 1]);
        Image turned;
        ASSERT_TRUE(plat::imaging::Decode(Oriented(jpeg, orientation), 320 * 240, turned));
        EXPECT_EQ(LargestDifference(turned, expected), 0);
    }
}

// Every cut of a picture is refused, wherever it falls (but for a JPEG's end marker alone, below); so is
// a picture that lost a stretch of its middle, a PNG with one bit changed, what is no picture, and a
// picture that declares more pixels than allowed, before it is decoded. (A JPEG carries no checksum:
// damage that still reads as coded data of the right length cannot be told; damage that breaks the
// coded data, as a lost stretch does, can.)
TEST(Imaging, CutCorruptAndOversizedPicturesAreRefused)
{
    const cv::Mat photo = Photo(320, 240);
    for (const std::string& whole : {Encoded(photo, ".jpg"), Encoded(photo, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}),
                                     Encoded(photo, ".png"), Encoded(photo, ".bmp")}) {
        SCOPED_TRACE(whole.substr(0, 4));
        const size_t longestCut = whole.size() - (whole[0] == '\xFF' ? 3 : 1);  // a JPEG's data lacks a byte
        for (size_t cut = 1; cut < longestCut; cut += 1 + whole.size() / 97) {
            const CheckResult result = Check(whole.substr(0, cut));
            EXPECT_TRUE(result == CheckResult::Damaged || result == CheckResult::NotAPicture) << cut << " of " << whole.size();
        }
        EXPECT_EQ(Check(whole.substr(0, longestCut)), CheckResult::Damaged);
        EXPECT_EQ(Check(whole.substr(0, whole.size() / 2) + whole.substr(whole.size() / 2 + 64)), CheckResult::Damaged);
    }
    std::string png = Encoded(photo, ".png");
    png[png.size() / 2] ^= 1;  // one bit of the image data: its chunk's checksum fails
    EXPECT_EQ(Check(png), CheckResult::Damaged);

    EXPECT_EQ(Check("Name,Card\nAnn,42\n"), CheckResult::NotAPicture);
    EXPECT_EQ(Check(Encoded(photo, ".tiff")), CheckResult::NotAPicture);
    EXPECT_EQ(Check(""), CheckResult::NotAPicture);

    // 6 300 x 6 300 pixels in 13 KB: refused by what it declares, taken when that many are allowed.
    const std::string bomb = Encoded(cv::Mat::zeros(6300, 6300, CV_8UC1), ".png", {cv::IMWRITE_PNG_BILEVEL, 1});
    plat::imaging::PictureInfo info;
    EXPECT_EQ(plat::imaging::Check(bomb, 12'000'000, info), CheckResult::TooLarge);
    EXPECT_EQ(info.width, 6300);
    EXPECT_EQ(Check(bomb, 6300 * 6300), CheckResult::Whole);
    // A JPEG whose frame header claims 60 000 x 60 000 over the data of 320 x 240.
    std::string jpeg = Encoded(photo, ".jpg");
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    jpeg.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
    EXPECT_EQ(Check(jpeg, 12'000'000), CheckResult::TooLarge);
    std::string bmp = Encoded(photo, ".bmp");
    bmp.replace(18, 8, std::string("\x60\xEA\0\0\x60\xEA\0\0", 8));
    EXPECT_EQ(Check(bmp, 12'000'000), CheckResult::TooLarge);
}

// BMPs as their writers store them are read in colour, every row the right way up: through a palette
// of 1, 4 and 8 bits a pixel (8 and 4 also run-length coded), in 16 bits (5 a colour, or masks of 5, 6
// and 5), 24 and 32 bits (also with masks in another order), with rows from the top, and with the
// oldest header. Refused: run-length data that ends before its end, and a run longer than its row.
TEST(Imaging, BmpsOfEveryKindAreReadInColour)
{
    const std::vector<uint32_t> palette = {0x0000FF, 0xFF0000};  // blue, red
    const auto quarters = [](int x, int y) { return (x < 20) == (y < 15) ? 0u : 1u; };  // blue top left
    const struct {
        const char* what;
        crafted::BmpKind kind;
    } kinds[] = {
        {"1 bit", {.bits = 1}},
        {"4 bits", {.bits = 4}},
        {"8 bits", {.bits = 8}},
        {"8 bits run-length coded", {.bits = 8, .compression = 1}},
        {"4 bits run-length coded", {.bits = 4, .compression = 2}},
        {"16 bits", {.bits = 16}},
        {"16 bits, masks of 5, 6 and 5", {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}}},
        {"24 bits, rows from the top", {.bits = 24, .topDown = true}},
        {"32 bits", {.bits = 32}},
        {"32 bits, masks in another order", {.bits = 32, .compression = 3, .masks = {0xFF00, 0xFF0000, 0xFF000000}}},
        {"the oldest header, 8 bits", {.bits = 8, .oldHeader = true}},
        {"the oldest header, 24 bits", {.bits = 24, .oldHeader = true}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string bytes = crafted::WrittenBmp(40, 30, k.kind, palette, quarters);
        plat::imaging::PictureInfo info;
        ASSERT_EQ(plat::imaging::Check(bytes, 1200, info), CheckResult::Whole);
        EXPECT_EQ(info.format, PictureFormat::Bmp);
        EXPECT_EQ(info.width, 40);
        EXPECT_EQ(info.height, 30);
        Image decoded;
        ASSERT_TRUE(plat::imaging::Decode(bytes, 1200, decoded));
        ExpectColour(decoded, 5, 5, true);
        ExpectColour(decoded, 35, 5, false);
        ExpectColour(decoded, 5, 25, false);
        ExpectColour(decoded, 35, 25, true);
    }

    const std::string runs = crafted::WrittenBmp(40, 30, {.bits = 8, .compression = 1}, palette, quarters);
    EXPECT_EQ(Check(runs.substr(0, runs.size() - 2)), CheckResult::Damaged);  // no end of the picture
    EXPECT_EQ(Check(runs.substr(0, runs.size() / 2)), CheckResult::Damaged);
    std::string overlong = runs;
    const size_t pixels = uint8_t(runs[10]) | size_t(uint8_t(runs[11])) << 8;
    ASSERT_EQ(overlong[pixels], char(20));  // the first run: 20 pixels of the row's 40
    overlong[pixels] = char(41);
    EXPECT_EQ(Check(overlong), CheckResult::Damaged);
}

// `bytes` bytes put in before the first `marker` found from `from` on.
std::string Before(const std::string& jpeg, const char* marker, size_t bytes, size_t from = 2)
{
    const size_t at = jpeg.find(marker, from);
    EXPECT_NE(at, std::string::npos) << "no marker";
    return jpeg.substr(0, at) + std::string(bytes, '\0') + jpeg.substr(at);
}

// What cameras leave in a JPEG whose data is whole does not refuse it: bytes before a marker (one
// before the scan, two before the frame, one before a restart marker) and a missing end marker after
// data that is complete, which the check tells (libjpeg read one in its place). Data that is not is
// refused: a cut in the coded data, a progressive picture whose later scans are missing, coded data
// that runs past where the decoder's blocks end.
TEST(Imaging, CameraQuirksLeaveAJpegWholeAndCutsDoNot)
{
    const cv::Mat photo = Photo(640, 480);
    const std::string jpeg = Encoded(photo, ".jpg"), restarts = Encoded(photo, ".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 4}),
                      progressive = Encoded(photo, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const size_t scan = restarts.find("\xFF\xDA");
    const size_t secondScan = progressive.find("\xFF\xDA", progressive.find("\xFF\xDA") + 2);
    ASSERT_NE(secondScan, std::string::npos);
    const struct {
        const char* what;
        std::string bytes;
        CheckResult result;
        bool endAdded = false;
    } cases[] = {
        {"1 byte before the scan", Before(jpeg, "\xFF\xDA", 1), CheckResult::Whole},
        {"2 bytes before the frame", Before(jpeg, "\xFF\xC0", 2), CheckResult::Whole},
        {"1 byte before a restart marker", Before(restarts, "\xFF\xD0", 1, scan), CheckResult::Whole},
        {"no end marker", jpeg.substr(0, jpeg.size() - 2), CheckResult::Whole, true},
        {"half an end marker", jpeg.substr(0, jpeg.size() - 1), CheckResult::Whole, true},
        {"a progressive one without its end marker", progressive.substr(0, progressive.size() - 2), CheckResult::Whole, true},
        {"cut in its coded data", jpeg.substr(0, jpeg.size() * 2 / 3), CheckResult::Damaged},
        {"cut before a restart marker", restarts.substr(0, restarts.find("\xFF\xD3", scan)), CheckResult::Damaged},
        {"a progressive one cut after its first scan", progressive.substr(0, secondScan), CheckResult::Damaged},
        {"64 bytes its blocks do not take before the end marker", Before(jpeg, "\xFF\xD9", 64, scan), CheckResult::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::imaging::PictureInfo info;
        const CheckResult result = plat::imaging::Check(c.bytes, 640 * 480, info);
        EXPECT_EQ(result, c.result);
        if (result != CheckResult::Whole || c.result != CheckResult::Whole) continue;
        EXPECT_EQ(info.end, c.bytes.size());
        EXPECT_EQ(info.endAdded, c.endAdded);
        Image decoded;
        ASSERT_TRUE(plat::imaging::Decode(c.bytes, 640 * 480, decoded));
        EXPECT_EQ(decoded.width, 640);
        EXPECT_EQ(decoded.height, 480);
    }
}

// A JPEG is refused for what its header asks before libjpeg reserves memory for it, and for scans
// that go over its blocks too often: components other than one, three or four, coefficients a
// progressive picture keeps whole beyond those of its pixel cap in colour (a 4 096 x 4 096 frame of
// four inks: 128 MB), a frame the file is too short to hold the data of; scans that go over the blocks
// more than sixteen times (99 scans of 4 096 x 3 072 and of 2 048 x 1 536 in colour, 64 in grey).
// Sixteen times is taken, and so is a 16-Mpx baseline photo where the pixels allow it, which the check
// reads a row of blocks at a time.
TEST(Imaging, JpegsAskingForMuchAreRefusedBeforeTheyCostIt)
{
    const std::string end = "\xFF\xD9";
    cv::Mat large;
    cv::resize(Photo(576, 432), large, {4608, 3456});
    const struct {
        const char* what;
        std::string bytes;
        CheckResult result;
    } cases[] = {
        {"ten components", crafted::ProgressiveHeader(4096, 3072, 10) + end, CheckResult::Unsupported},
        {"two components", crafted::ProgressiveHeader(320, 240, 2) + end, CheckResult::Unsupported},
        {"128 MB of coefficients", crafted::ProgressiveHeader(4096, 4096, 4) + end, CheckResult::TooLarge},
        {"34 passes over 72 MB of coefficients", crafted::FlatProgressive(4096, 3072, 3, 98), CheckResult::TooLarge},
        {"a frame of 4 096 x 3 072 without data", crafted::ProgressiveHeader(4096, 3072, 3) + end, CheckResult::Damaged},
        {"34 passes in colour", crafted::FlatProgressive(2048, 1536, 3, 98), CheckResult::TooLarge},
        {"64 passes in grey", crafted::FlatProgressive(2048, 1536, 1, 63), CheckResult::TooLarge},
        {"16 passes in grey", crafted::FlatProgressive(2048, 1536, 1, 15), CheckResult::Whole},
        {"a 16-Mpx baseline photo", Encoded(large, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 50}), CheckResult::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Check(c.bytes, {4096 * 3072, 4608 * 3456}), c.result);
    }
    EXPECT_EQ(Check(cases[8].bytes, 4096 * 3072), CheckResult::TooLarge);  // where only 12.6 Mpx are allowed
}

// JPEGs as encoders write them are taken beside crafted ones that are refused: inks (CMYK and YCCK, as
// print and scanning programs save them), progressive photos of 12 and 16 Mpx with their colour at
// every pixel (4:4:4), a progressive one with 20 bytes of padding before a later scan or its tables,
// arithmetic-coded photos, and flat arithmetic-coded pictures of 640 x 480 in about 200 bytes, whose
// few blocks cost little. Refused: a flat arithmetic-coded frame of 16 Mpx in 363 bytes (48 MB and
// the work of 373 248 blocks its bytes do not pay for), 14 800 scans of 4 096 x 4 096, ten components,
// and after coded data 40 bytes before the end marker, which may be data the decoder could not place.
TEST(Imaging, HonestJpegsOfEveryKindAreTakenAndCraftedOnesAreNot)
{
    const std::string progressive = crafted::WrittenPhoto(640, 480, {.progressive = true});
    const size_t firstScan = progressive.find("\xFF\xDA"), laterTables = progressive.find("\xFF\xC4", firstScan);
    const size_t laterScan = progressive.find("\xFF\xDA", firstScan + 2);
    ASSERT_LT(laterTables, laterScan);
    const auto grey = [](int, int) { return crafted::Rgb{128, 128, 128}; };
    const std::string flat = crafted::Written(4608, 3456, {.progressive = true, .arithmetic = true}, grey);
    ASSERT_LT(flat.size(), 418u);
    const std::string smallFlat = crafted::Written(640, 480, {.arithmetic = true}, grey);
    ASSERT_LT(smallFlat.size(), 250u);
    const struct {
        const char* what;
        std::string bytes;
        CheckResult result;
        int components = 3;
    } cases[] = {
        {"CMYK", crafted::WrittenPhoto(640, 480, {.space = JCS_CMYK}), CheckResult::Whole, 4},
        {"YCCK", crafted::WrittenPhoto(640, 480, {.space = JCS_YCCK}), CheckResult::Whole, 4},
        {"progressive CMYK", crafted::WrittenPhoto(640, 480, {.progressive = true, .space = JCS_CMYK}), CheckResult::Whole, 4},
        {"12 Mpx progressive in full colour", crafted::WrittenPhoto(4096, 3072, {.progressive = true, .fullColour = true}),
         CheckResult::Whole},
        {"16 Mpx progressive in full colour", crafted::WrittenPhoto(4096, 4096, {.progressive = true, .fullColour = true}),
         CheckResult::Whole},
        {"20 bytes before a later scan's tables", Before(progressive, "\xFF\xC4", 20, laterTables), CheckResult::Whole},
        {"20 bytes before a later scan", Before(progressive, "\xFF\xDA", 20, laterScan), CheckResult::Whole},
        {"an arithmetic-coded photo", crafted::WrittenPhoto(640, 480, {.arithmetic = true}, 4), CheckResult::Whole},
        {"an arithmetic-coded progressive photo", crafted::WrittenPhoto(2048, 1536, {.progressive = true, .arithmetic = true}),
         CheckResult::Whole},
        {"a flat arithmetic-coded 640 x 480 picture", smallFlat, CheckResult::Whole},
        {"a flat arithmetic-coded progressive 640 x 480 picture",
         crafted::Written(640, 480, {.progressive = true, .arithmetic = true}, grey), CheckResult::Whole},
        {"a flat arithmetic-coded 16 Mpx frame", flat, CheckResult::TooLarge},
        {"14 800 scans of 4 096 x 4 096", crafted::FlatProgressive(4096, 4096, 3, 14800), CheckResult::TooLarge},
        {"ten components", crafted::ProgressiveHeader(4096, 3072, 10) + "\xFF\xD9", CheckResult::Unsupported},
        {"40 bytes before the end marker", Before(progressive, "\xFF\xD9", 40, laterScan), CheckResult::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::imaging::PictureInfo info;
        EXPECT_EQ(plat::imaging::Check(c.bytes, {4096 * 3072, 4096 * 4096}, info), c.result);
        if (c.result == CheckResult::Whole) {
            EXPECT_EQ(info.components, c.components);
        }
    }
}

// A picture only shown is held to the coefficients of colour halved both ways, a person's picture to
// those of colour at every pixel: a progressive 4:4:4 photo of 4 096 x 4 096 (96 MB of coefficients) is
// refused, before it costs them, where it is only shown, and taken and shown as a person's; a
// progressive 4:2:0 photo of 16 Mpx (46 MB) is shown.
TEST(Imaging, PicturesOnlyShownAskLessThanAPersonsPicture)
{
    const std::string full = crafted::WrittenPhoto(4096, 4096, {.progressive = true, .fullColour = true});
    const std::string halved = crafted::WrittenPhoto(4608, 3456, {.progressive = true});
    const plat::imaging::PictureLimits shown = plat::imaging::ShownPictureLimits(),
                                       person = plat::imaging::PersonPictureLimits();
    EXPECT_EQ(Check(full, shown), CheckResult::TooLarge);
    EXPECT_EQ(Check(full, person), CheckResult::Whole);
    EXPECT_EQ(Check(halved, shown), CheckResult::Whole);
    Image tile;
    bool done = true;
    const long long refusal = usage::PeakGrowthMb([&] { done = plat::imaging::DecodeToFit(full, shown, 300, 400, tile); });
    EXPECT_FALSE(done);
    if (usage::kPeaksTell) {
        EXPECT_LT(refusal, 4);
    }
    ASSERT_TRUE(plat::imaging::DecodeToFit(full, person, 300, 400, tile));
    EXPECT_EQ(tile.width, 300);
    ASSERT_TRUE(plat::imaging::DecodeToFit(halved, shown, 300, 400, tile));
    EXPECT_EQ(tile.width, 300);
}

// Inks are shown in colour: a CMYK and a YCCK JPEG (blue left, red right) decode so, whole and to fit a
// tile, and become a colour JPEG of three components.
TEST(Imaging, InksAreDecodedAndConvertedInColour)
{
    const auto blueThenRed = [](int x, int) { return x < 20 ? crafted::Rgb{0, 0, 255} : crafted::Rgb{255, 0, 0}; };
    for (const J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(space);
        const std::string inks = crafted::Written(40, 30, {.space = space, .quality = 95}, blueThenRed);
        Image decoded, shown, converted;
        ASSERT_TRUE(plat::imaging::Decode(inks, 1200, decoded));
        ExpectColour(decoded, 5, 15, true);
        ExpectColour(decoded, 35, 15, false);
        ASSERT_TRUE(plat::imaging::DecodeToFit(inks, 1200, 20, 20, shown));
        ASSERT_EQ(shown.width, 20);
        ASSERT_EQ(shown.height, 15);
        ExpectColour(shown, 3, 7, true);
        ExpectColour(shown, 17, 7, false);
        std::string jpeg;
        ASSERT_TRUE(plat::imaging::DecodeToJpeg(inks, 1200, 0, jpeg));
        plat::imaging::PictureInfo info;
        ASSERT_EQ(plat::imaging::Check(jpeg, 1200, info), CheckResult::Whole);
        EXPECT_EQ(info.components, 3);
        ASSERT_TRUE(plat::imaging::Decode(jpeg, 1200, converted));
        ExpectColour(converted, 5, 15, true);
        ExpectColour(converted, 35, 15, false);
    }
}

// DecodeToFit gives a picture at the size a page shows it, its proportions kept: a JPEG decoded at the
// smallest DCT scale not below that size (a tile of a 16-Mpx photo costs a few MB, not its 48 MB of
// pixels) under Check's limits (its JPEG pixel cap), turned as its orientation tag says before it is
// fitted; a PNG whole, then shrunk; a picture that fits at its own size. What Check refuses it refuses.
TEST(Imaging, DecodeToFitDecodesAtTheSizeShown)
{
    const Image source = TwoColours(640, 480);
    std::string jpeg;
    ASSERT_TRUE(plat::imaging::EncodeJpeg(source, 0, jpeg));
    const std::string sideways = Oriented(jpeg, 6);
    const plat::imaging::PictureLimits limits(640 * 480);
    const struct {
        const char* what;
        std::string bytes;
        int boxWidth, boxHeight, width, height;
    } cases[] = {
        {"a 640 x 480 JPEG in a 300 x 400 tile", jpeg, 300, 400, 300, 225},
        {"one that fits", jpeg, 640, 480, 640, 480},
        {"one turned a quarter", sideways, 300, 400, 300, 400},
        {"a PNG", Encoded(View(source), ".png"), 300, 400, 300, 225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image shown;
        ASSERT_TRUE(plat::imaging::DecodeToFit(c.bytes, limits, c.boxWidth, c.boxHeight, shown));
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        ASSERT_FALSE(shown.Empty());
        if (c.bytes == sideways) {  // turned clockwise: blue above, red below
            ExpectColour(shown, c.width / 2, 10, true);
            ExpectColour(shown, c.width / 2, c.height - 10, false);
        } else {
            ExpectColour(shown, 10, c.height / 2, true);
            ExpectColour(shown, c.width - 10, c.height / 2, false);
        }
    }

    cv::Mat large;
    cv::resize(Photo(576, 432), large, {4608, 3456});
    const std::string photo = Encoded(large, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 50});
    Image tile;
    bool done = false;
    const long long growth =
        usage::PeakGrowthMb([&] { done = plat::imaging::DecodeToFit(photo, {4096 * 3072, 4608 * 3456}, 300, 400, tile); });
    ASSERT_TRUE(done);
    if (usage::kPeaksTell) {
        EXPECT_LT(growth, 8);
    }
    EXPECT_EQ(tile.width, 300);
    EXPECT_EQ(tile.height, 225);

    Image none;
    EXPECT_FALSE(plat::imaging::DecodeToFit(jpeg.substr(0, jpeg.size() / 2), limits, 300, 400, none));
    EXPECT_FALSE(plat::imaging::DecodeToFit(jpeg, 640 * 480 - 1, 300, 400, none));
    EXPECT_FALSE(plat::imaging::DecodeToFit(crafted::FlatProgressive(2048, 1536, 3, 98), 4096 * 3072, 300, 400, none));
    EXPECT_FALSE(plat::imaging::DecodeToFit(jpeg, limits, 0, 400, none));
}

// Checks and decodes share one budget of memory whatever thread they run on: four threads reading
// pictures that each need 36 MB (the coefficients of a progressive photo of 12 Mpx, the pixels of a
// PNG of 12.6 Mpx) raise the peak by the budget and a little, as one thread would, for every call a
// page or an import makes. What a call refused by a jump out of libjpeg or libpng held is given back:
// afterwards a call that needs more than the whole budget, and so waits for nothing held, runs.
TEST(Imaging, ChecksAndDecodesOfEveryThreadShareOneBudget)
{
    const std::string photo = crafted::WrittenPhoto(4096, 3072, {.progressive = true});
    const std::string png = Encoded(cv::Mat(3072, 4096, CV_8UC3, cv::Scalar(90, 120, 150)), ".png");
    const plat::imaging::PictureLimits limits(4096 * 3072, 4096 * 4096);
    ASSERT_EQ(Check(Encoded(Photo(64, 48), ".png")), CheckResult::Whole);  // the module and its libraries loaded
    const struct {
        const char* what;
        std::function<bool()> read;
    } cases[] = {
        {"checks of a progressive photo", [&] { return Check(photo, limits) == CheckResult::Whole; }},
        {"its tiles", [&] { Image tile; return plat::imaging::DecodeToFit(photo, limits, 300, 400, tile); }},
        {"a PNG's tiles", [&] { Image tile; return plat::imaging::DecodeToFit(png, limits, 300, 400, tile); }},
        {"a PNG made a JPEG", [&] { std::string jpeg; return plat::imaging::DecodeToJpeg(png, limits.pixels, 0, jpeg); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> read{0};
        const long long growth = usage::PeakGrowthMb([&] {
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) threads.emplace_back([&] { read += c.read() + c.read(); });
            for (std::thread& t : threads) t.join();
        });
        EXPECT_EQ(read, 8);
        if (usage::kPeaksTell) {
            EXPECT_LT(growth, (plat::imaging::kPictureMemoryBudget >> 20) + 16);
        }
    }

    std::string corrupt = png;
    corrupt[corrupt.size() / 2] ^= 1;
    EXPECT_EQ(Check(corrupt, limits), CheckResult::Damaged);
    Image none;
    EXPECT_FALSE(plat::imaging::Decode(corrupt, limits.pixels, none));
    EXPECT_EQ(Check(crafted::FlatProgressive(4096, 3072, 3, 98), limits), CheckResult::TooLarge);
    std::packaged_task<CheckResult()> alone([large = crafted::FlatProgressive(4096, 4096, 3, 15), limits] {
        plat::imaging::PictureInfo info;
        return plat::imaging::Check(large, limits, info);
    });
    std::future<CheckResult> done = alone.get_future();
    std::thread(std::move(alone)).detach();  // left waiting, should the budget never be given back
    ASSERT_EQ(done.wait_for(std::chrono::minutes(2)), std::future_status::ready) << "the budget was not given back";
    EXPECT_EQ(done.get(), CheckResult::Whole);
}

// A PNG's chunks other than the image's are read over unopened by the decode that checks it: sixty
// texts of 7.9 MB each and a colour profile of 7.9 MB cost no memory, and the picture is the same.
TEST(Imaging, APngsTextsAndProfilesAreNotInflated)
{
    const std::string png = Encoded(Photo(320, 240), ".png");
    Image plain;
    ASSERT_TRUE(plat::imaging::Decode(png, 320 * 240, plain));
    for (const std::string& chunks : {crafted::TextChunks(60, 7'900'000), crafted::ProfileChunk(7'900'000)}) {
        const std::string bytes = crafted::WithChunks(png, chunks);
        ASSERT_EQ(Check(bytes), CheckResult::Whole);
        Image decoded;
        bool done = false;
        EXPECT_LT(usage::PeakGrowthMb([&] { done = plat::imaging::Decode(bytes, 320 * 240, decoded); }), 4);
        ASSERT_TRUE(done);
        EXPECT_TRUE(decoded.bgr == plain.bgr);
    }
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
