// The workbook reader: the text rules over a workbook another program wrote, and files it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <freexl.h>

#include <optional>
#include <random>

#include "ExcelFixture.h"
#include "common/TempDir.h"

using namespace xls;
using namespace exceltest;

namespace {

std::string Fixture() { return std::string(std::getenv("ORV_SOURCE_DIR")) + "/tests/platform/data/reader-fixture.xls"; }

// A small workbook of this writer with `sheets` sheets.
std::string Written(const TempDir& dir, const std::string& name, int sheets = 1)
{
    const std::string path = dir.File(name);
    Writer w;
    EXPECT_TRUE(w.create(path));
    for (int s = 1; s <= sheets; ++s) {
        EXPECT_TRUE(w.addSheet("Sheet" + std::to_string(s), {{"Name"}, {"Card", ColumnType::Int}}));
        EXPECT_TRUE(w.appendRow({"张三", "42"}).IsWritten());
    }
    EXPECT_TRUE(w.close()) << w.errorText();
    return path;
}

// A workbook of this writer whose sheets each hold their own name and place (from 1) in row 1.
std::string Named(const TempDir& dir, const std::string& file, const std::vector<std::string>& sheets)
{
    const std::string path = dir.File(file);
    Writer w;
    EXPECT_TRUE(w.create(path));
    for (size_t s = 0; s < sheets.size(); ++s) {
        EXPECT_TRUE(w.addSheet(sheets[s], {{"Name"}, {"Place", ColumnType::Int}}));
        EXPECT_TRUE(w.appendRow({sheets[s], std::to_string(s + 1)}).IsWritten());
    }
    EXPECT_TRUE(w.close()) << w.errorText();
    return path;
}

// The sheet names FreeXL gives for a file itself; nullopt when it does not open it.
std::optional<std::vector<std::string>> FreeXLNames(const std::string& path)
{
    const void* h = nullptr;
    std::optional<std::vector<std::string>> names;
    unsigned int count = 0;
    if (freexl_open(path.c_str(), &h) == FREEXL_OK && h && freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK) {
        names.emplace();
        const char* name = nullptr;
        for (unsigned int i = 0; i < count; ++i)
            names->push_back(freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) == FREEXL_OK && name ? name : "?");
    }
    if (h) freexl_close(h);
    return names;
}

// A small workbook of this writer with its file's bytes changed by `edit`.
std::string Edited(const TempDir& dir, const std::string& name, const std::function<void(std::string&)>& edit)
{
    const std::string path = Written(dir, name);
    std::string bytes = ReadBytes(path);
    edit(bytes);
    WriteBytes(path, bytes);
    return path;
}

// The records of a written workbook's stream without the zeros that pad it.
std::string UsedStream(const std::string& path)
{
    std::string stream = WorkbookStream(path);
    size_t used = 0;
    biff::RecordWalker w(stream);
    while (w.Next())
        if (w.Id() != 0) used = w.Offset() + 4 + w.Body().size();
    stream.resize(used);
    return stream;
}

}  // namespace

// A workbook written by another program (python3-xlwt): RK and MULRK numbers, custom date, date-time
// and time formats, a formula, formatted empty cells, and the sheet the import reads in the second
// place under another letter case.
TEST(ExcelReader, RendersEveryCellAsText)
{
    Reader rd;
    ASSERT_EQ(rd.open(Fixture()), ReadStatus::Ok) << rd.errorText();
    EXPECT_EQ(rd.sheetNames(), (std::vector<std::string> {"Persons", "SHEET1"}));
    EXPECT_FALSE(rd.findSheet("Sheet2"));
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    ASSERT_EQ(rd.rows(), 4u);
    ASSERT_EQ(rd.columns(), 10u);
    EXPECT_EQ(rd.column("name"), 1);  // the header cell is "Name  "
    EXPECT_EQ(rd.column("LIST TYPE "), 0);
    EXPECT_EQ(rd.column("Nam"), -1);

    const std::vector<std::string> row1 = {"White list", "张三", "1990-05-13", "42", "36.5", "4294967295",
                                           "2024-05-01 08:00:00", "08:30:00", "", "0.3"};
    const std::vector<std::string> row3 = {"Black list", "O'Brien", "", "-3", "1e+20", "9.00719925474099e+15",
                                           "", "", "", "2.5"};
    for (uint32_t c = 0; c < 10; ++c) {
        EXPECT_EQ(rd.text(1, c), row1[c]) << "column " << c;
        EXPECT_EQ(rd.text(2, c), "") << "column " << c;  // formatted but empty
        EXPECT_EQ(rd.text(3, c), row3[c]) << "column " << c;
    }
}

// Other programs keep a workbook under 4,096 bytes in the container's mini stream: 64-byte pieces
// inside the root entry's stream, chained by the mini FAT. The same workbook repacked that way reads
// the same.
TEST(ExcelReader, ReadsAWorkbookFromTheMiniStream)
{
    TempDir dir;
    const std::string ours = Written(dir, "ours.xls");
    std::string stream = WorkbookStream(ours);
    size_t used = 0;  // the records, without the zeros that pad the stream to 4,096 bytes
    biff::RecordWalker w(stream);
    while (w.Next())
        if (w.Id() != 0) used = w.Offset() + 4 + w.Body().size();
    ASSERT_LT(used, 4096u);
    stream.resize(used);

    using namespace xls::cfb;
    const uint32_t pieces = uint32_t((used + 63) / 64), container = pieces * 64;
    const uint32_t dataSectors = (container + 511) / 512, miniFat = dataSectors, dirSector = dataSectors + 1,
                   fat = dataSectors + 2;
    biff::Bytes file;
    file.Raw(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)).Zeros(16);
    file.U16(0x3E).U16(3).U16(0xFFFE).U16(9).U16(6).Zeros(6).U32(0).U32(1).U32(dirSector).U32(0);
    file.U32(4096).U32(miniFat).U32(1).U32(kEndOfChain).U32(0).U32(fat);
    for (int i = 1; i < 109; ++i) file.U32(kFreeSector);
    file.Raw(stream).Zeros(size_t(dataSectors) * 512 - used);
    for (uint32_t i = 0; i < 128; ++i) file.U32(i + 1 < pieces ? i + 1 : i + 1 == pieces ? kEndOfChain : kFreeSector);
    const auto entry = [&](std::u16string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
        file.Utf16(name).Zeros(64 - name.size() * 2).U16(name.empty() ? 0 : uint16_t((name.size() + 1) * 2));
        file.U8(type).U8(1).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(child).Zeros(36).U32(start).U32(size).U32(0);
    };
    entry(u"Root Entry", 5, 1, 0, container);
    entry(u"Workbook", 2, 0xFFFFFFFF, 0, uint32_t(used));
    entry(u"", 0, 0xFFFFFFFF, 0, 0);
    entry(u"", 0, 0xFFFFFFFF, 0, 0);
    for (uint32_t s = 0; s < 128; ++s)
        file.U32(s + 1 < dataSectors ? s + 1 : s + 1 == dataSectors || s == miniFat || s == dirSector ? kEndOfChain
                                               : s == fat                                          ? kFatSector
                                                                                                   : kFreeSector);
    const std::string path = dir.File("mini.xls");
    WriteBytes(path, file.data);

    cfb::Info info;
    std::string again;
    ASSERT_EQ(cfb::ReadStream(file.data, {u"Workbook"}, again, &info), cfb::ReadResult::Ok);
    EXPECT_TRUE(info.inMiniStream);
    EXPECT_EQ(again, stream);
    Reader rd;
    ASSERT_EQ(rd.open(path), ReadStatus::Ok) << rd.errorText();
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    EXPECT_EQ(rd.text(1, 0), "张三");
    EXPECT_EQ(rd.text(1, 1), "42");
    rd.close();
    EXPECT_XLRD_DUMP(path, "", "sheet Sheet1 2x2\n0 0 t Name\n0 1 t Card\n1 0 t 张三\n1 1 n 42\n");
}

// Files that are not workbooks, or that would make FreeXL reserve memory for cells the file cannot
// hold, are refused before FreeXL opens them.
TEST(ExcelReader, RefusesFilesItCannotTrust)
{
    TempDir dir;
    struct Case {
        std::string what;
        std::string path;
        ReadStatus status;
    };
    std::vector<Case> cases;
    cases.push_back({"missing", dir.File("nothing.xls"), ReadStatus::Missing});
    cases.push_back({"a folder", dir.Path(), ReadStatus::Missing});
    cases.push_back({"text", dir.Write("notes.xls", "Name,Card\n张三,42\n"), ReadStatus::NotWorkbook});
    cases.push_back({"zip", dir.Write("book.xls", "PK\x03\x04" + std::string(2000, '\x01')), ReadStatus::NotWorkbook});

    const std::string truncated = Written(dir, "truncated.xls");
    WriteBytes(truncated, ReadBytes(truncated).substr(0, 2048));
    cases.push_back({"truncated", truncated, ReadStatus::Damaged});

    const std::string renamed = Written(dir, "renamed.xls");
    {  // the directory entry "Workbook" renamed: a container without a workbook stream
        std::string bytes = ReadBytes(renamed);
        const std::string name("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
        const size_t at = bytes.find(name);
        ASSERT_NE(at, std::string::npos);
        bytes[at + 2] = 'a';
        WriteBytes(renamed, bytes);
    }
    cases.push_back({"no workbook stream", renamed, ReadStatus::NotWorkbook});

    const std::string huge = Written(dir, "huge.xls");
    PatchRecord(huge, biff::kDimensions, 0, [](std::string& b) { Put32(b, 4, 0x7FFFFFFF); });
    cases.push_back({"2^31 rows", huge, ReadStatus::TooManyCells});

    const std::string wide = Written(dir, "wide.xls");
    PatchRecord(wide, biff::kDimensions, 0, [](std::string& b) { b[10] = char(0x01), b[11] = char(0x01); });
    cases.push_back({"257 columns", wide, ReadStatus::TooManyCells});

    const std::string sum = Written(dir, "sum.xls", 2);
    for (int s = 0; s < 2; ++s)  // each sheet within the limits, the two together over them
        PatchRecord(sum, biff::kDimensions, s, [](std::string& b) { Put32(b, 4, 65536), b[10] = 0, b[11] = 1; });
    cases.push_back({"two full sheets", sum, ReadStatus::TooManyCells});

    const std::string undeclared = Written(dir, "undeclared.xls");  // no DIMENSIONS; a cell in column 300
    PatchRecord(undeclared, biff::kDimensions, 0, [](std::string&) {}, 0x0999);
    PatchRecord(undeclared, biff::kNumber, 0, [](std::string& b) { b[2] = char(300 & 0xFF), b[3] = char(300 >> 8); });
    cases.push_back({"cells past column 256", undeclared, ReadStatus::TooManyCells});

    const std::string strings = Written(dir, "strings.xls");
    PatchRecord(strings, biff::kSst, 0, [](std::string& b) { Put32(b, 4, 0x40000000); });
    cases.push_back({"2^30 strings", strings, ReadStatus::TooManyCells});

    const std::string locked = Written(dir, "locked.xls");  // WINDOWPROTECT turned into FILEPASS
    PatchRecord(locked, biff::kWindowProtect, 0, [](std::string&) {}, biff::kFilePass);
    cases.push_back({"encrypted", locked, ReadStatus::Encrypted});

    // Containers a reader of the container would misread: any directory entry's name longer than
    // its 64 bytes or of an odd length, chains that loop or leave the file.
    const auto nameBytes = [](int entry, uint16_t bytes) {
        return [=](std::string& f) { f[EntryAt(f, entry) + 64] = char(bytes & 0xFF), f[EntryAt(f, entry) + 65] = char(bytes >> 8); };
    };
    cases.push_back({"a Root Entry name of 65,535 bytes", Edited(dir, "rootname.xls", nameBytes(0, 0xFFFF)), ReadStatus::Damaged});
    cases.push_back({"a Workbook name of 66 bytes", Edited(dir, "name66.xls", nameBytes(1, 66)), ReadStatus::Damaged});
    cases.push_back({"an unused entry's name of 7 bytes", Edited(dir, "name7.xls", nameBytes(3, 7)), ReadStatus::Damaged});
    const auto fatSlot = [](uint32_t sector, uint32_t next) {
        return [=](std::string& f) {
            const uint32_t s = sector == UINT32_MAX ? biff::Get32(f.data() + 48) - 1 : sector;  // the stream's last
            std::string slot(4, '\0');
            Put32(slot, 0, next == UINT32_MAX ? s : next);
            f.replace(FatSlotAt(f, s), 4, slot);
        };
    };
    cases.push_back({"a stream chain back to its start", Edited(dir, "loop.xls", fatSlot(UINT32_MAX, 0)), ReadStatus::Damaged});
    cases.push_back({"a stream chain out of the file", Edited(dir, "out.xls", fatSlot(0, 100)), ReadStatus::Damaged});
    const auto dirLoop = [&](std::string& f) { fatSlot(biff::Get32(f.data() + 48), UINT32_MAX)(f); };
    cases.push_back({"a directory chain onto itself", Edited(dir, "dirloop.xls", dirLoop), ReadStatus::Damaged});
    const std::string longRecord = dir.File("long.xls");  // a record after the workbook's last
    WriteBytes(longRecord, Pack(UsedStream(Written(dir, "short.xls")) + biff::Bytes().U16(0x0FFF).U16(9000).data +
                                std::string(9000, 'x')));
    cases.push_back({"a record over 8,224 bytes", longRecord, ReadStatus::Damaged});

    // Declarations larger than the records could fill: a sheet of 65,536 x 256 cells in a few kB,
    // a string table one string short.
    const std::string declared = Written(dir, "declared.xls");
    PatchRecord(declared, biff::kDimensions, 0, [](std::string& b) { Put32(b, 4, 65536), b[10] = 0, b[11] = 1; });
    cases.push_back({"65,536 x 256 cells in a few kB", declared, ReadStatus::TooManyCells});
    const std::string shortTable = Written(dir, "shorttable.xls");
    PatchRecord(shortTable, biff::kSst, 0, [](std::string& b) { Put32(b, 4, biff::Get32(b.data() + 4) + 1); });
    cases.push_back({"a string table one string short", shortTable, ReadStatus::TooManyCells});

    // Records shorter than the fields FreeXL reads of them, which it takes from the record before:
    // a sheet's size (a BIFF8 DIMENSIONS of 12 or 13 bytes holds all of it), a second sheet over the
    // same cells, a cell filled again, a text read on past FreeXL's buffer; and the sizes of sheets
    // across the workbook, whatever their records' lengths.
    const auto repacked = [&](const std::string& name, int sheets, const std::function<void(std::vector<Rec>&)>& edit) {
        const std::string path = dir.File(name);
        WriteBytes(path, Repacked(Written(dir, "source-" + name, sheets), edit));
        return path;
    };
    const auto declare = [](uint32_t rows, uint16_t cols, size_t length) {
        return [=](std::vector<Rec>& recs) {
            for (Rec& r : recs)
                if (r.id == biff::kDimensions) r.body = biff::Bytes().U32(0).U32(rows).U16(0).U16(cols).U16(0).data.substr(0, length);
        };
    };
    for (size_t length : {0, 10, 11, 12, 13}) {
        cases.push_back({"65,536 x 256 cells in a DIMENSIONS of " + std::to_string(length) + " bytes",
                         repacked("dims" + std::to_string(length) + ".xls", 1, declare(65536, 256, length)),
                         length < 12 ? ReadStatus::Damaged : ReadStatus::TooManyCells});
    }
    cases.push_back({"six sheets of 200 x 256 cells in DIMENSIONS of 12 bytes", repacked("six.xls", 6, declare(200, 256, 12)),
                     ReadStatus::TooManyCells});
    const auto after = [](uint16_t id, const std::function<std::string(const std::string&)>& body) {
        return [=](std::vector<Rec>& recs) {
            const auto at = std::find_if(recs.begin(), recs.end(), [&](const Rec& r) { return r.id == id; });
            recs.insert(at + 1, Rec {SIZE_MAX, id, body(at->body)});
        };
    };
    cases.push_back({"an empty BOUNDSHEET after the sheet's", repacked("emptysheet.xls", 1, after(biff::kBoundSheet, [](auto&) { return ""; })),
                     ReadStatus::Damaged});
    cases.push_back({"the sheet listed twice", repacked("twice.xls", 1, after(biff::kBoundSheet, [](auto& b) { return b; })),
                     ReadStatus::Damaged});
    const auto flags2 = [](std::vector<Rec>& recs) {  // "Sheet1" in 1-byte characters, flags 2
        Rec& r = *std::find_if(recs.begin(), recs.end(), [](const Rec& x) { return x.id == biff::kBoundSheet; });
        r.body = r.body.substr(0, 7) + '\x02' + "Sheet1";
    };
    cases.push_back({"a BOUNDSHEET name of 1-byte characters with the flags 2, which FreeXL reads as UTF-16",
                     repacked("flags2.xls", 1, flags2), ReadStatus::Damaged});
    cases.push_back({"a NUMBER of 5 bytes after a number", repacked("shortcell.xls", 1, after(biff::kNumber, [](auto& b) { return b.substr(0, 5); })),
                     ReadStatus::Damaged});
    const auto longText = [](std::vector<Rec>& recs) {  // the last text cell, as a LABEL of 60,000 characters
        Rec& r = *std::find_if(recs.rbegin(), recs.rend(), [](const Rec& x) { return x.id == biff::kLabelSst; });
        r = {r.offset, biff::kLabel, r.body.substr(0, 6) + biff::Bytes().U16(60000).U8(0).Raw("x").data};
    };
    cases.push_back({"a LABEL of 60,000 characters in 10 bytes", repacked("longlabel.xls", 1, longText), ReadStatus::Damaged});
    cases.push_back({"a workbook of version 0x0700", repacked("version.xls", 1, [](std::vector<Rec>& recs) { recs[0].body[1] = 7; }),
                     ReadStatus::NotWorkbook});

    // Not regular files, also behind a link: never waited for.
    const std::string fifo = dir.File("fifo.xls"), fifoLink = dir.File("fifolink.xls");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a FIFO", fifo, ReadStatus::Missing});
    ASSERT_EQ(::symlink(fifo.c_str(), fifoLink.c_str()), 0);
    cases.push_back({"a link to a FIFO", fifoLink, ReadStatus::Missing});

    const std::string big = dir.File("big.xls");
    WriteBytes(big, ReadBytes(Written(dir, "small.xls")));
    ASSERT_EQ(::truncate(big.c_str(), off_t(Reader::kMaxFileBytes) + 1), 0);  // sparse: nothing is read
    cases.push_back({"over 64 MB", big, ReadStatus::TooLarge});

    for (const Case& c : cases) {
        Reader rd;
        EXPECT_EQ(rd.open(c.path), c.status) << c.what << ": " << rd.errorText();
        EXPECT_FALSE(rd.errorText().empty()) << c.what;
        EXPECT_TRUE(rd.sheetNames().empty()) << c.what;
        EXPECT_FALSE(rd.findSheet("Sheet1")) << c.what;
        EXPECT_EQ(rd.text(0, 0), "") << c.what;
        // A file that is there is refused by the checks the tools share, before FreeXL sees it.
        std::string stream, why;
        if (c.status != ReadStatus::Missing && c.status != ReadStatus::TooLarge) {
            EXPECT_EQ(CheckWorkbook(ReadBytes(c.path), stream, why), c.status) << c.what;
        }
    }

    // The same reader opens a good file after a refused one; a link the operator picked is followed.
    Reader rd;
    EXPECT_EQ(rd.open(huge), ReadStatus::TooManyCells);
    const std::string link = dir.File("link.xls");
    ASSERT_EQ(::symlink(Written(dir, "target.xls").c_str(), link.c_str()), 0);
    EXPECT_EQ(rd.open(link), ReadStatus::Ok) << rd.errorText();
    ASSERT_EQ(rd.open(Written(dir, "good.xls", 2)), ReadStatus::Ok) << rd.errorText();
    ASSERT_TRUE(rd.findSheet("sheet2"));
    EXPECT_EQ(rd.text(1, 0), "张三");
    EXPECT_EQ(rd.text(1, 1), "42");
}

// Large honest workbooks open: a staff list of 65,535 rows under a header of 128 columns with only
// the names filled (8.4 million cells declared in 3.2 MB, 2.6 to a byte), and a workbook whose
// DIMENSIONS record lacks the two reserved bytes at its end.
TEST(ExcelReader, OpensWorkbooksThatHoldWhatTheyDeclare)
{
    TempDir dir;
    const std::string list = dir.File("list.xls");
    {
        std::vector<Column> columns;
        while (columns.size() < 128) columns.push_back({"Field " + std::to_string(columns.size())});
        Writer w;
        ASSERT_TRUE(w.create(list));
        ASSERT_TRUE(w.addSheet("Sheet1", columns));
        for (uint32_t i = 0; i < Writer::kMaxDataRows; ++i) ASSERT_TRUE(w.appendRow({"P" + std::to_string(i)}).IsWritten());
        ASSERT_TRUE(w.close()) << w.errorText();
    }
    Reader rd;
    ASSERT_EQ(rd.open(list), ReadStatus::Ok) << rd.errorText();
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    EXPECT_EQ(rd.rows(), 65536u);
    EXPECT_EQ(rd.columns(), 128u);
    EXPECT_EQ(rd.text(65535, 0), "P65534");
    EXPECT_EQ(rd.text(0, 127), "Field 127");

    const std::string twelve = dir.File("twelve.xls");
    WriteBytes(twelve, Repacked(Written(dir, "small.xls"), [](std::vector<Rec>& recs) {
        for (Rec& r : recs)
            if (r.id == biff::kDimensions) r.body.resize(12);
    }));
    ASSERT_EQ(rd.open(twelve), ReadStatus::Ok) << rd.errorText();
    ASSERT_TRUE(rd.findSheet("Sheet1"));
    EXPECT_EQ(rd.rows(), 2u);
    EXPECT_EQ(rd.columns(), 2u);
    EXPECT_EQ(rd.text(1, 0), "张三");
}

// A workbook of as many sheets as the reader takes opens, and so does one of sheets named in other
// scripts: each sheet is found by its name in any letter case. One sheet more is refused by the
// checks, before FreeXL sees the file, with the cause.
TEST(ExcelReader, TakesSheetsUpToTheLimit)
{
    TempDir dir;
    std::vector<std::string> many;
    while (many.size() < Reader::kMaxSheets) many.push_back("Sheet" + std::to_string(many.size() + 1));
    const std::vector<std::string> mixed = {"Visitors", "人员名单", "Sheet1", "Größe 2024"};
    for (const auto& sheets : {many, mixed}) {
        Reader rd;
        ASSERT_EQ(rd.open(Named(dir, "book" + std::to_string(sheets.size()) + ".xls", sheets)), ReadStatus::Ok) << rd.errorText();
        EXPECT_EQ(rd.sheetNames(), sheets);
        for (size_t s = 0; s < sheets.size(); ++s) {
            std::string upper = sheets[s];
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
            ASSERT_TRUE(rd.findSheet(upper)) << upper;
            EXPECT_EQ(rd.text(1, 0), sheets[s]);
            EXPECT_EQ(rd.text(1, 1), std::to_string(s + 1));
        }
        EXPECT_FALSE(rd.findSheet("Sheet" + std::to_string(Reader::kMaxSheets + 1)));
    }

    many.push_back("Sheet" + std::to_string(many.size() + 1));
    const std::string over = Named(dir, "over.xls", many);
    std::string stream, why;
    EXPECT_EQ(CheckWorkbook(ReadBytes(over), stream, why), ReadStatus::TooManyCells);
    Reader rd;
    EXPECT_EQ(rd.open(over), ReadStatus::TooManyCells);
    EXPECT_EQ(rd.errorText(), over + ": it has more than 256 sheets");
    EXPECT_TRUE(rd.sheetNames().empty());
}

// The reader names sheets as FreeXL does, in every form a BOUNDSHEET record gives a name (BIFF8: 1-byte
// characters, UTF-16 with any other flags; BIFF5: the code page of the CODEPAGE record), and refuses
// the names FreeXL gives up on.
TEST(ExcelReader, NamesSheetsAsFreeXLDoes)
{
    TempDir dir;
    const std::string source = Written(dir, "source.xls");
    // A BIFF8 workbook of this writer whose sheet name is `chars` characters in `bytes`.
    const auto biff8 = [&](const std::string& file, uint8_t flags, uint8_t chars, const std::string& bytes) {
        WriteBytes(dir.File(file), Repacked(source, [&](std::vector<Rec>& recs) {
            Rec& r = *std::find_if(recs.begin(), recs.end(), [](const Rec& x) { return x.id == biff::kBoundSheet; });
            r.body = r.body.substr(0, 6) + char(chars) + char(flags) + bytes;
        }));
        return dir.File(file);
    };
    // A BIFF5 workbook: the globals with a CODEPAGE record (none for 0) and the sheet list, then one
    // sheet with the number 42 where the writer's sheet has it.
    const auto biff5 = [&](const std::string& file, uint16_t codePage, const std::string& name) {
        const auto bof = [](uint16_t kind) { return biff::Bytes().U16(0x0500).U16(kind).U16(0).U16(0).data; };
        biff::Bytes globals;
        globals.Record(biff::kBof, bof(0x0005));
        if (codePage) globals.Record(biff::kCodePage, biff::Bytes().U16(codePage).data);
        const size_t list = globals.Size() + 4;
        globals.Record(biff::kBoundSheet, biff::Bytes().U32(0).U8(0).U8(0).U8(uint8_t(name.size())).Raw(name).data);
        globals.Record(biff::kEof, "");
        Put32(globals.data, list, uint32_t(globals.Size()));
        globals.Record(biff::kBof, bof(0x0010));
        globals.Record(biff::kDimensions, biff::Bytes().U16(0).U16(2).U16(0).U16(2).U16(0).data);
        globals.Record(biff::kNumber, biff::Bytes().U16(1).U16(1).U16(0).F64(42).data);
        globals.Record(biff::kEof, "");
        WriteBytes(dir.File(file), Pack(globals.data));
        return dir.File(file);
    };
    const auto utf16 = [](std::u16string_view text) { return biff::Bytes().Utf16(text).data; };
    struct Case {
        std::string what, path;
        std::optional<std::string> name;  // none: refused
    };
    const std::vector<Case> cases = {
        {"1-byte characters", biff8("latin.xls", 0, 5, "Gr\xF6\xDF" "e"), "Größe"},
        {"UTF-16", biff8("cjk.xls", 1, 4, utf16(u"人员名单")), "人员名单"},
        {"UTF-16 with a surrogate pair", biff8("pair.xls", 1, 3, utf16(u"A\U0001F600")), "A\U0001F600"},
        {"UTF-16 under the flags 8", biff8("flags8.xls", 8, 2, utf16(u"Ab")), "Ab"},
        {"a NUL inside", biff8("nul.xls", 1, 3, utf16(std::u16string(u"A\0B", 3))), "A"},
        {"an unpaired surrogate", biff8("lone.xls", 1, 2, utf16(u"A") + std::string("\x00\xD8", 2)), std::nullopt},
        {"no characters", biff8("empty.xls", 0, 0, ""), std::nullopt},
        {"BIFF5, code page 1252", biff5("cp1252.xls", 1252, "Gr\xF6\xDF" "e"), "Größe"},
        {"BIFF5, code page 936", biff5("cp936.xls", 936, "\xC8\xCB\xD4\xB1"), "人员"},
        {"BIFF5, no code page", biff5("nocp.xls", 0, "Sheet1"), std::nullopt},
        {"BIFF5, ASCII with a byte over 127", biff5("ascii.xls", 367, "Gr\xF6\xDF" "e"), std::nullopt},
    };
    for (const Case& c : cases) {
        Reader rd;
        const ReadStatus st = rd.open(c.path);
        const auto freexl = FreeXLNames(c.path);
        std::string stream, why;
        if (!c.name) {
            EXPECT_EQ(st, ReadStatus::Damaged) << c.what << ": " << rd.errorText();
            EXPECT_EQ(CheckWorkbook(ReadBytes(c.path), stream, why), ReadStatus::Damaged) << c.what;
            EXPECT_FALSE(freexl) << c.what;
            continue;
        }
        ASSERT_EQ(st, ReadStatus::Ok) << c.what << ": " << rd.errorText();
        EXPECT_EQ(rd.sheetNames(), std::vector<std::string> {*c.name}) << c.what;
        EXPECT_EQ(freexl, std::vector<std::string> {*c.name}) << c.what;
        ASSERT_TRUE(rd.findSheet(*c.name)) << c.what;
        EXPECT_EQ(rd.text(1, 1), "42") << c.what;
    }
}

// Workbooks with bytes changed at random, or cut short: the reader opens them or refuses them, and
// reads every cell of what it opens, without crashing.
TEST(ExcelReader, SurvivesDamagedWorkbooks)
{
    TempDir dir;
    const std::string source = dir.File("source.xls");
    {
        Writer w;
        ASSERT_TRUE(w.create(source));
        for (const char* sheet : {"Sheet1", "Sheet2"}) {
            ASSERT_TRUE(w.addSheet(sheet, {{"Name"}, {"Card", ColumnType::Int}, {"Birthday", ColumnType::Date}}));
            for (int i = 0; i < 300; ++i)
                w.appendRow({"人员" + std::to_string(i) + std::string(size_t(i % 40), 'x'), std::to_string(i * 7919), "1990/05/13"});
        }
        ASSERT_TRUE(w.close());
    }
    const std::string good = ReadBytes(source);
    const size_t stream = WorkbookStream(source).size();
    std::mt19937 rng(20240501);
    const std::string path = dir.File("damaged.xls");
    int opened = 0;
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        if (round % 10 == 9) {
            bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng));
        } else {
            const int changes = std::uniform_int_distribution<int>(1, 8)(rng);
            for (int k = 0; k < changes; ++k) {
                // Mostly the workbook stream; now and then the container's header and tables.
                const size_t at = round % 4 == 3 ? std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng)
                                                 : 512 + std::uniform_int_distribution<size_t>(0, stream - 1)(rng);
                bytes[at] = char(std::uniform_int_distribution<int>(0, 255)(rng));
            }
        }
        WriteBytes(path, bytes);
        Reader rd;
        if (rd.open(path) != ReadStatus::Ok) continue;
        ++opened;
        for (const std::string& name : rd.sheetNames()) {
            if (!rd.findSheet(name)) continue;
            for (uint32_t r = 0; r < rd.rows(); ++r)
                for (uint32_t c = 0; c < rd.columns(); ++c) (void)rd.text(r, c);
        }
    }
    EXPECT_GT(opened, 50);   // most single-byte damage lands in cell data, which still reads
}
