// The export through its controller (CExportControl::Export: the search read in chunks, the rows
// rendered and written, pictures beside the workbook), in three cases:
//   staff      10 000 staff without pictures;
//   records    65 535 pass records without pictures (one full sheet), with the growth of the process's
//              peak memory while it runs;
//   pictures   10 000 staff with a 100 KB picture each.
// Baseline, in the same run: the work an export cannot avoid, at its best, with no code of the project's
// but the workbook writer (writing the format is work an export cannot avoid): the same rows read by one
// hand-written statement on a raw connection to the same file, opened once and kept open, stepped over
// the whole list (no row kept; the records joined to their current persons in the attached person file),
// each row's fields formatted by hand into the same cells (the same header and word texts, the English
// ones this run sets, written out in this file), written through the same writer in a bare loop; the
// two workbooks are then compared byte for byte (for "pictures": the same picture read with pread from
// the blob file kept open and written to a file of its own for each person, the workbook left out). The
// ratio is what the export adds to that floor. Rounds alternate; prints min and median of each side and
// the ratios of the mins and of the medians.
// Usage: bench_export [persons] [runs]   (default 10000 5)
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "personnel/core/ExportControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "platform/excel/Xls.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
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

// The baseline's texts: the header and word texts the export writes in English (the language set
// below), written out by hand.
const std::vector<xls::Column> kStaffColumns = {
    {"List type", xls::ColumnType::Text}, {"Name", xls::ColumnType::Text}, {"Gender", xls::ColumnType::Text},
    {"Nationality", xls::ColumnType::Text}, {"Type of certificate", xls::ColumnType::Text},
    {"ID card number", xls::ColumnType::Text}, {"Birthday", xls::ColumnType::Date},
    {"Telephone number", xls::ColumnType::Text}, {"Native place", xls::ColumnType::Text},
    {"Address", xls::ColumnType::Text}, {"Department", xls::ColumnType::Text},
    {"Access card number generation method", xls::ColumnType::Int}, {"Access card number", xls::ColumnType::Int},
    {"Customize ID", xls::ColumnType::Text}, {"Image path", xls::ColumnType::Text}};
const std::vector<xls::Column> kRecordColumns = {
    {"List type", xls::ColumnType::Text}, {"Name", xls::ColumnType::Text}, {"Gender", xls::ColumnType::Text},
    {"ID number", xls::ColumnType::Text}, {"Telephone number", xls::ColumnType::Text},
    {"Access card number", xls::ColumnType::Int}, {"Department", xls::ColumnType::Text},
    {"Pass time", xls::ColumnType::Text}, {"Similarity", xls::ColumnType::Text},
    {"Verification", xls::ColumnType::Text}, {"Gate card number", xls::ColumnType::Int},
    {"Terminal IP", xls::ColumnType::Text}, {"Door", xls::ColumnType::Text}, {"Temperature", xls::ColumnType::Text},
    {"Snapshot picture", xls::ColumnType::Text}, {"Registered picture", xls::ColumnType::Text}};
const char* const kNations[] = {
    "Han", "Mongol", "Hui", "Tibetan", "Uighur", "Miao", "Yi", "Zhuang", "Buyi", "Korean", "Manchu", "Dong", "Yao",
    "Bai", "Tujia", "Hani", "Kazakh", "Dai", "Li", "Lisu", "Wa", "She", "Gaoshan", "Lahu", "Shui", "Dongxiang", "Naxi",
    "Jingpo", "Kirghiz", "Du", "Daur", "Mulam", "Qiang", "Blang", "Salar", "Maonan", "Gelao", "Xibe", "Achang", "Pumi",
    "Tajik", "Nu", "Uzbek", "Russian", "Evenki", "De'ang", "Bonan", "Yugur", "Gin", "Tatar", "Drung", "Oroqin",
    "Hezhen", "Menba", "Lhoba", "Jino", "Other"};
constexpr int kNationCount = int(sizeof kNations / sizeof kNations[0]);

// The text of a door-opening mode code (a base mode, 256 or 512); empty when it has none.
const char* ModeText(int code)
{
    switch (code) {
    case 1: return "Face list";
    case 2: return "ID card";
    case 3: return "ID card + face list";
    case 4: return "ID card or face list";
    case 5: return "Password";
    case 6: return "Card swipe";
    case 7: return "Opened by app";
    case 8: return "QR code";
    case 9: return "QR code + face list";
    case 10: return "QR code or face list";
    case 11: return "QR code, face list or ID card";
    case 21: return "RF card";
    case 22: return "RF card + face list";
    case 24: return "Wiegand number";
    case 25: return "Wiegand + face list";
    case 26: return "Wiegand or face list";
    case 256: return "Mask";
    case 512: return "Temperature";
    default: return "";
    }
}

// A record's verification cell: a base mode, or Mask (256) and/or Temperature (512) joined to one.
std::string VerifyCell(int code)
{
    if (code <= 0) return {};
    if (code <= 256 || code == 512) return ModeText(code);
    const int flags = code & ~0xFF, base = code & 0xFF;
    if (flags > 768) return {};
    if (flags == 768 && base == 0) return "Mask+Temperature";
    switch (base) {
    case 1: case 2: case 3: case 4: case 21: case 22: case 24: case 25: case 26: break;
    default: return {};
    }
    return std::string(flags == 768 ? "Mask+Temperature" : ModeText(flags)) + "+" + ModeText(base);
}

// Column c of the current row as a cell: its text, a number, a date "YYYY/MM/DD" or a date and time
// "YYYY/MM/DD hh:mm:ss" (from the file's "YYYY-MM-DD[ hh:mm:ss]").
void TextCell(sqlite3_stmt* st, int c, std::string& cell)
{
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    cell.assign(t ? t : "", t ? size_t(sqlite3_column_bytes(st, c)) : 0);
}
void UnsignedCell(sqlite3_stmt* st, int c, std::string& cell) { cell = std::to_string(uint32_t(sqlite3_column_int64(st, c))); }
void DateCell(sqlite3_stmt* st, int c, std::string& cell, bool time)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (t) std::sscanf(t, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    char text[48];
    if (time) std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    else std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, mo, d);
    cell = text;
}
// "Male" for 0, "Female" for 1, else empty.
const char* GenderText(int g) { return g == 0 ? "Male" : g == 1 ? "Female" : ""; }

// Steps a hand-written statement over the first `rows` rows of its list, each row's cells into one
// vector kept for all rows and handed to the writer.
template <class Cells>
void EachRow(bare::Db& db, const char* sql, int rows, xls::Writer& w, size_t columns, Cells cellsOf)
{
    std::vector<std::string> cells(columns);
    sqlite3_stmt* st = db.Stmt(sql);
    sqlite3_bind_int(st, 1, rows);
    while (sqlite3_step(st) == SQLITE_ROW) {
        cellsOf(st, cells);
        w.appendRow(cells);
    }
    sqlite3_reset(st);
}

// The staff read by one hand-written statement stepped over the list (no row kept), into the cells.
void PersonBaseline(bare::Db& db, const std::string& path, int rows)
{
    xls::Writer w;
    w.create(path);
    w.addSheet("Sheet1", kStaffColumns);
    const char* sql =
        "SELECT dwPersonType, szName, dwGender, dwNation, dwCardType, szIDCard, stBirthday, szTelNum1, szNative, "
        "szAddress, szGroupInfo, dwMjCardFrom, dwMjCardNo, dwCustomizeID FROM PersonItemTable WHERE bUserValidList = 0 "
        "AND dwbDelete = 0 ORDER BY dwID LIMIT ?1";
    EachRow(db, sql, rows, w, kStaffColumns.size(), [](sqlite3_stmt* st, std::vector<std::string>& cells) {
        cells[0] = sqlite3_column_int(st, 0) == 1 ? "Black list" : "White list";
        TextCell(st, 1, cells[1]);
        cells[2] = GenderText(sqlite3_column_int(st, 2));
        const int nation = sqlite3_column_int(st, 3);
        cells[3] = nation >= 1 && nation <= kNationCount ? kNations[nation - 1] : "";
        cells[4] = sqlite3_column_int(st, 4) == 0 ? "ID card" : "";
        TextCell(st, 5, cells[5]);
        DateCell(st, 6, cells[6], false);
        for (int c = 7; c <= 10; ++c) TextCell(st, c, cells[size_t(c)]);
        cells[11] = std::to_string(sqlite3_column_int(st, 11));
        UnsignedCell(st, 12, cells[12]);
        UnsignedCell(st, 13, cells[13]);
        cells[14].clear();  // no picture written
    });
    w.close();
}

// The records newest first with each one's current person (the person file attached to the
// connection), by one hand-written statement stepped over the list, into the cells.
void RecordBaseline(bare::Db& db, const std::string& path, int rows)
{
    xls::Writer w;
    w.create(path);
    w.addSheet("Sheet1", kRecordColumns);
    const char* sql =
        "SELECT p.dwPersonType, p.szName, p.dwGender, p.szIDCard, p.szTelNum1, p.dwMjCardNo, p.szGroupInfo, "
        "r.stCreateTime, r.fSimilarity1, r.fSimilarity2, r.dwVerfyType, r.dwStatus FROM RecordItemTable AS r "
        "LEFT JOIN persons.PersonItemTable AS p ON p.dwID = (SELECT q.dwID FROM persons.PersonItemTable AS q WHERE "
        "q.dwCustomizeID = r.dwCustomizeID ORDER BY q.dwbDelete, q.dwID DESC LIMIT 1) WHERE r.dwUserType = 0 AND "
        "r.dwbExistPic = 1 AND r.dwbDelete = 0 ORDER BY r.createTimeNO DESC, r.dwID DESC LIMIT ?1";
    EachRow(db, sql, rows, w, kRecordColumns.size(), [](sqlite3_stmt* st, std::vector<std::string>& cells) {
        const int type = sqlite3_column_int(st, 0);
        cells[0] = type == 0 ? "White list" : type == 1 ? "Black list" : "";
        TextCell(st, 1, cells[1]);
        cells[2] = GenderText(sqlite3_column_int(st, 2));
        TextCell(st, 3, cells[3]);
        TextCell(st, 4, cells[4]);
        UnsignedCell(st, 5, cells[5]);
        TextCell(st, 6, cells[6]);
        DateCell(st, 7, cells[7], true);
        char similarity[64];
        const float s1 = float(sqlite3_column_double(st, 8)), s2 = float(sqlite3_column_double(st, 9));
        std::snprintf(similarity, sizeof similarity, "%0.1f", double(std::max(s1, s2)));
        cells[8] = similarity;
        cells[9] = VerifyCell(sqlite3_column_int(st, 10));
        cells[10] = cells[5];  // the gate card number is the access card number
        cells[11].clear();     // no terminal is linked in this run: no terminal's address
        const int status = sqlite3_column_int(st, 11);
        cells[12] = status == 1 ? "Opened" : status == 2 ? "Refused" : "";
        cells[13].clear();  // temperatures off
        cells[14].clear(), cells[15].clear();  // no pictures written
    });
    w.close();
}

// The baseline of the pictures: each person's picture read and written to its own file.
void PictureBaseline(bare::Pictures& pictures, const std::string& folder, int persons)
{
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= persons; ++i) {
        const std::string picture = pictures.Read("1_0");
        FILE* f = std::fopen((folder + "/Person " + std::to_string(i) + "_" + std::to_string(i) + ".jpg").c_str(), "wb");
        if (!f) continue;
        std::fwrite(picture.data(), 1, picture.size(), f);
        std::fclose(f);
    }
}

// Whether two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    const std::string ta((std::istreambuf_iterator<char>(fa)), {}), tb((std::istreambuf_iterator<char>(fb)), {});
    return fa && fb && !ta.empty() && ta == tb;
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
    // The baseline's connections and picture file, opened once and kept open.
    bare::Db personFile(data + "PersonItemEx.db"), recordFile(data + "RecordItemEx.db");
    sqlite3_stmt* attach = recordFile.Stmt("ATTACH DATABASE ?1 AS persons");
    const std::string personPath = data + "PersonItemEx.db";
    sqlite3_bind_text(attach, 1, personPath.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(attach) != SQLITE_DONE) return 1;
    sqlite3_reset(attach);
    bare::Pictures pictures(data + "Picture/User");

    std::vector<double> e, b;
    for (int i = 0; i < runs; ++i) {
        control->SetExport(EXPORT_STAFF, out + "/staff.xls", 0, persons);
        e.push_back(Ms([&] { control->Export(); }));
        b.push_back(Ms([&] { PersonBaseline(personFile, out + "/staff-base.xls", persons); }));
    }
    if (!SameBytes(out + "/staff.xls", out + "/staff-base.xls"))
        std::fprintf(stderr, "staff: the baseline's workbook is not the export's\n");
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
        b.push_back(Ms([&] { RecordBaseline(recordFile, out + "/records-base.xls", records); }));
    }
    if (!SameBytes(out + "/records.xls", out + "/records-base.xls"))
        std::fprintf(stderr, "records: the baseline's workbook is not the export's\n");
    Report("records", e, b, 10000, "pass records");

    e.clear(), b.clear();
    for (int i = 0; i < std::max(1, runs / 2); ++i) {
        std::filesystem::remove_all(out + "/Picture");
        std::filesystem::remove_all(out + "/base");
        control->SetExport(EXPORT_STAFF, out + "/staff-pictures.xls", 1, persons);
        e.push_back(Ms([&] { control->Export(); }));
        // What its staging folder held goes on a worker after it: gone before the next run.
        plat::WaitWorkers(600000);
        b.push_back(Ms([&] { PictureBaseline(pictures, out + "/base", persons); }));
    }
    Report("pictures", e, b);
    Store()->CloseDataBase();
    return 0;
}
