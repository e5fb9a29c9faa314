// A busy terminal through the terminal library: the simulator's terminal serves one request at a time and
// reads nothing while it works (its connection's receive buffer is the system's 128 KB), so what the
// platform sends meanwhile waits in that buffer and then at the platform. Three runs, each with a terminal
// of its own, under the library's defaults (a request's answer time 5 s): two searches of 3 s and two saves
// with 480 KB photos made at once; three 480 KB saves made at once to a terminal that stores each in 3 s;
// a save, a search and a parameter request made while the terminal stores a transfer's batch for 15 s.
// Reports the calls told 500 ("Time Out") and the links cut (want 0 and 0), the persons the terminals hold
// against those saved, and how long the save made behind the batch waited. Argument: the line's kbit/s
// each way (0, the default: loopback). Everything runs on this process's own loopback block
// (tests/common/TestNet.h).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "common/TestNet.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "platform/orvantis/Protocol.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

constexpr int kTerminals = 3;
constexpr int kFirstId = 1000;  // the simulator's terminal k is 1000 + k

std::mutex gMu;
std::condition_variable gCv;
std::map<int, void*> gHandles;   // by terminal id: its session while online
std::map<int, int> gOfflines;    // by terminal id
std::vector<std::string> gLines; // the simulator's log

int OnStatus(int status, void* handle, const char* desc)
{
    const int id = orv::le::GetI32(reinterpret_cast<const uint8_t*>(desc) + offsetof(_stDeviceDesc, dwDeviceID));
    std::lock_guard<std::mutex> lock(gMu);
    if (status == 1) gHandles[id] = handle;
    else if (gHandles[id] == handle) gHandles.erase(id), ++gOfflines[id];
    gCv.notify_all();
    return 0;
}

int OnEvent(void*, const void*, const char*) { return 1; }

// Waits until pred holds (under gMu) or a minute passed; its last answer.
bool Await(const std::function<bool()>& pred)
{
    std::unique_lock<std::mutex> lock(gMu);
    return gCv.wait_for(lock, std::chrono::minutes(1), pred);
}

void* Handle(int k)
{
    std::lock_guard<std::mutex> lock(gMu);
    const auto it = gHandles.find(kFirstId + k);
    return it == gHandles.end() ? nullptr : it->second;
}

// A JPEG's first bytes and n bytes in all, as the terminal takes a photo.
std::vector<char> Photo(size_t n)
{
    std::vector<char> p(n, 'p');
    p[0] = char(0xFF), p[1] = char(0xD8);
    return p;
}

int Save(void* handle, uint32_t id)
{
    static const std::vector<char> photo = Photo(480 * 1024);
    _stPersonItem person{};
    person.dwCustomizeID = id;
    person.dwPicSize = int(photo.size());
    return ORVANTIS_AddPerson(handle, &person, photo.data());
}

int Search(void* handle)
{
    _stSearchAllCond cond{};
    _stSearchAllResult result{};
    return ORVANTIS_SearchAll(handle, &cond, &result);
}

int Parameters(void* handle)
{
    std::vector<char> block(4096);
    int size = int(block.size());
    return ORVANTIS_GetServerConfig(handle, SCC_GET_SYSTEM_PARAM, block.data(), &size);
}

// The calls made each on a thread of its own at once: their results and how long each took (ms).
std::vector<std::pair<int, long>> AtOnce(const std::vector<std::function<int()>>& calls)
{
    std::vector<std::pair<int, long>> out(calls.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < calls.size(); ++i)
        threads.emplace_back([&, i] {
            const int64_t start = orv::proto::NowMs();
            out[i].first = calls[i]();
            out[i].second = long(orv::proto::NowMs() - start);
        });
    for (auto& t : threads) t.join();
    return out;
}

// The persons terminal k holds, from the simulator's console ("persons N ..."); -1 when it does not say.
int Persons(sim::Simulator& s, int k)
{
    const std::string said = s.Command("dump " + std::to_string(k) + " persons");
    const size_t at = said.find("persons ");
    return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + 8);
}

}  // namespace

int main(int argc, char** argv)
{
    const int kbit = argc > 1 ? std::atoi(argv[1]) : 0;
    const testnet::TestNet& net = testnet::Get();
    ORVANTIS_ext_SetCentreAccount("kelvo", "kelvo");
    if (ORVANTIS_Init(0, OnStatus, OnEvent, net.Ip(1).c_str()) != 1) {
        std::fprintf(stderr, "bench_busy: the terminal link did not start\n");
        return 1;
    }
    sim::Config c;
    c.count = kTerminals;
    c.baseIp = net.Ip(11);
    c.centreIp = net.Ip(1);
    c.centrePort = ORVANTIS_ext_GetListenPort();
    c.discoveryPort = 0;
    c.livePort = 0;
    c.lineKbit = kbit;
    sim::Simulator s(c, [](const std::string& line) {
        std::lock_guard<std::mutex> lock(gMu);
        gLines.push_back(line);
        gCv.notify_all();
    });
    if (!s.Start() || !Await([] { return gHandles.size() == size_t(kTerminals); })) {
        std::fprintf(stderr, "bench_busy: the simulator's terminals did not come online\n");
        return 1;
    }
    int timeOuts = 0, calls = 0, saved = 0;
    auto count = [&](const std::vector<std::pair<int, long>>& results) {
        for (const auto& [r, ms] : results) timeOuts += r == ORV_TIMEOUT, ++calls;
    };

    // Two searches of 3 s and two saves at once.
    s.Command("delay 1 searchall 3000");
    void* h1 = Handle(1);
    count(AtOnce({[&] { return Search(h1); }, [&] { return Search(h1); }, [&] { return Save(h1, 1); },
                  [&] { return Save(h1, 2); }}));
    saved += 2;
    // Three saves at once, each stored in 3 s.
    s.Command("delay 2 add 3000");
    void* h2 = Handle(2);
    count(AtOnce({[&] { return Save(h2, 1); }, [&] { return Save(h2, 2); }, [&] { return Save(h2, 3); }}));
    saved += 3;
    // A save, a search and a parameter request while the terminal stores a batch for 15 s.
    s.Command("delay 3 import 15000 1");
    void* h3 = Handle(3);
    std::atomic<int> transfer{0};
    std::thread batch([&] {
        static const std::vector<char> photo = Photo(2000);
        _stPersonItem person{};
        person.dwCustomizeID = 100;
        person.dwPicSize = int(photo.size());
        const int sent = ORVANTIS_ImportPerson(h3, &person, photo.data());
        transfer = sent == ORV_OK ? ORVANTIS_ImportEnd(h3) : sent;
    });
    Await([] {
        return std::any_of(gLines.begin(), gLines.end(), [](const std::string& l) {
            return l.find("term=3 ") != std::string::npos && l.find("type=IMPORT_BATCH") != std::string::npos &&
                   l.find("result=delayed") != std::string::npos;
        });
    });
    const auto behind = AtOnce({[&] { return Save(h3, 1); }, [&] { return Search(h3); }, [&] { return Parameters(h3); }});
    batch.join();
    count(behind);
    saved += 2;  // the batch's person and the save
    timeOuts += transfer == ORV_TIMEOUT;

    int cut = 0, held = 0;
    {
        std::lock_guard<std::mutex> lock(gMu);
        for (const auto& [id, n] : gOfflines) cut += n;
    }
    for (int k = 1; k <= kTerminals; ++k) held += std::max(Persons(s, k), 0);
    const std::string line = kbit > 0 ? bench::Text(" (line %d kbit/s)", kbit) : std::string();
    bench::Verdict("busy serial terminal: calls told 500 of " + std::to_string(calls + 1) + line,
                   std::to_string(timeOuts), "0", timeOuts == 0);
    bench::Verdict("busy serial terminal: links cut" + line, std::to_string(cut), "0", cut == 0);
    bench::Verdict("busy serial terminal: persons held of those saved" + line, bench::Text("%d of %d", held, saved),
                   std::to_string(saved), held == saved);
    bench::Verdict("a save behind a 15 s batch: its wait (ms)" + line, std::to_string(behind[0].second),
                   "the batch's 15 s and the save's own answer time", behind[0].first == ORV_OK);
    ORVANTIS_UnInit();
    return 0;
}
