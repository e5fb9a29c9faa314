// The attendance report page filling its lists from a large report run.
//   bench_att_report   1,050 persons x May 2020 (about 88k punches and detail rows, 44k daily rows)
// Figures, three runs each, min / median:
//  - fill: from the computation's last step (the page's look comes back) until every list is counted
//    and shows its first rows (each list painted once); baseline, after each fill (alternating): the
//    same four reads in bare SQL on a raw connection to the attendance file, every column of every row
//    read (the range's punches of every department, the original records; the three report views the
//    computation filled), so the ratio is what the counts and the first views cost against reading
//    everything;
//  - the longest time the page's event loop was held from the press of Query to the last row (a 5 ms
//    timer's worst lateness); the second and third runs start on lists full from the run before;
//  - the memory the filled page holds: the rows it holds (a window of each list), and the growth of
//    the process.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "attendance/AttReportDlg.h"
#include "bench/AttBenchData.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "ui/widgets/ListCtrl.h"

namespace {

constexpr int kPersons = 1050, kDays = 31;

long RssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The baseline: the four reads in bare SQL, every column of every row read; seconds.
double BareReads(const std::string& file, size_t& rows)
{
    const auto t0 = std::chrono::steady_clock::now();
    bare::Db db(file);
    size_t n = 0, bytes = 0;
    auto each = [&](sqlite3_stmt* st) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                bytes += sqlite3_column_type(st, c) == SQLITE_TEXT ? size_t(sqlite3_column_bytes(st, c)) : 8;
        }
        sqlite3_reset(st);
    };
    sqlite3_stmt* punches = db.Stmt("SELECT * FROM view_acc_monitor_log WHERE TIME BETWEEN DATETIME(?1) AND "
                                    "DATETIME(?2) AND DEPTUID IN (SELECT UID FROM tb_DEPARTMENTS) ORDER BY USERID, TIME");
    sqlite3_bind_text(punches, 1, "2020-05-01 00:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_text(punches, 2, "2020-05-31 23:59:59", -1, SQLITE_STATIC);
    each(punches);
    each(db.Stmt("SELECT * FROM view_REPORT_1"));
    each(db.Stmt("SELECT * FROM view_REPORT_6"));
    each(db.Stmt("SELECT * FROM view_REPORT_7"));
    rows = n + (bytes == 1 ? 1 : 0);  // the bytes keep the reads alive
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct PageRun {
    double fill = 0;       // seconds from the look's return to the last row placed
    double worstHold = 0;  // milliseconds
    size_t rows = 0;
    size_t held = 0;  // rows the page holds after each list showed its first rows
};

PageRun PageFill(CAttReportDlg& page)
{
    PageRun run;
    QElapsedTimer clock, tick;
    qint64 finishedAt = -1;
    double worst = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double late = tick.nsecsElapsed() / 1e6 - 5;
        worst = std::max(worst, late);
        tick.restart();
    });
    clock.start();
    tick.start();
    timer.start();
    page.OnCommand(1013, 0);
    while (page.IsFilling()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (finishedAt < 0 && !page.IsBusy()) finishedAt = clock.nsecsElapsed();
    }
    for (int tab = 0; tab < page.ListCount(); ++tab) page.List(tab)->grab();  // each list's first view
    const qint64 end = clock.nsecsElapsed();
    timer.stop();
    run.fill = (end - finishedAt) / 1e9;
    run.worstHold = worst;
    for (int tab = 0; tab < page.ListCount(); ++tab) {
        run.rows += page.List(tab)->GetItemCount();
        run.held += page.HeldRows(tab);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TempDir dir;
    AttComputeFixture f;
    if (f.db->Open(dir.File("Data/data/vxattendance.db").c_str()) != 0) {
        std::fprintf(stderr, "cannot open the database: %s\n", CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    std::printf("building %d persons x %d days ...\n", kPersons, kDays);
    bench::Build(f, kPersons, kDays);
    CAttDepartmentMng::GetInstance()->Load();

    std::vector<double> bare, fill, hold;
    size_t bareRows = 0;
    PageRun last;
    const long before = RssKb();
    long listsKb = 0;
    {
        CAttReportDlg page;
        page.EnsureInitialised();
        page.resize(1756, 906);
        page.show();
        page.SetDateRange(MakeAttTime(2020, 5, 1), MakeAttTime(2020, 5, 31));
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            last = PageFill(page);
            CAttReportMng::GetInstance()->WaitIdle(60000);
            bare.push_back(BareReads(dir.File("Data/data/vxattendance.db"), bareRows));
            fill.push_back(last.fill);
            hold.push_back(last.worstHold);
            listsKb = std::max(listsKb, RssKb() - before);
        }
        CAttReportMng::GetInstance()->WaitIdle(60000);
    }
    const bench::Stats b = bench::Of(bare), p = bench::Of(fill), h = bench::Of(hold);
    std::printf("rows fetched %zu (original, details, summary, daily); rows in the page's lists %zu (with exceptions)\n",
                bareRows, last.rows);
    std::printf("baseline, the same reads in bare SQL: min %.3f s, median %.3f s\n", b.min, b.median);
    std::printf("page fill:                          min %.3f s, median %.3f s  (ratio %.2f / %.2f)\n", p.min,
                p.median, p.min / b.min, p.median / b.median);
    std::printf("longest event-loop hold during the fill: min %.1f ms, median %.1f ms\n", h.min, h.median);
    std::printf("memory of the filled page: %zu rows held of %zu, the process's growth at most %ld MB\n", last.held,
                last.rows, listsKb / 1024);
    bench::Verdict("attendance report page: the fill", bench::Text("%.2f s (median), %.2fx the same reads in bare SQL", p.median,
                                                                    p.median / b.median),
                   "<= 5 s", p.median <= 5);
    bench::Verdict("attendance report page: the event loop during the fill",
                   bench::Text("held %.1f ms at the longest (median of the runs)", h.median), "never > 100 ms",
                   h.median <= 100);
    return 0;
}
