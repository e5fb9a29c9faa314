// Live passes through the platform's terminal link against the store's own grouped ingest of the
// same passes, in the same run.
//
// Platform: simulated terminals on this process's loopback block (TestNet) send passes of known persons with 200 KB
// pictures to the main controller with the services the program installs (record and snapshot
// controllers, home-page statistics, attendance punch, watermarks). Each terminal keeps at most two
// passes unconfirmed, as a terminal does. Measured: passes confirmed per second from the first send
// to the last confirmation, and each pass's time from its sending to its confirmation as the
// terminal sees it (min / median / p99 / max).
// Baseline: the same passes (same persons, pictures and terminals) given straight to the same store
// services in groups of 100 on one thread: no network, no terminal waiting for its answers.
// Both write durably (synced pictures, synced commits). Every round runs both on fresh data
// folders; the figures are printed per round and as min / median over the rounds. At the end the
// stored rows and punches are checked against the confirmations (none lost).
// Usage: bench_records_ingest [terminals] [passes per terminal] [rounds]   (default 10 200 3)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttPassPunch.h"
#include "bench/BenchStats.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/TempDir.h"
#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "device/StoreLinkServices.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/ProgramFolder.h"
#include "records/core/FirstPageInfoControl.h"
#include "records/core/RecordServices.h"
#include "store/DataBaseOperation.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPersonsPerTerminal = 300;  // a person passes a terminal at most once a second
constexpr size_t kPicture = 200 * 1024;

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

unsigned PersonId(int terminal, int n) { return unsigned(terminal * 1000 + n % kPersonsPerTerminal + 1); }

bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A fresh program folder with the platform's databases open and the persons of every terminal.
struct DataFolder {
    explicit DataFolder(int terminals)
    {
        plat::SetProgramFolder(dir.Path());
        ok = Db()->OpenDataBase() == 1 &&
             CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()) == 0;
        std::vector<_stPersonItem> persons;
        for (int k = 1; k <= terminals; ++k)
            for (int n = 0; n < kPersonsPerTerminal; ++n) {
                _stPersonItem p{};
                p.dwCustomizeID = PersonId(k, n);
                std::snprintf(p.szName, sizeof p.szName, "Person %u", p.dwCustomizeID);
                persons.push_back(p);
            }
        std::vector<CDataBaseOperation::GroupStep> steps;
        _stPersonExtraItem extra{};
        for (_stPersonItem& p : persons) steps.push_back([&] { return Db()->InsertPersonItem("", "", p, extra); });
        std::vector<int> results;
        std::string error;
        ok = ok && Db()->RunGrouped(CDataBaseOperation::TB_PERSONITEM, steps, results, error) == 1;
    }
    ~DataFolder()
    {
        CVXAttendanceDB::GetInstance()->Close();
        Db()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    int Count(const char* file, const char* sql)
    {
        store::Db raw;
        if (raw.Open(dir.Path() + "/Data/data/" + file) != 0) return -1;
        store::Stmt s = raw.PrepareOnce(sql);
        return s.Next() ? s.Int(0) : -1;
    }
    TempDir dir;
    bool ok = false;
};

// Send and confirmation times of every event, from the simulator's log lines.
class Timeline {
public:
    void Line(const std::string& l)
    {
        if (l.find(" type=EVENT ") == std::string::npos) return;
        const auto now = Clock::now();
        const int term = Field(l, " term=");
        const int seq = Field(l, " seq=");
        std::lock_guard<std::mutex> lock(mu_);
        if (l.find(" dir=out ") != std::string::npos && l.find(" result=sent") != std::string::npos) {
            sent_[{term, seq}] = now;
        } else if (l.find(" dir=in ") != std::string::npos) {
            auto it = sent_.find({term, seq});
            if (it == sent_.end()) return;
            if (Field(l, " result=") == 1) {
                latenciesMs_.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
                first_ = std::min(first_, it->second);
                last_ = std::max(last_, now);
            } else {
                ++notStored_;
            }
        }
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mu_);
        sent_.clear();
        latenciesMs_.clear();
        notStored_ = 0;
        first_ = Clock::time_point::max();
        last_ = Clock::time_point::min();
    }
    int Confirmed()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return int(latenciesMs_.size());
    }
    std::vector<double> Latencies()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return latenciesMs_;
    }
    double Seconds()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return std::chrono::duration<double>(last_ - first_).count();
    }
    int NotStored()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return notStored_;
    }

private:
    static int Field(const std::string& l, const char* key)
    {
        const size_t at = l.find(key);
        return at == std::string::npos ? -1 : std::atoi(l.c_str() + at + std::strlen(key));
    }
    std::mutex mu_;
    std::map<std::pair<int, int>, Clock::time_point> sent_;
    std::vector<double> latenciesMs_;
    int notStored_ = 0;
    Clock::time_point first_ = Clock::time_point::max(), last_ = Clock::time_point::min();
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Round {
    double platformRate = 0, baselineRate = 0, p50 = 0, p99 = 0, max = 0, min = 0;
    bool complete = false;
};

// The store's own grouped ingest of the passes the terminals send: same services, groups of 100.
double Baseline(int terminals, int passes, const std::string& picture)
{
    DataFolder folder(terminals);
    if (!folder.ok) return 0;
    CRecordServices records;
    CAttPassPunch punch;
    COrvantisMngPlateformControl control;  // only for the default watermark service
    CStoreSyncServices sync(control);
    std::vector<_stRecordItem> items;
    const std::time_t start = std::time(nullptr);
    for (int n = 0; n < passes; ++n)
        for (int k = 1; k <= terminals; ++k) {
            _stRecordItem r{};
            std::tm tm{};
            const std::time_t t = start + n / kPersonsPerTerminal;
            localtime_r(&t, &tm);
            r.stCreateTime = _stDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday), 0,
                                         uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)};
            r.fSimilarity1 = 0.93f;
            r.dwStatus = 1;
            r.dwVerfyType = 1;
            r.stPersonItem.dwCustomizeID = PersonId(k, n);
            std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %u", r.stPersonItem.dwCustomizeID);
            r.dwImageSize1 = uint32_t(picture.size());
            items.push_back(r);
        }
    const auto t0 = Clock::now();
    constexpr size_t kGroup = 100;
    for (size_t at = 0; at < items.size(); at += kGroup) {
        std::vector<CLiveEvent> group(std::min(kGroup, items.size() - at));
        std::vector<CLiveEvent*> events;
        for (size_t i = 0; i < group.size(); ++i) {
            CLiveEvent& e = group[i];
            e.pRecord = &items[at + i];
            e.pPicture = picture.data();
            e.nTerminalId = int((at + i) % size_t(terminals)) + 1;
            records.PrepareEvent(e);
            events.push_back(&e);
        }
        records.CommitEvents(events);
        punch.OnPassesStored(events);
        sync.UpdateSynchronousBeginTimes(events);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const int stored = folder.Count("RecordItemEx.db", "SELECT COUNT(*) FROM RecordItemTable");
    if (stored != int(items.size())) std::fprintf(stderr, "baseline: %d of %zu stored\n", stored, items.size());
    control.Close();
    return double(items.size()) / seconds;
}

Round Platform(sim::Simulator& s, Timeline& timeline, const std::string& centre, int port, int terminals, int passes)
{
    Round round;
    DataFolder folder(terminals);
    if (!folder.ok) return round;
    COrvantisMngPlateformControl control;
    control.Init();
    CFirstPageInfoControl home;
    CRecordServices records;
    CAttPassPunch punch;
    control.Services().SetHomePage(&home);
    control.Services().SetRecords(&records);
    control.Services().SetPassStored(&punch);
    home.LoadStatistics();
    _stCenterLink address{};
    std::snprintf(address.szIPAddr, sizeof address.szIPAddr, "%s", centre.c_str());
    address.dwPort = port;
    Db()->SaveCenterLink(address);
    control.StartSdk();
    auto online = [&] {
        std::vector<_stDeviceInfo> list;
        control.GetOnlineDeviceList(list);
        return int(list.size());
    };
    if (!WaitUntil([&] { return online() == terminals; }, 30000)) {
        std::fprintf(stderr, "platform: %d of %d terminals online\n", online(), terminals);
        control.Close();
        return round;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every terminal has heard its answer
    timeline.Reset();
    std::vector<std::thread> senders;
    for (int k = 1; k <= terminals; ++k)
        senders.emplace_back([&s, k, passes] {
            for (int n = 0; n < passes; ++n)
                s.Command("pass " + std::to_string(k) + " " + std::to_string(PersonId(k, n)) + " size=" +
                          std::to_string(kPicture));
        });
    for (auto& t : senders) t.join();
    const int total = terminals * passes;
    round.complete = WaitUntil([&] { return timeline.Confirmed() == total; }, 60000);
    control.WaitWorkersIdle(10000);
    round.platformRate = timeline.Confirmed() / timeline.Seconds();
    const std::vector<double> l = timeline.Latencies();
    round.min = Percentile(l, 0);
    round.p50 = Percentile(l, 0.5);
    round.p99 = Percentile(l, 0.99);
    round.max = Percentile(l, 1);
    const int rows = folder.Count("RecordItemEx.db", "SELECT COUNT(*) FROM RecordItemTable");
    const int withPictures = folder.Count("RecordItemEx.db", "SELECT COUNT(*) FROM RecordItemTable WHERE szPicPath1 <> ''");
    const int punches = folder.Count("vxattendance.db", "SELECT COUNT(*) FROM tb_acc_monitor_log");
    if (rows != total || withPictures != total || punches != total || timeline.NotStored() != 0) {
        std::fprintf(stderr, "platform: %d confirmed, %d rows (%d with pictures), %d punches, %d answered not stored\n",
                     timeline.Confirmed(), rows, withPictures, punches, timeline.NotStored());
        round.complete = false;
    }
    control.SetClosing(true);
    control.Close();
    return round;
}

}  // namespace

int main(int argc, char** argv)
{
    const int terminals = argc > 1 ? std::atoi(argv[1]) : 10;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    ORVANTIS_ext_SetOptions("hello_ms=2000;heartbeat_ms=1000;dead_ms=10000");
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    const std::string picture = std::string(kPicture, '\x5a');

    Timeline timeline;
    sim::Config c = LoopbackTerminals(terminals, testnet::Get().Ip(10), centre, port);
    c.logonPort = 0;
    sim::Simulator s(c, [&](const std::string& l) { timeline.Line(l); });
    if (port == 0 || !s.Start()) {
        std::fprintf(stderr, "cannot start the terminals on %s\n", c.baseIp.c_str());
        return 1;
    }
    for (int k = 1; k <= terminals; ++k)
        for (int n = 0; n < kPersonsPerTerminal; ++n)
            s.Command("enroll " + std::to_string(k) + " id=" + std::to_string(PersonId(k, n)));

    std::printf("%d terminals x %d passes of known persons, %zu KB pictures, %d rounds\n", terminals, passes,
                kPicture / 1024, rounds);
    std::printf("baseline: the same passes given to the same store services in groups of 100 on one thread\n");
    std::vector<double> ratios, p99s, rates;
    bool allComplete = true;
    for (int r = 0; r < rounds; ++r) {
        const double baseline = Baseline(terminals, passes, picture);
        const Round p = Platform(s, timeline, centre, port, terminals, passes);
        allComplete = allComplete && p.complete;
        const double ratio = baseline > 0 ? p.platformRate / baseline : 0;
        ratios.push_back(ratio);
        p99s.push_back(p.p99);
        rates.push_back(p.platformRate);
        std::printf("round %d: platform %7.1f passes/s, baseline %7.1f passes/s, ratio %.3f; "
                    "send->confirmation ms min %.1f p50 %.1f p99 %.1f max %.1f%s\n",
                    r + 1, p.platformRate, baseline, ratio, p.min, p.p50, p.p99, p.max,
                    p.complete ? "" : " INCOMPLETE");
    }
    const bench::Stats ratio = bench::Of(ratios), p99 = bench::Of(p99s), rate = bench::Of(rates);
    std::printf("platform rate   min %.1f / median %.1f passes/s\n", rate.min, rate.median);
    std::printf("ratio           min %.3f / median %.3f   (goal >= 0.5)\n", ratio.min, ratio.median);
    std::printf("p99 latency     min %.1f / median %.1f ms (goal < 20 ms)\n", p99.min, p99.median);
    std::printf("none lost:      %s\n", allComplete ? "yes" : "NO");
    s.Stop();
    return allComplete ? 0 : 1;
}
