/*
 * Simulates a card reader out of a folder named by an environment variable: reader.ini sets the
 * port, the failing step and the delay, card.ini and a photo file make up the card. The files are
 * read anew on each call and nothing is cached, so editing them between calls changes the answers.
 * ReadCard converts the texts to CP936 and the photo to pixels; PutField places the texts in a
 * reader's buffer, and PackPhoto reduces the photo to a fingerprint that PackedPhotoMatches checks
 * later. LogCall appends the calls to calls.log in the same folder.
 */
#include "platform/idcard/sim/SimReader.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/idcard/ReaderApi.h"
#include "platform/win/IniFile.h"

namespace idcard::sim {
namespace {

constexpr size_t kMaxPhotoFile = 524287;
constexpr int kMaxDelayMs = 5000;

std::string PathIn(const std::string& folder, const char* name) { return folder + "/" + name; }

bool ReadFile(const std::string& path, size_t limit, std::string& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.clear();
    char buf[4096];
    // The last, short block makes read fail but still counts in gcount: 5000 bytes arrive as 4096
    // and then 904.
    while (f.read(buf, sizeof(buf)) || f.gcount() > 0) {
        out.append(buf, static_cast<size_t>(f.gcount()));
        // A file of exactly limit bytes passes. Checking after each block keeps a huge file from
        // being read whole.
        if (out.size() > limit) return false;
    }
    return true;
}

// Strict UTF-8 to CP936: text that is not valid UTF-8 or has no CP936 form is refused.
bool ToCp936(const std::string& utf8, std::string& out)
{
    out.clear();
    if (utf8.empty()) return true;
    iconv_t cd = ::iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // A CP936 character takes at most two bytes and comes from at least one UTF-8 byte, so twice
    // the input is enough.
    std::string buf(utf8.size() * 2 + 4, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    ::iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0) return false;
    // dstLeft is what iconv left unused: one Chinese character of 3 UTF-8 bytes gets a buffer of
    // 10, leaves 8 and yields 2 bytes.
    out.assign(buf.data(), buf.size() - dstLeft);
    return true;
}

// Reads little-endian on any host. The uint8_t casts prevent sign extension; the caller makes sure
// that at + 3 is inside b.
uint32_t U32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// The pixels of an uncompressed 24-bit BMP of the card photo's size, as bottom-up rows without padding.
bool CardPhotoPixels(const std::string& bmp, std::vector<unsigned char>& pixels)
{
    // 54 bytes are the file header (14) and the basic info header (40), which covers all the fixed
    // fields read below.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return false;
    const uint32_t dataOffset = U32(bmp, 10);
    const uint32_t headerSize = U32(bmp, 14);
    const int32_t width = static_cast<int32_t>(U32(bmp, 18));
    const int32_t height = static_cast<int32_t>(U32(bmp, 22));
    if (headerSize < 40 || U16(bmp, 26) != 1 || U16(bmp, 28) != 24 || U32(bmp, 30) != 0) return false;
    if (width != kHxPhotoWidth || (height != kHxPhotoHeight && height != -kHxPhotoHeight)) return false;
    const size_t rowBytes = size_t(width) * 3;
    // BMP rows are padded to a multiple of 4 bytes: a width of 3 has 9 bytes of pixels and a
    // stride of 12.
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    // dataOffset is compared with the size before the subtraction, which would otherwise wrap
    // around to a huge unsigned value.
    if (dataOffset < 14 + headerSize || dataOffset > bmp.size() || bmp.size() - dataOffset < stride * kHxPhotoHeight)
        return false;
    pixels.resize(kHxPixelsSize);
    for (int row = 0; row < kHxPhotoHeight; ++row) {
        // A negative height stores the rows from the top down.
        int from = height > 0 ? row : kHxPhotoHeight - 1 - row;
        std::memcpy(pixels.data() + size_t(row) * rowBytes, bmp.data() + dataOffset + size_t(from) * stride,
                    rowBytes);
    }
    return true;
}

// width counts CP936 bytes, not characters: three Chinese characters need 6.
bool Field(const plat::IniData& ini, const char* key, size_t width, std::string& out)
{
    return ToCp936(ini.Get("card", key), out) && out.size() <= width;
}

}  // namespace

std::optional<Reader> AttachedReader()
{
    const char* folder = std::getenv(kFolderVariable);
    if (!folder || !*folder) return std::nullopt;
    Reader reader;
    // Trailing slashes are dropped but the root stays: "/tmp/sim//" becomes "/tmp/sim", and "/" is
    // kept.
    reader.folder = folder;
    while (reader.folder.size() > 1 && reader.folder.back() == '/') reader.folder.pop_back();
    plat::IniData ini;
    // The result is not checked: the reader counts as attached even without a readable reader.ini,
    // and the fallbacks given to Get below apply.
    ini.Load(PathIn(reader.folder, "reader.ini"));
    reader.port = std::atoi(ini.Get("reader", "port", "1001").c_str());
    const std::string fail = ini.Get("reader", "fail", "none");
    // An unknown word counts as no failure.
    reader.fail = fail == "init"     ? Step::Init
                  : fail == "auth"   ? Step::Auth
                  : fail == "read"   ? Step::Read
                  : fail == "bmp"    ? Step::Bmp
                  : fail == "unpack" ? Step::Unpack
                                     : Step::None;
    reader.noPhoto = ini.Get("reader", "no_photo") == "1";
    reader.delayMs = std::atoi(ini.Get("reader", "delay_ms", "0").c_str());
    return reader;
}

bool Opens(const std::optional<Reader>& reader, int port)
{
    return reader && reader->fail != Step::Init && port == reader->port;
}

bool CardPresent(const Reader& reader)
{
    // With the error_code overload a path that cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(PathIn(reader.folder, "card.ini"), ec);
}

// None means there is no card to read, Unreadable that its contents were refused. Unless the
// result is Ok, card may be partly filled.
CardState ReadCard(const Reader& reader, Card& card)
{
    if (!CardPresent(reader)) return CardState::None;
    plat::IniData ini;
    if (!ini.Load(PathIn(reader.folder, "card.ini"))) return CardState::None;
    if (!Field(ini, "name", kNameWidth, card.name) || !Field(ini, "gender", kGenderWidth, card.gender) ||
        !Field(ini, "nation", kNationWidth, card.nation) || !Field(ini, "birth", kBirthWidth, card.birth) ||
        !Field(ini, "address", kAddressWidth, card.address) || !Field(ini, "id", kIdWidth, card.id))
        return CardState::Unreadable;
    const std::string type = ini.Get("card", "type");
    if (type.size() > 1 || (type.size() == 1 && !std::isalpha(static_cast<unsigned char>(type[0]))))
        return CardState::Unreadable;
    card.type = type.empty() ? 0 : type[0];
    // The photo is a plain file name inside the reader's folder.
    const std::string photo = ini.Get("card", "photo");
    if (photo.empty() || photo.find('/') != std::string::npos || photo == "." || photo == "..")
        return CardState::Unreadable;
    // Both forms are kept: card.photo holds the file's bytes, which are written out for kind 0 and
    // fingerprinted for kind 2, and card.pixels is what unpack delivers.
    if (!ReadFile(PathIn(reader.folder, photo.c_str()), kMaxPhotoFile, card.photo) ||
        !CardPhotoPixels(card.photo, card.pixels))
        return CardState::Unreadable;
    return CardState::Ok;
}

void LogCall(const char* function, int port, int result)
{
    const char* folder = std::getenv(kFolderVariable);
    if (!folder || !*folder) return;
    char line[128];
    // A negative port stands for a call without one: "Authenticate - 1" against "InitComm 1001 1".
    int n = port < 0 ? std::snprintf(line, sizeof(line), "%s - %d\n", function, result)
                     : std::snprintf(line, sizeof(line), "%s %d %d\n", function, port, result);
    // snprintf returns the length the whole line would need, so a line that does not fit is
    // dropped rather than logged cut off.
    if (n <= 0 || size_t(n) >= sizeof(line)) return;
    int fd = ::open(PathIn(folder, "calls.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line: lines of calls from two threads do not interleave.
    [[maybe_unused]] ssize_t written = ::write(fd, line, size_t(n));
    ::close(fd);
}

void Delay(const Reader& reader)
{
    if (reader.delayMs <= 0) return;
    // A delay_ms of 9000 sleeps 5000.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(reader.delayMs, kMaxDelayMs)));
}

bool PutField(unsigned char* text, size_t size, size_t offset, size_t width, const std::string& field)
{
    // The offset is tested first so that size - offset cannot wrap. The whole width must fit even
    // for a shorter field; the bytes after the field are not touched, so callers pass a zeroed
    // buffer.
    if (offset > size || width > size - offset || field.size() > width) return false;
    std::memcpy(text + offset, field.data(), field.size());
    return true;
}

namespace {
constexpr char kPackedMarker[8] = {'O', 'R', 'V', 'S', 'I', 'M', 'P', 'H'};
}

// Writes exactly kHxPackedPhotoLength bytes: the marker in 0 to 7, the fingerprint in 8 to 15 with
// its low byte first, and zeros after that.
void PackPhoto(const Card& card, unsigned char* packed)
{
    std::memset(packed, 0, kHxPackedPhotoLength);
    std::memcpy(packed, kPackedMarker, sizeof(kPackedMarker));
    const uint64_t print = Fingerprint(card.photo);
    for (int i = 0; i < 8; ++i) packed[8 + i] = static_cast<unsigned char>(print >> (8 * i));
}

// Packs the present card again and compares the full length, so a photo changed between the text
// read and unpack is refused.
bool PackedPhotoMatches(const unsigned char* packed, const Card& card)
{
    unsigned char expected[kHxPackedPhotoLength];
    PackPhoto(card, expected);
    return std::memcmp(packed, expected, kHxPackedPhotoLength) == 0;
}

// Expects the rows as CardPhotoPixels leaves them, bottom-up and without padding; the positive
// height in the header declares that order.
std::string EncodeBmp(const unsigned char* pixels, int width, int height)
{
    const size_t rowBytes = size_t(width) * 3;
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    const uint32_t dataSize = uint32_t(stride * size_t(height));
    std::string out(54, '\0');
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    out[26] = 1;   // planes
    out[28] = 24;  // bits per pixel
    put32(34, dataSize);
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (int row = 0; row < height; ++row) {
        out.append(reinterpret_cast<const char*>(pixels) + size_t(row) * rowBytes, rowBytes);
        out.append(stride - rowBytes, '\0');
    }
    return out;
}

uint64_t Fingerprint(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    // The product wraps modulo 2^64. SdtApi.cpp packs this value and DllFile.cpp checks it, so
    // both libraries must be built with the same constants.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in a failed state. Flushing here brings out errors
    // of buffered data, which the destructor would swallow.
    return bool(f.flush());
}

}  // namespace idcard::sim
