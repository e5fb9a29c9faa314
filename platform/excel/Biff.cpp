#include "platform/excel/Biff.h"

namespace xls::biff {

const char* RecordName(uint16_t id)
{
    switch (id) {
    case kFormula: return "FORMULA";
    case kEof: return "EOF";
    case kPrecision: return "PRECISION";
    case kProtect: return "PROTECT";
    case kPassword: return "PASSWORD";
    case kWindowProtect: return "WINDOWPROTECT";
    case kDateMode: return "DATEMODE";
    case kFilePass: return "FILEPASS";
    case kFont: return "FONT";
    case kContinue: return "CONTINUE";
    case kWindow1: return "WINDOW1";
    case kBackup: return "BACKUP";
    case kCodePage: return "CODEPAGE";
    case kDefColWidth: return "DEFCOLWIDTH";
    case kColInfo: return "COLINFO";
    case kHideObj: return "HIDEOBJ";
    case kBoundSheet: return "BOUNDSHEET";
    case kBookBool: return "BOOKBOOL";
    case kXf: return "XF";
    case kSst: return "SST";
    case kLabelSst: return "LABELSST";
    case kExtSst: return "EXTSST";
    case kMulRk: return "MULRK";
    case kMulBlank: return "MULBLANK";
    case kRString: return "RSTRING";
    case kDimensions: return "DIMENSIONS";
    case kBlank: return "BLANK";
    case kNumber: return "NUMBER";
    case kLabel: return "LABEL";
    case kBoolErr: return "BOOLERR";
    case kRow: return "ROW";
    case kWindow2: return "WINDOW2";
    case kRk: return "RK";
    case kStyle: return "STYLE";
    case kFormat: return "FORMAT";
    case kBof: return "BOF";
    default: return nullptr;
    }
}

bool RecordWalker::Next()
{
    if (damaged_ || next_ + 4 > stream_.size()) return false;
    const char* p = stream_.data() + next_;
    const size_t length = Get16(p + 2);
    if (next_ + 4 + length > stream_.size()) {
        damaged_ = true;
        return false;
    }
    offset_ = next_;
    id_ = Get16(p);
    body_ = stream_.substr(next_ + 4, length);
    next_ += 4 + length;
    return true;
}

std::u16string Utf16FromUtf8(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            size_t need = 0;
            char32_t min = 0;
            if ((b & 0xE0) == 0xC0) need = 1, cp = b & 0x1F, min = 0x80;
            else if ((b & 0xF0) == 0xE0) need = 2, cp = b & 0x0F, min = 0x800;
            else if ((b & 0xF8) == 0xF0) need = 3, cp = b & 0x07, min = 0x10000;
            bool ok = need > 0 && need < s.size() - i;
            for (size_t k = 1; ok && k <= need; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                ok = (c & 0xC0) == 0x80;
                cp = cp << 6 | (c & 0x3F);
            }
            if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (ok) len = need + 1;
            else cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace xls::biff
