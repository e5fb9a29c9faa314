/*
 * Judges a typed text by its CP936 form in the order empty, unmappable, too long; the first that
 * applies is the answer.
 */
#include "ui/core/FieldCheck.h"

#include "platform/text/Text.h"

namespace ui {

TextCheck CheckFieldText(std::string_view utf8, const TextLimits& limits, std::string* ansi)
{
    std::string text = ToAnsi(utf8);
    if (ansi) *ansi = text;
    if (text.empty()) return limits.refuseEmpty ? TextCheck::Empty : TextCheck::Ok;
    if (limits.refuseUnmappable && ToUtf8(text) != utf8) return TextCheck::Unmappable;
    bool doubleByte = false;
    for (unsigned char c : text) doubleByte |= IsAnsiLeadByte(c);
    int limit = limits.maxBytes;
    // With limits 20 and 10, twelve plain letters pass, but ten letters and one double-byte
    // character, also 12 bytes, are too long.
    if (doubleByte && limits.maxDoubleByteBytes > 0) limit = limits.maxDoubleByteBytes;
    if (limit > 0 && static_cast<int>(text.size()) > limit) return TextCheck::TooLong;
    return TextCheck::Ok;
}

size_t AnsiLength(std::string_view utf8)
{
    return ToAnsi(utf8).size();
}

}  // namespace ui
