// The digest the store keeps with each terminal event: SHA-256 of its pieces one after another,
// whatever their split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/LibCrypto.h"

namespace {

std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The high four bits go first: 0xBA gives "ba". Unsigned bytes keep the shifted index within 0
    // to 15.
    for (size_t i = 0; i < n; ++i) out += {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
    return out;
}

}  // namespace

TEST(Crypto, Sha256OfPiecesIsTheDigestOfTheirBytesInOrder)
{
    const std::string million(1000000, 'a');
    // Empty pieces add nothing, and no pieces at all give the digest of the empty message. The
    // split at 999,999 falls 63 bytes into a 64-byte block, so the last piece's single byte
    // completes it.
    struct Case {
        std::vector<crypto::Piece> pieces;
        const char* digest;
    } cases[] = {
        {{{"abc", 3}}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {{{"a", 1}, {nullptr, 0}, {"bc", 2}}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{{million.data(), 999999}, {million.data(), 1}}, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        unsigned char out[32];
        // A failure ends the test here, before the uninitialised buffer is read.
        ASSERT_TRUE(crypto::Sha256(c.pieces.data(), c.pieces.size(), out));
        EXPECT_EQ(Hex(out, sizeof out), c.digest);
    }
}
