// Personnel scheduling against plain baselines measured in the same run, on one database:
//  - the staff overview of a department of 2,000 persons, asked of the controller and every row read
//    (and once more shown in the page's staff grid: its count and the rows in view), against one
//    plain statement reading the same 2,000 persons;
//  - a 366-day calendar with 3 periods a day painted into the page's calendar grid (texts, bands and
//    their colours), against writing only the date texts of the same 366 rows;
//  - temporary schedules for 1,000 persons x 31 dates (31,000 rows) added, made free and removed, each
//    as one job, against inserting the same rows with one prepared statement in one transaction.
// Each prints min / median of the rounds and the ratio of the medians.
//  - at a site's size (SITE_USERS attendance users, 50 000 unless given; 0: not measured) in 1 000
//    departments, each assigned a schedule: the page's actions for everybody through its pop-ups
//    ("All" and "All"), the schedule assigned and temporary schedules added on 15 dates (750 000
//    rows), and the department's default schedule: the main thread's longest stretch away from its
//    event loop from the button to the change's end on the page, the change's time and the process's
//    peak resident memory during it; against bare statements doing the same writes in groups of the
//    same size on a connection of their own.
//   bench_att_scheduling [SITE_USERS]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "attendance/AttDepartmentSche.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttPersonnelAddSche.h"
#include "attendance/AttPersonnelAddTempSche.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/kit/CheckList.h"
#include "attendance/mng/AttPersonSchedulingControl.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "platform/win/Window.h"
#include "ui/EditorFrame.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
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

// The site: users in 1 000 departments (numbers 1 .. users, department by department), a week
// schedule assigned to each, a day period; written with bare statements.
void BuildSite(sqlite3* db, int users)
{
    constexpr int kDepartments = 1000;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    auto run = [db](const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); };
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kDepartments) +
        ") INSERT INTO tb_DEPARTMENTS SELECT printf('D%031d', i), i, 'Department ' || i, '' FROM k");
    run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(users) +
        ") INSERT INTO tb_USERINFO SELECT printf('%032X', i), i, 'Person ' || i, 1 + (i - 1) * " +
        std::to_string(kDepartments) + " / " + std::to_string(users) + ", 0, 'P' FROM k");
    run("INSERT INTO tb_SCHCLASS(UID, SCHNAME, STARTTIME, ENDTIME) VALUES('P0000000000000000000000000000001', 'Day', "
        "'08:00:00', '17:30:00')");
    run("INSERT INTO tb_NUM_RUN VALUES('R0000000000000000000000000000001', 'Week', '2024-01-01', '2024-12-31', 1, 1)");
    run("INSERT INTO tb_NUM_RUN VALUES('R0000000000000000000000000000002', 'Month', '2024-01-01', '2024-12-31', 1, 2)");
    run("INSERT INTO tb_NUM_RUN_DEIL SELECT 'R0000000000000000000000000000001', d, 'P0000000000000000000000000000001' "
        "FROM (SELECT 1 d UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5)");
    run("INSERT INTO tb_USER_OF_RUN SELECT UID, 'R0000000000000000000000000000001', '2024-01-01', '2024-12-31' FROM "
        "tb_USERINFO");
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The main thread's longest stretch away from its event loop while it runs: the lateness of a 5 ms
// timer's ticks.
class LoopWatch {
public:
    LoopWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            worst_ = std::max(worst_, tick_.nsecsElapsed() / 1e6 - 5);
            tick_.restart();
        });
        tick_.start();
        timer_.start();
    }
    double WorstMs()
    {
        worst_ = std::max(worst_, tick_.nsecsElapsed() / 1e6 - 5);
        return worst_;
    }

private:
    QTimer timer_;
    QElapsedTimer tick_;
    double worst_ = 0;
};

struct ActionFigures {
    double worstMs = 0, totalMs = 0;
    long peakMb = 0, beforeMb = 0;
};

// A button of the page pressed (its pop-up answered by fill and OK), until the change it started has
// ended on the page (or, for an action that starts none, the button's handler returned).
ActionFigures PageAction(CAttPersonSchedulingDlg& page, int button, std::function<void(QWidget*)> fill, bool change)
{
    plat::SetModalResponder([fill](QWidget* w) {
        fill(w);
        auto* popup = static_cast<ui::EditorFrame*>(w);
        popup->OnCommand(popup->Spec().okId, 0);
        return plat::IDCANCEL;
    });
    QCoreApplication::processEvents();
    ActionFigures f;
    f.beforeMb = bench::StatusKb("VmRSS:") / 1024;
    bench::ResetPeakMemory();
    LoopWatch watch;
    const uint64_t before = page.ChangeJob();
    f.totalMs = bench::Ms([&] {
        page.OnCommand(button, 0);

        while (change && (page.ChangeJob() <= before || page.IsChanging()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
    });
    f.worstMs = watch.WorstMs();
    f.peakMb = bench::StatusKb("VmHWM:") / 1024;
    plat::SetModalResponder({});
    return f;
}

void PrintAction(const char* what, const ActionFigures& f, double bareMs, const std::string& line)
{
    std::printf("%-44s %9.1f ms (bare %9.1f ms, ratio %.2f); main thread away from its loop at most %.1f ms; "
                "memory %ld MB before, peak %ld MB; %s\n",
                what, f.totalMs, bareMs, bareMs > 0 ? f.totalMs / bareMs : 0.0, f.worstMs, f.beforeMb, f.peakMb, line.c_str());
    bench::Verdict(std::string("scheduling at a site's size: ") + what + ", main thread",
                   bench::Text("%.1f ms away from its loop", f.worstMs), "<= 200 ms", f.worstMs <= 200);
    bench::Verdict(std::string("scheduling at a site's size: ") + what + ", memory", bench::Text("peak %ld MB", f.peakMb),
                   "<= 120 MB", f.peakMb <= 120);
}

// "N what" of a count.
std::string Counted(bare::Db& db, const char* sql, const char* what)
{
    sqlite3_stmt* q = db.Stmt(sql);
    const long long n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
    sqlite3_reset(q);
    return std::to_string(n) + " " + what;
}

void MeasureSite(const std::filesystem::path& folder, int users)
{
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    db->Close();
    const std::string file = (folder / "site" / "vxattendance.db").string();
    if (db->Open(file.c_str()) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", CVXAttendanceDB::GetLastErrorText());
        return;
    }
    std::printf("a site of %d users in 1000 departments ...\n", users);
    BuildSite(db->Connection(), users);
    CAttDepartmentMng::GetInstance()->Load();
    CAttSchedulingMng::GetInstance()->Load();
    CAttSchePeriodMng::GetInstance()->Load();
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 15);
    bare::Db bareDb(file);

    CAttPersonSchedulingDlg page;
    page.EnsureInitialised();
    page.resize(1756, 906);
    page.show();
    while (page.StaffGrid()->GetItemCount() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    // The page's actions: the month schedule for everybody, temporary schedules for everybody on the
    // 15 dates of the range, the default schedule of the department shown (one row, nothing to wait
    // for after its pop-up).
    const ActionFigures assign = PageAction(page, CAttPersonSchedulingDlg::IDC_ASSIGN, [](QWidget* w) {
        auto* dlg = static_cast<CAttPersonnelAddSche*>(w);
        for (size_t i = 0; i < dlg->Schedules().size(); ++i)
            if (dlg->Schedules()[i].run.NAME == "Month") dlg->Combo(CAttPersonnelAddSche::IDC_SCHEDULE)->SetCurSel(static_cast<int>(i));
    }, true);
    const std::string assigned = Counted(bareDb, "SELECT COUNT(*) FROM tb_USER_OF_RUN WHERE NUM_OF_RUN_UID = "
                                                 "'R0000000000000000000000000000002'", "assigned");
    const ActionFigures add = PageAction(page, CAttPersonSchedulingDlg::IDC_ADD_TEMP, [](QWidget* w) {
        static_cast<CAttPersonnelAddTempSche*>(w)->DateList()->ToggleAll();
    }, true);
    const std::string added = Counted(bareDb, "SELECT COUNT(*) FROM tb_USER_TEMP_SCH", "temporary rows");
    const ActionFigures byDefault = PageAction(page, CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, [](QWidget* w) {
        CComboboxEx* combo = static_cast<CAttDepartmentSche*>(w)->Combo(CAttDepartmentSche::IDC_SCHEDULE);
        combo->SetCurSel(1);
        emit combo->Selected(1);
    }, false);
    const std::string shown = page.IsTipShown(TIP_SUCCESS) ? "success shown" : "no success shown";

    // The same writes by bare statements, the persons read first, in groups of the same size.
    std::vector<std::string> uids;
    const double bareRead = bench::Ms([&] {
        sqlite3_stmt* q = bareDb.Stmt("SELECT u.UID FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                                      "ORDER BY d.DEPTNAME, d.rowid, CAST(u.USERID AS INTEGER), u.NAME, u.rowid");
        while (sqlite3_step(q) == SQLITE_ROW) uids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_reset(q);
    });
    auto inGroups = [&](size_t groupRows, size_t rowsEach, const std::function<void(const std::string& uid)>& write) {
        size_t rows = 0;
        bareDb.Exec("BEGIN IMMEDIATE");
        for (const std::string& uid : uids) {
            if (rows + rowsEach > groupRows) {
                bareDb.Exec("COMMIT");
                bareDb.Exec("BEGIN IMMEDIATE");
                rows = 0;
            }
            write(uid);
            rows += rowsEach;
        }
        bareDb.Exec("COMMIT");
        bareDb.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    };
    const double bareAssign = bareRead + bench::Ms([&] {
        inGroups(CAttPersonSchedulingControl::kChangeGroupPersons, 1, [&](const std::string& uid) {
            sqlite3_stmt* del = bareDb.Stmt("DELETE FROM tb_USER_OF_RUN WHERE USERUID = ?1");
            sqlite3_bind_text(del, 1, uid.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(del);
            sqlite3_stmt* ins = bareDb.Stmt("INSERT INTO tb_USER_OF_RUN VALUES(?1, 'R0000000000000000000000000000001', "
                                            "'2018-01-01', '2099-12-31')");
            sqlite3_bind_text(ins, 1, uid.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(ins);
        });
    });
    bareDb.Exec("DELETE FROM tb_USER_TEMP_SCH");
    const double bareAdd = bareRead + bench::Ms([&] {
        inGroups(CAttPersonSchedulingControl::kChangeGroupRows, 15, [&](const std::string& uid) {
            for (int d = 1; d <= 15; ++d) {
                char date[16];
                std::snprintf(date, sizeof date, "2024-05-%02d", d);
                sqlite3_stmt* ins = bareDb.Stmt("INSERT INTO tb_USER_TEMP_SCH VALUES(?1, DATETIME(?2), "
                                                "'P0000000000000000000000000000001')");
                sqlite3_bind_text(ins, 1, uid.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(ins, 2, date, -1, SQLITE_STATIC);
                sqlite3_step(ins);
            }
        });
    });
    const double bareDefault = bench::Ms([&] {
        bareDb.Exec("UPDATE tb_DEPARTMENTS SET DefaultSchUID = 'R0000000000000000000000000000001' WHERE DEPTID = '1'");
    });
    PrintAction("assign a schedule to everybody", assign, bareAssign, assigned);
    PrintAction("add temporary schedules for everybody", add, bareAdd, added);
    PrintAction("a department's default schedule", byDefault, bareDefault, shown);
    CAttPersonSchedulingControl::GetInstance()->WaitIdle(60000);
}

}  // namespace

int main(int argc, char** argv)
{
    const int siteUsers = argc > 1 ? std::atoi(argv[1]) : 50000;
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
            AttBoundRows<_stAttScheduleOverview> rows;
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
    // The page of these measures goes before the site's (the two would share the controller).
    auto page = std::make_unique<CAttPersonSchedulingDlg>();
    page->EnsureInitialised();
    page->resize(1756, 906);
    page->show();
    QCoreApplication::processEvents();
    bench::Stats shown = Measure([&] {
        page->ChooseDepartment(0);
        while (page->StaffGrid()->GetItemCount() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        page->StaffGrid()->grab();
    }, 5);
    Print("the same, shown in the page's staff grid", "one statement, the same persons", shown, b);

    m = Measure([&] {
        page->PaintCalendar(calendar);
        page->CalendarGrid()->grab();
    }, 7);
    b = Measure([&] {
        CMyListCtrl* grid = page->CalendarGrid();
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
    page.reset();
    QCoreApplication::processEvents();
    if (siteUsers > 0) MeasureSite(folder, siteUsers);
    ctl->SetCallbacks(nullptr, nullptr, nullptr);
    db->Close();
    std::filesystem::remove_all(folder);
    return 0;
}
