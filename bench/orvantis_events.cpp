// 10 simulated terminals send pass events with 200 KB pictures through the terminal library as
// fast as it takes them, against the same frames over 10 plain loopback TCP connections, in
// alternating rounds of one run (default 5 rounds of 3 s; arguments: seconds per round, rounds).
// Each simulated terminal keeps at most its event window (2) of events unconfirmed, as a terminal
// holding records until the centre confirms them; each baseline connection does the same with a
// four-byte confirmation per frame from a bare reader. Reports events per second delivered to the
// event callback (baseline: frames read) and the p99 latency from the send to the callback (read),
// each as min / median over the rounds, with their ratios. Checks that no event is lost.
// Everything runs on 127.0.60.x.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/BenchStats.h"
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
constexpr const char* kCentre = "127.0.60.1";

std::mutex gMu;
std::vector<int64_t> gLatencyUs;
std::atomic<long> gEvents{0};

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int OnStatus(int, void*, const char*) { return 0; }

int OnEvent(void*, const void* event, const char*)
{
    // The simulator stamps its send time into the record's unread tail (offset 552).
    int64_t sent = int64_t(orv::le::Get64(static_cast<const uint8_t*>(event) + 4 + 552));
    int64_t lat = NowUs() - sent;
    std::lock_guard<std::mutex> lock(gMu);
    gLatencyUs.push_back(lat);
    ++gEvents;
    return 1;
}

double P99(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, v.size() * 99 / 100)]) / 1000.0;
}

struct Round {
    double perSecond = 0, p99Ms = 0;
    bool complete = true;
};

// Baseline: one plain connection per terminal; each sender keeps kWindow frames unconfirmed and its
// reader confirms every frame with four bytes, as the library does after its callback.
Round Baseline(double seconds)
{
    int port = 0;
    const int lfd = Listen(kCentre, 0, &port);
    std::mutex mu;
    std::vector<int64_t> lat;
    std::atomic<long> received{0}, sent{0};
    const int64_t end = NowUs() + int64_t(seconds * 1e6);
    const int64_t start = NowUs();
    std::vector<std::thread> threads;
    for (int k = 0; k < kTerminals; ++k) {
        threads.emplace_back([&] {
            Link out(Connect(kCentre, port, 2000));
            std::vector<uint8_t> payload(4 + 4 + 576 + 4 + kPicture, 0);
            uint32_t seq = 0;
            int inFlight = 0;
            Frame ack;
            while (NowUs() < end) {
                while (inFlight < kWindow) {
                    orv::le::Put64(payload.data(), uint64_t(NowUs()));
                    if (!out.Send(EVENT, 0, ++seq, payload)) return;
                    ++inFlight;
                    ++sent;
                }
                if (out.Read(ack, 2000) != Link::ReadResult::Ok) return;
                --inFlight;
            }
            while (inFlight > 0 && out.Read(ack, 2000) == Link::ReadResult::Ok) --inFlight;
            out.Shutdown();
        });
    }
    for (int k = 0; k < kTerminals; ++k) {
        const int fd = Accept(lfd, 5000);
        threads.emplace_back([&, fd] {
            Link in(fd);
            Frame f;
            std::vector<int64_t> mine;
            const std::vector<uint8_t> ok = {1, 0, 0, 0};
            while (in.Read(f, 2000) == Link::ReadResult::Ok) {
                mine.push_back(NowUs() - int64_t(orv::le::Get64(f.payload.data())));
                ++received;
                in.Send(EVENT, kFlagResponse, f.seq, ok);
            }
            std::lock_guard<std::mutex> lock(mu);
            lat.insert(lat.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    ::close(lfd);
    Round r;
    r.perSecond = double(received) / (double(NowUs() - start) / 1e6);
    r.p99Ms = P99(lat);
    r.complete = received == sent;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds <= 0) seconds = 3.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ORVANTIS_ext_SetOptions("discovery_targets=127.0.60.1");
    const sim::Config defaults;
    ORVANTIS_ext_SetCentreAccount(defaults.user.c_str(), defaults.password.c_str());  // the terminals' account
    if (ORVANTIS_Init(0, OnStatus, OnEvent, kCentre) != 1) {
        std::printf("cannot listen on %s\n", kCentre);
        return 1;
    }
    sim::Config c;
    c.count = kTerminals;
    c.baseIp = "127.0.60.10";
    c.centreIp = kCentre;
    c.centrePort = ORVANTIS_ext_GetListenPort();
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
    std::printf("baseline: %d plain loopback TCP connections, one per terminal, carrying the same frames with the same "
                "window, confirmed by a bare reader\n",
                kTerminals);
    std::vector<double> libRate, libP99, baseRate, baseP99, rateRatio, p99Ratio;
    bool lost = false;
    for (int r = 0; r < rounds; ++r) {
        {
            std::lock_guard<std::mutex> lock(gMu);
            gLatencyUs.clear();
        }
        gEvents = 0;
        sentEvents = 0;
        const int64_t start = NowUs();
        for (int k = 1; k <= kTerminals; ++k)
            s.Command("burst " + std::to_string(k) + " 1000000 0 pass store=0 size=" + std::to_string(kPicture));
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
        s.Command("burst all stop");
        for (int i = 0; i < 200 && gEvents < sentEvents; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double elapsed = double(NowUs() - start) / 1e6;
        std::vector<int64_t> lat;
        {
            std::lock_guard<std::mutex> lock(gMu);
            lat = gLatencyUs;
        }
        if (gEvents != sentEvents) {
            lost = true;
            std::printf("round %d: sent %ld, delivered %ld  (EVENTS LOST)\n", r + 1, long(sentEvents), long(gEvents));
        }
        libRate.push_back(double(gEvents) / elapsed);
        libP99.push_back(P99(lat));
        const Round b = Baseline(seconds);
        if (!b.complete) std::printf("round %d: the baseline lost frames\n", r + 1);
        baseRate.push_back(b.perSecond);
        baseP99.push_back(b.p99Ms);
        rateRatio.push_back(libRate.back() / b.perSecond);
        p99Ratio.push_back(libP99.back() / std::max(b.p99Ms, 1e-3));
    }
    ORVANTIS_UnInit();
    s.Stop();
    const Stats lr = Of(libRate), lp = Of(libP99), br = Of(baseRate), bp = Of(baseP99), rr = Of(rateRatio),
                pr = Of(p99Ratio);
    std::printf("library : %8.0f / %8.0f events/s, p99 %6.2f / %6.2f ms (min / median)\n", lr.min, lr.median, lp.min,
                lp.median);
    std::printf("baseline: %8.0f / %8.0f frames/s, p99 %6.2f / %6.2f ms\n", br.min, br.median, bp.min, bp.median);
    std::printf("ratio   : throughput %.2f / %.2f, p99 latency %.2f / %.2f (library / baseline, min / median)\n",
                rr.min, rr.median, pr.min, pr.median);
    return lost ? 1 : 0;
}
