// libOrvantisCamera.so: V4L2 cameras through OpenCV's video capture. It exports one function, the table
// of calls; everything else stays inside. Exceptions never leave it. Loaded only when a camera is
// opened: OpenCV's video library pulls in its codec libraries and hundreds of others.
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/cv/Imaging.h"

namespace plat::imaging {
namespace {

// An 8-bit BGR, grey or BGRA matrix as a packed BGR picture.
bool ToImage(const cv::Mat& m, Image& out)
{
    cv::Mat bgr;
    if (m.empty() || m.depth() != CV_8U) return false;
    if (m.channels() == 3) {
        bgr = m;
    } else if (m.channels() == 1) {
        cv::cvtColor(m, bgr, cv::COLOR_GRAY2BGR);
    } else if (m.channels() == 4) {
        cv::cvtColor(m, bgr, cv::COLOR_BGRA2BGR);
    } else {
        return false;
    }
    out.width = bgr.cols;
    out.height = bgr.rows;
    out.bgr.resize(Image::Bytes(bgr.cols, bgr.rows));
    cv::Mat packed(bgr.rows, bgr.cols, CV_8UC3, out.bgr.data());
    bgr.copyTo(packed);
    return true;
}

// The backend is named: the automatic choice may try GStreamer first, which is slow and may hang with
// no camera attached.
void* OpenCall(int index)
{
    try {
        auto capture = std::make_unique<cv::VideoCapture>();
        if (!capture->open(index, cv::CAP_V4L2) || !capture->isOpened()) return nullptr;
        return capture.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool ReadCall(void* capture, Image& frame)
{
    try {
        cv::Mat raw;
        return static_cast<cv::VideoCapture*>(capture)->read(raw) && ToImage(raw, frame);
    } catch (const std::exception&) {
        return false;
    }
}

void CloseCall(void* capture)
{
    auto* c = static_cast<cv::VideoCapture*>(capture);
    try {
        c->release();
    } catch (const std::exception&) {
    }
    delete c;
}

constexpr CameraCalls kCalls = {kCameraModuleVersion, OpenCall, ReadCall, CloseCall};

}  // namespace
}  // namespace plat::imaging

extern "C" __attribute__((visibility("default"))) const plat::imaging::CameraCalls* orv_camera_module()
{
    return &plat::imaging::kCalls;
}
