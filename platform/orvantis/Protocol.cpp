#include "platform/orvantis/Protocol.h"

#include <arpa/inet.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/crypto/LibCrypto.h"

namespace orv::proto {

namespace {

struct TypeNameEntry {
    uint16_t type;
    const char* name;
};
constexpr TypeNameEntry kTypeNames[] = {
    {HELLO, "HELLO"}, {HEARTBEAT, "HEARTBEAT"}, {EVENT, "EVENT"}, {SEARCH_DATA, "SEARCH_DATA"},
    {REC_FILE_LIST, "REC_FILE_LIST"}, {REC_FRAME, "REC_FRAME"}, {BYE, "BYE"},
    {ADD_PERSON, "ADD_PERSON"}, {EDIT_PERSON, "EDIT_PERSON"}, {DEL_PERSON, "DEL_PERSON"},
    {BATCH_DEL_PERSON, "BATCH_DEL_PERSON"}, {IMPORT_REQ_COUNT, "IMPORT_REQ_COUNT"},
    {IMPORT_BATCH, "IMPORT_BATCH"}, {IMPORT_END, "IMPORT_END"}, {IMPORT_PART, "IMPORT_PART"}, {SEARCH_ALL, "SEARCH_ALL"},
    {READ_DATA_ITEM, "READ_DATA_ITEM"}, {SEARCH_REC_FILE, "SEARCH_REC_FILE"},
    {PLAYBACK_BY_TIME, "PLAYBACK_BY_TIME"}, {PLAYBACK_CONTROL, "PLAYBACK_CONTROL"},
    {PLAYBACK_STOP, "PLAYBACK_STOP"}, {LOGON, "LOGON"}, {LOGOFF, "LOGOFF"},
    {GET_CONFIG, "GET_CONFIG"}, {SET_CONFIG, "SET_CONFIG"}, {UPGRADE_BEGIN, "UPGRADE_BEGIN"},
    {UPGRADE_DATA, "UPGRADE_DATA"}, {UPGRADE_END, "UPGRADE_END"}, {UPGRADE_MSG, "UPGRADE_MSG"},
    {CHALLENGE, "CHALLENGE"}, {PROBE, "PROBE"}, {ANSWER, "ANSWER"},
};

bool FillAddr(const std::string& ip, int port, sockaddr_in& a)
{
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (ip.empty()) {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) == 1;
}

int LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool WaitFd(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

}  // namespace

uint32_t MaxPayload(uint16_t type)
{
    constexpr uint32_t kSmall = 4096, kBlock = 64 * 1024 + 64, kPicture = 16u * 1024 * 1024 + 4096;
    switch (type) {
    case HEARTBEAT:
    case BYE:
        return 64;
    case HELLO:
    case CHALLENGE:
        return 1024;
    case EVENT:
    case ADD_PERSON:
    case EDIT_PERSON:
    case IMPORT_PART:
        return kPicture;
    case GET_CONFIG:
    case SET_CONFIG:
    case UPGRADE_DATA:
        return kBlock;
    case REC_FILE_LIST:
        return 1024 * 1024;
    case REC_FRAME:
        return 4 * 1024 * 1024;
    case SEARCH_DATA:
    case IMPORT_BATCH:
    case BATCH_DEL_PERSON:
        return kMaxPayload;
    default:
        return kSmall;
    }
}

namespace {

std::vector<uint8_t> Proof(const char* label, std::string_view password, const uint8_t* nonce, const uint8_t* bytes,
                           size_t n)
{
    std::string message(label);
    message.append(reinterpret_cast<const char*>(nonce), kNonceSize);
    message.append(reinterpret_cast<const char*>(bytes), n);
    std::vector<uint8_t> proof(kProofSize);
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    if (!crypto::HmacSha256(password.data(), int(password.size()), data, message.size(), proof.data()))
        proof.assign(kProofSize, 0);
    return proof;
}

}  // namespace

std::vector<uint8_t> HelloProof(std::string_view password, const uint8_t* nonce, const uint8_t* hello, size_t n)
{
    return Proof("OVT1-HELLO", password, nonce, hello, n);
}

std::vector<uint8_t> LogonProof(std::string_view password, const uint8_t* nonce, const uint8_t* logon, size_t n)
{
    return Proof("OVT1-LOGON", password, nonce, logon, n);
}

bool SameProof(const uint8_t* a, const uint8_t* b) { return crypto::SameBytes(a, b, kProofSize); }

std::vector<uint8_t> HelloRefusalAnswer(HelloRefusal why, std::string_view words)
{
    words = words.substr(0, kMaxRefusalWords);
    Builder b;
    b.I32(-1).U32(0).U8(why).U16(uint16_t(words.size())).Bytes(words.data(), words.size());
    return b.Take();
}

bool ParseHelloAnswer(const uint8_t* payload, size_t n, int32_t* result, HelloRefusal* why, std::string* words)
{
    Parser p(payload, n);
    *result = p.I32();
    p.U32();
    if (!p.Ok()) return false;
    *why = kRefusedAccount;
    words->clear();
    if (*result == 0 || p.Remaining() == 0) return true;
    const uint8_t reason = p.U8();
    const uint16_t length = p.U16();
    const uint8_t* text = p.Bytes(std::min<size_t>(length, kMaxRefusalWords));
    if (!text) return true;  // a refusal without whole words is still a refusal
    *why = reason == kRefusedOther ? kRefusedOther : kRefusedAccount;
    words->assign(reinterpret_cast<const char*>(text), std::min<size_t>(length, kMaxRefusalWords));
    return true;
}

bool RandomNonce(uint8_t* out) { return crypto::RandomBytes(out, int(kNonceSize)); }

std::string TypeName(uint16_t type)
{
    for (const auto& e : kTypeNames)
        if (e.type == type) return e.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", type);
    return buf;
}

uint16_t TypeFromName(std::string_view name)
{
    for (const auto& e : kTypeNames)
        if (name == e.name) return e.type;
    return 0;
}

std::vector<uint8_t> BuildFrame(uint16_t type, uint16_t flags, uint32_t seq, const uint8_t* payload, size_t n)
{
    std::vector<uint8_t> out(kHeaderSize + n);
    std::memcpy(out.data(), kMagic, 4);
    le::Put16(&out[4], type);
    le::Put16(&out[6], flags);
    le::Put32(&out[8], seq);
    le::Put32(&out[12], uint32_t(n));
    if (n) std::memcpy(&out[kHeaderSize], payload, n);
    return out;
}

HeaderCheck ParseHeader(const uint8_t* h, Frame& f, uint32_t* length)
{
    if (std::memcmp(h, kMagic, 4) != 0) return HeaderCheck::BadMagic;
    f.type = le::Get16(h + 4);
    f.flags = le::Get16(h + 6);
    f.seq = le::Get32(h + 8);
    *length = le::Get32(h + 12);
    if (*length > MaxPayload(f.type)) return HeaderCheck::TooLong;
    return HeaderCheck::Ok;
}

Builder& Builder::Bytes(const void* p, size_t n)
{
    if (n == 0) return *this;
    size_t o = Grow(n);
    std::memcpy(&b_[o], p, n);
    return *this;
}

Builder& Builder::Text(std::string_view s, size_t n)
{
    size_t o = Grow(n);
    size_t len = std::min(s.size(), n ? n - 1 : 0);
    std::memcpy(&b_[o], s.data(), len);
    return *this;
}

bool Parser::Need(size_t n)
{
    if (!ok_ || n > n_ - off_) {
        ok_ = false;
        return false;
    }
    return true;
}
uint8_t Parser::U8() { return Need(1) ? p_[off_++] : 0; }
uint16_t Parser::U16()
{
    if (!Need(2)) return 0;
    uint16_t v = le::Get16(p_ + off_);
    off_ += 2;
    return v;
}
uint32_t Parser::U32()
{
    if (!Need(4)) return 0;
    uint32_t v = le::Get32(p_ + off_);
    off_ += 4;
    return v;
}
uint64_t Parser::U64()
{
    if (!Need(8)) return 0;
    uint64_t v = le::Get64(p_ + off_);
    off_ += 8;
    return v;
}
const uint8_t* Parser::Bytes(size_t n)
{
    if (!Need(n)) return nullptr;
    const uint8_t* p = p_ + off_;
    off_ += n;
    return p;
}
std::string Parser::Text(size_t n)
{
    const uint8_t* p = Bytes(n);
    if (!p) return {};
    size_t len = 0;
    while (len < n && p[len]) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// ---- Link -----------------------------------------------------------------------------------------

namespace {
constexpr size_t kReadAhead = 4096;       // small frames and headers: one receive for several
constexpr size_t kGrowth = 64 * 1024;     // a payload grows by at least this much at a time
constexpr size_t kMaxGateHead = 1024;     // payload bytes a gate may see before deciding (within kReadAhead)
}

Link::Link(int fd) : fd_(fd), lastRecvMs_(NowMs()) {}

Link::Link(int fd, std::vector<uint8_t> readAhead) : fd_(fd), lastRecvMs_(NowMs())
{
    rend_ = readAhead.size();
    rbuf_ = std::move(readAhead);
}

Link::~Link()
{
    if (fd_ >= 0) ::close(fd_);
}

int Link::Release(std::vector<uint8_t>* readAhead)
{
    if (readAhead) readAhead->assign(rbuf_.begin() + ptrdiff_t(rpos_), rbuf_.begin() + ptrdiff_t(rend_));
    rpos_ = rend_ = 0;
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool Link::WriteAll(iovec* iov, int count) { return WriteWatched(iov, count, nullptr, nullptr) == SendResult::Sent; }

Link::SendResult Link::WriteWatched(iovec* iov, int count, const SendWatch* watch, bool* begun)
{
    // With a pause limit, a stall limit or a watch the send never blocks: while nothing more fits, it
    // looks how the peer takes what was sent (the unacknowledged bytes shrink as it does).
    const int pause = sendPauseMs_;
    const bool looks = pause > 0 || watch || stallMs_ > 0;
    const int lookMs = watch ? kSendLookMs : 250;
    int64_t moved = NowMs();
    int64_t owed = 0;  // when the peer was last seen working on a request it has whole
    size_t unacknowledged = looks ? Unacknowledged() : 0;
    while (count > 0) {
        if (watch && watch->stop && watch->stop()) return SendResult::Stopped;
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = size_t(count);
        ssize_t r = ::sendmsg(fd_, &m, MSG_NOSIGNAL | (looks ? MSG_DONTWAIT : 0));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && looks && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFd(fd_, POLLOUT, lookMs)) continue;
            const size_t left = Unacknowledged();
            if (left < unacknowledged) lastMovedMs_ = moved = NowMs();
            unacknowledged = left;
            const int64_t now = NowMs();
            if (Owes()) owed = now;
            // The limit is read each time: it grows while a request waits for a longer answer. Its time
            // runs only while the peer owes no answer to a request it has whole.
            const int64_t still = now - std::max(moved, owed);
            if (const int limit = StallLimit(watch); limit > 0 && still >= limit) {
                stalledForMs_ = still;
                stalledLimitMs_ = limit;
                return SendResult::Stalled;
            }
            if (pause > 0 && now - moved >= pause) {
                // Nothing of the send moved, and nothing came from the peer (received here, read or not),
                // for the pause: the figure told is the one decided by.
                const int64_t heard = SinceTcp(true);
                if (heard < 0 || heard >= pause) {
                    gaveUpAfterMs_ = heard < 0 ? now - moved : std::min(now - moved, heard);
                    return SendResult::Gone;
                }
            }
            continue;
        }
        if (r <= 0) return SendResult::Gone;
        sentBytes_ += uint64_t(r);
        lastMovedMs_ = moved = NowMs();
        if (begun) *begun = true;
        size_t n = size_t(r);
        while (count > 0 && n >= iov->iov_len) {
            n -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + n;
            iov->iov_len -= n;
        }
    }
    return SendResult::Sent;
}

Link::Place Link::Queue()
{
    std::lock_guard<std::mutex> lock(lineMu_);
    line_.push_back(nextTicket_);
    return Place(this, nextTicket_++);
}

void Link::Place::Leave()
{
    Link* link = std::exchange(link_, nullptr);
    if (!link) return;
    {
        std::lock_guard<std::mutex> lock(link->lineMu_);
        if (holds_) link->sending_ = false;
        else link->line_.erase(std::find(link->line_.begin(), link->line_.end(), ticket_));
    }
    link->lineCv_.notify_all();
}

Link::SendResult Link::TakeTurn(Place& place, const SendWatch* watch)
{
    std::unique_lock<std::mutex> lock(lineMu_);
    if (!TurnOf(place)) {
        // Sends ahead of this one (a heartbeat, an answer, requests made before it) hold the link or wait for
        // it: this one waits its turn while their bytes move, asking its stop, and gives up once nothing moved
        // on the link for its limit from when it began to wait (never before the send that holds the link
        // gives up), the time the peer works on a request it has whole not counted.
        const int64_t since = NowMs();
        int64_t owed = 0;
        while (!lineCv_.wait_for(lock, std::chrono::milliseconds(kSendLookMs), [&] { return TurnOf(place); })) {
            lock.unlock();
            SendResult given = SendResult::Sent;
            if (watch && watch->stop && watch->stop()) given = SendResult::Stopped;
            if (Owes()) owed = NowMs();
            const int limit = std::max(StallLimit(watch), holderStallMs_.load());
            const int64_t still = NowMs() - std::max<int64_t>({since, lastMovedMs_, owed});
            if (given == SendResult::Sent && limit > 0 && still >= limit) {
                stalledForMs_ = still;
                stalledLimitMs_ = limit;
                given = SendResult::Stalled;
            }
            if (given != SendResult::Sent) {
                place.Leave();
                return given;
            }
            lock.lock();
        }
    }
    if (lineEnded_) {
        lock.unlock();
        place.Leave();
        return SendResult::Gone;
    }
    line_.pop_front();
    sending_ = true;
    place.holds_ = true;
    holderStallMs_ = StallLimit(watch);
    return SendResult::Sent;
}

bool Link::SendRaw(const std::vector<uint8_t>& bytes)
{
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    Place place = Queue();
    if (TakeTurn(place, nullptr) != SendResult::Sent || !WriteAll(&iov, 1)) return false;
    lastSendMs_ = NowMs();
    return true;
}

Link::SendResult Link::SendHeartbeat()
{
    // A send under way (a large batch may take a while) shows the peer we are alive: the reader
    // does not wait behind it.
    Place place;
    {
        std::lock_guard<std::mutex> lock(lineMu_);
        if (sending_ || !line_.empty() || lineEnded_) return SendResult::Sent;
        sending_ = true;
        place = Place(this, nextTicket_++);
        place.holds_ = true;
    }
    holderStallMs_ = StallLimit(nullptr);
    uint8_t h[kHeaderSize] = {};
    std::memcpy(h, kMagic, 4);
    le::Put16(h + 4, HEARTBEAT);
    iovec iov{h, kHeaderSize};
    const SendResult r = WriteWatched(&iov, 1, nullptr, nullptr);
    if (r == SendResult::Sent) lastSendMs_ = NowMs();
    return r;
}

Link::SendResult Link::SendFrame(uint16_t type, uint16_t flags, uint32_t seq, std::initializer_list<Piece> pieces,
                                 const SendWatch* watch, bool* begun, uint64_t* owedEnd, Place* given)
{
    Place own;
    Place& place = given && *given ? *given : (own = Queue());
    const struct Leaves {
        Place& place;
        ~Leaves() { place.Leave(); }
    } leaves{place};
    constexpr size_t kMaxPieces = 8;
    if (begun) *begun = false;
    if (pieces.size() > kMaxPieces) return SendResult::Gone;
    uint64_t total = 0;
    for (const Piece& p : pieces) total += p.size;
    if (total > UINT32_MAX) return SendResult::Gone;
    uint8_t h[kHeaderSize];
    std::memcpy(h, kMagic, 4);
    le::Put16(h + 4, type);
    le::Put16(h + 6, flags);
    le::Put32(h + 8, seq);
    le::Put32(h + 12, uint32_t(total));
    iovec iov[kMaxPieces + 1];
    int n = 0;
    iov[n++] = {h, kHeaderSize};
    for (const Piece& p : pieces)
        if (p.size) iov[n++] = {const_cast<void*>(p.data), p.size};
    if (const SendResult turn = TakeTurn(place, watch); turn != SendResult::Sent) return turn;
    const SendResult r = WriteWatched(iov, n, watch, begun);
    if (r != SendResult::Sent) return r;
    lastSendMs_ = NowMs();
    if (owedEnd) {
        // Owed before the next send may look: it goes behind this one.
        *owedEnd = sentBytes_;
        std::lock_guard<std::mutex> owedLock(owedMu_);
        owed_.insert(*owedEnd);
    }
    return r;
}

uint64_t Link::Acknowledged() const
{
    // The count first: bytes written after it only make the figure smaller.
    const uint64_t sent = sentBytes_;
    const size_t unacknowledged = Unacknowledged();
    return sent > unacknowledged ? sent - unacknowledged : 0;
}

bool Link::Owes(uint64_t before) const
{
    uint64_t first;
    {
        std::lock_guard<std::mutex> lock(owedMu_);
        if (owed_.empty()) return false;
        first = *owed_.begin();
    }
    return first < before && first <= Acknowledged();
}

void Link::Settle(uint64_t end)
{
    std::lock_guard<std::mutex> lock(owedMu_);
    if (const auto it = owed_.find(end); it != owed_.end()) owed_.erase(it);
}

bool Link::SendPieces(uint16_t type, uint16_t flags, uint32_t seq, std::initializer_list<Piece> pieces)
{
    return SendFrame(type, flags, seq, pieces, nullptr, nullptr) == SendResult::Sent;
}

Link::SendResult Link::SendWatched(uint16_t type, uint16_t flags, uint32_t seq, std::initializer_list<Piece> pieces,
                                   const SendWatch& watch, bool* begun, uint64_t* owedEnd, Place* place)
{
    return SendFrame(type, flags, seq, pieces, &watch, begun, owedEnd, place);
}

bool Link::Send(uint16_t type, uint16_t flags, uint32_t seq, const std::vector<uint8_t>& payload)
{
    return SendPieces(type, flags, seq, {{payload.data(), payload.size()}});
}

size_t Link::ReceiveSome(uint8_t* p, size_t n, int64_t deadline)
{
    for (;;) {
        ssize_t r = ::recv(fd_, p, n, MSG_DONTWAIT);
        Received(r);
        if (r > 0) return size_t(r);
        if (r == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
        int64_t left = deadline - NowMs();
        if (left <= 0 || !WaitFd(fd_, POLLIN, int(std::min<int64_t>(left, INT32_MAX)))) return 0;
    }
}

size_t Link::ReceiveAll(uint8_t* p, size_t n, int64_t until, bool* gone)
{
    for (;;) {
        const int64_t left = until - NowMs();
        if (left <= 0) return 0;
        // One blocking receive gathers the whole range as it arrives, bounded by the socket's receive
        // time-out: the wait for the next frame's is kept while it ends before the deadline (a
        // receive that times out with nothing comes round again), so a stream of frames sets none.
        if (rcvTimeoutMs_ == 0 || rcvTimeoutMs_ > left + 10 || rcvTimeoutMs_ < std::min<int64_t>(left, 100))
            SetReceiveTimeout(left);
        const ssize_t r = ::recv(fd_, p, n, MSG_WAITALL);
        Received(r);
        if (r > 0) return size_t(r);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            *gone = true;
            return 0;
        }
        // A socket in non-blocking mode, or the time-out passed.
        const int64_t rest = until - NowMs();
        if (rest <= 0 || !WaitFd(fd_, POLLIN, int(std::min<int64_t>(rest, INT32_MAX)))) return 0;
    }
}

void Link::SetReceiveTimeout(int64_t ms)
{
    if (ms == rcvTimeoutMs_) return;
    const timeval tv{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    rcvTimeoutMs_ = ms;
}

bool Link::Fill(int64_t deadline)
{
    if (rpos_ == rend_) rpos_ = rend_ = 0;
    if (rbuf_.size() < kReadAhead) rbuf_.resize(kReadAhead);
    if (rend_ == rbuf_.size()) {
        std::memmove(rbuf_.data(), rbuf_.data() + rpos_, rend_ - rpos_);
        rend_ -= rpos_;
        rpos_ = 0;
    }
    size_t n = ReceiveSome(rbuf_.data() + rend_, rbuf_.size() - rend_, deadline);
    rend_ += n;
    return n > 0;
}

Link::ReadResult Link::Read(Frame& f, int timeoutMs, FrameGate* gate)
{
    if (rpos_ == rend_) {
        // One receive waits for the next frame, bounded by the socket's receive time-out (set only
        // when the wait differs from the last), so a frame costs no poll before it.
        rpos_ = rend_ = 0;
        if (rbuf_.size() < kReadAhead) rbuf_.resize(kReadAhead);
        const int64_t until = NowMs() + timeoutMs;
        if (timeoutMs != 0) SetReceiveTimeout(std::max(timeoutMs, 0));
        for (;;) {
            const ssize_t r = ::recv(fd_, rbuf_.data(), rbuf_.size(), timeoutMs == 0 ? MSG_DONTWAIT : 0);
            Received(r);
            if (r > 0) {
                rend_ = size_t(r);
                break;
            }
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return ReadResult::Closed;
            if (errno == EINTR) {
                // A signal: the receive waits again for what is left of the wait, not all of it.
                if (timeoutMs > 0) {
                    const int64_t left = until - NowMs();
                    if (left <= 0) return ReadResult::Timeout;
                    SetReceiveTimeout(left);
                }
                continue;
            }
            // The time-out passed, or the socket does not block: poll for what is left of the wait.
            const int64_t left = timeoutMs < 0 ? -1 : until - NowMs();
            if (timeoutMs == 0 || (timeoutMs > 0 && left <= 0)) return ReadResult::Timeout;
            if (!WaitFd(fd_, POLLIN, int(std::min<int64_t>(left, INT32_MAX)))) return ReadResult::Timeout;
        }
    }
    // From its first byte on, the whole frame must arrive within the frame deadline (or keep coming,
    // when the deadline counts from its last byte): a frame that does not is Late, whatever part of it
    // was on its way (its header, the head its gate looks at, its payload, or a payload read past).
    partial_ = {};
    int64_t deadline = NowMs() + frameMs_;
    // Receives more into the read-ahead; the read's end when nothing more came (its part noted).
    const auto more = [&](size_t header, uint32_t length) {
        if (Fill(deadline)) {
            Moved(deadline);
            return ReadResult::Ok;
        }
        if (NowMs() < deadline) return ReadResult::Closed;
        partial_ = {header, header == kHeaderSize ? rend_ - rpos_ : 0, length};
        return ReadResult::Late;
    };
    while (rend_ - rpos_ < kHeaderSize)
        if (const ReadResult r = more(rend_ - rpos_, 0); r != ReadResult::Ok) return r;
    uint32_t len = 0;
    if (ParseHeader(rbuf_.data() + rpos_, f, &len) != HeaderCheck::Ok) return ReadResult::Malformed;
    rpos_ += kHeaderSize;
    if (gate) {
        // The gate sees the header and the first bytes of the payload (they fit the read-ahead
        // buffer) before anything of the rest is kept; waiting for room, it holds the sender back.
        const size_t head = std::min<size_t>({len, gate->Head(f, len), kMaxGateHead});
        while (rend_ - rpos_ < head)
            if (const ReadResult r = more(kHeaderSize, len); r != ReadResult::Ok) return r;
        switch (gate->Admit(f, len, rbuf_.data() + rpos_, head)) {
        case Admission::Take: break;
        case Admission::Skip: {
            f.payload.clear();
            size_t got = 0;
            if (Discard(len, NowMs() + frameMs_, &got)) return ReadResult::Skipped;
            if (PeerGone()) return ReadResult::Closed;
            partial_ = {kHeaderSize, got, len};
            return ReadResult::Late;
        }
        case Admission::Malformed: return ReadResult::Malformed;
        case Admission::Closed: return ReadResult::Closed;
        }
        deadline = NowMs() + frameMs_;
    }
    size_t have = std::min<size_t>(len, rend_ - rpos_);
    f.payload.assign(rbuf_.begin() + ptrdiff_t(rpos_), rbuf_.begin() + ptrdiff_t(rpos_ + have));
    rpos_ += have;
    // The payload grows with what arrived (or into the room it already holds): a header alone
    // never costs its announced length, and the payload never holds more room than the frame
    // announced. The rest of the frame is received straight into it; with a gate, or a deadline from
    // the last byte, no receive waits longer than kArrivalTellMs, so that the gate hears how the frame
    // comes and a pause is told from bytes that keep coming (kArrivalTellMs is also the usual wait
    // between frames, so the socket's receive time-out stays as it is).
    while (have < len) {
        if (f.payload.size() == have) {
            const size_t size = std::min<size_t>(len, std::max({have * 2, kGrowth, f.payload.capacity()}));
            f.payload.reserve(size);
            f.payload.resize(size);
        }
        bool gone = false;
        const int64_t until = gate || fromLastByte_ ? std::min(deadline, NowMs() + kArrivalTellMs) : deadline;
        const size_t got = ReceiveAll(f.payload.data() + have, f.payload.size() - have, until, &gone);
        have += got;
        if (have == len) break;
        if (got > 0) Moved(deadline);
        partial_ = {kHeaderSize, have, len};
        if (gate && !gate->Arriving(f, have, len)) return ReadResult::Slow;
        if (gone) return ReadResult::Closed;
        if (NowMs() >= deadline) return ReadResult::Late;
    }
    return ReadResult::Ok;
}

bool Link::Discard(size_t n, int64_t deadline, size_t* got)
{
    const size_t buffered = std::min(n, rend_ - rpos_);
    rpos_ += buffered;
    *got = buffered;
    n -= buffered;
    // What is left is received a piece at a time into a buffer that is used for nothing else.
    uint8_t sink[64 * 1024];
    while (n > 0) {
        const size_t some = ReceiveSome(sink, std::min(n, sizeof sink), deadline);
        if (some == 0) return false;
        n -= some;
        *got += some;
    }
    return true;
}

void Link::Shutdown()
{
    ::shutdown(fd_, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(lineMu_);
        lineEnded_ = true;
    }
    lineCv_.notify_all();
}

size_t Link::Unacknowledged() const
{
    int n = 0;
    return ::ioctl(fd_, SIOCOUTQ, &n) == 0 && n > 0 ? size_t(n) : 0;
}

int64_t Link::SinceTcp(bool data) const
{
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_last_ack_recv) + sizeof info.tcpi_last_ack_recv)
        return -1;
    return data ? info.tcpi_last_data_recv : info.tcpi_last_ack_recv;
}

bool Link::Acknowledges(int ms) const
{
    const int64_t since = SinceTcp(false);
    return since >= 0 && since < ms;
}

bool Link::Hears(int ms) const
{
    const int64_t since = SinceTcp(true);
    return since >= 0 && since < ms;
}

bool Link::PeerGone() const
{
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

bool Link::Broken() const
{
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- sockets --------------------------------------------------------------------------------------

int Listen(const std::string& ip, int port, int* boundPort, const std::function<void(int)>& ready)
{
    sockaddr_in a;
    if (!FillAddr(ip, port, a)) {
        errno = EINVAL;
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (ready) ready(fd);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    if (boundPort) *boundPort = LocalPort(fd);
    return fd;
}

int Accept(int listenFd, int timeoutMs, std::string* peerIp)
{
    if (!WaitFd(listenFd, POLLIN, timeoutMs)) return -1;
    sockaddr_in a;
    socklen_t len = sizeof a;
    int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (peerIp) {
        char buf[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
        *peerIp = buf;
    }
    return fd;
}

int Connect(const std::string& ip, int port, int timeoutMs, const std::string& sourceIp,
            const std::function<bool()>& stop, const std::function<void(int)>& ready)
{
    sockaddr_in a;
    if (port <= 0 || port > 65535 || !FillAddr(ip, port, a) || ip.empty()) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (ready) ready(fd);
    if (!sourceIp.empty()) {
        sockaddr_in s;
        if (!FillAddr(sourceIp, 0, s) || ::bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0) {
            ::close(fd);
            return -1;
        }
    }
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    if (r != 0) {
        int err = 0;
        socklen_t len = sizeof err;
        bool ready = false;
        for (const int64_t until = NowMs() + timeoutMs; !ready;) {
            const int64_t left = until - NowMs();
            if (left <= 0 || (stop && stop())) break;
            ready = WaitFd(fd, POLLOUT, int(stop ? std::min<int64_t>(left, Link::kSendLookMs) : left));
        }
        if (!ready || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err) {
            ::close(fd);
            return -1;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int UdpSocket(const std::string& ip, int port, bool broadcast, int* boundPort)
{
    sockaddr_in a;
    if (!FillAddr(ip, port, a)) return -1;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (broadcast) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    if (boundPort) *boundPort = LocalPort(fd);
    return fd;
}

bool SendTo(int fd, const std::string& ip, int port, const std::vector<uint8_t>& bytes)
{
    sockaddr_in a;
    if (!FillAddr(ip, port, a) || ip.empty()) return false;
    return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           ssize_t(bytes.size());
}

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace orv::proto
