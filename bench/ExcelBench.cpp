// Writing a full sheet of pass records (65,535 rows of 16 columns: texts, numbers, a time stamp and a
// snapshot name that differ on every row) through the workbook writer, against writing the same cells
// as a CSV file with buffered stdio in the same run (the baseline). Both files are synced to disk.
// Also the process's resident memory while the writer runs, to show it stays flat apart from the
// distinct strings it must hold for the string table.
// Usage: bench_excel [rounds]   (default 5)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/excel/Xls.h"

namespace {

constexpr int kRows = 65535;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long RssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// One pass record as the export renders it.
void Row(int i, std::vector<std::string>& v)
{
    char buf[96];
    const int person = i % 500;
    v[0] = person % 17 ? "White list" : "Black list";
    v[1] = "员工" + std::to_string(person);
    v[2] = person % 2 ? "Female" : "Male";
    std::snprintf(buf, sizeof buf, "1101011990%04d%04d", person, person * 7 % 10000);
    v[3] = buf;
    v[4] = "138" + std::to_string(10000000 + person * 37);
    v[5] = std::to_string(3000000000u + unsigned(person));
    v[6] = "部门" + std::to_string(person % 20);
    const int s = i * 13;
    std::snprintf(buf, sizeof buf, "2024/05/%02d %02d:%02d:%02d", 1 + s / 86400 % 28, s / 3600 % 24, s / 60 % 60, s % 60);
    v[7] = buf;
    std::snprintf(buf, sizeof buf, "%0.1f", 80 + (i % 200) / 10.0);
    v[8] = buf;
    v[9] = i % 3 ? "Black/white list verification" : "Mask+Black/white list verification";
    v[10] = v[5];
    v[11] = "127.0.0." + std::to_string(10 + i % 10);
    v[12] = i % 9 ? "Open door" : "Refuse";
    std::snprintf(buf, sizeof buf, "%.1f°C", 36.0 + (i % 15) / 10.0);
    v[13] = buf;
    v[14] = v[1] + std::string(v[7]).erase(4, 1) + std::to_string(person) + "Snap.jpg";
    v[15] = v[1] + "_" + std::to_string(person) + ".jpg";
}

bool WriteCsv(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<std::string> v(16);
    for (int i = 0; i < kRows; ++i) {
        Row(i, v);
        for (size_t c = 0; c < v.size(); ++c) {
            std::fputc('"', f);
            std::fwrite(v[c].data(), 1, v[c].size(), f);
            std::fputs(c + 1 < v.size() ? "\"," : "\"\n", f);
        }
    }
    const bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

bool WriteXls(const std::string& path, long* rssAt = nullptr)
{
    std::vector<xls::Column> columns;
    for (int c = 0; c < 16; ++c)
        columns.push_back({"Column " + std::to_string(c + 1), c == 5 || c == 10 ? xls::ColumnType::Int : xls::ColumnType::Text});
    xls::Writer w;
    if (!w.create(path) || !w.addSheet("Sheet1", columns)) return false;
    std::vector<std::string> v(16);
    for (int i = 0; i < kRows; ++i) {
        Row(i, v);
        if (!w.appendRow(v).IsWritten()) return false;
        if (rssAt && (i + 1) % 16384 == 0) rssAt[(i + 1) / 16384 - 1] = RssKb();
    }
    return w.close();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long FileKb(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    return long(f.tellg() / 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TempDir dir;
    const std::string csv = dir.File("records.csv"), xlsPath = dir.File("records.xls");
    // Memory first, in a process that has not yet written anything.
    const long before = RssKb();
    long at[4] = {0, 0, 0, 0};
    if (!WriteXls(xlsPath, at)) return std::fprintf(stderr, "cannot write %s\n", xlsPath.c_str()), 1;
    const long after = RssKb();

    std::vector<double> tCsv, tXls;
    for (int r = 0; r < rounds; ++r) {  // alternate, so both sides see the same disk and load
        auto t0 = std::chrono::steady_clock::now();
        if (!WriteCsv(csv)) return std::fprintf(stderr, "cannot write %s\n", csv.c_str()), 1;
        tCsv.push_back(Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        if (!WriteXls(xlsPath)) return std::fprintf(stderr, "cannot write %s\n", xlsPath.c_str()), 1;
        tXls.push_back(Seconds(t0));
    }

    std::printf("bench_excel: %d rows x 16 columns, %d rounds each; baseline: the same cells as a CSV file "
                "through buffered stdio, synced like the workbook\n", kRows, rounds);
    std::printf("  csv  min %7.1f ms  median %7.1f ms  (%ld KB)\n", 1e3 * *std::min_element(tCsv.begin(), tCsv.end()),
                1e3 * Median(tCsv), FileKb(csv));
    std::printf("  xls  min %7.1f ms  median %7.1f ms  (%ld KB)\n", 1e3 * *std::min_element(tXls.begin(), tXls.end()),
                1e3 * Median(tXls), FileKb(xlsPath));
    std::printf("  ratio xls / csv: min %.2f  median %.2f\n",
                *std::min_element(tXls.begin(), tXls.end()) / *std::min_element(tCsv.begin(), tCsv.end()),
                Median(tXls) / Median(tCsv));
    std::printf("  resident memory of the first write: start %ld KB; after 16384 rows %+ld KB, 32768 %+ld KB, "
                "49152 %+ld KB; closed %+ld KB\n",
                before, at[0] - before, at[1] - before, at[2] - before, after - before);
    return 0;
}
