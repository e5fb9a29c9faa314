#include "platform/text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

// One conversion descriptor per thread and direction: iconv_open is not cheap and a descriptor
// carries state, so threads never share one.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // skipBad: how many input bytes an unconvertible sequence at `p` spans.
    template <class SkipFn>
    std::string Run(std::string_view in, SkipFn skipBad)
    {
        std::string out;
        if (in.empty()) return out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(in);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 3 / 2 + 8);
        char buf[1024];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof(buf);
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, sizeof(buf) - dstLeft);
            if (r != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace the offending character by '?' and go on.
            size_t skip = skipBad(reinterpret_cast<const unsigned char*>(src), srcLeft);
            if (skip == 0 || skip > srcLeft) skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            out.push_back('?');
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

size_t Utf8SeqLength(const unsigned char* p, size_t left)
{
    unsigned char c = p[0];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > left) return left;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return i;  // broken sequence: skip the bytes read so far
    return n;
}

// How many bytes a CP936 sequence that iconv refused spans: a lead byte with a byte that can
// follow it is one character with no Unicode form; any other byte is refused alone, and the byte
// after it is read again as the start of the next character.
size_t AnsiSeqLength(const unsigned char* p, size_t left)
{
    const bool trail = left >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F;
    return IsAnsiLeadByte(p[0]) && trail ? 2 : 1;
}

}  // namespace

std::string ToUtf8(std::string_view ansi)
{
    thread_local Converter conv("UTF-8", "CP936");
    return conv.Run(ansi, AnsiSeqLength);
}

std::string ToAnsi(std::string_view utf8)
{
    thread_local Converter conv("CP936", "UTF-8");
    return conv.Run(utf8, Utf8SeqLength);
}

void AnsiToUTF8(std::string& text) { text = ToUtf8(text); }
void UTF8ToAnsi(std::string& text) { text = ToAnsi(text); }

size_t AnsiPrefixLength(std::string_view ansi, size_t maxBytes)
{
    size_t i = 0;
    while (i < ansi.size()) {
        size_t n = (IsAnsiLeadByte(static_cast<unsigned char>(ansi[i])) && i + 1 < ansi.size()) ? 2 : 1;
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

size_t Utf8PrefixLength(std::string_view utf8, size_t maxBytes)
{
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    while (i < utf8.size()) {
        size_t n = Utf8SeqLength(p + i, utf8.size() - i);
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

void CopyToField(char* field, size_t bound, std::string_view text, bool isUtf8)
{
    if (!field || bound == 0) return;
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    size_t n = isUtf8 ? Utf8PrefixLength(text, bound - 1) : AnsiPrefixLength(text, bound - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, bound - n);
}

std::string FieldText(const char* field, size_t bound)
{
    if (!field) return {};
    const void* nul = std::memchr(field, 0, bound);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : bound);
}

std::string FitFolderText(const std::string& text, const std::string& folder, size_t maxBytes, size_t maxUtf8)
{
    auto fits = [&](const std::string& line) {
        return line.size() <= maxBytes && (maxUtf8 == 0 || ToUtf8(line).size() <= maxUtf8);
    };
    const size_t at = folder.empty() ? std::string::npos : text.rfind(folder);
    if (at == std::string::npos || fits(text)) return text;
    const std::string before = text.substr(0, at) + "...", after = text.substr(at + folder.size());
    // Where the folder's characters after its first begin, and its end: the later the end shown
    // begins, the shorter the text; the first that fits is found by halving.
    std::vector<size_t> starts;
    for (size_t i = 0; i < folder.size();) {
        i += IsAnsiLeadByte(static_cast<unsigned char>(folder[i])) && i + 1 < folder.size() ? 2 : 1;
        starts.push_back(i);
    }
    size_t lo = 0, hi = starts.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (fits(before + folder.substr(starts[mid]) + after)) hi = mid;
        else lo = mid + 1;
    }
    return lo < starts.size() ? before + folder.substr(starts[lo]) + after : text;
}

void FieldToUTF8(char* field, size_t bound)
{
    CopyToField(field, bound, ToUtf8(FieldText(field, bound)), true);
}

void FieldFromUTF8(char* field, size_t bound)
{
    CopyToField(field, bound, ToAnsi(FieldText(field, bound)), false);
}

bool TextLengthAcceptable(const char* text, int maxPlain, int maxDoubleByte, bool refuseEmpty)
{
    if (!text) text = "";
    size_t len = std::strlen(text);
    if (refuseEmpty && len == 0) return false;
    for (size_t i = 0; i < len; ++i)
        if (IsAnsiLeadByte(static_cast<unsigned char>(text[i]))) return len <= static_cast<size_t>(std::max(maxDoubleByte, 0));
    return len <= static_cast<size_t>(std::max(maxPlain, 0));
}

int ReadFileToBuffer(const char* path, char* buffer)
{
    if (!path || !buffer) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0) {
        std::fclose(f);
        return 0;
    }
    if (size >= kFileBufferSize) {
        std::fclose(f);
        return kFileBufferSize;
    }
    std::rewind(f);
    size_t got = size > 0 ? std::fread(buffer, 1, static_cast<size_t>(size), f) : 0;
    std::fclose(f);
    return static_cast<int>(got);
}
