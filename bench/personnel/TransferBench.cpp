// A bulk transfer of persons (personnel::BulkBatcher over the terminal library) to honest terminals and
// one that never answers its import batches (silent) or answers each of them late, over loopback.
//
// Baseline in the same run: the honest terminals alone, the same persons through the same batcher.
// Measured: with the faulty terminal first in the list, when the honest terminals' parts are counted
// whole (the last of them; each part's last batch settled), when the last person was queued, and when
// the transfer ended (the faulty terminal's end). Goal: the honest parts within twice their time alone
// plus one answer time (request_ms and import_ms_per_mib for each MiB of a whole batch). A late terminal
// must have every person stored (it is waited for, import_end_ms at most past its answer time, and goes
// on); memory must stay bounded however far it falls behind: the batcher's queue in memory at most its
// bound (the rest waits in the spill file). Also printed: what each terminal counted, the persons the
// faulty terminal was handed and the peak memory the transfer added (the simulator runs in this process;
// its persons' ids repeat every 500, so it holds at most 500 pictures).
// With `beside`, while the measured transfer runs, the store is written to as a site writes it: a system
// log row every 50 ms and a synced 64 KB file in Data/ every 500 ms; printed: how many of each were
// stored, and the least free space of Data/'s file system (the spill's reserve keeps the databases
// their room). With home=DIR the program folder (Data/, the spill's folder) is DIR, say a small file
// system, instead of a temporary folder.
// With line=KBIT instead: the terminals (one unless terminals=N) are honest, each behind a line of KBIT
// kbit/s each way (the simulator's line: what the line has not carried waits at the platform, held
// back by TCP); measured: the transfer's time against the line's own (every person's record and
// picture at the line's pace), and what each terminal counted: all sent, none failed.
// The link is the benchmarks' (a heartbeat every second, dead after 5 s without a byte), also beside a
// terminal that answers late: it keeps its heartbeat while it holds its answer back.
// With `stuck` instead: terminals whose program reads nothing more once a batch begins while their system
// keeps the heartbeat (the simulator's `stall i import`), with the library's defaults unless said: ten
// such terminals at once, stopped once each has stalled and the transfer's queue is full (the peak resident
// memory of this process, the platform's side and the simulator's, against the memory at rest, goal under
// 200 MB; the time from Stop to the transfer's end); then one beside an honest terminal, stopped once the
// honest one's first batch is counted (the time from Stop to the end, goal within 2 s, and what each
// counted); then the same without Stop (the time from its stall to its give-up, against its batch's whole
// wait, and from the transfer's start). Then terminals that talk but take nothing (the simulator's `jam i`:
// many requests at once, none of their answers read, the heartbeat going on): the time from the jam to the
// give-up of a save made without Stop, and from the last byte that moved on its link (goal within an answer
// time and a second; the answers keep moving into the buffers for a while after the jam), and of a transfer
// without Stop beside an honest terminal (goal within a whole batch's wait; the honest one's persons all
// sent), and the peak resident memory of a transfer to ten of them (goal under 200 MB).
// First of all, one terminal that answers its first batch 5 s late
// (within its answer time), stopped once it took that batch: the time from Stop to the end (the answer
// waited for, goal within the late answer and 1 s) and its counts against what it holds (goal equal).
// Usage: bench_transfer [PERSONS [KB [ARG...]]]   (default 400 500: a silent terminal and an honest one,
//        the library's defaults); ARG: silent | late=MS (the faulty terminal answers each batch MS late)
//        | terminals=N (the faulty one and N-1 honest ones; 2) | home=DIR | beside | line=KBIT | stuck
//        | library options ("key=value;...")
//   bench_transfer 400 500                                        a silent terminal, the defaults
//   bench_transfer 20000 100                                      the same, 20 000 persons of 100 KB
//   bench_transfer 200 500 late=4000 terminals=3                  one of three answers each batch 4 s late,
//                                                                 within its answer time
//   bench_transfer 400 500 "request_ms=2000;import_ms_per_mib=0" late=4000 terminals=3
//                                                                 the same, past a 2 s answer time
//   bench_transfer 600 300 late=2000 terminals=3 home=/mnt/small beside
//                                                                 one of three answers each batch 2 s late,
//                                                                 Data/ on a small file system, the store
//                                                                 written beside the transfer
//   bench_transfer 30 500 line=2000                               30 persons of 500 KB to a terminal on a
//                                                                 line of 2 Mbit/s
//   bench_transfer 45 500 late=16000 terminals=3                  one of three says nothing for each
//                                                                 batch's whole answer time (15 s)
//   bench_transfer 60 500 stuck                                   terminals that take nothing of their
//                                                                 batches, heartbeat on: memory, Stop, give-up;
//                                                                 then jammed ones: give-ups, memory
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/personnel/BenchLink.h"
#include "common/TempDir.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/BulkBatcher.h"
#include "platform/win/DiskReserve.h"
#include "platform/orvantis/Options.h"
#include "platform/orvantis/Session.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/Db.h"
#include "store/Redundance.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

struct Run {
    double honest = 0;   // the last honest terminal's part counted whole
    double queued = 0;   // the last person queued
    double total = 0;    // End returned
    std::vector<personnel::BulkTerminal> counts;
    std::vector<int> handed;  // ImportPerson calls by terminal
    long peakKb = 0;
    uint64_t peakQueued = 0;  // the batcher's queue in memory, counted bytes
};

// persons to `terminals` (those from index firstHonest on are honest); the times from the first Push.
Run Transfer(const std::vector<personnel::BulkTerminal>& terminals, size_t firstHonest, int persons,
             const std::vector<uint8_t>& picture)
{
    Run run;
    bench::ResetPeakMemory();
    const long before = bench::StatusKb("VmRSS:");
    const Clock::time_point start = Clock::now();
    size_t honestLeft = terminals.size() - firstHonest;
    personnel::BulkHooks hooks;
    std::vector<bool> whole(terminals.size(), false);
    hooks.changed = [&](size_t i, const personnel::BulkTerminal& t) {
        if (i < firstHonest || whole[i] || t.success + t.failure != uint32_t(persons)) return;
        whole[i] = true;
        if (--honestLeft == 0) run.honest = Seconds(start, Clock::now());
    };
    // The library's calls, counted by terminal.
    std::vector<std::atomic<int>> handed(terminals.size());
    personnel::BulkCalls calls = personnel::BulkCalls::Library();
    calls.importPerson = [&, library = calls.importPerson](void* h, const _stPersonItem* p, const char* pic) {
        for (size_t i = 0; i < terminals.size(); ++i)
            if (terminals[i].handle == h) ++handed[i];
        return library(h, p, pic);
    };
    personnel::BulkBatcher batcher(terminals, std::move(hooks), calls);
    for (int n = 0; n < persons; ++n) {
        _stPersonItem p{};
        CopyToField(p.szName, sizeof p.szName, "Person " + std::to_string(n + 1));
        p.dwCustomizeID = uint32_t(n % 500 + 1);
        p.dwPicSize = int32_t(picture.size());
        batcher.Push(p, reinterpret_cast<const char*>(picture.data()));
    }
    run.queued = Seconds(start, Clock::now());
    batcher.End();
    run.total = Seconds(start, Clock::now());
    run.counts = batcher.Terminals();
    for (const std::atomic<int>& n : handed) run.handed.push_back(n);
    run.peakKb = bench::StatusKb("VmHWM:") - before;
    run.peakQueued = batcher.PeakQueuedBytes();
    return run;
}

// What a site writes beside a transfer: a system log row every 50 ms, and every tenth time a synced
// 64 KB file in Data/; it keeps the least free space it saw on Data/'s file system.
class Beside {
public:
    Beside() : thread_([this] { Write(); }) {}
    ~Beside() { Stop(); }
    void Stop()
    {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    int rows = 0, files = 0, filesStored = 0;
    uint64_t leastFree = UINT64_MAX;

private:
    void Write()
    {
        const std::string data = plat::ProgramPath("Data");
        const std::string block(64 * 1024, 'x');
        std::unique_lock lock(mu_);
        for (int n = 0; !stop_; ++n) {
            lock.unlock();
            CRedundance::WriteSystemLogText(("beside the transfer " + std::to_string(n)).c_str(), LOG_LIST_DISTRIBUTION, 0, 0);
            ++rows;
            if (n % 10 == 0) {
                ++files;
                const std::string path = data + "/beside-" + std::to_string(n / 10) + ".bin";
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                bool ok = fd >= 0 && ::write(fd, block.data(), block.size()) == ssize_t(block.size()) && ::fsync(fd) == 0;
                if (fd >= 0) ok = ::close(fd) == 0 && ok;
                filesStored += ok;
            }
            if (const std::optional<plat::DiskSpace> space = plat::SpaceOf(data))
                leastFree = std::min(leastFree, space->available);
            lock.lock();
            cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

// The system log rows written beside the transfer that are stored.
int RowsStored()
{
    store::Db raw;
    if (raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_LOGITEM)) != 0)
        return -1;
    store::Stmt s = raw.PrepareOnce("SELECT COUNT(*) FROM LogItemTable WHERE szInfo LIKE 'beside the transfer %'");
    return s.Next() ? std::atoi(s.Text(0).c_str()) : -1;
}

// The counts of the terminals from index `from` on, as "a/b sent, c/d failed".
std::string Counts(const Run& run, size_t from)
{
    std::string sent, failed;
    for (size_t i = from; i < run.counts.size(); ++i) {
        sent += (i > from ? "/" : "") + std::to_string(run.counts[i].success);
        failed += (i > from ? "/" : "") + std::to_string(run.counts[i].failure);
    }
    return sent + " sent, " + failed + " failed";
}

// persons of kb KB to `count` honest terminals, each behind a line of lineKbit kbit/s each way.
int OverALine(COrvantisMngPlateformControl& control, int persons, size_t kb, int count, int lineKbit,
              const std::string& options)
{
    std::unique_ptr<sim::Simulator> link;
    const std::vector<_stDeviceInfo> online = StartSimulatedLink(control, count, link, options, lineKbit);
    if (online.empty()) return 1;
    std::vector<personnel::BulkTerminal> all;
    for (const _stDeviceInfo& d : online) all.push_back({d.hHandle, d.dwDeviceID, 0, 0});
    const std::vector<uint8_t> picture = sim::MakeJpeg(320, 400, "transfer", kb * 1024);
    const uint64_t perPerson = picture.size() + personnel::BulkBatcher::kRecordBytes;
    const uint64_t perBatch = std::max<uint64_t>(1, personnel::BulkBatcher::kBatchBytes / perPerson);
    const uint64_t batches = (uint64_t(persons) + perBatch - 1) / perBatch;
    const double lineSeconds = double(persons) * double(perPerson) * 8 / (lineKbit * 1000.0);
    const Options o = GetOptions();
    std::printf("%d persons x %zu bytes to %d terminal(s), each behind a line of %d kbit/s each way: %llu batches, "
                "the line's own time %.1f s\n",
                persons, picture.size(), count, lineKbit, static_cast<unsigned long long>(batches), lineSeconds);
    std::printf("library options: heartbeat_ms %d, dead_ms %d, request_ms %d, import_ms_per_mib %d, import_end_ms %d\n",
                o.heartbeatMs, o.deadMs, o.requestMs, o.importMsPerMiB, o.importEndMs);
    std::fflush(stdout);
    const Run run = Transfer(all, 0, persons, picture);
    std::printf("the transfer: %.1f s, %.2fx the line's own time (%s)\n", run.total, run.total / lineSeconds,
                Counts(run, 0).c_str());
    const std::string line = bench::Text("transfer over a line of %d kbit/s", lineKbit);
    bench::Verdict(line + ": the persons", Counts(run, 0), "all sent, none failed",
                   std::all_of(run.counts.begin(), run.counts.end(), [&](const personnel::BulkTerminal& t) {
                       return t.success == uint32_t(persons) && t.failure == 0;
                   }));
    // The line's time, and for each batch a second for the terminal to store it and answer.
    const double goal = 1.1 * lineSeconds + double(batches);
    bench::Verdict(line + ": its time", bench::Text("%.1f s (the line's own %.1f s)", run.total, lineSeconds),
                   bench::Text("<= %.1f s", goal), run.total <= goal);
    control.SetClosing(true);
    control.Close();
    return 0;
}

// The simulator's lines of one result (" result=stalled": a terminal stalled; " result=delayed": it took a
// batch and holds its answer back): when each terminal (1-based) first told it.
class Stalls {
public:
    explicit Stalls(std::string result = " result=stalled") : result_(std::move(result)) {}
    void Line(const std::string& line)
    {
        if (line.find(result_) == std::string::npos) return;
        const size_t at = line.find(" term=");
        if (at == std::string::npos) return;
        std::lock_guard lock(mu_);
        at_.emplace(std::atoi(line.c_str() + at + 6), Clock::now());
    }
    size_t Count()
    {
        std::lock_guard lock(mu_);
        return at_.size();
    }
    std::optional<Clock::time_point> Of(int terminal)
    {
        std::lock_guard lock(mu_);
        const auto it = at_.find(terminal);
        return it == at_.end() ? std::nullopt : std::optional(it->second);
    }
    void Clear()
    {
        std::lock_guard lock(mu_);
        at_.clear();
    }

private:
    const std::string result_;
    std::mutex mu_;
    std::map<int, Clock::time_point> at_;
};

struct StuckRun {
    double stopToEnd = -1;  // s from the stop to End's return (-1: no stop)
    double total = 0;       // s from the first Push to End's return
    std::optional<Clock::time_point> start, cut;  // the first Push; the give-up of terminal 0
    std::vector<personnel::BulkTerminal> counts;
    long peakKb = 0;  // this process's peak resident size
};

// persons to `terminals`; stopWhen, asked every 50 ms on a watcher from the first Push on with the counts so
// far and the batcher, stops the transfer once it says so.
using StopWhen = std::function<bool(const StuckRun&, const personnel::BulkBatcher&)>;
StuckRun StuckTransfer(const std::vector<personnel::BulkTerminal>& terminals, int persons,
                       const std::vector<uint8_t>& picture, const StopWhen& stopWhen)
{
    StuckRun run;
    std::atomic<bool> stop{false}, ended{false};
    Clock::time_point stoppedAt;
    personnel::BulkHooks hooks;
    std::mutex mu;
    hooks.changed = [&](size_t i, const personnel::BulkTerminal& t) {
        std::lock_guard lock(mu);
        if (run.counts.size() < terminals.size()) run.counts = terminals;
        run.counts[i] = t;
    };
    hooks.cut = [&](size_t i, const personnel::BulkTerminal&, int) {
        if (i == 0) run.cut = Clock::now();
    };
    hooks.stopped = [&] { return stop.load(); };
    personnel::BulkBatcher batcher(terminals, std::move(hooks));
    bench::ResetPeakMemory();
    run.start = Clock::now();
    std::thread watcher([&] {
        while (!ended && stopWhen) {
            bool now;
            {
                std::lock_guard lock(mu);
                now = stopWhen(run, batcher);
            }
            if (now) {
                stoppedAt = Clock::now();
                stop = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (int n = 0; n < persons && !stop; ++n) {
        _stPersonItem p{};
        CopyToField(p.szName, sizeof p.szName, "Person " + std::to_string(n + 1));
        p.dwCustomizeID = uint32_t(n % 500 + 1);
        p.dwPicSize = int32_t(picture.size());
        batcher.Push(p, reinterpret_cast<const char*>(picture.data()));
    }
    batcher.End();
    const Clock::time_point end = Clock::now();
    ended = true;
    watcher.join();
    run.total = Seconds(*run.start, end);
    if (stop) run.stopToEnd = Seconds(stoppedAt, end);
    run.counts = batcher.Terminals();
    run.peakKb = bench::StatusKb("VmHWM:");
    return run;
}

// The transfers to terminals that take nothing of their batches (above).
int StuckRuns(COrvantisMngPlateformControl& control, int persons, size_t kb, const std::string& options)
{
    constexpr int kTerminals = 10;  // the most the platform takes online at once
    Stalls stalls, owed(" result=delayed");
    std::unique_ptr<sim::Simulator> link;
    std::vector<_stDeviceInfo> online = StartSimulatedLink(control, kTerminals, link, options, 0, [&](const std::string& l) {
        stalls.Line(l);
        owed.Line(l);
    });
    if (online.empty()) return 1;
    const std::vector<uint8_t> picture = sim::MakeJpeg(320, 400, "transfer", kb * 1024);
    const Options o = GetOptions();
    // Terminal k of the simulator (1-based) as the batcher's terminal, by the session the library holds for
    // it now (the list online may still hold the one it replaced a moment ago).
    auto terminal = [&](int k) {
        for (int i = 0; i < 500; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            control.GetOnlineDeviceList(online);
            for (const _stDeviceInfo& d : online)
                if (FieldText(d.szIPAddr, sizeof d.szIPAddr) == testnet::Get().Ip(9 + k) && orv::lib::Lookup(d.hHandle))
                    return personnel::BulkTerminal{d.hHandle, d.dwDeviceID, 0, 0};
            online.clear();
        }
        return personnel::BulkTerminal{};
    };
    std::printf("%d persons x %zu bytes over loopback; library options: request_ms %d, import_ms_per_mib %d, "
                "import_end_ms %d, heartbeat_ms %d, dead_ms %d\n",
                persons, picture.size(), o.requestMs, o.importMsPerMiB, o.importEndMs, o.heartbeatMs, o.deadMs);
    const long restKb = bench::StatusKb("VmRSS:");
    std::printf("at rest, %d terminals online: resident %.1f MB\n", kTerminals, restKb / 1024.0);
    std::fflush(stdout);

    // A terminal that answers its first batch 5 s late (within its answer time), stopped once it took that
    // batch: the answer is waited for, and the counts say what it holds.
    constexpr int kLateMs = 5000;
    link->Command("delay 2 import " + std::to_string(kLateMs) + " 1");
    const StuckRun late = StuckTransfer({terminal(2)}, persons, picture, [&](const StuckRun&, const personnel::BulkBatcher&) {
        return owed.Count() == 1;
    });
    const std::string dump = link->Command("dump 2 persons");
    const int stored = std::atoi(dump.c_str() + dump.rfind("persons ") + 8);
    // How long the answer was still owed when Stop came (the stop came total - stopToEnd after the start).
    const double owedFor =
        owed.Of(2) ? Seconds(*late.start, *owed.Of(2)) + kLateMs / 1000.0 - (late.total - late.stopToEnd) : -1;
    std::printf("a batch's answer owed at Stop: from Stop to the end %.2f s (the answer was owed %.2f s more); %u "
                "sent, %u failed; the terminal holds %d\n",
                late.stopToEnd, owedFor, late.counts[0].success, late.counts[0].failure, stored);
    bench::Verdict("stuck: from Stop to the end with a batch's answer owed", bench::Text("%.2f s", late.stopToEnd),
                   bench::Text("<= %.1f s (the late answer and 1 s)", kLateMs / 1000.0 + 1),
                   late.stopToEnd >= 0 && late.stopToEnd <= kLateMs / 1000.0 + 1);
    bench::Verdict("stuck: the counts with a batch's answer owed at Stop",
                   bench::Text("%u sent, %u failed; it holds %d", late.counts[0].success, late.counts[0].failure, stored),
                   "sent = stored, none failed", int(late.counts[0].success) == stored && late.counts[0].failure == 0);
    link->Command("clear 2");

    // Ten terminals that stall, stopped once each has stalled and the queue is full (the transfer waits for
    // them: everything it holds for them is held).
    for (int k = 1; k <= kTerminals; ++k) link->Command("stall " + std::to_string(k) + " import");
    std::vector<personnel::BulkTerminal> ten;
    for (int k = 1; k <= kTerminals; ++k) ten.push_back(terminal(k));
    const uint64_t perPerson = picture.size() + personnel::BulkBatcher::kRecordBytes;
    const StuckRun held = StuckTransfer(ten, persons, picture, [&](const StuckRun&, const personnel::BulkBatcher& b) {
        return stalls.Count() == size_t(kTerminals) && b.PeakQueuedBytes() + perPerson > personnel::BulkBatcher::kQueueBytes;
    });
    std::printf("ten stuck terminals: peak resident %.1f MB (%.1f MB above rest); from Stop to the end %.2f s\n",
                held.peakKb / 1024.0, (held.peakKb - restKb) / 1024.0, held.stopToEnd);
    bench::Verdict("stuck: peak memory with ten terminals holding their batches",
                   bench::Text("%.1f MB (at rest %.1f MB)", held.peakKb / 1024.0, restKb / 1024.0), "< 200 MB",
                   held.peakKb < 200 * 1024);
    bench::Verdict("stuck: from Stop to the end, ten stuck terminals", bench::Text("%.2f s", held.stopToEnd), "<= 2 s",
                   held.stopToEnd >= 0 && held.stopToEnd <= 2);
    // The terminals a run ended the links of come back as new sessions: the next run waits for them.
    auto renewed = [&](const std::vector<personnel::BulkTerminal>& used) {
        for (int i = 0; i < 500; ++i) {
            online = OnlineTerminals(control, kTerminals);
            bool all = !online.empty();
            for (const personnel::BulkTerminal& t : used)
                for (const _stDeviceInfo& d : online)
                    all = all && !(d.dwDeviceID == t.deviceId && d.hHandle == t.handle);
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "the terminals did not come back\n");
        return false;
    };
    for (int k = 1; k <= kTerminals; ++k) link->Command("clear " + std::to_string(k));
    link->Command("stall 1 import");  // from here on terminal 1 alone stalls
    if (!renewed(ten)) return 1;

    // One stuck terminal beside an honest one, stopped once the honest one's first batch is counted.
    stalls.Clear();
    const std::vector<personnel::BulkTerminal> pair{terminal(1), terminal(2)};
    const StuckRun stopped = StuckTransfer(pair, persons, picture, [&](const StuckRun& r, const personnel::BulkBatcher&) {
        return stalls.Count() == 1 && r.counts.size() == 2 && r.counts[1].success > 0;
    });
    std::printf("stuck beside honest, stopped: from Stop to the end %.2f s; the stuck one %u sent, %u failed; the honest "
                "one %u sent, %u failed\n",
                stopped.stopToEnd, stopped.counts[0].success, stopped.counts[0].failure, stopped.counts[1].success,
                stopped.counts[1].failure);
    bench::Verdict("stuck: from Stop to the end beside an honest terminal", bench::Text("%.2f s", stopped.stopToEnd),
                   "<= 2 s", stopped.stopToEnd >= 0 && stopped.stopToEnd <= 2);
    if (!renewed({pair[0]})) return 1;
    // A whole batch's wait.
    const double wait = (o.requestMs + double(personnel::BulkBatcher::kBatchBytes) * o.importMsPerMiB / (1 << 20) +
                         o.importEndMs) / 1000;

    // Terminals that talk but take nothing: each sends many requests at once and reads none of their
    // answers, its heartbeat going on (`jam i`). A save made at once, without Stop: the time from the jam's
    // command to its give-up (the platform's answers keep moving into the buffers of both ends for a while,
    // on loopback about 12 s), and the time from the last byte that moved on the link to its give-up, which
    // the answer time bounds. Then a transfer without Stop beside an honest terminal: the time from the jam to
    // the transfer's give-up of it, and the honest one's persons. Then ten at once: the peak memory.
    const personnel::BulkTerminal jammedOne = terminal(3);
    std::shared_ptr<orv::lib::Session> jammedSession = orv::lib::Lookup(jammedOne.handle);
    Clock::time_point jamAt = Clock::now();
    link->Command("jam 3");
    _stPersonItem saved{};
    saved.dwCustomizeID = 1;
    saved.dwPicSize = int32_t(picture.size());
    const int save = ORVANTIS_AddPerson(jammedOne.handle, &saved, reinterpret_cast<const char*>(picture.data()));
    const double toSave = Seconds(jamAt, Clock::now());
    const double stillFor =
        jammedSession ? (orv::proto::NowMs() - jammedSession->GetLink().LastMovedMs()) / 1000.0 : -1;
    jammedSession.reset();  // its socket closes with it, so the terminal sees the end and comes back
    std::printf("jammed: the save came back %d %.1f s after the jam, %.1f s after the last byte moved\n", save, toSave,
                stillFor);
    bench::Verdict("jam: from the last byte moved to the save's give-up, no Stop",
                   bench::Text("%.1f s (%d)", stillFor, save),
                   bench::Text("<= %.1f s (an answer time and a second)", o.requestMs / 1000.0 + 1),
                   save != 1 && stillFor >= 0 && stillFor <= o.requestMs / 1000.0 + 1);
    if (!renewed({jammedOne})) return 1;
    const std::vector<personnel::BulkTerminal> jamPair{terminal(3), terminal(2)};
    jamAt = Clock::now();
    link->Command("jam 3");
    const StuckRun jammed = StuckTransfer(jamPair, persons, picture, {});
    const double toTransfer = jammed.cut ? Seconds(jamAt, *jammed.cut) : -1;
    std::printf("jammed beside honest, no Stop: given up %.1f s after the jam, the end at %.1f s; the jammed one %u "
                "sent, %u failed; the honest one %u sent, %u failed\n",
                toTransfer, jammed.total, jammed.counts[0].success, jammed.counts[0].failure, jammed.counts[1].success,
                jammed.counts[1].failure);
    bench::Verdict("jam: from the jam to the transfer's give-up, no Stop", bench::Text("%.1f s", toTransfer),
                   bench::Text("<= %.1f s (a whole batch's wait)", wait + 1), toTransfer >= 0 && toTransfer <= wait + 1);
    bench::Verdict("jam: the honest terminal's persons beside it",
                   bench::Text("%u of %d", jammed.counts[1].success, persons), "all",
                   jammed.counts[1].success == uint32_t(persons));
    std::vector<personnel::BulkTerminal> tenJammed;
    if (!renewed({jamPair[0]})) return 1;
    for (int k = 1; k <= kTerminals; ++k) tenJammed.push_back(terminal(k));
    for (int k = 1; k <= kTerminals; ++k) link->Command("jam " + std::to_string(k));
    const StuckRun allJammed = StuckTransfer(tenJammed, persons, picture, {});
    std::printf("ten jammed terminals, no Stop: peak resident %.1f MB (%.1f MB above rest); the end at %.1f s\n",
                allJammed.peakKb / 1024.0, (allJammed.peakKb - restKb) / 1024.0, allJammed.total);
    bench::Verdict("jam: peak memory with ten jammed terminals",
                   bench::Text("%.1f MB (at rest %.1f MB)", allJammed.peakKb / 1024.0, restKb / 1024.0), "< 200 MB",
                   allJammed.peakKb < 200 * 1024);
    if (!renewed(tenJammed)) return 1;

    // The same without Stop: the stuck terminal is given up once its bytes stood still for its batch's wait.
    stalls.Clear();
    const std::vector<personnel::BulkTerminal> again{terminal(1), terminal(2)};
    const StuckRun givenUp = StuckTransfer(again, persons, picture, {});
    const std::optional<Clock::time_point> stalled = stalls.Of(1);
    const double fromStall = givenUp.cut && stalled ? Seconds(*stalled, *givenUp.cut) : -1;
    const double fromStart = givenUp.cut ? Seconds(*givenUp.start, *givenUp.cut) : -1;
    std::printf("stuck beside honest, no Stop: given up %.1f s after it stalled (%.1f s after the start), the end at "
                "%.1f s; the stuck one %u sent, %u failed; the honest one %u sent, %u failed\n",
                fromStall, fromStart, givenUp.total, givenUp.counts[0].success, givenUp.counts[0].failure,
                givenUp.counts[1].success, givenUp.counts[1].failure);
    bench::Verdict("stuck: its give-up after it stalled, no Stop", bench::Text("%.1f s", fromStall),
                   bench::Text("<= %.1f s (a whole batch's wait)", wait + 1), fromStall >= 0 && fromStall <= wait + 1);
    bench::Verdict("stuck: the honest terminal's persons beside it",
                   bench::Text("%u of %d", givenUp.counts[1].success, persons), "all",
                   givenUp.counts[1].success == uint32_t(persons));
    control.SetClosing(true);
    control.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int persons = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    const size_t kb = argc > 2 ? size_t(std::max(1, std::atoi(argv[2]))) : 500;
    int lateMs = 0;  // 0: the faulty terminal is silent
    int count = 0;
    int lineKbit = 0;
    std::string options, home;
    bool beside = false, stuck = false;
    for (int a = 3; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "silent") lateMs = 0;
        else if (arg == "stuck") stuck = true;
        else if (arg == "beside") beside = true;
        else if (arg.rfind("home=", 0) == 0) home = arg.substr(5);
        else if (arg.rfind("late=", 0) == 0) lateMs = std::max(1, std::atoi(arg.c_str() + 5));
        else if (arg.rfind("terminals=", 0) == 0) count = std::max(1, std::atoi(arg.c_str() + 10));
        else if (arg.rfind("line=", 0) == 0) lineKbit = std::clamp(std::atoi(arg.c_str() + 5), 1, 1000000);
        else options += (options.empty() ? "" : ";") + arg;
    }
    TempDir dir;
    plat::SetProgramFolder(home.empty() ? dir.Path() : home);
    COrvantisMngPlateformControl control;
    if (control.Init() != 1) return 1;
    if (lineKbit > 0) return OverALine(control, persons, kb, std::max(count, 1), lineKbit, options);
    if (stuck) return StuckRuns(control, persons, kb, options);
    count = std::max(count, 2);
    std::unique_ptr<sim::Simulator> link;
    const std::vector<_stDeviceInfo> online = StartSimulatedLink(control, count, link, options);
    if (online.empty()) return 1;
    // The simulator's terminal 1 is the faulty one, first in the list; the others answer at once.
    std::vector<personnel::BulkTerminal> all(1), honest;
    for (const _stDeviceInfo& d : online) {
        const personnel::BulkTerminal t{d.hHandle, d.dwDeviceID, 0, 0};
        if (FieldText(d.szIPAddr, sizeof d.szIPAddr) == testnet::Get().Ip(10)) all[0] = t;
        else honest.push_back(t);
    }
    all.insert(all.end(), honest.begin(), honest.end());

    const std::vector<uint8_t> picture = sim::MakeJpeg(320, 400, "transfer", kb * 1024);
    const Options o = GetOptions();
    const uint64_t perPerson = picture.size() + personnel::BulkBatcher::kRecordBytes;
    const uint64_t batch = personnel::BulkBatcher::kBatchBytes / perPerson * perPerson;
    const double answer = (o.requestMs + double(batch) * o.importMsPerMiB / (1024 * 1024)) / 1000;
    const std::string faulty = lateMs > 0 ? bench::Text("answers each batch %.1f s late", lateMs / 1000.0)
                                          : std::string("never answers its batches");
    std::printf("%d persons x %zu bytes to %d terminals over loopback, the first of which %s\n", persons,
                picture.size(), count, faulty.c_str());
    std::printf("library options: request_ms %d, import_ms_per_mib %d, import_end_ms %d, dead_ms %d: a whole batch's "
                "answer time %.1f s\n", o.requestMs, o.importMsPerMiB, o.importEndMs, o.deadMs, answer);
    std::printf("baseline: the %zu honest terminals alone, the same persons through the same batcher\n", honest.size());
    std::fflush(stdout);

    // Warm-up: every terminal holds every person once, so that each measured run replaces them.
    Transfer(all, 0, std::min(persons, 500), picture);
    link->Command(lateMs > 0 ? "delay 1 import " + std::to_string(lateMs) : "silent 1 import");
    const Run alone = Transfer(honest, 0, persons, picture);
    std::printf("alone: the honest parts %.1f s (%s), peak memory added %ld KB\n", alone.honest,
                Counts(alone, 0).c_str(), alone.peakKb);
    std::fflush(stdout);
    std::unique_ptr<Beside> writer;
    if (beside) writer = std::make_unique<Beside>();
    const Run both = Transfer(all, 1, persons, picture);
    if (writer) writer->Stop();
    std::printf("with the faulty terminal first: the honest parts %.1f s (%s), the last person queued at %.1f s, "
                "the end at %.1f s\n",
                both.honest, Counts(both, 1).c_str(), both.queued, both.total);
    std::printf("the faulty terminal: %u sent, %u failed; persons handed to it %d, to the first honest one %d\n",
                both.counts[0].success, both.counts[0].failure, both.handed[0], both.handed[1]);
    std::printf("peak memory added: %ld KB (alone %ld KB); the batcher's queue at most %.1f MiB (alone %.1f MiB)\n",
                both.peakKb, alone.peakKb, double(both.peakQueued) / (1 << 20), double(alone.peakQueued) / (1 << 20));
    // Where Data/'s disk has no room above its reserve for what the faulty terminal lags behind, nothing
    // may be spilled: the honest terminals go at its pace, and their parts end with its own.
    const std::optional<plat::DiskSpace> disk = plat::SpaceOf(CDataBaseOperation::DataFolder());
    const uint64_t lag = uint64_t(persons) * perPerson, reserve = disk ? plat::DiskReserve(disk->total) : 0;
    const bool roomToSpill = disk && disk->available > reserve && disk->available - reserve >= lag;
    const double goal = roomToSpill ? 2 * alone.honest + answer : both.total;
    bench::Verdict("transfer: the honest terminals' parts beside a " + std::string(lateMs > 0 ? "late" : "silent") +
                       " one",
                   bench::Text("%.1f s (alone %.1f s, answer time %.1f s)", both.honest, alone.honest, answer),
                   roomToSpill ? bench::Text("<= %.1f s", goal)
                               : bench::Text("<= %.1f s, the end (Data/'s disk has no room above its reserve of %.0f MB)",
                                             goal, double(reserve) / 1e6),
                   both.honest > 0 && both.honest <= goal);
    bool allHonest = true;
    for (size_t i = 1; i < both.counts.size(); ++i) allHonest = allHonest && both.counts[i].success == uint32_t(persons);
    bench::Verdict("transfer: the honest terminals' persons", Counts(both, 1), "all", allHonest);
    if (lateMs > 0)
        bench::Verdict("transfer: the late terminal's persons", bench::Text("%u of %d", both.counts[0].success, persons),
                       "all", both.counts[0].success == uint32_t(persons));
    bench::Verdict("transfer: the batcher's queue in memory", bench::Text("%.1f MiB", double(both.peakQueued) / (1 << 20)),
                   bench::Text("<= %.1f MiB", double(personnel::BulkBatcher::kQueueBytes) / (1 << 20)),
                   both.peakQueued <= personnel::BulkBatcher::kQueueBytes);
    if (writer) {
        const plat::DiskSpace space = plat::SpaceOf(plat::ProgramPath("Data")).value_or(plat::DiskSpace{});
        std::printf("Data/ on a file system of %.1f MB; the least free beside the transfer %.1f MB\n", space.total / 1e6,
                    writer->leastFree == UINT64_MAX ? 0.0 : double(writer->leastFree) / 1e6);
        const int stored = RowsStored();
        bench::Verdict("transfer: system log rows written beside it", bench::Text("%d of %d stored", stored, writer->rows),
                       "all", stored == writer->rows);
        bench::Verdict("transfer: 64 KB files written beside it",
                       bench::Text("%d of %d stored", writer->filesStored, writer->files), "all",
                       writer->filesStored == writer->files);
        bench::Verdict("transfer: every terminal's persons", Counts(both, 0), "all sent, none failed",
                       std::all_of(both.counts.begin(), both.counts.end(), [&](const personnel::BulkTerminal& t) {
                           return t.success == uint32_t(persons) && t.failure == 0;
                       }));
    }
    control.SetClosing(true);
    control.Close();
    return 0;
}
