// The record pages offscreen, min / median of 5 runs each:
//  - the leave page over 5,000 persons with 20,000 leave records in the range: Search for "All"
//    (the handler), the search counted on the page's worker and its first rows shown, and the longest
//    time the event loop stayed busy meanwhile. Baseline: the same 20,000 records read in one plain
//    statement;
//  - the replenishment page over 10,000 persons with 50,000 replenishments: the time from Search for
//    "All" to the first row listed, against the baseline of reading the same rows in one plain
//    statement.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "bench/BenchStats.h"
#include "bench/att-records/MayLeavePage.h"
#include "common/TempDir.h"
#include "platform/text/Language.h"

// Builds two databases in one temporary directory and measures a page against bare SQLite on each.
// Both go through the single CVXAttendanceDB instance, so the first is closed before the second is
// opened. Each part seeds its rows in a transaction, shows its page, then runs five rounds in
// which the page's search and the plain statement take turns under similar conditions. The
// searches advance while this thread pumps events, hence the processEvents loops. A row count that
// differs from the seeded number ends the program with exit code 1 before that part's figures are
// printed.
int main(int argc, char** argv)
{
    // Has to come before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open(dir.File("vxattendance.db").c_str()) != 0) return 1;
    constexpr int kPersons = 5000, kPerPerson = 4;
    {
        AttComputeFixture f;
        // Without a surrounding transaction SQLite would commit each insert on its own, and
        // seeding would dominate the run.
        att::Transaction tx(db->Connection());
        for (int d = 1; d <= 50; ++d) f.Dept(std::to_string(d), "部门");
        for (int p = 0; p < kPersons; ++p) {
            // Departments are dealt out in turn, 100 persons each: p = 49 goes to department 50, p
            // = 50 to department 1 again.
            const std::string uid = f.User(std::to_string(1000 + p), "员工", std::to_string(p % 50 + 1));
            for (int k = 0; k < kPerPerson; ++k) {
                // k runs from 0 to 3, giving 10 to 13 May. Starting at 10 keeps the day at two
                // digits, which the baseline's comparison of dates as text depends on.
                const std::string day = "2024-05-" + std::to_string(10 + k) + " ";
                _stAttUserSpeday l{"", uid, day + "09:00:00", day + "12:00:00", "2", "reason"};
                db->InsertUserSpeday(l);
            }
        }
        tx.Commit();
        if (f.failures) return 1;
    }
    CAttAskForLeaveDlg page;
    bench::ShowMayLeavePage(page);
    const int rows = kPersons * kPerPerson;

    std::vector<double> search, listing, busiest, direct;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        page.OnCommand(1013, 0);
        // Only the handler's own time; the counting goes on after it returns and is timed
        // separately below.
        search.push_back(t.nsecsElapsed() / 1e6);

        // A zero timer ticks whenever the event loop gets a turn: the widest gap is the longest freeze.
        QElapsedTimer gap;
        double widest = 0;
        // Declared after gap and widest, so it is destroyed before the variables its lambda refers
        // to.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            widest = std::max(widest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start(0);
        t.restart();
        gap.start();
        while (page.Searching()) QCoreApplication::processEvents();
        // Painting belongs to the listing time: the figure ends with the first rows drawn, not
        // with the count known.
        page.List()->viewport()->grab();
        listing.push_back(t.nsecsElapsed() / 1e6);
        // The grab runs outside the event loop, where no tick can see it, so the last gap is
        // closed by hand. With ticks 2 ms apart and a grab of 30 ms, widest becomes at least 30.
        widest = std::max(widest, gap.nsecsElapsed() / 1e6);
        tick.stop();
        busiest.push_back(widest);
        if (page.RowCount() != rows) return 1;

        // Preparing and finalizing the statement count towards the baseline as well.
        t.restart();
        int read = 0;
        sqlite3_stmt* q = nullptr;
        // An overlap test: a record counts if it ends on or after the range's start and starts on
        // or before its end. All seeded leaves lie inside May, so the filter drops none.
        sqlite3_prepare_v2(db->Connection(),
                           "SELECT x.*, u.USERID, u.NAME FROM tb_USER_SPEDAY x JOIN tb_USERINFO u ON u.UID = x.USERUID JOIN "
                           "tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE x.ENDSPECDAY >= '2024-05-01 00:00:00' AND "
                           "x.STARTSPECDAY <= '2024-05-31 23:59:59'", -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW) ++read;
        sqlite3_finalize(q);
        direct.push_back(t.nsecsElapsed() / 1e6);
        if (read != rows) return 1;
    }
    const bench::Stats s = bench::Of(search), l = bench::Of(listing), b = bench::Of(busiest), d = bench::Of(direct);
    std::printf("search All, %d persons              %9.1f / %9.1f ms\n", kPersons, s.min, s.median);
    std::printf("%d rows counted, the first shown   %9.1f / %9.1f ms\n", rows, l.min, l.median);
    std::printf("longest busy event-loop turn          %9.1f / %9.1f ms\n", b.min, b.median);
    std::printf("baseline, the rows read in one statement %6.1f / %9.1f ms\n", d.min, d.median);
    // Minimum over minimum and median over median, not a statistic of per-run ratios.
    std::printf("ratio counted / baseline              %9.2f / %9.2f\n", l.min / d.min, l.median / d.median);
    db->Close();

    // ---- replenishments ----
    if (db->Open(dir.File("replenishments.db").c_str()) != 0) return 1;
    constexpr int kStaff = 10000, kPunches = 5;
    {
        AttComputeFixture f;
        att::Transaction tx(db->Connection());
        for (int d = 1; d <= 50; ++d) f.Dept(std::to_string(d), "部门");
        sqlite3* c = db->Connection();
        sqlite3_stmt* punch = nullptr;
        sqlite3_stmt* exact = nullptr;
        sqlite3_prepare_v2(c, "INSERT INTO tb_acc_monitor_log (USERID, TIME) VALUES (?, ?)", -1, &punch, nullptr);
        // last_insert_rowid() ties the replenishment to the punch just inserted on this
        // connection, so punch must be stepped first in each pass.
        sqlite3_prepare_v2(c, "INSERT INTO tb_CHECKEXACT VALUES (last_insert_rowid(), '2024-05-31 10:00:00', 'forgot', 1)", -1,
                           &exact, nullptr);
        for (int p = 0; p < kStaff; ++p) {
            const std::string userId = std::to_string(1000 + p);
            f.User(userId, "员工", std::to_string(p % 50 + 1));
            for (int k = 0; k < kPunches; ++k) {
                const std::string time = "2024-05-" + std::to_string(10 + k) + " 08:58:00";
                // SQLITE_TRANSIENT makes SQLite copy the text. Bindings survive sqlite3_reset, so
                // otherwise the statement would keep pointers to strings that are gone.
                sqlite3_bind_text(punch, 1, userId.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(punch, 2, time.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(punch);
                // A stepped statement must be reset before new values can be bound to it.
                sqlite3_reset(punch);
                sqlite3_step(exact);
                sqlite3_reset(exact);
            }
        }
        sqlite3_finalize(punch);
        sqlite3_finalize(exact);
        tx.Commit();
        if (f.failures) return 1;
    }
    // The cache still holds the first database's departments until it is loaded again. The range
    // globals keep May 2024 from ShowMayLeavePage.
    CAttDepartmentMng::GetInstance()->Load();
    CAttSupplementNew supplements;
    supplements.EnsureInitialised();
    supplements.resize(1756, 906);
    supplements.show();
    QCoreApplication::processEvents();
    std::vector<double> first, plain;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        // From the second run on, the wait for a first row relies on this handler having emptied
        // the previous run's list.
        supplements.OnCommand(1013, 0);
        while (supplements.RowCount() == 0) QCoreApplication::processEvents();
        first.push_back(t.nsecsElapsed() / 1e6);
        while (supplements.RowCount() < kStaff * kPunches) QCoreApplication::processEvents();

        // Reached only once all 50,000 rows are listed, so the page's loading does not overlap the
        // baseline.
        t.restart();
        int rows = 0;
        sqlite3_stmt* q = nullptr;
        // The ordering is part of this baseline's cost; the leave baseline has none.
        sqlite3_prepare_v2(db->Connection(),
                           "SELECT * FROM view_CHECKEXACT WHERE ACCTIME BETWEEN '2024-05-01 00:00:00' AND "
                           "'2024-05-31 23:59:59' ORDER BY USERID, ACCTIME", -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW) ++rows;
        sqlite3_finalize(q);
        plain.push_back(t.nsecsElapsed() / 1e6);
        if (rows != kStaff * kPunches) return 1;
    }
    const bench::Stats fs = bench::Of(first), ps = bench::Of(plain);
    std::printf("replenishments, %d persons, %d rows: Search to the first row listed %9.1f / %9.1f ms\n", kStaff,
                kStaff * kPunches, fs.min, fs.median);
    std::printf("baseline, the same rows read in one statement                   %9.1f / %9.1f ms\n", ps.min, ps.median);
    // Below 1 means the page listed its first row sooner than the plain statement read all of
    // them.
    std::printf("ratio                                                           %9.2f / %9.2f\n", fs.min / ps.min,
                fs.median / ps.median);
    db->Close();
    return 0;
}
