// The export controller over the platform's store: the cells of each kind, the workbooks read back
// through FreeXL and python3-xlrd (text, number and date cells, exact card numbers, an invalid
// birthday as an empty cell), the ticked persons only, the pictures beside the workbook (names made
// safe, one registered picture per person, a picture that cannot be read), records going on in
// Sheet2, the log lines, and the failures that leave an old file as it was (the program's close among
// them); the staging folder of the pictures after a kill and after the program's stop, and the databases' reserve on their disk. Leaves a staff list, a visitor list and a pass-record workbook with their pictures under
// build/samples/personnel-export-*/.
#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include "common/ChildTest.h"
#include "common/FileSizeLimit.h"
#include "common/Wait.h"
#include "platform/win/DiskReserve.h"
#include "platform/win/Workers.h"
#include "tests/personnel/ExportFixture.h"

using namespace exporttest;

namespace {

class ExportControl : public ExportFixture {
protected:
    // A person as the export gets it: texts in ANSI.
    static _stPersonItem PersonOf(const Someone& s)
    {
        _stPersonExtraItem x;
        _stPersonItem p = MakePerson(s, x);
        CRedundance::PersonFromUTF8(p, x);
        return p;
    }
};

std::vector<std::string> Names(const std::vector<personnel::ExportColumn>& columns)
{
    std::vector<std::string> out;
    for (const personnel::ExportColumn& c : columns) out.push_back(ToUtf8(GetLangText(c.name)));
    return out;
}

}  // namespace

TEST_F(ExportControl, CellsFollowTheTablesOfTheirKind)
{
    EXPECT_EQ(personnel::ExportColumns(EXPORT_STAFF).size(), 15u);
    EXPECT_EQ(personnel::ExportColumns(EXPORT_VISITORS).size(), 19u);
    EXPECT_EQ(personnel::ExportColumns(EXPORT_RECORDS).size(), 16u);
    EXPECT_EQ(personnel::ExportColumns(EXPORT_VISITOR_RECORDS).size(), 15u);
    const std::vector<std::string> records = Names(personnel::ExportColumns(EXPORT_RECORDS));
    std::vector<std::string> visitorRecords = records;
    visitorRecords.erase(visitorRecords.begin() + 6);  // no "Department"
    EXPECT_EQ(records[6], "Department");
    EXPECT_EQ(Names(personnel::ExportColumns(EXPORT_VISITOR_RECORDS)), visitorRecords);

    // Persons: (kind, person) -> the cells that differ from case to case.
    _stPersonExtraItem extra{};
    CopyToField(extra.szGroupInfo, sizeof extra.szGroupInfo, ToAnsi("研发部"));
    CopyToField(extra.szOwnerName, sizeof extra.szOwnerName, "Zhang Wei");
    struct PersonCase {
        const char* what;
        int kind;
        Someone who;
        std::vector<std::pair<int, std::string>> cells;  // column -> text
    } persons[] = {
        {"nation 1, a man, white list", EXPORT_STAFF, {.name = "李四", .nation = 1, .card = 4294967295u, .id = 7},
         {{0, "White list"}, {1, "李四"}, {2, "Male"}, {3, "Han"}, {4, "ID card"}, {6, "1990/05/13"}, {10, "研发部"},
          {12, "4294967295"}, {13, "7"}, {14, "pic.jpg"}}},
        {"nation 0, gender 2, black list", EXPORT_STAFF, {.gender = 2, .nation = 0, .personType = 1},
         {{0, "Black list"}, {2, ""}, {3, ""}}},
        {"nation 58, a woman", EXPORT_STAFF, {.gender = 1, .nation = 58}, {{2, "Female"}, {3, ""}}},
        {"nation 57", EXPORT_STAFF, {.nation = 57}, {{3, "Other"}}},
        {"a visitor with a window", EXPORT_VISITORS,
         {.kind = 1, .card = 12, .begin = DT(2024, 5, 1, 8), .end = DT(2024, 5, 31, 18)},
         {{10, "1"}, {11, "2024/05/01 08:00:00"}, {12, "2024/05/31 18:00:00"}, {15, "12"}, {16, "Zhang Wei"}}},
        {"a count-limited visitor", EXPORT_VISITORS,
         {.kind = 3, .begin = DT(2024, 5, 1, 8), .end = DT(2024, 5, 31, 18), .effect = 5},
         {{10, "3"}, {11, ""}, {12, ""}, {13, "5"}}},
    };
    for (const PersonCase& c : persons) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> cells = personnel::PersonExportCells(c.kind, PersonOf(c.who), extra, "pic.jpg");
        ASSERT_EQ(cells.size(), personnel::ExportColumns(c.kind).size());
        for (const auto& [column, text] : c.cells) EXPECT_EQ(cells[size_t(column)], text) << "column " << column;
    }

    // Pass records: the door-opening mode, the temperature with checking on and off, list type, door.
    struct RecordCase {
        const char* what;
        int verify, temperature, status, personType;
        bool temperatureOn;
        std::string mode, shown, door, list;
    } records3[] = {
        {"a base mode", 1, 36500, 1, 0, true, "Face list", "36.5°C", "Opened", "White list"},
        {"mask and a base mode", 257, 36510, 2, 1, true, "Mask+Face list", "36.5°C", "Refused", "Black list"},
        {"mask, temperature and a card", 768 + 21, 98611, 3, 2, true, "Mask+Temperature+RF card", "98.6°F", "", ""},
        {"mask and temperature", 768, 0, 1, 0, true, "Mask+Temperature", "", "Opened", "White list"},
        {"a base that does not combine", 261, 36500, 1, 0, false, "", "", "Opened", "White list"},
        {"no such mode", 12, 36500, 1, 0, false, "", "", "Opened", "White list"},
        {"beyond the flags", 1024 + 1, 36500, 1, 0, false, "", "", "Opened", "White list"},
    };
    for (const RecordCase& c : records3) {
        SCOPED_TRACE(c.what);
        _stRecordItem r{};
        r.stCreateTime = DT(2024, 5, 2, 9, 3, 7);
        r.fSimilarity1 = 0.9312f;
        r.fSimilarity2 = 0.875f;
        r.dwVerfyType = c.verify;
        r.dwTemperature = c.temperature;
        r.dwStatus = c.status;
        r.stPersonItem.dwPersonType = c.personType;
        r.stPersonItem.dwMjCardNo = 3000000000u;
        const std::vector<std::string> cells =
            personnel::RecordExportCells(EXPORT_RECORDS, r, extra, "127.0.0.12", c.temperatureOn, "s.jpg", "r.jpg");
        ASSERT_EQ(cells.size(), 16u);
        EXPECT_EQ(cells[0], c.list);
        EXPECT_EQ(cells[5], "3000000000");
        EXPECT_EQ(cells[7], "2024/05/02 09:03:07");
        EXPECT_EQ(cells[8], "0.9");  // the larger similarity
        EXPECT_EQ(cells[9], c.mode);
        EXPECT_EQ(cells[10], "3000000000");
        EXPECT_EQ(cells[11], "127.0.0.12");
        EXPECT_EQ(cells[12], c.door);
        EXPECT_EQ(cells[13], c.shown);
        EXPECT_EQ(cells[14], "s.jpg");
        EXPECT_EQ(cells[15], "r.jpg");
    }
}

TEST_F(ExportControl, PictureNamesAreSafeFileNames)
{
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"张三", "张三_5.jpg"},
        {"../../etc/passwd", ".._.._etc_passwd_5.jpg"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i_5.jpg"},
        {"tab\there", "tab_here_5.jpg"},
        {"O'Brien", "O'Brien_5.jpg"},
    };
    for (const Case& c : cases) {
        _stPersonItem p{};
        CopyToField(p.szName, sizeof p.szName, ToAnsi(c.name));
        p.dwCustomizeID = 5;
        EXPECT_EQ(personnel::RegisteredPictureName(p), c.file) << c.name;
    }
    _stRecordItem r{};
    CopyToField(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "a/b");
    r.stPersonItem.dwCustomizeID = 9;
    r.stCreateTime = DT(2024, 5, 2, 9, 3, 7);
    EXPECT_EQ(personnel::SnapPictureName(r), "20240502090307a_b9Snap.jpg");
}

TEST_F(ExportControl, StaffListReadsBackThroughBothReaders)
{
    const Someone staff[] = {
        {.name = "张三", .group = "研发部", .card = 4294967295u, .face = Face("Zhang San")},
        {.name = "O'Brien", .gender = 1, .nation = 0, .birthday = {0, 0, 0}, .group = "R&D", .card = 0,
         .face = Face("O'Brien")},
        {.name = "x/../y", .birthday = {1990, 2, 30}, .group = "R&D", .face = Face("xy")},
    };
    std::vector<uint32_t> ids;
    for (const Someone& s : staff) ids.push_back(Add(s));
    const std::string path = SamplePath("staff");
    const int before = LogLines(LOG_LIST_EXPORT);

    ASSERT_EQ(Run(EXPORT_STAFF, path, 1, 3), EXPORT_FINISHED);
    EXPECT_EQ(LogLines(LOG_LIST_EXPORT), before + 1);
    EXPECT_EQ(SheetNames(path), std::vector<std::string>{"Sheet1"});
    const Sheet sheet = Read(path);
    ASSERT_EQ(sheet.size(), 4u);
    EXPECT_EQ(sheet[0], Names(personnel::ExportColumns(EXPORT_STAFF)));
    const std::string id0 = std::to_string(ids[0]), id1 = std::to_string(ids[1]), id2 = std::to_string(ids[2]);
    EXPECT_EQ(sheet[1], (std::vector<std::string>{"White list", "张三", "Male", "Han", "ID card", "110101199005130011",
                                                  "1990-05-13", "13800000001", "", "", "研发部", "2", "4294967295", id0,
                                                  "张三_" + id0 + ".jpg"}));
    // No birthday, or one that is no date: an empty cell, the row kept.
    EXPECT_EQ(sheet[2][1], "O'Brien");
    EXPECT_EQ(sheet[2][6], "");
    EXPECT_EQ(sheet[2][3], "");
    EXPECT_EQ(sheet[3][6], "");
    EXPECT_EQ(sheet[3][14], "x_.._y_" + id2 + ".jpg");

    // The pictures beside the workbook, byte for byte, under names that stay in the folder.
    const std::filesystem::path pictures = std::filesystem::path(path).parent_path() / "Picture";
    EXPECT_EQ(exceltest::FolderEntries(pictures.string()),
              (std::vector<std::string>{"O'Brien_" + id1 + ".jpg", "x_.._y_" + id2 + ".jpg", "张三_" + id0 + ".jpg"}));
    EXPECT_EQ(ReadFile((pictures / ("张三_" + id0 + ".jpg")).string()), staff[0].face);

    // The independent reader: texts, an exact number, a date cell, empty cells left out.
    EXPECT_XLRD_DUMP(path, "1-2",
                     "sheet Sheet1 4x15\n"
                     "1 0 t White list\n1 1 t 张三\n1 2 t Male\n1 3 t Han\n1 4 t ID card\n1 5 t 110101199005130011\n"
                     "1 6 d 1990-05-13\n1 7 t 13800000001\n1 10 t 研发部\n1 11 n 2\n1 12 n 4294967295\n1 13 t " +
                         id0 + "\n1 14 t 张三_" + id0 +
                         ".jpg\n"
                         "2 0 t White list\n2 1 t O'Brien\n2 2 t Female\n2 4 t ID card\n2 5 t 110101199005130011\n"
                         "2 7 t 13800000001\n2 10 t R&D\n2 11 n 2\n2 12 n 0\n2 13 t " +
                         id1 + "\n2 14 t O'Brien_" + id1 + ".jpg\n");    ExpectReadersAgree(path, EXPORT_STAFF);
}

TEST_F(ExportControl, OnlyTheTickedPersonsWhenSomeAreTicked)
{
    for (const char* name : {"Ana", "Bo", "Cy"}) Add({.name = name, .group = "Sales"});
    Staff()->StartSearch(5);
    Staff()->WaitIdle();
    ASSERT_EQ(Staff()->GetItemCount(), 3);
    ASSERT_EQ(Staff()->SelectItem(1), 1);  // Bo
    const std::string path = out + "/ticked.xls";
    ASSERT_EQ(Run(EXPORT_STAFF, path, 0, Staff()->GetItemCount()), EXPORT_FINISHED);
    const Sheet sheet = Read(path);
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[1][1], "Bo");
    EXPECT_EQ(sheet[1][14], "");  // no pictures asked for
    EXPECT_FALSE(std::filesystem::exists(out + "/Picture"));

    // Nothing ticked: the whole search, as far as the count the page showed.
    Staff()->ClearSelection();
    ASSERT_EQ(Run(EXPORT_STAFF, path, 0, 2), EXPORT_FINISHED);
    EXPECT_EQ(Read(path).size(), 3u);    ExpectReadersAgree(path, EXPORT_STAFF);
}

TEST_F(ExportControl, VisitorList)
{
    const uint32_t hu = Add({.name = "Visitor Hu", .kind = 1, .owner = "Zhang Wei", .begin = DT(2024, 5, 1, 8), .end = DT(2024, 5, 31, 18),
         .face = Face("Hu")});
    Add({.name = "Visitor Lin", .kind = 3, .gender = 1, .owner = "Li Na", .card = 3000000001u, .effect = 5});
    Add({.name = "Staff Wu"});
    const std::string path = SamplePath("visitors");
    ASSERT_EQ(Run(EXPORT_VISITORS, path, 1, 2), EXPORT_FINISHED);
    const Sheet sheet = Read(path);
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[0], Names(personnel::ExportColumns(EXPORT_VISITORS)));
    EXPECT_EQ(std::vector<std::string>(sheet[1].begin() + 10, sheet[1].begin() + 17),
              (std::vector<std::string>{"1", "2024/05/01 08:00:00", "2024/05/31 18:00:00", "0", "2", "0", "Zhang Wei"}));
    EXPECT_EQ(std::vector<std::string>(sheet[2].begin() + 10, sheet[2].begin() + 17),
              (std::vector<std::string>{"3", "", "", "5", "2", "3000000001", "Li Na"}));
    EXPECT_EQ(sheet[1][18], "Visitor Hu_" + std::to_string(hu) + ".jpg");
    EXPECT_EQ(sheet[2][18], "");  // Visitor Lin has no picture: no file, no name
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path).parent_path() / "Picture" / sheet[1][18]));    ExpectReadersAgree(path, EXPORT_VISITORS);
}

TEST_F(ExportControl, PassRecordsWithTheirPictures)
{
    Terminal(3, "127.0.0.13");
    const Someone ana{.name = "Ana", .group = "R&D", .card = 4000000000u, .face = Face("Ana")};
    const Someone visitor{.name = "Visitor Ye", .kind = 1, .owner = "Ana", .face = Face("Ye")};
    const uint32_t a = Add(ana), v = Add(visitor);
    Pass(ana, a, DT(2024, 5, 2, 8, 30, 1), 3, Face("snap 1"), 257, 36510);
    Pass(ana, a, DT(2024, 5, 2, 17, 45, 9), 4, Face("snap 2"), 1, 36500);  // terminal 4 is not known
    Pass(visitor, v, DT(2024, 5, 2, 10, 0, 0), 3, Face("snap v"));
    const std::string path = SamplePath("pass-records");
    const std::filesystem::path pictures = std::filesystem::path(path).parent_path() / "Picture";
    const int before = LogLines(LOG_RECORD_EXPORT);

    ASSERT_EQ(RunRecords(EXPORT_RECORDS, path, 1, 2, true), EXPORT_FINISHED);
    EXPECT_EQ(LogLines(LOG_RECORD_EXPORT), before + 1);
    const Sheet sheet = Read(path);
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[0], Names(personnel::ExportColumns(EXPORT_RECORDS)));
    const std::string id = std::to_string(a);
    // Newest first.
    EXPECT_EQ(sheet[1], (std::vector<std::string>{"White list", "Ana", "Male", "110101199005130011", "13800000001",
                                                  "4000000000", "R&D", "2024/05/02 17:45:09", "1.0", "Face list",
                                                  "4000000000", "", "Opened", "36.5°C",
                                                  "20240502174509Ana" + id + "Snap.jpg", "Ana_" + id + ".jpg"}));
    EXPECT_EQ(sheet[2][9], "Mask+Face list");
    EXPECT_EQ(sheet[2][11], "127.0.0.13");
    // Two passes of one person: one registered picture, two snapshots.
    EXPECT_EQ(exceltest::FolderEntries(pictures.string()),
              (std::vector<std::string>{"20240502083001Ana" + id + "Snap.jpg", "20240502174509Ana" + id + "Snap.jpg",
                                        "Ana_" + id + ".jpg"}));
    EXPECT_EQ(ReadFile((pictures / ("Ana_" + id + ".jpg")).string()), ana.face);
    EXPECT_EQ(ReadFile((pictures / ("20240502083001Ana" + id + "Snap.jpg")).string()), Face("snap 1"));
    ExpectReadersAgree(path, EXPORT_RECORDS);

    // The visitor records: no department column; temperature checking off leaves it empty.
    const std::string visitors = out + "/visitor-records.xls";
    ASSERT_EQ(RunRecords(EXPORT_VISITOR_RECORDS, visitors, 0, 5), EXPORT_FINISHED);
    const Sheet vs = Read(visitors);
    ASSERT_EQ(vs.size(), 2u);
    EXPECT_EQ(vs[1][1], "Visitor Ye");
    EXPECT_EQ(vs[1][6], "2024/05/02 10:00:00");
    EXPECT_EQ(vs[1][12], "");
    EXPECT_EQ(vs[1][13], "");    ExpectReadersAgree(visitors, EXPORT_VISITOR_RECORDS);
}

TEST_F(ExportControl, APictureThatCannotBeReadLeavesItsCellEmptyAndIsCounted)
{
    const uint32_t a = Add({.name = "Ana", .face = Face("Ana")});
    const uint32_t b = Add({.name = "Bo", .face = Face("Bo")});
    // Bo's picture reference points past the end of its blob file.
    store::Db raw;
    ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
    store::Stmt bad = raw.PrepareOnce("UPDATE PersonItemTable SET szPicPath = '1_99999999' WHERE dwCustomizeID = ?1");
    bad.Bind(1, int64_t(b));
    ASSERT_TRUE(bad.Run());
    bad = store::Stmt();
    const std::string path = out + "/staff.xls";
    ASSERT_EQ(Run(EXPORT_STAFF, path, 1, 2), EXPORT_PICTURES_MISSING);
    EXPECT_EQ(Export()->LastOutcome().picturesMissing, 1u);
    EXPECT_EQ(Export()->LastOutcome().rows, 2u);
    const Sheet sheet = Read(path);
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[1][14], "Ana_" + std::to_string(a) + ".jpg");
    EXPECT_EQ(sheet[2][1], "Bo");
    EXPECT_EQ(sheet[2][14], "");
    EXPECT_EQ(exceltest::FolderEntries(out + "/Picture"), std::vector<std::string>{"Ana_" + std::to_string(a) + ".jpg"});    ExpectReadersAgree(path, EXPORT_STAFF);
}

TEST_F(ExportControl, RecordsBeyondASheetGoOnInSheet2)
{
    const Someone ana{.name = "Ana"};
    const uint32_t a = Add(ana);
    // 65,537 passes written straight into the table, one second apart.
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_RECORDITEM)), 0);
        ASSERT_TRUE(raw.Exec("BEGIN"));
        store::Stmt fill = raw.PrepareOnce(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 65536) "
            "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, fSimilarity1, fSimilarity2, "
            "dwStatus, dwVerfyType, dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, dwCustomizeID, dwbExistPic, "
            "dwChn, szGroupInfo) SELECT 'Ana', 3, strftime('%Y-%m-%d %H:%M:%S', 1714550400 + i, 'unixepoch'), "
            "1000000 + i, 0.9, 0.8, 1, 1, 0, '', '', '', '', ?1, 1, 0, '' FROM n");
        fill.Bind(1, int64_t(a));
        ASSERT_TRUE(fill.Run());
        fill = store::Stmt();
        ASSERT_TRUE(raw.Exec("COMMIT"));
    }
    const std::string path = out + "/many.xls";
    ASSERT_EQ(RunRecords(EXPORT_RECORDS, path, 0, 65537), EXPORT_FINISHED);
    EXPECT_EQ(Export()->LastOutcome().rows, 65537u);
    EXPECT_EQ(Export()->LastOutcome().sheets, 2u);
    EXPECT_EQ(SheetNames(path), (std::vector<std::string>{"Sheet1", "Sheet2"}));
    xls::Reader reader;
    ASSERT_EQ(reader.open(path), xls::ReadStatus::Ok);
    ASSERT_TRUE(reader.findSheet("Sheet1"));
    EXPECT_EQ(reader.rows(), 65536u);
    EXPECT_EQ(reader.text(1, 7), "2024/05/02 02:12:16");  // the newest first
    ASSERT_TRUE(reader.findSheet("Sheet2"));
    EXPECT_EQ(reader.rows(), 3u);  // its own header and the last two, the oldest last
    EXPECT_EQ(reader.text(0, 1), "Name");
    EXPECT_EQ(reader.text(1, 7), "2024/05/01 08:00:01");
    EXPECT_EQ(reader.text(2, 7), "2024/05/01 08:00:00");
    // The independent reader: both sheets, the last row of the first.
    EXPECT_XLRD_DUMP(path, "65535",
                     "sheet Sheet1 65536x16\n"
                     "65535 0 t White list\n65535 1 t Ana\n65535 2 t Male\n65535 3 t 110101199005130011\n"
                     "65535 4 t 13800000001\n65535 5 n 0\n65535 7 t 2024/05/01 08:00:02\n65535 8 t 0.9\n"
                     "65535 9 t Face list\n65535 10 n 0\n65535 12 t Opened\n"
                     "sheet Sheet2 3x16\n");
}

TEST_F(ExportControl, FailuresLeaveNoWorkbookAndAnOldOneAsItWas)
{
    Add({.name = "Ana"});
    auto lastLine = [this] {
        const std::vector<std::string> lines = PersonnelFixture::LogLines(LOG_LIST_EXPORT);
        return lines.empty() ? std::string() : lines.back();
    };
    // A folder that does not exist: failed, and logged as failed.
    EXPECT_EQ(Run(EXPORT_STAFF, out + "/missing/staff.xls", 0, 1), EXPORT_FAILED);
    EXPECT_EQ(lastLine(), "0|1|List export:failed:the folder does not exist");
    // A folder that cannot be written, and a read-only file.
    const std::string locked = out + "/locked", readOnly = out + "/locked/kept.xls";
    std::filesystem::create_directories(locked);
    std::ofstream(readOnly) << "an older list";
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(Run(EXPORT_STAFF, readOnly, 1, 1), EXPORT_FAILED);
    EXPECT_EQ(lastLine(), "0|1|List export:failed:the file is read-only");
    ::chmod(locked.c_str(), 0500);
    if (::access(locked.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_EQ(Run(EXPORT_STAFF, locked + "/staff.xls", 1, 1), EXPORT_FAILED);
        EXPECT_EQ(lastLine(), "0|1|List export:failed:the file cannot be written in that folder");
    }
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(exceltest::FolderEntries(locked), std::vector<std::string>{"kept.xls"});
    EXPECT_EQ(ReadFile(readOnly), "an older list");
    std::filesystem::remove_all(locked);

    const std::string path = out + "/old.xls";
    { std::ofstream(path) << "the old workbook"; }
    // The program's close stops it between two rows: the old workbook stays.
    plat::RequestStop();
    const int stopped = Run(EXPORT_STAFF, path, 0, 1);
    plat::ResetStopForTests();
    EXPECT_EQ(stopped, EXPORT_FAILED);
    EXPECT_EQ(ReadFile(path), "the old workbook");
    EXPECT_EQ(lastLine(), "0|1|List export:stopped; nothing was written");
    // The search cannot be read half-way (the person table is gone): the old workbook stays.
    Db()->CloseDataBase();
    EXPECT_EQ(Run(EXPORT_STAFF, path, 0, 1), EXPORT_FAILED);
    EXPECT_EQ(ReadFile(path), "the old workbook");
    EXPECT_EQ(exceltest::FolderEntries(out), (std::vector<std::string>{"old.xls"}));
}

// A file-size limit stops the workbook after many pictures were written: none of them is left, the
// older workbook and the pictures an earlier export left beside it are as they were, and the log tells
// the failure with the folder.
TEST_F(ExportControl, AFailedExportLeavesNoneOfItsPictures)
{
    const std::string face = Face("Ana");
    FillWithAnasPicture(3000);  // Person 1 ... Person 3000, with Ana's picture
    std::filesystem::create_directories(out + "/Picture");
    std::ofstream(out + "/Picture/Person 1_1.jpg") << "an earlier export's";
    const std::string path = out + "/staff.xls";
    { std::ofstream(path) << "the older workbook"; }

    // No file may grow past 128 KB: the pictures fit, the workbook of 3001 rows does not.
    FileSizeLimit full(128 * 1024);
    ASSERT_TRUE(full.Set());
    const int result = Run(EXPORT_STAFF, path, 1, 3001);
    full.Lift();

    EXPECT_EQ(result, EXPORT_FAILED);
    EXPECT_EQ(exceltest::FolderEntries(out), (std::vector<std::string>{"Picture", "staff.xls"}));
    EXPECT_EQ(ReadFile(path), "the older workbook");
    EXPECT_EQ(exceltest::FolderEntries(out + "/Picture"), std::vector<std::string>{"Person 1_1.jpg"});
    EXPECT_EQ(ReadFile(out + "/Picture/Person 1_1.jpg"), "an earlier export's");
    std::vector<std::string> lines = PersonnelFixture::LogLines(LOG_LIST_EXPORT);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(NamesFolder(lines[0], "0|1|List export:failed:the file is too large (", out, ")")) << lines[0];

    // Complete, the export puts its pictures in place, the earlier one's among them replaced.
    ASSERT_EQ(Run(EXPORT_STAFF, path, 1, 3001), EXPORT_FINISHED);
    EXPECT_EQ(exceltest::FolderEntries(out), (std::vector<std::string>{"Picture", "staff.xls"}));
    EXPECT_EQ(exceltest::FolderEntries(out + "/Picture").size(), 3001u);
    EXPECT_TRUE(ReadFile(out + "/Picture/Person 1_1.jpg") == face);
    lines = PersonnelFixture::LogLines(LOG_LIST_EXPORT);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0|0|List export");
}

// ---- the staging folder and the disk the databases need --------------------------------------------------

namespace {

// The staging folders in a folder (hidden, ".Picture-export-..."), with the files each holds (in its
// folders too) and their bytes.
struct Staged {
    size_t files = 0;
    uint64_t bytes = 0;
};
std::map<std::string, Staged> StagingFolders(const std::string& folder)
{
    std::map<std::string, Staged> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".Picture-export-", 0) != 0) continue;
        Staged& staged = out[name];
        std::error_code inner;
        for (std::filesystem::recursive_directory_iterator f(it->path(), inner), fend; !inner && f != fend; f.increment(inner)) {
            std::error_code size;
            if (!f->is_regular_file(size)) continue;
            ++staged.files;
            staged.bytes += f->file_size(size);
        }
    }
    return out;
}

// The bytes of the files in the staging folders of a folder.
uint64_t StagedBytes(const std::string& folder)
{
    uint64_t bytes = 0;
    for (const auto& [name, staged] : StagingFolders(folder)) bytes += staged.bytes;
    return bytes;
}

constexpr int kKilledExportPersons = 3000;

}  // namespace

// The export that AKilledExportLeavesNothingTheNextStartDoesNotRemove kills: 3000 persons with their
// pictures; on the descriptor ORV_EXPORT_KILL_FD it writes its program folder.
TEST_F(ExportControl, DISABLED_ExportUntilKilled)
{
    const char* fd = std::getenv("ORV_EXPORT_KILL_FD");
    if (!fd) GTEST_SKIP();
    FillWithAnasPicture(kKilledExportPersons);
    const std::string line = dir.Path() + "\n";
    ASSERT_EQ(::write(std::atoi(fd), line.data(), line.size()), ssize_t(line.size()));
    Run(EXPORT_STAFF, out + "/staff.xls", 1, kKilledExportPersons + 1);
}

// A kill while the pictures wait beside the workbook (kill -9, as a power cut) leaves nothing that the
// next start does not remove: the hidden folder with its pictures goes at the start, and with it the
// record in Data/. (An export that ended before its kill shows nothing: it is run again, up to 5 times.)
TEST_F(ExportControl, AKilledExportLeavesNothingTheNextStartDoesNotRemove)
{
    bool killedWhileStaging = false;
    for (int attempt = 0; attempt < 5 && !killedWhileStaging; ++attempt) {
        ChildTest child("ExportControl.DISABLED_ExportUntilKilled", "ORV_EXPORT_KILL_FD");
        ASSERT_TRUE(child.Started());
        std::string folder;
        child.ReadUntil([&](const std::string& line) { return !(folder = line).empty(); }, 120);
        ASSERT_FALSE(folder.empty());
        const std::string childOut = folder + "/out";
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& [name, staged] : StagingFolders(childOut))
                if (staged.files > 0) return true;
            return std::filesystem::exists(childOut + "/staff.xls");
        }));
        EXPECT_TRUE(child.Kill());
        const std::map<std::string, Staged> left = StagingFolders(childOut);
        killedWhileStaging = !std::filesystem::exists(childOut + "/staff.xls") && !left.empty();
        if (killedWhileStaging) {
            // The next start in that program folder: its worker removes what the record names.
            plat::SetProgramFolder(folder);
            CExportControl::StartRemovingLeftStaging();
            EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
            plat::SetProgramFolder(dir.Path());
            EXPECT_EQ(exceltest::FolderEntries(childOut), std::vector<std::string>{}) << left.begin()->first;
            EXPECT_FALSE(std::filesystem::exists(folder + "/Data/export-staging"));
        }
        std::filesystem::remove_all(folder);
    }
    EXPECT_TRUE(killedWhileStaging) << "every export ended before it was killed";
}

// The program's close during an export with pictures ends it between two rows and leaves the pictures it
// staged, with their record, for the next start to remove: the close does not wait while thousands of
// files go. (An export that ended before the stop shows nothing: it is run again, up to 5 times.)
TEST_F(ExportControl, TheProgramsStopLeavesTheStagedPicturesToTheNextStart)
{
    FillWithAnasPicture(kKilledExportPersons);
    bool stoppedWhileStaging = false;
    for (int attempt = 0; attempt < 5 && !stoppedWhileStaging; ++attempt) {
        std::atomic<bool> ended{false}, stopped{false};
        std::thread close([&] {
            // The count of an export before this one (an earlier attempt's) stays until this one begins.
            while (!ended && Export()->RowsWritten() >= 300) std::this_thread::yield();
            while (!ended && Export()->RowsWritten() < 300) std::this_thread::yield();
            stopped = !ended;
            if (stopped) plat::RequestStop();
        });
        const int result = Run(EXPORT_STAFF, out + "/staff.xls", 1, kKilledExportPersons + 1);
        ended = true;
        close.join();
        plat::ResetStopForTests();
        stoppedWhileStaging = stopped && result == EXPORT_FAILED;
        if (!stoppedWhileStaging) {
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            continue;
        }
        const std::map<std::string, Staged> left = StagingFolders(out);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_GE(left.begin()->second.files, 300u) << "the staged pictures stay";
        EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Data/export-staging"));
        EXPECT_FALSE(std::filesystem::exists(out + "/staff.xls"));
        // The next start removes them.
        CExportControl::RemoveLeftStaging();
        EXPECT_EQ(exceltest::FolderEntries(out), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Data/export-staging"));
    }
    EXPECT_TRUE(stoppedWhileStaging) << "every export ended before the stop";
}

// What the start removes is a staging folder of ours that the record names, and nothing else: not a
// folder of another name, not a link (nor what it leads to), not a folder in it; a record naming none
// of them goes all the same.
TEST_F(ExportControl, TheStartRemovesOnlyAStagingFolderOfOursThatTheRecordNames)
{
    const std::string record = dir.Path() + "/Data/export-staging";
    struct Case {
        const char* what;
        std::string named;                   // what the record names, below out
        std::vector<std::string> made;       // files made below out first ("x/": a folder)
        std::string linkFrom;                // a link made below out to "target", when given
        std::vector<std::string> remaining;  // every path below out afterwards
    } cases[] = {
        {"a staging folder", ".Picture-export-Ab3dE9", {".Picture-export-Ab3dE9/a.jpg", ".Picture-export-Ab3dE9/b.jpg"}, "", {}},
        {"a folder of another name", "Picture", {"Picture/a.jpg"}, "", {"Picture", "Picture/a.jpg"}},
        {"a staging name too long", ".Picture-export-Ab3dE9x", {".Picture-export-Ab3dE9x/a.jpg"}, "",
         {".Picture-export-Ab3dE9x", ".Picture-export-Ab3dE9x/a.jpg"}},
        {"a link to a folder", ".Picture-export-LINK00", {"target/a.jpg"}, ".Picture-export-LINK00",
         {".Picture-export-LINK00", "target", "target/a.jpg"}},
        {"a staging folder holding a folder", ".Picture-export-Ab3dE9", {".Picture-export-Ab3dE9/a.jpg", ".Picture-export-Ab3dE9/x/b.jpg"},
         "", {".Picture-export-Ab3dE9", ".Picture-export-Ab3dE9/x", ".Picture-export-Ab3dE9/x/b.jpg"}},
        {"a staging folder that is gone", ".Picture-export-Gone00", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        for (const std::string& f : c.made) dir.Write("out/" + f, "picture");
        if (!c.linkFrom.empty()) std::filesystem::create_directory_symlink(out + "/target", out + "/" + c.linkFrom);
        { std::ofstream(record, std::ios::binary) << out + "/" + c.named; }
        CExportControl::RemoveLeftStaging();
        std::vector<std::string> remaining;
        for (auto it = std::filesystem::recursive_directory_iterator(out); it != std::filesystem::recursive_directory_iterator(); ++it)
            remaining.push_back(it->path().string().substr(out.size() + 1));
        std::sort(remaining.begin(), remaining.end());
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_FALSE(std::filesystem::exists(record));
    }
    // A record that names no absolute path is cleared, and nothing else is touched.
    dir.Write("out/.Picture-export-Ab3dE9/a.jpg", "picture");
    { std::ofstream(record, std::ios::binary) << "out/.Picture-export-Ab3dE9"; }
    CExportControl::RemoveLeftStaging();
    EXPECT_TRUE(std::filesystem::exists(out + "/.Picture-export-Ab3dE9/a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(record));
}

// On the databases' disk the staged pictures leave its reserve free: with room above the reserve for two
// and a half pictures (the disk counting what the staging folder holds as taken), two are written and the
// other three are left out, counted and logged once; with room enough, all five.
TEST_F(ExportControl, PicturesOnTheDatabasesDiskLeaveItsReserveFree)
{
    const std::string face = Face("Ana");
    for (int i = 1; i <= 5; ++i) Add({.name = "P" + std::to_string(i), .face = face});
    constexpr uint64_t kDisk = 8ull << 30;
    struct Case {
        const char* what;
        uint64_t aboveReserve;
        int result;
        unsigned written, missing;
    } cases[] = {
        {"room for two and a half pictures", face.size() * 5 / 2, EXPORT_PICTURES_MISSING, 2, 3},
        {"room enough", 1ull << 30, EXPORT_FINISHED, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        plat::SetDiskSpaceForTests([&](const std::string&) -> std::optional<plat::DiskSpace> {
            const uint64_t staged = StagedBytes(out);
            return plat::DiskSpace{kDisk, plat::DiskReserve(kDisk) + c.aboveReserve - std::min(staged, c.aboveReserve)};
        });
        testing::internal::CaptureStderr();
        const int result = Run(EXPORT_STAFF, out + "/staff.xls", 1, 5);
        const std::string log = testing::internal::GetCapturedStderr();
        plat::SetDiskSpaceForTests({});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Export()->LastOutcome().picturesMissing, c.missing);
        EXPECT_EQ(exceltest::FolderEntries(out + "/Picture").size(), c.written);
        size_t lines = 0;
        for (size_t at = 0; (at = log.find("pictures are left out", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, c.missing ? 1u : 0u) << log;
    }
}
