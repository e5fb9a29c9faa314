#pragma once
// The functions of OpenSSL's libcrypto the platform uses. The library is loaded when one of them is
// first called, not with the program: the start needs none of it, and loading it with the program
// took a few milliseconds of every start. Thread-safe. Without the library (the reason is logged
// once) each one fails.
#include <cstddef>

namespace crypto {

// HMAC-SHA256 of data with key into out (32 bytes); false on failure.
bool HmacSha256(const void* key, int keyBytes, const unsigned char* data, size_t bytes, unsigned char* out);
// PBKDF2-HMAC-SHA256 of the password into out (outBytes); false on failure.
bool Pbkdf2Sha256(const char* password, int passwordBytes, const unsigned char* salt, int saltBytes, int iterations,
                  unsigned char* out, int outBytes);
// SHA-256 of the pieces one after another (pieces[i].data, pieces[i].bytes) into out (32 bytes);
// false on failure.
struct Piece {
    const void* data;
    size_t bytes;
};
bool Sha256(const Piece* pieces, size_t count, unsigned char* out);
// Random bytes from the library's generator; false on failure.
bool RandomBytes(unsigned char* out, int bytes);
// The two buffers hold the same bytes, compared in a time that does not depend on them; false without
// the library.
bool SameBytes(const void* a, const void* b, size_t bytes);
// Base64 of bytes into out (4 * ((bytes + 2) / 3) characters and a terminator): the characters
// written, or -1.
int EncodeBase64(unsigned char* out, const unsigned char* in, int bytes);
// Base64 text decoded into out (3 bytes for each 4 characters, padding included): the bytes written,
// or -1.
int DecodeBase64(unsigned char* out, const unsigned char* in, int chars);

}  // namespace crypto
