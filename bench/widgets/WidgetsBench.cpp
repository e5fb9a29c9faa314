// Paint costs of the toolkit's widgets against plain QWidgets doing the same painting, rendered the
// same way, in alternating runs (min / median over 7 runs, with the ratio of each pair):
//  - a page of 24 picture tiles with ~150 KB JPEGs (CImageWnd: background, picture scaled into the
//    tile, caption) against 24 plain widgets that fill, draw the same decoded picture and the same
//    caption in the same font;
//  - one text button (CMyButton: face picture and centred text) against a plain widget drawing the
//    same face picture and text;
//  - one tile's picture: an honest camera JPEG (640 x 480, ~60 KB) decoded for tiles of 160 x 120 and
//    300 x 400, by the checked decoder the picture windows use (plat::imaging::DecodeToFit), and the
//    whole way from SetPicture to the picture handed back to the window by the decoder's worker,
//    against OpenCV alone: a reduced decode (the largest of 1/2, 1/4, 1/8 that still covers the tile)
//    and an area resize to fit.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/FacePicture.h"
#include "common/QtJpeg.h"
#include "platform/cv/Imaging.h"
#include "platform/cv/PersonPictureLimits.h"
#include "platform/win/Fonts.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"

namespace {

// Nanoseconds per call of fn over `rounds` calls.
double Measure(int rounds, const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) fn();
    return double(t.nsecsElapsed()) / rounds;
}

void Compare(const char* what, int rounds, const std::function<void()>& ours, const std::function<void()>& base)
{
    ours();  // warm up
    base();
    std::vector<double> a, b, r;
    for (int i = 0; i < 7; ++i) {
        a.push_back(Measure(rounds, ours) / 1e6);
        b.push_back(Measure(rounds, base) / 1e6);
        r.push_back(a.back() / b.back());
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::sort(r.begin(), r.end());
    std::printf("%-22s widget %.3f / %.3f ms  plain %.3f / %.3f ms  ratio %.2f / %.2f\n", what, a.front(), a[3],
                b.front(), b[3], r.front(), r[3]);
}

QByteArray Jpeg150k()
{
    QImage img(1024, 768, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, int(rng.bounded(64))));
    return JpegWithin(img, 150 * 1024, 90, 5);
}

// Bare OpenCV: the reduced decode that still covers the box (1/8, 1/4 or 1/2 of the picture's size,
// chosen once from its header's size), then an area resize to fit the box.
int ReducedDecode(cv::Size picture, cv::Size box)
{
    const std::pair<int, int> reductions[] = {
        {8, cv::IMREAD_REDUCED_COLOR_8}, {4, cv::IMREAD_REDUCED_COLOR_4}, {2, cv::IMREAD_REDUCED_COLOR_2}};
    for (const auto& [denominator, flag] : reductions)
        if (picture.width / denominator >= box.width && picture.height / denominator >= box.height) return flag;
    return cv::IMREAD_COLOR;
}

cv::Mat BareDecodeToFit(const std::string& bytes, int flag, cv::Size box)
{
    const cv::Mat raw(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
    const cv::Mat picture = cv::imdecode(raw, flag);
    const double scale = std::min(double(box.width) / picture.cols, double(box.height) / picture.rows);
    if (scale >= 1) return picture;
    cv::Mat out;
    cv::resize(picture, out, cv::Size(std::max(1, int(picture.cols * scale)), std::max(1, int(picture.rows * scale))), 0,
               0, cv::INTER_AREA);
    return out;
}

// A plain tile: what CImageWnd paints, with nothing of the toolkit.
class PlainTile : public QWidget {
public:
    PlainTile(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(25, 78, 113));
        p.drawImage(rect(), image_);
        const QFont font = plat::MakeFont("Arial", -16, 700);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255));
        p.drawText(int(0.043 * width()), int(0.788 * height()) + QFontMetrics(font).ascent(), QStringLiteral("Name"));
    }

private:
    QImage image_;
};

// A plain button: its face picture and centred text.
class PlainButton : public QWidget {
public:
    PlainButton(const QImage& face, const QFont& font) : face_(face), font_(font) { resize(face.size()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, face_);
        p.setFont(font_);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Search"));
    }

private:
    QImage face_;
    QFont font_;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray jpeg = Jpeg150k();
    std::printf("picture bytes: %lld; baseline: plain QWidgets painting the same pictures and texts, rendered the "
                "same way\n",
                static_cast<long long>(jpeg.size()));

    const QSize pageSize(6 * 170, 4 * 130);
    QWidget page, plainPage;
    page.resize(pageSize);
    plainPage.resize(pageSize);
    const QImage decoded = QImage::fromData(jpeg);
    for (int i = 0; i < 24; ++i) {
        const QRect at(170 * (i % 6), 130 * (i / 6), 160, 120);
        auto* w = new CImageWnd(1, &page);
        w->setGeometry(at);
        w->SetPicture(jpeg.constData(), int(jpeg.size()));
        w->SetCaption("Name");
        (new PlainTile(decoded, &plainPage))->setGeometry(at);
    }
    CImageWnd::WaitForPictures();
    QImage target(pageSize, QImage::Format_ARGB32_Premultiplied);
    Compare("24 picture tiles", 10, [&] { page.render(&target); }, [&] { plainPage.render(&target); });

    CMyButton button;
    button.SetImage(629);
    button.SetTextAndFont("Search", 16, 400, "Arial");
    PlainButton plain(button.LookImage(widgets::Look::Normal), plat::MakeFont("Arial", 16, 400));
    QImage one(button.size(), QImage::Format_ARGB32_Premultiplied);
    Compare("one text button", 1000, [&] { button.render(&one); }, [&] { plain.render(&one); });

    const std::string camera = bench::FacePicture(60 * 1024, 0, QSize(640, 480));
    const QByteArray cameraBytes = QByteArray::fromStdString(camera), otherBytes = cameraBytes + '\0';
    std::printf("tile picture: a %zu-byte 640 x 480 JPEG; baseline: OpenCV's reduced decode and area resize\n",
                camera.size());
    for (const QSize box : {QSize(160, 120), QSize(300, 400)}) {
        const int flag = ReducedDecode({640, 480}, {box.width(), box.height()});
        const auto bare = [&] { BareDecodeToFit(camera, flag, {box.width(), box.height()}); };
        const std::string size = std::to_string(box.width()) + " x " + std::to_string(box.height());
        plat::imaging::Image out;
        Compare(("decode, " + size).c_str(), 50,
                [&] {
                    plat::imaging::DecodeToFit(camera, plat::imaging::ShownPictureLimits(), box.width(), box.height(),
                                               out);
                },
                bare);
        // The window's way: a new picture each time (the bytes alternate), decoded by the worker and handed back.
        CImageWnd tile;
        tile.resize(box);
        bool other = false;
        Compare(("SetPicture to shown, " + size).c_str(), 50,
                [&] {
                    const QByteArray& bytes = (other = !other) ? otherBytes : cameraBytes;
                    tile.SetPicture(bytes.constData(), int(bytes.size()));
                    CImageWnd::WaitForPictures();
                },
                bare);
        if (!tile.HasDecodedPicture()) std::printf("  (the tile shows no picture: the figures above are void)\n");
        // What stays on the UI thread: SetPicture (the bytes copied, the decode asked for) and the hand-back.
        std::vector<double> ui, base;
        for (int i = 0; i < 200; ++i) {
            const QByteArray& bytes = (other = !other) ? otherBytes : cameraBytes;
            QElapsedTimer t;
            t.start();
            tile.SetPicture(bytes.constData(), int(bytes.size()));
            ui.push_back(double(t.nsecsElapsed()) / 1e6);
            CImageWnd::WaitForPictures();
            base.push_back(double(Measure(1, bare)) / 1e6);
        }
        std::sort(ui.begin(), ui.end());
        std::sort(base.begin(), base.end());
        std::printf("%-22s SetPicture %.3f / %.3f ms  bare decode on the UI thread %.3f / %.3f ms  ratio %.3f\n",
                    ("UI thread, " + size).c_str(), ui.front(), ui[ui.size() / 2], base.front(), base[base.size() / 2],
                    ui[ui.size() / 2] / base[base.size() / 2]);
    }
    return 0;
}
