#include <QBuffer>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Helpers.h"
#include "common/CraftedPictures.h"
#include "common/QtApp.h"
#include "common/QtJpeg.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PictureDecoder.h"

namespace {
QByteArray Encode(const char* format, QColor colour, QSize size = QSize(8, 6))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}
// A 1 x 1 GIF whose only pixel is red.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      35);

bool Near(QRgb a, QRgb b, int tol = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
const QRgb kBackground = qRgb(25, 78, 113);

// A JPEG of noise in a shade of its own, of close to (never over) `bytes`: as slow to decode as
// its size allows.
QByteArray NoisyJpeg(int shade, int bytes, QSize size = QSize(800, 600))
{
    QImage img(size, QImage::Format_RGB32);
    uint32_t x = 2463534242u + uint32_t(shade);
    for (int r = 0; r < img.height(); ++r)
        for (int c = 0; c < img.width(); ++c) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            img.setPixel(c, r, qRgb(shade, int(x & 255), int((x >> 8) & 255)));
        }
    return JpegWithin(img, bytes);
}
}  // namespace

TEST(ImageWnd, LengthTable)
{
    CImageWnd w;
    w.resize(40, 30);
    QByteArray big(CImageWnd::kMaxPicture + 1, 'x');
    struct Case {
        int length;
        int kept;
    } cases[] = {{0, 0}, {1, 1}, {524287, 524287}, {524288, 0}, {-5, 0}};
    for (const auto& c : cases) {
        w.SetPicture(big.constData(), c.length);
        EXPECT_EQ(w.PictureLength(), c.kept) << c.length;
    }
}

// Pictures come decoded from the decoder's worker: SetPicture shows them once their decode is in.
TEST(ImageWnd, DecodesAndStretchesJpegBmpAndPng)
{
    CImageWnd w;
    w.resize(64, 48);
    struct Case {
        QByteArray bytes;
        QRgb colour;
    } cases[] = {{Encode("JPG", QColor(200, 30, 40)), qRgb(200, 30, 40)},
                 {Encode("BMP", QColor(10, 220, 90)), qRgb(10, 220, 90)},
                 {Encode("PNG", QColor(250, 240, 10)), qRgb(250, 240, 10)}};
    for (const auto& c : cases) {
        w.SetPicture(c.bytes.constData(), int(c.bytes.size()));
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        ASSERT_TRUE(w.HasDecodedPicture());
        QImage shot = w.grab().toImage();
        for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 47), QPoint(63, 47)})
            EXPECT_TRUE(Near(shot.pixel(corner), c.colour)) << corner.x() << "," << corner.y();
    }
}

// A picture is decoded to fit its window (its proportions kept, touching the window on one side), and
// again at a new size after a resize; one smaller than the window stays whole.
TEST(ImageWnd, PicturesAreDecodedAtTheSizeOfTheirWindow)
{
    CImageWnd w;
    w.resize(64, 48);
    w.show();  // resized as a page's windows are
    struct Case {
        const char* format;
        QSize size;
    } cases[] = {{"JPG", {4608, 3456}},  // a phone photo
                 {"JPG", {1200, 4096}},
                 {"JPG", {640, 480}},
                 {"PNG", {3000, 2000}}};
    auto fits = [](QSize decoded, QSize box) {
        return decoded.width() <= box.width() && decoded.height() <= box.height() &&
               (decoded.width() >= box.width() - 1 || decoded.height() >= box.height() - 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        const QByteArray bytes = Encode(c.format, QColor(20, 160, 60), c.size);
        ASSERT_LE(bytes.size(), CImageWnd::kMaxPicture);
        w.resize(64, 48);
        w.SetPicture(bytes.constData(), int(bytes.size()));
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        EXPECT_TRUE(fits(w.DecodedSize(), w.size())) << w.DecodedSize().width() << "x" << w.DecodedSize().height();
        EXPECT_TRUE(Near(w.grab().toImage().pixel(32, 24), qRgb(20, 160, 60)));
        w.resize(320, 240);
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        EXPECT_TRUE(fits(w.DecodedSize(), w.size())) << w.DecodedSize().width() << "x" << w.DecodedSize().height();
    }
    const QByteArray small = Encode("JPG", QColor(20, 160, 60), {200, 150});
    w.SetPicture(small.constData(), int(small.size()));
    ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
    EXPECT_EQ(w.DecodedSize(), QSize(200, 150));
}

// Bytes the check refuses show the background: damaged, cut short, claiming a huge image, or of a
// kind the check does not read (a GIF).
TEST(ImageWnd, BadBytesShowTheBackgroundOnly)
{
    CImageWnd w;
    w.resize(32, 24);
    QByteArray jpeg = Encode("JPG", QColor(200, 30, 40));
    QByteArray truncated = jpeg.left(jpeg.size() / 3);
    QByteArray random(2000, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 7919) % 251);
    // A JPEG whose frame header claims 30000 x 30000 pixels.
    QByteArray huge = jpeg;
    const int sof = int(huge.indexOf("\xff\xc0"));
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(30000 >> 8), huge[sof + 6] = char(30000 & 0xff);
    huge[sof + 7] = char(30000 >> 8), huge[sof + 8] = char(30000 & 0xff);
    for (const QByteArray& bad : {random, huge, truncated, kGif}) {
        w.SetPicture(jpeg.constData(), int(jpeg.size()));  // a picture shown before
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        w.SetPicture(bad.constData(), int(bad.size()));
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        EXPECT_FALSE(w.HasDecodedPicture());
        EXPECT_EQ(w.grab().toImage().pixel(16, 12), kBackground);
    }
    w.SetPicture(nullptr, 0);
    EXPECT_EQ(w.grab().toImage().pixel(16, 12), kBackground);
}

// A pass's window decodes under the limits of a picture only shown, a person's picture window under
// hers: a progressive photo of 4 096 x 4 096 with its colour at every pixel (96 MB of coefficients, in
// about 200 KB) shows the background in the one, as a picture refused does, and itself in the other.
TEST(ImageWnd, APassWindowRefusesWhatOnlyAPersonsPictureMayAsk)
{
    const std::string photo = crafted::WrittenPhoto(4096, 4096, {.progressive = true, .fullColour = true});
    ASSERT_LE(photo.size(), size_t(CImageWnd::kMaxPicture));
    CImageWnd pass, person;
    person.SetPictureLimits(plat::imaging::PersonPictureLimits());
    for (CImageWnd* w : {&pass, &person}) {
        w->resize(40, 30);
        w->SetPicture(photo.data(), int(photo.size()));
    }
    ASSERT_TRUE(CImageWnd::WaitForPictures(120000));
    EXPECT_FALSE(pass.HasDecodedPicture());
    EXPECT_EQ(PixelAt(&pass, 20, 15), kBackground);
    EXPECT_TRUE(person.HasDecodedPicture());
    EXPECT_NE(PixelAt(&person, 20, 15), kBackground);
}

// A window shows its newest picture only: a decode that was under way when the picture changed or was
// cleared is dropped when it comes, and one under way for a window that went away reaches nothing. A
// window has one decode waiting at most, whatever the number of pictures set.
TEST(ImageWnd, OnlyTheNewestPictureOfAWindowIsShown)
{
    const QByteArray red = Encode("JPG", QColor(200, 30, 40), {640, 480});
    const QByteArray green = Encode("JPG", QColor(20, 160, 60), {640, 480});
    widgets::PictureDecoder& decoder = widgets::PictureDecoder::Instance();
    // Until the worker has taken the decode waiting, with no event processed: its result is not handed back.
    auto underWay = [&] {
        for (int ms = 0; decoder.QueuedBytes() != 0; ++ms) {
            if (ms > testwait::kBoundMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    CImageWnd w;
    w.resize(64, 48);
    for (int i = 0; i < 30; ++i) {
        const QByteArray& b = i % 2 ? green : red;
        w.SetPicture(b.constData(), int(b.size()));
        EXPECT_LE(decoder.QueuedBytes(), size_t(b.size()));
    }
    ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
    EXPECT_TRUE(Near(PixelAt(&w, 32, 24), qRgb(20, 160, 60)));

    struct Case {
        const char* what;
        QByteArray after;
        QRgb shown;
    } cases[] = {{"cleared", {}, kBackground}, {"another picture", green, qRgb(20, 160, 60)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.SetPicture(nullptr, 0);
        w.SetPicture(red.constData(), int(red.size()));
        ASSERT_TRUE(underWay());  // the red decode is taken, its result not yet handed back
        w.SetPicture(c.after.constData(), int(c.after.size()));
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        EXPECT_EQ(w.HasDecodedPicture(), !c.after.isEmpty());
        EXPECT_TRUE(Near(PixelAt(&w, 32, 24), c.shown));
    }

    auto* gone = new CImageWnd;
    gone->resize(64, 48);
    gone->SetPicture(red.constData(), int(red.size()));
    ASSERT_TRUE(underWay());
    delete gone;
    EXPECT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
}

// The pictures waiting for the decoder hold at most its bound in bytes: sixty windows given ~480 KB
// pictures at once never queue more; those that gave way show the background, the rest their picture.
TEST(ImageWnd, PicturesWaitingForTheDecoderAreBoundedInBytes)
{
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(NoisyJpeg(60 * i, 480 * 1024));
    std::vector<std::unique_ptr<CImageWnd>> windows;
    for (int i = 0; i < 60; ++i) {
        windows.push_back(std::make_unique<CImageWnd>());
        windows.back()->resize(40, 30);
        const QByteArray& b = pictures[size_t(i % 4)];
        windows.back()->SetPicture(b.constData(), int(b.size()));
    }
    EXPECT_LE(widgets::PictureDecoder::Instance().PeakQueuedBytes(), widgets::PictureDecoder::kMaxQueuedBytes);
    ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
    for (size_t i = 0; i < windows.size(); ++i) {
        const QRgb at = PixelAt(windows[i].get(), 20, 15);
        if (windows[i]->HasDecodedPicture()) EXPECT_NE(at, kBackground) << i;
        else EXPECT_EQ(at, kBackground) << i;
    }
}

// When the program closes, the decoder's worker ends with the other workers: it decodes nothing once
// they are told to stop, and the pictures that wait end shown as the background.
TEST(ImageWnd, TheDecoderEndsWhenWorkersAreToldToStop)
{
    const QByteArray first = NoisyJpeg(90, 500 * 1024, QSize(2400, 1800));
    const QByteArray second = Encode("JPG", QColor(20, 160, 60), {640, 480});
    std::vector<std::unique_ptr<CImageWnd>> windows;
    for (int i = 0; i < 20; ++i) {
        windows.push_back(std::make_unique<CImageWnd>());
        windows.back()->resize(40, 30);
        windows.back()->SetPicture(first.constData(), int(first.size()));
    }
    plat::RequestStop();
    for (const auto& w : windows) w->SetPicture(second.constData(), int(second.size()));
    const bool ended = plat::WaitWorkers(testwait::kBoundMs);
    const bool handedBack = CImageWnd::WaitForPictures(testwait::kBoundMs);
    plat::ResetStopForTests();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(handedBack);
    for (const auto& w : windows) EXPECT_FALSE(w->HasDecodedPicture());
}

TEST(ImageWnd, TemperatureTextAndStrip)
{
    EXPECT_EQ(FormatTemperature(36510, "\xa1\xe3"), "36.5\xa1\xe3"
                                                    "C");
    EXPECT_EQ(FormatTemperature(36501, "*"), "36.5*F");
    EXPECT_EQ(FormatTemperature(36550, ""), "36.5C");  // binary rounding, as printf does
    EXPECT_EQ(FormatTemperature(0, "*"), "");
    EXPECT_EQ(FormatTemperature(-3, "*"), "");
    EXPECT_EQ(FormatTemperature(37001, std::string(40, 'x')).size(), 4u + 40 + 1);  // a long symbol fits

    CImageWnd tile(1);
    tile.resize(160, 120);
    QByteArray jpeg = Encode("JPG", QColor(0, 0, 0));
    tile.SetPicture(jpeg.constData(), int(jpeg.size()));
    tile.SetTemperature(36510, 1);
    EXPECT_TRUE(tile.TemperatureStripVisible());
    EXPECT_TRUE(tile.TemperatureText().endsWith("C"));
    tile.SetTemperature(36510, 0);
    EXPECT_FALSE(tile.TemperatureStripVisible());
    tile.SetTemperature(0, 1);
    EXPECT_FALSE(tile.TemperatureStripVisible());

    // Captions in white at (0.043 W, 0.788 H); none without a picture.
    tile.SetCaption("Zhang");
    QImage withPicture = tile.grab().toImage();
    bool white = false;
    for (int x = 6; x < 60; ++x)
        for (int y = 94; y < 112; ++y) white |= withPicture.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
    tile.SetPicture(nullptr, 0);
    QImage empty = tile.grab().toImage();
    for (int x = 6; x < 60; x += 3)
        for (int y = 94; y < 112; y += 3) ASSERT_NE(empty.pixel(x, y), qRgb(255, 255, 255));
}

TEST(ImageWnd, ClicksByMode)
{
    struct Parent : plat::Window {
        std::vector<std::pair<int, intptr_t>> got;
        void OnMessage(int msg, intptr_t w, intptr_t) override { got.push_back({msg, w}); }
    };
    for (int mode : {0, 1, 2}) {
        Parent parent;
        auto* w = new CImageWnd(mode, &parent);
        w->resize(50, 50);
        w->m_nIndex = 3;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        std::vector<std::pair<int, intptr_t>> want;
        if (mode == 2) want.push_back({CImageWnd::WM_LBUTTONDOWN, 3});
        if (mode != 0) want.push_back({CImageWnd::WM_LBUTTONDBLCLK, 3});
        EXPECT_EQ(parent.got, want) << "mode " << mode;
    }
}

TEST(ImageWnd, WorkersHandPicturesOverThroughTheUiThread)
{
    CImageWnd w;
    w.resize(20, 20);
    QByteArray jpeg = Encode("JPG", QColor(200, 30, 40));
    std::thread worker([&w, jpeg] {
        QByteArray copy = jpeg;  // the worker's own copy travels with the call
        plat::RunOnUi(&w, [&w, copy] { w.SetPicture(copy.constData(), int(copy.size())); });
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return w.PictureLength() == jpeg.size(); }));
    EXPECT_DEATH(
        {
            std::thread direct([&] { w.SetPicture(jpeg.constData(), int(jpeg.size())); });
            direct.join();
        },
        "worker thread");
}
