// Ten terminals send pass events with 200 KB pictures through the terminal library as fast as it
// takes them, against the same frames over ten plain loopback TCP connections, in alternating
// rounds of one run (default 5 rounds of 3 s; arguments: seconds per round, rounds).
//
// Both sides have the same senders: one plain thread per connection that writes each frame (header
// and payload in one call) and keeps the event window (2) of frames unconfirmed, reading the
// answers. On the library's side each sender first opens the centre link as a terminal does (the
// challenge and the HELLO's proof of the account) from an address of its own, and the library
// reads, checks, calls the event callback and answers. On the baseline's side a bare reader per
// connection, written with plain sockets and no code of the project, does the same framing work:
// it takes each header and checks it, receives the payload with one blocking whole receive into
// one buffer, checks the event's lengths as the library does and answers: the least that moving
// and checking these bytes with this window takes. A third side, for information, has the terminal
// simulator's ten terminals send the same events through the library (bursts of passes; what the
// simulator adds is not the library's).
//
// Every side's events are counted exactly: the library's callback tells the sides apart by the
// terminal of the handle, and a round is over only when its side is idle, every event sent
// accounted for (delivered, or its counts still for seconds). The simulator sends an event again
// when its answer does not come (its resends are counted: a resent event may be delivered twice).
// Reports events per second
// delivered to the event callback (baseline: frames read) and the p99 latency from the send to the
// callback (read), each as min / median over the rounds, with their ratios, and which side lost
// what. Everything runs on this process's own loopback block (tests/common/TestNet.h).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "bench/BenchStats.h"
#include "common/TestNet.h"
#include "orvantis/Hello.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Protocol.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using bench::Of;
using bench::Stats;

constexpr int kTerminals = 10;
constexpr int kFirstTerminalId = 2000;  // the plain senders' terminals; the simulator's are below
constexpr int kWindow = 2;
constexpr size_t kPicture = 200 * 1024;
constexpr size_t kRecord = sizeof(_stRecordItem);
constexpr size_t kPayload = 4 + 4 + kRecord + 4 + kPicture;
constexpr size_t kHeader = 16;
constexpr uint16_t kEventType = 0x0003, kResponse = 1;
// The send time travels in the record's tail that the platform does not read.
constexpr size_t kStampInRecord = offsetof(_stRecordItem, byRes);
constexpr size_t kStampInPayload = 8 + kStampInRecord;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // little-endian host
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint64_t Get64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void Put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

void Header(uint8_t* h, uint16_t type, uint16_t flags, uint32_t seq, uint32_t length)
{
    std::memcpy(h, "OVT1", 4);
    std::memcpy(h + 4, &type, 2);
    std::memcpy(h + 6, &flags, 2);
    Put32(h + 8, seq);
    Put32(h + 12, length);
}

// ---- what the library's callbacks delivered, by side ----------------------------------------------

enum Side : uint8_t { kNone, kSenders, kSimulator };
constexpr size_t kHandleSlots = 1 << 16;  // handles are session numbers, a few hundred in a run
std::atomic<uint8_t> gSideOf[kHandleSlots];
std::atomic<long> gDelivered[3];

// Latencies recorded by the event callback, one list per thread that runs callbacks, so the
// terminals' callbacks never wait for each other here (the baseline's readers keep theirs apart too).
struct Samples {
    std::mutex mu;  // taken by its own thread, and by Collect between rounds
    std::vector<int64_t> us;
};
std::mutex gMu;
std::vector<std::unique_ptr<Samples>> gSamples;
thread_local Samples* tSamples = nullptr;

size_t Slot(void* handle) { return size_t(reinterpret_cast<uintptr_t>(handle)) % kHandleSlots; }

int OnStatus(int status, void* handle, const char* desc)
{
    int32_t id;
    std::memcpy(&id, desc + offsetof(_stDeviceDesc, dwDeviceID), 4);
    if (status == 1) gSideOf[Slot(handle)] = id >= kFirstTerminalId ? kSenders : kSimulator;
    return 0;
}

int OnEvent(void* handle, const void* event, const char*)
{
    const uint64_t sent = Get64(static_cast<const uint8_t*>(event) + 4 + kStampInRecord);
    const int64_t lat = NowUs() - int64_t(sent);
    if (!tSamples) {
        std::lock_guard<std::mutex> lock(gMu);
        gSamples.push_back(std::make_unique<Samples>());
        tSamples = gSamples.back().get();
    }
    {
        std::lock_guard<std::mutex> lock(tSamples->mu);
        tSamples->us.push_back(lat);
    }
    ++gDelivered[gSideOf[Slot(handle)].load()];
    return 1;
}

// The latencies recorded since the last call.
std::vector<int64_t> Collect()
{
    std::vector<int64_t> all;
    std::lock_guard<std::mutex> lock(gMu);
    for (auto& s : gSamples) {
        std::lock_guard<std::mutex> own(s->mu);
        all.insert(all.end(), s->us.begin(), s->us.end());
        s->us.clear();
    }
    return all;
}

double P99(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, v.size() * 99 / 100)]) / 1000.0;
}

// Waits until a side is idle: its counts (the figures `counts` returns) have stood still for a
// while and `accounted` holds, or they have stood still for seconds without it (what is missing
// then is lost), or a minute has passed. When the counts last changed (NowUs).
int64_t Settle(const std::function<std::vector<long>()>& counts, const std::function<bool()>& accounted)
{
    const int64_t start = NowUs();
    std::vector<long> last = counts();
    int64_t still = NowUs();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<long> now = counts();
        if (now != last) {
            last = now;
            still = NowUs();
        }
        const int64_t quiet = NowUs() - still;
        if ((quiet >= 300000 && accounted()) || quiet >= 5000000 || NowUs() - start >= 60000000) return still;
    }
}

struct Round {
    double perSecond = 0, p99Ms = 0;
    double cpuUs = 0;       // the process's processor time per event, user and system
    long sent = 0;          // events sent (the simulator: sent for the first time)
    long delivered = 0;     // to the event callback (the baseline: frames read)
    long answered = 0;      // answers the senders read (the simulator: events it sent again)
    long Lost() const { return std::max(0L, sent - delivered); }
};

// The process's processor time so far, in microseconds (every thread, user and system).
double CpuUs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

bool ReceiveAll(int fd, void* p, size_t n) { return ::recv(fd, p, n, MSG_WAITALL) == ssize_t(n); }

bool SendAll(int fd, iovec* iov, int count)
{
    while (count > 0) {
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        while (count > 0 && size_t(n) >= iov->iov_len) {
            n -= ssize_t(iov->iov_len);
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + n;
            iov->iov_len -= size_t(n);
        }
    }
    return true;
}

// Reads frames until the answer to an event (other frames, such as heartbeats, are skipped);
// false when the connection ended.
bool ReadAnswer(int fd)
{
    uint8_t h[kHeader], body[64];
    for (;;) {
        if (!ReceiveAll(fd, h, kHeader)) return false;
        const uint32_t len = Get32(h + 12);
        if (len > sizeof body || (len && !ReceiveAll(fd, body, len))) return false;
        uint16_t type, flags;
        std::memcpy(&type, h + 4, 2);
        std::memcpy(&flags, h + 6, 2);
        if (type == kEventType && (flags & kResponse)) return true;
    }
}

// One sender per connection, the same on both sides: a pass event of a 200 KB picture, written
// whole, at most kWindow unconfirmed.
void Sender(int fd, int64_t end, std::atomic<long>& sent, std::atomic<long>& answered)
{
    std::vector<uint8_t> payload(kPayload, 0);
    Put32(payload.data(), uint32_t(kEventPass));
    Put32(payload.data() + 4, uint32_t(kRecord));
    Put32(payload.data() + 8 + offsetof(_stRecordItem, dwImageSize1), uint32_t(kPicture));
    Put32(payload.data() + 8 + kRecord, uint32_t(kPicture));
    uint8_t h[kHeader];
    uint32_t seq = 0;
    int inFlight = 0;
    while (NowUs() < end) {
        while (inFlight < kWindow) {
            Put64(payload.data() + kStampInPayload, uint64_t(NowUs()));
            Header(h, kEventType, 0, ++seq, uint32_t(kPayload));
            iovec iov[2] = {{h, kHeader}, {payload.data(), kPayload}};
            if (!SendAll(fd, iov, 2)) break;
            ++inFlight;
            ++sent;
        }
        if (inFlight < kWindow || !ReadAnswer(fd)) break;
        --inFlight;
        ++answered;
    }
    while (inFlight > 0 && ReadAnswer(fd)) --inFlight, ++answered;
}

// Runs a sender on each connected descriptor for `seconds`; returns once every answer came (or its
// connection ended).
void RunSenders(const std::vector<int>& fds, double seconds, std::atomic<long>& sent, std::atomic<long>& answered)
{
    const int64_t end = NowUs() + int64_t(seconds * 1e6);
    std::vector<std::thread> threads;
    for (int fd : fds) threads.emplace_back([fd, end, &sent, &answered] { Sender(fd, end, sent, answered); });
    for (auto& t : threads) t.join();
}

// The library's side: the senders open the centre link as terminals, then send.
Round ThroughLibrary(const testnet::TestNet& net, int port, double seconds)
{
    using namespace orv::proto;
    std::vector<int> fds;
    for (int k = 0; k < kTerminals; ++k) {
        Link link(Connect(net.Ip(1), port, 2000, net.Ip(30 + k)));
        if (!orvtest::SendHello(link, kFirstTerminalId + k) || orvtest::HelloAnswer(link) != 0) {
            std::fprintf(stderr, "terminal %d: the centre refused its HELLO\n", kFirstTerminalId + k);
            std::exit(1);
        }
        std::vector<uint8_t> readAhead;
        fds.push_back(link.Release(&readAhead));  // nothing is read ahead of the HELLO's answer
    }
    Collect();
    const long before = gDelivered[kSenders];
    std::atomic<long> sent{0}, answered{0};
    const double cpu = CpuUs();
    const int64_t start = NowUs();
    RunSenders(fds, seconds, sent, answered);
    Round r;
    r.perSecond = double(gDelivered[kSenders] - before) / (double(NowUs() - start) / 1e6);
    r.cpuUs = (CpuUs() - cpu) / double(std::max<long>(1, gDelivered[kSenders] - before));
    Settle([&] { return std::vector<long>{gDelivered[kSenders] - before, answered}; },
           [&] { return gDelivered[kSenders] - before == sent && answered == sent; });
    r.sent = sent;
    r.delivered = gDelivered[kSenders] - before;
    r.answered = answered;
    r.p99Ms = P99(Collect());
    for (int fd : fds) ::close(fd);
    return r;
}

// ---- the baseline: plain sockets, no code of the project ------------------------------------------

int PlainListen(const std::string& ip, int* port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

int PlainConnect(const std::string& ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The checks the library makes of an event frame: the magic, the payload within its limit, and
// the event's lengths (type, record length and record, picture length and picture, nothing after).
bool HeaderOk(const uint8_t* h, uint32_t* len)
{
    *len = Get32(h + 12);
    return std::memcmp(h, "OVT1", 4) == 0 && *len <= 32u * 1024 * 1024;
}
bool EventOk(const uint8_t* p, size_t n)
{
    if (n < 8) return false;
    const uint32_t recLen = Get32(p + 4);
    if (recLen > kRecord || n - 8 < size_t(recLen) + 4) return false;
    const uint32_t picLen = Get32(p + 8 + recLen);
    return n == 12 + size_t(recLen) + picLen && Get32(p) == uint32_t(kEventPass) && recLen == kRecord &&
           Get32(p + 8 + offsetof(_stRecordItem, dwImageSize1)) == picLen;
}

// The baseline's side: plain connections and a bare reader per connection.
Round Baseline(const std::string& centre, double seconds)
{
    int port = 0;
    const int lfd = PlainListen(centre, &port);
    std::vector<int> fds;
    std::vector<std::thread> readers;
    std::mutex mu;
    std::vector<int64_t> lat;
    std::atomic<long> received{0};
    for (int k = 0; k < kTerminals; ++k) {
        fds.push_back(PlainConnect(centre, port));
        const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        readers.emplace_back([&, fd] {
            std::vector<uint8_t> payload(kPayload);
            std::vector<int64_t> mine;
            uint8_t h[kHeader], answer[kHeader + 4];
            uint32_t len = 0;
            while (ReceiveAll(fd, h, kHeader) && HeaderOk(h, &len)) {
                if (len > payload.size()) payload.resize(len);
                if (!ReceiveAll(fd, payload.data(), len) || !EventOk(payload.data(), len)) break;
                mine.push_back(NowUs() - int64_t(Get64(payload.data() + kStampInPayload)));
                ++received;
                Header(answer, kEventType, kResponse, Get32(h + 8), 4);
                Put32(answer + kHeader, 1);
                if (::send(fd, answer, sizeof answer, MSG_NOSIGNAL) != ssize_t(sizeof answer)) break;
            }
            ::close(fd);
            std::lock_guard<std::mutex> lock(mu);
            lat.insert(lat.end(), mine.begin(), mine.end());
        });
    }
    std::atomic<long> sent{0}, answered{0};
    const double cpu = CpuUs();
    const int64_t start = NowUs();
    RunSenders(fds, seconds, sent, answered);
    Round r;
    r.perSecond = double(received) / (double(NowUs() - start) / 1e6);
    r.cpuUs = (CpuUs() - cpu) / double(std::max<long>(1, received));
    Settle([&] { return std::vector<long>{received, answered}; }, [&] { return received == sent && answered == sent; });
    r.sent = sent;
    r.delivered = received;
    r.answered = answered;
    for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : readers) t.join();
    for (int fd : fds) ::close(fd);
    ::close(lfd);
    r.p99Ms = P99(lat);
    return r;
}

// ---- for information: the simulator's terminals through the library ------------------------------

// What the simulator's log said of its events.
struct SimCounts {
    std::atomic<long> sent{0}, resent{0}, dropped{0}, failed{0};
};

Round FromSimulator(sim::Simulator& s, SimCounts& c, double seconds)
{
    Collect();
    const long sent0 = c.sent, resent0 = c.resent, before = gDelivered[kSimulator];
    const int64_t start = NowUs();
    for (int k = 1; k <= kTerminals; ++k)
        s.Command("burst " + std::to_string(k) + " 1000000 0 pass store=0 size=" + std::to_string(kPicture));
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
    s.Command("burst all stop");
    auto delivered = [&] { return gDelivered[kSimulator] - before; };
    const int64_t end = Settle([&] { return std::vector<long>{delivered(), c.sent, c.resent}; },
                               [&] { return delivered() >= c.sent - sent0; });
    Round r;
    r.sent = c.sent - sent0;
    r.delivered = delivered();
    r.answered = c.resent - resent0;
    r.perSecond = double(r.delivered) / (double(end - start) / 1e6);
    r.p99Ms = P99(Collect());
    return r;
}

// "none" or "N of M" for what one side lost over the rounds.
std::string LostText(const std::vector<Round>& rounds)
{
    long lost = 0, sent = 0;
    for (const Round& r : rounds) lost += r.Lost(), sent += r.sent;
    return lost ? bench::Text("%ld of %ld", lost, sent) : std::string("none");
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds <= 0) seconds = 3.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const testnet::TestNet& net = testnet::Get();
    const std::string centre = net.Ip(1);
    ORVANTIS_ext_SetOptions(("discovery_targets=" + centre + ";discovery_port=" + std::to_string(net.UdpPort(centre))).c_str());
    const sim::Config defaults;
    ORVANTIS_ext_SetCentreAccount(defaults.user.c_str(), defaults.password.c_str());  // the terminals' account
    if (ORVANTIS_Init(0, OnStatus, OnEvent, centre.c_str()) != 1) {
        std::printf("cannot listen on %s\n", centre.c_str());
        return 1;
    }
    const int port = ORVANTIS_ext_GetListenPort();
    sim::Config c;
    c.count = kTerminals;
    c.baseIp = net.Ip(10);
    c.logonPort = net.Port(c.baseIp);
    c.centreIp = centre;
    c.centrePort = port;
    c.discoveryPort = 0;
    c.livePort = 0;
    std::atomic<int> online{0};
    SimCounts simCounts;
    sim::Simulator s(c, [&](const std::string& line) {
        if (line.find("type=ONLINE") != std::string::npos) ++online;
        if (line.find("dir=out type=EVENT") == std::string::npos) return;
        if (line.find("result=sent") != std::string::npos) ++simCounts.sent;
        else if (line.find("result=resent") != std::string::npos) ++simCounts.resent;
        else if (line.find("result=dropped") != std::string::npos) ++simCounts.dropped;
        else if (line.find("result=failed") != std::string::npos) ++simCounts.failed;
    });
    if (!s.Start()) return 1;
    for (int i = 0; i < 100 && online < kTerminals; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::printf("terminals %d, pictures %zu bytes, event window %d, %d rounds of %.1f s each side\n", kTerminals,
                kPicture, kWindow, rounds, seconds);
    std::printf("both sides: one plain sender per connection writing each frame whole and reading the answers; "
                "library: the senders open the centre link as terminals, the library reads, checks and answers; "
                "baseline: %d plain loopback TCP connections, a bare reader per connection taking each frame "
                "with blocking whole receives, checking it as the library does and answering\n",
                kTerminals);
    std::vector<Round> lib, base, simulated;
    std::vector<double> rateRatio, p99Ratio, simRatio, cpuRatio;
    for (int r = 0; r < rounds; ++r) {
        lib.push_back(ThroughLibrary(net, port, seconds));
        base.push_back(Baseline(centre, seconds));
        simulated.push_back(FromSimulator(s, simCounts, seconds));
        const Round &l = lib.back(), &b = base.back(), &m = simulated.back();
        rateRatio.push_back(l.perSecond / b.perSecond);
        p99Ratio.push_back(l.p99Ms / std::max(b.p99Ms, 1e-3));
        simRatio.push_back(m.perSecond / b.perSecond);
        cpuRatio.push_back(l.cpuUs / std::max(b.cpuUs, 1e-3));
        std::printf("round %d: library %.0f events/s, %.1f us of processor time per event (%ld sent, %ld delivered, "
                    "%ld answered); baseline %.0f frames/s, %.1f us per frame (%ld sent, %ld read); simulator %ld "
                    "sent, %ld delivered, %ld sent again\n",
                    r + 1, l.perSecond, l.cpuUs, l.sent, l.delivered, l.answered, b.perSecond, b.cpuUs, b.sent,
                    b.delivered, m.sent, m.delivered, m.answered);
    }
    ORVANTIS_UnInit();
    s.Stop();
    auto of = [](const std::vector<Round>& v, double Round::*field) {
        std::vector<double> x;
        for (const Round& r : v) x.push_back(r.*field);
        return Of(x);
    };
    const Stats lr = of(lib, &Round::perSecond), lp = of(lib, &Round::p99Ms), br = of(base, &Round::perSecond),
                bp = of(base, &Round::p99Ms), mr = of(simulated, &Round::perSecond), mp = of(simulated, &Round::p99Ms),
                rr = Of(rateRatio), pr = Of(p99Ratio), sr = Of(simRatio), cr = Of(cpuRatio);
    std::printf("library : %8.0f / %8.0f events/s, p99 %6.2f / %6.2f ms (min / median)\n", lr.min, lr.median, lp.min,
                lp.median);
    std::printf("baseline: %8.0f / %8.0f frames/s, p99 %6.2f / %6.2f ms\n", br.min, br.median, bp.min, bp.median);
    std::printf("ratio   : throughput %.2f / %.2f, p99 latency %.2f / %.2f (library / baseline, min / median)\n",
                rr.min, rr.median, pr.min, pr.median);
    std::printf("processor time per event (senders included): %.2f / %.2f of the baseline's (min / median)\n", cr.min,
                cr.median);
    std::printf("simulator's terminals through the library (information): %.0f / %.0f events/s, p99 %.2f / %.2f ms, "
                "throughput %.2f / %.2f of the baseline; the simulator dropped %ld from its full outbox and failed to "
                "send %ld\n",
                mr.min, mr.median, mp.min, mp.median, sr.min, sr.median, simCounts.dropped.load(),
                simCounts.failed.load());
    const std::string libLost = LostText(lib), simLost = LostText(simulated), baseLost = LostText(base);
    const bool lost = libLost != "none" || simLost != "none";
    std::printf("lost: the senders' events through the library %s, the simulator's %s, the baseline's frames %s\n",
                libLost.c_str(), simLost.c_str(), baseLost.c_str());
    bench::Verdict("terminal library: throughput against plain TCP with a bare reader",
                   bench::Text("%.2fx (median of the rounds); lost: senders' %s, simulator's %s", rr.median,
                               libLost.c_str(), simLost.c_str()),
                   ">= 0.8x, none lost", rr.median >= 0.8 && !lost);
    bench::Verdict("terminal library: p99 send to callback against the bare reader's",
                   bench::Text("%.2fx (median of the rounds)", pr.median), "<= 2x", pr.median <= 2);
    return lost ? 1 : 0;
}
