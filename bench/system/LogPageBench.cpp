// The system-log page over a log of 1 000 000 lines (a year of a busy site): the search (count and
// first page on the controller's worker, rows shown in the row views, until the status is applied)
// and the last page the same way, for three queries: the whole year, today, and the year's error lines.
// Baseline, in the same run: the store's own QueryLogItemCount and QueryLogItems calls for the same
// rows on the calling thread, with the same conversion of the texts.
// Prints min and median of each side over several runs and the ratio of the medians.
// Usage: bench_system_log [lines] [runs]   (default 1000000 9)
#include <QApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/Redundance.h"
#include "system/LogInfoMngDlg.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

// Lines spread evenly over 2024-01-01 .. 2024-12-30 (30-day months), one in a hundred an error, eight
// terminals and the platform itself, the types of a real log.
bool FillLog(const std::string& file, int n)
{
    sqlite3* h = nullptr;
    if (sqlite3_open(file.c_str(), &h) != SQLITE_OK) return false;
    sqlite3_stmt* fill = nullptr;
    sqlite3_prepare_v2(h,
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1), "
                       "d(i, m, day, s) AS (SELECT i, 1 + (i * 360 / ?1) / 30, 1 + (i * 360 / ?1) % 30, i % 86400 FROM n) "
                       "INSERT INTO LogItemTable(dwDeviceID, stCreateTime, createTimeNO, dwLogType, szInfo, dwbError) "
                       "SELECT i % 9, printf('2024-%d-%d %d:%d:%d', m, day, s / 3600, s / 60 % 60, s % 60), "
                       "124 * 730 + (m - 1) * 60 + day, "
                       "CASE i % 7 WHEN 0 THEN 50 WHEN 1 THEN 81 WHEN 2 THEN 145 WHEN 3 THEN 146 WHEN 4 THEN 87 "
                       "WHEN 5 THEN 10 ELSE 54 END, 'Log line ' || i, i % 100 = 0 FROM d",
                       -1, &fill, nullptr);
    sqlite3_bind_int(fill, 1, n);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    const bool ok = sqlite3_step(fill) == SQLITE_DONE;
    if (!ok) std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(h));
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(fill);
    sqlite3_close(h);
    return ok;
}

double Ms(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

struct Query {
    const char* name;
    int fromMonth, fromDay, toMonth, toDay, logClass;
};

}  // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) return 1;
    Store()->CloseDataBase();
    if (!FillLog(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_LOGITEM),
                 lines))
        return 1;
    if (Store()->OpenDataBase() != 1) return 1;

    CLogInfoMngDlg* page = TSingleton<CLogInfoMngDlg>::GetInstance();
    page->Create(nullptr);
    page->resize(1756, 906);
    page->show();
    auto shown = [&] {
        while (page->IsTipShown(TIP_PLEASE_WAIT)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };

    std::printf("log lines: %d, rows per page: 16\n", lines);
    std::printf("baseline: the store's QueryLogItemCount and QueryLogItems (the same 16 lines, converted) on the "
                "calling thread\n");
    const Query queries[] = {{"whole year, all lines", 1, 1, 12, 30, LOG_CLASS_ALL},
                             {"today, all lines", 12, 30, 12, 30, LOG_CLASS_ALL},
                             {"whole year, Wrong data", 1, 1, 12, 30, LOG_CLASS_ERROR}};
    for (const Query& q : queries) {
        page->StartDate()->SetDate(2024, q.fromMonth, q.fromDay);
        page->EndDate()->SetDate(2024, q.toMonth, q.toDay);
        page->LogTypeCombo()->SetCurSel(q.logClass);
        const _stLogQuery query{{2024, static_cast<uint8_t>(q.fromMonth), static_cast<uint8_t>(q.fromDay), 0, 0, 0, 0},
                                {2024, static_cast<uint8_t>(q.toMonth), static_cast<uint8_t>(q.toDay), 0, 23, 59, 59},
                                q.logClass};
        unsigned total = 0;
        Store()->QueryLogItemCount(query, 0, total);
        const unsigned last = total == 0 ? 0 : (total - 1) / 16 * 16;
        std::vector<double> openPage, openBase, lastPage, lastBase;
        std::vector<_stLogItem> rows;
        auto read = [&](unsigned first) {
            rows.clear();
            Store()->QueryLogItems(query, {0, 0, first, 16}, 0, [&](unsigned, const _stLogItem& line) {
                _stLogItem copy = line;
                CRedundance::LogFromUTF8(copy);
                rows.push_back(copy);
            });
        };
        for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
            double f = Ms([&] {
                page->Search();
                shown();
            });
            double b = Ms([&] {
                unsigned n = 0;
                Store()->QueryLogItemCount(query, 0, n);
                read(0);
            });
            double fl = Ms([&] {
                page->m_pager.currentPage = static_cast<int>(last / 16) + 1;
                page->LoadCurrentPage();
                shown();
            });
            double bl = Ms([&] { read(last); });
            if (i == 0) continue;
            openPage.push_back(f), openBase.push_back(b), lastPage.push_back(fl), lastBase.push_back(bl);
        }
        if (page->m_rows[0]->CellText(1048).isEmpty()) std::fprintf(stderr, "the page shows no rows\n");
        std::printf("%s: %u lines, last page from line %u\n", q.name, total, last);
        auto report = [](const char* what, const std::vector<double>& pageMs, const std::vector<double>& baseMs) {
            const bench::Stats p = bench::Of(pageMs), b = bench::Of(baseMs);
            std::printf("  %-26s page min %8.2f median %8.2f ms | store calls min %8.2f median %8.2f ms | ratio %.2f\n",
                        what, p.min, p.median, b.min, b.median, p.median / b.median);
        };
        report("search (count + page 1)", openPage, openBase);
        report("last page", lastPage, lastBase);
    }
    Store()->CloseDataBase();
    return 0;
}
