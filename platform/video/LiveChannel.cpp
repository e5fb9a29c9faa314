/*
 * Runs live streams: the caller's thread connects and goes through the opening, then a reader
 * thread per channel hands whole blocks to the callback. The handle map and the reader each hold a
 * reference to the channel, so it lives until both have let go. gMu guards the map, the handle
 * counter and the time limits, while a channel's own mu guards its stats; the two are never held
 * together. Closing takes the channel out of the map first, then wakes the reader and waits for
 * it.
 */
#include "platform/video/LiveChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/Protocol.h"
#include "platform/video/LiveProtocol.h"

namespace video {

using namespace live;

namespace {

struct Channel {
    ~Channel()
    {
        // The last owner may be the reader itself (a channel closed from its own callback) or the
        // exit-time destruction of a channel nobody closed.
        if (reader.joinable()) {
            ::shutdown(fd, SHUT_RDWR);
            // A thread cannot join itself (std::thread::join would throw), so the reader lets go
            // of its own handle instead.
            if (reader.get_id() == std::this_thread::get_id()) reader.detach();
            else reader.join();
        }
        // The descriptor is closed only once no owner is left. Closing it earlier would let its
        // number go to another socket while the reader still waits on it.
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    StreamCallback callback;
    int userValue = 0;
    std::thread reader;
    std::mutex mu;
    ChannelStats stats;
};

std::mutex gMu;
std::map<LiveHandle, std::shared_ptr<Channel>> gChannels;
// Starts at 1 and only counts up, so 0 stays free to mean no channel and a closed handle finds
// nothing later.
LiveHandle gNextHandle = 1;
LiveTimeouts gTimeouts;

LiveTimeouts Timeouts()
{
    std::lock_guard<std::mutex> lock(gMu);
    return gTimeouts;
}

// The opening on a connected socket: LIVE_OK when the stream follows.
int Handshake(int fd, const std::string& user, const std::string& password, int answerMs)
{
    const std::vector<uint8_t> hello = Hello(user);
    if (!WriteAll(fd, hello.data(), hello.size())) return LIVE_CANNOT_CONNECT;
    uint8_t challenge[kChallengeSize];
    ReadStatus r = ReadExact(fd, challenge, sizeof challenge, answerMs);
    if (r != ReadStatus::Ok) return r == ReadStatus::Timeout ? LIVE_TIMEOUT : LIVE_CANNOT_CONNECT;
    // Points into challenge after parsing, so that buffer must outlive the call to Proof.
    const uint8_t* nonce = nullptr;
    if (!ParseChallenge(challenge, &nonce)) return LIVE_MALFORMED;
    // The proof covers the hello exactly as it was sent, which is why those bytes are kept until
    // here.
    const std::vector<uint8_t> auth = Auth(Proof(password, nonce, hello));
    if (!WriteAll(fd, auth.data(), auth.size())) return LIVE_CANNOT_CONNECT;
    uint8_t result[kResultSize];
    r = ReadExact(fd, result, sizeof result, answerMs);
    // A peer that hangs up after the proof, rather than answering, counts as having refused the
    // account.
    if (r != ReadStatus::Ok) return r == ReadStatus::Timeout ? LIVE_TIMEOUT : LIVE_WRONG_ACCOUNT;
    int32_t code = 0;
    if (!ParseResult(result, &code)) return LIVE_MALFORMED;
    // Positive codes pass through unchanged, 106 as 106; a negative one such as -7 becomes
    // LIVE_ERROR.
    return code == LIVE_OK ? LIVE_OK : (code > 0 ? code : LIVE_ERROR);
}

void ReadStream(const std::shared_ptr<Channel>& c, LiveTimeouts t)
{
    std::vector<uint8_t> block;
    for (;;) {
        uint8_t header[kBlockHeaderSize];
        ReadStatus r = ReadExact(c->fd, header, sizeof header, t.idleMs);
        if (r != ReadStatus::Ok) {
            std::lock_guard<std::mutex> lock(c->mu);
            c->stats.timedOut = r == ReadStatus::Timeout;
            break;
        }
        const uint32_t length = orv::le::Get32(header + 4);
        // Tested before the resize, so an announced length can never grow the buffer past the cap.
        // The stream ends here because the payload stays unread and the next header could not be
        // found.
        if (length > kMaxPayload) {
            std::lock_guard<std::mutex> lock(c->mu);
            c->stats.oversized = true;
            break;
        }
        // The buffer is reused, so the pointer a callback gets holds its block only during that
        // call. A length of 100 gives 112 bytes; a length of 0 gives the header alone.
        block.resize(kBlockHeaderSize + length);
        std::memcpy(block.data(), header, kBlockHeaderSize);
        r = ReadExact(c->fd, block.data() + kBlockHeaderSize, length, t.blockMs);
        if (r != ReadStatus::Ok) {
            std::lock_guard<std::mutex> lock(c->mu);
            c->stats.timedOut = r == ReadStatus::Timeout;
            break;
        }
        // Called without a lock, so a callback may ask for the stats; the current block is counted
        // only after it returns.
        c->callback(block.data(), uint32_t(block.size()), c->userValue, 0, 0);
        std::lock_guard<std::mutex> lock(c->mu);
        ++c->stats.blocks;
        c->stats.bytes += block.size();
    }
    std::lock_guard<std::mutex> lock(c->mu);
    c->stats.ended = true;
}

}  // namespace

int OpenChannel(const char* ip, int port, const char* user, const char* password, StreamCallback callback,
                int userValue, LiveHandle* handle)
{
    if (!ip || !*ip || !handle || !callback || port <= 0 || port > 65535) return LIVE_ERROR;
    const LiveTimeouts t = Timeouts();
    const int fd = orv::proto::Connect(ip, port, t.connectMs);
    if (fd < 0) return LIVE_CANNOT_CONNECT;
    const int rc = Handshake(fd, user ? user : "", password ? password : "", t.answerMs);
    // Until a Channel takes over the descriptor, this function has to close it on failure.
    if (rc != LIVE_OK) {
        ::close(fd);
        return rc;
    }
    auto c = std::make_shared<Channel>();
    c->fd = fd;
    c->callback = std::move(callback);
    c->userValue = userValue;
    // The thread's copy of c keeps the channel alive after it leaves the map, and its copy of t
    // fixes the limits for the whole stream.
    c->reader = std::thread([c, t] { ReadStream(c, t); });
    std::lock_guard<std::mutex> lock(gMu);
    const LiveHandle h = gNextHandle++;
    gChannels[h] = c;
    *handle = h;
    return LIVE_OK;
}

void CloseChannel(LiveHandle handle)
{
    // Removal under the lock lets only one caller get the channel, so it is joined once. The join
    // happens after gMu is released, since a running callback may itself need gMu.
    std::shared_ptr<Channel> c;
    {
        std::lock_guard<std::mutex> lock(gMu);
        auto it = gChannels.find(handle);
        if (it == gChannels.end()) return;
        c = std::move(it->second);
        gChannels.erase(it);
    }
    ::shutdown(c->fd, SHUT_RDWR);  // wakes the reader wherever it waits
    if (c->reader.get_id() == std::this_thread::get_id()) c->reader.detach();
    else if (c->reader.joinable()) c->reader.join();
}

ChannelStats GetChannelStats(LiveHandle handle)
{
    // The copied pointer keeps the channel valid if another thread closes it meanwhile. An unknown
    // handle gives all-zero stats.
    std::shared_ptr<Channel> c;
    {
        std::lock_guard<std::mutex> lock(gMu);
        auto it = gChannels.find(handle);
        if (it == gChannels.end()) return {};
        c = it->second;
    }
    std::lock_guard<std::mutex> lock(c->mu);
    return c->stats;
}

int OpenChannels()
{
    // Streams that ended by themselves still count until CloseChannel removes them.
    std::lock_guard<std::mutex> lock(gMu);
    return int(gChannels.size());
}

void SetLiveTimeouts(const LiveTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(gMu);
    gTimeouts = timeouts;
}

LiveTimeouts GetLiveTimeouts() { return Timeouts(); }

}  // namespace video
