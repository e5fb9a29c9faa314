#pragma once
// What the video player draws into: the window of a player port. The player decodes frames on the
// threads that feed it and hands the newest one to the window on the UI thread; the window keeps
// the size it wants frames in up to date from the UI thread, and the player reads it from its own.
#include <atomic>

class QImage;
class QObject;

namespace video {

class ImageSink {
public:
    virtual ~ImageSink() = default;
    // UI thread: the window object (frames are posted to its thread and dropped once it is gone).
    virtual QObject* SinkObject() = 0;
    // UI thread: the newest decoded frame, scaled to fit the target size with its aspect ratio kept.
    virtual void ShowFrame(const QImage& frame) = 0;
    // UI thread: the port was closed; the window shows no frame.
    virtual void ClearFrame() = 0;

    // Any thread.
    void SetTargetSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }
    int TargetWidth() const { return width_; }
    int TargetHeight() const { return height_; }

private:
    std::atomic<int> width_{0}, height_{0};
};

}  // namespace video
