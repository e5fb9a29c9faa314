#include <QBuffer>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include "Helpers.h"
#include "common/QtApp.h"
#include "platform/win/Window.h"
#include "ui/widgets/ImageWnd.h"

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

TEST(ImageWnd, DecodesAndStretchesJpegBmpAndGif)
{
    CImageWnd w;
    w.resize(64, 48);
    struct Case {
        QByteArray bytes;
        QRgb colour;
    } cases[] = {{Encode("JPG", QColor(200, 30, 40)), qRgb(200, 30, 40)},
                 {Encode("BMP", QColor(10, 220, 90)), qRgb(10, 220, 90)},
                 {kGif, qRgb(255, 0, 0)}};
    for (const auto& c : cases) {
        w.SetPicture(c.bytes.constData(), int(c.bytes.size()));
        ASSERT_TRUE(w.HasDecodedPicture());
        QImage shot = w.grab().toImage();
        for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 47), QPoint(63, 47)})
            EXPECT_TRUE(Near(shot.pixel(corner), c.colour)) << corner.x() << "," << corner.y();
    }
}

TEST(ImageWnd, LargePicturesAreDecodedDownToWhatAWindowShows)
{
    CImageWnd w;
    w.resize(64, 48);
    struct Case {
        const char* format;
        QSize size, decoded;
    } cases[] = {{"JPG", {4608, 3456}, {1920, 1440}},  // a phone photo
                 {"JPG", {1200, 4096}, {562, 1920}},
                 {"JPG", {640, 480}, {640, 480}},
                 {"PNG", {3000, 2000}, {1920, 1280}}};
    for (const auto& c : cases) {
        const QByteArray bytes = Encode(c.format, QColor(20, 160, 60), c.size);
        ASSERT_LE(bytes.size(), CImageWnd::kMaxPicture) << c.size.width();
        w.SetPicture(bytes.constData(), int(bytes.size()));
        EXPECT_EQ(w.DecodedSize(), c.decoded) << c.size.width() << "x" << c.size.height();
        EXPECT_TRUE(Near(w.grab().toImage().pixel(32, 24), qRgb(20, 160, 60)));
    }
}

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
    for (const QByteArray& bad : {random, huge}) {
        w.SetPicture(bad.constData(), int(bad.size()));
        EXPECT_FALSE(w.HasDecodedPicture());
        EXPECT_EQ(w.grab().toImage().pixel(16, 12), kBackground);
    }
    w.SetPicture(truncated.constData(), int(truncated.size()));  // decodes partly or not at all: no crash
    w.SetPicture(nullptr, 0);
    EXPECT_EQ(w.grab().toImage().pixel(16, 12), kBackground);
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
