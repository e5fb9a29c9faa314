// The person import through its controller (CPersonImportControl: the workbook read, every row
// checked and converted, its 30 KB picture read, the person stored with its picture and terminal list,
// counted, and handed to two terminals' bulk transfer, whose calls here return at once), against a
// baseline in the same run that does the work the import cannot avoid: the same cells read through
// the same reader, the same pictures read, the same blob and table writes. Prints rows per second of
// both and the ratio of the medians.
// Also opening a full sheet (65 535 rows of 15 columns) through the reader, against reading the same
// file into memory, with the growth of the process's peak memory.
// Usage: bench_import [rows] [runs]   (default 10000 3)
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/Redundance.h"

namespace {

constexpr int kPictureFiles = 500;  // rows share pictures in turn
constexpr size_t kPictureBytes = 30 * 1024;

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

using bench::Ms;
using bench::StatusKb;

std::vector<std::string> Header()
{
    std::vector<std::string> names;
    for (LangKey k : personnel::ImportColumnKeys()) names.push_back(ToUtf8(GetLangText(k)));
    return names;
}

bool MakeWorkbook(const std::string& path, int rows, bool pictures)
{
    xls::Writer w;
    std::vector<xls::Column> columns;
    for (const std::string& n : Header()) columns.push_back({n});
    if (!w.create(path) || !w.addSheet("Sheet1", columns)) return false;
    std::vector<std::string> row(personnel::kImportColumnCount);
    for (int i = 0; i < rows; ++i) {
        row[0] = i % 9 ? "White list" : "Black list";
        row[1] = "Person " + std::to_string(i);
        row[2] = i % 2 ? "Female" : "Male";
        row[5] = "11010119900513" + std::to_string(1000 + i % 9000);
        row[6] = "1990-05-13";
        row[7] = "138" + std::to_string(10000000 + i);
        row[11] = "2";
        row[12] = std::to_string(3000000 + i);
        row[14] = pictures ? "p" + std::to_string(i % kPictureFiles) + ".jpg" : "";
        if (!w.appendRow(row).IsWritten()) return false;
    }
    return w.close();
}

// The unavoidable work of an import of the workbook: cells read, pictures read, blobs and rows written.
void Baseline(const std::string& book, const std::vector<int>& terminals)
{
    xls::Reader reader;
    if (reader.open(book) != xls::ReadStatus::Ok || !reader.findSheet("Sheet1")) return;
    const std::filesystem::path folder = personnel::PictureFolderOf(book);
    std::string picture(blob::kPictureBufferSize, '\0');
    for (uint32_t r = 1; r < reader.rows(); ++r) {
        std::vector<std::string> cells;
        for (uint32_t c = 0; c < reader.columns(); ++c) cells.push_back(reader.text(r, c));
        const int length = ReadFileToBuffer((folder / cells[14]).string().c_str(), picture.data());
        _stPersonItem p{};
        _stPersonExtraItem x{};
        CopyToField(p.szName, sizeof p.szName, cells[1], true);
        p.dwPicSize = uint32_t(length);
        char devRef[32] = {}, picRef[32] = {};
        CRedundance::AppendDevIDList(terminals, devRef);
        CRedundance::AppendPicture(picture.data(), picRef, blob::kPersonPicture, length);
        Store()->InsertPersonItem(picRef, devRef, p, x);
    }
}

void Report(const char* name, int rows, const std::vector<double>& ms, const std::vector<double>& baseMs)
{
    const bench::Stats e = bench::Of(ms), b = bench::Of(baseMs);
    std::printf("%-6s import median %8.1f ms (%6.0f rows/s) | baseline median %8.1f ms (%6.0f rows/s) | ratio %.2f\n", name,
                e.median, rows / (e.median / 1000), b.median, rows / (b.median / 1000), b.median > 0 ? e.median / b.median : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QCoreApplication app(argc, argv);
    plat::SetProgramFolder((QCoreApplication::applicationDirPath() + "/../bin").toStdString());
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) return 1;

    const std::string book = dir.Path() + "/in/list.xls";
    std::filesystem::create_directories(dir.Path() + "/in/Picture");
    for (int i = 0; i < kPictureFiles; ++i) {
        std::string face(kPictureBytes, '\0');
        for (size_t k = 0; k < face.size(); ++k) face[k] = char((k + size_t(i)) * 131 % 251);
        std::ofstream(dir.Path() + "/in/Picture/p" + std::to_string(i) + ".jpg", std::ios::binary) << face;
    }
    if (!MakeWorkbook(book, rows, true)) return 1;

    // Two terminals whose bulk calls return at once: the figure is the platform's own work.
    CPersonImportControl* control = CPersonImportControl::GetInstance();
    control->SetCalls({[](void*, unsigned* free) {
                           *free = 1u << 30;
                           return 1;
                       },
                       [](void*, const _stPersonItem*, const char*) { return 1; }, [](void*) { return 1; }});
    std::vector<_stDeviceInfo> terminals(2);
    for (int t = 0; t < 2; ++t) {
        terminals[size_t(t)].hHandle = reinterpret_cast<void*>(uintptr_t(t + 1));
        terminals[size_t(t)].dwDeviceID = t + 1;
    }
    std::printf("%d rows, %zu-byte pictures, Database on, 2 terminals, %d runs\n", rows, kPictureBytes, runs);
    std::vector<double> e, b;
    for (int i = 0; i < runs; ++i) {
        control->SetDevices(terminals);
        control->SelectItem(0);
        control->SelectItem(1);
        control->SetImportSource(book, IMPORT_MODE_WORKBOOK);
        e.push_back(Ms([&] {
            control->StartImport(true);
            control->ImportTask().Wait();
        }));
        b.push_back(Ms([&] { Baseline(book, {1, 2}); }));
    }
    Report("rows", rows, e, b);

    // Opening a full sheet.
    const std::string full = dir.Path() + "/full.xls";
    if (!MakeWorkbook(full, 65535, false)) return 1;
    std::vector<double> open, read;
    long growth = 0;
    for (int i = 0; i < runs; ++i) {
        const long before = StatusKb("VmHWM:");
        open.push_back(Ms([&] {
            xls::Reader r;
            r.open(full);
            r.findSheet("Sheet1");
        }));
        if (i == 0) growth = StatusKb("VmHWM:") - before;
        read.push_back(Ms([&] {
            std::ifstream f(full, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
        }));
    }
    const bench::Stats o = bench::Of(open), f = bench::Of(read);
    std::printf("open   65535-row sheet median %8.1f ms | file read into memory median %8.1f ms | ratio %.1f | peak "
                "memory growth %ld KB (file %ld KB)\n",
                o.median, f.median, f.median > 0 ? o.median / f.median : 0.0, growth,
                long(std::filesystem::file_size(full) / 1024));
    control->SetCalls(personnel::BulkCalls::Library());
    control->ClearLists();
    Store()->CloseDataBase();
    return 0;
}
