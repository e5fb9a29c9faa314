// A bulk transfer of persons (personnel::BulkBatcher over the terminal library) to a terminal that stays
// online but never answers its import batches and to an honest one, over loopback.
//
// Baseline in the same run: the honest terminal alone, the same persons through the same batcher.
// Measured: with the silent terminal first in the list, when the honest terminal's part is counted
// whole (its last batch settled), when the last person was queued, and when the transfer ended (the
// silent terminal's end waits import_end_ms for its late answer). Goal: the honest part within twice
// its time alone plus one answer time (request_ms and import_ms_per_mib for each MiB of a whole batch).
// Also printed: what each terminal counted, the batches the silent terminal was sent and the peak
// memory the transfer added (the simulator runs in this process; its persons' ids repeat every 500, so
// it holds at most 500 pictures).
// Usage: bench_transfer [persons [picture KB [library options]]]   (default 400 500, the library's defaults)
//   bench_transfer 400 500 request_ms=2000    a request's answer time shortened to 2 s
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/personnel/BenchLink.h"
#include "common/TempDir.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/BulkBatcher.h"
#include "platform/orvantis/Options.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

struct Run {
    double honest = 0;   // the honest terminal's part counted whole
    double queued = 0;   // the last person queued
    double total = 0;    // End returned
    std::vector<personnel::BulkTerminal> counts;
    std::vector<int> handed;  // ImportPerson calls by terminal
    long peakKb = 0;
};

// persons to `terminals` (the honest one at index honest); the times from the first Push.
Run Transfer(const std::vector<personnel::BulkTerminal>& terminals, size_t honest, int persons,
             const std::vector<uint8_t>& picture)
{
    Run run;
    bench::ResetPeakMemory();
    const long before = bench::StatusKb("VmRSS:");
    const Clock::time_point start = Clock::now();
    personnel::BulkHooks hooks;
    hooks.changed = [&](size_t i, const personnel::BulkTerminal& t) {
        if (i == honest && run.honest == 0 && t.success + t.failure == uint32_t(persons))
            run.honest = Seconds(start, Clock::now());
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
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int persons = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    const size_t kb = argc > 2 ? size_t(std::max(1, std::atoi(argv[2]))) : 500;
    const std::string options = argc > 3 ? argv[3] : "";
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    COrvantisMngPlateformControl control;
    if (control.Init() != 1) return 1;
    std::unique_ptr<sim::Simulator> link;
    const std::vector<_stDeviceInfo> online = StartSimulatedLink(control, 2, link);
    if (online.empty()) return 1;
    if (!options.empty() && ORVANTIS_ext_SetOptions(options.c_str()) != 1) {
        std::fprintf(stderr, "bad library options: %s\n", options.c_str());
        return 2;
    }
    // The simulator's terminal 1 answers; terminal 2 takes every import batch and never answers it.
    link->Command("silent 2 import");
    personnel::BulkTerminal honest{}, silent{};
    for (const _stDeviceInfo& d : online) {
        const bool first = FieldText(d.szIPAddr, sizeof d.szIPAddr) == testnet::Get().Ip(10);
        (first ? honest : silent) = {d.hHandle, d.dwDeviceID, 0, 0};
    }

    const std::vector<uint8_t> picture = sim::MakeJpeg(320, 400, "transfer", kb * 1024);
    const Options o = GetOptions();
    const uint64_t perPerson = picture.size() + personnel::BulkBatcher::kRecordBytes;
    const uint64_t batch = personnel::BulkBatcher::kBatchBytes / perPerson * perPerson;
    const double answer = (o.requestMs + double(batch) * o.importMsPerMiB / (1024 * 1024)) / 1000;
    std::printf("%d persons x %zu bytes to a silent and an honest terminal over loopback\n", persons, picture.size());
    std::printf("library options: request_ms %d, import_ms_per_mib %d, import_end_ms %d: a whole batch's answer "
                "time %.1f s\n", o.requestMs, o.importMsPerMiB, o.importEndMs, answer);
    std::printf("baseline: the honest terminal alone, the same persons through the same batcher\n");
    std::fflush(stdout);

    // Warm-up: the honest terminal holds every person once, so that each measured run replaces them.
    Transfer({honest}, 0, std::min(persons, 500), picture);
    const Run alone = Transfer({honest}, 0, persons, picture);
    std::printf("alone: the honest terminal's part %.1f s (%u sent, %u failed), peak memory added %ld KB\n",
                alone.total, alone.counts[0].success, alone.counts[0].failure, alone.peakKb);
    std::fflush(stdout);
    const Run both = Transfer({silent, honest}, 1, persons, picture);
    std::printf("with the silent terminal first: the honest terminal's part %.1f s (%u sent, %u failed), "
                "the last person queued at %.1f s, the end at %.1f s\n",
                both.honest, both.counts[1].success, both.counts[1].failure, both.queued, both.total);
    std::printf("the silent terminal: %u sent, %u failed; persons handed to it %d, to the honest one %d\n",
                both.counts[0].success, both.counts[0].failure, both.handed[0], both.handed[1]);
    std::printf("peak memory added: %ld KB (alone %ld KB)\n", both.peakKb, alone.peakKb);
    const double goal = 2 * alone.total + answer;
    bench::Verdict("transfer: the honest terminal's part beside a silent one",
                   bench::Text("%.1f s (alone %.1f s, answer time %.1f s)", both.honest, alone.total, answer),
                   bench::Text("<= %.1f s", goal), both.honest > 0 && both.honest <= goal);
    bench::Verdict("transfer: the honest terminal's persons", bench::Text("%u of %d", both.counts[1].success, persons),
                   "all", both.counts[1].success == uint32_t(persons));
    control.SetClosing(true);
    control.Close();
    return 0;
}
