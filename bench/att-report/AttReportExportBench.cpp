// The export of the report page's daily list: 44,000 rows x 58 columns (1,050 persons x 42 days), the
// texts the list shows, written to an .xls workbook the way the page's export worker writes them.
// Figures, min / median of the rounds:
//  - the snapshot the page takes on the UI thread before the worker starts (its only cost there);
//  - the worker's export; baseline: the same cells taken from the same rows and written as a CSV file
//    through buffered stdio, synced like the workbook, in the same run.
// Usage: bench_att_report_export [rounds]   (default 3)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "attendance/AttReportCells.h"
#include "attendance/AttReportExport.h"
#include "bench/BenchStats.h"
#include "common/TempDir.h"

namespace {

constexpr int kPersons = 1050, kDays = 42, kColumns = 58;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Clock(int minutes)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

// A daily row of the kind a month's report gives: punches, lateness here and there, some leave.
std::vector<QString> DailyRows()
{
    std::vector<QString> rows;
    rows.reserve(kPersons * kDays);
    for (int p = 0; p < kPersons; ++p)
        for (int d = 0; d < kDays; ++d) {
            _stAttReport7Row r;
            r.USERID = std::to_string(1000 + p);
            r.NAME = "\xD4\xB1\xB9\xA4" + std::to_string(p);  // "员工" in the ANSI code page
            r.DEPTNAME = "\xB2\xBF\xC3\xC5" + std::to_string(p % 20);
            char date[16];
            std::snprintf(date, sizeof date, "2020-%02d-%02d", d < 31 ? 5 : 6, d % 31 + 1);
            r.YEARDATE = date;
            r.STARTTIME = "08:00";
            r.ENDTIME = "17:00";
            r.YINGCHUQINTIME = 28800;
            r.SHIJICHUQINTIME = 28800 - 60 * ((p + d) % 13);
            r.SHIJI_CHECKINTIME = Clock(7 * 60 + 50 + (p * 7 + d) % 17);
            r.SHIJI_CHECKOUTTIME = Clock(17 * 60 + (p + d * 3) % 11);
            r.SHIJI_CHI_DAO_TIME = r.CHULI_CHI_DAO_TIME = (p + d) % 9 == 0 ? 420 : 0;
            r.SHIJI_CHIDAO_CI = r.CHULI_CHIDAO_CI = (p + d) % 9 == 0;
            if ((p + d) % 23 == 0) r.leave[(p + d) % kAttLeaveClassCount] = {"13:00", "17:00", 14400};
            r.CHULI_CHECKINTIME = r.SHIJI_CHECKINTIME;
            r.CHULI_CHECKOUTTIME = r.SHIJI_CHECKOUTTIME;
            r.DETAIL = (p + d) % 9 == 0 ? "\xB3\xD9\xB5\xBD" : "";  // "迟到"
            rows.push_back(att::JoinCells(att::DailyCells(r)));
        }
    return rows;
}

bool WriteCsv(const att::ReportExportJob& job)
{
    FILE* f = std::fopen(job.path.c_str(), "wb");
    if (!f) return false;
    for (size_t r = 0; r < job.rows.size(); ++r) {
        const QList<QStringView> cells = att::SplitCells(job.rows[r]);
        for (size_t c = 0; c < job.columns.size(); ++c) {
            const int column = job.columns[c];
            const std::string text = column == att::kReportNumberColumn ? std::to_string(r + 1)
                                                                         : cells.value(column).toUtf8().toStdString();
            std::fputc('"', f);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fputs(c + 1 < job.columns.size() ? "\"," : "\"\n", f);
        }
    }
    const bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TempDir dir;
    const std::vector<QString> rows = DailyRows();
    att::ReportExportJob job{dir.File("daily.xls"), {}, {}, {}};
    for (int c = 1; c <= kColumns; ++c) {
        job.names.push_back("Column " + std::to_string(c));
        job.columns.push_back(c);
    }
    att::ReportExportJob csv = job;
    csv.path = dir.File("daily.csv");
    csv.rows = rows;

    std::vector<double> tSnapshot, tXls, tCsv;
    for (int r = 0; r < rounds; ++r) {  // alternate, so both sides see the same disk and load
        auto t0 = std::chrono::steady_clock::now();
        if (!WriteCsv(csv)) return std::fprintf(stderr, "cannot write %s\n", csv.path.c_str()), 1;
        tCsv.push_back(Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        job.rows = rows;  // the page's snapshot
        tSnapshot.push_back(Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        const att::ReportExportResult result = att::WriteReportXls(job);
        tXls.push_back(Seconds(t0));
        if (!result.ok) return std::fprintf(stderr, "export failed: %s\n", result.errorText.c_str()), 1;
    }
    const bench::Stats snapshot = bench::Of(tSnapshot), xlsStats = bench::Of(tXls), csvStats = bench::Of(tCsv);
    std::printf("bench_att_report_export: the daily list, %zu rows x %d columns, %d rounds; baseline: the same cells "
                "from the same rows as a CSV file through buffered stdio, synced like the workbook\n",
                rows.size(), kColumns, rounds);
    std::printf("  snapshot on the UI thread  min %8.2f ms  median %8.2f ms\n", 1e3 * snapshot.min, 1e3 * snapshot.median);
    std::printf("  csv (baseline)             min %8.1f ms  median %8.1f ms\n", 1e3 * csvStats.min, 1e3 * csvStats.median);
    std::printf("  xls export                 min %8.1f ms  median %8.1f ms  (x%.2f / x%.2f of the baseline; goal <= 10 s)\n",
                1e3 * xlsStats.min, 1e3 * xlsStats.median, xlsStats.min / csvStats.min, xlsStats.median / csvStats.median);
    bench::Verdict("attendance report: the daily list exported to a workbook",
                   bench::Text("%.0f ms (median), %.2fx the CSV", 1e3 * xlsStats.median, xlsStats.median / csvStats.median),
                   "<= 10 s", xlsStats.median <= 10.0);
    return xlsStats.median <= 10.0 ? 0 : 1;
}
