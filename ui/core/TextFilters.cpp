/*
 * Checks a typed text byte by byte and returns the text the field should hold, leaving the
 * argument unchanged.
 */
#include "ui/core/TextFilters.h"

namespace ui {

std::string FilterText(TextFilter filter, const std::string& text)
{
    if (filter == TextFilter::None) return text;
    std::string out;
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool digit = b >= '0' && b <= '9';
        bool keep = false;
        switch (filter) {
        case TextFilter::Digits: keep = digit; break;
        case TextFilter::DigitsAndDots: keep = digit || b == '.'; break;
        case TextFilter::Printable: keep = b >= 0x15 && b <= 0x7E; break;
        case TextFilter::None: keep = true; break;
        }
        if (keep) out += c;
    }
    return out;
}

std::string ClampNumberText(const std::string& text, uint32_t max)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + uint64_t(text[i] - '0');
        // Stopping at the first excess keeps v far from overflow, however long the text. With a
        // maximum of 65535, "70000" passes at 7000 and is replaced at its last digit.
        if (v > max) return std::to_string(max);
    }
    return text;
}

}  // namespace ui
