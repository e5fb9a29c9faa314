// Discovery of 100 simulated terminals on this process's loopback block: the LAN terminal page's
// controller (each answer checked, appended to the list and handed to the page's callbacks), against
// the terminal library's search alone with a callback that only counts, in the same run. Both collect
// answers for the 1000 ms window. Prints, for each, the terminals listed and the time from the start
// of the search until the last one was listed (min / median of the runs), and their ratio.
// Usage: bench_discovery [terminals] [runs]   (default 100 5)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "device/DeviceInfoMngControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_start;
std::atomic<int> g_listed{0};
std::atomic<int64_t> g_lastUs{0};

void Listed(int total)
{
    g_listed = total;
    g_lastUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_start).count();
}
int CountAnswer(int, const char*, const char*, const unsigned char*, const char*, const char*, int, int, const char*,
                int, int, void*, int)
{
    Listed(g_listed + 1);
    return 1;
}
// The page's callbacks: a page copies the row and posts it; here the copy alone.
void OnRow(unsigned, int, const void* item)
{
    volatile _stDiscoveryItem copy = *static_cast<const _stDiscoveryItem*>(item);
    (void)copy;
}
void OnCount(int total) { Listed(total); }

struct Run {
    int listed;
    double lastMs, totalMs;
};

template <class Search>
Run Measure(Search search)
{
    g_listed = 0;
    g_lastUs = 0;
    g_start = Clock::now();
    search();
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
    return {g_listed.load(), double(g_lastUs.load()) / 1000.0, total};
}

}  // namespace

int main(int argc, char** argv)
{
    const int terminals = argc > 1 ? std::atoi(argv[1]) : 100;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const testnet::TestNet& net = testnet::Get();
    const std::string responder = net.Ip(1);
    const int udp = net.UdpPort(responder);
    ORVANTIS_ext_SetOptions(("discovery_targets=" + responder + ";discovery_port=" + std::to_string(udp)).c_str());

    sim::Config c = LoopbackTerminals(terminals, net.Ip(10), responder, 0);
    c.centreEnabled = false;
    c.discoveryPort = udp;
    c.discoveryBind = responder;
    sim::Simulator simulator(c, [](const std::string&) {});
    if (!simulator.Start()) {
        std::fprintf(stderr, "the simulated terminals could not start\n");
        return 1;
    }

    CDeviceInfoMngControl* control = CDeviceInfoMngControl::GetInstance();
    control->SetPageCallbacks({.row = &OnRow, .count = &OnCount});
    std::vector<double> libraryLast, controlLast, libraryTotal, controlTotal;
    int libraryListed = terminals, controlListed = terminals;
    for (int r = 0; r < runs; ++r) {
        const Run lib = Measure([] { ORVANTIS_SearchAllServer(CDeviceInfoMngControl::kSearchWindowMs, &CountAnswer); });
        const Run ctl = Measure([control] {
            control->StartSearch(16);
            control->WaitIdle();
        });
        libraryListed = std::min(libraryListed, lib.listed);
        controlListed = std::min(controlListed, ctl.listed);
        libraryLast.push_back(lib.lastMs);
        controlLast.push_back(ctl.lastMs);
        libraryTotal.push_back(lib.totalMs);
        controlTotal.push_back(ctl.totalMs);
    }
    const bench::Stats ll = bench::Of(libraryLast), cl = bench::Of(controlLast);
    const bench::Stats lt = bench::Of(libraryTotal), ct = bench::Of(controlTotal);
    std::printf("discovery of %d simulated terminals, %d runs, %d ms window\n", terminals, runs,
                CDeviceInfoMngControl::kSearchWindowMs);
    std::printf("  baseline (library search, counting only): fewest listed %d, last listed after %.1f / %.1f ms "
                "(min / median), search %.1f / %.1f ms\n",
                libraryListed, ll.min, ll.median, lt.min, lt.median);
    std::printf("  LAN terminal controller:                  fewest listed %d, last listed after %.1f / %.1f ms "
                "(min / median), search %.1f / %.1f ms\n",
                controlListed, cl.min, cl.median, ct.min, ct.median);
    std::printf("  ratio controller / baseline, time until the last one was listed: %.2f / %.2f\n",
                ll.min > 0 ? cl.min / ll.min : 0.0, ll.median > 0 ? cl.median / ll.median : 0.0);
    bench::Verdict(bench::Text("discovery: %d terminals listed by the LAN terminal page", terminals),
                   bench::Text("fewest listed %d, the last after %.1f ms (median), %.2fx the library's own search",
                               controlListed, cl.median, ll.median > 0 ? cl.median / ll.median : 0.0),
                   bench::Text("all within %d ms", CDeviceInfoMngControl::kSearchWindowMs),
                   controlListed == terminals && cl.median < CDeviceInfoMngControl::kSearchWindowMs);
    simulator.Stop();
    return controlListed == terminals && cl.median < CDeviceInfoMngControl::kSearchWindowMs ? 0 : 1;
}
