// Punches while a report is computed: four terminal threads each store a punch every 5 ms through the
// punch statement while the real attendance computation runs over 500 persons x 31 days, against the
// same punches with no computation running, in alternating rounds (default 3; first argument: rounds).
// Reports each punch's wait (its insert's time) as p50 / p99 / longest, each min / median over the
// rounds, with the ratio of the p99s; checks that every punch is stored.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/AttBenchData.h"
#include "attendance/db/AttComputeRun.h"
#include "common/TempDir.h"

namespace {

using bench::Of;
using bench::Stats;

using Clock = std::chrono::steady_clock;
constexpr int kTerminals = 4;
constexpr auto kPunchEvery = std::chrono::milliseconds(5);

// One round's waits in milliseconds, merged over the terminals; punches counts attempts, including
// the failed ones.
struct Waits {
    double p50 = 0, p99 = 0, longest = 0;
    int punches = 0, failed = 0;
};

// Punches from kTerminals threads until `running` ends; each thread punches on its own schedule.
Waits Punch(CVXAttendanceDB* db, const std::atomic<bool>& running, int round)
{
    // One vector per thread, sized before the threads start, so they record without a lock;
    // merging waits until all have been joined.
    std::vector<std::vector<double>> waits(kTerminals);
    std::atomic<int> failed{0};
    std::vector<std::thread> terminals;
    for (int t = 0; t < kTerminals; ++t)
        terminals.emplace_back([&, t] {
            // The schedule is absolute: after a 12 ms insert the next due time has already passed,
            // so sleep_until returns at once and the late punches are caught up without a pause.
            auto next = Clock::now();
            for (int i = 0; running; ++i) {
                // Each thread has its own user id and i advances the time by a second; the round
                // picks the month, so rounds 0 to 5 of a default run use January to June 2021.
                // That lies outside the May 2020 range of the report being computed.
                _stAttPunch p{0, std::to_string(90000 + t), "2021-0" + std::to_string(1 + round % 9) + "-01 " +
                                                                  bench::Hms(i % 86400)};
                const auto t0 = Clock::now();
                if (db->InsertAccMonitorLog(p) != 0) ++failed;
                waits[t].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                next += kPunchEvery;
                std::this_thread::sleep_until(next);
            }
        });
    for (auto& th : terminals) th.join();
    std::vector<double> all;
    for (const auto& w : waits) all.insert(all.end(), w.begin(), w.end());
    std::sort(all.begin(), all.end());
    Waits w;
    w.punches = static_cast<int>(all.size());
    w.failed = failed;
    if (!all.empty()) {
        // Of 1,000 sorted waits these are the ones at indexes 500, 990 and 999.
        w.p50 = all[all.size() / 2];
        w.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        w.longest = all.back();
    }
    return w;
}

void Print(const char* what, const std::vector<Waits>& rounds)
{
    // Percentiles belong to single rounds; the min and median printed are taken across the rounds,
    // not over all punches pooled.
    std::vector<double> p50, p99, longest;
    for (const Waits& w : rounds) p50.push_back(w.p50), p99.push_back(w.p99), longest.push_back(w.longest);
    const Stats a = Of(p50), b = Of(p99), c = Of(longest);
    std::printf("%-26s p50 %6.2f / %6.2f ms   p99 %6.2f / %6.2f ms   longest %6.2f / %6.2f ms\n", what, a.min, a.median,
                b.min, b.median, c.min, c.median);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which max turns into one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TempDir dir;
    AttComputeFixture f;
    if (f.db->Open(dir.File("vxattendance.db").c_str()) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    _stAttReportQuery query;
    query.mode = 1;
    query.uids = bench::Build(f, 500, 31);
    query.startDate = "2020-05-01";
    query.endDate = "2020-05-31";

    std::printf("punches: %d terminal threads, one punch each every %lld ms; computation: 500 persons x 31 days\n",
                kTerminals, static_cast<long long>(kPunchEvery.count()));
    std::printf("baseline: the same punches with no computation running, for as long as a computation takes\n");
    std::vector<Waits> quiet, busy;
    std::vector<double> ratio;
    int expected = 0;
    bool failedRun = false;
    for (int r = 0; r < rounds; ++r) {
        std::atomic<bool> running{true};
        auto t0 = Clock::now();
        int rc = 0;
        // Clears running whatever the result, since the terminals stop on nothing else. rc is a
        // plain int, so it is read only after the join.
        std::thread computation([&] {
            rc = ComputeReports(query, nullptr, nullptr);
            running = false;
        });
        busy.push_back(Punch(f.db, running, 2 * r));
        computation.join();
        failedRun = failedRun || rc != 0;
        // Sets the length of the quiet run, so both sides punch for about the same time.
        const auto took = Clock::now() - t0;

        std::atomic<bool> quietRunning{true};
        std::thread timer([&] {
            std::this_thread::sleep_for(took);
            quietRunning = false;
        });
        // Quiet runs take the odd round numbers and busy ones the even, which puts the two runs of
        // a pair in different months.
        quiet.push_back(Punch(f.db, quietRunning, 2 * r + 1));
        timer.join();
        // The floor of 0.001 ms avoids dividing by zero when a quiet run has no punches and its
        // p99 is 0.
        ratio.push_back(busy.back().p99 / std::max(quiet.back().p99, 1e-3));
        expected += busy.back().punches + quiet.back().punches;
    }
    Print("during a computation", busy);
    Print("no computation (baseline)", quiet);
    const Stats rs = Of(ratio);
    std::printf("p99 wait, computing / quiet: %.2f / %.2f\n", rs.min, rs.median);

    // Picks out the terminals' ids, 90000 to 90003; the persons Build made here have ids 1000 to
    // 1499.
    att::Stmt count(f.db->Connection(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID >= '90000'");
    // The -1 can never equal expected, so a count that cannot be read fails the run.
    const int stored = att::Step(count) == SQLITE_ROW ? count.Int(0) : -1;
    int failures = 0;
    for (const Waits& w : busy) failures += w.failed;
    for (const Waits& w : quiet) failures += w.failed;
    std::printf("punches stored %d of %d, failed inserts %d%s\n", stored, expected, failures,
                failedRun ? ", A COMPUTATION FAILED" : "");
    const Stats busyP99 = [&] {
        std::vector<double> v;
        for (const Waits& w : busy) v.push_back(w.p99);
        return Of(v);
    }();
    bench::Verdict("attendance punches while a report is computed",
                   bench::Text("p99 %.2f ms (median of the rounds), %.2fx with no computation; %d of %d stored",
                               busyP99.median, rs.median, stored, expected),
                   "p99 <= 5 ms, none lost", busyP99.median <= 5 && stored == expected && failures == 0);
    f.db->Close();
    // The 5 ms goal enters the verdict above but not this exit code, which covers lost punches,
    // failed inserts and failed computations.
    return stored == expected && failures == 0 && !failedRun ? 0 : 1;
}
