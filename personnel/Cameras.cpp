#include "personnel/Cameras.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace personnel {
namespace {

constexpr int kMaxVideoNodes = 64;

std::mutex g_lock;
CameraEnumerator g_enumerator;
FrameSourceFactory g_factory;

std::string NodePath(int index) { return "/dev/video" + std::to_string(index); }

// The node's driver answers VIDIOC_QUERYCAP and captures video (device caps when the driver gives
// them, else the caps of the whole device). A metadata node of the same camera does not capture.
bool CaptureNode(int index, std::string& name)
{
    const int fd = ::open(NodePath(index).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability cap{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok) return false;
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return false;
    // The driver's name of the card, UTF-8, at most 32 bytes and not always terminated.
    const char* card = reinterpret_cast<const char*>(cap.card);
    name.assign(card, ::strnlen(card, sizeof cap.card));
    return true;
}

std::vector<CameraDevice> SystemCameras()
{
    std::vector<CameraDevice> cameras;
    for (int i = 0; i < kMaxVideoNodes; ++i) {
        std::string name;
        if (CaptureNode(i, name)) cameras.push_back({i, name});
    }
    return cameras;
}

// A V4L2 camera through the imaging module.
class V4l2FrameSource : public FrameSource {
public:
    bool Open(int deviceIndex) override
    {
        struct stat st {};
        // A node that does not exist fails at once, without the backend's warnings.
        if (deviceIndex < 0 || ::stat(NodePath(deviceIndex).c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
        return camera_.Open(deviceIndex);
    }
    // A new buffer each time: the last frame may still be shown elsewhere.
    bool Read(plat::imaging::Image& frame) override { return camera_.Read(frame); }
    void Close() override { camera_.Close(); }

private:
    plat::imaging::Camera camera_;
};

}  // namespace

std::vector<CameraDevice> EnumerateCameras()
{
    CameraEnumerator enumerator;
    {
        std::lock_guard lock(g_lock);
        enumerator = g_enumerator;
    }
    return enumerator ? enumerator() : SystemCameras();
}

void SetCameraEnumerator(CameraEnumerator enumerator)
{
    std::lock_guard lock(g_lock);
    g_enumerator = std::move(enumerator);
}

std::unique_ptr<FrameSource> MakeFrameSource()
{
    FrameSourceFactory factory;
    {
        std::lock_guard lock(g_lock);
        factory = g_factory;
    }
    return factory ? factory() : std::make_unique<V4l2FrameSource>();
}

void SetFrameSourceFactory(FrameSourceFactory factory)
{
    std::lock_guard lock(g_lock);
    g_factory = std::move(factory);
}

}  // namespace personnel
