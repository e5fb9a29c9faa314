// The export through its controller (CExportControl::Export: the search read in chunks, the rows
// rendered and written, pictures beside the workbook), in three cases:
//   staff      10 000 staff without pictures;
//   records    65 535 pass records without pictures (one full sheet), with the growth of the process's
//              peak memory while it runs;
//   pictures   10 000 staff with a 100 KB picture each.
// Baseline, in the same run: the work an export cannot avoid, at its best: the same rows read through
// the same chunked store calls the export uses (256 rows a call, each call going on after the last row
// of the one before; one call for the whole list is slower, since its rows pile up in memory), turned
// into the same cells and written through the same workbook writer, in a bare loop (for "pictures":
// the same picture read from the blob store and written to a file of its own for each person, the
// workbook left out). The ratio is what the export adds to that floor. Rounds alternate; prints min
// and median of each side and the ratios of the mins and of the medians.
// Usage: bench_export [persons] [runs]   (default 10000 5)
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "personnel/core/ExportControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/SearchChunks.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

using bench::Ms;
using bench::StatusKb;

void FillRecords(const std::string& file, int n, uint32_t customizeId)
{
    store::Db raw;
    if (raw.Open(file) != 0) return;
    raw.Exec("BEGIN");
    store::Stmt fill = raw.PrepareOnce(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, fSimilarity1, fSimilarity2, "
        "dwStatus, dwVerfyType, dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, dwCustomizeID, dwbExistPic, "
        "dwChn, szGroupInfo) SELECT 'Person 1', 1 + i % 8, strftime('%Y-%m-%d %H:%M:%S', 1714550400 + i * 7, "
        "'unixepoch'), 1000000 + i * 7, 0.9, 0.8, 1, 1 + 256 * (i % 2), 0, '', '', '', '', ?2, 1, 36500 + i % 20, "
        "'Sales' FROM n");
    fill.Bind(1, int64_t(n));
    fill.Bind(2, int64_t(customizeId));
    fill.Run();
    fill = store::Stmt();
    raw.Exec("COMMIT");
}

// The baseline of an export: the same cells of the kind through the writer, the rows from the
// store's chunked reads (read(append) calls append with each row's cells).
void Baseline(int kind, const std::string& path, const std::function<void(const std::function<void(std::vector<std::string>)>&)>& read)
{
    xls::Writer w;
    std::vector<xls::Column> columns;
    for (const personnel::ExportColumn& c : personnel::ExportColumns(kind)) columns.push_back({ToUtf8(GetLangText(c.name)), c.type});
    w.create(path);
    w.addSheet("Sheet1", columns);
    read([&](std::vector<std::string> cells) { w.appendRow(cells); });
    w.close();
}

constexpr unsigned kChunk = personnel::kSearchChunkRows;

void PersonBaseline(const std::string& path, int rows)
{
    Baseline(EXPORT_STAFF, path, [&](const auto& append) {
        unsigned afterId = 0;
        for (int left = rows, got = 1; left > 0 && got > 0; left -= got) {
            got = 0;
            Store()->QueryPersonItemsAfter(
                ST_PERSON_ALL, {}, {}, afterId, std::min<unsigned>(kChunk, unsigned(left)),
                [&](unsigned, const _stPersonItem& person, const _stPersonExtraItem& extra, const char*, const char*) {
                    _stPersonItem p = person;
                    _stPersonExtraItem x = extra;
                    CRedundance::PersonFromUTF8(p, x);
                    append(personnel::PersonExportCells(EXPORT_STAFF, p, x, ""));
                    afterId = person.dwID;
                    ++got;
                });
        }
    });
}

void RecordBaseline(const std::string& path, int rows)
{
    Baseline(EXPORT_RECORDS, path, [&](const auto& append) {
        CDataBaseOperation::RecordCursor cursor;
        for (int left = rows, got = 1; left > 0 && got > 0; left -= got) {
            got = 0;
            Store()->QueryRecordItemsAfter(
                ST_RECORD_ALL, {}, {}, cursor, std::min<unsigned>(kChunk, unsigned(left)),
                [&](unsigned, const _stRecordItem& record, const _stPersonExtraItem& extra, const char*, const char*, int) {
                    _stRecordItem r = record;
                    _stPersonExtraItem x = extra;
                    CRedundance::RecordFromUTF8(r, x);
                    append(personnel::RecordExportCells(EXPORT_RECORDS, r, x, "", false, "", ""));
                    ++got;
                });
        }
    });
}

// The baseline of the pictures: each person's picture read and written to its own file.
void PictureBaseline(const std::string& folder, int persons)
{
    std::filesystem::create_directories(folder);
    std::string buffer(blob::kPictureBufferSize, '\0');
    for (int i = 1; i <= persons; ++i) {
        int length = 0;
        CRedundance::ReadPicture("1_0", blob::kPersonPicture, buffer.data(), length);
        FILE* f = std::fopen((folder + "/Person " + std::to_string(i) + "_" + std::to_string(i) + ".jpg").c_str(), "wb");
        if (!f) continue;
        std::fwrite(buffer.data(), 1, size_t(length), f);
        std::fclose(f);
    }
}

void Report(const char* name, const std::vector<double>& exportMs, const std::vector<double>& baseMs,
            double goalMs = 0, const char* goal = nullptr)
{
    const bench::Stats e = bench::Of(exportMs), b = bench::Of(baseMs);
    if (goal)
        bench::Verdict(bench::Text("export: %s", goal),
                       bench::Text("%.0f ms (median), %.2fx the baseline", e.median, b.median > 0 ? e.median / b.median : 0.0),
                       bench::Text("< %.0f ms", goalMs), e.median < goalMs);
    std::printf("%-9s export min / median %8.1f / %8.1f ms | baseline %8.1f / %8.1f ms | ratio %.2f / %.2f\n", name,
                e.min, e.median, b.min, b.median, b.min > 0 ? e.min / b.min : 0.0, b.median > 0 ? e.median / b.median : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int persons = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int records = 65535;
    QCoreApplication app(argc, argv);
    // The build's language files (build/bin/Config) for the headers and texts; the data in a folder of its own.
    plat::SetProgramFolder((QCoreApplication::applicationDirPath() + "/../bin").toStdString());
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) return 1;
    // Every person's picture is the first picture of the user-picture store ("1_0"), 100 KB.
    std::string face(100 * 1024, '\0');
    for (size_t i = 0; i < face.size(); ++i) face[i] = char(i * 131 % 251);
    char ref[32] = {};
    if (CRedundance::AppendPicture(face.data(), ref, blob::kPersonPicture, int(face.size())) != 1 || std::string(ref) != "1_0")
        return 1;
    Store()->CloseDataBase();
    const std::string data = CDataBaseOperation::DataFolder() + "/";
    FillPersons(data + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM), persons);
    FillRecords(data + CDataBaseOperation::FileName(CDataBaseOperation::TB_RECORDITEM), records, 1);
    if (Store()->OpenDataBase() != 1) return 1;
    CPersonInfoMngControl::GetInstance()->SetSearchCondition({}, {}, ST_PERSON_ALL);
    CExportControl* control = CExportControl::GetInstance();
    const std::string out = dir.Path() + "/out";
    std::filesystem::create_directories(out);
    std::printf("%d staff, %d pass records, %d runs (pictures: %d runs)\n", persons, records, runs, std::max(1, runs / 2));

    std::vector<double> e, b;
    for (int i = 0; i < runs; ++i) {
        control->SetExport(EXPORT_STAFF, out + "/staff.xls", 0, persons);
        e.push_back(Ms([&] { control->Export(); }));
        b.push_back(Ms([&] { PersonBaseline(out + "/staff-base.xls", persons); }));
    }
    Report("staff", e, b, 2000, "staff without pictures");

    e.clear(), b.clear();
    _stSysParam settings{};
    control->SetSysParam(&settings);
    control->SetRecordSearch(ST_RECORD_ALL, {}, {});
    // The peak memory of the first export, before a baseline has run.
    for (int i = 0; i < runs; ++i) {
        control->SetExport(EXPORT_RECORDS, out + "/records.xls", 0, records);
        const long before = StatusKb("VmRSS:");
        e.push_back(Ms([&] { control->Export(); }));
        if (i == 0)
            std::printf("records   peak memory above the resident size before the export: %ld KB\n",
                        StatusKb("VmHWM:") - before);
        b.push_back(Ms([&] { RecordBaseline(out + "/records-base.xls", records); }));
    }
    Report("records", e, b, 10000, "pass records");

    e.clear(), b.clear();
    for (int i = 0; i < std::max(1, runs / 2); ++i) {
        std::filesystem::remove_all(out + "/Picture");
        std::filesystem::remove_all(out + "/base");
        control->SetExport(EXPORT_STAFF, out + "/staff-pictures.xls", 1, persons);
        e.push_back(Ms([&] { control->Export(); }));
        b.push_back(Ms([&] { PictureBaseline(out + "/base", persons); }));
    }
    Report("pictures", e, b);
    Store()->CloseDataBase();
    return 0;
}
