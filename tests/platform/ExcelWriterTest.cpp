// The workbook writer, read back through FreeXL (our reader) and through python3-xlrd.
#include <freexl.h>
#include <sys/stat.h>

#include <unistd.h>

#include "ExcelFixture.h"
#include "common/ChildTest.h"
#include "common/FileSizeLimit.h"
#include "common/ProcessUsage.h"
#include "common/TempDir.h"
#include "common/Wait.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "platform/win/WholeFile.h"

using namespace xls;
using namespace exceltest;

namespace {

const std::vector<Column> kPersonColumns = {
    {"List type", ColumnType::Text},     {"Name", ColumnType::Text},         {"Gender", ColumnType::Text},
    {"Birthday", ColumnType::Date},      {"Telephone number", ColumnType::Text}, {"Department", ColumnType::Text},
    {"Access card number", ColumnType::Int}, {"Customize ID", ColumnType::Text}, {"Image path", ColumnType::Text},
};

// The freexl type of one cell of the first sheet.
int CellType(const std::string& path, uint32_t row, uint16_t col)
{
    const void* h = nullptr;
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) return -1;
    FreeXL_CellValue v {};
    freexl_select_active_worksheet(h, 0);
    const int rc = freexl_get_cell_value(h, row, col, &v);
    freexl_close(h);
    return rc == FREEXL_OK ? v.type : -1;
}

void WriteSmall(const std::string& path, const std::string& text)
{
    Writer w;
    ASSERT_TRUE(w.create(path)) << w.errorText();
    ASSERT_TRUE(w.addSheet("Sheet1", {{"Text"}}));
    ASSERT_TRUE(w.appendRow({text}).IsWritten());
    ASSERT_TRUE(w.close()) << w.errorText();
}

}  // namespace

// A person list as the export writes it: typed columns, Chinese text, card numbers at both ends of
// the 32-bit range, a date, empty cells, and the values a driver would have refused.
TEST(ExcelWriter, RoundTripThroughBothReaders)
{
    const std::string path = SamplesDir() + "/excel-sample.xls";
    Writer w;
    ASSERT_TRUE(w.create(path)) << w.errorText();
    ASSERT_TRUE(w.addSheet("Sheet1", kPersonColumns)) << w.errorText();
    RowResult r = w.appendRow({"White list", "张三", "Male", "1990/05/13", "13800138000", "研发部", "0", "1", "张三_1.jpg"});
    EXPECT_TRUE(r.IsWritten());
    EXPECT_EQ(r.changes, 0u);
    r = w.appendRow({"Black list", "O'Brien \"Ob\"", "", "0000/00/00", "", "Sales", "4294967295", "2", ""});
    EXPECT_TRUE(r.IsWritten());
    EXPECT_EQ(r.changes, unsigned(RowResult::DateEmptied));
    r = w.appendRow({"White list", "李四", "Female", "2024-02-29", "021-5555", "", "12abc", "3"});
    EXPECT_TRUE(r.IsWritten());
    EXPECT_EQ(r.changes, unsigned(RowResult::NumberAsText));
    ASSERT_TRUE(w.close()) << w.errorText();

    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok) << rd.errorText();
    EXPECT_EQ(rd.sheetNames(), std::vector<std::string> {"Sheet1"});
    ASSERT_TRUE(rd.findSheet("sheet1"));
    EXPECT_EQ(rd.rows(), 4u);
    EXPECT_EQ(rd.columns(), 9u);
    std::vector<std::string> names;
    for (const Column& c : kPersonColumns) names.push_back(c.name);
    EXPECT_EQ(rd.header(), names);
    EXPECT_EQ(rd.column("customize ID  "), 7);
    EXPECT_EQ(rd.column("Nation"), -1);
    const std::vector<std::vector<std::string>> expected = {
        {"White list", "张三", "Male", "1990-05-13", "13800138000", "研发部", "0", "1", "张三_1.jpg"},
        {"Black list", "O'Brien \"Ob\"", "", "", "", "Sales", "4294967295", "2", ""},
        {"White list", "李四", "Female", "2024-02-29", "021-5555", "", "12abc", "3", ""},
    };
    for (uint32_t row = 1; row <= 3; ++row)
        for (uint32_t col = 0; col < 9; ++col)
            EXPECT_EQ(rd.text(row, col), expected[row - 1][col]) << "row " << row << " column " << col;
    EXPECT_EQ(rd.text(4, 0), "");   // past the last row
    EXPECT_EQ(rd.text(1, 9), "");   // past the last column
    rd.close();

    EXPECT_EQ(CellType(path, 1, 3), FREEXL_CELL_DATE);
    EXPECT_EQ(CellType(path, 1, 6), FREEXL_CELL_DOUBLE);
    EXPECT_EQ(CellType(path, 2, 3), FREEXL_CELL_NULL);
    EXPECT_EQ(CellType(path, 3, 6), FREEXL_CELL_SST_TEXT);

    EXPECT_XLRD_DUMP(path, "",
                     "sheet Sheet1 4x9\n"
                     "0 0 t List type\n0 1 t Name\n0 2 t Gender\n0 3 t Birthday\n0 4 t Telephone number\n"
                     "0 5 t Department\n0 6 t Access card number\n0 7 t Customize ID\n0 8 t Image path\n"
                     "1 0 t White list\n1 1 t 张三\n1 2 t Male\n1 3 d 1990-05-13\n1 4 t 13800138000\n1 5 t 研发部\n"
                     "1 6 n 0\n1 7 t 1\n1 8 t 张三_1.jpg\n"
                     "2 0 t Black list\n2 1 t O'Brien \"Ob\"\n2 5 t Sales\n2 6 n 4294967295\n2 7 t 2\n"
                     "3 0 t White list\n3 1 t 李四\n3 2 t Female\n3 3 d 2024-02-29\n3 4 t 021-5555\n3 6 t 12abc\n"
                     "3 7 t 3\n");
}

// How Date and Int values become cells: what is written, what is read back, what the row reports.
TEST(ExcelWriter, DateAndNumberValues)
{
    struct Case {
        ColumnType type;
        const char* value;
        const char* readBack;
        unsigned changes;
    };
    const Case cases[] = {
        {ColumnType::Date, "1990/05/13", "1990-05-13", 0},
        {ColumnType::Date, "1990-5-3", "1990-05-03", 0},
        {ColumnType::Date, "1900/03/01", "1900-03-01", 0},  // the first day of the serial count
        {ColumnType::Date, "2099/12/31", "2099-12-31", 0},
        {ColumnType::Date, "2024/02/29", "2024-02-29", 0},
        {ColumnType::Date, "1900/02/28", "", RowResult::DateEmptied},
        {ColumnType::Date, "2023/02/29", "", RowResult::DateEmptied},
        {ColumnType::Date, "0000/00/00", "", RowResult::DateEmptied},
        {ColumnType::Date, "1990/05/13 10:00:00", "", RowResult::DateEmptied},
        {ColumnType::Date, "13/05/1990", "", RowResult::DateEmptied},
        {ColumnType::Date, "", "", 0},
        {ColumnType::Int, "0", "0", 0},
        {ColumnType::Int, "4294967295", "4294967295", 0},
        {ColumnType::Int, "-12", "-12", 0},
        {ColumnType::Int, "-0", "0", 0},
        {ColumnType::Int, "010", "10", 0},
        {ColumnType::Int, "9007199254740991", "9007199254740991", 0},  // 2^53 - 1, still exact
        {ColumnType::Int, "9007199254740993", "9007199254740993", RowResult::NumberAsText},
        {ColumnType::Int, "+5", "+5", RowResult::NumberAsText},
        {ColumnType::Int, "0x1F", "0x1F", RowResult::NumberAsText},
        {ColumnType::Int, "36.5", "36.5", RowResult::NumberAsText},
        {ColumnType::Text, "007", "007", 0},
    };
    TempDir dir;
    const std::string path = dir.File("values.xls");
    Writer w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.addSheet("Sheet1", {{"Date", ColumnType::Date}, {"Int", ColumnType::Int}, {"Text"}}));
    for (const Case& c : cases) {
        std::vector<std::string> row(3);
        row[c.type == ColumnType::Date ? 0 : c.type == ColumnType::Int ? 1 : 2] = c.value;
        const RowResult r = w.appendRow(row);
        EXPECT_TRUE(r.IsWritten()) << c.value;
        EXPECT_EQ(r.changes, c.changes) << c.value;
    }
    ASSERT_TRUE(w.close());
    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok);
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    uint32_t row = 1;
    for (const Case& c : cases) {
        const uint32_t col = c.type == ColumnType::Date ? 0 : c.type == ColumnType::Int ? 1 : 2;
        EXPECT_EQ(rd.text(row++, col), c.readBack) << c.value;
    }
}

// Thousands of strings of every length, some of a few thousand characters, and characters outside
// the basic plane: the string table goes on in CONTINUE records, strings are cut at record ends, and
// both readers get every string back.
TEST(ExcelWriter, SharedStringsAcrossContinueRecords)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string t = "行" + std::to_string(i) + ":";
        for (int k = 0; k < (i % 100 == 99 ? 3000 + i % 1000 : i % 61); ++k) t += k % 3 ? "a" : "中";
        if (i % 7 == 0) t += "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in the table
        texts.push_back(t);
    }
    TempDir dir;
    const std::string path = dir.File("strings.xls");
    Writer w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.addSheet("Sheet1", {{"Text"}}));
    for (const std::string& t : texts) ASSERT_EQ(w.appendRow({t}).changes, 0u);
    ASSERT_TRUE(w.close());

    const std::vector<Rec> records = Records(path);
    int continues = 0;
    for (const Rec& r : records) continues += r.id == biff::kContinue;
    EXPECT_GE(continues, 10);

    // The string index (EXTSST): each bucket's entry points at the header of its first string in the
    // stream, and gives that header's offset in the record that holds it.
    const std::string stream = WorkbookStream(path);
    const auto ext = std::find_if(records.begin(), records.end(), [](const Rec& r) { return r.id == biff::kExtSst; });
    ASSERT_NE(ext, records.end());
    const size_t strings = texts.size() + 1, bucket = biff::Get16(ext->body.data());
    EXPECT_EQ(bucket, std::max<size_t>(8, (strings + 127) / 128));
    ASSERT_EQ((ext->body.size() - 2) / 8, (strings + bucket - 1) / bucket);
    for (size_t b = 0; b * bucket < strings; ++b) {
        const uint32_t at = biff::Get32(ext->body.data() + 2 + 8 * b);
        const uint16_t inRecord = biff::Get16(ext->body.data() + 6 + 8 * b);
        const size_t index = b * bucket;
        const std::u16string text = biff::Utf16FromUtf8(index == 0 ? "Text" : texts[index - 1]);
        ASSERT_LT(at + 3, stream.size());
        EXPECT_EQ(biff::Get16(stream.data() + at), text.size()) << "bucket " << b;
        EXPECT_EQ(stream[at + 2], 1) << "bucket " << b;
        const auto holder = std::find_if(records.begin(), records.end(),
                                         [&](const Rec& r) { return at >= r.offset && at < r.offset + 4 + r.body.size(); });
        ASSERT_NE(holder, records.end());
        EXPECT_TRUE(holder->id == biff::kSst || holder->id == biff::kContinue);
        EXPECT_EQ(inRecord, at - holder->offset) << "bucket " << b;
    }

    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok) << rd.errorText();
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    ASSERT_EQ(rd.rows(), texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(rd.text(uint32_t(i + 1), 0), texts[i]) << "row " << i + 1;

    std::string expected = "sheet Sheet1 " + std::to_string(texts.size() + 1) + "x1\n0 0 t Text\n";
    for (size_t i = 0; i < texts.size(); ++i) expected += std::to_string(i + 1) + " 0 t " + texts[i] + "\n";
    EXPECT_XLRD_DUMP(path, "", expected);
}

// A list with a distinct text on every row (a pass's time, a picture's name): the writer keeps its
// strings on disk, not in memory, and every one of them is read back in its place.
TEST(ExcelWriter, DistinctTextsOnEveryRowStayOnDisk)
{
    constexpr int kRows = 400000;
    const auto text = [](int i) { return "2024-05-06 " + std::to_string(100000000 + i) + " 门"; };
    TempDir dir;
    const std::string path = dir.File("passes.xls");
    const long long grown = usage::PeakGrowthMb([&] {
        Writer w;
        ASSERT_TRUE(w.create(path));
        ASSERT_TRUE(w.addSheet("Sheet1", {{"Time"}, {"Terminal"}}));
        int sheet = 1;
        for (int i = 0; i < kRows; ++i) {
            const std::vector<std::string> row = {text(i), "Gate " + std::to_string(i % 8)};
            RowResult r = w.appendRow(row);
            if (r.outcome == RowResult::SheetFull) {
                ASSERT_TRUE(w.addSheet("Sheet" + std::to_string(++sheet), {{"Time"}, {"Terminal"}}));
                r = w.appendRow(row);
            }
            ASSERT_TRUE(r.IsWritten()) << w.errorText();
        }
        ASSERT_TRUE(w.close()) << w.errorText();
    });
    if (usage::kPeaksTell) {
        EXPECT_LE(grown, 16) << "MB the writer took for " << kRows << " distinct texts";
    }
    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok) << rd.errorText();
    int row = 0;
    for (int i : {0, 1, 65534, 65535, 200001, kRows - 1}) {
        const std::string sheet = "Sheet" + std::to_string(i / int(Writer::kMaxDataRows) + 1);
        ASSERT_TRUE(rd.findSheet(sheet)) << sheet;
        row = i % int(Writer::kMaxDataRows) + 1;
        EXPECT_EQ(rd.text(uint32_t(row), 0), text(i)) << i;
        EXPECT_EQ(rd.text(uint32_t(row), 1), "Gate " + std::to_string(i % 8)) << i;
    }
}

// The index of shared strings stops at its bound, whatever the count of distinct texts: past it, a
// text is written again where it repeats (here a terminal first named once the index is full), and
// every cell still reads back in its place.
TEST(ExcelWriter, TheStringIndexStopsAtItsBoundAndEveryCellStaysRight)
{
    constexpr size_t kBound = 256 * 1024;
    constexpr int kRows = 120000;
    Writer::SetStringIndexBytesForTests(kBound);
    const auto text = [](int i) { return "2024-05-06 " + std::to_string(100000000 + i); };
    const auto gate = [](int i) { return i < kRows / 2 ? "Gate " + std::to_string(i % 8) : std::string("Gate late"); };
    TempDir dir;
    const std::string path = dir.File("passes.xls");
    size_t index = 0;
    {
        Writer w;
        ASSERT_TRUE(w.create(path));
        ASSERT_TRUE(w.addSheet("Sheet1", {{"Time"}, {"Terminal"}}));
        int sheet = 1;
        for (int i = 0; i < kRows; ++i) {
            const std::vector<std::string> row = {text(i), gate(i)};
            RowResult r = w.appendRow(row);
            if (r.outcome == RowResult::SheetFull) {
                ASSERT_TRUE(w.addSheet("Sheet" + std::to_string(++sheet), {{"Time"}, {"Terminal"}}));
                r = w.appendRow(row);
            }
            ASSERT_TRUE(r.IsWritten()) << w.errorText();
        }
        index = w.stringIndexBytes();
        ASSERT_TRUE(w.close()) << w.errorText();
    }
    Writer::SetStringIndexBytesForTests(0);
    EXPECT_GT(index, kBound / 2);
    EXPECT_LE(index, kBound);
    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok) << rd.errorText();
    for (int i : {0, 7, 65534, 65535, kRows / 2, kRows - 1}) {
        ASSERT_TRUE(rd.findSheet("Sheet" + std::to_string(i / int(Writer::kMaxDataRows) + 1)));
        const uint32_t row = uint32_t(i % int(Writer::kMaxDataRows) + 1);
        EXPECT_EQ(rd.text(row, 0), text(i)) << i;
        EXPECT_EQ(rd.text(row, 1), gate(i)) << i;
    }
}

// A cell takes up to 32,767 characters; longer texts are cut. Spreadsheet programs read such texts
// whole, but FreeXL cannot take a string spread over more than two records, so our reader refuses the
// workbook rather than misread it.
TEST(ExcelWriter, LongTexts)
{
    std::string longText;
    for (int i = 0; i < 20000; ++i) longText += i % 2 ? "长" : "x";
    TempDir dir;
    const std::string path = dir.File("long.xls");
    Writer w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.addSheet("Sheet1", {{"Text"}}));
    EXPECT_EQ(w.appendRow({longText}).changes, 0u);
    EXPECT_EQ(w.appendRow({std::string(40000, 'z')}).changes, unsigned(RowResult::TextCut));
    std::string cutPair = std::string(Writer::kMaxTextChars - 1, 'y') + "\xF0\x9F\x98\x80";
    EXPECT_EQ(w.appendRow({cutPair}).changes, unsigned(RowResult::TextCut));  // a pair is never halved
    ASSERT_TRUE(w.close());

    EXPECT_XLRD_DUMP(path, "",
                     "sheet Sheet1 4x1\n0 0 t Text\n1 0 t " + longText + "\n2 0 t " +
                         std::string(Writer::kMaxTextChars, 'z') + "\n3 0 t " +
                         std::string(Writer::kMaxTextChars - 1, 'y') + "\n");
    Reader rd;
    EXPECT_EQ(rd.open(path), ReadStatus::Damaged);
    EXPECT_NE(rd.errorText().find("too long"), std::string::npos) << rd.errorText();
}

// A workbook over 6.8 MB needs more than the header's 109 FAT sectors: the rest are listed in DIFAT
// sectors, and both readers must follow them to the last row.
TEST(ExcelWriter, LargeWorkbookListsFatSectorsInDifat)
{
    std::vector<Column> columns = {{"Name"}};
    for (int c = 1; c <= 11; ++c) columns.push_back({"N" + std::to_string(c), ColumnType::Int});
    TempDir dir;
    const std::string path = dir.File("large.xls");
    Writer w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.addSheet("Sheet1", columns));
    std::vector<std::string> row(12);
    for (int i = 1; i <= 40000; ++i) {
        row[0] = "Person " + std::to_string(i);
        for (int c = 1; c <= 11; ++c) row[c] = std::to_string(int64_t(i) * 100003 * c);
        ASSERT_TRUE(w.appendRow(row).IsWritten());
    }
    ASSERT_TRUE(w.close());

    const std::string head = ReadBytes(path).substr(0, 512);
    EXPECT_GT(biff::Get32(head.data() + 44), cfb::kHeaderFatIds);  // FAT sectors
    EXPECT_GE(biff::Get32(head.data() + 72), 1u);                   // DIFAT sectors
    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok) << rd.errorText();
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    EXPECT_EQ(rd.rows(), 40001u);
    EXPECT_EQ(rd.text(40000, 0), "Person 40000");
    EXPECT_EQ(rd.text(40000, 11), std::to_string(int64_t(40000) * 100003 * 11));
    EXPECT_EQ(rd.text(20000, 5), std::to_string(int64_t(20000) * 100003 * 5));
    rd.close();

    std::string expected = "sheet Sheet1 40001x12\n";
    for (int i : {1, 40000}) {
        expected += std::to_string(i) + " 0 t Person " + std::to_string(i) + "\n";
        for (int c = 1; c <= 11; ++c)
            expected += std::to_string(i) + " " + std::to_string(c) + " n " + std::to_string(int64_t(i) * 100003 * c) + "\n";
    }
    EXPECT_XLRD_DUMP(path, "1,40000", expected);
}

// A sheet takes 65,535 rows below its header; the next row is refused with SheetFull and goes into
// the next sheet.
TEST(ExcelWriter, SheetHoldsAtMost65535DataRows)
{
    TempDir dir;
    const std::string path = dir.File("records.xls");
    const std::vector<Column> columns = {{"No", ColumnType::Int}};
    Writer w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.addSheet("Sheet1", columns));
    for (uint32_t i = 1; i <= Writer::kMaxDataRows; ++i) ASSERT_TRUE(w.appendRow({std::to_string(i)}).IsWritten()) << i;
    EXPECT_EQ(w.dataRows(), 65535u);
    EXPECT_EQ(w.appendRow({"65536"}).outcome, RowResult::SheetFull);
    ASSERT_TRUE(w.addSheet("Sheet2", columns));
    EXPECT_TRUE(w.appendRow({"65536"}).IsWritten());
    EXPECT_EQ(w.sheetCount(), 2u);
    ASSERT_TRUE(w.close());

    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok);
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    EXPECT_EQ(rd.rows(), 65536u);
    EXPECT_EQ(rd.text(65535, 0), "65535");
    ASSERT_TRUE(rd.findSheet("SHEET2"));
    EXPECT_EQ(rd.rows(), 2u);
    EXPECT_EQ(rd.text(1, 0), "65536");
    rd.close();
    EXPECT_XLRD_DUMP(path, "1,65535", "sheet Sheet1 65536x1\n1 0 n 1\n65535 0 n 65535\nsheet Sheet2 2x1\n1 0 n 65536\n");
}

TEST(ExcelWriter, SheetNamesColumnsAndRowShapes)
{
    TempDir dir;
    Writer early;
    EXPECT_EQ(early.appendRow({"x"}).outcome, RowResult::Refused);

    const std::string path = dir.File("shapes.xls");
    Writer w;
    ASSERT_TRUE(w.create(path));
    EXPECT_FALSE(w.create(path));  // one workbook per writer
    for (const char* bad : {"", "a:b", "a/b", "a\\b", "a?b", "a*b", "a[b", "a]b", "'quoted'",
                            "abcdefghijklmnopqrstuvwxyz123456"}) {
        EXPECT_FALSE(w.addSheet(bad, {{"A"}})) << bad;
        EXPECT_EQ(w.error(), WriteError::BadSheet) << bad;
    }
    EXPECT_EQ(w.appendRow({"x"}).outcome, RowResult::Refused);  // no sheet yet
    ASSERT_TRUE(w.addSheet("Sheet1", {{"A"}, {"B"}}));
    EXPECT_FALSE(w.addSheet("SHEET1", {{"A"}}));  // names are unique whatever their case
    EXPECT_EQ(w.appendRow({"1", "2", "3"}).outcome, RowResult::Refused);
    EXPECT_TRUE(w.appendRow({"1", "2"}).IsWritten());  // a refused row leaves the writer usable
    const std::string cjk31 = [] {
        std::string s;
        for (int i = 0; i < 31; ++i) s += "表";
        return s;
    }();
    EXPECT_TRUE(w.addSheet(cjk31, {{"A"}}));
    EXPECT_FALSE(w.addSheet("Empty", {}));
    EXPECT_FALSE(w.addSheet("TooWide", std::vector<Column>(257, Column {"C"})));
    EXPECT_TRUE(w.addSheet("Widest", std::vector<Column>(256, Column {"C"})));
    EXPECT_TRUE(w.appendRow(std::vector<std::string>(256, "v")).IsWritten());
    ASSERT_TRUE(w.close()) << w.errorText();
    EXPECT_FALSE(w.close());

    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok);
    EXPECT_EQ(rd.sheetNames(), (std::vector<std::string> {"Sheet1", cjk31, "Widest"}));
    ASSERT_TRUE(rd.findSheet("widest"));
    EXPECT_EQ(rd.columns(), 256u);
    EXPECT_EQ(rd.text(1, 255), "v");

    Writer none;
    ASSERT_TRUE(none.create(dir.File("none.xls")));
    EXPECT_FALSE(none.close());  // a workbook needs a sheet
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.xls")));
}

// Whatever fails, the file that was at the target stays as it was and no temporary file is left.
TEST(ExcelWriter, FailuresKeepTheOldFileAndLeaveNoTemporaryFile)
{
    TempDir dir;
    const std::string target = dir.File("Records.xls");
    WriteSmall(target, "old");
    const std::string old = ReadBytes(target);
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(ReadBytes(target), old) << what;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"Records.xls"}) << what;
    };

    {  // a writer dropped before close
        Writer w;
        ASSERT_TRUE(w.create(target));
        ASSERT_TRUE(w.addSheet("Sheet1", {{"Text"}}));
        ASSERT_TRUE(w.appendRow({"new"}).IsWritten());
    }
    unchanged("abandoned");

    // Files may not grow past 256 KB: while the cells are spooled, while the strings are spooled, and
    // while the workbook is assembled at close from spools that each stayed below it.
    struct DiskFull {
        const char* what;
        int rows;
        int textLength;
        bool rowFails;
    };
    for (const DiskFull& c : {DiskFull {"full while spooling the cells", 40000, 1, true},
                              DiskFull {"full while spooling the strings", 2000, 100, true},
                              DiskFull {"full at close", 3000, 30, false}}) {
        FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.Set());
        Writer w;
        bool created = w.create(target) && w.addSheet("Sheet1", {{"Text"}, {"N", ColumnType::Int}});
        bool failedRow = false;
        for (int i = 0; created && i < c.rows && !failedRow; ++i) {
            std::string text = std::to_string(i) + std::string(size_t(c.textLength), 'x');
            failedRow = w.appendRow({text, std::to_string(i)}).outcome == RowResult::Failed;
        }
        const bool closed = created && w.close();
        full.Lift();
        EXPECT_TRUE(created) << c.what;
        EXPECT_FALSE(closed) << c.what;
        EXPECT_EQ(w.error(), WriteError::Io) << c.what;
        EXPECT_EQ(failedRow, c.rowFails) << c.what;
        EXPECT_NE(w.errorText().find("too large"), std::string::npos) << w.errorText();
        unchanged(c.what);
    }

    // A read-only old file is not replaced, even by an administrator.
    ::chmod(target.c_str(), 0444);
    {
        Writer w;
        EXPECT_FALSE(w.create(target));
        EXPECT_EQ(w.error(), WriteError::ReadOnlyTarget);
    }
    ::chmod(target.c_str(), 0644);
    unchanged("read-only");

    std::filesystem::create_directory(dir.File("folder"));
    for (const std::string& bad : {target + "/inside.xls", dir.File("missing/x.xls"), dir.File("folder"), dir.Path() + "/"}) {
        Writer w;
        EXPECT_FALSE(w.create(bad)) << bad;
        EXPECT_EQ(w.error(), WriteError::NotCreated) << bad;
    }
    std::filesystem::remove(dir.File("folder"));
    unchanged("unwritable targets");

    WriteSmall(target, "new");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"Records.xls"});
    Reader rd;
    ASSERT_EQ(rd.open(target), ReadStatus::Ok);
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    EXPECT_EQ(rd.text(1, 0), "new");
}

// ---- a kill while the workbook is made --------------------------------------------------------------

// The writer that AKillWhileTheWorkbookIsMadeLeavesNothingBesideIt kills: it writes the workbook
// ORV_WRITER_TARGET (in its program folder ORVANTIS_HOME) and, at the step ORV_WRITER_STEP of the
// file's making, says so on the descriptor ORV_WRITER_KILL_FD and waits to be killed. With
// ORV_WRITER_NAMED, the file system is taken for one that makes no unnamed files.
TEST(ExcelWriter, DISABLED_CloseUntilKilled)
{
    const char* fd = std::getenv("ORV_WRITER_KILL_FD");
    if (!fd) GTEST_SKIP();
    plat::RefuseUnnamedFilesForTests(std::getenv("ORV_WRITER_NAMED") != nullptr);
    const std::string wanted = std::getenv("ORV_WRITER_STEP");
    plat::OnWholeFileStepForTests([out = std::atoi(fd), wanted](const char* step) {
        if (wanted != step) return;
        const std::string line = wanted + "\n";
        if (::write(out, line.data(), line.size()) != ssize_t(line.size())) std::_Exit(1);
        for (;;) ::pause();
    });
    Writer w;
    ASSERT_TRUE(w.create(std::getenv("ORV_WRITER_TARGET")));
    ASSERT_TRUE(w.addSheet("Sheet1", kPersonColumns));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(w.appendRow({"Staff", "Person " + std::to_string(i)}).IsWritten());
    w.close();
}

// kill -9 while close() makes the workbook: nothing is left beside the operator's file (an old file
// stays as it was), and where a hidden name had to be given (a file system without unnamed files, the
// moment a new file waits beside an old one to replace it), the next start removes it, with its record.
TEST(ExcelWriter, AKillWhileTheWorkbookIsMadeLeavesNothingBesideIt)
{
    const struct Case {
        const char* what;
        const char* step;
        bool old;    // a file at the target before
        bool named;  // the file system makes no unnamed files
    } cases[] = {
        {"a new workbook", "made", false, false},
        {"a workbook over an old one", "made", true, false},
        {"a workbook beside the old one it replaces", "staged", true, false},
        {"a new workbook, no unnamed files", "made", false, true},
        {"a workbook over an old one, no unnamed files", "made", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home, out;
        std::filesystem::create_directories(home.File("Data"));
        const std::string target = out.File("Staff list.xls");
        if (c.old) WriteSmall(target, "old");
        const std::vector<std::string> before = FolderEntries(out.Path());
        const std::string old = c.old ? ReadBytes(target) : std::string();
        std::vector<std::string> env = {"ORVANTIS_HOME=" + home.Path(), "ORV_WRITER_TARGET=" + target,
                                        std::string("ORV_WRITER_STEP=") + c.step};
        if (c.named) env.push_back("ORV_WRITER_NAMED=1");
        ChildTest child("ExcelWriter.DISABLED_CloseUntilKilled", "ORV_WRITER_KILL_FD", env);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.ReadUntil([&](const std::string& line) { return line == c.step; }, 120));
        EXPECT_TRUE(child.Kill());
        if (!c.named && std::string(c.step) == "made") {
            EXPECT_EQ(FolderEntries(out.Path()), before) << "at once";
        }

        plat::SetProgramFolder(home.Path());  // the next start
        plat::StartRemovingLeftFiles();
        EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        plat::SetProgramFolder("");
        EXPECT_EQ(FolderEntries(out.Path()), before);
        if (c.old) {
            EXPECT_EQ(ReadBytes(target), old);
        }
        const std::string records = home.File("Data/left-files");
        EXPECT_TRUE(!std::filesystem::exists(records) || FolderEntries(records).empty()) << "records left";
    }
}
