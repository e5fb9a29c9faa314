#pragma once
// Text encodings of the platform. In memory, on screen and towards the terminal library texts are in
// code page 936 ("ANSI", double-byte for Chinese); databases and language files hold UTF-8.
// A character with no CP936 form becomes '?'. Byte limits count CP936 bytes and never split a
// double-byte character.
#include <cstddef>
#include <string>
#include <string_view>

// Whole-string conversions.
std::string ToUtf8(std::string_view ansi);
std::string ToAnsi(std::string_view utf8);

// In-place conversions of a string.
void AnsiToUTF8(std::string& text);
void UTF8ToAnsi(std::string& text);

// A lead byte of a CP936 double-byte character.
inline bool IsAnsiLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length of the longest prefix of an ANSI text that fits maxBytes without splitting a double-byte
// character.
size_t AnsiPrefixLength(std::string_view ansi, size_t maxBytes);

// Length of the longest prefix of a UTF-8 text that fits maxBytes without splitting a character.
size_t Utf8PrefixLength(std::string_view utf8, size_t maxBytes);

// A text that names a folder (or a file), `folder` as the text holds it, made to fit maxBytes and, where
// maxUtf8 is not 0, maxUtf8 bytes in UTF-8: whole when it fits; else the folder at its last place in the
// text loses its front, "..." and as much of its end as fits taking its place, in whole characters, so
// that the words around it stay and the folder can still be found. Given back whole when the folder is
// not in it or its words alone do not fit (a field then cuts it at its end).
std::string FitFolderText(const std::string& text, const std::string& folder, size_t maxBytes, size_t maxUtf8 = 0);

// Writes text into a fixed field of `bound` bytes: at most bound - 1 bytes, cut at a character
// boundary (isUtf8 chooses which encoding's boundaries), zero-terminated, the rest of the field zeroed.
void CopyToField(char* field, size_t bound, std::string_view text, bool isUtf8 = false);

// Reads a zero-terminated text from a fixed field of `bound` bytes (never reads past the field).
std::string FieldText(const char* field, size_t bound);

// Converts a fixed field in place (ANSI -> UTF-8 or back), bounded by the field's size.
void FieldToUTF8(char* field, size_t bound);
void FieldFromUTF8(char* field, size_t bound);

// The length check that keeps a text small enough for its UTF-8 form to fit a record field:
// an ANSI text with any double-byte character may hold maxDoubleByte bytes, a plain one maxPlain.
// Returns true when acceptable. (The store's CheckTextLength adds the system-log row.)
bool TextLengthAcceptable(const char* text, int maxPlain, int maxDoubleByte, bool refuseEmpty);

// Size of the photo and template buffer of ReadFileToBuffer.
constexpr int kFileBufferSize = 0x80000;

// Reads a whole file into a buffer of kFileBufferSize bytes. Returns its size; 0 when it cannot be
// opened (or is empty); kFileBufferSize, without reading, when it is that large or larger.
int ReadFileToBuffer(const char* path, char* buffer);
