// libOrvantisImaging.so: the pictures of Imaging.h, checked and decoded whole through libjpeg and libpng
// (BMPs, resizes and turns by our own code in PicturePixels.cpp), made JPEGs by libjpeg. It links no
// other library: a page that shows pictures loads these two. It exports one function, the table of
// calls; everything else stays inside. Exceptions never leave it.
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/cv/Imaging.h"
#include "platform/cv/PicturePixels.h"

namespace plat::imaging {
namespace {

using pixels::Declared;
using pixels::Transposed;

// ---- one budget of memory ---------------------------------------------------------------------------

// The memory the calls of every thread hold at once (kPictureMemoryBudget). Requests are served in the
// order they come, so a large one waiting for room is not passed over for ever by small ones.
class Budget {
public:
    void Take(long long bytes)
    {
        std::unique_lock lock(lock_);
        const unsigned long long ticket = next_++;
        turn_.wait(lock, [&] { return ticket == serving_ && (held_ == 0 || held_ + bytes <= kPictureMemoryBudget); });
        held_ += bytes;
        ++serving_;
        lock.unlock();
        turn_.notify_all();  // the next in line may fit beside it
    }
    void Give(long long bytes)
    {
        {
            std::lock_guard lock(lock_);
            held_ -= bytes;
        }
        turn_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable turn_;
    long long held_ = 0;
    unsigned long long next_ = 0, serving_ = 0;
};

Budget& SharedBudget()
{
    static Budget* budget = new Budget;  // never destroyed: a call may still end while the process exits
    return *budget;
}

// What one call holds of the budget: taken once, when the picture's header has told what the call
// needs, and given back when the call returns. It lives in the frame of the module's call, above the
// readers' jump points, so an error that jumps out of libjpeg or libpng gives it back as well.
class Reservation {
public:
    Reservation() = default;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation()
    {
        if (bytes_ > 0) SharedBudget().Give(bytes_);
    }
    void Take(long long bytes)
    {
        if (bytes_ > 0) return;  // once a call: a second wait could be for the call's own share
        SharedBudget().Take(bytes);
        bytes_ = bytes;
    }

private:
    long long bytes_ = 0;
};

// What a call does with a picture beyond checking it, and the memory that takes.
struct Task {
    Image* out = nullptr;             // decoded into (BGR, turned as its orientation tag says), when given
    int boxWidth = 0, boxHeight = 0;  // the size it is shown at, at most: decoded at a JPEG's scale not below it
    int fitWidth = 0, fitHeight = 0;  // the size it is shown at, as the reader found it (a box given)
    bool encoded = false;             // made a JPEG by the call afterwards
    Reservation held;

    // Reserves what the reader works with (`reading`) and what the call keeps of a picture decoded at
    // width x height: its pixels, a turned copy of them, the picture at the size shown, and the
    // encoder's output (about a byte a pixel at most for a photo at a high quality).
    void Reserve(long long reading, long long width, long long height, bool turned)
    {
        long long bytes = reading;
        if (out) {
            bytes += width * height * 3 * (turned ? 2 : 1);
            if (boxWidth > 0) bytes += (long long)fitWidth * fitHeight * 3;
            if (encoded) bytes += width * height;
        }
        held.Take(bytes);
    }
};

// What a reader's tables, pools and saved segments take beside its rows and the picture's bytes.
constexpr long long kReaderBase = 1 << 20;

// ---- whole pictures ----------------------------------------------------------------------------------
// libjpeg and libpng report errors by a jump out of their calls: every state a check keeps past such a
// jump lives on the heap (its destructor frees the library's state, on every path), never in a local
// that the jump may leave stale. A check decodes into `out` when it is given one: the pass that checks
// a picture is the pass that decodes it here. The bytes a check passes are decoded elsewhere too (by the
// terminals), so what libjpeg made up for them (an end marker in place of missing bytes) is told.

// The size a picture of width x height is shown at in a box: its own when it fits, else as large as
// fits with its proportions kept (rounded to the nearest pixel, at least one).
void Fitted(long long width, long long height, int boxWidth, int boxHeight, int& fitWidth, int& fitHeight)
{
    if (width <= boxWidth && height <= boxHeight) {
        fitWidth = int(width), fitHeight = int(height);
    } else if (boxWidth * height <= boxHeight * width) {
        fitWidth = boxWidth, fitHeight = int(std::max(1LL, (height * boxWidth + width / 2) / width));
    } else {
        fitHeight = boxHeight, fitWidth = int(std::max(1LL, (width * boxHeight + height / 2) / height));
    }
}

// How often the scans of a JPEG may go over its blocks in all: each scan counts the blocks of its
// components. An honest progressive JPEG goes over them five or six times.
constexpr long long kMaxJpegPasses = 16;
// Bytes before a restart or end marker after coded data that still count as an encoder's padding, not
// as data the decoder could not place.
constexpr int kMaxJpegPadding = 16;
// Blocks a byte of coded data may stand for: a Huffman code takes a bit a block at least, so more
// blocks than bits is a file cut short. Arithmetic coding may take far less: a flat block costs a
// fraction of a bit once the coder has learnt that blocks are flat, so a flat frame of 16 Mpx fits in
// 400 bytes and asks 48 MB and a second of decoding for them. Up to kFreeBlocks (a 1.4-Mpx picture in
// full colour, a flat 640 x 480 one in 211 bytes among them) the work is small whatever the bytes;
// beyond them the bytes must pay for it as an honest photo's do (a smooth photo codes three bits a
// block): a byte for every 16 blocks at least.
constexpr long long kHuffmanBlocksPerByte = 8;
constexpr long long kArithmeticBlocksPerByte = 16;
constexpr long long kFreeBlocks = 1 << 16;

struct JpegCheck {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool damaged = false;  // a warning that data was passed over or made up
    bool ranOut = false;   // the bytes ended before an end marker
    int scan = 0;          // the last scan counted
    unsigned scanned = 0;  // a bit for each component seen in a scan
    int orientation = 1;   // of a picture decoded, as its Exif segment says
    long long blocks = 0, blocksScanned = 0;
    long long keptBytes = 0;  // the coefficients it keeps whole, when it does
    std::vector<unsigned char> row;
    CheckResult failure = CheckResult::NotAPicture;  // what a jump out of libjpeg means

    ~JpegCheck() { jpeg_destroy_decompress(&cinfo); }  // nothing when it was never created (zeroed)
};

[[noreturn]] void JpegFail(j_common_ptr c)
{
    std::longjmp(static_cast<JpegCheck*>(c->client_data)->jump, 1);
}

// A restart or end marker: what coded data ends with. Every other marker starts a segment.
bool EndsCodedData(int marker) { return marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7); }

// Warnings of data libjpeg passed over or made up are damage, but for those that leave the data whole:
// an unknown header version or colour transform, bytes before a marker that starts a segment (in the
// header, between scans: the segments' lengths delimit them) or a padding's few before a restart or end
// marker, and the end of the bytes where the end marker belongs, which is judged once the data is read
// (JpegComplete).
void JpegMessage(j_common_ptr c, int level)
{
    if (level >= 0) return;
    auto* check = static_cast<JpegCheck*>(c->client_data);
    switch (c->err->msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM: return;
    case JWRN_JPEG_EOF: check->ranOut = true; return;
    case JWRN_EXTRANEOUS_DATA:
        if (!EndsCodedData(c->err->msg_parm.i[1]) || c->err->msg_parm.i[0] <= kMaxJpegPadding) return;
        break;
    default: break;
    }
    check->damaged = true;
}

// Called before every step of the input: counts each scan's components and blocks as it starts.
void JpegProgress(j_common_ptr c)
{
    const auto d = reinterpret_cast<j_decompress_ptr>(c);
    auto* check = static_cast<JpegCheck*>(c->client_data);
    if (d->input_scan_number == check->scan) return;
    check->scan = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan; ++i) {
        const jpeg_component_info* component = d->cur_comp_info[i];
        check->scanned |= 1u << component->component_index;
        check->blocksScanned += (long long)component->width_in_blocks * component->height_in_blocks;
    }
    if (check->blocksScanned > kMaxJpegPasses * check->blocks) {
        check->failure = CheckResult::TooLarge;
        JpegFail(c);
    }
}

// Whether every coefficient the picture declares came: every component was in a scan, and in a
// progressive picture every coefficient of every component came to its last bit.
bool JpegComplete(const JpegCheck& check)
{
    const jpeg_decompress_struct& c = check.cinfo;
    if (check.scanned != (1u << c.num_components) - 1) return false;
    if (!c.progressive_mode) return true;
    for (int component = 0; component < c.num_components; ++component)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (c.coef_bits[component][k] != 0) return false;
    return true;
}

long long RoundUp(long long value, long long step) { return (value + step - 1) / step * step; }

// What the header asks for, held to the limits before libjpeg reserves anything for the data: the
// pixel cap maxPixels, and the coefficients kept whole to coefficientsPerPixel bytes a pixel of it.
// `codedBytes` are those from the first scan's data on.
CheckResult JpegHeaderVerdict(JpegCheck& check, long long codedBytes, long long maxPixels, int coefficientsPerPixel)
{
    const jpeg_decompress_struct& c = check.cinfo;
    if (c.num_components != 1 && c.num_components != 3 && c.num_components != 4) return CheckResult::Unsupported;
    if (!Declared(c.image_width, c.image_height, maxPixels)) return CheckResult::TooLarge;
    long long coefficientBytes = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& component = c.comp_info[i];
        check.blocks += (long long)component.width_in_blocks * component.height_in_blocks;
        const long long keptBlocks = RoundUp(component.width_in_blocks, component.h_samp_factor) *
                                     RoundUp(component.height_in_blocks, component.v_samp_factor);
        coefficientBytes += keptBlocks * DCTSIZE2 * (long long)sizeof(JCOEF);
    }
    // Kept whole: no more than the limits allow at the pixel cap, the parts of its blocks beyond this
    // picture's edges (to whole units of its sampling) counted in.
    if (c.progressive_mode || c.comps_in_scan < c.num_components) {
        const long long width = c.image_width, height = c.image_height;
        const long long beyondEdges =
            RoundUp(width, 8LL * c.max_h_samp_factor) * RoundUp(height, 8LL * c.max_v_samp_factor) - width * height;
        if (coefficientBytes > coefficientsPerPixel * (maxPixels + beyondEdges)) return CheckResult::TooLarge;
        check.keptBytes = coefficientBytes;
    }
    if (!c.arith_code && check.blocks > kHuffmanBlocksPerByte * codedBytes) return CheckResult::Damaged;
    if (c.arith_code && check.blocks > std::max(kFreeBlocks, kArithmeticBlocksPerByte * codedBytes))
        return CheckResult::TooLarge;
    return CheckResult::Whole;
}

// The orientation tag (1 to 8) of a saved APP1 Exif segment; 1 when there is none.
int JpegOrientation(const jpeg_decompress_struct& c)
{
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        const unsigned char* d = m->data;
        const size_t n = m->data_length;
        if (m->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) continue;
        const unsigned char* tiff = d + 6;
        const size_t size = n - 6;
        const bool little = tiff[0] == 'I';
        auto number = [&](size_t at, int bytes) -> uint32_t {
            uint32_t v = 0;
            for (int i = 0; i < bytes; ++i) v |= uint32_t(tiff[at + size_t(little ? i : bytes - 1 - i)]) << (8 * i);
            return v;
        };
        const uint32_t ifd = number(4, 4);
        if (ifd > size - 2) return 1;
        const uint32_t entries = number(ifd, 2);
        for (uint32_t e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= size; ++e) {
            const size_t at = ifd + 2 + 12 * e;
            if (number(at, 2) == 0x0112 && number(at + 2, 2) == 3) {
                const uint32_t value = number(at + 8, 2);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// A row of inks (CMYK, or YCCK that libjpeg made CMYK) as colour. A writer that marks its file with
// an Adobe segment stores the inks inverted (what is left of white), as nearly every CMYK JPEG has it.
void InksToBgr(const unsigned char* inks, unsigned char* bgr, size_t width, bool inverted)
{
    for (size_t x = 0; x < width; ++x, inks += 4, bgr += 3) {
        const unsigned flip = inverted ? 0 : 255, k = inks[3] ^ flip;
        bgr[0] = (unsigned char)(((inks[2] ^ flip) * k + 127) / 255);
        bgr[1] = (unsigned char)(((inks[1] ^ flip) * k + 127) / 255);
        bgr[2] = (unsigned char)(((inks[0] ^ flip) * k + 127) / 255);
    }
}

// The smallest of libjpeg's scales n/8 at which a picture of width x height is not below fitWidth x
// fitHeight.
int JpegScale(long long width, long long height, int fitWidth, int fitHeight)
{
    for (int n = 1; n < 8; ++n)
        if ((width * n + 7) / 8 >= fitWidth && (height * n + 7) / 8 >= fitHeight) return n;
    return 8;
}

// What libjpeg works with beside the coefficients it keeps whole: the rows of a few rows of blocks of
// every component at the output scale, and the segments it saves (the picture's bytes at most).
long long JpegRowBytes(const jpeg_decompress_struct& c, size_t fileBytes)
{
    const long long width = RoundUp(c.output_width, 8LL * c.max_h_samp_factor) + 64;
    return 4 * width * c.max_v_samp_factor * c.min_DCT_scaled_size * std::max(c.num_components, c.out_color_components) +
           (long long)fileBytes + kReaderBase;
}

// A check at an eighth of the size without colour conversion, or with task.out a decode in BGR (at
// full size, or at the scale a box asks).
CheckResult ReadJpeg(const std::string& bytes, long long maxPixels, int coefficientsPerPixel, PictureInfo& info, Task& task)
{
    auto check = std::make_unique<JpegCheck>();
    jpeg_decompress_struct& c = check->cinfo;
    c.err = jpeg_std_error(&check->errors);
    check->errors.error_exit = JpegFail;
    check->errors.emit_message = JpegMessage;
    c.client_data = check.get();
    if (setjmp(check->jump)) return check->failure;
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    Image* const out = task.out;
    if (out) jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) JpegFail(reinterpret_cast<j_common_ptr>(&c));
    if (out) check->orientation = JpegOrientation(c);  // the saved segments go with the image's pool
    info = {PictureFormat::Jpeg, int(c.image_width), int(c.image_height), 0, false, c.num_components};
    if (const CheckResult verdict =
            JpegHeaderVerdict(*check, (long long)c.src->bytes_in_buffer, maxPixels, coefficientsPerPixel);
        verdict != CheckResult::Whole)
        return verdict;
    check->failure = CheckResult::Damaged;
    check->progress.progress_monitor = JpegProgress;
    c.progress = &check->progress;
    c.do_block_smoothing = FALSE;
    const bool inks = c.num_components == 4;
    if (out) {
        c.out_color_space = inks ? JCS_CMYK : JCS_EXT_BGR;
        if (task.boxWidth > 0) {
            const bool transposed = Transposed(check->orientation);
            Fitted(transposed ? c.image_height : c.image_width, transposed ? c.image_width : c.image_height,
                   task.boxWidth, task.boxHeight, task.fitWidth, task.fitHeight);
            c.scale_num = unsigned(JpegScale(c.image_width, c.image_height, transposed ? task.fitHeight : task.fitWidth,
                                             transposed ? task.fitWidth : task.fitHeight));
            c.scale_denom = 8;
        }
    } else {  // the coded data is read whole all the same
        c.scale_num = 1;
        c.scale_denom = 8;
        c.dct_method = JDCT_IFAST;
        c.do_fancy_upsampling = FALSE;
        c.out_color_space = c.jpeg_color_space;
    }
    jpeg_calc_output_dimensions(&c);
    const long long reading = check->keptBytes + JpegRowBytes(c, bytes.size());
    c.mem->max_memory_to_use = long(reading);
    task.Reserve(reading, c.output_width, c.output_height, check->orientation != 1);
    jpeg_start_decompress(&c);
    const size_t stride = size_t(c.output_width) * size_t(c.output_components);
    if (out) out->bgr.resize(Image::Bytes(int(c.output_width), int(c.output_height)));
    if (!out || inks) check->row.resize(stride);
    while (c.output_scanline < c.output_height) {
        unsigned char* const bgr = out ? out->bgr.data() + Image::Bytes(int(c.output_width), 1) * c.output_scanline : nullptr;
        JSAMPROW at = out && !inks ? bgr : check->row.data();
        if (jpeg_read_scanlines(&c, &at, 1) != 1) JpegFail(reinterpret_cast<j_common_ptr>(&c));
        if (out && inks) InksToBgr(check->row.data(), bgr, c.output_width, c.saw_Adobe_marker);
    }
    const bool complete = JpegComplete(*check);  // before the finish frees what tells it
    jpeg_finish_decompress(&c);
    info.end = bytes.size() - c.src->bytes_in_buffer;
    const bool whole = !check->damaged && (!check->ranOut || complete);
    info.endAdded = whole && check->ranOut;
    if (out && whole) {
        out->width = int(c.output_width), out->height = int(c.output_height);
        pixels::Turn(*out, check->orientation);
    }
    return whole ? CheckResult::Whole : CheckResult::Damaged;
}

struct PngCheck {
    const std::string* bytes = nullptr;
    size_t at = 0;
    int warnings = 0;
    png_structp png = nullptr;
    png_infop header = nullptr;
    std::vector<unsigned char> row;
    CheckResult failure = CheckResult::NotAPicture;

    ~PngCheck() { png_destroy_read_struct(&png, header ? &header : nullptr, nullptr); }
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

// A check row by row, or with task.out a decode into 8-bit BGR (palettes and grey expanded, 16 bits
// shortened, alpha left out).
CheckResult ReadPng(const std::string& bytes, long long maxPixels, PictureInfo& info, Task& task)
{
    auto check = std::make_unique<PngCheck>();
    check->bytes = &bytes;
    check->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, check.get(), PngFail, PngWarning);
    check->header = check->png ? png_create_info_struct(check->png) : nullptr;
    if (!check->header) return CheckResult::Damaged;
    const png_structp png = check->png;
    const png_infop header = check->header;
    if (setjmp(png_jmpbuf(png))) return check->failure;
    png_set_read_fn(png, check.get(), PngRead);
    // Every flaw is an error; chunks other than the image's are read over (their checksums still
    // checked), so no text or profile is inflated.
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, header);
    const png_uint_32 width = png_get_image_width(png, header), height = png_get_image_height(png, header);
    info = {PictureFormat::Png, int(width), int(height), 0};
    if (!Declared(width, height, maxPixels)) return CheckResult::TooLarge;
    check->failure = CheckResult::Damaged;
    Image* const out = task.out;
    if (out) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, header);
    const size_t stride = png_get_rowbytes(png, header);
    if (out && stride != Image::Bytes(int(width), 1)) png_error(png, "not 8-bit BGR");
    if (task.boxWidth > 0) Fitted(width, height, task.boxWidth, task.boxHeight, task.fitWidth, task.fitHeight);
    // libpng keeps the row it reads and the one before, of up to 8 bytes a pixel before its changes.
    task.Reserve(2 * 8 * (long long)width + kReaderBase, width, height, false);
    if (out) out->bgr.resize(Image::Bytes(int(width), int(height)));
    else check->row.resize(stride);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, out ? out->bgr.data() + stride * y : check->row.data(), nullptr);
    png_read_end(png, nullptr);
    info.end = check->at;
    if (check->warnings != 0) return CheckResult::Damaged;
    if (out) out->width = int(width), out->height = int(height);
    return CheckResult::Whole;
}

// A BMP row by row (PicturePixels.cpp), into task.out when given.
CheckResult ReadBmp(const std::string& bytes, long long maxPixels, PictureInfo& info, Task& task)
{
    pixels::Bmp bmp;
    const CheckResult header = pixels::ReadBmpHeader(bytes, maxPixels, bmp);
    if (bmp.width > 0 && bmp.height > 0) info = {PictureFormat::Bmp, int(bmp.width), int(bmp.height), bytes.size()};
    if (header != CheckResult::Whole) return header;
    if (task.boxWidth > 0) Fitted(bmp.width, bmp.height, task.boxWidth, task.boxHeight, task.fitWidth, task.fitHeight);
    task.Reserve(kReaderBase, bmp.width, bmp.height, false);
    Image* const out = task.out;
    if (out) out->bgr.resize(Image::Bytes(int(bmp.width), int(bmp.height)));
    const CheckResult result = pixels::ReadBmpPixels(bytes, bmp, out ? out->bgr.data() : nullptr);
    if (out && result == CheckResult::Whole) out->width = int(bmp.width), out->height = int(bmp.height);
    return result;
}

// Checks a picture, and decodes it into task.out when given: at full size with limits.pixels for
// every kind, or for a box with the limits Check holds it to.
CheckResult ReadPicture(const std::string& bytes, const PictureLimits& limits, PictureInfo& info, Task& task)
{
    info = {};
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0)
        return ReadJpeg(bytes, task.out && task.boxWidth == 0 ? limits.pixels : limits.jpegPixels,
                        limits.coefficientsPerPixel, info, task);
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ReadPng(bytes, limits.pixels, info, task);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0) return ReadBmp(bytes, limits.pixels, info, task);
    return CheckResult::NotAPicture;
}

CheckResult CheckCall(const std::string& bytes, const PictureLimits& limits, PictureInfo& info)
{
    try {
        Task task;
        return ReadPicture(bytes, limits, info, task);
    } catch (const std::exception&) {
        return CheckResult::Damaged;
    }
}

// A whole decode of `task`'s picture into `image`.
bool Decoded(const std::string& bytes, const PictureLimits& limits, Task& task, Image& image)
{
    PictureInfo info;
    task.out = &image;
    return ReadPicture(bytes, limits, info, task) == CheckResult::Whole && !image.Empty();
}

bool DecodeCall(const std::string& bytes, long long maxPixels, Image& out)
{
    try {
        Task task;
        Image image;
        if (!Decoded(bytes, maxPixels, task, image)) return false;
        out = std::move(image);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ResizeCall(const Image& image, int width, int height, Image& out);

bool DecodeToFitCall(const std::string& bytes, const PictureLimits& limits, int maxWidth, int maxHeight, Image& out)
{
    try {
        Task task;
        task.boxWidth = maxWidth, task.boxHeight = maxHeight;
        Image image;
        if (!Decoded(bytes, limits, task, image)) return false;
        if (image.width == task.fitWidth && image.height == task.fitHeight) {
            out = std::move(image);
            return true;
        }
        return ResizeCall(image, task.fitWidth, task.fitHeight, out);
    } catch (const std::exception&) {
        return false;
    }
}

bool EncodeJpegCall(const Image& image, int quality, std::string& out);

bool DecodeToJpegCall(const std::string& bytes, long long maxPixels, int quality, std::string& out)
{
    try {
        Task task;
        task.encoded = true;
        Image image;
        return Decoded(bytes, maxPixels, task, image) && EncodeJpegCall(image, quality, out);
    } catch (const std::exception&) {
        return false;
    }
}

// libjpeg's state of an encoding, and what it has written: its destination hands each buffer it fills
// to `written`.
struct JpegEncode {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_destination_mgr destination;
    std::jmp_buf jump;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(64 << 10);
    std::string written;

    ~JpegEncode() { jpeg_destroy_compress(&cinfo); }  // nothing when it was never created (zeroed)

    static JpegEncode& Of(j_compress_ptr c) { return *static_cast<JpegEncode*>(c->client_data); }
    // The first `bytes` of the buffer kept; libjpeg is told of a failure by its own error exit.
    void Keep(size_t bytes)
    {
        bool kept = true;
        try {
            written.append(reinterpret_cast<const char*>(buffer.data()), bytes);
        } catch (const std::exception&) {
            kept = false;  // the jump out is taken outside the handler
        }
        if (!kept) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
        destination.next_output_byte = buffer.data();
        destination.free_in_buffer = buffer.size();
    }
};

[[noreturn]] void JpegEncodeFail(j_common_ptr c)
{
    std::longjmp(static_cast<JpegEncode*>(c->client_data)->jump, 1);
}

// The picture encoded into e.written as the usual encoders write a photo: baseline, colour halved both
// ways, quality 95 unless given. False when libjpeg reported an error. Nothing here lives across the
// jump out of libjpeg but `e`.
bool Compress(JpegEncode& e, const Image& image, int quality)
{
    jpeg_compress_struct& c = e.cinfo;
    c.err = jpeg_std_error(&e.errors);
    e.errors.error_exit = JpegEncodeFail;
    e.errors.emit_message = [](j_common_ptr, int) {};
    c.client_data = &e;
    if (setjmp(e.jump)) return false;
    jpeg_create_compress(&c);
    e.destination.init_destination = [](j_compress_ptr d) { JpegEncode::Of(d).Keep(0); };
    e.destination.empty_output_buffer = [](j_compress_ptr d) -> boolean {
        JpegEncode& of = JpegEncode::Of(d);
        of.Keep(of.buffer.size());
        return TRUE;
    };
    e.destination.term_destination = [](j_compress_ptr d) {
        JpegEncode& of = JpegEncode::Of(d);
        of.Keep(of.buffer.size() - of.destination.free_in_buffer);
    };
    c.dest = &e.destination;
    c.image_width = JDIMENSION(image.width), c.image_height = JDIMENSION(image.height);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality > 0 ? quality : 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    const size_t stride = Image::Bytes(image.width, 1);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(image.bgr.data()) + stride * c.next_scanline;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

bool EncodeJpegCall(const Image& image, int quality, std::string& out)
{
    try {
        if (image.Empty()) return false;
        auto encode = std::make_unique<JpegEncode>();
        if (!Compress(*encode, image, quality)) return false;
        out = std::move(encode->written);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ResizeCall(const Image& image, int width, int height, Image& out)
{
    try {
        if (image.Empty() || width <= 0 || height <= 0) return false;
        pixels::AreaResize(image, width, height, out);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

constexpr ModuleCalls kCalls = {kModuleVersion, CheckCall,      DecodeCall, DecodeToFitCall,
                                DecodeToJpegCall, EncodeJpegCall, ResizeCall};

}  // namespace
}  // namespace plat::imaging

extern "C" __attribute__((visibility("default"))) const plat::imaging::ModuleCalls* orv_imaging_module()
{
    return &plat::imaging::kCalls;
}
