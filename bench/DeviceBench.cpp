// Pass events from simulated terminals (on this process's loopback block) stored by the main controller while the alarm
// sounds, against the terminal library alone receiving the same events, in the same run.
// Every pass is of a known person with an abnormal temperature and a picture of 50 KB, so each one
// is stored (record row, picture blob, punch) and asks for the alarm; the alarm stand-in sounds for
// 3 s per ring. Prints events per second of both runs, their ratio, and the longest time from an
// event's sending by its terminal to the end of its storing. The store writes with SQLite's default
// synchronous mode, so the stored rate follows the disk's flush rate.
// Usage: bench_device [terminals] [passes per terminal]   (default 5 100)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttPassPunch.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/TempDir.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "device/StoreLinkServices.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/ProgramFolder.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_baselineOnline{0};
std::atomic<int> g_baselineEvents{0};
int BaselineStatus(int status, void*, const char*)
{
    g_baselineOnline += status == 1 ? 1 : -1;
    return 0;
}
int BaselineEvent(void*, const void*, const char*)
{
    ++g_baselineEvents;
    return 1;
}

bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sends the passes from one thread per terminal; returns when all are sent.
void SendPasses(sim::Simulator& s, int terminals, int passes)
{
    std::vector<std::thread> senders;
    for (int k = 1; k <= terminals; ++k) {
        senders.emplace_back([&s, k, passes] {
            const std::string line = "pass " + std::to_string(k) + " 5 temp=36510 size=51200";
            for (int i = 0; i < passes; ++i) s.Command(line);
        });
    }
    for (auto& t : senders) t.join();
}

// The attendance punch as the pass-stored hook, timing each pass from its sending (the simulator
// writes its steady-clock microseconds into the record's unread bytes) to the end of its punch, which
// is written while the record row and picture are stored by the store-backed record services.
class TimedPunch : public CAttPassPunch {
public:
    void OnPassesStored(const std::vector<CLiveEvent*>& events) override
    {
        CAttPassPunch::OnPassesStored(events);
        const double nowUs =
            double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
        std::lock_guard<std::mutex> lock(mu);
        for (const CLiveEvent* e : events) {
            if (!e->bKnownPerson) continue;
            uint64_t sentUs = 0;
            for (int i = 7; i >= 0; --i) sentUs = sentUs << 8 | e->pRecord->byRes[i];
            worstMs = std::max(worstMs, (nowUs - double(sentUs)) / 1000.0);
            if (e->bPunched) ++stored;
            else ++failed;
        }
    }
    std::mutex mu;
    double worstMs = 0;
    int stored = 0;
    int failed = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const int terminals = argc > 1 ? std::atoi(argv[1]) : 5;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 100;
    const int total = terminals * passes;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    ORVANTIS_ext_SetOptions("hello_ms=2000;heartbeat_ms=1000;dead_ms=10000");
    const testnet::TestNet& net = testnet::Get();
    const std::string centre = net.Ip(1);
    const int baselinePort = net.Port(centre), controllerPort = net.Port(centre);

    sim::Config c;
    c.count = terminals;
    c.baseIp = net.Ip(10);
    c.logonPort = net.Port(c.baseIp);
    c.centreIp = centre;
    c.centrePort = baselinePort;
    c.discoveryPort = 0;
    c.livePort = 0;
    c.backoffMs = 100;
    c.backoffMaxMs = 200;
    auto s = std::make_unique<sim::Simulator>(c, [](const std::string&) {});

    // Baseline: the library alone, counting the events (the simulator's terminals prove its account).
    ORVANTIS_ext_SetCentreAccount(c.user.c_str(), c.password.c_str());
    if (ORVANTIS_Init(baselinePort, &BaselineStatus, &BaselineEvent, centre.c_str()) != 1 || !s->Start()) {
        std::fprintf(stderr, "cannot start the baseline link on %s\n", centre.c_str());
        return 1;
    }
    if (!WaitUntil([&] { return g_baselineOnline == terminals; }, 20000)) {
        std::fprintf(stderr, "baseline: %d of %d terminals online\n", g_baselineOnline.load(), terminals);
        return 1;
    }
    s->Command("enroll all id=5");
    auto t0 = Clock::now();
    SendPasses(*s, terminals, passes);
    if (!WaitUntil([&] { return g_baselineEvents == total; }, 60000)) {
        std::fprintf(stderr, "baseline: %d of %d events arrived\n", g_baselineEvents.load(), total);
        return 1;
    }
    const double baseline = std::chrono::duration<double>(Clock::now() - t0).count();
    ORVANTIS_UnInit();
    s.reset();

    // The controller with the store, the attendance database and the alarm sounding.
    COrvantisMngPlateformControl control;
    TimedPunch services;
    CHomePageCounts home;
    control.Services().SetPassStored(&services);
    control.Services().SetHomePage(&home);
    std::atomic<int> rings{0};
    control.SetAlarmPlayer([&](const std::string&, const std::atomic<bool>* stop) {
        ++rings;
        for (int i = 0; i < 300 && !stop->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 1;
    });
    control.Init();
    CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str());
    _stPersonItem person{};
    _stPersonExtraItem extra{};
    person.dwCustomizeID = 5;
    CDataBaseOperation::GetInstance()->InsertPersonItem("", "", person, extra);
    control.SetSysParam(_stSysParam{-1, 0, 1, 0});
    _stCenterLink address{};
    std::snprintf(address.szIPAddr, sizeof address.szIPAddr, "%s", centre.c_str());
    address.dwPort = controllerPort;
    CDataBaseOperation::GetInstance()->SaveCenterLink(address);
    control.StartSdk();
    // The same terminals again, pointed at the controller.
    c.centrePort = controllerPort;
    // The terminals count themselves online once the centre answered; events sent earlier stay on them.
    std::atomic<int> simOnline{0};
    s = std::make_unique<sim::Simulator>(c, [&](const std::string& l) {
        if (l.find("type=ONLINE") != std::string::npos) ++simOnline;
        if (l.find("type=OFFLINE") != std::string::npos) --simOnline;
    });
    if (!s->Start()) return 1;
    s->Command("enroll all id=5");
    auto online = [&] {
        std::vector<_stDeviceInfo> list;
        control.GetOnlineDeviceList(list);
        return int(list.size());
    };
    if (!WaitUntil([&] { return online() == terminals && simOnline == terminals; }, 20000)) {
        std::fprintf(stderr, "controller: %d of %d terminals online\n", online(), terminals);
        return 1;
    }
    t0 = Clock::now();
    SendPasses(*s, terminals, passes);
    const bool all = WaitUntil([&] {
        std::lock_guard<std::mutex> lock(services.mu);
        return services.stored == total;
    }, 60000);
    const double measured = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("passes: %d from %d terminals, 50 KB pictures, abnormal temperature\n", total, terminals);
    std::printf("library alone:          %8.1f events/s\n", total / baseline);
    std::printf("stored by controller:   %8.1f events/s (%d of %d stored, %d failed, %d reached the controller%s)\n",
                services.stored / measured, services.stored, total, services.failed, home.PassCount(),
                all ? "" : ", INCOMPLETE");
    std::printf("ratio stored/library:   %8.3f\n", baseline / measured);
    std::printf("longest sent->stored:   %8.1f ms; alarm rang %d time(s) while storing\n", services.worstMs,
                rings.load());
    control.SetClosing(true);
    control.Close();
    CVXAttendanceDB::GetInstance()->Close();
    s.reset();
    plat::SetProgramFolder("");
    return all ? 0 : 1;
}
