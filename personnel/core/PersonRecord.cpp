/*
 * Reads typed numbers into 32-bit values, formats card numbers and stores a department in the
 * record pair. Both parsers share ReadUnsigned and differ in the base they hand it; value is
 * written only when the result is Number.
 */
#include "personnel/core/PersonRecord.h"

#include <cctype>
#include <cstdio>

#include "platform/text/Text.h"

namespace personnel {
namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above every base in use, so one comparison with the base stops at a non-digit.
    return 99;
}

bool HexPrefix(std::string_view s, size_t at)
{
    // Without a hex digit after the x there is no prefix: "0xg" reads as 0 and stops at the x.
    return at + 2 < s.size() && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X') && DigitValue(s[at + 2]) < 16;
}

// Reads digits of base up to the first one that is not; base 0 chooses by C's prefixes.
NumberParse ReadUnsigned(std::string_view s, int base, uint32_t& value)
{
    size_t at = 0;
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    if (base == 16 && HexPrefix(s, at)) at += 2;
    if (base == 0) {
        if (HexPrefix(s, at)) {
            base = 16;
            at += 2;
        } else {
            base = at < s.size() && s[at] == '0' ? 8 : 10;
        }
    }
    uint64_t v = 0;
    size_t digits = 0;
    // Past 32 bits v stops growing but digits are still consumed; v stays below 2^36, far inside
    // 64 bits.
    for (; at < s.size() && DigitValue(s[at]) < base; ++at, ++digits)
        if (v <= 0xFFFFFFFFull) v = v * uint64_t(base) + uint64_t(DigitValue(s[at]));
    if (digits == 0) return NumberParse::NotANumber;
    // A lone "-" has already returned NotANumber; "-0" is OutOfRange like other negatives.
    if (negative || v > 0xFFFFFFFFull) return NumberParse::OutOfRange;
    value = static_cast<uint32_t>(v);
    return NumberParse::Number;
}

}  // namespace

NumberParse ParseCardNumber(std::string_view text, int radix, uint32_t& value)
{
    // Base 0 is never passed here, so in radix 10 a leading 0 stays decimal: "010" is 10.
    return ReadUnsigned(text, radix == 16 ? 16 : 10, value);
}

NumberParse ParseCount(std::string_view text, uint32_t& value)
{
    return ReadUnsigned(text, 0, value);
}

std::string FormatCardNumber(uint32_t value, int radix)
{
    char text[16];
    std::snprintf(text, sizeof text, radix == 16 ? "%x" : "%u", value);
    return text;
}

void SetDepartment(_stPersonItem& person, _stPersonExtraItem& extra, const std::string& department)
{
    CopyToField(person.szNotes, sizeof person.szNotes, department);
    CopyToField(extra.szGroupInfo, sizeof extra.szGroupInfo, department);
}

}  // namespace personnel
