#include "platform/win/Pictures.h"

#include <QHash>
#include <QImageReader>
#include <QString>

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
QImage Load(const char* kind, int id)
{
    InitPictureResources();
    static QHash<QString, QImage> cache;
    QString path = QString(":/%1/%2.png").arg(kind).arg(id);
    auto it = cache.find(path);
    if (it != cache.end()) return *it;
    // Read as the PNG it is: the built-in reader, without loading every image plugin to ask it.
    QImageReader reader(path, "PNG");
    reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    if (!img.isNull()) img = img.convertToFormat(QImage::Format_ARGB32);
    cache.insert(path, img);
    return img;
}
}  // namespace

QImage Png(int id) { return Load("png", id); }
QImage Bitmap(int id) { return Load("bmp", id); }
}  // namespace plat
