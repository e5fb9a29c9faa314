/*
 * Turns a password into one self-describing text and checks a typed password against such a text.
 * Hashing draws a random salt, derives a key and joins prefix, iteration count, salt and key with
 * dollar signs. Checking takes that text apart again, repeats the derivation with the count and
 * salt found in it, and compares the keys; a text without the prefix is compared directly. No
 * state is kept between calls.
 */
#include "store/Password.h"

#include <cstdlib>
#include <vector>

#include "platform/crypto/LibCrypto.h"
#include "platform/win/Log.h"

namespace store {

namespace {

constexpr std::string_view kPrefix = "pbkdf2-sha256$";
// About 150 ms a hash on the build machine (bench_accounts); stored hashes carry their own count.
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Upper bound for a count read from stored text: it limits the time one check can take and keeps
// the later cast from long to int lossless.
constexpr long kMaxIterations = 10000000;

std::string Base64(const unsigned char* data, int size)
{
    // Four characters for each started group of three bytes, plus one spare that the resize drops:
    // 16 bytes give 24 characters, 32 give 44.
    std::string out(static_cast<size_t>(4 * ((size + 2) / 3)) + 1, '\0');
    const int n = crypto::EncodeBase64(reinterpret_cast<unsigned char*>(out.data()), data, size);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

bool FromBase64(std::string_view text, std::vector<unsigned char>& out)
{
    if (text.empty() || text.size() % 4 != 0) return false;
    out.assign(text.size() / 4 * 3, 0);
    int n = crypto::DecodeBase64(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    // The decoded count includes the padding positions, so they are taken off: 24 characters
    // ending in "==" decode to 18 bytes, less 2 is the 16-byte salt.
    size_t pad = 0;
    if (text.back() == '=') ++pad;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return true;
}

bool Derive(std::string_view plain, const unsigned char* salt, int saltSize, int iterations, unsigned char* out, int outSize)
{
    return crypto::Pbkdf2Sha256(plain.data(), static_cast<int>(plain.size()), salt, saltSize, iterations, out, outSize);
}

}  // namespace

std::string HashPassword(std::string_view plain)
{
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (!crypto::RandomBytes(salt, sizeof(salt)) || !Derive(plain, salt, sizeof(salt), kIterations, hash, sizeof(hash))) {
        plat::Log("password: no hash could be made (the crypto library failed)");
        return {};
    }
    return std::string(kPrefix) + std::to_string(kIterations) + "$" + Base64(salt, sizeof(salt)) + "$" +
           Base64(hash, sizeof(hash));
}

bool IsPasswordHash(std::string_view stored) { return stored.substr(0, kPrefix.size()) == kPrefix; }

bool VerifyPassword(std::string_view plain, std::string_view stored)
{
    if (!IsPasswordHash(stored)) {
        // An older store kept the password itself. Compare without an early exit on content.
        unsigned char diff = plain.size() == stored.size() ? 0 : 1;
        for (size_t i = 0; i < plain.size(); ++i) diff |= static_cast<unsigned char>(plain[i] ^ (i < stored.size() ? stored[i] : 0));
        return diff == 0;
    }
    std::string_view rest = stored.substr(kPrefix.size());
    // For "600000$", a 24-character salt, "$" and the hash, d1 is 6 and d2 is 31.
    size_t d1 = rest.find('$');
    if (d1 == std::string_view::npos) return false;
    size_t d2 = rest.find('$', d1 + 1);
    if (d2 == std::string_view::npos) return false;
    std::string iterText(rest.substr(0, d1));
    char* end = nullptr;
    long iterations = std::strtol(iterText.c_str(), &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX and fails the upper bound;
    // trailing characters, as in "600x", leave end short of the terminator.
    if (iterText.empty() || *end != '\0' || iterations < 1 || iterations > kMaxIterations) return false;
    std::vector<unsigned char> salt, expected;
    if (!FromBase64(rest.substr(d1 + 1, d2 - d1 - 1), salt) || !FromBase64(rest.substr(d2 + 1), expected)) return false;
    // The stored hash's own length decides how many bytes are derived, so both buffers compared
    // below have equal size.
    if (expected.empty() || expected.size() > 64) return false;
    std::vector<unsigned char> actual(expected.size());
    if (!Derive(plain, salt.data(), static_cast<int>(salt.size()), static_cast<int>(iterations), actual.data(),
                static_cast<int>(actual.size())))
        return false;
    return crypto::SameBytes(actual.data(), expected.data(), expected.size());
}

}  // namespace store
