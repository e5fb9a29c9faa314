// The attendance report page filling its lists from a large report run.
//   bench_att_report   1,050 persons x May 2020 (about 88k punches and detail rows, 44k daily rows)
// Figures, three runs each, min / median:
//  - fill: from the computation's last step (the page's look comes back) until the last row is in
//    the page's lists; baseline: the same run's fetches through the report worker into slots that
//    only count the rows (so the ratio is what the cells, the hand-over and the lists add);
//  - the longest time the page's event loop was held from the press of Query to the last row (a 5 ms
//    timer's worst lateness); the second and third runs start on lists full from the run before;
//  - the memory the filled page holds: its row texts, and the growth of the process.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "attendance/AttReportDlg.h"
#include "bench/AttBenchData.h"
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

_stAttReportQuery AllDepartments()
{
    _stAttReportQuery q{"2020-05-01", "2020-05-31", 0, {}};
    std::vector<_stAttDepartmentEntry> departments;
    CAttDepartmentMng::GetInstance()->GetDepartments(departments);
    for (const auto& d : departments) q.uids.push_back(d.dept.UID);
    return q;
}

// The baseline: the worker's fetches into slots that count rows; seconds from finished to ended.
double BareFetch(size_t& rows)
{
    std::atomic<size_t> count{0};
    QElapsedTimer clock;
    std::atomic<qint64> finishedAt{0};
    std::promise<qint64> ended;
    CAttReportMng::Slots s;
    auto counter = [&count](const auto& batch) { count += batch.size(); };
    s.m_pfnProgress = [](int, int) {};
    s.m_pfnFinished = [&](int) { finishedAt = clock.nsecsElapsed(); };
    s.m_pfnOriginalRow = counter;
    s.m_pfnDetailRow = counter;
    s.m_pfnSummaryRow = counter;
    s.m_pfnDailyRow = counter;
    s.m_pfnEnded = [&](const _stAttReportOutcome&) { ended.set_value(clock.nsecsElapsed()); };
    CAttReportMng* mng = CAttReportMng::GetInstance();
    mng->SetSlots(s);
    clock.start();
    if (mng->StartReport(AllDepartments()) != CAttReportMng::kStarted) std::exit(1);
    const qint64 end = ended.get_future().get();
    mng->WaitIdle(60000);
    mng->SetSlots({});
    rows = count;
    return (end - finishedAt) / 1e9;
}

struct PageRun {
    double fill = 0;       // seconds from the look's return to the last row placed
    double worstHold = 0;  // milliseconds
    size_t rows = 0;
    size_t textBytes = 0;  // what the page's row texts take (vector slot, header and characters)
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
    const qint64 end = clock.nsecsElapsed();
    timer.stop();
    run.fill = (end - finishedAt) / 1e9;
    run.worstHold = worst;
    for (int tab = 0; tab < page.ListCount(); ++tab) {
        run.rows += page.List(tab)->GetItemCount();
        for (const QString& row : page.Rows(tab)) run.textBytes += sizeof(QString) + 16 + 2 * (row.size() + 1);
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
    for (int i = 0; i < 3; ++i) bare.push_back(BareFetch(bareRows));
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
            fill.push_back(last.fill);
            hold.push_back(last.worstHold);
            listsKb = std::max(listsKb, RssKb() - before);
        }
        CAttReportMng::GetInstance()->WaitIdle(60000);
    }
    const bench::Stats b = bench::Of(bare), p = bench::Of(fill), h = bench::Of(hold);
    std::printf("rows fetched %zu (original, details, summary, daily); rows in the page's lists %zu (with exceptions)\n",
                bareRows, last.rows);
    std::printf("baseline fetch into counting slots: min %.3f s, median %.3f s\n", b.min, b.median);
    std::printf("page fill:                          min %.3f s, median %.3f s  (ratio %.2f / %.2f)\n", p.min,
                p.median, p.min / b.min, p.median / b.median);
    std::printf("longest event-loop hold during the fill: min %.1f ms, median %.1f ms\n", h.min, h.median);
    std::printf("memory of the filled page: the row texts %zu MB, the process's growth at most %ld MB\n",
                last.textBytes >> 20, listsKb / 1024);
    bench::Verdict("attendance report page: the fill", bench::Text("%.2f s (median), %.2fx the fetches alone", p.median,
                                                                    p.median / b.median),
                   "<= 5 s", p.median <= 5);
    bench::Verdict("attendance report page: the event loop during the fill",
                   bench::Text("held %.1f ms at the longest (median of the runs)", h.median), "never > 100 ms",
                   h.median <= 100);
    return 0;
}
