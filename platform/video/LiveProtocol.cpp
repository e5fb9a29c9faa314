/*
 * Builds and parses the fixed-size messages of the opening, and moves exact byte counts over a
 * socket. The opening messages start with kMagic, and the hello and challenge also carry a
 * version; a block header has neither. The parsers see only a pointer and check no length, so a
 * full message must have been read first, as ReadExact ensures. Proofs and nonces are left to
 * orv::proto.
 */
#include "platform/video/LiveProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/Protocol.h"

namespace video::live {

namespace le = orv::le;

namespace {

// Zero-filled, so bytes a builder leaves unset go out as 0.
std::vector<uint8_t> Head(size_t size)
{
    std::vector<uint8_t> out(size, 0);
    le::Put32(out.data(), kMagic);
    return out;
}

// The steady clock keeps deadlines right when the system time is changed.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::vector<uint8_t> Hello(std::string_view user)
{
    std::vector<uint8_t> out = Head(kHelloSize);
    le::Put16(&out[4], kVersion);
    // Copies at most kUserSize - 1 bytes, leaving a zero after the name; ParseHello refuses a name
    // without one.
    std::memcpy(&out[8], user.data(), std::min(user.size(), kUserSize - 1));
    return out;
}

std::vector<uint8_t> Challenge(const uint8_t* nonce)
{
    std::vector<uint8_t> out = Head(kChallengeSize);
    le::Put16(&out[4], kVersion);
    std::memcpy(&out[8], nonce, kNonceSize);
    return out;
}

// The proof, the check and the nonce are those of the terminal link's opening: the same HMAC over
// the same kind of challenge.
static_assert(kNonceSize == orv::proto::kNonceSize && kProofSize == orv::proto::kProofSize);

std::vector<uint8_t> Proof(std::string_view password, const uint8_t* nonce, const std::vector<uint8_t>& hello)
{
    return orv::proto::HelloProof(password, nonce, hello.data(), hello.size());
}

std::vector<uint8_t> Auth(const std::vector<uint8_t>& proof)
{
    std::vector<uint8_t> out = Head(kAuthSize);
    std::memcpy(&out[4], proof.data(), std::min(proof.size(), kProofSize));
    return out;
}

std::vector<uint8_t> Result(int32_t code)
{
    std::vector<uint8_t> out = Head(kResultSize);
    // The cast keeps the bits, so -1 travels as FF FF FF FF and is read back as signed by
    // ParseResult.
    le::Put32(&out[4], uint32_t(code));
    return out;
}

// Fills 12 bytes at out. The length counts the payload alone and sits at offset 4, where the
// channel's reader looks for it.
void PutBlockHeader(uint8_t* out, uint16_t flags, uint8_t marker, uint8_t kind, uint32_t length, uint32_t number)
{
    le::Put16(out, flags);
    out[2] = marker;
    out[3] = kind;
    le::Put32(out + 4, length);
    le::Put32(out + 8, number);
}

bool ParseHello(const uint8_t* p, std::string* user)
{
    if (le::Get32(p) != kMagic || le::Get16(p + 4) != kVersion) return false;
    size_t n = 0;
    while (n < kUserSize && p[8 + n]) ++n;
    // No zero within the field means the name is unterminated; user is left untouched.
    if (n == kUserSize) return false;
    user->assign(reinterpret_cast<const char*>(p + 8), n);
    return true;
}

// On success nonce points into p, not at a copy, so it is valid only as long as that buffer.
bool ParseChallenge(const uint8_t* p, const uint8_t** nonce)
{
    if (le::Get32(p) != kMagic || le::Get16(p + 4) != kVersion) return false;
    *nonce = p + 8;
    return true;
}

bool ParseAuth(const uint8_t* p, const uint8_t** proof)
{
    // Only the magic is checked: the proof starts at offset 4, where the hello has its version.
    if (le::Get32(p) != kMagic) return false;
    *proof = p + 4;
    return true;
}

bool ParseResult(const uint8_t* p, int32_t* code)
{
    if (le::Get32(p) != kMagic) return false;
    *code = le::GetI32(p + 4);
    return true;
}

bool SameProof(const uint8_t* a, const uint8_t* b) { return orv::proto::SameProof(a, b); }

bool RandomNonce(uint8_t* out) { return orv::proto::RandomNonce(out); }

ReadStatus ReadExact(int fd, void* out, size_t n, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(out);
    // One deadline covers all n bytes: with 3000 ms, a first part arriving after 2000 leaves 1000
    // for the rest. A slow trickle therefore cannot extend the wait.
    const int64_t deadline = NowMs() + timeoutMs;
    size_t got = 0;
    while (got < n) {
        const int64_t left = deadline - NowMs();
        // Must come before poll, which takes a negative time as waiting forever.
        if (left <= 0) return ReadStatus::Timeout;
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return ReadStatus::Closed;
        if (r == 0) return ReadStatus::Timeout;
        const ssize_t k = ::recv(fd, p + got, n - got, 0);
        // A socket reported readable may still have nothing to give; the loop then waits again for
        // the time left.
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // 0 means the stream was ended, by the peer or by the shutdown in CloseChannel.
        if (k <= 0) return ReadStatus::Closed;
        got += size_t(k);
    }
    return ReadStatus::Ok;
}

bool WriteAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a broken connection into an error return; otherwise SIGPIPE would by
        // default end the process. send may take only part of the data, hence the loop.
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

}  // namespace video::live
