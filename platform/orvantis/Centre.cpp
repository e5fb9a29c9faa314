// The centre listener: the terminals' connections to the platform.
//
// It is one thread that also carries every connection still in its opening
// (challenge sent, HELLO not yet whole): those cost a small buffer and no thread, are capped in
// number and must finish within hello_ms. Only a terminal that proved the centre account gets a
// session and its two threads. A session's queue of callbacks is bounded: while it is full the
// reader stops reading, so the terminal's own flow control holds the rest; a closed session's
// queued events are dropped (the terminal still holds them unconfirmed). An address whose proofs
// failed a few times in a short while is locked out for a while (ProofGate): its connections are
// closed before their challenge, so guessing the account's password from it is slowed to a few
// guesses a minute, and no other address is slowed by it. Guessing from many addresses at once is
// held to a budget of checked proofs for all of them, which addresses that proved the account
// before do not share. What connections that have not proved themselves cause in the log is
// bounded for all addresses together (BoundedLog).
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/orvantis/Options.h"
#include "platform/orvantis/ProofGate.h"
#include "platform/orvantis/Session.h"

using namespace orv::lib;
using orv::ProofGate;
using orv::ProofLimits;

namespace {

constexpr size_t kMaxOpening = 32;  // connections still in their opening
constexpr int kGateLines = 20;      // lines about unproven connections a minute, from all addresses
constexpr int64_t kGateLogPeriodMs = 60000;
constexpr int64_t kStrainLineMs = 10000;  // at most one line a while that the gate's strain began or ended

// The account terminals prove at their HELLO; no terminal is taken while none is set.
std::mutex gAccountMu;
std::string gAccountUser, gAccountPassword;

std::mutex gLifeMu;
bool gRunning = false;
std::atomic<int> gListenFd{-1};
int gWakeFd = -1;  // written by UnInit: the listener ends at once
std::thread gAcceptThread;
std::atomic<int> gListenPort{0};
std::atomic<int> gListenError{0};  // errno of the last ORVANTIS_Init that could not listen
// The listener's thread stays in exit() (ORVANTIS_ext_ThreadNeverReturns): UnInit lets it go.
std::atomic<bool> gAcceptParked{false};
thread_local bool tAcceptLoop = false;  // this thread runs the listener

// Held by ORVANTIS_Init until it returns; the accept thread waits for it, so no callback runs
// before Init has returned.
std::mutex gInitMu;

// A connection in its opening: the challenge went out, the HELLO is arriving.
struct Opening {
    int fd = -1;
    std::string peer;
    int64_t deadline = 0;
    uint8_t nonce[kNonceSize] = {};
    std::vector<uint8_t> bytes;  // of the HELLO frame, header included
};

// Why a whole HELLO frame is refused; empty when the terminal proved the centre account. On
// success desc receives the description with the account's user name in its account field and an
// empty password: the password stays the platform's setting and is never handed on with a terminal.
// *wrongProof tells a HELLO that failed to prove the account from one refused for another reason.
std::string CheckHello(const Opening& o, uint8_t* desc, bool* wrongProof)
{
    *wrongProof = false;
    if (o.bytes.size() != kHeaderSize + kHelloSize || (le::Get16(o.bytes.data() + 6) & kFlagResponse))
        return "its HELLO is not one";
    const uint8_t* hello = o.bytes.data() + kHeaderSize;
    std::string user, password;
    {
        std::lock_guard<std::mutex> lock(gAccountMu);
        user = gAccountUser;
        password = gAccountPassword;
    }
    if (user.empty()) return "no terminal account is set";
    const char* given = reinterpret_cast<const char*>(hello + kHelloUserOffset);
    const bool sameUser = std::string(given, strnlen(given, 32)) == user;
    const auto proof = HelloProof(password, o.nonce, hello, kHelloProvenSize);
    // Both checks always run, so the answer takes as long whichever fails.
    const bool proven = SameProof(proof.data(), hello + kHelloProvenSize);
    if (!sameUser || !proven) {
        *wrongProof = true;
        return "it did not prove the terminal account";
    }
    std::memcpy(desc, hello, kDeviceDescSize);
    std::memset(desc + offsetof(_stDeviceDesc, szUserName), 0, sizeof(_stDeviceDesc::szUserName));
    std::memset(desc + offsetof(_stDeviceDesc, szPassword), 0, sizeof(_stDeviceDesc::szPassword));
    std::memcpy(desc + offsetof(_stDeviceDesc, szUserName), user.data(), std::min<size_t>(user.size(), 31));
    return {};
}

// Sends a small frame on a non-blocking socket that has room for it; false when it did not go whole.
bool SendSmall(int fd, uint16_t type, uint16_t flags, uint32_t seq, const std::vector<uint8_t>& payload)
{
    auto bytes = BuildFrame(type, flags, seq, payload);
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(bytes.size());
}

// Reads what has arrived of an opening's HELLO (nothing else may come first, and nothing longer
// than a HELLO may be announced). 1 whole, 0 more to come, -1 closed or not a HELLO.
int ReadOpening(Opening& o)
{
    for (;;) {
        size_t want = kHeaderSize;
        if (o.bytes.size() >= kHeaderSize) {
            Frame f;
            uint32_t len = 0;
            if (ParseHeader(o.bytes.data(), f, &len) != HeaderCheck::Ok || f.type != HELLO) return -1;
            want = kHeaderSize + len;
            if (o.bytes.size() == want) return 1;
        }
        const size_t at = o.bytes.size();
        o.bytes.resize(want);
        ssize_t n = ::recv(o.fd, o.bytes.data() + at, want - at, MSG_DONTWAIT);
        o.bytes.resize(at + size_t(std::max<ssize_t>(n, 0)));
        if (n == 0) return -1;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
}

// Hands an opening that proved the account to a new session; the platform is told on its thread.
// A terminal is one centre session, by its terminal id, wherever it connects from: one that comes
// back (after a reboot, from another address, or with its old link not yet found dead) replaces its
// earlier session, so the platform takes it online once. Only a proven HELLO gets here, so a
// connection that merely claims an id displaces nothing; terminals that share an address (behind
// one gateway) each keep their own session.
void StartCentreSession(Opening& o, const uint8_t* desc)
{
    int fd = o.fd;
    o.fd = -1;
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    uint32_t helloSeq = le::Get32(o.bytes.data() + 8);
    Options opt = GetOptions();
    const int32_t terminalId = le::GetI32(desc + offsetof(_stDeviceDesc, dwDeviceID));
    std::vector<std::shared_ptr<Session>> replaced;
    for (auto& old : AllSessions())
        if (old->CentreOf(terminalId)) replaced.push_back(old);
    for (auto& old : replaced) old->Close();
    if (!replaced.empty())
        LogLimited("replaced",
                   "terminal %d (at %s) opened a new session in place of its earlier one", terminalId, o.peer.c_str());
    auto s = NewSession(true, fd, {}, desc, o.peer);
    if (!s->Start(opt.heartbeatMs, opt.deadMs, opt.frameMs)) {
        LogLimited("no session", "the terminal at %s could not be served and was disconnected", o.peer.c_str());
        return;
    }
    s->Announce(helloSeq, std::move(replaced));
}

// The gate of the centre's openings: which proofs are checked, and the lines about those refused.
struct Gate {
    ProofGate proofs;
    SharedBoundedLog& log = RefusalLog();
    bool strained = false;  // as last told in the log
    int64_t toldAt = std::numeric_limits<int64_t>::min() / 2;

    // Whether the HELLO that arrived from peer is checked; why not, when it is not.
    // A terminal address the platform knows (option known_addresses) is spared the budget as a
    // proven one is, so its terminals get in during the guessing even when none has connected since
    // the start. Whether it is one matters, and is looked up, only while the gate is strained.
    std::string Admit(const std::string& peer, int64_t now, const ProofLimits& limits)
    {
        const bool known = proofs.Strained(now, limits) && IsKnownAddress(peer);
        const ProofGate::Admission admission = proofs.Admit(peer, now, limits, known);
        Tell(now, limits);
        if (admission == ProofGate::Admission::Locked) return "its address is locked out for failed proofs";
        if (admission == ProofGate::Admission::Busy)
            return "proofs fail from many addresses, and this one has not proved the account before: it waits its turn";
        return {};
    }
    // Counts a HELLO's failed proof; one line when that starts a lock-out.
    void Failed(const std::string& peer, int64_t now, const ProofLimits& limits)
    {
        if (const int64_t ms = proofs.Failed(peer, now, limits))
            log.Line(now, peer,
                     "proofs of the terminal account from %s are locked out for %lld ms after %d failures within %d ms",
                     peer.c_str(), static_cast<long long>(ms), limits.failures, limits.windowMs);
        Tell(now, limits);
    }
    // One line when the failures from all addresses start or stop straining the gate. It is not
    // one of the bounded log's: the failures that strain the gate have used those up. At most one
    // in kStrainLineMs, telling the state as it is then, so a gate that strains and calms from one
    // failure to the next costs no more.
    void Tell(int64_t now, const ProofLimits& limits)
    {
        if (proofs.Strained(now, limits) == strained || now - toldAt < kStrainLineMs) return;
        strained = !strained;
        toldAt = now;
        if (strained)
            Log("%d proofs failed within %d ms from all addresses: proofs from addresses that have not proved "
                "the account are checked at most %d a second",
                limits.strainFailures, limits.windowMs, limits.strainChecksPerSecond);
        else
            Log("failed proofs are few again: every address's proofs are checked");
    }
};

// The listener's state between two polls: the connections in their opening, the gate of their proofs.
struct Listener {
    int listenFd;
    std::vector<Opening> openings;
    Gate gate;
    // A descriptor kept in reserve: when the process has none left, it makes room to accept and
    // close the waiting connection instead of leaving it to fill the backlog.
    int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int64_t listenPausedUntil = 0;
    std::vector<pollfd> fds;

    explicit Listener(int fd) : listenFd(fd) {}
    ~Listener()
    {
        for (Opening& o : openings)
            if (o.fd >= 0) ::close(o.fd);
        if (spare >= 0) ::close(spare);
        gate.log.Flush(NowMs());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Fills fds (the wake descriptor, the listener unless paused, then each opening's); how long the poll
    // may wait (-1: no limit).
    int PollSet(int wakeFd, int64_t now)
    {
        int64_t next = -1;
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        const bool listening = now >= listenPausedUntil;
        fds.push_back({listening ? listenFd : -1, POLLIN, 0});
        if (!listening) next = listenPausedUntil;
        if (const int64_t due = gate.log.Due(now); due >= 0 && (next < 0 || due < next)) next = due;
        // The end of a strain is told without waiting for the next HELLO: while strained, a look
        // every second.
        const ProofLimits current = GetProofLimits();
        gate.Tell(now, current);
        if ((gate.strained || gate.proofs.Strained(now, current)) && (next < 0 || now + 1000 < next)) next = now + 1000;
        for (const Opening& o : openings) {
            fds.push_back({o.fd, POLLIN, 0});
            if (next < 0 || o.deadline < next) next = o.deadline;
        }
        return next < 0 ? -1 : int(std::clamp<int64_t>(next - now, 0, 60000));
    }

    // Reads what came of each opening (their slots in fds follow the vector); a whole HELLO is checked
    // and its terminal gets a session or its refusal, an opening late or gone is closed.
    void ServeOpenings(int64_t now)
    {
        for (size_t i = 0; i < openings.size(); ++i) {
            Opening& o = openings[i];
            int state = fds[2 + i].revents ? ReadOpening(o) : 0;
            if (state == 0 && now >= o.deadline) {
                gate.log.Line(now, o.peer, "a connection from %s sent no whole HELLO in time and was closed",
                              o.peer.c_str());
                state = -1;
            }
            if (state == 1) TakeHello(o, now);
            else if (state < 0)
                gate.log.Line(now, o.peer, "a connection from %s was closed before a whole HELLO", o.peer.c_str());
            if (state != 0) {
                if (o.fd >= 0) ::close(o.fd);
                o.fd = -2;  // done
            }
        }
        std::erase_if(openings, [](const Opening& o) { return o.fd == -2; });
    }

    // A whole HELLO: the terminal gets its session, or is told why not.
    void TakeHello(Opening& o, int64_t now)
    {
        uint8_t desc[kDeviceDescSize];
        bool wrongProof = false;
        const ProofLimits limits = GetProofLimits();
        std::string why = gate.Admit(o.peer, now, limits);
        if (why.empty()) why = CheckHello(o, desc, &wrongProof);
        if (wrongProof) gate.Failed(o.peer, now, limits);
        if (why.empty()) {
            gate.proofs.Proved(o.peer, now);
            StartCentreSession(o, desc);
            return;
        }
        gate.log.Line(now, o.peer, "a terminal at %s was refused: %s", o.peer.c_str(), why.c_str());
        SendSmall(o.fd, HELLO, kFlagResponse, le::Get32(o.bytes.data() + 8),
                  HelloRefusalAnswer(wrongProof ? kRefusedAccount : kRefusedOther, why));
    }

    // Accepts the waiting connections (16 at most a look) and opens each with a challenge.
    void AcceptNew(int64_t now)
    {
        for (int k = 0; k < 16; ++k) {
            sockaddr_in a{};
            socklen_t alen = sizeof a;
            int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &alen, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE) NoDescriptor(now);
                return;
            }
            char ip[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
            if (gate.proofs.Locked(ip, now)) {
                ::close(fd);
                continue;
            }
            if (openings.size() >= kMaxOpening) {
                // The oldest makes room: a terminal's opening takes one round trip, so a flood of
                // idle connections cannot keep a real terminal out.
                gate.log.Line(now, openings.front().peer,
                              "a connection from %s was closed: %zu newer ones have not finished their HELLO",
                              openings.front().peer.c_str(), openings.size());
                ::close(openings.front().fd);
                openings.erase(openings.begin());
            }
            Open(fd, ip, now);
        }
    }

    // No descriptor was left to accept with: the spare one makes room to close the waiting connection,
    // or, with none, the listener pauses a while.
    void NoDescriptor(int64_t now)
    {
        gate.log.Line(now, {}, "a connection was refused: no descriptor left");
        if (spare < 0) {
            listenPausedUntil = now + 100;
            return;
        }
        ::close(spare);
        int victim = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (victim >= 0) ::close(victim);
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    // Sends the new connection its challenge; it is an opening from then on, or closed when that failed.
    void Open(int fd, const char* ip, int64_t now)
    {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Opening o;
        o.fd = fd;
        o.peer = ip;
        o.deadline = now + GetOptions().helloMs;
        Builder challenge;
        bool ok = RandomNonce(o.nonce);
        if (ok) {
            challenge.U32(kProtocolVersion).Bytes(o.nonce, kNonceSize);
            ok = SendSmall(fd, CHALLENGE, 0, 0, challenge.Take());
        }
        if (!ok) {
            gate.log.Line(now, ip, "a connection from %s was closed: its challenge could not be sent", ip);
            ::close(fd);
            return;
        }
        openings.push_back(std::move(o));
    }
};

// Accepts connections, opens them with a challenge and checks their HELLO; ends when gWakeFd is
// written. An address locked out for its failed proofs has its connections closed at once, before
// a challenge, and a HELLO of it that was under way refused unchecked; so is a HELLO beyond the
// budget of a strained gate.
void AcceptLoop(int listenFd, int wakeFd)
{
    tAcceptLoop = true;
    { std::lock_guard<std::mutex> wait(gInitMu); }
    ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL, 0) | O_NONBLOCK);
    Listener l(listenFd);
    for (;;) {
        const int timeout = l.PollSet(wakeFd, NowMs());
        const bool listening = l.fds[1].fd >= 0;
        int r = ::poll(l.fds.data(), l.fds.size(), timeout);
        if (r < 0 && errno != EINTR) break;
        if (l.fds[0].revents) break;
        const int64_t now = NowMs();
        l.ServeOpenings(now);  // first: their slots in fds match the vector until it changes
        if (listening && (l.fds[1].revents & POLLIN)) l.AcceptNew(now);
    }
}

}  // namespace

SharedBoundedLog& orv::lib::RefusalLog()
{
    // Never destroyed: a detached thread may still write a line while the process ends.
    static auto* log = new SharedBoundedLog(
        "refused connections, proofs, lock-outs, reported persons and terminals that gave way", kGateLines,
        kGateLogPeriodMs);
    return *log;
}

extern "C" {

int ORVANTIS_Init(int port, DeviceStatusCallback statusCb, DeviceEventCallback eventCb, const char* localIPv4)
{
    std::lock_guard<std::mutex> lock(gLifeMu);
    std::lock_guard<std::mutex> returned(gInitMu);
    if (gRunning || port < 0 || port > 65535) {
        gListenError = gRunning ? 0 : EINVAL;
        return ORV_ERROR;
    }
    std::string ip = localIPv4 ? localIPv4 : "";
    int bound = 0;
    int fd = Listen(ip, port, &bound);
    gListenError = fd < 0 ? (errno != 0 ? errno : EINVAL) : 0;
    if (fd < 0) return ORV_ERROR;  // the caller says why (ORVANTIS_ext_ListenError)
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        gListenError = errno;
        ::close(fd);
        return ORV_ERROR;
    }
    gStatusCb = statusCb;
    EndStatusThread(false);
    gEventCb = eventCb;
    try {
        gAcceptThread = std::thread([fd, wake] { AcceptLoop(fd, wake); });
    } catch (const std::system_error& e) {
        gListenError = e.code().value() != 0 ? e.code().value() : EAGAIN;
        ::close(wake);
        ::close(fd);
        return ORV_ERROR;
    }
    gListenFd = fd;
    gWakeFd = wake;
    gListenPort = bound;
    gRunning = true;
    return ORV_OK;
}

int ORVANTIS_UnInit(void)
{
    if (tInCallback) return ORV_ERROR;  // would wait for itself
    std::lock_guard<std::mutex> lock(gLifeMu);
    if (gWakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(gWakeFd, &one, sizeof one);
    }
    if (gAcceptThread.joinable()) {
        if (gAcceptParked.exchange(false)) gAcceptThread.detach();
        else gAcceptThread.join();
    }
    if (gListenFd >= 0) ::close(gListenFd.exchange(-1));
    if (gWakeFd >= 0) ::close(std::exchange(gWakeFd, -1));
    ++gLinkStops;  // a logon on its way ends too
    for (auto& s : AllSessions()) s->Close();
    EndStatusThread(true);
    // The library's threads are waited for while they keep ending, and at most this long for the next.
    constexpr int kThreadStallMs = 10000;
    const int left = AllThreads().WaitIdle(kThreadStallMs);
    if (left > 0)
        Log("%d thread(s) of the terminal library still run %d ms after the last one ended (a callback that "
            "does not return): the link ends without them",
            left, kThreadStallMs);
    RefusalLog().Flush(NowMs());  // what the last period left out, also the platform's lines
    gListenPort = 0;
    gRunning = false;
    return left > 0 ? ORV_TIMEOUT : ORV_OK;
}

int ORVANTIS_ext_GetListenPort(void)
{
    return gListenPort;
}

int ORVANTIS_ext_ThreadNeverReturns(void)
{
    // Whatever the thread was doing for the library is done by others, or not at all: the status
    // report it ran is answered and the reports go on elsewhere, the queue of callbacks it ran goes to
    // its session's other thread (which also ends the session), and no wait waits for it.
    AbandonStatusReport();
    Session::LeaveCallbackQueue();
    bool ours = AllThreads().LeaveOut();
    if (tAcceptLoop) {
        gAcceptParked = true;
        ours = true;
    }
    return ours ? ORV_OK : ORV_ERROR;
}

int ORVANTIS_ext_OfflineCause(char* words, int size)
{
    const OfflineCause* why = tInCallback ? tOfflineCause : nullptr;
    if (words && size > 0) std::snprintf(words, size_t(size), "%s", why ? why->words.c_str() : "");
    return why ? why->cause : ORV_OFFLINE_NO_CAUSE;
}

int ORVANTIS_ext_PeerAddress(void* handle, char* address, int size)
{
    const std::shared_ptr<Session> s = Lookup(handle);
    if (address && size > 0) std::snprintf(address, size_t(size), "%s", s ? s->Peer().c_str() : "");
    return s ? ORV_OK : ORV_BREAK_LINK;
}

void ORVANTIS_ext_RefusalWords(const char* words)
{
    if (tInCallback) tRefusalWords = words ? std::string(words, strnlen(words, kMaxRefusalWords)) : std::string();
}

int ORVANTIS_ext_SetCentreAccount(const char* user, const char* password)
{
    std::lock_guard<std::mutex> lock(gAccountMu);
    gAccountUser = user ? std::string(user, strnlen(user, 31)) : std::string();
    gAccountPassword = password ? std::string(password, strnlen(password, 63)) : std::string();
    return ORV_OK;
}

int ORVANTIS_ext_ListenError(void)
{
    return gListenError;
}

}  // extern "C"
