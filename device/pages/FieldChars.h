#pragma once
// The character sets of the terminal pop-ups' fields.
namespace devpages {

// Addresses: the digits and the dot.
inline bool IsAddressChar(char32_t c) { return (c >= '0' && c <= '9') || c == '.'; }
// Accounts and passwords of terminals: the byte values 21 to 126.
inline bool IsAccountChar(char32_t c) { return c >= 21 && c <= 126; }
// Ports.
inline bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace devpages
