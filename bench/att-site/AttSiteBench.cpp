// The attendance pages at a site's size: USERS attendance users (50 000) in one department, as the
// platform's start makes them for the persons of its first department, on a week schedule, with two
// punches a working day over DAYS days (31) of May 2024.
//   bench_att_site [USERS [DAYS]]
// For each list of many rows: its first view (the page or pop-up shown and the list painted, from
// nothing held) and a walk through it (page-down steps from the top and to the end, then jumps of
// the scroll bar), each step the list painted at once; against a bare statement reading the same rows (the
// rows in view at the same place, LIMIT and OFFSET, every column read). Lists: the personnel
// scheduling page's staff grid, the leave page's person combo (opened), the batch leave pop-up's
// check list (and its OK over everybody checked), the report page's five lists after a month's
// computation. Also: the computation's time and the process's growth during it, and the rows each
// list holds after its walk. Figures: median and slowest step (ms), ratio of the medians.
// The leave, overtime and replenishment pages (RecordPages): with one leave, one overtime and one
// replenishment per user in the range, each page's search of everybody, the batch delete of
// everybody's leave and the batch adds for everybody: the main thread's longest stretch away from its
// event loop, the time to the end, the rows the page holds after showing the last ones, and the
// process's peak memory; against a bare statement reading the same rows.
//   bench_att_site USERS DAYS records   only the record pages
#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttLeaveDialogs.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/kit/AttRecordEditor.h"
#include "ui/widgets/ColorEdit.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttReportDlg.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "attendance/kit/CheckList.h"
#include "attendance/kit/PersonPicker.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "platform/win/Window.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/Notify.h"

namespace {

struct Walk {
    bench::Stats step;  // ms
    double slowest = 0;
    int steps = 0;
};

// Page-down steps from the top (at most kSteps), page-down steps to the end from kSteps pages before
// it, then `jumps` jumps of the scroll bar to random places; each step paints the list's viewport at
// once (a grab: the pop-up lists are windows of their own).
constexpr int kSteps = 300;
Walk WalkThrough(QAbstractScrollArea* list, int jumps, const std::function<void(int first)>& bare, Walk& bareWalk)
{
    QScrollBar* bar = list->verticalScrollBar();
    std::vector<double> ms, bareMs;
    auto step = [&](const std::function<void()>& move) {
        ms.push_back(bench::Ms([&] {
            move();
            list->viewport()->grab();
        }));
        bareMs.push_back(bench::Ms([&] { bare(bar->value()); }));
    };
    for (int k = 0; k < kSteps && bar->value() < bar->maximum(); ++k)
        step([&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    step([&] { bar->setValue(std::max(bar->value(), bar->maximum() - kSteps * bar->pageStep())); });
    while (bar->value() < bar->maximum()) step([&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    std::mt19937 rng(7);
    for (int j = 0; j < jumps; ++j)
        step([&] { bar->setValue(std::uniform_int_distribution<int>(0, std::max(0, bar->maximum()))(rng)); });
    Walk w{bench::Of(ms), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), static_cast<int>(ms.size())};
    bareWalk = {bench::Of(bareMs), bareMs.empty() ? 0 : *std::max_element(bareMs.begin(), bareMs.end()),
                static_cast<int>(bareMs.size())};
    return w;
}

void PrintWalk(const char* what, int rows, const Walk& w, const Walk& b, int held)
{
    std::printf("%-34s %8d rows: step median %6.2f ms, slowest %6.2f ms (%d steps); bare %6.2f / %6.2f ms; ratio %.2f;"
                " rows held %d\n",
                what, rows, w.step.median, w.slowest, w.steps, b.step.median, b.slowest,
                b.step.median > 0 ? w.step.median / b.step.median : 0.0, held);
}

// The verdicts of one list: its first view and its slowest step.
void Verdicts(const char* list, double view, const Walk& w)
{
    bench::Verdict(std::string("attendance site: ") + list + " first view", bench::Text("%.1f ms", view), "<= 200 ms", view <= 200);
    bench::Verdict(std::string("attendance site: ") + list + " scroll", bench::Text("slowest step %.1f ms", w.slowest),
                   "<= 50 ms", w.slowest <= 50);
}

// Every column of the rows first .. first + n - 1 of a statement (bound by bind), stepped through.
void BareRows(bare::Db& db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind)
{
    sqlite3_stmt* q = db.Stmt(sql);
    bind(q);
    size_t bytes = 0;
    while (sqlite3_step(q) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(q); ++c) bytes += size_t(sqlite3_column_bytes(q, c));
    sqlite3_reset(q);
    if (bytes == 1) std::printf(" ");
}

void Pump(const std::function<bool()>& done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Build(sqlite3* db, int users, int days, _stAttDepartment& dept)
{
    CVXAttendanceDB* adb = CVXAttendanceDB::GetInstance();
    dept = {"", "1", "Plant", ""};
    adb->InsertDepartment(dept);
    _stAttSchClass day;
    day.SCHNAME = "Day";
    day.STARTTIME = "09:00:00";
    day.ENDTIME = "18:00:00";
    day.CHECKINTIME1 = "08:00:00";
    day.CHECKINTIME2 = "10:00:00";
    day.CHECKOUTTIME1 = "17:00:00";
    day.CHECKOUTTIME2 = "20:00:00";
    day.WORKMINS = 480;
    adb->InsertSchClass(day);
    _stAttNumRun week{"", "Week", "2024-01-01", "2024-12-31", 1, 1};
    adb->InsertNumRun(week);
    for (int d = 1; d <= 5; ++d) adb->InsertNumRunDeil({week.UID, d, day.UID, "", "", 0});
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *user = nullptr, *run = nullptr, *punch = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tb_USERINFO VALUES(?1, ?2, ?3, '1', 0, 'P')", -1, &user, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tb_USER_OF_RUN VALUES(?1, ?2, '2024-01-01', '2024-12-31')", -1, &run, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES(?1, ?2)", -1, &punch, nullptr);
    for (int u = 1; u <= users; ++u) {
        char uid[40], id[16], name[32];
        std::snprintf(uid, sizeof uid, "%032X", u);
        std::snprintf(id, sizeof id, "%d", u);
        std::snprintf(name, sizeof name, "Person %d", u);
        sqlite3_bind_text(user, 1, uid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(user, 2, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(user, 3, name, -1, SQLITE_TRANSIENT);
        sqlite3_step(user);
        sqlite3_reset(user);
        sqlite3_bind_text(run, 1, uid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 2, week.UID.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(run);
        sqlite3_reset(run);
        for (int d = 1; d <= days; ++d) {
            const AttTime t = MakeAttTime(2024, 5, 1) + 86400LL * (d - 1);
            const int weekday = SplitAttTime(t).weekday;
            if (weekday == 0 || weekday == 6) continue;
            for (const char* at : {(u + d) % 7 == 0 ? " 09:2" : " 08:5", " 18:0"}) {  // a seventh late
                char time[32];
                std::snprintf(time, sizeof time, "%s%s%d:00", FormatAttDate(t).c_str(), at, (u + d) % 10);
                sqlite3_bind_text(punch, 1, id, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(punch, 2, time, -1, SQLITE_TRANSIENT);
                sqlite3_step(punch);
                sqlite3_reset(punch);
            }
        }
    }
    sqlite3_finalize(user);
    sqlite3_finalize(run);
    sqlite3_finalize(punch);
    // A day of leave for every 25th person.
    sqlite3_exec(db,
                 "INSERT INTO tb_USER_SPEDAY SELECT printf('L%031d', rowid), UID, '2024-05-06 09:00:00', "
                 "'2024-05-06 18:00:00', '2', 'Errand' FROM tb_USERINFO WHERE rowid % 25 = 0",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// ---- the leave, overtime and replenishment pages -------------------------------------------------

// The UI thread's longest stretch away from its event loop (a timer that ticks every millisecond
// finds the gaps) while start runs and then until done holds; and the time to the end.
struct Stretch {
    double longestMs = 0, totalMs = 0;
};
Stretch AwayFromLoop(const std::function<void()>& start, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6);
        last = now;
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start();
    start();
    tick();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick();
    }
    return {longest, clock.nsecsElapsed() / 1e6};
}

void PrintStretch(const char* what, int rows, const Stretch& s, double bareMs, const std::string& more = {})
{
    std::printf("%-34s %8d rows: away from the loop at most %.1f ms, done in %.1f ms (bare %.1f ms)%s\n", what, rows, s.longestMs,
                s.totalMs, bareMs, more.c_str());
    bench::Verdict(std::string("attendance site: ") + what + ", main thread away", bench::Text("%.1f ms", s.longestMs), "<= 200 ms",
                   s.longestMs <= 200);
}

// One leave, one overtime and one replenishment for every user in the range (the ones of the
// computation's site go first).
void BuildRecords(sqlite3* db)
{
    for (const char* sql :
         {"BEGIN", "DELETE FROM tb_USER_SPEDAY",
          "INSERT INTO tb_USER_SPEDAY SELECT printf('L%031d', rowid), UID, '2024-05-06 09:00:00', '2024-05-06 18:00:00', '2', 'Errand' "
          "FROM tb_USERINFO",
          "INSERT INTO tb_USER_OVERTIME (UID, USERUID, STARTTIME, ENDTIME, YUANYING, WORKMINS) SELECT printf('O%031d', rowid), UID, "
          "'2024-05-08 18:00:00', '2024-05-08 20:00:00', 'Stocktaking', 120 FROM tb_USERINFO",
          "INSERT INTO tb_acc_monitor_log (USERID, TIME) SELECT USERID, '2024-05-09 08:57:30' FROM tb_USERINFO",
          "INSERT INTO tb_CHECKEXACT SELECT id, '2024-05-20 10:00:00', 'Card left at home', 1 FROM tb_acc_monitor_log "
          "WHERE TIME = '2024-05-09 08:57:30'",
          "COMMIT"})
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A page's search of everybody, then its last rows shown.
template <class Page>
void SearchEverybody(Page& page, const char* what, bare::Db& bareDb, const char* bareSql)
{
    page.EnsureInitialised();
    page.resize(1756, 906);
    page.SetDateRange(g_AttStartDate, g_AttEndDate);
    page.show();
    QCoreApplication::processEvents();
    const Stretch s = AwayFromLoop([&] { page.OnCommand(1013, 0); }, [&] { return !page.Searching(); });
    const double bare = bench::Ms([&] { BareRows(bareDb, bareSql, [](sqlite3_stmt*) {}); });
    QScrollBar* bar = page.List()->verticalScrollBar();
    const Stretch end = AwayFromLoop([&] {
        bar->setValue(bar->maximum());
        page.List()->viewport()->grab();
    }, [] { return true; });
    PrintStretch(what, page.RowCount(), s, bare,
                 bench::Text("; its last rows shown in %.1f ms; rows held %d", end.totalMs, page.HeldRows() + page.List()->HeldRows()));
}

// A job for everybody (start presses its button; the pop-ups answer themselves), to its end.
template <class Page>
void JobForEverybody(Page& page, const char* what, const std::function<void()>& start, const std::function<int()>& written)
{
    double toggle = 0, ok = 0;
    plat::SetModalResponder([&](QWidget* w) {
        if (auto* e = dynamic_cast<att::AttRecordEditor*>(w); e && e->Picker()) {
            toggle = bench::Ms([&] { e->Picker()->ToggleAll(); });
            ok = bench::Ms([&] { e->OnCommand(plat::IDOK, 0); });
        }
        return plat::IDOK;  // the question before a delete
    });
    double started = 0;
    const Stretch s = AwayFromLoop([&] { started = bench::Ms(start); }, [&] { return !page.BatchRunning() && !page.Searching(); });
    plat::SetModalResponder({});
    PrintStretch(what, written(), s, 0,
                 bench::Text("; its start %.1f ms, of which the pop-up's All %.1f ms and OK %.1f ms", started, toggle, ok));
}

void RecordPages(sqlite3* db, bare::Db& bareDb, int users)
{
    std::printf("the record pages: %d users with one leave, one overtime and one replenishment each ...\n", users);
    BuildRecords(db);
    bench::ResetPeakMemory();
    const long beforeKb = bench::StatusKb("VmRSS:");
    auto count = [db](const char* sql) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
        const int n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
        sqlite3_finalize(q);
        return n;
    };
    {
        CAttAskForLeaveDlg leave;
        SearchEverybody(leave, "leave page: search of everybody", bareDb,
                        "SELECT * FROM tb_USER_SPEDAY s JOIN tb_USERINFO u ON u.UID = s.USERUID JOIN tb_DEPARTMENTS d ON "
                        "d.DEPTID = u.DEFAULTDEPTID WHERE ENDSPECDAY >= '2024-05-01 00:00:00' AND STARTSPECDAY <= '2024-05-31 23:59:59'");
        JobForEverybody(leave, "leave page: batch delete of all", [&] { leave.OnCommand(CAttAskForLeaveDlg::IDC_BATCH_DELETE, 0); },
                        [&] { return users - count("SELECT COUNT(*) FROM tb_USER_SPEDAY"); });
        JobForEverybody(leave, "leave page: batch add for all", [&] { leave.OnCommand(1017, 0); },
                        [&] { return count("SELECT COUNT(*) FROM tb_USER_SPEDAY"); });
    }
    {
        CAttOvertimeDlg overtime;
        SearchEverybody(overtime, "overtime page: search of everybody", bareDb,
                        "SELECT * FROM tb_USER_OVERTIME s JOIN tb_USERINFO u ON u.UID = s.USERUID JOIN tb_DEPARTMENTS d ON "
                        "d.DEPTID = u.DEFAULTDEPTID WHERE ENDTIME >= '2024-05-01 00:00:00' AND STARTTIME <= '2024-05-31 23:59:59'");
        sqlite3_exec(db, "DELETE FROM tb_USER_OVERTIME", nullptr, nullptr, nullptr);  // no overlaps for the batch
        JobForEverybody(overtime, "overtime page: batch add for all", [&] { overtime.OnCommand(1015, 0); },
                        [&] { return count("SELECT COUNT(*) FROM tb_USER_OVERTIME"); });
    }
    {
        CAttSupplementNew supplement;
        SearchEverybody(supplement, "replenishment page: search of all", bareDb,
                        "SELECT * FROM tb_CHECKEXACT c JOIN tb_acc_monitor_log l ON l.id = c.acc_log_id JOIN tb_USERINFO u ON "
                        "u.USERID = l.USERID WHERE l.TIME BETWEEN '2024-05-01 00:00:00' AND '2024-05-31 23:59:59'");
        JobForEverybody(supplement, "replenishment page: batch add", [&] { supplement.OnCommand(1016, 0); },
                        [&] { return count("SELECT COUNT(*) FROM tb_CHECKEXACT") - users; });
    }
    const long peakKb = bench::StatusKb("VmHWM:");
    std::printf("the record pages: %ld MB before, %ld MB at the peak\n", beforeKb / 1024, peakKb / 1024);
    bench::Verdict("attendance site: the record pages, peak memory", bench::Text("%ld MB", peakKb / 1024), "<= 120 MB",
                   peakKb <= 120 * 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    const int users = argc > 1 ? std::atoi(argv[1]) : 50000, days = argc > 2 ? std::atoi(argv[2]) : 31;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TempDir dir;
    const std::string file = dir.File("Data/data/vxattendance.db");
    CVXAttendanceDB* adb = CVXAttendanceDB::GetInstance();
    if (adb->Open(file.c_str()) != 0) {
        std::fprintf(stderr, "cannot open the database: %s\n", CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    std::printf("building %d users x %d days ...\n", users, days);
    _stAttDepartment dept;
    Build(adb->Connection(), users, days, dept);
    CAttDepartmentMng::GetInstance()->Load();
    bare::Db bareDb(file);
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, days);
    const long startKb = bench::StatusKb("VmRSS:");
    Walk bareWalk;
    if (argc > 3 && std::string(argv[3]) == "records") {
        RecordPages(adb->Connection(), bareDb, users);
        adb->Close();
        return 0;
    }

    // ---- the personnel scheduling page's staff grid --------------------------------------------
    {
        CAttPersonSchedulingDlg page;
        double view = bench::Ms([&] {
            page.EnsureInitialised();
            page.resize(1756, 906);
            page.show();
            Pump([&] { return page.StaffJob() == 0 || page.StaffGrid()->GetItemCount() > 0; });
            page.StaffGrid()->viewport()->grab();
        });
        const int rows = page.StaffGrid()->GetItemCount();
        const double bareView = bench::Ms([&] {
            BareRows(bareDb, "SELECT * FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                             "LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID WHERE d.UID = ?1 ORDER BY u.rowid LIMIT 20",
                     [&](sqlite3_stmt* q) { sqlite3_bind_text(q, 1, dept.UID.c_str(), -1, SQLITE_TRANSIENT); });
        });
        std::printf("%-34s %8d rows: first view %.1f ms (bare first rows %.2f ms)\n", "scheduling: staff grid", rows, view,
                    bareView);
        const Walk w = WalkThrough(page.StaffGrid(), 200, [&](int first) {
            BareRows(bareDb, "SELECT * FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                             "LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID WHERE d.UID = ?1 ORDER BY u.rowid LIMIT 20 OFFSET ?2",
                     [&](sqlite3_stmt* q) {
                         sqlite3_bind_text(q, 1, dept.UID.c_str(), -1, SQLITE_TRANSIENT);
                         sqlite3_bind_int(q, 2, first);
                     });
        }, bareWalk);
        PrintWalk("scheduling: staff grid", rows, w, bareWalk, page.HeldStaffRows() + page.StaffGrid()->HeldRows());
        Verdicts("staff grid", view, w);
    }

    // ---- the leave page's person combo -----------------------------------------------------------
    {
        CAttAskForLeaveDlg page;
        page.EnsureInitialised();
        page.resize(1756, 906);
        page.show();
        QCoreApplication::processEvents();
        CComboboxEx* combo = page.PersonCombo();
        const double view = bench::Ms([&] {
            combo->ShowDropDown();
            combo->DropDown()->Shown()->viewport()->grab();
        });
        const int rows = combo->GetCount();
        const Walk w = WalkThrough(combo->DropDown()->Shown(), 200, [&](int first) {
            BareRows(bareDb, "SELECT u.USERID, u.NAME FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                             "ORDER BY CAST(u.USERID AS INTEGER) LIMIT 5 OFFSET ?1",
                     [&](sqlite3_stmt* q) { sqlite3_bind_int(q, 1, first); });
        }, bareWalk);
        std::printf("%-34s %8d rows: first view %.1f ms\n", "leave page: person combo", rows, view);
        combo->DropDown()->hide();
        // A search of every person's leave in the range (the persons' records listed as they come).
        const int leave = users / 25;
        const double search = bench::Ms([&] {
            page.OnCommand(1013, 0);
            Pump([&] { return page.RowCount() >= leave; });
            page.List()->viewport()->grab();
        });
        const double bareSearch = bench::Ms([&] {
            BareRows(bareDb, "SELECT * FROM tb_USER_SPEDAY s JOIN tb_USERINFO u ON u.UID = s.USERUID JOIN tb_DEPARTMENTS d ON "
                             "d.DEPTID = u.DEFAULTDEPTID WHERE ENDSPECDAY >= '2024-05-01 00:00:00' AND STARTSPECDAY <= '2024-05-31 23:59:59'",
                     [](sqlite3_stmt*) {});
        });
        std::printf("%-34s %8d rows: search of everybody %.1f ms (bare read of them %.1f ms, ratio %.2f)\n", "leave page: search",
                    page.RowCount(), search, bareSearch, bareSearch > 0 ? search / bareSearch : 0.0);
        bench::Verdict("attendance site: leave search of everybody", bench::Text("%.1f ms", search), "<= 200 ms", search <= 200);
        PrintWalk("leave page: person combo", rows, w, bareWalk, page.Persons().HeldRows());
        Verdicts("person combo", view, w);
    }

    // ---- the batch leave pop-up's check list -----------------------------------------------------
    {
        CAttBatchAddLeaveDlg dialog(2024, 5, 1, 2024, 5, days);
        const double view = bench::Ms([&] {
            dialog.EnsureInitialised();
            dialog.show();
            dialog.Picker()->List()->viewport()->grab();
        });
        att::PersonPicker* picker = dialog.Picker();
        // Everybody is counted on a worker meanwhile: the walk goes through them all.
        const double counted = bench::Ms([&] { Pump([&] { return !picker->Offered().Counting(); }); });
        const int rows = picker->Checks()->Count();
        const Walk w = WalkThrough(picker->List(), 200, [&](int first) {
            BareRows(bareDb, "SELECT u.USERID, u.NAME, u.UID FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                             "ORDER BY CAST(u.USERID AS INTEGER) LIMIT 10 OFFSET ?1",
                     [&](sqlite3_stmt* q) { sqlite3_bind_int(q, 1, first); });
        }, bareWalk);
        std::printf("%-34s %8d rows: first view %.1f ms (everybody counted on a worker %.1f ms after it)\n",
                    "batch leave: check list", rows, view, counted);
        PrintWalk("batch leave: check list", rows, w, bareWalk, picker->Offered().HeldRows());
        std::vector<_stAttUser> chosen;
        picker->ToggleAll();
        const double choose = bench::Ms([&] { picker->Choose(chosen); });
        const double bareChoose = bench::Ms([&] {
            BareRows(bareDb, "SELECT * FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                             "ORDER BY CAST(u.USERID AS INTEGER)", [](sqlite3_stmt*) {});
        });
        std::printf("%-34s %8zu chosen: %.1f ms (bare read of them %.1f ms, ratio %.2f)\n", "batch leave: OK, all checked",
                    chosen.size(), choose, bareChoose, bareChoose > 0 ? choose / bareChoose : 0.0);
        Verdicts("check list", view, w);
    }

    // ---- the report page: a month's computation, then its five lists -----------------------------
    {
        CAttReportDlg page;
        page.EnsureInitialised();
        page.resize(1756, 906);
        page.show();
        page.SetDateRange(g_AttStartDate, g_AttEndDate);
        QCoreApplication::processEvents();
        const long beforeKb = bench::StatusKb("VmRSS:");
        bench::ResetPeakMemory();
        const double compute = bench::Ms([&] {
            page.OnQuery();
            Pump([&] { return !page.IsFilling(); });
        });
        const long peakKb = bench::StatusKb("VmHWM:");
        std::printf("report: a month of %d users computed in %.1f s; the process grew by %ld MB at the peak (%ld MB before)\n",
                    users, compute / 1000, (peakKb - beforeKb) / 1024, beforeKb / 1024);
        bench::Verdict("attendance site: the month's computation, memory", bench::Text("+%ld MB at the peak", (peakKb - beforeKb) / 1024),
                       "<= 50 MB", peakKb - beforeKb <= 50 * 1024);
        const char* names[] = {"report: original records", "report: details", "report: daily list", "report: summary",
                               "report: exceptions"};
        const char* bareSql[] = {
            "SELECT * FROM view_acc_monitor_log ORDER BY USERID, TIME LIMIT 20 OFFSET ?1",
            "SELECT * FROM view_REPORT_1 WHERE id > ?1 LIMIT 20",  // a run's ids are 1, 2, 3 ...
            "SELECT * FROM view_REPORT_7 WHERE id > ?1 LIMIT 20",
            "SELECT * FROM view_REPORT_6 WHERE id > ?1 LIMIT 20",
            "SELECT * FROM view_REPORT_7 WHERE CHULI_QUEQIN_CI <> 0 OR CHULI_CHIDAO_CI <> 0 OR CHULI_ZAOTUI_CI <> 0 LIMIT 20 OFFSET ?1",
        };
        double slowestView = 0, slowestStep = 0;
        for (int tab = 0; tab < att::kReportTabs; ++tab) {
            const double view = bench::Ms([&] {
                page.OnMessage(widgets::CBEX_SELECT, 0, tab);
                page.List(tab)->viewport()->grab();
            });
            const int rows = page.List(tab)->GetItemCount();
            const Walk w = WalkThrough(page.List(tab), 100, [&](int first) {
                BareRows(bareDb, bareSql[tab], [&](sqlite3_stmt* q) { sqlite3_bind_int(q, 1, first); });
            }, bareWalk);
            std::printf("%-34s %8d rows: first view %.1f ms\n", names[tab], rows, view);
            PrintWalk(names[tab], rows, w, bareWalk, page.HeldRows(tab) + page.List(tab)->HeldRows());
            slowestView = std::max(slowestView, view);
            slowestStep = std::max(slowestStep, w.slowest);
        }
        bench::Verdict("attendance site: report lists first view", bench::Text("slowest %.1f ms", slowestView), "<= 200 ms",
                       slowestView <= 200);
        bench::Verdict("attendance site: report lists scroll", bench::Text("slowest step %.1f ms", slowestStep), "<= 50 ms",
                       slowestStep <= 50);
    }
    std::printf("the process: %ld MB at the start of the pages, %ld MB now, %ld MB at its peak\n", startKb / 1024,
                bench::StatusKb("VmRSS:") / 1024, bench::StatusKb("VmHWM:") / 1024);
    CAttReportMng::GetInstance()->WaitIdle(60000);
    adb->Close();
    return 0;
}
