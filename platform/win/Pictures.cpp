#include "platform/win/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QString>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/post/Post.h"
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
// The cache; a picture being read by one thread is waited for by another that asks for it, unless the
// reader called exit() (it never ends the read): the one that asks then reads it itself.
std::mutex g_lock;
std::condition_variable g_read;
QHash<QString, QImage> g_cache;
QHash<QString, std::thread::id> g_reading;  // and by which thread

QImage Load(const char* kind, int id)
{
    InitPictureResources();
    const QString path = QString(":/%1/%2.png").arg(kind).arg(id);
    std::unique_lock<std::mutex> lock(g_lock);
    for (;;) {
        auto it = g_cache.constFind(path);
        if (it != g_cache.constEnd()) return *it;
        auto reading = g_reading.constFind(path);
        if (reading == g_reading.constEnd()) break;
        const std::thread::id reader = *reading;
        if (!WaitUnlessParked(g_read, lock, reader, [&] { return g_reading.value(path) != reader; })) break;
    }
    g_reading.insert(path, std::this_thread::get_id());
    lock.unlock();
    if (!IsUiThread()) ExitPointForTests("a picture being read");  // by a thread the window may wait for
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
    const std::string target = QFile::encodeName(path).toStdString();
    if (WriteWholeFile(target, std::string_view(png.constData(), size_t(png.size())), 0666)) return {};
    const int error = errno;
    return QString::fromLocal8Bit(WriteFailureText(target, error).c_str());
}

}  // namespace plat
