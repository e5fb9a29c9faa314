// 10 simulated terminals send pass events with 200 KB pictures as fast as the link takes them
// for a fixed time (default 10 s; first argument: seconds). Reports events per second delivered
// to the event callback and the p99 latency from the terminal's send to the callback, against a
// baseline that sends the same frames over one plain loopback TCP connection in the same run.
// Checks that no event is lost. Everything runs on 127.0.60.x.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Protocol.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using namespace orv::proto;

constexpr int kTerminals = 10;
constexpr size_t kPicture = 200 * 1024;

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

// Baseline: one sender pushes event frames of the same size to one reader over loopback.
void Baseline(double seconds, double* perSecond, double* p99Ms)
{
    int port = 0;
    int lfd = Listen("127.0.60.1", 0, &port);
    std::vector<int64_t> lat;
    long received = 0;
    std::thread reader([&] {
        int fd = Accept(lfd, 5000);
        Link link(fd);
        Frame f;
        while (link.Read(f, 2000) == Link::ReadResult::Ok) {
            lat.push_back(NowUs() - int64_t(orv::le::Get64(f.payload.data())));
            ++received;
        }
    });
    Link out(Connect("127.0.60.1", port, 2000));
    std::vector<uint8_t> payload(4 + 4 + 576 + 4 + kPicture, 0);
    auto end = NowUs() + int64_t(seconds * 1e6);
    auto start = NowUs();
    long sent = 0;
    while (NowUs() < end) {
        orv::le::Put64(payload.data(), uint64_t(NowUs()));
        if (!out.Send(EVENT, 0, uint32_t(++sent), payload)) break;
    }
    out.Shutdown();
    reader.join();
    ::close(lfd);
    *perSecond = double(received) / (double(NowUs() - start) / 1e6);
    *p99Ms = P99(lat);
    if (received != sent) std::printf("baseline lost %ld of %ld frames\n", sent - received, sent);
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (seconds <= 0) seconds = 10.0;
    ORVANTIS_ext_SetOptions("discovery_targets=127.0.60.1");
    if (ORVANTIS_Init(0, OnStatus, OnEvent, "127.0.60.1") != 1) {
        std::printf("cannot listen on 127.0.60.1\n");
        return 1;
    }
    sim::Config c;
    c.count = kTerminals;
    c.baseIp = "127.0.60.10";
    c.centreIp = "127.0.60.1";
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
    // Each terminal sends as fast as its link takes events, for the run time.
    long perTerminal = 1000000;
    auto start = NowUs();
    for (int k = 1; k <= kTerminals; ++k)
        s.Command("burst " + std::to_string(k) + " " + std::to_string(perTerminal) + " 0 pass store=0 size=" + std::to_string(kPicture));
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
    s.Command("burst all stop");
    for (int i = 0; i < 200 && gEvents < sentEvents; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double elapsed = double(NowUs() - start) / 1e6;
    ORVANTIS_UnInit();
    s.Stop();
    std::vector<int64_t> lat;
    {
        std::lock_guard<std::mutex> lock(gMu);
        lat = gLatencyUs;
    }
    double libRate = double(gEvents) / elapsed, libP99 = P99(lat);
    double baseRate = 0, baseP99 = 0;
    Baseline(std::min(seconds, 5.0), &baseRate, &baseP99);
    std::printf("terminals %d, picture %zu bytes, %.1f s\n", kTerminals, kPicture, elapsed);
    std::printf("library : %.0f events/s, p99 %.2f ms, sent %ld, delivered %ld%s\n", libRate, libP99, long(sentEvents),
                long(gEvents), gEvents == sentEvents ? "" : "  (EVENTS LOST)");
    std::printf("baseline: %.0f frames/s, p99 %.2f ms (one plain loopback socket)\n", baseRate, baseP99);
    std::printf("ratio   : throughput %.2f, p99 latency %.2f\n", baseRate > 0 ? libRate / baseRate : 0,
                baseP99 > 0 ? libP99 / baseP99 : 0);
    return gEvents == sentEvents ? 0 : 1;
}
