// The distribution of 1 000 persons with 100 KB pictures to 4 simulated terminals over loopback.
//
// Measured: the distribution controller's whole run (the search read in chunks, each picture read from
// the blob files, the bulk transfer to the 4 terminals, each person's terminal list written back).
// Baseline in the same run: the same transfer straight through the terminal library (the same records
// and picture, already in memory: ImportPerson to each terminal, then ImportEnd), nothing read or
// written on the platform's side. Printed: min and median of each and the ratio of the medians, and the
// peak memory each added (the simulator runs in this process and replaces every person it holds in
// both; the library queues up to one 10 MB batch per terminal in both; the distribution itself keeps
// one 512 KB picture buffer and one chunk of rows, whatever the number of persons).
//
// Live passes during a distribution: while the measured runs go, the terminals send passes of the
// persons; the store must keep taking them (no terminal call or picture read holds the store's lock).
// Printed: the passes sent during the runs and those stored before each run had ended.
// Usage: bench_distribute [runs]   (default 3)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/personnel/BenchLink.h"
#include "common/SimTerminals.h"
#include "common/TempDir.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/PersonDistributeControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "records/core/RecordServices.h"
#include "store/Redundance.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using bench::ResetPeakMemory;
using bench::StatusKb;

constexpr int kPersons = 1000;
constexpr size_t kPicture = 100 * 1024;
constexpr int kTerminals = 4;

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

int StoredPasses()
{
    _stPageInfo page{};
    Db()->QueryRecordItemCount({}, {}, ST_RECORD_ALL, page);
    return int(page.dwFirstRow);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    COrvantisMngPlateformControl control;
    if (control.Init() != 1) return 1;
    CRecordServices records;
    control.Services().SetRecords(&records);

    std::unique_ptr<sim::Simulator> link;
    const std::vector<_stDeviceInfo> online = StartSimulatedLink(control, kTerminals, link);
    if (online.empty()) return 1;
    sim::Simulator& terminals = *link;

    // The persons, each with its own 100 KB picture in the blob files.
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(320, 400, "bench", kPicture);
    std::vector<_stPersonItem> direct;
    for (int i = 1; i <= kPersons; ++i) {
        _stPersonItem p{};
        _stPersonExtraItem x{};
        std::snprintf(p.szName, sizeof p.szName, "Person %d", i);
        p.dwCustomizeID = uint32_t(i);
        char ref[32] = {};
        if (CRedundance::AppendPicture(reinterpret_cast<const char*>(jpeg.data()), ref, blob::kPersonPicture,
                                       int(jpeg.size())) != 1 ||
            Db()->InsertPersonItem(ref, "", p, x) != 1)
            return 1;
        p.dwPicSize = int32_t(jpeg.size());
        direct.push_back(p);
    }
    CPersonInfoMngControl* staff = CPersonInfoMngControl::GetInstance();
    staff->SetSearchCondition({}, {}, ST_PERSON_ALL);
    staff->StartSearch(5);
    for (int i = 0; i < 500 && staff->GetItemCount() != kPersons; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CPersonDistributeControl* distribution = CPersonDistributeControl::GetInstance();
    std::atomic<bool> done{false};
    std::atomic<int> storedAtEnd{0};
    distribution->Task().SetSinks({}, [&](const ui::BulkOutcome&) {
        storedAtEnd = StoredPasses();
        done = true;
    });
    std::printf("%d persons x %zu bytes to %d terminals over loopback, runs: %d\n", kPersons, jpeg.size(), kTerminals,
                runs);
    std::printf("baseline: ImportPerson / ImportEnd of the same records and picture, straight, nothing read\n");

    // Warm-up: the terminals hold every person once, so that each run replaces as many as the others.
    auto straight = [&] {
        for (const _stPersonItem& p : direct)
            for (const _stDeviceInfo& d : online)
                ORVANTIS_ImportPerson(d.hHandle, &p, reinterpret_cast<const char*>(jpeg.data()));
        for (const _stDeviceInfo& d : online)
            if (ORVANTIS_ImportEnd(d.hHandle) != 1) std::fprintf(stderr, "baseline: a batch failed\n");
    };
    straight();

    bench::Series measured, base;
    long measuredPeak = 0, basePeak = 0;
    int sent = 0, storedDuring = 0;
    for (int run = 0; run < runs; ++run) {
        // Baseline.
        ResetPeakMemory();
        long before = StatusKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        straight();
        base.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        basePeak = std::max(basePeak, StatusKb("VmHWM:") - before);

        // The distribution, with passes arriving meanwhile.
        distribution->LoadDevices(online, *staff);
        for (int i = 0; i < kTerminals; ++i) distribution->SelectItem(i);
        const int storedBefore = StoredPasses();
        done = false;
        ResetPeakMemory();
        before = StatusKb("VmRSS:");
        t.restart();
        if (!distribution->Start()) return 1;
        int passes = 0;
        std::thread passer([&] {
            for (int n = 0; !done; ++n) {
                terminals.Command("pass " + std::to_string(n % kTerminals + 1) + " " + std::to_string(n % kPersons + 1));
                ++passes;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        measured.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        measuredPeak = std::max(measuredPeak, StatusKb("VmHWM:") - before);
        passer.join();
        while (distribution->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const _stDeviceProgress& r : distribution->ProgressRows())
            if (r.dwSuccess != uint32_t(kPersons) || r.dwFailed != 0)
                std::fprintf(stderr, "terminal %u: %u sent, %u failed\n", r.dwOwn1, r.dwSuccess, r.dwFailed);
        sent += passes;
        storedDuring += storedAtEnd - storedBefore;
        distribution->Clear();
    }
    std::printf("%-28s min %8.1f median %8.1f ms | baseline min %8.1f median %8.1f ms | ratio %.2f\n",
                "distribution", measured.Min(), measured.Median(), base.Min(), base.Median(),
                measured.Median() / base.Median());
    std::printf("peak memory added: distribution %ld KB, baseline %ld KB\n", measuredPeak, basePeak);
    std::printf("live passes during the runs: %d sent, %d stored before their run had ended\n", sent, storedDuring);
    control.SetClosing(true);
    control.Close();
    return 0;
}
