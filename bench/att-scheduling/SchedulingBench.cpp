// Personnel scheduling against plain baselines measured in the same run, on one database:
//  - the staff overview of a department of 2,000 persons, asked of the controller and every row read
//    (and once more shown in the page's staff grid: its count and the rows in view), against one
//    plain statement reading the same 2,000 persons;
//  - a 366-day calendar with 3 periods a day painted into the page's calendar grid (texts, bands and
//    their colours), against writing only the date texts of the same 366 rows;
//  - temporary schedules for 1,000 persons x 31 dates (31,000 rows) added, made free and removed, each
//    as one job in one transaction, against inserting the same rows with one prepared statement in
//    one transaction.
// Each prints min / median of the rounds and the ratio of the medians.
#include <QApplication>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/mng/AttPersonSchedulingControl.h"
#include "ui/widgets/ListCtrl.h"

namespace {

using Clock = std::chrono::steady_clock;

bench::Stats Measure(const std::function<void()>& work, int rounds)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::Of(ms);
}

void Print(const char* what, const char* baseline, bench::Stats m, bench::Stats b)
{
    std::printf("%-40s %9.2f / %9.2f ms   baseline %-34s %9.2f / %9.2f ms   ratio %.2f\n", what, m.min, m.median, baseline,
                b.min, b.median, b.median > 0 ? m.median / b.median : 0.0);
}

// The controller's callbacks, waited for on this thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    uint64_t job = 0;
    size_t rows = 0;
    int rc = 0;
    void Put(uint64_t j, size_t n, int r)
    {
        std::lock_guard lock(mutex);
        job = j, rows = n, rc = r;
        arrived.notify_all();
    }
    void Wait(uint64_t j)
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return job == j; });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto folder = std::filesystem::temp_directory_path() / ("att-scheduling-bench-" + std::to_string(::getpid()));
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open((folder / "vxattendance.db").string().c_str()) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    sqlite3* conn = db->Connection();
    sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
    _stAttDepartment dept{"", "1", "Plant", ""};
    db->InsertDepartment(dept);
    _stAttSchClass period;
    period.SCHNAME = "Day";
    period.STARTTIME = "08:00:00";
    period.ENDTIME = "17:30:00";
    db->InsertSchClass(period);
    _stAttNumRun run{"", "Week", "2024-01-01", "2024-12-31", 1, 1};
    db->InsertNumRun(run);
    for (int d = 1; d <= 5; ++d) db->InsertNumRunDeil({run.UID, d, period.UID, "", "", 0});
    std::vector<std::string> users;
    for (int u = 0; u < 2000; ++u) {
        _stAttUser user{"", std::to_string(1000 + u), "Person " + std::to_string(u), "1", 0, ""};
        db->InsertUserInfo(user);
        db->InsertUserOfRun({user.UID, run.UID, "2024-01-01", "2024-12-31"});
        users.push_back(user.UID);
    }
    sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);

    CAttPersonSchedulingControl* ctl = CAttPersonSchedulingControl::GetInstance();
    Inbox staff, changed;
    ctl->SetCallbacks(
        [&](uint64_t job, int rc, const CAttPersonSchedulingControl::StaffOverview& overview) {
            std::vector<_stAttScheduleOverview> rows;
            CAttPersonSchedulingControl::StaffRows(overview, 0, overview.total, rows);  // every row, as a page scrolled through them
            staff.Put(job, rows.size(), rc);
        },
        nullptr, [&](uint64_t job, int rc) { changed.Put(job, 0, rc); });

    bench::Stats m = Measure([&] { staff.Wait(ctl->RequestStaffOverview(dept.UID.c_str(), "2024-01-01", "2024-01-31")); }, 7);
    if (staff.rows != 2000) std::printf("  staff rows: %zu\n", staff.rows);
    bench::Stats b = Measure([&] {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(conn, "SELECT USERUID, USERID, NAME FROM view_USERINFO WHERE DEPTUID = ?", -1, &q, nullptr);
        sqlite3_bind_text(q, 1, dept.UID.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(q) == SQLITE_ROW) sqlite3_column_text(q, 2);
        sqlite3_finalize(q);
    }, 7);
    Print("staff overview, 2000 persons", "one statement, the same persons", m, b);

    // A year, three periods a day.
    std::vector<_stAttCalendarEntry> calendar;
    const AttTime first = ParseAttDate("2024-01-01");
    for (int d = 0; d < 366; ++d)
        for (const auto& [s, e, c] : {std::tuple{"06:00:00", "10:00:00", 0x00C000u}, std::tuple{"11:00:00", "15:30:00", 0xD08000u},
                                      std::tuple{"20:00:00", "02:00:00", 0x0080FFu}})
            calendar.push_back({"", FormatAttDate(first + d * 86400), "P", s, e, c});
    CAttPersonSchedulingDlg page;
    page.EnsureInitialised();
    page.resize(1756, 906);
    page.show();
    QCoreApplication::processEvents();
    bench::Stats shown = Measure([&] {
        page.ChooseDepartment(0);
        while (page.StaffGrid()->GetItemCount() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        page.StaffGrid()->grab();
    }, 5);
    Print("the same, shown in the page's staff grid", "one statement, the same persons", shown, b);

    m = Measure([&] {
        page.PaintCalendar(calendar);
        page.CalendarGrid()->grab();
    }, 7);
    b = Measure([&] {
        CMyListCtrl* grid = page.CalendarGrid();
        grid->DeleteAllRows();
        for (int d = 0; d < 366; ++d) {
            grid->InsertItem(d, QString());
            grid->SetItemText(d, 1, QString::fromStdString(calendar[d * 3].ONEDATE));
        }
        grid->grab();
    }, 7);
    Print("calendar 366 days x 3 periods painted", "the same rows, date texts only", m, b);

    // The page took the controller's callbacks for itself.
    ctl->SetCallbacks(nullptr, nullptr, [&](uint64_t job, int rc) { changed.Put(job, 0, rc); });
    std::vector<_stAttUserTempSch> rows;
    for (int u = 0; u < 1000; ++u)
        for (int d = 0; d < 31; ++d) rows.push_back({users[u], FormatAttDate(first + d * 86400), period.UID});
    auto job = [&](CVXAttendanceDB::TempDayChange change) {
        return Measure([&] { changed.Wait(ctl->RequestTempScheduleChange(rows, change)); }, 3);
    };
    const bench::Stats add = job(CVXAttendanceDB::kTempAddPeriod);
    sqlite3_exec(conn, "DELETE FROM tb_USER_TEMP_SCH", nullptr, nullptr, nullptr);
    b = Measure([&] {
        sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(conn, "INSERT INTO tb_USER_TEMP_SCH VALUES(?, DATETIME(?), ?)", -1, &q, nullptr);
        for (const auto& r : rows) {
            sqlite3_bind_text(q, 1, r.USERUID.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(q, 2, r.ONEDATE.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(q, 3, r.SCHCLASSUID.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(q);
            sqlite3_reset(q);
        }
        sqlite3_finalize(q);
        sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(conn, "DELETE FROM tb_USER_TEMP_SCH", nullptr, nullptr, nullptr);
    }, 3);
    Print("temporary add, 31000 rows, one job", "plain inserts in one transaction", add, b);
    Print("temporary days off, 31000 rows", "plain inserts in one transaction", job(CVXAttendanceDB::kTempNoPeriods), b);
    Print("temporary cancel, 31000 rows", "plain inserts in one transaction", job(CVXAttendanceDB::kTempRemoveDay), b);
    if (changed.rc != 0) std::printf("  a change failed: %d\n", changed.rc);

    ctl->WaitIdle(10000);
    ctl->SetCallbacks(nullptr, nullptr, nullptr);
    db->Close();
    std::filesystem::remove_all(folder);
    return 0;
}
