// Attendance computation benchmark.
//   bench_att_compute          1,000 persons x 31 days (May 2020), scaling 250/500/1,000 persons at
//                              31 days and 7/31/92 days at 500 persons
//   bench_att_compute --full   scaling 500/1,000/2,000 persons at 31 days and 7/31/92 days at 1,000
// Fixture per size: 20 departments, a Mon-Fri schedule with a morning and an afternoon period,
// four punches per workday with jitter, 5% leave, 2% overtime, one holiday. Each size has its own
// database, so the punch table grows with persons x days: a statement walking the whole punch
// table per person-day would show up as growth beyond linear. The main run also has a thread
// inserting 50 punches per second through the punch statement; every one must be stored.
#include "bench/AttBenchData.h"
#include "bench/BenchStats.h"
#include "attendance/db/AttComputeRun.h"
#include "attendance/db/AttSql.h"
#include "common/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

namespace {

using bench::Build;
using bench::Hms;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// CPU time of the calling thread: the computation runs on it, so other load on the machine does not
// distort the scaling ratios the way wall time would.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Figure {
    int persons, days;
    double seconds;  // wall
    double cpu;      // this thread's CPU
};

// One computation on a fresh fixture; with punchesPerSecond > 0 a thread inserts punches meanwhile.
Figure Measure(int persons, int days, int punchesPerSecond = 0)
{
    TempDir dir;
    AttComputeFixture f;
    if (f.db->Open(dir.File("att.db").c_str()) != 0) {
        std::fprintf(stderr, "cannot open the database: %s\n", CVXAttendanceDB::GetLastErrorText());
        std::exit(1);
    }
    _stAttReportQuery query;
    query.mode = 1;
    query.uids = Build(f, persons, days);
    query.startDate = "2020-05-01";
    query.endDate = FormatAttDate(MakeAttTime(2020, 5, 1) + 86400LL * (days - 1));

    std::atomic<bool> running{true};
    std::vector<double> latencies;
    int failed = 0;
    std::thread inserter;
    if (punchesPerSecond > 0)
        inserter = std::thread([&] {
            const auto period = std::chrono::microseconds(1000000 / punchesPerSecond);
            auto next = Clock::now();
            for (int i = 0; running; ++i) {
                _stAttPunch p{0, "99999", "2021-01-01 " + Hms(i % 86400)};
                auto t0 = Clock::now();
                if (f.db->InsertAccMonitorLog(p) != 0)
                    ++failed;
                latencies.push_back(Seconds(t0, Clock::now()) * 1000);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    auto t0 = Clock::now();
    const double cpu0 = ThreadCpuSeconds();
    const int rc = ComputeReports(query, nullptr, nullptr);
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double seconds = Seconds(t0, Clock::now());
    running = false;
    if (inserter.joinable())
        inserter.join();
    if (rc != 0 || f.failures != 0) {
        std::fprintf(stderr, "computation failed (%d): %s\n", rc, CVXAttendanceDB::GetLastErrorText());
        std::exit(1);
    }
    if (punchesPerSecond > 0) {
        att::Stmt count(f.db->Connection(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '99999'");
        const int stored = att::Step(count) == SQLITE_ROW ? count.Int(0) : -1;
        std::sort(latencies.begin(), latencies.end());
        const double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
        std::printf("  concurrent punches: %zu inserted, %d stored, %d failed, p99 latency %.1f ms%s\n",
                    latencies.size(), stored, failed, p99,
                    stored == static_cast<int>(latencies.size()) && failed == 0 ? "" : "  LOST PUNCHES");
        if (stored != static_cast<int>(latencies.size()) || failed != 0)
            std::exit(1);
    }
    f.db->Close();
    return Figure{persons, days, seconds, cpu};
}

// Prints each figure against ideal linear growth from the smallest size (its CPU time per person-day
// times the size), the baseline; the goal is at most 1.3x of that at every larger size.
bool Scaling(const char* title, const std::vector<Figure>& figures)
{
    std::printf("%s (baseline: linear from %d persons x %d days)\n", title, figures.front().persons,
                figures.front().days);
    const Figure& base = figures.front();
    const double basePerUnit = base.cpu / (double(base.persons) * base.days);
    bool linear = true;
    for (const Figure& g : figures) {
        const double units = double(g.persons) * g.days;
        const double ratio = (g.cpu / units) / basePerUnit;  // 1.0 = exactly linear
        std::printf("  %5d persons x %3d days: %6.2f s wall, %6.2f s CPU, %6.1f us CPU per person-day, %.2fx of "
                    "linear\n",
                    g.persons, g.days, g.seconds, g.cpu, g.cpu * 1e6 / units, ratio);
        if (&g == &base) continue;
        linear = linear && ratio <= 1.3;
        bench::Verdict(bench::Text("attendance computation %d persons x %d days", g.persons, g.days),
                       bench::Text("%.2fx of linear from %d x %d (%.1f us CPU per person-day)", ratio, base.persons,
                                   base.days, g.cpu * 1e6 / units),
                       "<= 1.3x", ratio <= 1.3);
    }
    return linear;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    const Figure main = Measure(1000, 31, 50);
    std::printf("1000 persons x 31 days: %.2f s wall, %.1f us per person-day (%.1f us CPU)\n", main.seconds,
                main.seconds * 1e6 / (1000.0 * 31), main.cpu * 1e6 / (1000.0 * 31));
    const int p = full ? 1000 : 500;
    bool linear = Scaling("persons at 31 days:", {Measure(p / 2, 31), Measure(p, 31), Measure(p * 2, 31)});
    linear = Scaling("days:", {Measure(p, 7), Measure(p, 31), Measure(p, 92)}) && linear;
    (void)linear;  // the verdicts say it
    return 0;
}
