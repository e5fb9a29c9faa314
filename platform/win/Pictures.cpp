#include "platform/win/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QString>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/win/WholeFile.h"
#include "platform/win/Workers.h"

static void InitPictureResources()
{
    static bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace plat {
namespace {
// The cache; a picture being read by one thread is waited for by another that asks for it.
std::mutex g_lock;
std::condition_variable g_read;
QHash<QString, QImage> g_cache;
QSet<QString> g_reading;

QImage Load(const char* kind, int id)
{
    InitPictureResources();
    const QString path = QString(":/%1/%2.png").arg(kind).arg(id);
    std::unique_lock<std::mutex> lock(g_lock);
    for (;;) {
        auto it = g_cache.constFind(path);
        if (it != g_cache.constEnd()) return *it;
        if (!g_reading.contains(path)) break;
        g_read.wait(lock);
    }
    g_reading.insert(path);
    lock.unlock();
    QImage img;
    try {
        // Read as the PNG it is: the built-in reader, without loading every image plugin to ask it.
        QImageReader reader(path, "PNG");
        reader.setAutoDetectImageFormat(false);
        img = reader.read();
        if (!img.isNull()) img = img.convertToFormat(QImage::Format_ARGB32);
    } catch (...) {
        // Out of memory: the threads waiting for this picture must not wait forever.
        lock.lock();
        g_reading.remove(path);
        g_read.notify_all();
        throw;
    }
    lock.lock();
    g_reading.remove(path);
    g_cache.insert(path, img);
    g_read.notify_all();
    return img;
}
}  // namespace

QImage Png(int id) { return Load("png", id); }
QImage Bitmap(int id) { return Load("bmp", id); }

void PreloadPictures(std::vector<int> bitmaps, std::vector<int> pngs)
{
    StartWorker("picture preload", [bitmaps = std::move(bitmaps), pngs = std::move(pngs)] {
        for (int id : bitmaps) Bitmap(id);
        for (int id : pngs) Png(id);
    });
}
QString SavePng(const QImage& image, const QString& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QStringLiteral("the picture could not be encoded");
    if (WriteWholeFile(QFile::encodeName(path).toStdString(), std::string_view(png.constData(), size_t(png.size())), 0666))
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace plat
