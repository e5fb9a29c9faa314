#include "personnel/Cameras.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace personnel {
namespace {

std::mutex g_lock;
CameraEnumerator g_enumerator;

std::string FirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// /sys/class/video4linux/videoN: N is the capture index; devices with several nodes (metadata) list
// the capture node with index 0.
std::vector<CameraDevice> SystemCameras()
{
    std::vector<CameraDevice> cameras;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/video4linux", ec)) {
        const std::string node = entry.path().filename().string();
        if (node.rfind("video", 0) != 0 || node.size() == 5 || node.size() > 9) continue;
        if (!std::all_of(node.begin() + 5, node.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::string index = FirstLine(entry.path() / "index");
        if (!index.empty() && index != "0") continue;
        cameras.push_back({std::stoi(node.substr(5)), FirstLine(entry.path() / "name").substr(0, 255)});
    }
    std::sort(cameras.begin(), cameras.end(), [](const CameraDevice& a, const CameraDevice& b) { return a.index < b.index; });
    return cameras;
}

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

}  // namespace personnel
