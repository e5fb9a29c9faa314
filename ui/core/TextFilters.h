#pragma once
// Filters of typed fields, run on every change of a field's text. Each takes out of the whole text the
// characters its field does not allow, wherever they stand (typed at the end, in the middle or
// pasted), or caps a number.
#include <cstdint>
#include <string>

namespace ui {

enum class TextFilter {
    None,
    Digits,         // 0-9 (numbers; with a ceiling, see ClampNumberText)
    DigitsAndDots,  // 0-9 and '.' (addresses, decimal numbers)
    Printable,      // bytes 0x15 to 0x7E (accounts, passwords: no double-byte character)
};

// The text with every character its filter does not allow taken out. Texts in the ANSI code page.
std::string FilterText(TextFilter filter, const std::string& text);

// A text whose decimal value is above max becomes max ("65535" for ports); any other stays.
std::string ClampNumberText(const std::string& text, uint32_t max);
constexpr uint32_t kMaxPort = 65535;

}  // namespace ui
