#pragma once
// A face picture of the size terminals send: a JPEG with detail enough (a shaded face on a noisy
// background) that it decodes like a camera picture, its quality chosen so that it comes close to
// `bytes` (never above it). `seed` varies the picture; `size` is a face photo's, or a camera's 640 x 480.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>

namespace bench {

inline std::string FacePicture(size_t bytes, int seed = 0, QSize size = QSize(360, 440))
{
    QImage img(size, QImage::Format_RGB32);
    uint32_t x = 2463534242u + uint32_t(seed) * 7919u;
    for (int r = 0; r < img.height(); ++r) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int c = 0; c < img.width(); ++c) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            const int n = int(x & 31);
            line[c] = qRgb(60 + r / 4 + n, 90 + c / 5 + n, 120 + n);
        }
    }
    QPainter p(&img);
    p.setBrush(QColor(225, 190 + seed % 20, 160));
    p.drawEllipse(size.width() / 4, size.height() * 7 / 44, size.width() / 2, size.height() * 6 / 11);
    p.end();
    auto encode = [&](int quality) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPG", quality);
        return out.toStdString();
    };
    // The highest quality whose picture still fits.
    int low = 1, high = 100;
    std::string best = encode(low);
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        std::string picture = encode(mid);
        if (picture.size() <= bytes) low = mid, best = std::move(picture);
        else high = mid - 1;
    }
    return best;
}

}  // namespace bench
