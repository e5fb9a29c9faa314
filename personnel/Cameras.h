#pragma once
// The cameras of the workstation, for the person editor's camera list: each with the index a capture
// opens it by and its name (UTF-8), in index order. By default the system's video capture devices
// (the primary node of each V4L2 device); a test installs a list of its own.
#include <functional>
#include <string>
#include <vector>

namespace personnel {

struct CameraDevice {
    int index = 0;
    std::string name;
};

using CameraEnumerator = std::function<std::vector<CameraDevice>()>;

// The installed enumerator's answer, or the system's cameras. Any thread.
std::vector<CameraDevice> EnumerateCameras();
// An empty function restores the system's list.
void SetCameraEnumerator(CameraEnumerator enumerator);

}  // namespace personnel
