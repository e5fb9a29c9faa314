// The export through its controller (CExportControl::Export: the search read in chunks, the rows
// rendered and written, pictures beside the workbook), in three cases:
//   staff      10 000 staff without pictures;
//   records    65 535 pass records without pictures (one full sheet), with the growth of the process's
//              peak memory while it runs;
//   pictures   10 000 staff with a 100 KB picture each.
// Baseline, in the same run: the work an export cannot avoid, at its best: the same rows read by one
// hand-written statement on a raw connection to the same file, stepped over the whole list (no row
// kept; the records joined to their current persons in the attached person file), turned into the same
// cells and written through the same workbook writer (the format's work), in a bare loop (for
// "pictures": the same picture read from the blob file with pread and written to a file of its own for
// each person, the workbook left out). The ratio is what the export adds to that floor. Rounds alternate; prints min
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

#include "bench/BareSql.h"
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

// The rows' texts and dates as a bare reader copies them.
void CopyText(sqlite3_stmt* st, int c, char* out, size_t size)
{
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    std::snprintf(out, size, "%s", t ? t : "");
}
_stDate DateOf(sqlite3_stmt* st, int c)
{
    int y = 0, m = 0, d = 0;
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (t) std::sscanf(t, "%d-%d-%d", &y, &m, &d);
    return {uint16_t(y), uint8_t(m), uint8_t(d)};
}
_stDateTime DateTimeOf(sqlite3_stmt* st, int c)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (t) std::sscanf(t, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return {uint16_t(y), uint8_t(mo), uint8_t(d), 0, uint8_t(h), uint8_t(mi), uint8_t(s)};
}

// Steps a hand-written statement over the first `rows` rows of its list, giving each to row().
template <class Row>
void EachRow(bare::Db& db, const char* sql, int rows, Row row)
{
    sqlite3_stmt* st = db.Stmt(sql);
    sqlite3_bind_int(st, 1, rows);
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
    sqlite3_reset(st);
}

// The staff read by one hand-written statement stepped over the list (no row kept), into the cells.
void PersonBaseline(const std::string& path, int rows)
{
    Baseline(EXPORT_STAFF, path, [&](const auto& append) {
        bare::Db db(CDataBaseOperation::DataFolder() + "/PersonItemEx.db");
        const char* sql =
            "SELECT dwPersonType, szName, dwGender, dwNation, dwCardType, szIDCard, stBirthday, szTelNum1, szNative, "
            "szAddress, dwMjCardFrom, dwMjCardNo, bUserValidList, dwCustomizeID, ValidBeginTime, ValidEndTime, "
            "dwEffectNumber, szGroupInfo, szOwnerName FROM PersonItemTable WHERE bUserValidList = 0 AND dwbDelete = 0 "
            "ORDER BY dwID LIMIT ?1";
        EachRow(db, sql, rows, [&](sqlite3_stmt* st) {
            _stPersonItem p{};
            _stPersonExtraItem x{};
            p.dwPersonType = sqlite3_column_int(st, 0);
            CopyText(st, 1, p.szName, sizeof p.szName);
            p.dwGender = sqlite3_column_int(st, 2);
            p.dwNation = sqlite3_column_int(st, 3);
            p.dwCardType = sqlite3_column_int(st, 4);
            CopyText(st, 5, p.szIDCard, sizeof p.szIDCard);
            p.stBirthday = DateOf(st, 6);
            CopyText(st, 7, p.szTelNum1, sizeof p.szTelNum1);
            CopyText(st, 8, p.szNative, sizeof p.szNative);
            CopyText(st, 9, p.szAddress, sizeof p.szAddress);
            p.dwMjCardFrom = sqlite3_column_int(st, 10);
            p.dwMjCardNo = uint32_t(sqlite3_column_int64(st, 11));
            p.bUserValidList = sqlite3_column_int(st, 12);
            p.dwCustomizeID = uint32_t(sqlite3_column_int64(st, 13));
            p.ValidBeginTime = DateTimeOf(st, 14);
            p.ValidEndTime = DateTimeOf(st, 15);
            p.dwEffectNumber = uint32_t(sqlite3_column_int64(st, 16));
            CopyText(st, 17, x.szGroupInfo, sizeof x.szGroupInfo);
            CopyText(st, 18, x.szOwnerName, sizeof x.szOwnerName);
            append(personnel::PersonExportCells(EXPORT_STAFF, p, x, ""));
        });
    });
}

// The records newest first with each one's current person (the person file attached), by one
// hand-written statement stepped over the list, into the cells.
void RecordBaseline(const std::string& path, int rows)
{
    Baseline(EXPORT_RECORDS, path, [&](const auto& append) {
        bare::Db db(CDataBaseOperation::DataFolder() + "/RecordItemEx.db");
        sqlite3_stmt* attach = db.Stmt("ATTACH DATABASE ?1 AS persons");
        const std::string persons = CDataBaseOperation::DataFolder() + "/PersonItemEx.db";
        sqlite3_bind_text(attach, 1, persons.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(attach);
        sqlite3_reset(attach);
        const char* sql = (
            "SELECT r.stCreateTime, r.fSimilarity1, r.fSimilarity2, r.dwStatus, r.dwVerfyType, r.dwChn, p.dwPersonType, "
            "p.szName, p.dwGender, p.szIDCard, p.szTelNum1, p.dwMjCardNo, p.szGroupInfo FROM RecordItemTable AS r "
            "LEFT JOIN persons.PersonItemTable AS p ON p.dwID = (SELECT q.dwID FROM persons.PersonItemTable AS q WHERE "
            "q.dwCustomizeID = r.dwCustomizeID ORDER BY q.dwbDelete, q.dwID DESC LIMIT 1) WHERE r.dwUserType = 0 AND "
            "r.dwbExistPic = 1 AND r.dwbDelete = 0 ORDER BY r.createTimeNO DESC, r.dwID DESC LIMIT ?1");
        EachRow(db, sql, rows, [&](sqlite3_stmt* st) {
            _stRecordItem r{};
            _stPersonExtraItem x{};
            r.stCreateTime = DateTimeOf(st, 0);
            r.fSimilarity1 = float(sqlite3_column_double(st, 1));
            r.fSimilarity2 = float(sqlite3_column_double(st, 2));
            r.dwStatus = sqlite3_column_int(st, 3);
            r.dwVerfyType = sqlite3_column_int(st, 4);
            r.dwTemperature = sqlite3_column_int(st, 5);
            _stPersonItem& p = r.stPersonItem;
            p.dwPersonType = sqlite3_column_int(st, 6);
            CopyText(st, 7, p.szName, sizeof p.szName);
            p.dwGender = sqlite3_column_int(st, 8);
            CopyText(st, 9, p.szIDCard, sizeof p.szIDCard);
            CopyText(st, 10, p.szTelNum1, sizeof p.szTelNum1);
            p.dwMjCardNo = uint32_t(sqlite3_column_int64(st, 11));
            CopyText(st, 12, x.szGroupInfo, sizeof x.szGroupInfo);
            append(personnel::RecordExportCells(EXPORT_RECORDS, r, x, "", false, "", ""));
        });
    });
}

// The baseline of the pictures: each person's picture read and written to its own file.
void PictureBaseline(const std::string& folder, int persons)
{
    std::filesystem::create_directories(folder);
    bare::Pictures pictures(plat::ProgramPath("Data/Picture/User"));
    for (int i = 1; i <= persons; ++i) {
        const std::string picture = pictures.Read("1_0");
        FILE* f = std::fopen((folder + "/Person " + std::to_string(i) + "_" + std::to_string(i) + ".jpg").c_str(), "wb");
        if (!f) continue;
        std::fwrite(picture.data(), 1, picture.size(), f);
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
