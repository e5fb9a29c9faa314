#pragma once
// The record level of a BIFF8 workbook stream: little-endian byte building, the record ids the
// writer and the checks use, a walker over the records of a stream, and UTF-8 to UTF-16.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace xls::biff {

enum RecordId : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kPrecision = 0x000E,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kWindowProtect = 0x0019,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kBackup = 0x0040,
    kCodePage = 0x0042,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kHideObj = 0x008D,
    kBoundSheet = 0x0085,
    kBookBool = 0x00DA,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kRow = 0x0208,
    kWindow2 = 0x023E,
    kRk = 0x027E,
    kStyle = 0x0293,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// The largest record body BIFF8 allows; longer data continues in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;

// The name of a record id for dumps, or nullptr when it is not one the tools know.
const char* RecordName(uint16_t id);

// Appends little-endian values to a byte string.
class Bytes {
public:
    std::string data;

    Bytes& U8(uint8_t v)
    {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
    }
    Bytes& Raw(std::string_view bytes)
    {
        data.append(bytes);
        return *this;
    }
    Bytes& Utf16(std::u16string_view text)
    {
        for (char16_t c : text) U16(c);
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        data.append(n, '\0');
        return *this;
    }
    // One record: id, length, body. The body must not exceed kMaxRecordData.
    Bytes& Record(uint16_t id, std::string_view body)
    {
        U16(id).U16(static_cast<uint16_t>(body.size()));
        return Raw(body);
    }
    size_t Size() const { return data.size(); }
};

inline uint16_t Get16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t Get32(const char* p)
{
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}
inline double GetF64(const char* p)
{
    const uint64_t bits = Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Walks the records of a stream. A record whose length runs past the stream end stops the walk
// with Damaged() set; nothing is read outside the stream.
class RecordWalker {
public:
    explicit RecordWalker(std::string_view stream) : stream_(stream) {}

    // Moves to the next record; false at the end of the stream or on a damaged record.
    bool Next();
    size_t Offset() const { return offset_; }  // of the record's header in the stream
    uint16_t Id() const { return id_; }
    std::string_view Body() const { return body_; }
    bool Damaged() const { return damaged_; }
    // Continues the walk at a stream offset (a sheet's BOF named by its BOUNDSHEET record).
    void Seek(size_t offset)
    {
        next_ = offset;
        damaged_ = false;
    }

private:
    std::string_view stream_;
    size_t next_ = 0;
    size_t offset_ = 0;
    uint16_t id_ = 0;
    std::string_view body_;
    bool damaged_ = false;
};

// UTF-8 to UTF-16; a byte sequence that is not UTF-8 becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);
// UTF-16 to UTF-8 (for dumps); an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace xls::biff
