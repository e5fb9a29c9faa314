#pragma once
// Pictures and cameras: checking and decoding, JPEG encoding and resizing of pictures, and V4L2 camera
// capture, each inside a module of our own loaded on its first call, so that the program starts
// without their libraries and a page that shows pictures loads no more than it needs:
//  - libOrvantisImaging.so, the pictures: libjpeg and libpng (and our own BMP reader, area resize and
//    turns), loaded by the first check, decode, encoding or resize;
//  - libOrvantisCamera.so, the cameras: OpenCV's video capture and the hundreds of libraries it pulls
//    in, loaded only by the first Camera::Open.
// A module is looked for beside the executable (its real folder, from /proc/self/exe) and then in the
// build's program folder (tests and benchmarks run from folders of their own); never in the current
// folder or a folder an environment variable names. A candidate must be a regular file that is owned
// by the user or root and writable by no one else (a group write is taken only for the user's own
// group). No Qt.
//
// Without a module its calls fail (false, no camera) and the reason is logged once, naming the places
// looked at. Thread-safe: any thread may make the first call.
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
    // A JPEG whose bytes ended, after data that is complete, where its end marker (or the marker's
    // second byte) belongs: libjpeg read an end marker in its place, which a decoder reading the
    // bytes alone does not.
    bool endAdded = false;
    // The components a JPEG codes: 1 grey, 3 colour, 4 inks (CMYK or YCCK, which the decodes here turn
    // into colour and many decoders do not); 0 for a PNG or a BMP.
    int components = 0;
};
enum class CheckResult {
    Whole,        // one whole picture
    NotAPicture,  // no JPEG, PNG or BMP, or a header that cannot be read
    TooLarge,     // it declares more pixels, or asks more memory or work, than allowed: refused before that is spent
    Damaged,      // cut short or corrupt: some byte of its data does not decode, or decodes with a warning
    Unsupported,  // a JPEG of other than one (grey), three (colour) or four (CMYK or YCCK) components
    Unavailable,  // no module
};

// The coefficients a progressive or multi-scan JPEG keeps whole, in bytes a pixel of its pixel cap:
// 64 coefficients of 2 bytes a block of 8 x 8 pixels for each component at full resolution, so 6 for
// colour at every pixel (4:4:4: 96 MB at 4 096 x 4 096) and 3 for colour halved both ways (4:2:0, as
// cameras and phones write it: 48 MB there).
constexpr int kFullColourCoefficients = 6;
constexpr int kHalvedColourCoefficients = 3;

// What a picture may ask. The pixels it may declare: one decoded whole (a PNG, a BMP, whatever Decode
// gives) needs three bytes a pixel; a JPEG that Check reads at an eighth of its size needs far less,
// and its pixels are held to what a later full decode of it may take. The coefficients a JPEG keeps
// whole when it is progressive or multi-scan: coefficientsPerPixel bytes a pixel of its pixel cap, its
// blocks' parts beyond its edges counted in (four inks at full resolution take 8 bytes a pixel, so up to
// three quarters of the pixel cap in full colour); a baseline JPEG is read a row of blocks at a time,
// whatever its height.
struct PictureLimits {
    long long pixels = 0;
    long long jpegPixels = 0;
    int coefficientsPerPixel = kFullColourCoefficients;
    PictureLimits(long long decoded, long long jpeg, int coefficients = kFullColourCoefficients)
        : pixels(decoded), jpegPixels(jpeg), coefficientsPerPixel(coefficients)
    {
    }
    PictureLimits(long long both) : PictureLimits(both, both) {}  // one cap for every kind, in full colour
};

// The coefficients a JPEG of `pixels` pixels keeps whole in full colour (4:4:4).
constexpr long long JpegCoefficientBytes(long long pixels) { return pixels * kFullColourCoefficients; }

// The memory every check and decode here shares, whatever the thread it runs on: before a call holds
// what a picture's header says it will need (the coefficients a JPEG keeps whole, the decoders' rows,
// the pixels of a whole decode, a picture made a JPEG's encoding), it reserves that from this budget,
// and waits, in the order asked, while others hold so much that it does not fit. A call that needs
// more than the whole budget runs once nothing else holds any, alone. What a call reserves is given
// back when it returns, whatever ended it: 48 MB lets the largest photo a check keeps whole with the
// usual halved colour (16 Mpx, 4:2:0) or one PNG of 12.6 Mpx be read at a time, and hundreds of
// camera pictures at once. (Memory a thread gave back stays with glibc's arena of that thread unless
// the process maps large blocks afresh: the program sets that once, in its main.)
constexpr long long kPictureMemoryBudget = 48LL << 20;

// Whether bytes hold one whole JPEG, PNG or BMP picture within the limits. What its header declares
// is held to them before memory is reserved for it; then every byte of its data must decode without
// an error or a warning that data was passed over or made up:
//  - a JPEG at an eighth of its size (every coded byte is still read, at a fraction of the cost), of
//    one, three or four components, whose blocks its coded data can hold (at least a bit each when it
//    is Huffman-coded: fewer bytes are a file cut short), whose coefficients fit its limits'
//    coefficientsPerPixel when it keeps them whole, and whose scans go over its blocks at most sixteen
//    times in all (an honest progressive JPEG goes over them five or six times). Arithmetic coding may
//    code a flat block in a fraction of a bit: up to 65 536 blocks (a 1.4-Mpx picture in full colour)
//    cost little whatever the bytes, but a picture of more blocks must bring a byte of coded data for
//    every 16 of them, as an honest photo does many times over, or it asks work and memory its bytes do
//    not pay for (TooLarge). Bytes before a marker that starts a segment (anywhere: in the header,
//    between scans), a few before a restart or end marker after coded data, and a missing end marker
//    after data that is complete (every component, every coefficient of a progressive one; told by
//    info.endAdded) leave the data whole; data cut short does not;
//  - a PNG row by row through its end chunk (every chunk's checksum, the whole compressed stream,
//    nothing left over); other than the image's chunks (texts, profiles ...) are read over unopened;
//  - a BMP row by row: 1, 4 or 8 bits a pixel with a palette (8 and 4 also run-length coded), 16, 24 or
//    32 bits a pixel (16 and 32 also with masks); every row present, every run within its row.
CheckResult Check(const std::string& bytes, const PictureLimits& limits, PictureInfo& info);
// A picture decoded in colour by the same pass that checks it whole (as Check, at full size, with
// maxPixels for every kind); a JPEG is turned as its orientation tag says, and its inks (CMYK, YCCK)
// made colour. False for any other.
bool Decode(const std::string& bytes, long long maxPixels, Image& out);
// A picture decoded by the pass that checks it whole (as Check, with the same limits) at no more than
// maxWidth x maxHeight, its proportions kept: the size a page shows it at. A JPEG is decoded at the
// smallest of libjpeg's scales (n/8) not below that size, a PNG or BMP whole, and the picture turned
// (as Decode turns it) and shrunk to the size shown; a picture that fits is given at its own size.
// False for any picture Check would refuse. Any thread; the pages call it off the UI thread.
bool DecodeToFit(const std::string& bytes, const PictureLimits& limits, int maxWidth, int maxHeight, Image& out);
// A picture decoded as Decode decodes it and made a colour JPEG as EncodeJpeg makes one, in one call
// whose reservation covers both (a PNG's or a CMYK JPEG's conversion). False when Decode or EncodeJpeg
// would be.
bool DecodeToJpeg(const std::string& bytes, long long maxPixels, int quality, std::string& out);
// A baseline JPEG of the picture (libjpeg, colour halved both ways); quality 1-100, or 0 for 95.
bool EncodeJpeg(const Image& image, int quality, std::string& out);
// The picture at another size: each pixel the mean of the area of the picture it covers (for shrinking).
bool Resize(const Image& image, int width, int height, Image& out);

// One V4L2 camera, through the camera module (loaded by the first Open). Used by one thread at a time.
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

// The pictures module loaded (the first call loads it). False with the reason in LoadError().
bool Available();
std::string LoadError();

// The tables of calls the modules export (orv_imaging_module, orv_camera_module); the same build makes
// both sides.
struct ModuleCalls {
    unsigned version;
    CheckResult (*check)(const std::string& bytes, const PictureLimits& limits, PictureInfo& info);
    bool (*decode)(const std::string& bytes, long long maxPixels, Image& out);
    bool (*decodeToFit)(const std::string& bytes, const PictureLimits& limits, int maxWidth, int maxHeight, Image& out);
    bool (*decodeToJpeg)(const std::string& bytes, long long maxPixels, int quality, std::string& out);
    bool (*encodeJpeg)(const Image& image, int quality, std::string& out);
    bool (*resize)(const Image& image, int width, int height, Image& out);
};
constexpr unsigned kModuleVersion = 5;
constexpr const char* kModuleFile = "libOrvantisImaging.so";
constexpr const char* kModuleEntry = "orv_imaging_module";

struct CameraCalls {
    unsigned version;
    void* (*open)(int index);
    bool (*read)(void* capture, Image& frame);
    void (*close)(void* capture);
};
constexpr unsigned kCameraModuleVersion = 1;
constexpr const char* kCameraModuleFile = "libOrvantisCamera.so";
constexpr const char* kCameraModuleEntry = "orv_camera_module";

// Loads the pictures module from the first usable file of a list of candidates. On failure, nullptr
// with why: each candidate and what was wrong with it. The module stays loaded for the life of the
// process.
const ModuleCalls* LoadModule(const std::vector<std::string>& candidates, std::string& why);

}  // namespace plat::imaging
