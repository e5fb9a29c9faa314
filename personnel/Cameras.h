#pragma once
// The cameras of the workstation, for the person editor's camera list and its capture.
//
// EnumerateCameras: each capture device with the index a capture opens it by and its name (UTF-8), in
// index order. By default the V4L2 nodes /dev/video0..63 that capture video (a webcam's metadata
// node is left out, so list positions and device indexes differ: the controller keeps the map); a
// test installs a list of its own.
//
// FrameSource: one opened camera that hands out frames (8-bit BGR). By default a V4L2 capture through
// the imaging module (platform/cv); a test installs a factory of its own (frames from files or made
// up), since a machine without a camera has nothing to open.
//
// Threads: the enumerator and the factory may be called from any thread; a FrameSource is used by
// one thread at a time (the preview's grab worker after Open).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cv/Imaging.h"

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

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Opens the camera of a capture index; false when there is none or it cannot be opened.
    virtual bool Open(int deviceIndex) = 0;
    // The next frame (8-bit BGR) in a buffer of its own, which later reads leave alone; false when
    // none comes.
    virtual bool Read(plat::imaging::Image& frame) = 0;
    virtual void Close() = 0;
};

using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// A new, unopened source: the installed factory's, or a V4L2 capture. Any thread.
std::unique_ptr<FrameSource> MakeFrameSource();
// An empty function restores the V4L2 capture.
void SetFrameSourceFactory(FrameSourceFactory factory);

}  // namespace personnel
