// The person import against the platform's store and attendance database: the conversion of a row
// (a table of cells), workbooks written by our writer, by the staff export and by another program,
// picture folders, the terminals' capacity and transfer through scripted terminal calls, the list
// template, and the ids the import and the other paths give a new identity beside a populated
// attendance database.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/ChildTest.h"
#include "common/CraftedPictures.h"
#include "common/ProcessUsage.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "tests/personnel/ExportFixture.h"
#include "tests/platform/ExcelFixture.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using exporttest::Face;
using exporttest::ReadFile;
using personnel::ImportVerdict;

// A picture of exactly `size` bytes: comment segments after its start carry what it lacks.
std::string Padded(const std::string& jpeg, size_t size)
{
    std::string padding;
    for (size_t need = size - jpeg.size(); need > 0;) {
        const size_t segment = need <= 65537 ? need : need - 65537 < 4 ? 65533 : 65537;  // 4 to 65 537 bytes each
        padding += "\xFF\xFE" + std::string(1, char((segment - 2) >> 8)) + char((segment - 2) & 0xFF);
        padding += std::string(segment - 4, 'c');
        need -= segment;
    }
    return jpeg.substr(0, 2) + padding + jpeg.substr(2);
}

// A row of the fifteen cells as an operator fills them in (UTF-8), by column.
using Cells = std::map<int, std::string>;
enum Col { TYPE, NAME, GENDER, NATION, CERT, IDNO, BIRTH, TEL, NATIVE, ADDR, DEPT, CARDFROM, CARD, ID, IMAGE };

std::vector<std::string> RowOf(const Cells& set)
{
    std::vector<std::string> row(personnel::kImportColumnCount);
    for (const auto& [c, v] : set) row[size_t(c)] = v;
    return row;
}

// Terminal calls of a script: free counts by handle, results of ImportPerson and ImportEnd, and a
// record of the calls (each terminal's calls come from a thread of its own; read the record while an
// import runs through Count).
struct ScriptedTerminals {
    std::map<void*, std::pair<int, unsigned>> reqCount;  // handle -> result, free count
    std::map<void*, int> endResult;                      // default 1
    std::vector<std::string> calls;                      // "person h name", "end h"
    std::function<void()> onPerson;
    mutable std::mutex lock;
    personnel::BulkCalls Calls()
    {
        return {[this](void* h, unsigned* free) {
                    auto it = reqCount.find(h);
                    if (it == reqCount.end()) {
                        *free = 1000;
                        return 1;
                    }
                    *free = it->second.second;
                    return it->second.first;
                },
                [this](void* h, const _stPersonItem* p, const char*) {
                    {
                        std::lock_guard held(lock);
                        calls.push_back("person " + std::to_string(reinterpret_cast<uintptr_t>(h)) + " " + p->szName);
                    }
                    if (onPerson) onPerson();
                    return 1;
                },
                [this](void* h) {
                    std::lock_guard held(lock);
                    calls.push_back("end " + std::to_string(reinterpret_cast<uintptr_t>(h)));
                    auto it = endResult.find(h);
                    return it == endResult.end() ? 1 : it->second;
                }};
    }
    size_t Count(const std::string& prefix) const
    {
        std::lock_guard held(lock);
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

_stDeviceInfo FakeTerminal(int id)
{
    _stDeviceInfo d{};
    d.hHandle = reinterpret_cast<void*>(uintptr_t(id));
    d.dwDeviceID = id;
    std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate %d", id);
    std::snprintf(d.szIPAddr, sizeof d.szIPAddr, "127.0.0.%d", 10 + id);
    return d;
}

class ImportTest : public exporttest::ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        book = out + "/list.xls";
        pictures = out + "/Picture";
        std::filesystem::create_directories(pictures);
        Import()->SetCalls(scripted.Calls());
        Import()->SetDevices({});
    }
    void TearDown() override
    {
        Import()->ImportTask().SetSinks(nullptr, nullptr);
        Import()->SetGroupLimits(CPersonImportControl::kGroupRows, CPersonImportControl::kGroupAge);
        Import()->SetCalls(personnel::BulkCalls::Library());
        Import()->ClearLists();
        ExportFixture::TearDown();
    }
    static CPersonImportControl* Import() { return CPersonImportControl::GetInstance(); }

    // A face picture in the workbook's Picture folder.
    std::string Picture(const std::string& file, const std::string& bytes = {})
    {
        std::ofstream(pictures + "/" + file, std::ios::binary) << (bytes.empty() ? Face(file) : bytes);
        return file;
    }
    // A workbook of the current language's columns with these rows.
    void Workbook(const std::vector<Cells>& rows)
    {
        xls::Writer w;
        std::vector<xls::Column> columns;
        for (LangKey k : personnel::ImportColumnKeys()) columns.push_back({ToUtf8(GetLangText(k))});
        ASSERT_TRUE(w.create(book));
        ASSERT_TRUE(w.addSheet("Sheet1", columns));
        for (const Cells& r : rows) ASSERT_TRUE(w.appendRow(RowOf(r)).IsWritten());
        ASSERT_TRUE(w.close());
    }
    // Runs an import to its end; its status.
    int RunImport(const std::string& source, int mode, bool store = true)
    {
        Import()->SetImportSource(source, mode);
        EXPECT_TRUE(Import()->StartImport(store));
        EXPECT_TRUE(WaitUntil([] { return !Import()->Running(); }, 60000));
        return Import()->LastStatus();
    }
    // read/succeeded/failed of a progress row.
    static std::string Counts(const _stDeviceProgress& r)
    {
        return std::to_string(r.dwCount) + "/" + std::to_string(r.dwSuccess) + "/" + std::to_string(r.dwFailed);
    }
    std::vector<std::string> ImportLog() { return PersonnelFixture::LogLines(LOG_LIST_IMPORT); }
    // The live persons, texts in UTF-8, by customize id.
    std::map<unsigned, _stPersonItem> Persons(std::map<unsigned, std::string>* faces = nullptr)
    {
        std::map<unsigned, _stPersonItem> found;
        Db()->QueryPersonItemsAfter(ST_PERSON_ALL, {}, {}, 0, 100000,
                                    [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&, const char* picRef, const char*) {
                                        found[p.dwCustomizeID] = p;
                                        if (!faces) return;
                                        std::string buf(blob::kPictureBufferSize, '\0');
                                        int length = 0;
                                        CRedundance::ReadPicture(picRef, blob::kPersonPicture, buf.data(), length);
                                        (*faces)[p.dwCustomizeID] = buf.substr(0, size_t(length));
                                    });
        return found;
    }

    ScriptedTerminals scripted;
    std::string book, pictures;
};

// ---- one row --------------------------------------------------------------------------------------------

TEST_F(ImportTest, RowsAreConvertedOrRefusedCellByCell)
{
    const unsigned sales = AddDepartment("Sales");
    const uint32_t live = Add({.name = "Live", .id = 700});
    Picture("a.jpg");
    const std::string photo = Picture("photo.PNG"), face = ReadFile(pictures + "/" + photo);
    Picture("text.PNG", "not really a png");
    Picture("big.jpg", face + std::string(524288 - face.size(), 'x'));  // bytes after the picture's end
    Picture("tail.jpg", face + std::string(1000, 'x'));
    Picture("max.jpg", Padded(face, 524287));
    std::filesystem::create_directories(out + "/outside");
    std::ofstream(out + "/outside/x.jpg", std::ios::binary) << Face("x");
    // Links: one to a picture of the folder, a sub-folder linked inside it and one linked outside.
    ASSERT_EQ(::symlink("a.jpg", (pictures + "/alias.jpg").c_str()), 0);
    std::filesystem::create_directories(pictures + "/faces");
    Picture("faces/b.jpg");
    ASSERT_EQ(::symlink("faces", (pictures + "/inner").c_str()), 0);
    ASSERT_EQ(::symlink((out + "/outside").c_str(), (pictures + "/away").c_str()), 0);
    const Cells base = {{NAME, "Ann"}, {IMAGE, "a.jpg"}};
    auto with = [&](Cells changes) {
        Cells c = base;
        for (auto& [k, v] : changes) c[k] = v;
        return c;
    };
    struct Case {
        const char* what;
        Cells cells;
        ImportVerdict verdict;
        std::function<void(const personnel::ImportedPerson&)> check;
        const char* log = "";  // the log line's text, when one is written
    };
    // A picture that is not in the picture folder, as the person editor says it.
    const char* const kMissing = "Ann:No such picture file, or it cannot be opened";
    const Case cases[] = {
        {"black list exact", with({{TYPE, "Black list"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.dwPersonType, 1u); }},
        {"black list other case", with({{TYPE, "black list"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.dwPersonType, 0u); }},
        {"female, nation, ID, native, address", with({{GENDER, "Female"}, {NATION, "Han"}, {IDNO, "11010119900513001X"},
                                                       {TEL, "13800000001"}, {NATIVE, "Hangzhou"}, {ADDR, "1 Main St"}}),
         ImportVerdict::Accepted,
         [](auto& p) {
             EXPECT_EQ(p.person.dwGender, 1u);
             EXPECT_EQ(p.person.dwNation, 1u);
             EXPECT_STREQ(p.person.szIDCard, "11010119900513001X");
             EXPECT_STREQ(p.person.szTelNum1, "13800000001");
             EXPECT_STREQ(p.person.szNative, "Hangzhou");
             EXPECT_STREQ(p.person.szAddress, "1 Main St");
         }},
        {"birthday valid", with({{BIRTH, "1990-5-13"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.stBirthday.wYear * 10000 + p.person.stBirthday.byMonth * 100 + p.person.stBirthday.byDay, 19900513); }},
        {"birthday not a date", with({{BIRTH, "1990-2-30"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.stBirthday.wYear * 10000 + p.person.stBirthday.byMonth * 100 + p.person.stBirthday.byDay, 20000101); }},
        {"birthday other format", with({{BIRTH, "13/05/1990"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.stBirthday.wYear, 2000); }},
        {"birthday empty", with({}), ImportVerdict::Accepted, [](auto& p) { EXPECT_EQ(p.person.stBirthday.wYear, 2000); }},
        {"card hexadecimal, method 2", with({{CARD, "0x1F"}, {CARDFROM, "2"}}), ImportVerdict::Accepted,
         [](auto& p) {
             EXPECT_EQ(p.person.dwMjCardNo, 31u);
             EXPECT_STREQ(p.person.szRFIDCard, "31");
             EXPECT_EQ(p.person.dwMjCardFrom, 2u);
         }},
        {"card with a leading zero, method out of range", with({{CARD, "010"}, {CARDFROM, "4"}}), ImportVerdict::Accepted,
         [](auto& p) {
             EXPECT_EQ(p.person.dwMjCardNo, 10u);
             EXPECT_EQ(p.person.dwMjCardFrom, 0u);
         }},
        {"card and id zero-padded, as cards print them", with({{CARD, "0012345670"}, {ID, "00000000002147483647"}}),
         ImportVerdict::Accepted,
         [](auto& p) {
             EXPECT_EQ(p.person.dwMjCardNo, 12345670u);
             EXPECT_STREQ(p.person.szRFIDCard, "12345670");
             EXPECT_EQ(p.person.dwCustomizeID, 2147483647u);
         }},
        {"card with an 8 after its zeros", with({{CARD, "0012345678"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.dwMjCardNo, 12345678u); }},
        {"card of zeros and 99, id above 2^31, blanks around", with({{CARD, " 00000099\t"}, {ID, " 4294967295 "}}),
         ImportVerdict::Accepted,
         [](auto& p) {
             EXPECT_EQ(p.person.dwMjCardNo, 99u);
             EXPECT_EQ(p.person.dwCustomizeID, 4294967295u);
         }},
        {"card negative", with({{CARD, "-1"}}), ImportVerdict::Refused, nullptr, "Ann:Access card number:a number with a sign"},
        {"card with characters after it", with({{CARD, "12345670A"}}), ImportVerdict::Refused, nullptr,
         "Ann:Access card number:not a whole number"},
        {"card with a fraction", with({{CARD, "12345670.5"}}), ImportVerdict::Refused, nullptr,
         "Ann:Access card number:not a whole number"},
        {"id above the last", with({{ID, "4294967296"}}), ImportVerdict::Refused, nullptr, "Ann:Customize ID:above 4294967295"},
        {"id with a sign", with({{ID, "+7"}}), ImportVerdict::Refused, nullptr, "Ann:Customize ID:a number with a sign"},
        {"id hexadecimal without digits", with({{ID, "0x"}}), ImportVerdict::Refused, nullptr,
         "Ann:Customize ID:not a whole number"},
        {"department exact", with({{DEPT, "Sales"}}), ImportVerdict::Accepted,
         [&](auto& p) {
             EXPECT_TRUE(p.hasDepartment);
             EXPECT_EQ(p.departmentId, sales);
             EXPECT_STREQ(p.extra.szGroupInfo, "Sales");
             EXPECT_STREQ(p.person.szNotes, "Sales");
         }},
        {"department other case", with({{DEPT, "sales"}}), ImportVerdict::Accepted,
         [](auto& p) {
             EXPECT_FALSE(p.hasDepartment);
             EXPECT_STREQ(p.extra.szGroupInfo, "");
         }},
        {"png in another case taken unchanged", with({{IMAGE, "photo.PNG"}}), ImportVerdict::Accepted,
         [&](auto& p) { EXPECT_TRUE(p.picture == face); }},
        {"no picture, in another case of png", with({{IMAGE, "text.PNG"}}), ImportVerdict::Refused, nullptr,
         "Ann:The picture is not a JPEG, PNG or BMP image"},
        {"picture of 524 287 bytes", with({{IMAGE, "max.jpg"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.dwPicSize, 524287u); }},
        {"bytes after the picture's end are left out", with({{IMAGE, "tail.jpg"}}), ImportVerdict::Accepted,
         [&](auto& p) {
             EXPECT_TRUE(p.picture == face);
             EXPECT_EQ(p.person.dwPicSize, face.size());
         }},
        {"a link to a picture of the folder", with({{IMAGE, "alias.jpg"}}), ImportVerdict::Accepted,
         [&](auto& p) { EXPECT_TRUE(p.picture == ReadFile(pictures + "/a.jpg")); }},
        {"through a sub-folder linked inside the folder", with({{IMAGE, "inner\\b.jpg"}}), ImportVerdict::Accepted,
         [&](auto& p) { EXPECT_TRUE(p.picture == Face("faces/b.jpg")); }},
        {"customize id of a live person", with({{ID, std::to_string(live)}}), ImportVerdict::Duplicate, nullptr,
         "Ann:Customize ID 700:held by another person"},
        {"name empty", with({{NAME, ""}}), ImportVerdict::Refused, nullptr, "List import: a row without a name"},
        {"name of 32 bytes", with({{NAME, std::string(32, 'n')}}), ImportVerdict::Refused, nullptr,
         "List import: a name is too long"},
        {"name of 11 Chinese characters (22 bytes)", with({{NAME, "张三李四王五赵钱孙周吴"}}), ImportVerdict::Refused, nullptr,
         "List import: a name is too long"},
        {"address of 72 bytes", with({{ADDR, std::string(72, 'a')}}), ImportVerdict::Refused, nullptr,
         "Ann:The address is too long"},
        {"text outside the code page", with({{NATIVE, "Kraków 😀"}}), ImportVerdict::Refused, nullptr,
         "List import: text that cannot be stored, row:7"},
        {"picture missing", with({{IMAGE, "none.jpg"}}), ImportVerdict::Refused, nullptr, kMissing},
        {"picture without a name", with({{IMAGE, ""}}), ImportVerdict::Refused, nullptr, kMissing},
        {"picture of 524 288 bytes", with({{IMAGE, "big.jpg"}}), ImportVerdict::Refused, nullptr,
         "Ann:Picture over 524 287 bytes (512 KB or more)"},
        {"picture outside the folder", with({{IMAGE, "..\\outside\\x.jpg"}}), ImportVerdict::Refused, nullptr, kMissing},
        {"picture by an absolute path", with({{IMAGE, out + "/outside/x.jpg"}}), ImportVerdict::Refused, nullptr, kMissing},
        {"through a sub-folder linked outside the folder", with({{IMAGE, "away/x.jpg"}}), ImportVerdict::Refused, nullptr,
         kMissing},
    };
    personnel::ImportContext context = personnel::ImportContext::Load(pictures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logBefore = ImportLog().size();
        personnel::ImportedPerson p;
        EXPECT_EQ(personnel::ConvertRow(RowOf(c.cells), 7, context, p), c.verdict);
        if (c.check) c.check(p);
        const std::vector<std::string> log = ImportLog();
        if (*c.log) {
            ASSERT_EQ(log.size(), logBefore + 1);
            EXPECT_EQ(log.back(), std::string("0|1|") + c.log);
        } else {
            EXPECT_EQ(log.size(), logBefore);
        }
    }
}

// A card or id cell without any digit is how many lists say "none": the row is read as with an empty
// cell (no card, a new id) and one line names the column and the row; a cell that mixes digits with
// other characters is refused by name, as before. Full-width characters are read as the ASCII ones.
TEST_F(ImportTest, PlaceholderCellsReadAsEmptyAndCellsMixingDigitsAreRefused)
{
    Picture("a.jpg");
    const char* const card = "0|0|Access card number:no digits, read as empty, row:7";
    const char* const id = "0|0|Customize ID:no digits, read as empty, row:7";
    const char* const cardMixed = "0|1|Ann:Access card number:not a whole number";
    const struct {
        Col column;
        std::string cell;
        const char* log;  // the line written, "" for none
        ImportVerdict verdict = ImportVerdict::Accepted;
        uint32_t value = 0;  // the number read (ids: 0 for a new one)
    } cases[] = {
        {CARD, "-", card}, {CARD, "N/A", card}, {CARD, "none", card}, {CARD, "无", card}, {CARD, "  ", card},
        {CARD, "\xC2\xA0", card},  // a no-break space
        {ID, "-", id}, {ID, "N/A", id}, {ID, "none", id}, {ID, "无", id}, {ID, "\t", id},
        {CARD, "", ""},
        {CARD, "\xE3\x80\x80" "42\xC2\xA0", "", ImportVerdict::Accepted, 42},  // other blanks around digits
        {CARD, "12-34", cardMixed, ImportVerdict::Refused},
        {CARD, "N/A 5", cardMixed, ImportVerdict::Refused},
        // Full-width characters, as an input method for Chinese types them, read as the ones they stand for.
        {CARD, "１２３", "", ImportVerdict::Accepted, 123},
        {CARD, "\xE3\x80\x80" "０ｘ１Ｆ", "", ImportVerdict::Accepted, 31},  // an ideographic space before
        {ID, "４２４２", "", ImportVerdict::Accepted, 4242},
        {CARD, "１２３Ａ", cardMixed, ImportVerdict::Refused},
        {ID, "－７", "0|1|Ann:Customize ID:a number with a sign", ImportVerdict::Refused},
        {ID, "１２，３", "0|1|Ann:Customize ID:not a whole number", ImportVerdict::Refused},
        {ID, "#7", "0|1|Ann:Customize ID:not a whole number", ImportVerdict::Refused},
        {ID, "无1", "0|1|Ann:Customize ID:not a whole number", ImportVerdict::Refused},
    };
    personnel::ImportContext context = personnel::ImportContext::Load(pictures);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column == CARD ? "card " : "id ") + "\"" + c.cell + "\"");
        const size_t logBefore = ImportLog().size();
        personnel::ImportedPerson p;
        ASSERT_EQ(personnel::ConvertRow(RowOf({{NAME, "Ann"}, {IMAGE, "a.jpg"}, {c.column, c.cell}}), 7, context, p), c.verdict);
        const std::vector<std::string> log = ImportLog();
        ASSERT_EQ(log.size(), logBefore + (*c.log ? 1 : 0));
        if (*c.log) {
            EXPECT_EQ(log.back(), c.log);
        }
        if (c.verdict != ImportVerdict::Accepted) continue;
        EXPECT_EQ(p.person.dwMjCardNo, c.column == CARD ? c.value : 0u);
        EXPECT_EQ(p.person.szRFIDCard, std::to_string(p.person.dwMjCardNo));
        if (c.column == ID && c.value) {
            EXPECT_EQ(p.person.dwCustomizeID, c.value);
        } else {
            EXPECT_NE(p.person.dwCustomizeID, 0u);
        }
    }

    // A whole staff list written so loses no person.
    Workbook({{{NAME, "Ann"}, {IMAGE, "a.jpg"}, {CARD, "-"}, {ID, "N/A"}}, {{NAME, "Bob"}, {IMAGE, "a.jpg"}, {CARD, "none"}, {ID, "无"}}});
    const size_t logBefore = ImportLog().size();
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/2/0");
    EXPECT_EQ(Import()->LastOutcome().refused, 0u);
    std::set<std::string> names;
    for (const auto& [customizeId, p] : Persons()) {
        names.insert(p.szName);
        EXPECT_EQ(p.dwMjCardNo, 0u);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Ann", "Bob"}));
    const std::vector<std::string> log = ImportLog();
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(logBefore), log.end()),
              (std::vector<std::string>{"0|0|Access card number:no digits, read as empty, row:2",
                                        "0|0|Customize ID:no digits, read as empty, row:2",
                                        "0|0|Access card number:no digits, read as empty, row:3",
                                        "0|0|Customize ID:no digits, read as empty, row:3"}));
}

TEST_F(ImportTest, RowsWithoutIdGetIdsOfTheirOwnAlsoWhenNothingIsStored)
{
    Add({.name = "Old", .id = 41});
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}}, {{NAME, "B"}, {IMAGE, "a.jpg"}, {ID, "0"}}, {{NAME, "C"}, {IMAGE, "a.jpg"}, {ID, "50"}},
              {{NAME, "D"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK, false), IMPORT_FINISHED);
    EXPECT_EQ(scripted.calls, (std::vector<std::string>{"person 1 A", "person 1 B", "person 1 C", "person 1 D", "end 1"}));
    EXPECT_EQ(Persons().size(), 1u);  // nothing stored
}

// A refused row's log line keeps its whole reason after the longest name a row may have, in every
// language: the log page holds 79 bytes of a line. A refused picture is named as the person editor
// names it.
TEST_F(ImportTest, ARefusedRowsLogLineIsWholeInEveryLanguage)
{
    Picture("a.jpg");
    const std::string face = Face("face");
    Picture("cut.jpg", face.substr(0, face.size() / 2));
    Picture("notes.jpg", "Name,Card\nAnn,42\n");
    Picture("big.jpg", Padded(face, 524288));
    Picture("scans.jpg", crafted::FlatProgressive(1024, 768, 3, 14800));  // far more decoding than a face needs
    Add({.name = "Live", .id = 4294967295u});
    const std::string longest(31, 'N');
    const struct {
        Cells cells;
        LangKey reason;
        ImportVerdict verdict = ImportVerdict::Refused;
    } refusals[] = {
        {{{CARD, "-1"}}, LANG_KEY("Number cell with a sign", "SYSTEM LOG")},
        {{{CARD, "12a"}}, LANG_KEY("Number cell not a whole number", "SYSTEM LOG")},
        {{{ID, "4294967296"}}, LANG_KEY("Number cell above the largest", "SYSTEM LOG")},
        {{{IDNO, std::string(32, '1')}}, LANG_KEY("ID card number is too long", "SYSTEM LOG")},
        {{{TEL, std::string(32, '1')}}, LANG_KEY("Telephone number is too long", "SYSTEM LOG")},
        {{{NATIVE, std::string(32, 'n')}}, LANG_KEY("Nationality is too long", "SYSTEM LOG")},
        {{{ADDR, std::string(72, 'a')}}, LANG_KEY("The address is too long", "SYSTEM LOG")},
        {{{DEPT, std::string(64, 'd')}}, LANG_KEY("Department is too long", "SYSTEM LOG")},
        {{{IMAGE, "none.jpg"}}, LANG_KEY("Image file missing", "TIPS")},
        {{{IMAGE, "cut.jpg"}}, LANG_KEY("Image damaged", "TIPS")},
        {{{IMAGE, "notes.jpg"}}, LANG_KEY("Image format not supported", "TIPS")},
        {{{IMAGE, "big.jpg"}}, LANG_KEY("Image size exceeds maximum bytes 512KB", "TIPS")},
        {{{IMAGE, "scans.jpg"}}, LANG_KEY("Image too large to decode", "TIPS")},
        {{{ID, "4294967295"}}, LANG_KEY("Customize ID held", "SYSTEM LOG"), ImportVerdict::Duplicate},
    };
    for (const int language : {LANGUAGE_ENGLISH, LANGUAGE_CHINESE, LANGUAGE_BIG5}) {
        SCOPED_TRACE(language);
        plat::SetProgramFolder(testhome::LanguageFolder());
        CLanguage::GetInstance()->SetLanguage(language);
        plat::SetProgramFolder(dir.Path());
        personnel::ImportContext context = personnel::ImportContext::Load(pictures);
        for (const auto& r : refusals) {
            Cells cells = {{NAME, longest}, {IMAGE, "a.jpg"}};
            for (const auto& [column, text] : r.cells) cells[column] = text;
            personnel::ImportedPerson p;
            const size_t logged = ImportLog().size();
            ASSERT_EQ(personnel::ConvertRow(RowOf(cells), 2, context, p), r.verdict) << r.reason.Key();
            ASSERT_EQ(ImportLog().size(), logged + 1) << r.reason.Key();
            const std::string line = ImportLog().back().substr(4);  // after "0|1|"
            const std::string reason = ToUtf8(GetLangText(r.reason));
            ASSERT_FALSE(reason.empty()) << r.reason.Key();
            EXPECT_LE(ToAnsi(line).size(), 79u) << line;
            EXPECT_EQ(line.rfind(longest + ":", 0), 0u) << line;
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), reason.size())), reason) << line;
        }
    }
    UseEnglishTexts();
    plat::SetProgramFolder(dir.Path());
}

// ---- whole workbooks ------------------------------------------------------------------------------------

TEST_F(ImportTest, WorkbookRowsAreStoredCountedAndMirrored)
{
    const unsigned sales = AddDepartment("Sales");
    Picture("ann.jpg");
    Picture("bob.png", Face("bob"));  // converted in memory
    Workbook({{{NAME, "Ann"}, {DEPT, "Sales"}, {IMAGE, "ann.jpg"}, {ID, "9"}, {CARD, "1234"}},
              {},  // an empty row: passed over, counted nowhere
              {{NAME, "Bob"}, {IMAGE, "bob.png"}},
              {{NAME, ""}, {IMAGE, "ann.jpg"}},
              {{NAME, "Cy"}, {IMAGE, "missing.jpg"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "4/2/2");

    std::map<unsigned, std::string> faces;
    const auto persons = Persons(&faces);
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_STREQ(persons.at(9).szName, "Ann");
    EXPECT_EQ(persons.at(9).dwMjCardNo, 1234u);
    EXPECT_EQ(faces.at(9), ReadFile(pictures + "/ann.jpg"));
    const unsigned bob = persons.rbegin()->first;
    EXPECT_STREQ(persons.at(bob).szName, "Bob");
    EXPECT_EQ(faces.at(bob).substr(0, 2), "\xFF\xD8");  // a JPEG now
    EXPECT_FALSE(std::filesystem::exists(pictures + "/bob.jpg"));  // nothing written beside the user's file

    _stAttUser user;
    ASSERT_TRUE(AttendanceUser(9, user));
    EXPECT_EQ(user.DEFAULTDEPTID, std::to_string(sales));
    EXPECT_FALSE(AttendanceUser(bob, user));  // no department, no attendance user
    EXPECT_EQ(ImportLog().size(), 2u);

    // A second import in the same opening adds to the counters; Ann's id is held now, and the log says by whom.
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "8/3/5");
    const std::vector<std::string> log = ImportLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "0|1|Ann:Customize ID 9:held by another person");
    EXPECT_EQ(Import()->LastOutcome().refused, 3u);
    EXPECT_EQ(Import()->LastOutcome().firstRefusal, "Ann:Customize ID 9:held by another person");
}

// A list imported again, its ids all held: each row is refused before its picture is read, and the log
// tells the first rows of a reason one by one and the others as a count with the first of them, here
// beside rows whose pictures are missing.
TEST_F(ImportTest, RowsRefusedAlikeAreToldAsACountAndHeldRowsAreRefusedUnread)
{
    std::vector<Cells> rows;
    for (unsigned i = 1; i <= 25; ++i) {
        const std::string name = "P" + std::to_string(i);
        Add({.name = name, .id = 100 + i});
        // No picture: read, it would be refused with a diagnostic line.
        rows.push_back({{NAME, name}, {ID, std::to_string(100 + i)}, {IMAGE, Picture(name + ".jpg", "Name,Card\n")}});
    }
    for (unsigned i = 1; i <= 12; ++i) rows.push_back({{NAME, "Q" + std::to_string(i)}, {IMAGE, "none.jpg"}});
    Workbook(rows);
    const size_t logBefore = ImportLog().size();
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostic.find("P1.jpg"), std::string::npos) << diagnostic;
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "37/0/37");
    EXPECT_EQ(Import()->LastOutcome().refused, 37u);
    EXPECT_EQ(Import()->LastOutcome().firstRefusal, "P1:Customize ID 101:held by another person");

    std::vector<std::string> expected;
    for (unsigned i = 1; i <= 10; ++i)
        expected.push_back("0|1|P" + std::to_string(i) + ":Customize ID " + std::to_string(100 + i) + ":held by another person");
    for (unsigned i = 1; i <= 10; ++i) expected.push_back("0|1|Q" + std::to_string(i) + ":No such picture file, or it cannot be opened");
    expected.push_back("0|1|Customize ID:held by another person:15 more like this, first:111,112,113,114");
    expected.push_back("0|1|No such picture file, or it cannot be opened:2 more like this, first:Q11,Q12");
    const std::vector<std::string> log = ImportLog();
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(logBefore), log.end()), expected);
}

TEST_F(ImportTest, RowsAreStoredInGroupsAndCountedOnceTheirGroupIsCommitted)
{
    Picture("a.jpg");
    std::vector<Cells> rows;
    for (int i = 0; i < 120; ++i) rows.push_back({{NAME, "P" + std::to_string(i)}, {IMAGE, "a.jpg"}});
    Workbook(rows);
    // What another connection sees committed whenever the page hears of a stored row, and whenever a
    // person goes to a terminal.
    store::Db reader;
    ASSERT_EQ(reader.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
    auto committed = [&] {
        store::Stmt st = reader.Prepare("SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0");
        return st.Next() ? unsigned(st.Int64(0)) : 0u;
    };
    const unsigned before = committed();
    std::set<unsigned> seen;
    bool early = false;
    // The rows are reported from the import's worker and from its committer, which also sends the
    // persons: the reader and what the checks keep are theirs in turn.
    std::mutex checks;
    Import()->ImportTask().SetSinks(
        [&](size_t i, const _stDeviceProgress& row) {
            if (i != 0 || row.dwSuccess == 0) return;
            std::lock_guard held(checks);
            const unsigned now = committed() - before;
            early = early || now < row.dwSuccess;
            seen.insert(now);
        },
        nullptr);
    scripted.onPerson = [&] {
        std::lock_guard held(checks);
        early = early || committed() - before < scripted.Count("person");
    };
    const struct {
        size_t rows;
        int ms;
        std::set<unsigned> commits;  // the rows committed when the page heard of a stored row
    } cases[] = {{100, 3600000, {100, 120}}, {100, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        Import()->SetGroupLimits(c.rows, std::chrono::milliseconds(c.ms));
        Import()->SetDevices({FakeTerminal(1)});
        ASSERT_EQ(Import()->SelectItem(0), 1);
        seen.clear();
        scripted.calls.clear();
        early = false;
        ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
        EXPECT_EQ(Counts(Import()->DatabaseRow()), "120/120/0");
        EXPECT_FALSE(early);
        std::set<unsigned> each;  // a group of its own for every row
        for (unsigned n = 1; n <= 120; ++n) each.insert(n);
        EXPECT_EQ(seen, c.commits.empty() ? each : c.commits);
        EXPECT_EQ(committed() - before, 120u);
        std::vector<unsigned> ids;
        for (const auto& [id, p] : Persons()) ids.push_back(id);
        ASSERT_EQ(Db()->DeletePersonItems(ids), 1);
    }
}

TEST_F(ImportTest, ARowTheTableRefusesFailsAloneAndItsGroupIsStored)
{
    const unsigned sales = AddDepartment("Sales");
    for (const char* f : {"a.jpg", "b.jpg", "c.jpg"}) Picture(f);
    Workbook({{{NAME, "Ann"}, {DEPT, "Sales"}, {IMAGE, "a.jpg"}},
              {{NAME, "Bad"}, {DEPT, "Sales"}, {IMAGE, "b.jpg"}},
              {{NAME, "Cy"}, {DEPT, "Sales"}, {IMAGE, "c.jpg"}}});
    store::Db raw;
    ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
    // ABORT fails the row's statement alone; ROLLBACK ends the whole transaction, as a full disk
    // does, and the group is stored again row by row.
    for (const std::string kind : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(raw.Exec(("CREATE TRIGGER refuse_bad BEFORE INSERT ON PersonItemTable WHEN NEW.szName = 'Bad' "
                              "BEGIN SELECT RAISE(" + kind + ", 'refused'); END").c_str()));
        Import()->SetDevices({FakeTerminal(1)});
        ASSERT_EQ(Import()->SelectItem(0), 1);
        scripted.calls.clear();
        const size_t logBefore = ImportLog().size();
        ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
        ASSERT_TRUE(raw.Exec("DROP TRIGGER refuse_bad"));

        EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/2/1");
        EXPECT_EQ(Counts(Import()->DeviceRow(0)), "3/2/0");
        EXPECT_EQ(scripted.calls, (std::vector<std::string>{"person 1 Ann", "person 1 Cy", "end 1"}));
        const std::vector<std::string> log = ImportLog();
        EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(logBefore), log.end()),
                  (std::vector<std::string>{"0|1|Bad:db:Import failed"}));
        EXPECT_EQ(Import()->LastOutcome().refused, 1u);
        EXPECT_EQ(Import()->LastOutcome().firstRefusal, "Bad:db:Import failed");
        std::map<unsigned, std::string> faces;
        std::map<std::string, unsigned> ids;
        for (const auto& [id, p] : Persons(&faces)) ids[p.szName] = id;
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(faces.at(ids.at("Ann")), ReadFile(pictures + "/a.jpg"));
        EXPECT_EQ(faces.at(ids.at("Cy")), ReadFile(pictures + "/c.jpg"));
        Db()->QueryLivePersonsByCustomizeIds({ids.at("Ann")}, [](unsigned, const _stPersonItem&, const _stPersonExtraItem&,
                                                                 const char*, const char* devRef) {
            std::vector<int> terminals;
            EXPECT_EQ(CRedundance::ReadDevIDList(devRef, terminals), 1);
            EXPECT_EQ(terminals, std::vector<int>{1});
        });
        _stAttUser user;
        EXPECT_TRUE(AttendanceUser(ids.at("Cy"), user));
        EXPECT_EQ(user.DEFAULTDEPTID, std::to_string(sales));
        ASSERT_EQ(Db()->DeletePersonItems({ids.at("Ann"), ids.at("Cy")}), 1);
    }
}

// The first row waits in the same group as the second (100 rows a group), or its group of one is being
// stored while the second is read.
TEST_F(ImportTest, ARowRepeatingTheIdOfARowOfItsGroupOrTheGroupBeingStoredIsADuplicate)
{
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}, {ID, "9"}}, {{NAME, "B"}, {IMAGE, "a.jpg"}, {ID, "9"}}});
    for (const size_t group : {100, 1}) {
        SCOPED_TRACE(group);
        const size_t logged = ImportLog().size();
        Import()->SetGroupLimits(group, std::chrono::hours(1));
        Import()->SetDevices({FakeTerminal(1)});
        ASSERT_EQ(Import()->SelectItem(0), 1);
        ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
        EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/1/1");
        EXPECT_EQ(Counts(Import()->DeviceRow(0)), "2/1/1");  // refused before anything: failed everywhere
        ASSERT_EQ(ImportLog().size(), logged + 1);
        EXPECT_EQ(ImportLog().back(), "0|1|B:Customize ID 9:held by another person");
        ASSERT_EQ(Persons().size(), 1u);
        EXPECT_STREQ(Persons().at(9).szName, "A");
        ASSERT_EQ(Db()->DeletePersonItems({9}), 1);
    }
}

TEST_F(ImportTest, ExportedStaffImportAgain)
{
    const std::vector<exporttest::Someone> staff = {
        {.name = "Ada", .birthday = {1985, 2, 28}, .card = 4000000000u, .id = 11, .face = Face("ada")},
        {.name = "王小明", .gender = 1, .birthday = {2001, 12, 31}, .card = 77, .id = 12, .face = Face("wang")},
        {.name = "O'Brien", .birthday = {1970, 1, 1}, .card = 0, .id = 13, .face = Face("ob")}};
    for (const auto& s : staff) Add(s);
    std::map<unsigned, std::string> before;
    const auto original = Persons(&before);
    ASSERT_EQ(Run(EXPORT_STAFF, book, 1, 100), EXPORT_FINISHED);
    ASSERT_EQ(Db()->DeletePersonItems({11, 12, 13}), 1);
    ASSERT_TRUE(Persons().empty());

    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/3/0");
    std::map<unsigned, std::string> after;
    const auto imported = Persons(&after);
    ASSERT_EQ(imported.size(), 3u);
    for (const auto& [id, p] : original) {
        SCOPED_TRACE(p.szName);
        const _stPersonItem& q = imported.at(id);
        EXPECT_STREQ(q.szName, p.szName);
        EXPECT_EQ(q.dwGender, p.dwGender);
        EXPECT_EQ(q.dwNation, p.dwNation);
        EXPECT_STREQ(q.szIDCard, p.szIDCard);
        EXPECT_STREQ(q.szTelNum1, p.szTelNum1);
        EXPECT_EQ(q.dwMjCardNo, p.dwMjCardNo);
        EXPECT_EQ(q.dwMjCardFrom, p.dwMjCardFrom);
        EXPECT_EQ(std::memcmp(&q.stBirthday, &p.stBirthday, sizeof p.stBirthday), 0);
        EXPECT_EQ(after.at(id), before.at(id));
    }
}

TEST_F(ImportTest, AnotherProgramsWorkbookImports)
{
    // Made once by python3-xlwt (tests/personnel/data/make_import_fixture.py): numbers as RK and
    // floats, a date cell, a formula cell (read as empty), the English headers.
    std::filesystem::copy_file(std::string(std::getenv("ORV_SOURCE_DIR")) + "/tests/personnel/data/import-fixture.xls", book);
    Picture("lee.jpg");
    Picture("kim.jpg");
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/2/0");
    const auto persons = Persons();
    ASSERT_EQ(persons.count(301), 1u);
    EXPECT_STREQ(persons.at(301).szName, "Lee");
    EXPECT_EQ(persons.at(301).dwMjCardNo, 123456u);
    EXPECT_EQ(persons.at(301).stBirthday.wYear * 10000 + persons.at(301).stBirthday.byMonth * 100 + persons.at(301).stBirthday.byDay,
              19920704);
    ASSERT_EQ(persons.count(302), 1u);
    EXPECT_EQ(persons.at(302).dwMjCardNo, 0u);  // a formula: empty
}

TEST_F(ImportTest, UnreadableWorkbooksEndWithImportsErrorAndNothingDone)
{
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    const std::string csv = out + "/csv.xls";
    std::ofstream(csv) << "Name,Image path\nAnn,a.jpg\n";
    const std::string xlsx = out + "/zip.xls";
    std::ofstream(xlsx, std::ios::binary) << std::string("PK\x03\x04", 4) << std::string(200, '\0');
    const std::string otherSheet = out + "/other.xls";
    {
        xls::Writer w;
        ASSERT_TRUE(w.create(otherSheet) && w.addSheet("Persons", {{"Name"}}) && w.close());
    }
    const std::string otherLanguage = out + "/chinese.xls";
    {
        xls::Writer w;
        ASSERT_TRUE(w.create(otherLanguage) && w.addSheet("Sheet1", {{"姓名"}, {"图片路径"}}) && w.close());
    }
    // A workbook of our writer whose Root Entry claims a name of 65,535 bytes: refused before the
    // reader under it copies that many bytes.
    const std::string hostile = out + "/hostile.xls";
    ASSERT_TRUE(personnel::WriteImportTemplate(hostile));
    {
        std::string bytes = exceltest::ReadBytes(hostile);
        const size_t entry = exceltest::EntryAt(bytes, 0);
        ASSERT_EQ(bytes.compare(entry, 4, std::string("R\0o\0", 4)), 0);
        bytes[entry + 64] = bytes[entry + 65] = char(0xFF);
        exceltest::WriteBytes(hostile, bytes);
    }
    // Each with the reason the operator is told.
    const std::pair<std::string, const char*> workbooks[] = {
        {csv, "the file is not an .xls workbook"},
        {xlsx, "the file is not an .xls workbook"},
        {otherSheet, "the workbook has no sheet Sheet1"},
        {otherLanguage, "the workbook lacks the column List type"},
        {out + "/missing.xls", "the workbook cannot be opened"},
        {hostile, "the workbook is damaged"},
    };
    auto told = [] {
        const ImportOutcome o = Import()->LastOutcome();
        return ToUtf8(GetLangText(o.reason)) + (o.reasonDetail.empty() ? "" : " " + ToUtf8(o.reasonDetail));
    };
    for (const auto& [path, reason] : workbooks) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunImport(path, IMPORT_MODE_WORKBOOK), IMPORT_ERROR);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("list import: the workbook cannot be read: " + path), std::string::npos) << log;
        EXPECT_EQ(told(), reason);
    }
    // A picture folder that is gone, or is a file.
    for (const std::string& folder : {out + "/no such folder", csv}) {
        EXPECT_EQ(RunImport(folder, IMPORT_MODE_PICTURES), IMPORT_ERROR);
        EXPECT_EQ(told(), "the folder does not exist");
    }
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
    EXPECT_EQ(scripted.Count("person"), 0u);
    EXPECT_EQ(scripted.Count("end"), 0u);
}

// ---- picture folders ------------------------------------------------------------------------------------

TEST_F(ImportTest, PictureFolderFilesBecomePersons)
{
    const std::string folder = out + "/faces";
    std::filesystem::create_directories(folder + "/sub.jpg");  // a folder: passed over
    for (const char* f : {"Zhang San.jpg", "Li.bmp", "Wu.png", "Upper.JPG", "notes.txt", ".jpg"})
        std::ofstream(folder + "/" + f, std::ios::binary) << Face(f);
    ASSERT_EQ(::symlink("Zhang San.jpg", (folder + "/Alias.jpg").c_str()), 0);  // a link inside the folder
    ASSERT_EQ(RunImport(folder, IMPORT_MODE_PICTURES), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "5/4/1");  // ".jpg" has no name
    EXPECT_EQ(ImportLog(), (std::vector<std::string>{"0|1|Picture import: a file without a name"}));
    std::set<std::string> names;
    for (const auto& [id, p] : Persons()) {
        names.insert(p.szName);
        EXPECT_EQ(p.stBirthday.wYear * 10000 + p.stBirthday.byMonth * 100 + p.stBirthday.byDay, 19880808);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Zhang San", "Li", "Wu", "Alias"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Wu.jpg"));
    EXPECT_EQ(RunImport(out + "/no-such-folder", IMPORT_MODE_PICTURES), IMPORT_ERROR);
}

// Files of a picture's name that are no picture file: a link to a good face outside the folder, a FIFO, a text and a
// PNG that claims 30,000 x 30,000 pixels. Through the picture folder and through the workbook's
// "Image path" column each is refused with its log line, nothing of it is stored, and the import
// goes on without waiting on the FIFO.
TEST_F(ImportTest, FilesThatAreNoPictureFilesAreRefusedAndNothingOfThemIsStored)
{
    Picture("Ann.jpg");
    const std::string outside = out + "/outside.jpg";
    std::ofstream(outside, std::ios::binary) << Face("outside");
    ASSERT_EQ(::symlink(outside.c_str(), (pictures + "/link.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((pictures + "/pipe.jpg").c_str(), 0600), 0);
    Picture("notes.jpg", "Name,Card\nAnn,42\n");
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t side : {30000u, 30000u})
        for (int shift : {24, 16, 8, 0}) huge.push_back(char(side >> shift));
    Picture("huge.jpg", huge + std::string("\x08\x02\0\0\0", 5) + std::string(4000, '\0'));
    // Each with its reason, in the words of the person editor.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"huge", "The picture is not a JPEG, PNG or BMP image"},
        {"link", "No such picture file, or it cannot be opened"},
        {"notes", "The picture is not a JPEG, PNG or BMP image"},
        {"pipe", "The picture cannot be read"}};

    testing::internal::CaptureStderr();
    ASSERT_EQ(RunImport(pictures, IMPORT_MODE_PICTURES), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "5/1/4");
    std::vector<Cells> rows = {{{NAME, "Cy"}, {IMAGE, "Ann.jpg"}}};
    for (const auto& [name, reason] : refused) rows.push_back({{NAME, "Row " + name}, {IMAGE, name + ".jpg"}});
    Workbook(rows);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "10/2/8");  // the counts add up over runs
    const std::string log = testing::internal::GetCapturedStderr();

    std::vector<std::string> expected;
    for (const char* prefix : {"", "Row "})
        for (const auto& [name, reason] : refused) expected.push_back(std::string("0|1|") + prefix + name + ":" + reason);
    EXPECT_EQ(ImportLog(), expected);
    for (const auto& [name, reason] : refused)
        EXPECT_NE(log.find("picture " + pictures + "/" + name + ".jpg not taken"), std::string::npos) << log;
    std::set<std::string> names;
    std::map<unsigned, std::string> faces;
    for (const auto& [id, p] : Persons(&faces)) {
        names.insert(p.szName);
        EXPECT_EQ(faces[id], ReadFile(pictures + "/Ann.jpg"));
    }
    EXPECT_EQ(names, (std::set<std::string>{"Ann", "Cy"}));
}

// Pictures read ahead come back in the order asked for, whatever order their reading ends in (a PNG
// to convert takes longer than a JPEG), each with the answer ReadSourcePicture gives.
TEST_F(ImportTest, PicturesReadAheadComeBackInOrder)
{
    Picture("a.jpg");
    QImage shades(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < shades.height(); ++y)
        for (int x = 0; x < shades.width(); ++x) shades.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(shades.save(&buffer, "PNG"));
    Picture("big.png", png.toStdString());
    ASSERT_EQ(::symlink((out + "/outside").c_str(), (pictures + "/away").c_str()), 0);
    std::filesystem::create_directories(out + "/outside");
    std::ofstream(out + "/outside/x.jpg", std::ios::binary) << Face("x");
    const std::vector<std::pair<std::string, personnel::PictureRead>> asked = {
        {"big.png", personnel::PictureRead::Ok},         {"a.jpg", personnel::PictureRead::Ok},
        {"none.jpg", personnel::PictureRead::Unreadable}, {"away/x.jpg", personnel::PictureRead::Unreadable},
        {"a.jpg", personnel::PictureRead::Ok}};
    personnel::PictureReadAhead ahead;
    EXPECT_EQ(ahead.Take().read, personnel::PictureRead::Unreadable);  // nothing asked
    for (const auto& [file, read] : asked) ahead.Ask(pictures, pictures + "/" + file);
    for (const auto& [file, read] : asked) {
        SCOPED_TRACE(file);
        const personnel::SourcePicture picture = ahead.Take();
        EXPECT_EQ(picture.read, read);
        std::string direct;
        EXPECT_EQ(personnel::ReadSourcePicture(pictures, pictures + "/" + file, direct), read);
        EXPECT_TRUE(picture.bytes == direct);
    }
}

// A picture the folder held open refuses by what its read found (an over-size file, by its size) is
// refused so, opened once and logged once: not resolved and opened again to reach the same refusal.
TEST_F(ImportTest, APictureTheHeldFolderRefusesIsOpenedOnce)
{
    const std::string big = pictures + "/" + Picture("big.jpg", Padded(Face("big"), 600 << 10));
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    // Each open followed by its close: identical events in a row would be merged.
    ASSERT_GE(::inotify_add_watch(events, big.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    const plat::OutsideFolder held(pictures);
    std::string picture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(personnel::ReadSourcePicture(pictures, big, picture, &held), personnel::PictureRead::TooLarge);
    const std::string log = testing::internal::GetCapturedStderr();
    int opened = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(buffer + at)->len)
            opened += (reinterpret_cast<inotify_event*>(buffer + at)->mask & IN_OPEN) != 0;
    ::close(events);
    EXPECT_EQ(opened, 1);
    size_t lines = 0;
    for (size_t at = log.find("not taken"); at != std::string::npos; at = log.find("not taken", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

// The read-ahead's threads follow the cores the importing thread may run on, not the machine's: one
// core reads half as far ahead as two.
TEST(PictureReadAheadTest, ReadersFollowTheCoresTheThreadMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core only";
    // The depth of a read-ahead made on a thread that may use the first `cores` allowed cores.
    auto depthOn = [&](int cores) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &some), ++taken;
        size_t depth = 0;
        std::thread([&] {
            if (::sched_setaffinity(0, sizeof some, &some) == 0) depth = personnel::PictureReadAhead().Depth();
        }).join();
        return depth;
    };
    const size_t one = depthOn(1);
    ASSERT_GT(one, 0u);
    EXPECT_EQ(depthOn(2), 2 * one);
}

// The read-ahead's threads check the pictures of the rows at once, within the one budget of memory the
// checks share: twelve rows of large pictures raise the import's peak by that budget and a little, as
// one thread would, not by one picture's memory for every thread. Progressive photos of 12 and 16 Mpx
// (36 and 46 MB of coefficients each), flat PNGs of 12.6 Mpx (37 MB decoded, then made JPEGs) are
// taken; flat arithmetic-coded frames of 16 Mpx in 363 bytes are refused before they cost anything.
TEST_F(ImportTest, LargePicturesAreCheckedWithinOneBudgetWhateverTheThreads)
{
    const struct {
        const char* what;
        std::string file, bytes;
        unsigned taken;
    } kinds[] = {
        {"12-Mpx progressive photos", "12.jpg", crafted::WrittenPhoto(4096, 3072, {.progressive = true}), 12},
        {"16-Mpx progressive photos", "16.jpg", crafted::WrittenPhoto(4608, 3456, {.progressive = true}), 12},
        {"flat PNGs of 12.6 Mpx", "flat.png", crafted::FlatPng(4096, 3072), 12},
        {"flat arithmetic-coded frames of 16 Mpx", "arith.jpg",
         crafted::Written(4608, 3456, {.progressive = true, .arithmetic = true}, [](int, int) { return crafted::Rgb{128, 128, 128}; }),
         0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        Picture(k.file, k.bytes);
        std::vector<Cells> rows;
        for (int i = 0; i < 12; ++i) rows.push_back({{NAME, k.file + std::to_string(i)}, {IMAGE, k.file}});
        Workbook(rows);
        const _stDeviceProgress before = Import()->DatabaseRow();
        const long long growth = usage::PeakGrowthMb([&] { EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED); });
        const _stDeviceProgress after = Import()->DatabaseRow();
        EXPECT_EQ(after.dwSuccess - before.dwSuccess, k.taken);
        EXPECT_EQ(after.dwFailed - before.dwFailed, 12 - k.taken);
        if (usage::kPeaksTell) {
            EXPECT_LT(growth, (plat::imaging::kPictureMemoryBudget >> 20) + 24);
        }
    }
}

// A sub-folder of the picture folder swapped again and again for a link to a folder outside it while
// the import's read-ahead reads the picture of row after row in it: a picture is read from inside the
// folder or refused, never from outside, whichever state of the folder the resolving and the opening
// of its path see.
TEST_F(ImportTest, AFolderSwappedForALinkWhileAnImportReadsLeadsNowhereOutside)
{
    const std::string inside = Face("inside"), outside = Face("outside");
    std::filesystem::create_directories(pictures + "/sub");
    Picture("sub/face.jpg", inside);
    std::filesystem::create_directories(out + "/outside");
    std::ofstream(out + "/outside/face.jpg", std::ios::binary) << outside;
    const std::string sub = pictures + "/sub", link = pictures + "/link";
    ASSERT_EQ(::symlink((out + "/outside").c_str(), link.c_str()), 0);
    for (int swap = 0; swap < 2; ++swap) {  // the file system trades names in one step
        if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) continue;
        if (errno == EINVAL || errno == ENOSYS) GTEST_SKIP() << "names cannot be traded here: " << std::strerror(errno);
        FAIL() << std::strerror(errno);
    }

    std::atomic<bool> stop = false;
    std::thread swapper([&] {  // the folder and the link trade names, each swap in one step
        while (!stop) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    size_t fromInside = 0, fromOutside = 0;
    {
        personnel::PictureReadAhead ahead;
        for (int asked = 0, taken = 0; taken < 3000; ++taken) {
            for (; asked < 3000 && asked < taken + int(ahead.Depth()); ++asked) ahead.Ask(pictures, sub + "/face.jpg");
            const personnel::SourcePicture picture = ahead.Take();
            fromInside += picture.read == personnel::PictureRead::Ok && picture.bytes == inside;
            fromOutside += picture.bytes == outside;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(fromOutside, 0u);
    EXPECT_GT(fromInside, 0u);
}

// ---- terminals ------------------------------------------------------------------------------------------

TEST_F(ImportTest, TerminalsTakeNoMoreThanTheSmallestFreeCount)
{
    Picture("a.jpg");
    std::vector<Cells> rows;
    for (int i = 0; i < 100; ++i) rows.push_back({{NAME, "P" + std::to_string(i)}, {IMAGE, "a.jpg"}});
    Workbook(rows);
    Import()->SetDevices({FakeTerminal(1), FakeTerminal(2)});
    scripted.reqCount = {{FakeTerminal(1).hHandle, {1, 120}}, {FakeTerminal(2).hHandle, {0, 80}}};
    scripted.endResult = {{FakeTerminal(2).hHandle, 7}};
    ASSERT_EQ(Import()->SelectItem(1), 1);
    ASSERT_EQ(Import()->SelectItem(0), 1);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK, false), IMPORT_FINISHED);
    EXPECT_EQ(scripted.Count("person 2"), 80u);
    EXPECT_EQ(scripted.Count("person 1"), 80u);
    EXPECT_EQ(Counts(Import()->DeviceRow(0)), "80/80/0");
    EXPECT_EQ(Counts(Import()->DeviceRow(1)), "80/0/80");  // its end refused the batch
    EXPECT_EQ(ImportLog().size(), 80u);
    EXPECT_EQ(ImportLog().front(), "2|1|P0:Import failed");
}

TEST_F(ImportTest, CapacityFailuresEndTheImportBeforeAnyRow)
{
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1), FakeTerminal(2)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    ASSERT_EQ(Import()->SelectItem(1), 1);
    const struct {
        int result;
        int status;
        const char* log;
    } cases[] = {{12, IMPORT_LIST_FULL, "2|1|The list is full"},
                 {500, IMPORT_COUNT_FAILED, "2|1|Gets the number of imports"}};
    for (const auto& c : cases) {
        scripted.reqCount = {{FakeTerminal(2).hHandle, {c.result, 0}}};
        EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), c.status);
        EXPECT_EQ(ImportLog().back().rfind(c.log, 0), 0u) << ImportLog().back();
    }
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
    EXPECT_TRUE(scripted.calls.empty());
}

TEST_F(ImportTest, StopEndsReadingAndSettlesWhatWasSent)
{
    Picture("a.jpg");
    std::vector<Cells> rows;
    for (int i = 0; i < 50; ++i) rows.push_back({{NAME, "P" + std::to_string(i)}, {IMAGE, "a.jpg"}});
    Workbook(rows);
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    // Stopped as the third row is read: the rows read are stored, sent and settled.
    Import()->ImportTask().SetSinks(
        [](size_t i, const _stDeviceProgress& row) {
            if (i == 0 && row.dwCount == 3) Import()->StopImport();
        },
        nullptr);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/3/0");
    EXPECT_EQ(scripted.calls.back(), "end 1");
    EXPECT_EQ(scripted.Count("person"), 3u);
    EXPECT_EQ(Counts(Import()->DeviceRow(0)), "3/3/0");
}

TEST_F(ImportTest, AnEndedImportKeepsNothingOfItsRun)
{
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    // The run's transfer holds a copy of the calls; a token in them tells when the last copy goes.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    personnel::BulkCalls calls = scripted.Calls();
    calls.importEnd = [end = calls.importEnd, token](void* h) { return end(h); };
    Import()->SetCalls(calls);
    token.reset();
    calls = {};
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(scripted.Count("end"), 1u);
    Import()->SetCalls(scripted.Calls());  // the controller's own copy
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }, 3000));
}

// ---- a crash --------------------------------------------------------------------------------------------

constexpr int kKilledRows = 1000;

// The import that AKilledImportLosesNoRowItReportedStored runs in a process of its own: on the
// descriptor ORV_IMPORT_REPORT_FD it writes its program folder, then "stored N" each time the page
// hears of a stored row.
TEST_F(ImportTest, DISABLED_ImportReportingStoredRows)
{
    const char* fd = std::getenv("ORV_IMPORT_REPORT_FD");
    if (!fd) GTEST_SKIP();
    const int report = std::atoi(fd);
    auto say = [report](const std::string& line) { ASSERT_EQ(::write(report, line.data(), line.size()), ssize_t(line.size())); };
    std::vector<Cells> rows;
    for (int i = 0; i < kKilledRows; ++i)
        rows.push_back({{NAME, "P" + std::to_string(i)}, {ID, std::to_string(5000 + i)}, {IMAGE, Picture("p" + std::to_string(i) + ".jpg")}});
    Workbook(rows);
    Import()->ImportTask().SetSinks(
        [&](size_t i, const _stDeviceProgress& row) {
            if (i == 0 && row.dwSuccess > 0) say("stored " + std::to_string(row.dwSuccess) + "\n");
        },
        nullptr);
    say(dir.Path() + "\n");
    RunImport(book, IMPORT_MODE_WORKBOOK);
}

TEST_F(ImportTest, AKilledImportLosesNoRowItReportedStored)
{
    ChildTest child("ImportTest.DISABLED_ImportReportingStoredRows", "ORV_IMPORT_REPORT_FD");
    ASSERT_TRUE(child.Started());

    // Killed once the page has heard of a fifth of the rows as stored.
    std::string folder;
    unsigned reported = 0;
    child.ReadUntil(
        [&](const std::string& line) {
            if (folder.empty()) folder = line;
            else if (line.rfind("stored ", 0) == 0) reported = unsigned(std::stoul(line.substr(7)));
            return reported >= kKilledRows / 5;
        },
        120);
    EXPECT_TRUE(child.Kill());
    ASSERT_FALSE(folder.empty());
    ASSERT_GE(reported, unsigned(kKilledRows / 5));

    // Every row reported stored is in the child's store, with its picture.
    plat::SetProgramFolder(folder);
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < reported; ++i) ids.push_back(5000 + i);
    std::map<unsigned, std::string> faces;
    {
        CDataBaseOperation store;
        ASSERT_EQ(store.OpenDataBase(), 1);
        store.QueryLivePersonsByCustomizeIds(ids, [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&,
                                                      const char* picRef, const char*) {
            std::string face(blob::kPictureBufferSize, '\0');
            int length = 0;
            CRedundance::ReadPicture(picRef, blob::kPersonPicture, face.data(), length);
            faces[p.dwCustomizeID] = face.substr(0, size_t(length));
        });
        store.CloseDataBase();
    }
    plat::SetProgramFolder(dir.Path());
    EXPECT_EQ(faces.size(), ids.size());
    for (unsigned id : ids)
        EXPECT_EQ(faces[id], ReadFile(folder + "/out/Picture/p" + std::to_string(id - 5000) + ".jpg")) << id;
    std::filesystem::remove_all(folder);
}

TEST_F(ImportTest, ChoosingTerminalsKeepsOneRowEach)
{
    Import()->SetDevices({FakeTerminal(1), FakeTerminal(2), FakeTerminal(3)});
    ASSERT_EQ(Import()->SelectItem(1), 1);
    // Select-all on the page with terminal 2 already chosen.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Import()->SelectItem(i), 1);
    EXPECT_EQ(Import()->SelectItem(3), 0);
    EXPECT_EQ(Import()->GetSelectedCount(), 3);
    EXPECT_EQ(Import()->ImportTask().Rows().size(), 4u);
    EXPECT_EQ(Import()->UnselectItem(1), 1);
    EXPECT_EQ(Import()->UnselectItem(1), 0);
    EXPECT_EQ(Import()->IsItemSelected(1), 0);
    EXPECT_EQ(Import()->GetSelectedCount(), 2);
}

TEST_F(ImportTest, NothingToDoOrNoSource)
{
    EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK, false), IMPORT_FINISHED);
    EXPECT_EQ(RunImport("", IMPORT_MODE_NONE, true), IMPORT_NO_SOURCE);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
}

// ---- ids of new identities --------------------------------------------------------------------------------

// Every path that gives a person an id of the platform's own: the editor's new person and new visitor,
// a person a terminal reports without an id, a workbook row without one and a picture-folder file. The
// attendance database holds users 1 (Ann) and 2 (Bob) and a punch of 3 (Cy, in no department, so no
// user).
class PersonIds : public ImportTest {
protected:
    struct Path {
        const char* what;
        std::function<void()> save;
        unsigned id;  // the id the new person gets
        const char* name;
        bool user;    // she is an attendance user (she has a department)
    };
    void Seed()
    {
        AddDepartment("Sales");
        for (const char* name : {"Ann", "Bob", "Cy"}) ASSERT_EQ(Staff()->SavePerson(Task(name, name[0] == 'C' ? "" : "Sales")), 1);
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
        ASSERT_TRUE(raw.Exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('3', '2024-05-06 09:00:00')"));
    }
    static personnel::PersonSaveTask Task(const std::string& name, const std::string& department, int kind = 0)
    {
        personnel::PersonSaveTask t;
        CopyToField(t.person.szName, sizeof t.person.szName, name);
        personnel::SetDepartment(t.person, t.extra, department);
        t.person.bUserValidList = kind;
        t.picture = Face(name);
        t.person.dwPicSize = int32_t(t.picture.size());
        return t;
    }
    std::vector<Path> Paths()
    {
        return {
            {"the editor's new person", [] { EXPECT_EQ(Staff()->SavePerson(Task("Eve", "Sales")), 1); }, 4, "Eve", true},
            {"the editor's new visitor", [] { EXPECT_EQ(Visitors()->SavePerson(Task("Vera", "Sales", 1)), 1); }, 5, "Vera", true},
            {"a terminal's report without an id",
             [] {
                 const personnel::PersonSaveTask t = Task("Tom", "Sales");
                 EXPECT_EQ(Staff()->SaveReportedPerson(t.person, t.extra, t.picture), 1);
             },
             6, "Tom", true},
            {"a workbook row without an id",
             [&] {
                 Picture("w.jpg");
                 Workbook({{{NAME, "Wendy"}, {DEPT, "Sales"}, {IMAGE, "w.jpg"}}});
                 EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
             },
             7, "Wendy", true},
            {"a picture-folder file",
             [&] {
                 const std::string folder = out + "/faces";
                 std::filesystem::create_directories(folder);
                 std::ofstream(folder + "/Pia.jpg", std::ios::binary) << Face("Pia");
                 EXPECT_EQ(RunImport(folder, IMPORT_MODE_PICTURES), IMPORT_FINISHED);
             },
             8, "Pia", false},
        };
    }
    // Each path in turn, the person file made anew (found empty) before each when asked: the new
    // person's id, her attendance user and the users before her, untouched. With lastHeld the
    // attendance database holds a punch of 4294967295, the last id.
    void SaveOnEachPath(bool madeAnew, bool lastHeld = false)
    {
        Seed();
        if (lastHeld) {
            store::Db raw;
            ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
            ASSERT_TRUE(raw.Exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('4294967295', '2024-05-06 09:00:00')"));
        }
        const std::string file = CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
        std::string users = "1 Ann,2 Bob";
        for (const Path& p : Paths()) {
            SCOPED_TRACE(p.what);
            if (madeAnew) {
                Db()->CloseDataBase();
                for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file + suffix);
                std::filesystem::resize_file(file, 0);
                ASSERT_EQ(Db()->OpenDataBase(), 1);
                ASSERT_EQ(Db()->MadeAnew(), std::vector<std::string>{file});
            }
            p.save();
            EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                            "SELECT dwCustomizeID || ' ' || szName FROM PersonItemTable ORDER BY dwID DESC LIMIT 1"),
                      std::to_string(p.id) + " " + p.name);
            if (p.user) users += "," + std::to_string(p.id) + " " + p.name;
            store::Db raw;
            ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
            store::Stmt s = raw.PrepareOnce("SELECT group_concat(USERID || ' ' || NAME) FROM "
                                            "(SELECT * FROM tb_USERINFO ORDER BY CAST(USERID AS INTEGER))");
            EXPECT_EQ(s.Next() ? s.Text(0) : "", users);
        }
    }
};

// On an intact pair of databases each path gives the next id of the person table, as it always has.
TEST_F(PersonIds, OnAnIntactPairEachPathGivesTheNextIdOfThePersonTable) { SaveOnEachPath(false); }

// A person file made anew beside a populated attendance database: each path gives an id above every
// id the attendance database holds (a user's, a punch's), so no new person takes over an old
// person's user, punches or reports.
TEST_F(PersonIds, AfterThePersonFileWasMadeAnewEachPathGivesAnIdTheAttendanceDatabaseDoesNotHold) { SaveOnEachPath(true); }

// The attendance database holds the last id, 4294967295: each path still gives an id, one that
// neither database holds, also after the person file was made anew.
TEST_F(PersonIds, WithTheLastIdHeldByTheAttendanceDatabaseEachPathStillGivesAnId)
{
    SaveOnEachPath(false, true);
}
TEST_F(PersonIds, WithTheLastIdHeldAndThePersonFileMadeAnewEachPathStillGivesAnIdHeldNowhere)
{
    SaveOnEachPath(true, true);
}

// Without the attendance database's numbers no id of the platform's own is given: the editor's save
// fails and stores nothing, an import row without an id is refused with its log line. Ids that come
// with the person are stored as before.
TEST_F(PersonIds, WhileTheAttendanceDatabaseCannotBeReadOnlyGivenIdsAreStored)
{
    AddDepartment("Sales");
    CVXAttendanceDB::GetInstance()->Close();
    EXPECT_EQ(Staff()->SavePerson(Task("Eve", "Sales")), 2);
    const personnel::PersonSaveTask t = [] {
        personnel::PersonSaveTask reported = Task("Tom", "Sales");
        reported.person.dwCustomizeID = 41;
        return reported;
    }();
    EXPECT_EQ(Staff()->SaveReportedPerson(t.person, t.extra, t.picture), 1);
    Picture("w.jpg");
    Workbook({{{NAME, "Wendy"}, {DEPT, "Sales"}, {IMAGE, "w.jpg"}}, {{NAME, "Xena"}, {DEPT, "Sales"}, {IMAGE, "w.jpg"}, {ID, "50"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/1/1");
    EXPECT_EQ(ImportLog(), std::vector<std::string>{"0|1|Wendy:Import failed"});
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID || ' ' || szName) FROM (SELECT * FROM PersonItemTable ORDER BY dwID)"),
              "41 Tom,50 Xena");
}

// Every id from outside up to 4294967295 is taken: a workbook row's, a terminal's report's. With the
// last id held, every path still gives new persons ids, none that a row, a user or a punch holds.
TEST_F(PersonIds, IdsFromOutsideUpToTheLastAreTakenAndNewPersonsStillGetIds)
{
    Seed();
    Picture("m.jpg");
    Workbook({{{NAME, "Max"}, {DEPT, "Sales"}, {IMAGE, "m.jpg"}, {ID, "4294967295"}},
              {{NAME, "Hal"}, {DEPT, "Sales"}, {IMAGE, "m.jpg"}, {ID, "2147483648"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(ImportLog(), std::vector<std::string>{});
    personnel::PersonSaveTask reported = Task("Rex", "Sales");
    reported.person.dwCustomizeID = 3000000000u;
    EXPECT_EQ(Staff()->SaveReportedPerson(reported.person, reported.extra, reported.picture), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT group_concat(dwCustomizeID || ' ' || szName) FROM "
                                                       "(SELECT * FROM PersonItemTable WHERE dwID > 3 ORDER BY dwID)"),
              "4294967295 Max,2147483648 Hal,3000000000 Rex");
    std::vector<std::string> users;
    for (unsigned id : {2147483648u, 3000000000u, 4294967295u}) {
        _stAttUser user;
        if (AttendanceUser(id, user)) users.push_back(user.USERID + " " + user.NAME);
    }
    EXPECT_EQ(users, (std::vector<std::string>{"2147483648 Hal", "3000000000 Rex", "4294967295 Max"}));
    for (const Path& p : Paths()) {
        SCOPED_TRACE(p.what);
        p.save();
        EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                        "SELECT dwCustomizeID || ' ' || szName FROM PersonItemTable ORDER BY dwID DESC LIMIT 1"),
                  std::to_string(p.id) + " " + p.name);
    }
}

// A number whose user was kept (her delete a terminal failed: that terminal still lets her pass, and
// her punches count) keeps that one user whatever path gives the number again: a workbook row or a
// terminal's report of her id changes it as the editor's save would (name, department, not on leave)
// and never adds a second one beside it, which would list each of her punches twice.
TEST_F(PersonIds, ANumberWhoseUserWasKeptKeepsThatOneUserWhenItIsGivenAgain)
{
    Seed();
    const std::string ops = std::to_string(AddDepartment("Ops"));
    const std::string sales = Value(CDataBaseOperation::TB_GROUPITEM, "SELECT dwID FROM GroupItemTable WHERE szGroupInfo = 'Sales'");
    const std::string attendance = CDataBaseOperation::DataFolder() + "/vxattendance.db";
    auto column = [&](const std::string& sql) {
        store::Db raw;
        EXPECT_EQ(raw.Open(attendance), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        std::vector<std::string> out;
        while (s.Next()) out.push_back(s.Text(0));
        return out;
    };
    auto run = [&](const std::string& sql) {
        store::Db raw;
        ASSERT_EQ(raw.Open(attendance), 0);
        ASSERT_TRUE(raw.Exec(sql.c_str())) << sql;
    };
    run("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('1', '2024-05-06 09:00:00')");
    const std::vector<std::string> uid = column("SELECT UID FROM tb_USERINFO WHERE USERID = '1'");
    ASSERT_EQ(uid.size(), 1u);
    struct Case {
        const char* what;
        std::function<void()> giveAgain;
    } cases[] = {
        {"a workbook row with her id",
         [&] {
             Picture("a.jpg");
             Workbook({{{NAME, "Ann Lee"}, {DEPT, "Ops"}, {IMAGE, "a.jpg"}, {ID, "1"}}});
             EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
             EXPECT_EQ(Import()->DatabaseRow().dwSuccess, 1u);
         }},
        {"a terminal's report of her id",
         [] {
             personnel::PersonSaveTask t = Task("Ann Lee", "Ops");
             t.person.dwCustomizeID = 1;
             EXPECT_EQ(Staff()->SaveReportedPerson(t.person, t.extra, t.picture), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a delete a terminal failed leaves: her row deleted, her user kept (here on leave).
        ASSERT_EQ(Db()->DeletePersonItems({1}), 1);
        run("UPDATE tb_USERINFO SET NAME = 'Ann', DEFAULTDEPTID = '" + sales + "', ISLEAVE = 1 WHERE USERID = '1'");
        c.giveAgain();
        EXPECT_EQ(column("SELECT UID || '|' || NAME || '|' || DEFAULTDEPTID || '|' || ISLEAVE FROM tb_USERINFO "
                         "WHERE USERID = '1'"),
                  std::vector<std::string>{uid[0] + "|Ann Lee|" + ops + "|0"});
        EXPECT_EQ(column("SELECT COUNT(*) FROM view_acc_monitor_log WHERE USERID = '1'"), std::vector<std::string>{"1"});
        _stAttUser user;
        ASSERT_TRUE(AttendanceUser(1, user));
        EXPECT_EQ(user.NAME, "Ann Lee");
    }
}

// After a person with 2147483647 the rows without ids get the ids above it: a workbook whose first row
// has 2147483647 is stored whole, and so is a later one of rows without ids.
TEST_F(PersonIds, AfterTheId2147483647RowsWithoutIdsAreStored)
{
    AddDepartment("Sales");
    Picture("a.jpg");
    Workbook({{{NAME, "Ada"}, {IMAGE, "a.jpg"}, {ID, "2147483647"}}, {{NAME, "Bo"}, {IMAGE, "a.jpg"}},
              {{NAME, "Cy"}, {IMAGE, "a.jpg"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    Workbook({{{NAME, "Di"}, {IMAGE, "a.jpg"}}, {{NAME, "Ed"}, {IMAGE, "a.jpg"}}, {{NAME, "Flo"}, {IMAGE, "a.jpg"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "6/6/0");
    EXPECT_EQ(ImportLog(), std::vector<std::string>{});
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID || ' ' || szName) FROM (SELECT * FROM PersonItemTable ORDER BY dwID)"),
              "2147483647 Ada,2147483648 Bo,2147483649 Cy,2147483650 Di,2147483651 Ed,2147483652 Flo");
}

// ---- the template ---------------------------------------------------------------------------------------

TEST_F(ImportTest, TheTemplateIsAnEmptyListOfTheLanguagesColumns)
{
    const std::string target = out + "/template.xls";
    std::ofstream(target) << "an older file";
    ASSERT_EQ(CPersonImportControl::CopyTemplate(target), 1);
    const exporttest::Sheet sheet = Read(target);
    ASSERT_EQ(sheet.size(), 1u);
    std::vector<std::string> names;
    for (LangKey k : personnel::ImportColumnKeys()) names.push_back(ToUtf8(GetLangText(k)));
    EXPECT_EQ(sheet[0], names);
    EXPECT_TRUE(std::filesystem::exists(CPersonImportControl::TemplateFile(LANGUAGE_ENGLISH)));
    EXPECT_EQ(CPersonImportControl::TemplateFile(LANGUAGE_RUSSIAN), "");
    EXPECT_EQ(RunImport(target, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
    EXPECT_EQ(CPersonImportControl::CopyTemplate(out + "/no-such-folder/t.xls"), 2);
}

}  // namespace
