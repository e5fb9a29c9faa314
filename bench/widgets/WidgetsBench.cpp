// Paint costs of the widgets against a plain drawImage baseline measured in the same run:
//  - a page of 24 picture tiles with ~150 KB JPEGs (decoded once per SetPicture, not per paint);
//  - one text-button paint.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"

namespace {
double Measure(int rounds, const std::function<void()>& fn)
{
    fn();  // warm up
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) fn();
    return double(t.nsecsElapsed()) / rounds;
}

QByteArray Jpeg150k()
{
    QImage img(1024, 768, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, int(rng.bounded(64))));
    QByteArray bytes;
    for (int q = 90; q > 10; q -= 5) {
        bytes.clear();
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG", q);
        if (bytes.size() <= 150 * 1024) break;
    }
    return bytes;
}
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray jpeg = Jpeg150k();
    std::printf("picture bytes: %lld\n", static_cast<long long>(jpeg.size()));

    QWidget page;
    page.resize(6 * 170, 4 * 130);
    std::vector<CImageWnd*> tiles;
    for (int i = 0; i < 24; ++i) {
        auto* w = new CImageWnd(1, &page);
        w->setGeometry(170 * (i % 6), 130 * (i / 6), 160, 120);
        w->SetPicture(jpeg.constData(), int(jpeg.size()));
        w->SetCaption("Name");
        tiles.push_back(w);
    }
    QImage decoded = QImage::fromData(jpeg);
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    const double base = Measure(20, [&] {
        QPainter p(&target);
        for (int i = 0; i < 24; ++i) p.drawImage(QRect(170 * (i % 6), 130 * (i / 6), 160, 120), decoded);
    });
    const double tilesNs = Measure(20, [&] { page.render(&target); });
    std::printf("24 picture tiles: %.2f ms per repaint, %.2fx the plain drawImage baseline (%.2f ms)\n", tilesNs / 1e6,
                tilesNs / base, base / 1e6);

    CMyButton button;
    button.SetImage(629);
    button.SetTextAndFont("Search", 16, 400, "Arial");
    QImage one(button.size(), QImage::Format_ARGB32_Premultiplied);
    QImage face = button.LookImage(widgets::Look::Normal);
    const double faceBase = Measure(2000, [&] {
        QPainter p(&one);
        p.drawImage(0, 0, face);
    });
    const double buttonNs = Measure(2000, [&] { button.render(&one); });
    std::printf("one text-button paint: %.3f ms, %.2fx the plain drawImage baseline (%.3f ms)\n", buttonNs / 1e6,
                buttonNs / faceBase, faceBase / 1e6);
    return 0;
}
