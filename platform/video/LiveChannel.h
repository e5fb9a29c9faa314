#pragma once
// The live-video network library: one stream of a terminal's camera per channel, over the protocol
// of LiveProtocol.h (the terminal's password is proved, never sent).
//
//   video::LiveHandle h = 0;
//   int rc = video::OpenChannel("127.0.0.10", 5000, user, password, callback, windowNumber, &h);
//   ...                                  // blocks arrive through callback on the channel's thread
//   video::CloseChannel(h);              // no callback runs once this returns
//
// Threads. Each open channel has one reader thread, which calls the stream callback for every whole
// block, in order. OpenChannel blocks the caller until the terminal has accepted the account (or
// failed); CloseChannel stops and joins the reader. Any thread may call either, except the stream
// callback itself, which must not close its own channel. A stream that ends by itself (the
// terminal hung up, stopped sending, or sent a block past the cap) stays open for CloseChannel.
#include <cstdint>
#include <functional>

namespace video {

using LiveHandle = uint64_t;  // 0: no channel

// block: the 12-byte _stStreamBlock header followed by its payload; length: 12 + payload length
// (checked against the header and the cap before the call); userValue: as given to OpenChannel;
// a and b: passed through to the player (always 0 here).
using StreamCallback = std::function<void(const uint8_t* block, uint32_t length, int userValue, int a, int b)>;

// 0 (video::live::LIVE_OK) once the terminal accepted the account and the stream runs: *handle is
// set. Otherwise the failure (105 cannot connect, 106 wrong account, 500 no answer in time, 85 not
// a live-video peer, 2 bad arguments, an empty address among them) and *handle is left alone.
int OpenChannel(const char* ip, int port, const char* user, const char* password, StreamCallback callback,
                int userValue, LiveHandle* handle);
// Accepts 0 and handles already closed.
void CloseChannel(LiveHandle handle);

// What a channel has seen (tests): whole blocks delivered, and why its stream ended.
struct ChannelStats {
    uint64_t blocks = 0;
    uint64_t bytes = 0;
    bool ended = false;      // the reader has stopped
    bool oversized = false;  // ... because a block announced more than the cap
    bool timedOut = false;   // ... because nothing arrived within the read time-out
};
ChannelStats GetChannelStats(LiveHandle handle);
int OpenChannels();

// Time limits in milliseconds (tests shorten them): the connection, each answer of the opening,
// the silence after which a stream counts as dead, and the time a started block may take.
struct LiveTimeouts {
    int connectMs = 2000;
    int answerMs = 3000;
    int idleMs = 10000;
    int blockMs = 5000;
};
void SetLiveTimeouts(const LiveTimeouts& timeouts);
LiveTimeouts GetLiveTimeouts();

}  // namespace video
