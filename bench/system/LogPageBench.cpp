// The system-log page over a log of 1 000 000 lines (a year of a busy site): the search (count and
// first page on the controller's worker, rows shown in the row views, until the status is applied)
// and the last page the same way, for three queries: the whole year, today, and the year's error lines.
// Baseline, in the same run: the same count and pages in bare SQL on the calling thread
// (bench/BareSql.h: hand-written statements on a raw connection to the same file, newest first, the
// first page by key and the last page the tail read backwards). No goal is set for this page.
// Prints min and median of each side over several runs and the ratio of the medians.
// Usage: bench_system_log [lines] [runs]   (default 1000000 9)
#include <QApplication>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BareSql.h"
#include "bench/PageBench.h"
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

    std::printf("log lines: %d, rows per page: 16\n", lines);
    std::printf("baseline: the same count and pages in bare SQL (hand-written statements on a raw sqlite3 connection "
                "to the same file; newest first, the first page by key, the last page the tail read backwards) on "
                "the calling thread\n");
    const Query queries[] = {{"whole year, all lines", 1, 1, 12, 30, LOG_CLASS_ALL},
                             {"today, all lines", 12, 30, 12, 30, LOG_CLASS_ALL},
                             {"whole year, Wrong data", 1, 1, 12, 30, LOG_CLASS_ERROR}};
    bare::Db raw(CDataBaseOperation::DataFolder() + "/LogItemEx.db");
    for (const Query& q : queries) {
        page->StartDate()->SetDate(2024, q.fromMonth, q.fromDay);
        page->EndDate()->SetDate(2024, q.toMonth, q.toDay);
        page->LogTypeCombo()->SetCurSel(q.logClass);
        const bool errors = q.logClass == LOG_CLASS_ERROR;
        const char* countSql = errors ? "SELECT COUNT(*) FROM LogItemTable WHERE createTimeNO BETWEEN ?1 AND ?2 AND "
                                        "dwbError = 1 AND dwbDelete = 0"
                                      : "SELECT COUNT(*) FROM LogItemTable WHERE createTimeNO BETWEEN ?1 AND ?2 AND "
                                        "dwbDelete = 0";
        const char* firstSql = errors ? "SELECT dwID, stCreateTime, dwLogType, szInfo FROM LogItemTable WHERE "
                                        "createTimeNO BETWEEN ?1 AND ?2 AND dwbError = 1 AND dwbDelete = 0 ORDER BY "
                                        "dwID DESC LIMIT ?9"
                                      : "SELECT dwID, stCreateTime, dwLogType, szInfo FROM LogItemTable WHERE "
                                        "createTimeNO BETWEEN ?1 AND ?2 AND dwbDelete = 0 ORDER BY dwID DESC LIMIT ?9";
        const char* tailSql = errors ? "SELECT dwID, stCreateTime, dwLogType, szInfo FROM LogItemTable WHERE "
                                       "createTimeNO BETWEEN ?1 AND ?2 AND dwbError = 1 AND dwbDelete = 0 ORDER BY "
                                       "dwID LIMIT ?9"
                                     : "SELECT dwID, stCreateTime, dwLogType, szInfo FROM LogItemTable WHERE "
                                       "createTimeNO BETWEEN ?1 AND ?2 AND dwbDelete = 0 ORDER BY dwID LIMIT ?9";
        const int64_t from = DayNO(2024, q.fromMonth, q.fromDay), to = DayNO(2024, q.toMonth, q.toDay);
        auto count = [&] {
            sqlite3_stmt* st = raw.Stmt(countSql);
            sqlite3_bind_int64(st, 1, from);
            sqlite3_bind_int64(st, 2, to);
            return raw.Scalar(st);
        };
        const int64_t total = count();
        const unsigned last = total == 0 ? 0 : unsigned(total - 1) / 16 * 16;
        size_t seen = 0;
        auto read = [&](unsigned first) {
            sqlite3_stmt* st = raw.Stmt(first == 0 ? firstSql : tailSql);
            sqlite3_bind_int64(st, 1, from);
            sqlite3_bind_int64(st, 2, to);
            sqlite3_bind_int64(st, 9, first == 0 ? 16 : total - first);
            while (sqlite3_step(st) == SQLITE_ROW) seen += size_t(sqlite3_column_bytes(st, 3) + sqlite3_column_bytes(st, 1));
            sqlite3_reset(st);
        };
        std::printf("%s: %lld lines, last page from line %u\n", q.name, (long long)total, last);
        bench::MeasurePage(*page, 16, last, runs, {.search = [&] { seen += size_t(count()); }, .read = read});
        if (page->m_rows[0]->CellText(1048).isEmpty() || seen == 0) std::fprintf(stderr, "the page shows no rows\n");
    }
    Store()->CloseDataBase();
    return 0;
}
