#pragma once
// The wire protocol between the terminal library and the terminals, shared by the library and the
// terminal simulator. Every TCP message and UDP datagram is one frame:
//   "OVT1" | u16 type | u16 flags | u32 seq | u32 payload length | payload
// all integers little-endian. Responses start with an i32 result. A frame with a bad magic, a
// payload above its type's limit (MaxPayload), a truncated payload or one that does not arrive
// whole within the reader's frame deadline (or, where the deadline counts from the last byte, pauses
// longer) ends the connection. A reader may also refuse a frame
// by its header and the first bytes of its payload before it keeps anything of it (FrameGate):
// its bytes are then read past, and the connection goes on.
//
// A terminal's centre link starts with a challenge: the centre sends CHALLENGE (u32 protocol
// version, 32 random bytes), the terminal answers with HELLO, whose last 32 bytes are
// HelloProof(password of the centre account, the challenge, the HELLO bytes before the proof).
// A logon connection (the platform to a terminal's logon port) opens the same way, the other way
// round: the terminal sends CHALLENGE, the platform answers with LOGON, whose last 32 bytes are
// LogonProof(password of the terminal account, the challenge, the LOGON bytes before the proof).
// The two proofs carry different labels, so neither passes for the other, and each answers one
// fresh challenge only: a captured HELLO or LOGON is worth nothing on another connection. A
// terminal takes one LOGON per challenge; a refused one ends the connection. The password never
// travels, in the clear or hashed.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/uio.h>

#include "platform/orvantis/LittleEndian.h"

namespace orv::proto {

constexpr uint8_t kMagic[4] = {'O', 'V', 'T', '1'};
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kMaxPayload = 32u * 1024 * 1024;
constexpr uint16_t kFlagResponse = 1;
constexpr uint16_t kFlagAsync = 2;
constexpr uint32_t kProtocolVersion = 2;
constexpr int kFrameDeadlineMs = 30000;
// A reader with a gate tells it how a frame's payload comes at least this often (FrameGate::Arriving).
constexpr int kArrivalTellMs = 1000;

enum MsgType : uint16_t {
    HELLO = 0x0001,
    HEARTBEAT = 0x0002,
    EVENT = 0x0003,
    SEARCH_DATA = 0x0004,
    REC_FILE_LIST = 0x0005,
    REC_FRAME = 0x0006,
    BYE = 0x0007,
    CHALLENGE = 0x0008,
    ADD_PERSON = 0x0101,
    EDIT_PERSON = 0x0102,
    DEL_PERSON = 0x0103,
    BATCH_DEL_PERSON = 0x0104,
    IMPORT_REQ_COUNT = 0x0105,
    IMPORT_BATCH = 0x0106,
    IMPORT_END = 0x0107,
    IMPORT_PART = 0x0108,
    SEARCH_ALL = 0x0110,
    READ_DATA_ITEM = 0x0111,
    SEARCH_REC_FILE = 0x0120,
    PLAYBACK_BY_TIME = 0x0121,
    PLAYBACK_CONTROL = 0x0122,
    PLAYBACK_STOP = 0x0123,
    LOGON = 0x0201,
    LOGOFF = 0x0202,
    GET_CONFIG = 0x0203,
    SET_CONFIG = 0x0204,
    UPGRADE_BEGIN = 0x0205,
    UPGRADE_DATA = 0x0206,
    UPGRADE_END = 0x0207,
    UPGRADE_MSG = 0x0208,
    PROBE = 0x0301,
    ANSWER = 0x0302,
};

// The largest payload a frame of the type may announce (control frames are small; events, pages,
// persons and upgrade blocks may be large, up to kMaxPayload).
//
// A batch of a bulk import goes as its persons come: each as an IMPORT_PART (person[512] | u32 length |
// picture; no answer), then the IMPORT_BATCH request that closes it (u32 count: the persons of the batch,
// those sent as parts before it and those it carries itself after the count, in the same form) and is
// answered with the batch's result. A terminal keeps the parts of the batch open on a connection until
// its IMPORT_BATCH, and drops them when the connection ends first.
uint32_t MaxPayload(uint16_t type);
// The largest answer to a request: its result and what the request asks for (the largest: one
// result for each person of an import batch, or a parameter block).
constexpr uint32_t kMaxAnswerPayload = 128 * 1024;

// SEARCH_DATA: i32 type | u32 search id | u32 search word | u32 first index | u32 count | u32 length |
// the items. A person a terminal registered comes unasked, as a page of type 0 under search id 0:
// her 512-byte record and her picture, which may be of at most kMaxReportedPicture bytes.
constexpr size_t kSearchDataHead = 24;
constexpr uint32_t kMaxReportedPicture = 524287;
constexpr uint32_t kMaxReportPayload = uint32_t(kSearchDataHead) + 512 + kMaxReportedPicture;

// ---- the centre link's opening ---------------------------------------------------------------------
constexpr size_t kNonceSize = 32;
constexpr size_t kProofSize = 32;
constexpr size_t kChallengeSize = 4 + kNonceSize;
// HELLO: description[260] | u32 version | MAC[6] | u16 0 | user[32] | proof[32], and nothing after the
// proof (a longer HELLO is refused).
constexpr size_t kHelloUserOffset = 272;
constexpr size_t kHelloProvenSize = kHelloUserOffset + 32;
constexpr size_t kHelloSize = kHelloProvenSize + kProofSize;
// HMAC-SHA256 keyed by the password over "OVT1-HELLO", the challenge's nonce and the HELLO bytes
// that precede the proof.
std::vector<uint8_t> HelloProof(std::string_view password, const uint8_t* nonce, const uint8_t* hello, size_t n);
// The centre's answer to a HELLO: i32 result (0 taken, -1 refused) | u32 heartbeat seconds; a refusal
// goes on with why: u8 HelloRefusal | u16 length | that many bytes of words (ASCII, at most
// kMaxRefusalWords).
enum HelloRefusal : uint8_t {
    kRefusedAccount = 1,  // the HELLO did not prove the centre's terminal account
    kRefusedOther = 2,    // the terminal proved it, or was not checked, and is refused for what the words say
};
constexpr size_t kMaxRefusalWords = 200;
std::vector<uint8_t> HelloRefusalAnswer(HelloRefusal why, std::string_view words);
// Reads a HELLO answer: its result, and for a refusal why and its words (none from a centre that
// gives none: then kRefusedAccount and empty words). False when it is too short to be one.
bool ParseHelloAnswer(const uint8_t* payload, size_t n, int32_t* result, HelloRefusal* why, std::string* words);
// LOGON: user[32] | proof[32], nothing after the proof.
constexpr size_t kLogonProvenSize = 32;
constexpr size_t kLogonSize = kLogonProvenSize + kProofSize;
// HMAC-SHA256 keyed by the password over "OVT1-LOGON", the challenge's nonce and the LOGON bytes
// that precede the proof.
std::vector<uint8_t> LogonProof(std::string_view password, const uint8_t* nonce, const uint8_t* logon, size_t n);
// Compares two proofs in constant time.
bool SameProof(const uint8_t* a, const uint8_t* b);
// kNonceSize fresh random bytes; false when the system has none to give.
bool RandomNonce(uint8_t* out);

// Name of a message type for logs ("SET_CONFIG"), "0x....." for an unknown one.
std::string TypeName(uint16_t type);
// The message type of a log name, 0 when unknown.
uint16_t TypeFromName(std::string_view name);

// An allocator whose elements start uninitialised: a buffer that receives bytes is not zeroed
// first.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// Bytes received from the network.
using Bytes = std::vector<uint8_t, UninitAllocator<uint8_t>>;

struct Frame {
    uint16_t type = 0;
    uint16_t flags = 0;
    uint32_t seq = 0;
    Bytes payload;
};

// Serialises a frame.
std::vector<uint8_t> BuildFrame(uint16_t type, uint16_t flags, uint32_t seq, const uint8_t* payload, size_t n);
inline std::vector<uint8_t> BuildFrame(uint16_t type, uint16_t flags, uint32_t seq, const std::vector<uint8_t>& payload)
{
    return BuildFrame(type, flags, seq, payload.data(), payload.size());
}

enum class HeaderCheck { Ok, BadMagic, TooLong };
// Parses the 16-byte header; on Ok fills type, flags, seq and *length.
HeaderCheck ParseHeader(const uint8_t* header, Frame& f, uint32_t* length);

// Appends little-endian fields to a payload.
class Builder {
public:
    Builder& U8(uint8_t v) { b_.push_back(v); return *this; }
    Builder& U16(uint16_t v) { size_t o = Grow(2); le::Put16(&b_[o], v); return *this; }
    Builder& U32(uint32_t v) { size_t o = Grow(4); le::Put32(&b_[o], v); return *this; }
    Builder& I32(int32_t v) { return U32(uint32_t(v)); }
    Builder& U64(uint64_t v) { size_t o = Grow(8); le::Put64(&b_[o], v); return *this; }
    Builder& Bytes(const void* p, size_t n);
    // A NUL-padded text field of exactly n bytes (the text cut to n - 1 bytes).
    Builder& Text(std::string_view s, size_t n);
    Builder& Zeros(size_t n) { Grow(n); return *this; }
    std::vector<uint8_t>& Data() { return b_; }
    std::vector<uint8_t> Take() { return std::move(b_); }
    size_t Size() const { return b_.size(); }

private:
    size_t Grow(size_t n)
    {
        size_t o = b_.size();
        b_.resize(o + n, 0);
        return o;
    }
    std::vector<uint8_t> b_;
};

// Reads little-endian fields from a payload; every read checks the remaining length first. After
// a failed read Ok() is false and every further read yields zeros / nullptr.
class Parser {
public:
    Parser(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    template <class V>
    explicit Parser(const V& v) : p_(v.data()), n_(v.size()) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    uint64_t U64();
    // Pointer to the next n bytes, or nullptr when fewer remain.
    const uint8_t* Bytes(size_t n);
    // A text field of n bytes, up to its first NUL.
    std::string Text(size_t n);
    size_t Remaining() const { return ok_ ? n_ - off_ : 0; }
    bool Ok() const { return ok_; }

private:
    bool Need(size_t n);
    const uint8_t* p_;
    size_t n_;
    size_t off_ = 0;
    bool ok_ = true;
};

// ---- sockets --------------------------------------------------------------------------------------

// Milliseconds of a steady clock.
int64_t NowMs();

// Bytes of a frame's payload sent in place, without copying them into one buffer first.
struct Piece {
    const void* data;
    size_t size;
};

// What a reader does with a frame once its header and the first bytes of its payload came, before
// it keeps the rest: takes it, reads past it (a frame refused: nothing of it is kept), or ends the
// connection.
enum class Admission { Take, Skip, Malformed, Closed };

// Decides on the frames a Link reads (Link::Read). Admit may wait, for room for the frame: the
// sender is then held back by TCP's own flow control.
class FrameGate {
public:
    virtual ~FrameGate() = default;
    // How many bytes of the frame's payload Admit needs to see (it is shown at most its length, and
    // at most 1024).
    virtual size_t Head(const Frame& header, uint32_t length) = 0;
    virtual Admission Admit(const Frame& header, uint32_t length, const uint8_t* head, size_t n) = 0;
    // While the payload of a frame it took arrives: how much of it has come, told whenever a receive
    // returns and at least every kArrivalTellMs. False ends the read (Link::ReadResult::Slow).
    virtual bool Arriving(const Frame& header, size_t have, uint32_t length)
    {
        (void)header, (void)have, (void)length;
        return true;
    }
};

// A connected stream socket with whole-frame sends (thread-safe) and frame reads (one reader).
// Reads go through a small read-ahead buffer, so a frame's header and short frames cost one
// receive; the rest of a larger payload is received straight into the frame's buffer (not zeroed
// first) by blocking receives bounded by the frame deadline. Sends go one at a time, in the order
// they took their places in the link's line (first come, first sent: Place).
class Link {
public:
    // A place in the line of the link's sends, taken ahead of the send (Queue) or by the send itself. The
    // sends go in the order of their places; a place given up (its send made, stopped or given up, or
    // never made) lets the line move on. It does not outlive its link.
    class Place {
    public:
        Place() = default;
        Place(Place&& o) noexcept : link_(std::exchange(o.link_, nullptr)), ticket_(o.ticket_), holds_(o.holds_) {}
        Place& operator=(Place&& o) noexcept
        {
            if (this != &o) {
                Leave();
                link_ = std::exchange(o.link_, nullptr);
                ticket_ = o.ticket_;
                holds_ = o.holds_;
            }
            return *this;
        }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() { Leave(); }
        explicit operator bool() const { return link_ != nullptr; }
        // Gives the place up (the link, when its send holds it).
        void Leave();

    private:
        friend class Link;
        Place(Link* link, uint64_t ticket) : link_(link), ticket_(ticket) {}
        Link* link_ = nullptr;
        uint64_t ticket_ = 0;
        bool holds_ = false;  // its send has the link
    };
    // A place at the end of the line, for a send made later with it (SendWatched).
    Place Queue();
    explicit Link(int fd);
    // Takes over a descriptor together with bytes another Link already read ahead from it.
    Link(int fd, std::vector<uint8_t> readAhead);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    int Fd() const { return fd_; }
    // Sends one frame; false when the connection is gone.
    bool Send(uint16_t type, uint16_t flags, uint32_t seq, const std::vector<uint8_t>& payload);
    // What a watched send looks at besides the peer's silence (SetSendPause): stallMs, when not 0, gives
    // it up once none of its bytes moved (went into the socket, or were acknowledged by the peer's end)
    // for that long, whatever the peer sends meanwhile; stop, when set, is asked every kSendLookMs and
    // gives it up as soon as it says so.
    struct SendWatch {
        int stallMs = 0;
        std::function<bool()> stop;
    };
    enum class SendResult {
        Sent,     // every byte of the frame went into the socket
        Gone,     // the connection is gone (or the peer's silence gave the send up: SendGaveUpAfterMs)
        Stalled,  // none of its bytes moved for stallMs
        Stopped,  // stop said so
    };
    static constexpr int kSendLookMs = 100;
    // Like SendPieces, watched. *begun, when given, tells whether any byte of the frame went: a frame
    // given up after that has left the stream unusable (the caller ends the connection).
    // owedEnd, when given, makes the frame a request the peer owes an answer to once it is sent (Owes):
    // *owedEnd receives where it ends in the stream, for its Settle. place, when given, is the send's place
    // in the line (Queue), given up once the send returns; without, the send takes one at the end.
    SendResult SendWatched(uint16_t type, uint16_t flags, uint32_t seq, std::initializer_list<Piece> pieces,
                           const SendWatch& watch, bool* begun = nullptr, uint64_t* owedEnd = nullptr,
                           Place* place = nullptr);
    // The peer's own time. A request sent with an owedEnd is owed from when its last byte went into the
    // socket until Settle(its end) (answered, or given up). While the peer has the whole of an owed request
    // (its end acknowledged it) it works for the platform: nothing that waits behind that work counts
    // against the peer, so no send's stall limit runs then, nor the wait for a turn in the line, nor (asked
    // with before: of the owed requests that end before it) a later request's answer time. Each owed request is
    // bounded by its own answer time, so what waits behind it is bounded by the answer times before it.
    bool Owes(uint64_t before = UINT64_MAX) const;
    void Settle(uint64_t end);
    // Bytes of the stream the peer's end acknowledged (at most: a send under way may make it look fewer).
    uint64_t Acknowledged() const;
    // When bytes of a send last moved (went into the socket or were acknowledged), as the sends saw them
    // (a send under way too); 0 before any send.
    int64_t LastMovedMs() const { return lastMovedMs_; }
    // The link's answer time: every send on it (a request, an answer, a heartbeat, SendRaw) gives up,
    // Stalled, once nothing of it moved for ms, whatever the peer sends meanwhile; a send's wait for its
    // turn (its place in the line) gives up so once nothing moved on the link for ms from when it began to
    // wait, and never before the send that holds the link would. A watch's own stallMs, when longer, is its
    // send's limit. 0 (the default): no limit but the watch's. Any thread may change it.
    void SetSendStall(int ms) { stallMs_ = ms; }
    // For how long nothing had moved when the last send given up Stalled was given up, and the limit it
    // was given up by.
    int64_t StalledForMs() const { return stalledForMs_; }
    int StalledLimitMs() const { return stalledLimitMs_; }
    // Sends one frame whose payload is the pieces back to back (header and pieces in one write).
    bool SendPieces(uint16_t type, uint16_t flags, uint32_t seq, std::initializer_list<Piece> pieces);
    bool SendRaw(const std::vector<uint8_t>& bytes);
    // Sends a heartbeat unless another send holds the link or waits for it (then at once Sent: the bytes of
    // that send show the peer we are there).
    SendResult SendHeartbeat();
    enum class ReadResult { Ok, Closed, Timeout, Malformed, Skipped, Slow, Late };
    // Waits up to timeoutMs for the start of a frame (-1: no limit), then reads it whole: the rest
    // of the frame (its header, the payload the gate looks at, the payload, or one read past) must
    // arrive within the frame deadline, else Late; Closed when the connection ended. The payload grows as its bytes arrive, never ahead of them by more
    // than it already holds. With a gate, the gate decides on the frame before its payload is kept:
    // Skipped when it refused it (its bytes were read past and f holds its header only); the frame
    // deadline starts again once the gate has let it in, and the gate hears how the payload comes
    // (Slow when it ends the read there).
    ReadResult Read(Frame& f, int timeoutMs, FrameGate* gate = nullptr);
    // What had come of the frame a Read ended with Late or Slow: bytes of its header (all kHeaderSize
    // once it was whole), and then of its payload, and the length the header announced.
    struct Partial {
        size_t header = 0;
        size_t payload = 0;
        uint32_t length = 0;
    };
    Partial LastPartial() const { return partial_; }
    // Shuts the socket down both ways (wakes a blocked reader) and ends the line: a send waiting for its
    // turn, and any made later, is Gone at once. The descriptor stays until destruction.
    void Shutdown();
    // True when the peer has closed its side or the connection failed (unread data may remain).
    bool PeerGone() const;
    // True when the connection was reset or failed: nothing sent reaches the peer any more (unread
    // data may remain).
    bool Broken() const;
    // True when bytes already received wait to be read (the next Read returns without waiting).
    bool Buffered() const { return rpos_ < rend_; }
    // How long one frame may take to arrive once its first byte came (default kFrameDeadlineMs); with
    // fromLastByte, how long it may pause instead: it comes as slowly as its line brings it, as long
    // as some of it comes every ms.
    void SetFrameDeadline(int ms, bool fromLastByte = false)
    {
        frameMs_ = ms;
        fromLastByte_ = fromLastByte;
    }
    int FrameDeadline() const { return frameMs_; }
    // A send gives up (false, as for a connection gone) once the peer has taken nothing of it, and sent
    // nothing, for ms: a peer that is gone never holds a sender for longer. However slowly its line takes
    // the bytes, a send goes on while they move, and while the peer is heard (its heartbeat, sent while
    // it is busy). 0 (the default): a send waits as long as it takes.
    void SetSendPause(int ms) { sendPauseMs_ = ms; }
    // How long nothing moved either way before a send gave up so (0: none did): the figures the rule
    // decided by, the send's own bytes and the last byte that came from the peer (here, read or not).
    int64_t SendGaveUpAfterMs() const { return gaveUpAfterMs_; }
    int64_t LastSendMs() const { return lastSendMs_; }
    // When the last byte came from the peer (or the link was made): a frame's bytes count as they come.
    int64_t LastRecvMs() const { return lastRecvMs_; }
    // Bytes sent that the peer's end has not acknowledged yet (TCP's send queue).
    size_t Unacknowledged() const;
    // Whether the peer's end acknowledged anything sent to it within the last ms (its system answers for
    // the connection, however busy its program is). False when that cannot be told.
    bool Acknowledges(int ms) const;
    // Whether any byte came from the peer within the last ms, read or not yet. False when that cannot be
    // told.
    bool Hears(int ms) const;
    // Gives the descriptor up (this Link no longer closes it) with the bytes read ahead of the
    // frames returned so far; for handing a connection to a new owner.
    int Release(std::vector<uint8_t>* readAhead);

private:
    // Receives once into p (up to n bytes) before the deadline; 0 when the connection is gone or
    // the deadline passed.
    size_t ReceiveSome(uint8_t* p, size_t n, int64_t deadline);
    // Receives into p until n bytes came or the time `until` passed; how many came (*gone set when
    // the connection is gone).
    size_t ReceiveAll(uint8_t* p, size_t n, int64_t until, bool* gone);
    // Receives once into the read-ahead buffer; false when the connection is gone or the deadline passed.
    bool Fill(int64_t deadline);
    // Reads past n bytes of payload (those read ahead first); false when they did not come in time.
    // *got: how many came.
    bool Discard(size_t n, int64_t deadline, size_t* got);
    bool WriteAll(iovec* iov, int count);
    // WriteAll under a watch (nullptr: none).
    SendResult WriteWatched(iovec* iov, int count, const SendWatch* watch, bool* begun);
    // The stall limit of a send under the watch (0: none).
    int StallLimit(const SendWatch* watch) const
    {
        return std::max(watch ? watch->stallMs : 0, stallMs_.load());
    }
    // Waits for the place's turn in the line for a send under the watch: Sent once its send holds the link,
    // else why it gave up the wait (the place is left then).
    SendResult TakeTurn(Place& place, const SendWatch* watch);
    // Whether the place's send may have the link now (under lineMu_).
    bool TurnOf(const Place& place) const { return lineEnded_ || (!sending_ && line_.front() == place.ticket_); }
    // Sends the frame of header h and the pieces in the place's turn (none: a place at the end).
    SendResult SendFrame(uint16_t type, uint16_t flags, uint32_t seq, std::initializer_list<Piece> pieces,
                         const SendWatch* watch, bool* begun, uint64_t* owedEnd = nullptr, Place* place = nullptr);
    // Sets the socket's receive time-out (0: none) unless it is set so already.
    void SetReceiveTimeout(int64_t ms);
    // Milliseconds since the last acknowledgement (ack) or data byte (data) came from the peer, as TCP
    // counts them; -1 when the system does not tell.
    int64_t SinceTcp(bool data) const;
    // The receive's bytes came now (n > 0).
    void Received(ssize_t n)
    {
        if (n > 0) lastRecvMs_ = NowMs();
    }
    // The deadline of a frame that some bytes of came now (when it counts from the last byte).
    void Moved(int64_t& deadline) const
    {
        if (fromLastByte_) deadline = NowMs() + frameMs_;
    }
    int fd_;
    int frameMs_ = kFrameDeadlineMs;
    bool fromLastByte_ = false;
    int sendPauseMs_ = 0;
    std::atomic<int64_t> gaveUpAfterMs_{0};
    std::atomic<int64_t> lastRecvMs_;
    std::vector<uint8_t> rbuf_;   // read-ahead: bytes [rpos_, rend_) are received but not used
    size_t rpos_ = 0, rend_ = 0;
    int64_t rcvTimeoutMs_ = 0;    // the socket's receive time-out as last set (0: none)
    // The line of sends: the places waiting, in the order taken, and whether a send holds the link.
    std::mutex lineMu_;
    std::condition_variable lineCv_;
    std::deque<uint64_t> line_;
    uint64_t nextTicket_ = 0;
    bool sending_ = false;
    bool lineEnded_ = false;  // Shutdown
    std::atomic<int64_t> lastSendMs_{0};
    std::atomic<int64_t> lastMovedMs_{0};
    std::atomic<int> stallMs_{0};
    std::atomic<int> holderStallMs_{0};  // the stall limit of the send that holds the link
    std::atomic<int64_t> stalledForMs_{0};
    std::atomic<uint64_t> sentBytes_{0};  // of the stream, written by the send that holds the link
    mutable std::mutex owedMu_;
    std::multiset<uint64_t> owed_;        // the ends of the requests the peer owes an answer to
    std::atomic<int> stalledLimitMs_{0};
    Partial partial_;  // of the frame the last Read gave up
};

// TCP listening socket on ip:port (port 0: any); -1 on failure, with errno telling why (EINVAL: not an
// IPv4 address). *boundPort receives the port. ready, when given, is handed the new socket before it
// binds (options its connections take from the start).
int Listen(const std::string& ip, int port, int* boundPort, const std::function<void(int)>& ready = {});
// Accepts with a time-out; -1 when none arrived (or on error).
int Accept(int listenFd, int timeoutMs, std::string* peerIp = nullptr);
// TCP connection to ip:port within timeoutMs, from sourceIp when not empty; -1 on failure, or once
// stop (when given, asked every Link::kSendLookMs) says so. ready, when given, is handed the new socket
// before it binds and connects.
int Connect(const std::string& ip, int port, int timeoutMs, const std::string& sourceIp = {},
            const std::function<bool()>& stop = {}, const std::function<void(int)>& ready = {});
// UDP socket bound to ip:port (port 0: any); -1 on failure.
int UdpSocket(const std::string& ip, int port, bool broadcast, int* boundPort = nullptr);
bool SendTo(int fd, const std::string& ip, int port, const std::vector<uint8_t>& bytes);

// CRC-32 (IEEE) of a byte range, continuing from crc (0 to start).
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0);

}  // namespace orv::proto
