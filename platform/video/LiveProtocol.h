#pragma once
// The wire protocol of the live-video network library and its terminal side (the simulator's live
// stream server). One TCP connection per stream, to the terminal's live port (5000):
//
//   client -> HELLO      u32 magic | u16 version | u16 0 | user[32]                       40 bytes
//   server -> CHALLENGE  u32 magic | u16 version | u16 0 | nonce[32]                      40 bytes
//   client -> AUTH       u32 magic | proof[32]                                            36 bytes
//   server -> RESULT     u32 magic | i32 code (0: the stream follows; 106 wrong account)   8 bytes
//   server -> blocks     _stStreamBlock header (12 bytes) | payload (a JPEG frame), until either
//                        side closes
//
// The proof is HMAC-SHA256 keyed by the terminal account's password over the challenge's nonce and
// the HELLO bytes (the terminal link's proof, platform/orvantis/Protocol.h), so the password never
// travels. Every field is little-endian. A block announcing
// more than kMaxPayload bytes ends the stream (there is no way to find the next block).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace video::live {

constexpr uint32_t kMagic = 0x314C564B;  // "KVL1"
constexpr uint16_t kVersion = 1;
constexpr size_t kUserSize = 32;
constexpr size_t kNonceSize = 32;
constexpr size_t kProofSize = 32;
constexpr size_t kHelloSize = 8 + kUserSize;
constexpr size_t kChallengeSize = 8 + kNonceSize;
constexpr size_t kAuthSize = 4 + kProofSize;
constexpr size_t kResultSize = 8;
constexpr size_t kBlockHeaderSize = 12;
constexpr uint32_t kMaxPayload = 4u * 1024 * 1024;

// Results of the opening (RESULT code, and what OpenChannel returns).
enum LiveResult {
    LIVE_OK = 0,
    LIVE_ERROR = 2,            // bad arguments
    LIVE_MALFORMED = 85,       // the other side does not speak this protocol
    LIVE_CANNOT_CONNECT = 105,
    LIVE_WRONG_ACCOUNT = 106,
    LIVE_TIMEOUT = 500,
};

std::vector<uint8_t> Hello(std::string_view user);
std::vector<uint8_t> Challenge(const uint8_t* nonce);
// The proof of the password for a challenge's nonce and the HELLO that preceded it.
std::vector<uint8_t> Proof(std::string_view password, const uint8_t* nonce, const std::vector<uint8_t>& hello);
std::vector<uint8_t> Auth(const std::vector<uint8_t>& proof);
std::vector<uint8_t> Result(int32_t code);
// A block header: flags, marker, kind, payload length, frame number (the unread word).
void PutBlockHeader(uint8_t* out, uint16_t flags, uint8_t marker, uint8_t kind, uint32_t length, uint32_t number);

// Field readers of received messages; false when the magic or version is wrong.
bool ParseHello(const uint8_t* p, std::string* user);
bool ParseChallenge(const uint8_t* p, const uint8_t** nonce);
bool ParseAuth(const uint8_t* p, const uint8_t** proof);
bool ParseResult(const uint8_t* p, int32_t* code);
// Compares two proofs in constant time.
bool SameProof(const uint8_t* a, const uint8_t* b);
// kNonceSize fresh random bytes; false when the system has none to give.
bool RandomNonce(uint8_t* out);

// Socket helpers on a blocking descriptor. ReadExact waits at most timeoutMs for the whole range
// (a peer that sends slowly cannot hold it longer); both are false when the connection is gone.
enum class ReadStatus { Ok, Closed, Timeout };
ReadStatus ReadExact(int fd, void* out, size_t n, int timeoutMs);
bool WriteAll(int fd, const void* data, size_t n);

}  // namespace video::live
