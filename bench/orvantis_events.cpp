// Ten terminals send pass events with 200 KB pictures through the terminal library as fast as it
// takes them, against the same frames over ten plain loopback TCP connections, in alternating
// rounds of one run (default 5 rounds of 3 s; arguments: seconds per round, rounds).
//
// Both sides have the same senders: one thread per connection that writes each frame (header and
// payload in one call) and keeps the event window (2) of frames unconfirmed, reading the
// four-byte answers. On the library's side each sender first opens the centre link as a terminal
// does (the challenge and the HELLO's proof of the account) from an address of its own, and the
// library reads, checks, calls the event callback and answers. On the baseline's side a bare
// reader per connection takes each header and payload with blocking whole receives into one
// buffer and answers: the least that moving these bytes with this window takes. A third side,
// for information, has the terminal simulator's ten terminals send the same events through the
// library (bursts of passes; what the simulator adds is not the library's).
//
// Reports events per second delivered to the event callback (baseline: frames read) and the p99
// latency from the send to the callback (read), each as min / median over the rounds, with their
// ratios. Checks that no event is lost. Everything runs on this process's own loopback block
// (tests/common/TestNet.h).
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

#include <sys/resource.h>
#include <sys/socket.h>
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

using namespace orv::proto;

constexpr int kTerminals = 10;
constexpr int kWindow = 2;
constexpr size_t kPicture = 200 * 1024;
constexpr size_t kRecord = sizeof(_stRecordItem);
constexpr size_t kPayload = 4 + 4 + kRecord + 4 + kPicture;
// The send time travels in the record's tail that the platform does not read.
constexpr size_t kStampInRecord = offsetof(_stRecordItem, byRes);
constexpr size_t kStampInPayload = 8 + kStampInRecord;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Latencies recorded by the event callback, one list per thread that runs callbacks, so the
// terminals' callbacks never wait for each other here (the baseline's readers keep theirs apart too).
struct Samples {
    std::mutex mu;  // taken by its own thread, and by Collect between rounds
    std::vector<int64_t> us;
};
std::mutex gMu;
std::vector<std::unique_ptr<Samples>> gSamples;
thread_local Samples* tSamples = nullptr;
std::atomic<long> gEvents{0};

int OnStatus(int, void*, const char*) { return 0; }

int OnEvent(void*, const void* event, const char*)
{
    const int64_t sent = int64_t(orv::le::Get64(static_cast<const uint8_t*>(event) + 4 + kStampInRecord));
    const int64_t lat = NowUs() - sent;
    if (!tSamples) {
        std::lock_guard<std::mutex> lock(gMu);
        gSamples.push_back(std::make_unique<Samples>());
        tSamples = gSamples.back().get();
    }
    {
        std::lock_guard<std::mutex> lock(tSamples->mu);
        tSamples->us.push_back(lat);
    }
    ++gEvents;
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

struct Round {
    double perSecond = 0, p99Ms = 0;
    double cpuUs = 0;  // the process's processor time per event, user and system
    bool complete = true;
};

// The process's processor time so far, in microseconds (every thread, user and system).
double CpuUs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

bool ReceiveAll(int fd, void* p, size_t n) { return ::recv(fd, p, n, MSG_WAITALL) == ssize_t(n); }

void Header(uint8_t* h, uint16_t type, uint16_t flags, uint32_t seq, uint32_t length)
{
    std::memcpy(h, kMagic, 4);
    orv::le::Put16(h + 4, type);
    orv::le::Put16(h + 6, flags);
    orv::le::Put32(h + 8, seq);
    orv::le::Put32(h + 12, length);
}

// Reads frames until the answer to an event (other frames, such as heartbeats, are skipped);
// false when the connection ended.
bool ReadAnswer(int fd)
{
    uint8_t h[kHeaderSize], body[64];
    for (;;) {
        if (!ReceiveAll(fd, h, kHeaderSize)) return false;
        const uint32_t len = orv::le::Get32(h + 12);
        if (len > sizeof body || (len && !ReceiveAll(fd, body, len))) return false;
        if (orv::le::Get16(h + 4) == EVENT && (orv::le::Get16(h + 6) & kFlagResponse)) return true;
    }
}

// One sender per connection, the same on both sides: a pass event of a 200 KB picture, written
// whole, at most kWindow unconfirmed.
void Sender(int fd, int64_t end, std::atomic<long>& sent)
{
    std::vector<uint8_t> payload(kPayload, 0);
    orv::le::Put32(payload.data(), uint32_t(kEventPass));
    orv::le::Put32(payload.data() + 4, uint32_t(kRecord));
    orv::le::Put32(payload.data() + 8 + offsetof(_stRecordItem, dwImageSize1), uint32_t(kPicture));
    orv::le::Put32(payload.data() + 8 + kRecord, uint32_t(kPicture));
    Link out(fd);  // for its whole-frame send: header and payload in one call
    uint32_t seq = 0;
    int inFlight = 0;
    while (NowUs() < end) {
        while (inFlight < kWindow) {
            orv::le::Put64(payload.data() + kStampInPayload, uint64_t(NowUs()));
            if (!out.SendPieces(EVENT, 0, ++seq, {{payload.data(), kPayload}})) break;
            ++inFlight;
            ++sent;
        }
        if (inFlight < kWindow || !ReadAnswer(fd)) break;
        --inFlight;
    }
    while (inFlight > 0 && ReadAnswer(fd)) --inFlight;
    out.Release(nullptr);  // the caller closes the descriptor
}

// Runs a sender on each connected descriptor for `seconds`; returns once every answer came.
void RunSenders(const std::vector<int>& fds, double seconds, std::atomic<long>& sent)
{
    const int64_t end = NowUs() + int64_t(seconds * 1e6);
    std::vector<std::thread> threads;
    for (int fd : fds) threads.emplace_back([fd, end, &sent] { Sender(fd, end, sent); });
    for (auto& t : threads) t.join();
}

// The library's side: the senders open the centre link as terminals, then send.
Round ThroughLibrary(const testnet::TestNet& net, int port, double seconds)
{
    std::vector<int> fds;
    for (int k = 0; k < kTerminals; ++k) {
        Link link(Connect(net.Ip(1), port, 2000, net.Ip(30 + k)));
        if (!orvtest::SendHello(link, 2000 + k) || orvtest::HelloAnswer(link) != 0) {
            std::fprintf(stderr, "terminal %d: the centre refused its HELLO\n", 2000 + k);
            std::exit(1);
        }
        std::vector<uint8_t> readAhead;
        fds.push_back(link.Release(&readAhead));  // nothing is read ahead of the HELLO's answer
    }
    Collect();
    gEvents = 0;
    std::atomic<long> sent{0};
    const double cpu = CpuUs();
    const int64_t start = NowUs();
    RunSenders(fds, seconds, sent);
    for (int i = 0; i < 200 && gEvents < sent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Round r;
    r.perSecond = double(gEvents) / (double(NowUs() - start) / 1e6);
    r.cpuUs = (CpuUs() - cpu) / double(std::max<long>(1, gEvents));
    r.p99Ms = P99(Collect());
    r.complete = gEvents == sent;
    for (int fd : fds) ::close(fd);
    return r;
}

// The baseline's side: plain connections and a bare reader per connection.
Round Baseline(const std::string& centre, double seconds)
{
    int port = 0;
    const int lfd = Listen(centre, 0, &port);
    std::vector<int> fds;
    std::vector<std::thread> readers;
    std::mutex mu;
    std::vector<int64_t> lat;
    std::atomic<long> received{0};
    for (int k = 0; k < kTerminals; ++k) {
        fds.push_back(Connect(centre, port, 2000));
        const int fd = Accept(lfd, 5000);
        readers.emplace_back([&, fd] {
            std::vector<uint8_t> payload(kPayload);
            std::vector<int64_t> mine;
            uint8_t h[kHeaderSize], answer[kHeaderSize + 4];
            while (ReceiveAll(fd, h, kHeaderSize)) {
                const uint32_t len = orv::le::Get32(h + 12);
                if (len > payload.size() || !ReceiveAll(fd, payload.data(), len)) break;
                mine.push_back(NowUs() - int64_t(orv::le::Get64(payload.data() + kStampInPayload)));
                ++received;
                Header(answer, EVENT, kFlagResponse, orv::le::Get32(h + 8), 4);
                orv::le::Put32(answer + kHeaderSize, 1);
                if (::send(fd, answer, sizeof answer, MSG_NOSIGNAL) != ssize_t(sizeof answer)) break;
            }
            ::close(fd);
            std::lock_guard<std::mutex> lock(mu);
            lat.insert(lat.end(), mine.begin(), mine.end());
        });
    }
    std::atomic<long> sent{0};
    const double cpu = CpuUs();
    const int64_t start = NowUs();
    RunSenders(fds, seconds, sent);
    Round r;
    r.perSecond = double(received) / (double(NowUs() - start) / 1e6);
    r.cpuUs = (CpuUs() - cpu) / double(std::max<long>(1, received));
    for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : readers) t.join();
    for (int fd : fds) ::close(fd);
    ::close(lfd);
    r.p99Ms = P99(lat);
    r.complete = received == sent;
    return r;
}

// For information: the simulator's terminals through the library.
Round FromSimulator(sim::Simulator& s, std::atomic<long>& sentEvents, double seconds)
{
    Collect();
    gEvents = 0;
    sentEvents = 0;
    const int64_t start = NowUs();
    for (int k = 1; k <= kTerminals; ++k)
        s.Command("burst " + std::to_string(k) + " 1000000 0 pass store=0 size=" + std::to_string(kPicture));
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
    s.Command("burst all stop");
    for (int i = 0; i < 200 && gEvents < sentEvents; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Round r;
    r.perSecond = double(gEvents) / (double(NowUs() - start) / 1e6);
    r.p99Ms = P99(Collect());
    r.complete = gEvents == sentEvents;
    return r;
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
    std::atomic<long> sentEvents{0};
    sim::Simulator s(c, [&](const std::string& line) {
        if (line.find("type=ONLINE") != std::string::npos) ++online;
        if (line.find("dir=out type=EVENT") != std::string::npos && line.find("result=sent") != std::string::npos)
            ++sentEvents;
    });
    if (!s.Start()) return 1;
    for (int i = 0; i < 100 && online < kTerminals; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::printf("terminals %d, pictures %zu bytes, event window %d, %d rounds of %.1f s each side\n", kTerminals,
                kPicture, kWindow, rounds, seconds);
    std::printf("both sides: one plain sender per connection writing each frame whole and reading the answers; "
                "library: the senders open the centre link as terminals, the library reads and answers; "
                "baseline: %d plain loopback TCP connections, a bare reader per connection taking each frame "
                "with blocking whole receives and answering\n",
                kTerminals);
    std::vector<double> libRate, libP99, baseRate, baseP99, simRate, simP99, rateRatio, p99Ratio, simRatio, cpuRatio;
    bool lost = false;
    for (int r = 0; r < rounds; ++r) {
        const Round l = ThroughLibrary(net, port, seconds);
        const Round b = Baseline(centre, seconds);
        const Round m = FromSimulator(s, sentEvents, seconds);
        if (!l.complete || !m.complete) {
            lost = true;
            std::printf("round %d: EVENTS LOST\n", r + 1);
        }
        if (!b.complete) std::printf("round %d: the baseline lost frames\n", r + 1);
        libRate.push_back(l.perSecond);
        libP99.push_back(l.p99Ms);
        baseRate.push_back(b.perSecond);
        baseP99.push_back(b.p99Ms);
        simRate.push_back(m.perSecond);
        simP99.push_back(m.p99Ms);
        rateRatio.push_back(l.perSecond / b.perSecond);
        p99Ratio.push_back(l.p99Ms / std::max(b.p99Ms, 1e-3));
        simRatio.push_back(m.perSecond / b.perSecond);
        cpuRatio.push_back(l.cpuUs / std::max(b.cpuUs, 1e-3));
        std::printf("round %d: library %.0f events/s, %.1f us of processor time per event; baseline %.0f frames/s, "
                    "%.1f us per frame\n",
                    r + 1, l.perSecond, l.cpuUs, b.perSecond, b.cpuUs);
    }
    ORVANTIS_UnInit();
    s.Stop();
    const Stats lr = Of(libRate), lp = Of(libP99), br = Of(baseRate), bp = Of(baseP99), mr = Of(simRate),
                mp = Of(simP99), rr = Of(rateRatio), pr = Of(p99Ratio), sr = Of(simRatio), cr = Of(cpuRatio);
    std::printf("library : %8.0f / %8.0f events/s, p99 %6.2f / %6.2f ms (min / median)\n", lr.min, lr.median, lp.min,
                lp.median);
    std::printf("baseline: %8.0f / %8.0f frames/s, p99 %6.2f / %6.2f ms\n", br.min, br.median, bp.min, bp.median);
    std::printf("ratio   : throughput %.2f / %.2f, p99 latency %.2f / %.2f (library / baseline, min / median)\n",
                rr.min, rr.median, pr.min, pr.median);
    std::printf("processor time per event (senders included): %.2f / %.2f of the baseline's (min / median)\n", cr.min,
                cr.median);
    std::printf("simulator's terminals through the library (information): %.0f / %.0f events/s, p99 %.2f / %.2f ms, "
                "throughput %.2f / %.2f of the baseline\n",
                mr.min, mr.median, mp.min, mp.median, sr.min, sr.median);
    bench::Verdict("terminal library: throughput against plain TCP with a bare reader",
                   bench::Text("%.2fx (median of the rounds)%s", rr.median, lost ? ", EVENTS LOST" : ""), ">= 0.8x, none lost",
                   rr.median >= 0.8 && !lost);
    bench::Verdict("terminal library: p99 send to callback against the bare reader's",
                   bench::Text("%.2fx (median of the rounds)", pr.median), "<= 2x", pr.median <= 2);
    return lost ? 1 : 0;
}
