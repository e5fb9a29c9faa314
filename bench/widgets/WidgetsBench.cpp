// Paint costs of the toolkit's widgets against plain QWidgets doing the same painting, rendered the
// same way, in alternating runs (min / median over 7 runs, with the ratio of each pair):
//  - a page of 24 picture tiles with ~150 KB JPEGs (CImageWnd: background, picture scaled into the
//    tile, caption) against 24 plain widgets that fill, draw the same decoded picture and the same
//    caption in the same font;
//  - one text button (CMyButton: face picture and centred text) against a plain widget drawing the
//    same face picture and text.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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
    QImage target(pageSize, QImage::Format_ARGB32_Premultiplied);
    Compare("24 picture tiles", 10, [&] { page.render(&target); }, [&] { plainPage.render(&target); });

    CMyButton button;
    button.SetImage(629);
    button.SetTextAndFont("Search", 16, 400, "Arial");
    PlainButton plain(button.LookImage(widgets::Look::Normal), plat::MakeFont("Arial", 16, 400));
    QImage one(button.size(), QImage::Format_ARGB32_Premultiplied);
    Compare("one text button", 1000, [&] { button.render(&one); }, [&] { plain.render(&one); });
    return 0;
}
