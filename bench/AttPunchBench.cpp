// Punch inserts from terminal threads while a computation writes reports on its own connection,
// against the same inserts on a quiet database, in alternating rounds of one run. Prints the ratio
// (busy / quiet time per punch) and checks that no punch is lost.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"

namespace {

using Clock = std::chrono::steady_clock;

double InsertPunches(CVXAttendanceDB* db, int threads, int perThread, int& failures)
{
    std::atomic<int> failed{0};
    auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                _stAttPunch p{0, std::to_string(t + 1), "2024-03-04 08:00:00"};
                if (db->InsertAccMonitorLog(p) != 0) ++failed;
            }
        });
    for (auto& th : pool) th.join();
    failures += failed;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A computation stand-in: report rows written in transactions that commit about every 200 ms.
void Compute(CVXAttendanceDB* db, std::atomic<bool>& stop)
{
    sqlite3* conn = db->Connection();
    while (!stop) {
        att::Transaction tx(conn);
        auto until = Clock::now() + std::chrono::milliseconds(200);
        while (Clock::now() < until && !stop)
            att::Stmt(conn, "INSERT INTO tb_REPORT_1 (USERID, NAME, TIME) VALUES('1', 'n', '2024-03-04 08:00')").Run();
        tx.Commit();
    }
}

}  // namespace

int main()
{
    auto folder = std::filesystem::temp_directory_path() / ("att-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open((folder / "vxattendance.db").string().c_str()) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    const int threads = 4, perThread = 250, rounds = 3;
    double quiet = 0, busy = 0;
    int failures = 0;
    for (int r = 0; r < rounds; ++r) {
        quiet += InsertPunches(db, threads, perThread, failures);
        std::atomic<bool> stop{false};
        std::thread computation(Compute, db, std::ref(stop));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        busy += InsertPunches(db, threads, perThread, failures);
        stop = true;
        computation.join();
    }
    att::Stmt count(db->Connection(), "SELECT COUNT(*) FROM tb_acc_monitor_log");
    att::Step(count);
    int stored = count.Int(0);
    int expected = 2 * rounds * threads * perThread;
    std::printf("punch inserts: %d threads x %d, %d rounds\n", threads, perThread, rounds);
    std::printf("time per punch, busy / quiet: %.2f\n", busy / quiet);
    std::printf("punches stored %d of %d, failed inserts %d\n", stored, expected, failures);
    db->Close();
    std::filesystem::remove_all(folder);
    return stored == expected && failures == 0 ? 0 : 1;
}
