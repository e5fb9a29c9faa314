#include "platform/video/Player.h"

#include <QImage>
#include <QPointer>

#include <mutex>
#include <string>

#include "platform/cv/PersonPictureLimits.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/post/Post.h"
#include "platform/video/ImageSink.h"

namespace video {

namespace {

constexpr uint32_t kHeader = 12;
constexpr int kMaxSide = 8192;

struct Port {
    bool open = false;
    bool playing = false;
    unsigned generation = 0;
    ImageSink* sink = nullptr;
    QPointer<QObject> sinkObject;
    QImage latest;           // decoded, not yet shown
    bool pending = false;    // a repaint is posted for it
    PortStats stats;
};

std::mutex gMu;
Port gPorts[kPlayerPorts];
bool gInitialised = false;
QPointer<QObject> gMainWindow;

bool ValidPort(int port) { return port >= 0 && port < kPlayerPorts; }

// A frame from a terminal is bytes from outside: checked whole and decoded by the one decoder of such
// pictures (plat::imaging), under the limits of a picture only shown, at no more than the window's
// size; null when the check refuses it.
QImage Decode(const uint8_t* data, uint32_t size, int width, int height)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool box = width > 0 && height > 0;
    plat::imaging::Image image;
    if (!plat::imaging::DecodeToFit(bytes, plat::imaging::ShownPictureLimits(), box ? width : kMaxSide,
                                    box ? height : kMaxSide, image) ||
        image.Empty())
        return {};
    return QImage(image.bgr.data(), image.width, image.height, image.width * 3, QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);  // a copy of its own
}

// UI thread: hands the newest frame of the port's opening to its window.
void Deliver(int port, unsigned generation)
{
    ImageSink* sink;
    QImage frame;
    {
        std::lock_guard<std::mutex> lock(gMu);
        Port& p = gPorts[port];
        if (!p.open || p.generation != generation || !p.pending) return;
        p.pending = false;
        frame = std::move(p.latest);
        p.latest = QImage();
        sink = p.sink;
        ++p.stats.shown;
    }
    if (sink && !frame.isNull()) sink->ShowFrame(frame);
}

void Clear(ImageSink* sink, QObject* object)
{
    if (!sink || !object) return;
    if (plat::IsUiThread()) sink->ClearFrame();
    else plat::RunOnUi(object, [sink] { sink->ClearFrame(); });
}

}  // namespace

int PlayerInit(QObject* mainWindow)
{
    std::lock_guard<std::mutex> lock(gMu);
    gInitialised = true;
    gMainWindow = mainWindow;
    return 1;
}

int PlayerOpenPort(int port, ImageSink* window, int mode)
{
    if (!ValidPort(port) || !window) return 0;
    std::lock_guard<std::mutex> lock(gMu);
    Port& p = gPorts[port];
    ++p.generation;
    p.open = true;
    p.playing = false;
    p.sink = window;
    p.sinkObject = window->SinkObject();
    p.latest = QImage();
    p.pending = false;
    p.stats = {};
    return 1;
}

int PlayerPlay(int port)
{
    if (!ValidPort(port)) return 0;
    std::lock_guard<std::mutex> lock(gMu);
    Port& p = gPorts[port];
    if (!p.open) return 0;
    p.playing = true;
    return 1;
}

int PlayerInputData(int port, const void* block, uint32_t length, int, int)
{
    if (!ValidPort(port) || !block) return 0;
    ImageSink* sink;
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(gMu);
        Port& p = gPorts[port];
        if (!p.open || !p.playing) return 0;
        ++p.stats.in;
        const uint32_t payload = length >= kHeader ? orv::le::Get32(static_cast<const uint8_t*>(block) + 4) : 0;
        if (length < kHeader || payload == 0 || payload > kPlayerMaxPayload || length != payload + kHeader) {
            ++p.stats.dropped;
            return 0;
        }
        sink = p.sink;
        generation = p.generation;
    }
    // The window's size is read now; a resize meanwhile only costs one frame scaled at paint.
    const QImage frame = Decode(static_cast<const uint8_t*>(block) + kHeader, length - kHeader, sink->TargetWidth(),
                                sink->TargetHeight());
    QObject* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMu);
        Port& p = gPorts[port];
        if (p.generation != generation || !p.open) return 0;  // closed or reopened meanwhile
        if (frame.isNull()) {
            ++p.stats.corrupt;
            return 0;
        }
        ++p.stats.decoded;
        if (p.pending) ++p.stats.dropped;  // the window had not shown the one before
        p.latest = frame;
        if (!p.pending) {
            p.pending = true;
            target = p.sinkObject;
        }
    }
    if (target && !plat::RunOnUi(target, [port, generation] { Deliver(port, generation); })) {
        std::lock_guard<std::mutex> lock(gMu);
        gPorts[port].pending = false;
    }
    return 1;
}

int PlayerStop(int port)
{
    if (!ValidPort(port)) return 0;
    std::lock_guard<std::mutex> lock(gMu);
    Port& p = gPorts[port];
    // What the stopped stream still had on its way is not shown.
    ++p.generation;
    p.playing = false;
    p.latest = QImage();
    p.pending = false;
    return 1;
}

int PlayerClosePort(int port)
{
    if (!ValidPort(port)) return 0;
    ImageSink* sink;
    QObject* object;
    {
        std::lock_guard<std::mutex> lock(gMu);
        Port& p = gPorts[port];
        ++p.generation;
        const bool wasOpen = p.open;
        p.open = false;
        p.playing = false;
        p.latest = QImage();
        p.pending = false;
        sink = wasOpen ? p.sink : nullptr;
        object = p.sinkObject;
        p.sink = nullptr;
        p.sinkObject = nullptr;
    }
    Clear(sink, object);
    return 1;
}

void PlayerCloseAll()
{
    for (int port = 0; port < kPlayerPorts; ++port) {
        if (!PlayerPortOpen(port)) continue;
        PlayerStop(port);
        PlayerClosePort(port);
    }
}

bool PlayerInitialised()
{
    std::lock_guard<std::mutex> lock(gMu);
    return gInitialised;
}

bool PlayerPortOpen(int port)
{
    if (!ValidPort(port)) return false;
    std::lock_guard<std::mutex> lock(gMu);
    return gPorts[port].open;
}

PortStats PlayerGetStats(int port)
{
    if (!ValidPort(port)) return {};
    std::lock_guard<std::mutex> lock(gMu);
    return gPorts[port].stats;
}

}  // namespace video
