#pragma once
// A picture written by Qt's JPEG writer within a number of bytes, for tests and benchmarks that need
// JPEGs of a given size.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

// The picture as a JPEG of at most `bytes` bytes: written at falling qualities from `best`, `step` at a
// time, until it fits (the last one tried when none does).
inline QByteArray JpegWithin(const QImage& image, int bytes, int best = 98, int step = 3)
{
    QByteArray out;
    for (int quality = best; quality > step; quality -= step) {
        out.clear();
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", quality);
        if (out.size() <= bytes) break;
    }
    return out;
}
