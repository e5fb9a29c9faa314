// The person import through its controller (CPersonImportControl: the workbook read, every row
// checked and converted, its 30 KB picture read, the person stored with its picture and terminal list,
// counted, and handed to two terminals' bulk transfer, whose calls here return at once), against a
// bare baseline in the same run that does the work an import cannot avoid, at its best: the same cells
// read through the same reader, the same picture files read, the same blob appends (a picture and a
// terminal list a row), and for every 100 rows one sync of the blob files written and one transaction
// of plain SQLite inserts into the same table (one prepared statement, the file's own write-ahead log,
// a synced commit). Rounds alternate: baseline, import, baseline, ... Prints min / median of both and
// the import's throughput as a share of the baseline's (goal: at least 0.5).
// Also opening a full sheet (65 535 rows of 15 columns) through the reader, against reading the same
// file into memory, with the growth of the process's peak memory.
// Usage: bench_import [rows] [runs]   (default 10000 5)
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/FacePicture.h"
#include "common/TempDir.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/Db.h"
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

// The unavoidable work of an import of the workbook: cells read, pictures read, blobs appended, and
// per group of 100 rows the blob files synced and the rows inserted in one synced transaction.
bool Baseline(const std::string& book, const std::vector<int>& terminals)
{
    xls::Reader reader;
    if (reader.open(book) != xls::ReadStatus::Ok || !reader.findSheet("Sheet1")) return false;
    store::Db db;
    if (db.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)) != 0 ||
        !db.Exec("PRAGMA synchronous = FULL"))
        return false;
    store::Stmt insert = db.PrepareOnce(
        "INSERT INTO PersonItemTable(dwPersonType, szName, dwGender, szIDCard, stBirthday, birthdayNO, szTelNum1, "
        "szNative, szAddress, szNotes, dwMjCardFrom, dwMjCardNo, bUserValidList, ValidBeginTime, ValidEndTime, "
        "stUpdateTime, updateTimeNO, szPicPath, szDevPath, szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay, "
        "dwCustomizeID, stCreateTime, createTimeNO) VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6, '', '', '', 0, ?7, 0, ?8, ?8, "
        "?8, 0, ?9, ?10, '', '', ?11, ?5, 0, ?8, 0)");
    const std::filesystem::path folder = personnel::PictureFolderOf(book);
    std::string picture(blob::kPictureBufferSize, '\0');
    const std::string list = blob::FormatIdList(terminals);
    std::set<std::pair<int, uint32_t>> files;
    auto note = [&files](int kind, const char* ref) {
        uint32_t file = 0, offset = 0;
        if (blob::ParseRef(ref, file, offset)) files.insert({kind, file});
    };
    bool ok = true;
    uint32_t inGroup = 0;
    auto commit = [&] {
        for (const auto& [kind, file] : files) ok = ok && blob::Sync(kind, file) == blob::kDone;
        files.clear();
        ok = ok && db.Exec("COMMIT");
        inGroup = 0;
    };
    for (uint32_t r = 1; r < reader.rows() && ok; ++r) {
        std::vector<std::string> cells;
        for (uint32_t c = 0; c < reader.columns(); ++c) cells.push_back(reader.text(r, c));
        const int length = ReadFileToBuffer((folder / cells[14]).string().c_str(), picture.data());
        char devRef[blob::kRefSize] = {}, picRef[blob::kRefSize] = {};
        ok = length > 0 && blob::Append(blob::kDevIDList, list.data(), list.size(), devRef) == blob::kDone &&
             blob::Append(blob::kPersonPicture, picture.data(), size_t(length), picRef) == blob::kDone;
        note(blob::kDevIDList, devRef);
        note(blob::kPersonPicture, picRef);
        if (inGroup++ == 0) ok = ok && db.Exec("BEGIN");
        insert.Bind(1, cells[0] == "Black list" ? 1 : 0).Bind(2, cells[1]).Bind(3, cells[2] == "Female" ? 1 : 0);
        insert.Bind(4, cells[5]).Bind(5, cells[6]).Bind(6, cells[7]).Bind(7, personnel::ImportNumber(cells[12]));
        insert.Bind(8, "2024-05-02 08:00:00").Bind(9, picRef).Bind(10, devRef).Bind(11, cells[12]);
        ok = ok && insert.Run();
        insert.Reset();
        if (inGroup == 100) commit();
    }
    if (inGroup > 0) commit();
    return ok;
}

void Report(int rows, const std::vector<double>& ms, const std::vector<double>& baseMs)
{
    const bench::Stats e = bench::Of(ms), b = bench::Of(baseMs);
    std::printf("rows   import min / median %8.1f / %8.1f ms (%6.0f rows/s at the median) | baseline %8.1f / %8.1f ms "
                "(%6.0f rows/s) | throughput ratio %.2f / %.2f (goal >= 0.5)\n",
                e.min, e.median, rows / (e.median / 1000), b.min, b.median, rows / (b.median / 1000),
                e.min > 0 ? b.min / e.min : 0.0, e.median > 0 ? b.median / e.median : 0.0);
    const double ratio = e.median > 0 ? b.median / e.median : 0.0;
    bench::Verdict(bench::Text("import of %d workbook rows with pictures", rows),
                   bench::Text("%.2fx the bare baseline's throughput (medians)", ratio), ">= 0.5x", ratio >= 0.5);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QCoreApplication app(argc, argv);
    plat::SetProgramFolder((QCoreApplication::applicationDirPath() + "/../bin").toStdString());
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) return 1;

    const std::string book = dir.Path() + "/in/list.xls";
    std::filesystem::create_directories(dir.Path() + "/in/Picture");
    for (int i = 0; i < kPictureFiles; ++i)
        std::ofstream(dir.Path() + "/in/Picture/p" + std::to_string(i) + ".jpg", std::ios::binary)
            << bench::FacePicture(kPictureBytes, i);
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
        bool done = false;
        b.push_back(Ms([&] { done = Baseline(book, {1, 2}); }));
        if (!done) return 1;
        control->SetDevices(terminals);
        control->SelectItem(0);
        control->SelectItem(1);
        control->SetImportSource(book, IMPORT_MODE_WORKBOOK);
        e.push_back(Ms([&] {
            control->StartImport(true);
            control->ImportTask().Wait();
        }));
        if (control->DatabaseRow().dwSuccess != uint32_t(rows)) return 1;
    }
    Report(rows, e, b);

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
