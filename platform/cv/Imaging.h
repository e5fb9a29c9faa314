#pragma once
// Pictures and cameras: checking and decoding, JPEG encoding and resizing of pictures, and V4L2 camera
// capture. The work is OpenCV's (libjpeg's and libpng's for the checks), done inside a module of our
// own (libOrvantisImaging.so) that is loaded on the first call, so the program starts without OpenCV
// and the hundreds of libraries it pulls in. The
// module is looked for beside the executable (its real folder, from /proc/self/exe) and then in the
// build's program folder (tests and benchmarks run from folders of their own); never in the current
// folder or a folder an environment variable names. A candidate must be a regular file that is owned
// by the user or root and writable by no one else (a group write is taken only for the user's own
// group). No Qt.
//
// Without the module every call fails (false, no camera) and the reason is logged once, naming the
// places looked at. Thread-safe: any thread may make the first call.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace plat::imaging {

// An 8-bit BGR picture, rows packed: 3 * width bytes a row, height rows.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> bgr;

    bool Empty() const { return width <= 0 || height <= 0 || bgr.size() != Bytes(width, height); }
    static size_t Bytes(int width, int height) { return size_t(width) * size_t(height) * 3; }
};

// What Check finds in a picture's bytes.
enum class PictureFormat { Jpeg, Png, Bmp };
struct PictureInfo {
    PictureFormat format = PictureFormat::Jpeg;
    int width = 0, height = 0;
    size_t end = 0;  // the bytes of the picture: what follows its end marker is no part of it
};
enum class CheckResult {
    Whole,        // one whole picture
    NotAPicture,  // no JPEG, PNG or BMP, or a header that cannot be read
    TooLarge,     // its header declares more pixels than allowed: nothing of it was decoded
    Damaged,      // cut short or corrupt: some byte of its data does not decode, or decodes with a warning
    Unavailable,  // no module
};

// Whether bytes hold one whole JPEG, PNG or BMP picture of at most maxPixels pixels. The size its
// header declares is held to maxPixels before memory is reserved for pixels; then every byte of its
// data must decode without an error or a warning of the decoder: a JPEG at an eighth of its size
// (every coded byte is still read, at a fraction of the cost) and its scans held to a hundred, a PNG
// row by row through its end chunk (every chunk's checksum, the whole compressed stream, nothing
// left over; other than the image's chunks are read over), a BMP whole.
CheckResult Check(const std::string& bytes, long long maxPixels, PictureInfo& info);
// A picture Check finds whole, decoded in colour; false for any other.
bool Decode(const std::string& bytes, long long maxPixels, Image& out);
// A JPEG of the picture; quality 1-100, or 0 for OpenCV's default.
bool EncodeJpeg(const Image& image, int quality, std::string& out);
// The picture at another size (area interpolation, for shrinking).
bool Resize(const Image& image, int width, int height, Image& out);

// One V4L2 camera. Used by one thread at a time.
class Camera {
public:
    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // The camera of a capture index (/dev/videoN); false when it cannot be opened.
    bool Open(int index);
    // The next frame, converted to BGR (grey and BGRA cameras too); false when none comes.
    bool Read(Image& frame);
    void Close();

private:
    void* capture_ = nullptr;
};

// The module loaded (the first call loads it). False with the reason in LoadError().
bool Available();
std::string LoadError();

// The table of calls the module exports (orv_imaging_module); the same build makes both sides.
struct ModuleCalls {
    unsigned version;
    CheckResult (*check)(const std::string& bytes, long long maxPixels, PictureInfo& info);
    bool (*decode)(const std::string& bytes, long long maxPixels, Image& out);
    bool (*encodeJpeg)(const Image& image, int quality, std::string& out);
    bool (*resize)(const Image& image, int width, int height, Image& out);
    void* (*openCamera)(int index);
    bool (*readCamera)(void* capture, Image& frame);
    void (*closeCamera)(void* capture);
};
constexpr unsigned kModuleVersion = 2;
constexpr const char* kModuleFile = "libOrvantisImaging.so";
constexpr const char* kModuleEntry = "orv_imaging_module";

// Loads a module from the first usable file of a list of candidates. On failure, nullptr with why:
// each candidate and what was wrong with it. The module stays loaded for the life of the process.
const ModuleCalls* LoadModule(const std::vector<std::string>& candidates, std::string& why);

}  // namespace plat::imaging
