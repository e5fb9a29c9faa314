// libOrvantisImaging.so: the OpenCV calls of Imaging.h, and the checks of whole pictures through
// libjpeg and libpng (the libraries OpenCV decodes with). It exports one function, the table of calls;
// everything else stays inside. Exceptions never leave it.
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// ---- whole pictures ----------------------------------------------------------------------------------
// libjpeg and libpng report errors by a jump out of their calls: every state a check keeps past such a
// jump lives on the heap (or in the decoder's own pools), never in a local that the jump may leave stale.

cv::Mat DecodeWithOpenCv(const std::string& bytes)
{
    const cv::Mat data(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    return cv::imdecode(data, cv::IMREAD_COLOR);
}

bool Declared(long long width, long long height, long long maxPixels)
{
    return width > 0 && height > 0 && width * height <= maxPixels;
}

// An honest progressive JPEG has about ten scans; each scan may go over every block of the picture.
constexpr int kMaxJpegScans = 100;

struct JpegCheck {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    int warnings = 0;
    CheckResult failure = CheckResult::NotAPicture;  // what a jump out of libjpeg means
};

[[noreturn]] void JpegFail(j_common_ptr c)
{
    std::longjmp(static_cast<JpegCheck*>(c->client_data)->jump, 1);
}

// Warnings are data libjpeg made up or passed over (a cut stream ends in a made-up end marker); the
// two about header versions and colour transforms leave the data whole.
void JpegMessage(j_common_ptr c, int level)
{
    const int code = c->err->msg_code;
    if (level < 0 && code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM) ++static_cast<JpegCheck*>(c->client_data)->warnings;
}

void JpegProgress(j_common_ptr c)
{
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxJpegScans) JpegFail(c);
}

CheckResult CheckJpeg(const std::string& bytes, long long maxPixels, PictureInfo& info)
{
    auto check = std::make_unique<JpegCheck>();
    jpeg_decompress_struct& c = check->cinfo;
    c.err = jpeg_std_error(&check->errors);
    check->errors.error_exit = JpegFail;
    check->errors.emit_message = JpegMessage;
    c.client_data = check.get();
    if (setjmp(check->jump)) {
        jpeg_destroy_decompress(&c);
        return check->failure;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) JpegFail(reinterpret_cast<j_common_ptr>(&c));
    info = {PictureFormat::Jpeg, int(c.image_width), int(c.image_height), 0};
    if (!Declared(c.image_width, c.image_height, maxPixels)) {
        jpeg_destroy_decompress(&c);
        return CheckResult::TooLarge;
    }
    check->failure = CheckResult::Damaged;
    // An eighth of the size, no colour conversion: the coded data is read whole all the same.
    c.scale_num = 1;
    c.scale_denom = 8;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    c.out_color_space = c.jpeg_color_space;
    check->progress.progress_monitor = JpegProgress;
    c.progress = &check->progress;
    jpeg_start_decompress(&c);
    JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                            c.output_width * JDIMENSION(c.output_components), 1);
    while (c.output_scanline < c.output_height)
        if (jpeg_read_scanlines(&c, row, 1) != 1) JpegFail(reinterpret_cast<j_common_ptr>(&c));
    jpeg_finish_decompress(&c);
    info.end = bytes.size() - c.src->bytes_in_buffer;
    const bool whole = check->warnings == 0;
    jpeg_destroy_decompress(&c);
    return whole ? CheckResult::Whole : CheckResult::Damaged;
}

struct PngCheck {
    const std::string* bytes = nullptr;
    size_t at = 0;
    int warnings = 0;
    std::vector<unsigned char> row;
    CheckResult failure = CheckResult::NotAPicture;
};

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp png, png_const_charp) { ++static_cast<PngCheck*>(png_get_error_ptr(png))->warnings; }

void PngRead(png_structp png, png_bytep out, size_t length)
{
    auto* check = static_cast<PngCheck*>(png_get_io_ptr(png));
    if (length > check->bytes->size() - check->at) png_error(png, "cut short");
    std::memcpy(out, check->bytes->data() + check->at, length);
    check->at += length;
}

CheckResult CheckPng(const std::string& bytes, long long maxPixels, PictureInfo& info)
{
    auto check = std::make_unique<PngCheck>();
    check->bytes = &bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, check.get(), PngFail, PngWarning);
    png_infop header = png ? png_create_info_struct(png) : nullptr;
    if (!header) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return CheckResult::Damaged;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &header, nullptr);
        return check->failure;
    }
    png_set_read_fn(png, check.get(), PngRead);
    // Every flaw is an error; chunks other than the image's are read over (their checksums still
    // checked), so no text or profile is inflated.
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, header);
    const png_uint_32 width = png_get_image_width(png, header), height = png_get_image_height(png, header);
    info = {PictureFormat::Png, int(width), int(height), 0};
    if (!Declared(width, height, maxPixels)) {
        png_destroy_read_struct(&png, &header, nullptr);
        return CheckResult::TooLarge;
    }
    check->failure = CheckResult::Damaged;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, header);
    check->row.resize(png_get_rowbytes(png, header));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, check->row.data(), nullptr);
    png_read_end(png, nullptr);
    info.end = check->at;
    png_destroy_read_struct(&png, &header, nullptr);
    return check->warnings == 0 ? CheckResult::Whole : CheckResult::Damaged;
}

uint32_t Le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// A BMP is decoded whole (OpenCV reads it without a library of its own); `decoded` receives it.
CheckResult CheckBmp(const std::string& bytes, long long maxPixels, PictureInfo& info, cv::Mat& decoded)
{
    if (bytes.size() < 26) return CheckResult::NotAPicture;
    const uint32_t headerSize = Le(bytes, 14, 4);
    long long width = 0, height = 0;
    if (headerSize == 12) {
        width = Le(bytes, 18, 2), height = Le(bytes, 20, 2);
    } else if (headerSize >= 40) {
        width = int32_t(Le(bytes, 18, 4)), height = std::llabs(int32_t(Le(bytes, 22, 4)));
    } else {
        return CheckResult::NotAPicture;
    }
    info = {PictureFormat::Bmp, int(width), int(height), bytes.size()};
    if (!Declared(width, height, maxPixels)) return width > 0 && height > 0 ? CheckResult::TooLarge : CheckResult::NotAPicture;
    decoded = DecodeWithOpenCv(bytes);
    return !decoded.empty() && decoded.cols == width && decoded.rows == height ? CheckResult::Whole : CheckResult::Damaged;
}

CheckResult CheckPicture(const std::string& bytes, long long maxPixels, PictureInfo& info, cv::Mat* bmp)
{
    info = {};
    cv::Mat decoded;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return CheckJpeg(bytes, maxPixels, info);
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return CheckPng(bytes, maxPixels, info);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0) {
        const CheckResult result = CheckBmp(bytes, maxPixels, info, decoded);
        if (bmp) *bmp = decoded;
        return result;
    }
    return CheckResult::NotAPicture;
}

CheckResult CheckCall(const std::string& bytes, long long maxPixels, PictureInfo& info)
{
    try {
        return CheckPicture(bytes, maxPixels, info, nullptr);
    } catch (const std::exception&) {
        return CheckResult::Damaged;
    }
}

bool DecodeCall(const std::string& bytes, long long maxPixels, Image& out)
{
    try {
        PictureInfo info;
        cv::Mat bmp;
        if (CheckPicture(bytes, maxPixels, info, &bmp) != CheckResult::Whole) return false;
        const cv::Mat m = info.format == PictureFormat::Bmp ? bmp : DecodeWithOpenCv(bytes.substr(0, info.end));
        // OpenCV turns a picture as its orientation tag says.
        const bool size = (m.cols == info.width && m.rows == info.height) || (m.cols == info.height && m.rows == info.width);
        return size && ToImage(m, out);
    } catch (const std::exception&) {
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

constexpr ModuleCalls kCalls = {kModuleVersion, CheckCall,      DecodeCall,     EncodeJpegCall,
                                ResizeCall,     OpenCameraCall, ReadCameraCall, CloseCameraCall};

}  // namespace
}  // namespace plat::imaging

extern "C" __attribute__((visibility("default"))) const plat::imaging::ModuleCalls* orv_imaging_module()
{
    return &plat::imaging::kCalls;
}
