// Live passes and snapshots through the platform's terminal link against the store's own grouped
// ingest of the same events, in the same run.
//
// Platform: simulated terminals on this process's loopback block (TestNet) send events to the main
// controller with the services the program installs (record and snapshot controllers, home-page
// statistics, attendance punch, watermarks). Each simulated terminal keeps at most two events
// unconfirmed (the simulator's event window). Measured: events confirmed per second from the first
// send to the last confirmation, and each event's time from its sending to its confirmation as the
// terminal sees it (min / p50 / p99 / max): the platform answers an event only after the commit
// that holds it, so this is the time the link's event callback takes to settle an event, network
// included.
// Baseline: the same events (same persons, pictures and terminals) stored by bare code in groups of 100
// (bench/BareSql.h, EventGroups), a group's pictures synced while the group before commits, as the
// platform overlaps them: no network, no terminal waiting for its answers, no checks.
// Both write durably (synced pictures, synced commits). Loads:
//  1. fresh store, saturated: known-person passes with 200 KB pictures, every terminal sending as
//     fast as its confirmations come, every round on new data folders;
//  2. fresh store, paced: the same passes offered at a fixed total rate, a fraction of the baseline's
//     rate measured just before on a fresh store of its own, each terminal an equal share at random
//     moments (exponential gaps); besides send->confirmation, the p99 from the moment an event was
//     due, which includes the time it waited at its terminal for the event window;
//  3. aged, as a site after a year: 10 000 persons in 50 departments, N stored records, N
//     snapshots, N punches and 2 000 picture files per kind (N default 1 000 000), made once in
//     this benchmark's fixture; known-person passes and then snapshots with 30 KB JPEG pictures,
//     baseline and platform on the same store one after the other, saturated.
// The figures are printed per round and as min / median over the rounds. Every run checks the
// stored rows, pictures and punches against the confirmations (none lost).
// Usage: bench_records_ingest [terminals] [events per terminal] [rounds] [aged records]
//                             [aged events per terminal] [offered loads]
//        (default 10 200 3 1000000 200 0.5,0.7,0.9; aged records 0 leaves the aged store out)
#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttPassPunch.h"
#include "bench/AgedStore.h"
#include "bench/BareSql.h"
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
#include "store/BlobStore.h"
#include "store/DataBaseOperation.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPersonBlock = 1000;  // terminal k's persons: (k - 1) * 1000 + 1 ..
constexpr int kAgedPersons = 10000;
constexpr int kAgedDepartments = 50;
constexpr int kAgedPictureFiles = 2000;

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// What the terminals send: the event type, its picture's size and how many persons a terminal
// passes in turn (a person passes a terminal at most once a second).
struct Load {
    const char* what;
    int type;
    size_t picture;
    int cycle;
};

unsigned PersonId(int terminal, int n, int cycle) { return unsigned((terminal - 1) * kPersonBlock + n % cycle + 1); }

// Snapshots differ in size: the simulator sends one picture for every snapshot of a size, and a
// terminal's snapshots of one second with the same picture are one. `sent` counts the snapshots each
// terminal sent in earlier rounds on the same store: a round can begin within the second the one
// before it ended in, and the same sizes then would be taken for resends.
size_t SnapSize(const Load& load, int n, int sent = 0) { return load.picture + size_t(sent + n); }

bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The platform's databases open on a program folder for one measurement.
struct OpenStore {
    explicit OpenStore(const std::string& folder) : folder(folder)
    {
        plat::SetProgramFolder(folder);
        ok = Db()->OpenDataBase() == 1 &&
             CVXAttendanceDB::GetInstance()->Open((folder + "/Data/data/vxattendance.db").c_str()) == 0;
    }
    ~OpenStore()
    {
        CVXAttendanceDB::GetInstance()->Close();
        Db()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    int Count(const char* file, const char* sql) const
    {
        store::Db raw;
        if (raw.Open(folder + "/Data/data/" + file) != 0) return -1;
        store::Stmt s = raw.PrepareOnce(sql);
        return s.Next() ? s.Int(0) : -1;
    }
    // What the events of a load leave in the store: rows with pictures, and punches.
    std::pair<int, int> Stored(const Load& load) const
    {
        if (load.type == kEventSnap)
            return {Count("SnapItemEx.db", "SELECT COUNT(*) FROM SnapItemTable WHERE szPicPath <> ''"), 0};
        return {Count("RecordItemEx.db", "SELECT COUNT(*) FROM RecordItemTable WHERE szPicPath1 <> ''"),
                Count("vxattendance.db", "SELECT COUNT(*) FROM tb_acc_monitor_log")};
    }
    // Whether the events since `before` were all stored.
    bool AllStored(const Load& load, std::pair<int, int> before, int events, const char* who) const
    {
        const std::pair<int, int> after = Stored(load);
        const int rows = after.first - before.first, punches = after.second - before.second;
        const bool ok = rows == events && (load.type == kEventSnap || punches == events);
        if (!ok) std::fprintf(stderr, "%s: %d of %d stored with pictures, %d punches\n", who, rows, events, punches);
        return ok;
    }
    std::string folder;
    bool ok = false;
};

// A fresh program folder with the persons of every terminal, registered through the store.
struct FreshFolder {
    FreshFolder(int terminals, int cycle) : store(dir.Path())
    {
        std::vector<_stPersonItem> persons;
        for (int k = 1; k <= terminals; ++k)
            for (int n = 0; n < cycle; ++n) {
                _stPersonItem p{};
                p.dwCustomizeID = PersonId(k, n, cycle);
                std::snprintf(p.szName, sizeof p.szName, "Person %u", p.dwCustomizeID);
                persons.push_back(p);
            }
        std::vector<CDataBaseOperation::GroupStep> steps;
        _stPersonExtraItem extra{};
        for (_stPersonItem& p : persons) steps.push_back([&] { return Db()->InsertPersonItem("", "", p, extra); });
        std::vector<int> results;
        std::string error;
        store.ok = store.ok && Db()->RunGrouped(CDataBaseOperation::TB_PERSONITEM, steps, results, error) == 1;
    }
    TempDir dir;
    OpenStore store;
};

// The aged store, made once: rows straight into the files the store made, the list indexes a used
// store has, full picture folders.
struct AgedFolder {
    explicit AgedFolder(int records)
    {
        const auto t0 = Clock::now();
        const std::string data = dir.Path() + "/Data/data/";
        {
            OpenStore created(dir.Path());  // makes the files
            ok = created.ok;
        }
        if (!ok) return;
        aged::FillPersons(dir.Path(), kAgedPersons, kAgedDepartments);
        sqlite3* h = aged::OpenRaw(data + "RecordItemEx.db");
        aged::FillRecords(h, records, kAgedPersons);
        sqlite3_close(h);
        aged::FillSnapshots(dir.Path(), records);
        aged::FillPunches(data + "vxattendance.db", records, kAgedPersons);
        OpenStore opened(dir.Path());
        ok = opened.ok;
        _stSearchCondition cond{};
        _stSearchConditionEx condEx{};
        std::strcpy(cond.szName, "x");
        _stPageInfo page{0, 0, 0, 5};
        Db()->QueryRecordItemCount(cond, condEx, ST_RECORD_NAME, page);
        Db()->QuerySnapItemCount(cond, ST_SNAP_ALL, condEx, page);
        aged::FillPictureFiles(blob::kRecordPicture, kAgedPictureFiles);
        aged::FillPictureFiles(blob::kSnapPicture, kAgedPictureFiles);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    TempDir dir;
    bool ok = false;
    double seconds = 0;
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
            std::deque<Clock::time_point>& due = dueNext_[term];
            if (!due.empty()) {
                due_[{term, seq}] = due.front();
                due.pop_front();
            }
        } else if (l.find(" dir=in ") != std::string::npos) {
            auto it = sent_.find({term, seq});
            if (it == sent_.end()) return;
            if (Field(l, " result=") == 1) {
                latenciesMs_.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
                const auto due = due_.find({term, seq});
                if (due != due_.end())
                    fromDueMs_.push_back(std::chrono::duration<double, std::milli>(now - due->second).count());
                first_ = std::min(first_, it->second);
                last_ = std::max(last_, now);
            } else {
                ++notStored_;
            }
        }
    }
    // The time the terminal's next event is due (its sender asks for it then), told before it is sent.
    void Due(int term, Clock::time_point due)
    {
        std::lock_guard<std::mutex> lock(mu_);
        dueNext_[term].push_back(due);
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mu_);
        sent_.clear();
        dueNext_.clear();
        due_.clear();
        latenciesMs_.clear();
        fromDueMs_.clear();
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
    std::vector<double> FromDue()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return fromDueMs_;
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
    std::map<std::pair<int, int>, Clock::time_point> sent_, due_;
    std::map<int, std::deque<Clock::time_point>> dueNext_;
    std::vector<double> latenciesMs_, fromDueMs_;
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
    double p99Due = -1;  // paced runs: from the moment an event was due, waiting at its terminal included
    bool complete = false;
};

_stDateTime DateTimeOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return _stDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday), 0,
                       uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)};
}

// The baseline: the same events stored by bare code (bench/BareSql.h, EventGroups) in groups of 100, on
// files of their own beside the store's with the same tables and indexes: pictures appended and synced
// once a group while the group before commits, the rows in one synced transaction, for passes their
// punches and the terminals' newest times beside it. No network, no terminal waiting for its answers,
// no checks.
double Baseline(const OpenStore& store, const Load& load, int terminals, int perTerminal)
{
    static int calls = 0;
    const std::string folder = store.folder + "/bare-" + std::to_string(++calls);
    std::filesystem::create_directories(folder);
    bare::EventGroups groups(store.folder + "/Data/data", folder);
    const std::time_t start = std::time(nullptr) - 86400 * calls;
    const std::string picture(load.picture + size_t(perTerminal), '\x5a');
    std::vector<bare::EventGroups::Event> events;
    for (int n = 0; n < perTerminal; ++n)
        for (int k = 1; k <= terminals; ++k) {
            const _stDateTime when = DateTimeOf(start + n / load.cycle);
            bare::EventGroups::Event& e = events.emplace_back();
            e.snap = load.type == kEventSnap;
            e.terminal = k;
            e.person = e.snap ? 0 : PersonId(k, n, load.cycle);
            char text[32];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.wYear, when.byMonth, when.byDay,
                          when.byHour, when.byMinute, when.bySecond);
            e.when = text;
            e.timeNo = int64_t(start + n / load.cycle);
            e.picture = picture.data();
            e.size = e.snap ? size_t(SnapSize(load, n)) : load.picture;
        }
    const auto t0 = Clock::now();
    groups.Store(events, 100);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto [rows, punches] = groups.Stored(load.type == kEventSnap);
    if (rows != int64_t(events.size()) || (load.type != kEventSnap && punches != int64_t(events.size())))
        std::fprintf(stderr, "baseline: %lld of %zu stored, %lld punches\n", (long long)rows, events.size(),
                     (long long)punches);
    return double(events.size()) / seconds;
}

// rate: the events per second all terminals together offer, each terminal an equal share with
// independent random (exponential) gaps; 0: every terminal sends as fast as its confirmations come.
Round Platform(const OpenStore& store, sim::Simulator& s, Timeline& timeline, const std::string& centre, int port,
               const Load& load, int terminals, int perTerminal, double rate = 0)
{
    Round round;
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
    static int sentBefore = 0;
    const int sent = sentBefore;
    sentBefore += perTerminal;
    const std::pair<int, int> before = store.Stored(load);
    timeline.Reset();
    std::vector<std::thread> senders;
    const auto start = Clock::now() + std::chrono::milliseconds(20);
    for (int k = 1; k <= terminals; ++k)
        senders.emplace_back([&, k] {
            // Random moments within the run's length: independent (exponential) gaps, scaled so that
            // each terminal offers exactly its share over the same time.
            std::vector<double> at(size_t(perTerminal), 0);
            if (rate > 0) {
                std::mt19937 random{unsigned(k)};
                std::exponential_distribution<double> gap(1);
                double sum = 0;
                for (double& t : at) t = sum += gap(random);
                sum += gap(random);
                for (double& t : at) t *= perTerminal / (rate / terminals) / sum;
            }
            for (int n = 0; n < perTerminal; ++n) {
                const std::string terminal = std::to_string(k);
                if (rate > 0) {
                    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(at[size_t(n)]));
                    std::this_thread::sleep_until(due);
                    timeline.Due(k, due);
                }
                s.Command(load.type == kEventSnap
                              ? "snap " + terminal + " size=" + std::to_string(SnapSize(load, n, sent))
                              : "pass " + terminal + " " + std::to_string(PersonId(k, n, load.cycle)) +
                                    " size=" + std::to_string(load.picture));
            }
        });
    for (auto& t : senders) t.join();
    const int total = terminals * perTerminal;
    // However slow the store, the run goes on while confirmations keep coming.
    for (int seen = -1; seen != timeline.Confirmed();) {
        seen = timeline.Confirmed();
        if (WaitUntil([&] { return timeline.Confirmed() == total; }, 30000)) break;
    }
    round.complete = timeline.Confirmed() == total;
    control.WaitWorkersIdle(10000);
    round.platformRate = timeline.Confirmed() / timeline.Seconds();
    const std::vector<double> l = timeline.Latencies();
    round.min = Percentile(l, 0);
    round.p50 = Percentile(l, 0.5);
    round.p99 = Percentile(l, 0.99);
    round.max = Percentile(l, 1);
    if (rate > 0) round.p99Due = Percentile(timeline.FromDue(), 0.99);
    if (!store.AllStored(load, before, total, "platform") || timeline.NotStored() != 0) {
        std::fprintf(stderr, "platform: %d confirmed, %d answered not stored\n", timeline.Confirmed(),
                     timeline.NotStored());
        round.complete = false;
    }
    control.SetClosing(true);
    control.Close();
    return round;
}

// Runs `rounds` rounds of a load, prints each round and the summary; false when an event was lost.
struct Goal {
    const char* text;
    double ratio = 0, rate = 0, p99 = 0;  // at least, at least, under (ms); medians
};
template <class Measure>
bool Series(const char* title, int rounds, const Goal& goal, Measure measure)
{
    std::printf("%s\n", title);
    std::vector<double> ratios, p50s, p99s, p99Dues, rates, baseRates;
    bool allComplete = true;
    for (int r = 0; r < rounds; ++r) {
        const Round p = measure();
        allComplete = allComplete && p.complete;
        const double ratio = p.baselineRate > 0 ? p.platformRate / p.baselineRate : 0;
        ratios.push_back(ratio);
        p50s.push_back(p.p50);
        p99s.push_back(p.p99);
        rates.push_back(p.platformRate);
        baseRates.push_back(p.baselineRate);
        if (p.p99Due >= 0) p99Dues.push_back(p.p99Due);
        char due[64] = "";
        if (p.p99Due >= 0) std::snprintf(due, sizeof due, "; due->confirmation p99 %.1f", p.p99Due);
        std::printf("  round %d: platform %7.1f /s, baseline %7.1f /s, ratio %.3f; "
                    "send->confirmation ms min %.1f p50 %.1f p99 %.1f max %.1f%s%s\n",
                    r + 1, p.platformRate, p.baselineRate, ratio, p.min, p.p50, p.p99, p.max, due,
                    p.complete ? "" : " INCOMPLETE");
    }
    const bench::Stats ratio = bench::Of(ratios), p50 = bench::Of(p50s), p99 = bench::Of(p99s),
                       rate = bench::Of(rates), baseRate = bench::Of(baseRates);
    std::printf("  platform rate   min %.1f / median %.1f per s (baseline min %.1f / median %.1f per s)\n", rate.min,
                rate.median, baseRate.min, baseRate.median);
    std::printf("  ratio           min %.3f / median %.3f\n", ratio.min, ratio.median);
    std::printf("  p50 latency     min %.1f / median %.1f ms\n", p50.min, p50.median);
    std::printf("  p99 latency     min %.1f / median %.1f ms\n", p99.min, p99.median);
    if (!p99Dues.empty()) {
        const bench::Stats fromDue = bench::Of(p99Dues);
        std::printf("  p99 from due    min %.1f / median %.1f ms (waiting at the terminal included)\n", fromDue.min,
                    fromDue.median);
    }
    std::printf("  goal:           %s\n", goal.text);
    std::printf("  none lost:      %s\n", allComplete ? "yes" : "NO");
    bench::Verdict(bench::Text("records ingest: %s", title),
                   bench::Text("ratio %.3f, %.0f per s, p99 %.1f ms (medians)%s", ratio.median, rate.median, p99.median,
                               allComplete ? ", none lost" : ", EVENTS LOST"),
                   goal.text,
                   allComplete && ratio.median >= goal.ratio && rate.median >= goal.rate && p99.median < goal.p99);
    return allComplete;
}

}  // namespace

int main(int argc, char** argv)
{
    const int terminals = argc > 1 ? std::atoi(argv[1]) : 10;
    const int perTerminal = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int agedRecords = argc > 4 ? std::atoi(argv[4]) : 1000000;
    const int agedPerTerminal = argc > 5 ? std::atoi(argv[5]) : perTerminal;
    std::vector<double> loads;
    for (const char* at = argc > 6 ? argv[6] : "0.5,0.7,0.9"; *at;) {
        char* end = nullptr;
        const double f = std::strtod(at, &end);
        if (end == at || f <= 0 || f > 2) {
            loads.clear();
            break;
        }
        loads.push_back(f);
        at = *end == ',' ? end + 1 : end;
    }
    if (terminals < 1 || terminals * kPersonBlock > kAgedPersons || perTerminal < 1 || rounds < 1 ||
        agedPerTerminal < 1 || agedPerTerminal > kPersonBlock || loads.empty()) {
        std::fprintf(stderr, "usage: bench_records_ingest [terminals 1-10] [events per terminal] [rounds] "
                             "[aged records] [aged events per terminal, 1-1000] [offered loads, e.g. 0.5,0.7,0.9]\n");
        return 2;
    }
    ORVANTIS_ext_SetOptions("hello_ms=2000;heartbeat_ms=1000;dead_ms=10000");
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);

    Timeline timeline;
    sim::Config c = LoopbackTerminals(terminals, testnet::Get().Ip(10), centre, port);
    c.logonPort = 0;
    sim::Simulator s(c, [&](const std::string& l) { timeline.Line(l); });
    if (port == 0 || !s.Start()) {
        std::fprintf(stderr, "cannot start the terminals on %s\n", c.baseIp.c_str());
        return 1;
    }
    for (int k = 1; k <= terminals; ++k)
        for (int n = 0; n < kPersonBlock; ++n)
            s.Command("enroll " + std::to_string(k) + " id=" + std::to_string(PersonId(k, n, kPersonBlock)) +
                      " szNotes=Dept-" + std::to_string((PersonId(k, n, kPersonBlock) - 1) % kAgedDepartments + 1));

    std::printf("baseline: the same events stored by bare code in groups of 100, on files of their own with the store's "
                "tables and indexes (pictures appended to one file and synced once a group while the group before "
                "commits, the rows in one synced transaction of a prepared INSERT; for passes beside it their punches "
                "and the terminals' newest times, one transaction each on two threads); the aged store's baseline "
                "files start empty\n");
    bool allComplete = true;
    char title[256];
    const Load fresh{"passes", kEventPass, 200 * 1024, 300};
    std::snprintf(title, sizeof title, "fresh store: %d terminals x %d known-person passes, %zu KB pictures, %d rounds",
                  terminals, perTerminal, fresh.picture / 1024, rounds);
    allComplete = Series(title, rounds, {"ratio >= 0.5, p99 < 20 ms, none lost", 0.5, 0, 20}, [&] {
                      Round round;
                      {
                          FreshFolder folder(terminals, fresh.cycle);
                          if (folder.store.ok) round.baselineRate = Baseline(folder.store, fresh, terminals, perTerminal);
                      }
                      FreshFolder folder(terminals, fresh.cycle);
                      if (!folder.store.ok) return round;
                      const double baseline = round.baselineRate;
                      round = Platform(folder.store, s, timeline, centre, port, fresh, terminals, perTerminal);
                      round.baselineRate = baseline;
                      return round;
                  }) &&
                  allComplete;
    // The same passes offered at a fixed rate, a fraction of the baseline's rate measured just before.
    for (double load : loads) {
        std::snprintf(title, sizeof title,
                      "fresh store, paced: the %d terminals together offer %.2f x the baseline's rate (random "
                      "gaps), %d passes each, %d rounds",
                      terminals, load, perTerminal, rounds);
        char goal[96];
        std::snprintf(goal, sizeof goal, "ratio >= %.2f (0.95 of the offered rate), p99 < 20 ms, none lost", 0.95 * load);
        allComplete = Series(title, rounds, {goal, 0.95 * load, 0, 20}, [&] {
                          Round round;
                          {
                              FreshFolder folder(terminals, fresh.cycle);
                              if (folder.store.ok)
                                  round.baselineRate = Baseline(folder.store, fresh, terminals, perTerminal);
                          }
                          FreshFolder folder(terminals, fresh.cycle);
                          if (!folder.store.ok || round.baselineRate <= 0) return round;
                          const double baseline = round.baselineRate;
                          round = Platform(folder.store, s, timeline, centre, port, fresh, terminals, perTerminal,
                                           load * baseline);
                          round.baselineRate = baseline;
                          return round;
                      }) &&
                      allComplete;
    }

    if (agedRecords > 0) {
        AgedFolder aged(agedRecords);
        if (!aged.ok) {
            std::fprintf(stderr, "cannot make the aged store\n");
            return 1;
        }
        std::printf("aged store: %d persons in %d departments, %d records, %d snapshots, %d punches, %d picture files "
                    "per kind, made in %.1f s\n",
                    kAgedPersons, kAgedDepartments, agedRecords, agedRecords, agedRecords, kAgedPictureFiles,
                    aged.seconds);
        for (const Load& load : {Load{"known-person passes", kEventPass, 30 * 1024, kPersonBlock},
                                 Load{"snapshots", kEventSnap, 30 * 1024, kPersonBlock}}) {
            std::snprintf(title, sizeof title, "aged store: %d terminals x %d %s, %zu KB JPEG pictures, %d rounds",
                          terminals, agedPerTerminal, load.what, load.picture / 1024, rounds);
            allComplete = Series(title, rounds, {">= 100 per s, p99 < 50 ms, none lost", 0, 100, 50}, [&] {
                              OpenStore store(aged.dir.Path());
                              Round round;
                              if (!store.ok) return round;
                              const double baseline = Baseline(store, load, terminals, agedPerTerminal);
                              round = Platform(store, s, timeline, centre, port, load, terminals, agedPerTerminal);
                              round.baselineRate = baseline;
                              return round;
                          }) &&
                          allComplete;
        }
    }
    s.Stop();
    return allComplete ? 0 : 1;
}
