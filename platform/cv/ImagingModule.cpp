// libOrvantisImaging.so: the OpenCV calls of Imaging.h. It exports one function, the table of calls;
// everything else stays inside. Exceptions never leave it.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/cv/Imaging.h"

namespace plat::imaging {
namespace {

// A view of the picture's bytes, valid as long as the picture is.
cv::Mat View(const Image& image)
{
    return cv::Mat(image.height, image.width, CV_8UC3, const_cast<unsigned char*>(image.bgr.data()),
                   size_t(image.width) * 3);
}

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

bool DecodeCall(const std::string& bytes, Image& out)
{
    try {
        if (bytes.empty()) return false;
        const cv::Mat data(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
        return ToImage(cv::imdecode(data, cv::IMREAD_COLOR), out);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool EncodeJpegCall(const Image& image, int quality, std::string& out)
{
    try {
        std::vector<uchar> buf;
        const std::vector<int> params = quality > 0 ? std::vector<int>{cv::IMWRITE_JPEG_QUALITY, quality} : std::vector<int>{};
        if (image.Empty() || !cv::imencode(".jpg", View(image), buf, params)) return false;
        out.assign(buf.begin(), buf.end());
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

bool ResizeCall(const Image& image, int width, int height, Image& out)
{
    try {
        if (image.Empty()) return false;
        Image result;
        result.width = width, result.height = height;
        result.bgr.resize(Image::Bytes(width, height));
        cv::Mat target(height, width, CV_8UC3, result.bgr.data());
        cv::resize(View(image), target, target.size(), 0, 0, cv::INTER_AREA);
        out = std::move(result);
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

// The backend is named: the automatic choice may try GStreamer first, which is slow and may hang with
// no camera attached.
void* OpenCameraCall(int index)
{
    auto capture = std::make_unique<cv::VideoCapture>();
    try {
        if (!capture->open(index, cv::CAP_V4L2) || !capture->isOpened()) return nullptr;
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return capture.release();
}

bool ReadCameraCall(void* capture, Image& frame)
{
    try {
        cv::Mat raw;
        return static_cast<cv::VideoCapture*>(capture)->read(raw) && ToImage(raw, frame);
    } catch (const cv::Exception&) {
        return false;
    }
}

void CloseCameraCall(void* capture)
{
    auto* c = static_cast<cv::VideoCapture*>(capture);
    try {
        c->release();
    } catch (const cv::Exception&) {
    }
    delete c;
}

constexpr ModuleCalls kCalls = {kModuleVersion, DecodeCall,     EncodeJpegCall, ResizeCall,
                                OpenCameraCall, ReadCameraCall, CloseCameraCall};

}  // namespace
}  // namespace plat::imaging

extern "C" __attribute__((visibility("default"))) const plat::imaging::ModuleCalls* orv_imaging_module()
{
    return &plat::imaging::kCalls;
}
