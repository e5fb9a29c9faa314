#pragma once
// The checks of a typed text field, counted in CP936 bytes as the records that keep the text do:
// empty, too long (one limit for a plain text and a smaller one once any double-byte character is
// present), and characters that have no CP936 form (they would silently become '?').
#include <string>
#include <string_view>

namespace ui {

struct TextLimits {
    int maxBytes = 0;            // the plain limit; 0: none
    int maxDoubleByteBytes = 0;  // the limit once a double-byte character is present; 0: maxBytes
    bool refuseEmpty = true;
    bool refuseUnmappable = false;
};

enum class TextCheck { Ok, Empty, TooLong, Unmappable };

// Checks a field's UTF-8 text (as the widget holds it); ansi receives its CP936 form.
TextCheck CheckFieldText(std::string_view utf8, const TextLimits& limits, std::string* ansi = nullptr);

// The CP936 byte length of a UTF-8 text.
size_t AnsiLength(std::string_view utf8);

}  // namespace ui
