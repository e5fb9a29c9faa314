// A flood of different events that share one header (terminal, second and, for snapshots, size and
// type; for passes, person and the rest of the record), with an honest terminal's passes beside it.
// Every event goes through the records subsystem's share of the terminal link (CRecordServices:
// PrepareEvent, SyncEvents, CommitEvents, as the link calls them for a group of one); its answer time
// is that whole call.
//  1. An honest terminal alone: a pass with a picture of `honest` bytes every 50 ms, each of another
//     person, on one thread.
//  2. Snapshots: N different pictures of `size` bytes (default 150 x 1 MiB), one terminal, one second,
//     one size and type, one after another as one terminal sends them, with the honest terminal's
//     passes beside them on a thread of their own.
//  3. Passes: M different pictures (default 100 x 1 MiB) of one person, one terminal, one second,
//     likewise beside the honest terminal.
// Figures: for each flood, the mean answer of its last 10 events over that of its first 10 (goal <= 3:
// recognising a resend costs nothing that grows with the events of its header), the same of the
// check alone (PrepareEvent: the store asked whether the event is stored, the picture appended), the
// mean answer and the flooding thread's CPU time against bare code's; the honest passes' answers
// beside each flood (goal: the longest within 100 ms) against those alone.
// Baseline: the same events stored by bare code one by one, on files of their own with the store's
// table and indexes: the picture appended to an open file and synced, the row in one synced
// transaction of a prepared INSERT (bench/BareSql.h). No checks.
// Usage: bench_resend_flood [snapshots] [passes] [picture bytes] [rounds] (default 150 100 1048576 3)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "device/DeviceLinkServices.h"
#include "platform/win/ProgramFolder.h"
#include "records/core/RecordServices.h"
#include "store/DataBaseOperation.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHonestTerminal = 2, kFloodTerminal = 1;
constexpr int kHonestPersons = 100;  // persons 1..100 pass the honest terminal; person 101 floods
constexpr unsigned kFloodPerson = kHonestPersons + 1;
constexpr size_t kHonestPicture = 200 * 1024;
constexpr auto kHonestGap = std::chrono::milliseconds(50);
constexpr int kEnds = 10;  // events at each end of a flood whose answers are compared

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The calling thread's CPU time in ms.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

_stDateTime Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return _stDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday), 0,
                       uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)};
}

// Pictures of one length that differ only in their last eight bytes, as different faces of one
// size do somewhere.
struct Pictures {
    explicit Pictures(size_t size) : base(size, '\0')
    {
        std::mt19937 random{7};
        for (char& c : base) c = char(random());
    }
    std::string Of(uint64_t n) const
    {
        std::string p = base;
        for (int i = 0; i < 8 && size_t(i) < p.size(); ++i) p[p.size() - 1 - size_t(i)] = char(n >> (8 * i));
        return p;
    }
    std::string base;
};

// One event through the link's calls for a group of one; its answer time in ms, -1 when not stored.
// checkMs: the time of PrepareEvent alone.
double Store(CRecordServices& services, CLiveEvent& e, double* checkMs = nullptr)
{
    const auto t0 = Clock::now();
    services.PrepareEvent(e);
    if (checkMs) *checkMs = MsSince(t0);
    if (e.nStored == CLiveEvent::kPending) {
        services.SyncEvents({&e});
        services.CommitEvents({&e});
    }
    const double ms = MsSince(t0);
    return e.nStored == CLiveEvent::kStored ? ms : -1;
}

// A program folder with the persons of both terminals.
struct Folder {
    Folder()
    {
        plat::SetProgramFolder(dir.Path());
        ok = Db()->OpenDataBase() == 1;
        _stPersonExtraItem extra{};
        for (unsigned id = 1; ok && id <= kFloodPerson; ++id) {
            _stPersonItem p{};
            p.dwCustomizeID = id;
            std::snprintf(p.szName, sizeof p.szName, "Person %u", id);
            ok = Db()->InsertPersonItem("", "", p, extra) == 1;
        }
    }
    ~Folder()
    {
        Db()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    TempDir dir;
    bool ok = false;
};

// The honest terminal: a pass every 50 ms, each of the next person, until `stop` (or `count` passes
// when count > 0); the answer times. `next` numbers the passes across calls (one person a second).
std::vector<double> Honest(CRecordServices& services, const Pictures& pictures, const std::atomic<bool>& stop,
                           int count, int& next, int& failed)
{
    std::vector<double> answers;
    auto due = Clock::now();
    while (count > 0 ? int(answers.size()) + failed < count : !stop.load()) {
        std::this_thread::sleep_until(due);
        due += kHonestGap;
        const int n = next++;
        _stRecordItem r{};
        r.stCreateTime = Now();
        r.fSimilarity1 = 0.93f;
        r.dwStatus = 1;
        r.dwVerfyType = 1;
        r.stPersonItem.dwCustomizeID = unsigned(n % kHonestPersons + 1);
        std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %u", r.stPersonItem.dwCustomizeID);
        const std::string picture = pictures.Of(uint64_t(n));
        r.dwImageSize1 = uint32_t(picture.size());
        CLiveEvent e;
        e.nType = kEventPass;
        e.pRecord = &r;
        e.pPicture = picture.data();
        e.nTerminalId = kHonestTerminal;
        const double ms = Store(services, e);
        if (ms < 0)
            ++failed;
        else
            answers.push_back(ms);
    }
    return answers;
}

double Mean(const std::vector<double>& v, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += v[i];
    return to > from ? sum / double(to - from) : 0;
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One flood's figures in one round.
struct Flood {
    double first = 0, last = 0, mean = 0;           // platform: mean answer of the first and last 10, of all
    double checkFirst = 0, checkLast = 0;           // its PrepareEvent alone
    double bareFirst = 0, bareLast = 0, bareMean = 0;
    double cpuMs = 0, bareCpuMs = 0;                // the storing thread's CPU time for the whole flood
    double honestMedian = 0, honestMax = 0;         // the honest passes beside it
    int honestPasses = 0;
    bool complete = false;
};

// The bare code's answers to the same events, one by one, on files of their own: the picture appended
// to an open file and synced, the row inserted by a prepared statement in a synced commit. cpuMs: the
// thread's CPU time for all of them.
std::vector<double> Bare(const Folder& folder, bool snaps, int count, const Pictures& pictures,
                         const _stDateTime& at, double& cpuMs)
{
    static int calls = 0;
    const std::string files = folder.dir.Path() + "/bare-" + std::to_string(++calls);
    std::filesystem::create_directories(files);
    const char* table = snaps ? "SnapItemTable" : "RecordItemTable";
    bare::Db db(files + "/events.db");
    db.Exec("PRAGMA journal_mode = WAL");
    db.Exec("PRAGMA synchronous = FULL");
    bare::CopySchema(db, folder.dir.Path() + "/Data/data/" + (snaps ? "SnapItemEx.db" : "RecordItemEx.db"), table);
    const int fd = ::open((files + "/pictures.data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) std::exit(1);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", at.wYear, at.byMonth, at.byDay, at.byHour,
                  at.byMinute, at.bySecond);
    const int64_t timeNo = int64_t(bare::TimeNo(at.wYear, at.byMonth, at.byDay, at.byHour, at.byMinute, at.bySecond));
    std::vector<double> answers;
    uint64_t offset = 0;
    const double cpu0 = ThreadCpuMs();
    for (int n = 0; n < count; ++n) {
        const std::string picture = pictures.Of(uint64_t(n));
        const auto t0 = Clock::now();
        const uint32_t length = uint32_t(picture.size());
        const unsigned char head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                       uint8_t(length >> 24)};
        if (::write(fd, head, 4) != 4 || ::write(fd, picture.data(), length) != ssize_t(length) || ::fdatasync(fd) != 0)
            std::exit(1);
        const std::string ref = "1_" + std::to_string(offset);
        offset += 4 + length;
        sqlite3_stmt* st =
            snaps ? db.Stmt("INSERT INTO SnapItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageType, dwImageSize, "
                            "FacePictureType, szPicPath) VALUES(?1, ?2, ?3, 1, ?4, 2, ?5)")
                  : db.Stmt("INSERT INTO RecordItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageSize1, szPicPath1, "
                            "dwCustomizeID, szName, fSimilarity1, dwStatus, dwVerfyType, dwbExistPic, szPicPath2, "
                            "szIDCard, szTelNum, szGroupInfo) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 'Person', 0.93, 1, 1, 1, "
                            "'', '', '', '')");
        sqlite3_bind_int(st, 1, kFloodTerminal);
        sqlite3_bind_text(st, 2, when, -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 3, timeNo);
        sqlite3_bind_int64(st, 4, length);
        sqlite3_bind_text(st, 5, ref.c_str(), -1, SQLITE_TRANSIENT);
        if (!snaps) sqlite3_bind_int64(st, 6, kFloodPerson);
        if (sqlite3_step(st) != SQLITE_DONE) std::exit(1);
        sqlite3_reset(st);
        answers.push_back(MsSince(t0));
    }
    cpuMs = ThreadCpuMs() - cpu0;
    ::close(fd);
    return answers;
}

Flood RunFlood(bool snaps, int count, size_t size, const Pictures& honestPictures)
{
    Flood f;
    Folder folder;
    if (!folder.ok) return f;
    CRecordServices services;
    const Pictures pictures(size);
    // A second of its own for each flood (the bare code's files are apart from the store's).
    const _stDateTime at = Now();
    const std::vector<double> bare = Bare(folder, snaps, count, pictures, at, f.bareCpuMs);

    std::atomic<bool> stop{false};
    int next = 0, honestFailed = 0;
    std::vector<double> honest;
    std::thread beside([&] { honest = Honest(services, honestPictures, stop, 0, next, honestFailed); });
    std::vector<double> answers, checks;
    _stSnapItem snap{};
    snap.stCreateTime = at;
    snap.dwImageType = 1;
    snap.FacePictureType = 2;
    _stRecordItem pass{};
    pass.stCreateTime = at;
    pass.fSimilarity1 = 0.93f;
    pass.dwStatus = 1;
    pass.dwVerfyType = 1;
    pass.stPersonItem.dwCustomizeID = kFloodPerson;
    std::snprintf(pass.stPersonItem.szName, sizeof pass.stPersonItem.szName, "Person %u", kFloodPerson);
    int failed = 0;
    const double cpu0 = ThreadCpuMs();
    for (int n = 0; n < count; ++n) {
        const std::string picture = pictures.Of(uint64_t(n));
        snap.dwImageSize = uint32_t(picture.size());
        pass.dwImageSize1 = uint32_t(picture.size());
        CLiveEvent e;
        e.nType = snaps ? kEventSnap : kEventPass;
        e.pSnap = snaps ? &snap : nullptr;
        e.pRecord = snaps ? nullptr : &pass;
        e.pPicture = picture.data();
        e.nTerminalId = kFloodTerminal;
        double check = 0;
        const double ms = Store(services, e, &check);
        if (ms < 0)
            ++failed;
        else
            answers.push_back(ms);
        checks.push_back(check);
    }
    f.cpuMs = ThreadCpuMs() - cpu0;
    stop = true;
    beside.join();
    f.complete = failed == 0 && honestFailed == 0 && int(answers.size()) == count;
    if (!f.complete) {
        std::fprintf(stderr, "  %d of %d flood events and %d honest passes not stored\n", failed, count, honestFailed);
        return f;
    }
    const size_t ends = size_t(std::min(kEnds, count));
    f.first = Mean(answers, 0, ends);
    f.last = Mean(answers, answers.size() - ends, answers.size());
    f.mean = Mean(answers, 0, answers.size());
    f.checkFirst = Mean(checks, 0, ends);
    f.checkLast = Mean(checks, checks.size() - ends, checks.size());
    f.bareFirst = Mean(bare, 0, ends);
    f.bareLast = Mean(bare, bare.size() - ends, bare.size());
    f.bareMean = Mean(bare, 0, bare.size());
    f.honestMedian = Median(honest);
    f.honestMax = Max(honest);
    f.honestPasses = int(honest.size());
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const int snapshots = argc > 1 ? std::atoi(argv[1]) : 150;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 100;
    const long size = argc > 3 ? std::atol(argv[3]) : 1048576;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    if (snapshots < 1 || passes < 1 || size < 16 || size > 16 * 1048576 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_resend_flood [snapshots] [passes] [picture bytes, 16 to 16 MiB] [rounds]\n");
        return 2;
    }
    std::printf("baseline: the same events stored by bare code one by one on files of their own with the store's "
                "table and indexes (the picture appended and synced, the row in one synced transaction), no checks; "
                "the honest terminal: a pass with a %zu KB picture every %lld ms, each of another person\n",
                kHonestPicture / 1024, (long long)kHonestGap.count());
    const Pictures honestPictures(kHonestPicture);

    // The honest terminal alone.
    std::vector<double> aloneMedian, aloneMax;
    for (int r = 0; r < rounds; ++r) {
        Folder folder;
        if (!folder.ok) return 1;
        CRecordServices services;
        const std::atomic<bool> stop{false};
        int next = 0, failed = 0;
        const std::vector<double> answers = Honest(services, honestPictures, stop, 40, next, failed);
        if (failed) {
            std::fprintf(stderr, "%d honest passes not stored\n", failed);
            return 1;
        }
        aloneMedian.push_back(Median(answers));
        aloneMax.push_back(Max(answers));
    }
    std::printf("honest terminal alone: 40 passes, %d rounds: answer median %.1f ms, longest %.1f ms (medians over the "
                "rounds)\n",
                rounds, bench::Of(aloneMedian).median, bench::Of(aloneMax).median);

    bool allComplete = true;
    for (const bool snaps : {true, false}) {
        const int count = snaps ? snapshots : passes;
        const char* what = snaps ? "snapshots" : "passes";
        std::printf("%d different %s of %ld bytes with one header, beside the honest terminal, %d rounds\n", count, what,
                    size, rounds);
        std::vector<double> growth, checkGrowth, versusBare, cpu, honestMax, honestMedian;
        for (int r = 0; r < rounds; ++r) {
            const Flood f = RunFlood(snaps, count, size_t(size), honestPictures);
            allComplete = allComplete && f.complete;
            if (!f.complete) continue;
            growth.push_back(f.last / std::max(f.first, 1e-6));
            checkGrowth.push_back(f.checkLast / std::max(f.checkFirst, 1e-6));
            versusBare.push_back(f.mean / std::max(f.bareMean, 1e-6));
            cpu.push_back(f.cpuMs / std::max(f.bareCpuMs, 1e-6));
            honestMax.push_back(f.honestMax);
            honestMedian.push_back(f.honestMedian);
            std::printf("  round %d: answer ms first %d %.1f, last %d %.1f (x%.2f), mean %.1f; check ms first %.2f, last "
                        "%.2f (x%.2f); bare first %.1f, last %.1f, mean %.1f (platform/bare x%.2f); CPU %.0f ms, bare "
                        "%.0f ms (x%.2f); honest beside: %d passes, median %.1f ms, longest %.1f ms\n",
                        r + 1, kEnds, f.first, kEnds, f.last, growth.back(), f.mean, f.checkFirst, f.checkLast,
                        checkGrowth.back(), f.bareFirst, f.bareLast, f.bareMean, versusBare.back(), f.cpuMs,
                        f.bareCpuMs, cpu.back(), f.honestPasses, f.honestMedian, f.honestMax);
        }
        const bench::Stats g = bench::Of(growth), cg = bench::Of(checkGrowth), b = bench::Of(versusBare),
                           c = bench::Of(cpu), hm = bench::Of(honestMax), hmed = bench::Of(honestMedian);
        std::printf("  last/first     min %.2f / median %.2f (answers), min %.2f / median %.2f (check alone)\n", g.min,
                    g.median, cg.min, cg.median);
        std::printf("  platform/bare  min %.2f / median %.2f (mean answer), min %.2f / median %.2f (CPU)\n", b.min,
                    b.median, c.min, c.median);
        std::printf("  honest beside  median %.1f ms, longest min %.1f / median %.1f ms (alone: median %.1f, longest "
                    "%.1f ms)\n",
                    hmed.median, hm.min, hm.median, bench::Of(aloneMedian).median, bench::Of(aloneMax).median);
        bench::Verdict(bench::Text("resend flood: %d different %s of one header, last 10 answers over the first 10",
                                   count, what),
                       bench::Text("x%.2f (median; the check alone x%.2f; platform/bare mean answer x%.2f, CPU x%.2f)",
                                   g.median, cg.median, b.median, c.median),
                       "<= 3",
                       !growth.empty() && g.median <= 3);
        bench::Verdict(bench::Text("resend flood: an honest terminal's passes beside %d %s, the longest answer", count,
                                   what),
                       bench::Text("%.1f ms (median; alone %.1f ms)", hm.median, bench::Of(aloneMax).median),
                       "<= 100 ms", !honestMax.empty() && hm.median <= 100);
    }
    std::printf("none lost: %s\n", allComplete ? "yes" : "NO");
    return allComplete ? 0 : 1;
}
