// The person import of rows and workbooks against the platform's store and attendance database: the
// conversion of a row (a table of cells), and whole workbooks written by our writer, by the staff export
// and by another program, stored in groups, counted and mirrored.
#include "tests/personnel/ImportFixture.h"

namespace {

using namespace importtest;

// ---- one row --------------------------------------------------------------------------------------------

TEST_F(ImportTest, RowsAreConvertedOrRefusedCellByCell)
{
    // The id is kept because the exact department case must find this same number in departmentId.
    const unsigned sales = AddDepartment("Sales");
    const uint32_t live = Add({.name = "Live", .id = 700});
    Picture("a.jpg");
    // The file's bytes are read back as the yardstick for three cases: photo.PNG taken unchanged,
    // tail.jpg cut back to these bytes, and max.jpg padded from them.
    const std::string photo = Picture("photo.PNG"), face = ReadFile(pictures + "/" + photo);
    Picture("text.PNG", "not really a png");
    // The x's fill the file up to exactly 524288 bytes, one above the limit. The row is refused
    // although the picture inside is small, so the size of the file counts here and not what would
    // remain once the trailing bytes were cut.
    Picture("big.jpg", face + std::string(524288 - face.size(), 'x'));  // bytes after the picture's end
    Picture("tail.jpg", face + std::string(1000, 'x'));
    // Padded to the largest size allowed. The case expects dwPicSize to be 524287, so this padding
    // counts as part of the picture, unlike the loose bytes after the end of tail.jpg.
    Picture("max.jpg", Padded(face, 524287));
    // A real picture lies outside the picture folder, so the rows that reach for it by "..", by an
    // absolute path or through the link away are refused for where it lies and not because the
    // file is missing or bad.
    std::filesystem::create_directories(out + "/outside");
    std::ofstream(out + "/outside/x.jpg", std::ios::binary) << Face("x");
    // Links: one to a picture of the folder, a sub-folder linked inside it and one linked outside.
    ASSERT_EQ(::symlink("a.jpg", (pictures + "/alias.jpg").c_str()), 0);
    std::filesystem::create_directories(pictures + "/faces");
    Picture("faces/b.jpg");
    // A relative link target is resolved from the folder the link is in, so inner leads to faces
    // beside it. The case that uses it writes the path with a backslash, which must work as a
    // separator too.
    ASSERT_EQ(::symlink("faces", (pictures + "/inner").c_str()), 0);
    ASSERT_EQ(::symlink((out + "/outside").c_str(), (pictures + "/away").c_str()), 0);
    // A row that is accepted as it stands. Each case changes it only where its title says, so a
    // refusal can be put down to that change.
    const Cells base = {{NAME, "Ann"}, {IMAGE, "a.jpg"}};
    // Replaces or adds cells on a copy of base. An empty text leaves the cell in the row with
    // nothing in it; it does not take the column out.
    auto with = [&](Cells changes) {
        Cells c = base;
        for (auto& [k, v] : changes) c[k] = v;
        return c;
    };
    // A case without a check leaves it null, as the refused ones do. An empty log means that the
    // conversion must write no line at all.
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
             // The words of the cells become numbers, Female and Han both 1, while the other cells
             // are stored as the text they hold.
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
             // 0x1F is 1 * 16 + 15 = 31. The card is kept twice, as a number and as decimal text,
             // and the text must not keep the hexadecimal spelling.
             EXPECT_EQ(p.person.dwMjCardNo, 31u);
             EXPECT_STREQ(p.person.szRFIDCard, "31");
             EXPECT_EQ(p.person.dwMjCardFrom, 2u);
         }},
        {"card with a leading zero, method out of range", with({{CARD, "010"}, {CARDFROM, "4"}}), ImportVerdict::Accepted,
         [](auto& p) {
             // A leading zero does not make the number octal: 010 is ten, not eight. The method 4
             // is out of range and becomes 0 without refusing the row, whereas a bad card number
             // does refuse it.
             EXPECT_EQ(p.person.dwMjCardNo, 10u);
             EXPECT_EQ(p.person.dwMjCardFrom, 0u);
         }},
        {"card and id zero-padded, as cards print them", with({{CARD, "0012345670"}, {ID, "00000000002147483647"}}),
         ImportVerdict::Accepted,
         [](auto& p) {
             // The zeros in front are dropped before the value is judged, so a long cell is not
             // taken for a number that is too large. The card's text is written from the number
             // and loses its zeros as well.
             EXPECT_EQ(p.person.dwMjCardNo, 12345670u);
             EXPECT_STREQ(p.person.szRFIDCard, "12345670");
             EXPECT_EQ(p.person.dwCustomizeID, 2147483647u);
         }},
        {"card with an 8 after its zeros", with({{CARD, "0012345678"}}), ImportVerdict::Accepted,
         [](auto& p) { EXPECT_EQ(p.person.dwMjCardNo, 12345678u); }},
        {"card of zeros and 99, id above 2^31, blanks around", with({{CARD, " 00000099\t"}, {ID, " 4294967295 "}}),
         ImportVerdict::Accepted,
         [](auto& p) {
             // 4294967295 is the largest value 32 unsigned bits hold and is still a valid id; the
             // case with 4294967296 is refused. The blank and the tab around the card's digits are
             // ignored.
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
             // A department that is found sets four things together: the flag, its id, and its
             // name in both extra.szGroupInfo and person.szNotes.
             EXPECT_TRUE(p.hasDepartment);
             EXPECT_EQ(p.departmentId, sales);
             EXPECT_STREQ(p.extra.szGroupInfo, "Sales");
             EXPECT_STREQ(p.person.szNotes, "Sales");
         }},
        {"department other case", with({{DEPT, "sales"}}), ImportVerdict::Accepted,
         [](auto& p) {
             // Names of departments are compared with their case. A name that matches none leaves
             // the person without a department, and the row is still accepted with no log line.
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
             // The file is face.size() + 1000 bytes long, but the picture and dwPicSize both end
             // where the image ends, so the two must be cut together.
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
    // One context serves the whole table, so the outcome of a case must not depend on the rows
    // converted before it. It is loaded after the live person was added, whose id 700 one of the
    // cases repeats.
    personnel::ImportContext context = personnel::ImportContext::Load(pictures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log grows from case to case, so each case is judged by what it adds to this size.
        const size_t logBefore = ImportLog().size();
        personnel::ImportedPerson p;
        // The 7 is the row number given to the conversion. It shows up as "row:7" in the log line
        // of the row whose text cannot be stored, which names the row instead of the person.
        EXPECT_EQ(personnel::ConvertRow(RowOf(c.cells), 7, context, p), c.verdict);
        if (c.check) c.check(p);
        const std::vector<std::string> log = ImportLog();
        if (*c.log) {
            // The size is asserted first because back() on an empty log would be undefined. It
            // also catches a row that is logged twice.
            ASSERT_EQ(log.size(), logBefore + 1);
            EXPECT_EQ(log.back(), std::string("0|1|") + c.log);
        } else {
            // An accepted row is silent even where a cell was replaced by a default, as with the
            // impossible birthday 1990-2-30, which becomes 2000-01-01.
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
    // These notes begin with "0|0|" and refusals with "0|1|". A note names the column and the row
    // but not the person, since the row goes on to be accepted.
    const char* const card = "0|0|Access card number:no digits, read as empty, row:7";
    const char* const id = "0|0|Customize ID:no digits, read as empty, row:7";
    const char* const cardMixed = "0|1|Ann:Access card number:not a whole number";
    const struct {
        Col column;
        // Where a blank is written as hexadecimal escapes before 42, the literal is split in two:
        // an escape takes each hexadecimal digit that follows it, so \x80 would otherwise swallow
        // the 42.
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
        // The cell under test joins a name and a picture that are fine, so it alone decides the
        // verdict. The other number column is missing from the row, which the checks below rely
        // on.
        ASSERT_EQ(personnel::ConvertRow(RowOf({{NAME, "Ann"}, {IMAGE, "a.jpg"}, {c.column, c.cell}}), 7, context, p), c.verdict);
        const std::vector<std::string> log = ImportLog();
        // A placeholder adds exactly one line, a truly empty cell adds none, and so does a cell
        // that holds a number once its blanks are taken off.
        ASSERT_EQ(log.size(), logBefore + (*c.log ? 1 : 0));
        if (*c.log) {
            EXPECT_EQ(log.back(), c.log);
        }
        // What a refused row leaves in p is not defined by this test, so nothing below looks at
        // it.
        if (c.verdict != ImportVerdict::Accepted) continue;
        // In the id cases the row has no card cell, so the card must be 0. In the card cases it is
        // the number expected, for instance 31 for the full-width 0x1F.
        EXPECT_EQ(p.person.dwMjCardNo, c.column == CARD ? c.value : 0u);
        // A person without a card has the text "0" here, not an empty text.
        EXPECT_EQ(p.person.szRFIDCard, std::to_string(p.person.dwMjCardNo));
        if (c.column == ID && c.value) {
            EXPECT_EQ(p.person.dwCustomizeID, c.value);
        } else {
            // Reached by placeholder ids and by the card cases, which have no id cell. The
            // conversion itself gives such a row a new id, and 0 is not one.
            EXPECT_NE(p.person.dwCustomizeID, 0u);
        }
    }

    // A whole staff list written so loses no person.
    Workbook({{{NAME, "Ann"}, {IMAGE, "a.jpg"}, {CARD, "-"}, {ID, "N/A"}}, {{NAME, "Bob"}, {IMAGE, "a.jpg"}, {CARD, "none"}, {ID, "无"}}});
    // The cases above have left their own lines in the log, so only what the workbook adds is
    // compared further down.
    const size_t logBefore = ImportLog().size();
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/2/0");
    // The four notes this workbook writes are not refusals and must not be counted as such.
    EXPECT_EQ(Import()->LastOutcome().refused, 0u);
    // Compared by name, because the ids were given by the platform and are not fixed here.
    std::set<std::string> names;
    for (const auto& [customizeId, p] : Persons()) {
        names.insert(p.szName);
        EXPECT_EQ(p.dwMjCardNo, 0u);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Ann", "Bob"}));
    const std::vector<std::string> log = ImportLog();
    // The order counts: in each row the card is reported before the id. The header takes the first
    // row of the sheet, so Ann's row is 2 and Bob's is 3.
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(logBefore), log.end()),
              (std::vector<std::string>{"0|0|Access card number:no digits, read as empty, row:2",
                                        "0|0|Customize ID:no digits, read as empty, row:2",
                                        "0|0|Access card number:no digits, read as empty, row:3",
                                        "0|0|Customize ID:no digits, read as empty, row:3"}));
}

// The terminal alone receives the persons. The list mixes rows without an id cell, one with the id
// 0 and one with an id of its own, and none of them may be lost.
TEST_F(ImportTest, RowsWithoutIdGetIdsOfTheirOwnAlsoWhenNothingIsStored)
{
    Add({.name = "Old", .id = 41});
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}}, {{NAME, "B"}, {IMAGE, "a.jpg"}, {ID, "0"}}, {{NAME, "C"}, {IMAGE, "a.jpg"}, {ID, "50"}},
              {{NAME, "D"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    // The last argument turns storing off, so the new ids cannot be read off the person table
    // while the rows are converted.
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK, false), IMPORT_FINISHED);
    // Each entry gives the call, the terminal's number and the name. The persons arrive in the
    // order of the workbook, and a single end follows the last of them.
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
    // Half a file still begins like a picture, so it is told as damaged, while notes.jpg is text
    // under a picture's name and is told as an unsupported format. The content decides, not the
    // ending.
    Picture("cut.jpg", face.substr(0, face.size() / 2));
    Picture("notes.jpg", "Name,Card\nAnn,42\n");
    Picture("big.jpg", Padded(face, 524288));
    Picture("scans.jpg", crafted::FlatProgressive(1024, 768, 3, 14800));  // far more decoding than a face needs
    // Held for the duplicate case at the end of the table. It is also the last id there is, and
    // the rows without an id cell must still be refused for their own reasons and not for want of
    // an id.
    Add({.name = "Live", .id = 4294967295u});
    // One byte below the 32 at which a name is refused. With the colon it takes 32 of the 79
    // bytes, which leaves 47 for the column's name, where there is one, and the reason.
    const std::string longest(31, 'N');
    // The reason is a text key and not a text, so that the same table can be looked up again in
    // each language.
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
        // The program folder points to the language files while the language is set, and goes back
        // to the test's own folder before anything is converted.
        plat::SetProgramFolder(testhome::LanguageFolder());
        CLanguage::GetInstance()->SetLanguage(language);
        plat::SetProgramFolder(dir.Path());
        personnel::ImportContext context = personnel::ImportContext::Load(pictures);
        for (const auto& r : refusals) {
            // The long name and a good picture come first and the case's cells are laid over them,
            // so a picture case replaces a.jpg.
            Cells cells = {{NAME, longest}, {IMAGE, "a.jpg"}};
            for (const auto& [column, text] : r.cells) cells[column] = text;
            personnel::ImportedPerson p;
            const size_t logged = ImportLog().size();
            ASSERT_EQ(personnel::ConvertRow(RowOf(cells), 2, context, p), r.verdict) << r.reason.Key();
            ASSERT_EQ(ImportLog().size(), logged + 1) << r.reason.Key();
            const std::string line = ImportLog().back().substr(4);  // after "0|1|"
            const std::string reason = ToUtf8(GetLangText(r.reason));
            // An empty text would match the end of whatever line was written, and the comparison
            // below would prove nothing.
            ASSERT_FALSE(reason.empty()) << r.reason.Key();
            // Counted in the code page's bytes and not in UTF-8, since that is what the log page
            // holds: a Chinese character takes two bytes there but three in UTF-8.
            EXPECT_LE(ToAnsi(line).size(), 79u) << line;
            EXPECT_EQ(line.rfind(longest + ":", 0), 0u) << line;
            // The smaller length keeps the subtraction from wrapping below zero. A line shorter
            // than the reason is then compared whole and fails the check, where substr would have
            // thrown.
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), reason.size())), reason) << line;
        }
    }
    // The language object is shared by the whole process, so without this the tests that follow
    // would read their texts in the last language of the loop.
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
    // The counts are rows, stored and failed. Of the five rows given the empty one is left out,
    // Ann and Bob are stored, and the row without a name and the one without its picture fail:
    // 4/2/2.
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "4/2/2");

    std::map<unsigned, std::string> faces;
    const auto persons = Persons(&faces);
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_STREQ(persons.at(9).szName, "Ann");
    EXPECT_EQ(persons.at(9).dwMjCardNo, 1234u);
    EXPECT_EQ(faces.at(9), ReadFile(pictures + "/ann.jpg"));
    // Bob's row has no id, so he is found as the highest key of the map, which is ordered by id.
    // This holds as long as new ids lie above Ann's 9.
    const unsigned bob = persons.rbegin()->first;
    EXPECT_STREQ(persons.at(bob).szName, "Bob");
    // FF D8 are the bytes a JPEG begins with. Bob's PNG was converted on its way into the store,
    // while Ann's JPEG above is kept byte for byte.
    EXPECT_EQ(faces.at(bob).substr(0, 2), "\xFF\xD8");  // a JPEG now
    EXPECT_FALSE(std::filesystem::exists(pictures + "/bob.jpg"));  // nothing written beside the user's file

    _stAttUser user;
    ASSERT_TRUE(AttendanceUser(9, user));
    EXPECT_EQ(user.DEFAULTDEPTID, std::to_string(sales));
    EXPECT_FALSE(AttendanceUser(bob, user));  // no department, no attendance user
    EXPECT_EQ(ImportLog().size(), 2u);

    // A second import in the same opening adds to the counters; Ann's id is held now, and the log says by whom.
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    // The second run adds 4 rows, 1 stored and 3 failed to 4/2/2. Bob has no id in the workbook,
    // so nothing marks him as known and he is stored again as a new person.
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "8/3/5");
    const std::vector<std::string> log = ImportLog();
    // Two lines are from the first run and three from the second, so log[2] is the first line of
    // the second run.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "0|1|Ann:Customize ID 9:held by another person");
    // The outcome covers the last run only: 3 refused, although the counters have added up to 5
    // failures over both runs.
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
        // P1 to P25 are live with the ids 101 to 125, and the workbook names the same ids again.
        Add({.name = name, .id = 100 + i});
        // No picture: read, it would be refused with a diagnostic line.
        rows.push_back({{NAME, name}, {ID, std::to_string(100 + i)}, {IMAGE, Picture(name + ".jpg", "Name,Card\n")}});
    }
    for (unsigned i = 1; i <= 12; ++i) rows.push_back({{NAME, "Q" + std::to_string(i)}, {IMAGE, "none.jpg"}});
    Workbook(rows);
    const size_t logBefore = ImportLog().size();
    // The check for unread pictures rests on this output: reading P1.jpg, which is text, would
    // leave a line with its name here.
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostic.find("P1.jpg"), std::string::npos) << diagnostic;
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "37/0/37");
    EXPECT_EQ(Import()->LastOutcome().refused, 37u);
    EXPECT_EQ(Import()->LastOutcome().firstRefusal, "P1:Customize ID 101:held by another person");

    // The first ten rows of each reason have a line of their own, and the two reasons are counted
    // apart: P1 to P10, then Q1 to Q10, since the held rows come first in the workbook.
    std::vector<std::string> expected;
    for (unsigned i = 1; i <= 10; ++i)
        expected.push_back("0|1|P" + std::to_string(i) + ":Customize ID " + std::to_string(100 + i) + ":held by another person");
    for (unsigned i = 1; i <= 10; ++i) expected.push_back("0|1|Q" + std::to_string(i) + ":No such picture file, or it cannot be opened");
    // The counts are written after the single lines. Of 25 held rows 25 - 10 = 15 remain, shown by
    // their first four ids from 111 on; of 12 missing pictures 2 remain, shown by name.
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
    // A connection of its own sees only what has been committed. The import's connection would
    // also see the rows of a transaction still open, and the test could not tell the two apart.
    ASSERT_EQ(reader.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
    auto committed = [&] {
        store::Stmt st = reader.Prepare("SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0");
        return st.Next() ? unsigned(st.Int64(0)) : 0u;
    };
    // The baseline that is taken off each later count, so that only the rows of the import are
    // compared.
    const unsigned before = committed();
    std::set<unsigned> seen;
    bool early = false;
    // The rows are reported from the import's worker and from its committer, which also sends the
    // persons: the reader and what the checks keep are theirs in turn.
    std::mutex checks;
    Import()->ImportTask().SetSinks(
        [&](size_t i, const _stDeviceProgress& row) {
            // Index 0 is the database's row and the others belong to terminals. Reports that come
            // before the first stored row have nothing to compare.
            if (i != 0 || row.dwSuccess == 0) return;
            std::lock_guard held(checks);
            const unsigned now = committed() - before;
            // A count is early when it claims more rows than the other connection can see. The
            // flag stays set, so one early report among many is enough to fail the round.
            early = early || now < row.dwSuccess;
            seen.insert(now);
        },
        nullptr);
    // The same rule for the terminals: no more persons may have been sent than are committed, or a
    // terminal would know someone the database could still lose.
    scripted.onPerson = [&] {
        std::lock_guard held(checks);
        early = early || committed() - before < scripted.Count("person");
    };
    // With an hour to wait, only the row limit closes a group: 100 rows, then the last 20 when the
    // workbook ends. With no time at all each row closes its own group, and the empty set stands
    // for the counts 1 to 120.
    const struct {
        size_t rows;
        int ms;
        std::set<unsigned> commits;  // the rows committed when the page heard of a stored row
    } cases[] = {{100, 3600000, {100, 120}}, {100, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        Import()->SetGroupLimits(c.rows, std::chrono::milliseconds(c.ms));
        // Setting the terminals again also starts the counters anew: the second round expects 120
        // rows once more, not 240.
        Import()->SetDevices({FakeTerminal(1)});
        ASSERT_EQ(Import()->SelectItem(0), 1);
        // What the sinks collected in the round before must go. The old calls in particular would
        // make the number of persons sent exceed the rows committed in this round.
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
        // Deleted rows no longer count as live in committed(), so the baseline taken before the
        // loop is right for the next round too.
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
    // A second connection puts the trigger into the person file itself, so the import's own
    // connection meets it when it inserts.
    store::Db raw;
    ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
    // ABORT fails the row's statement alone; ROLLBACK ends the whole transaction, as a full disk
    // does, and the group is stored again row by row.
    for (const std::string kind : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(kind);
        // Only the row named Bad fires the trigger. Under ROLLBACK Ann's insert, made earlier in
        // the same transaction, is undone with it, so she is stored only if the group is tried
        // again.
        ASSERT_TRUE(raw.Exec(("CREATE TRIGGER refuse_bad BEFORE INSERT ON PersonItemTable WHEN NEW.szName = 'Bad' "
                              "BEGIN SELECT RAISE(" + kind + ", 'refused'); END").c_str()));
        Import()->SetDevices({FakeTerminal(1)});
        ASSERT_EQ(Import()->SelectItem(0), 1);
        scripted.calls.clear();
        const size_t logBefore = ImportLog().size();
        ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
        // Dropped before the checks and before the next round, which creates a trigger of the same
        // name.
        ASSERT_TRUE(raw.Exec("DROP TRIGGER refuse_bad"));

        EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/2/1");
        // Bad had passed the conversion and failed in the table, so it was not sent and does not
        // count as a failure of the terminal: 3/2/0 beside the database's 3/2/1.
        EXPECT_EQ(Counts(Import()->DeviceRow(0)), "3/2/0");
        EXPECT_EQ(scripted.calls, (std::vector<std::string>{"person 1 Ann", "person 1 Cy", "end 1"}));
        const std::vector<std::string> log = ImportLog();
        // One line for Bad in both rounds, also when the rollback makes the import go through the
        // rows a second time.
        EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(logBefore), log.end()),
                  (std::vector<std::string>{"0|1|Bad:db:Import failed"}));
        EXPECT_EQ(Import()->LastOutcome().refused, 1u);
        EXPECT_EQ(Import()->LastOutcome().firstRefusal, "Bad:db:Import failed");
        std::map<unsigned, std::string> faces;
        std::map<std::string, unsigned> ids;
        // The rows carry no ids, so the ids given to them are looked up by name.
        for (const auto& [id, p] : Persons(&faces)) ids[p.szName] = id;
        ASSERT_EQ(ids.size(), 2u);
        // Each row has a picture of its own, which would show a face stored with the wrong person
        // after the failed row between them.
        EXPECT_EQ(faces.at(ids.at("Ann")), ReadFile(pictures + "/a.jpg"));
        EXPECT_EQ(faces.at(ids.at("Cy")), ReadFile(pictures + "/c.jpg"));
        // The stored person also records the terminals she was sent to; here the list must hold
        // terminal 1 and nothing else.
        Db()->QueryLivePersonsByCustomizeIds({ids.at("Ann")}, [](unsigned, const _stPersonItem&, const _stPersonExtraItem&,
                                                                 const char*, const char* devRef) {
            std::vector<int> terminals;
            EXPECT_EQ(CRedundance::ReadDevIDList(devRef, terminals), 1);
            EXPECT_EQ(terminals, std::vector<int>{1});
        });
        // Cy comes after the failed row, so his attendance user shows that the mirroring went on
        // past it.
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
        // An hour rules out the time limit, so the number of rows alone decides when a group is
        // closed.
        Import()->SetGroupLimits(group, std::chrono::hours(1));
        Import()->SetDevices({FakeTerminal(1)});
        ASSERT_EQ(Import()->SelectItem(0), 1);
        ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
        EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/1/1");
        EXPECT_EQ(Counts(Import()->DeviceRow(0)), "2/1/1");  // refused before anything: failed everywhere
        ASSERT_EQ(ImportLog().size(), logged + 1);
        EXPECT_EQ(ImportLog().back(), "0|1|B:Customize ID 9:held by another person");
        ASSERT_EQ(Persons().size(), 1u);
        // The first row keeps the id and the later one is refused; B must not overwrite A.
        EXPECT_STREQ(Persons().at(9).szName, "A");
        // Frees the id 9 for the next round. While A is live both rows would be refused.
        ASSERT_EQ(Db()->DeletePersonItems({9}), 1);
    }
}

TEST_F(ImportTest, ExportedStaffImportAgain)
{
    // The values are ones that a round trip could spoil: a card above 2^31, a Chinese name, a
    // quote inside a name, a birthday on the last day of a year and a person without a card.
    const std::vector<exporttest::Someone> staff = {
        {.name = "Ada", .birthday = {1985, 2, 28}, .card = 4000000000u, .id = 11, .face = Face("ada")},
        {.name = "王小明", .gender = 1, .birthday = {2001, 12, 31}, .card = 77, .id = 12, .face = Face("wang")},
        {.name = "O'Brien", .birthday = {1970, 1, 1}, .card = 0, .id = 13, .face = Face("ob")}};
    for (const auto& s : staff) Add(s);
    std::map<unsigned, std::string> before;
    const auto original = Persons(&before);
    ASSERT_EQ(Run(EXPORT_STAFF, book, 1, 100), EXPORT_FINISHED);
    // The ids 11 to 13 must be free again, or each imported row would be refused as held by a live
    // person.
    ASSERT_EQ(Db()->DeletePersonItems({11, 12, 13}), 1);
    ASSERT_TRUE(Persons().empty());

    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/3/0");
    std::map<unsigned, std::string> after;
    const auto imported = Persons(&after);
    ASSERT_EQ(imported.size(), 3u);
    for (const auto& [id, p] : original) {
        SCOPED_TRACE(p.szName);
        // Found by the old id, so this also shows that the export wrote the ids and that the
        // import kept them.
        const _stPersonItem& q = imported.at(id);
        EXPECT_STREQ(q.szName, p.szName);
        EXPECT_EQ(q.dwGender, p.dwGender);
        EXPECT_EQ(q.dwNation, p.dwNation);
        EXPECT_STREQ(q.szIDCard, p.szIDCard);
        EXPECT_STREQ(q.szTelNum1, p.szTelNum1);
        EXPECT_EQ(q.dwMjCardNo, p.dwMjCardNo);
        EXPECT_EQ(q.dwMjCardFrom, p.dwMjCardFrom);
        EXPECT_EQ(std::memcmp(&q.stBirthday, &p.stBirthday, sizeof p.stBirthday), 0);
        // The faces must match byte for byte, so neither the export nor the import may encode them
        // again.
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
    // The date is folded into one number, year * 10000 + month * 100 + day, so 4 July 1992 is
    // 19920000 + 700 + 4 = 19920704.
    EXPECT_EQ(persons.at(301).stBirthday.wYear * 10000 + persons.at(301).stBirthday.byMonth * 100 + persons.at(301).stBirthday.byDay,
              19920704);
    ASSERT_EQ(persons.count(302), 1u);
    EXPECT_EQ(persons.at(302).dwMjCardNo, 0u);  // a formula: empty
}

TEST_F(ImportTest, UnreadableWorkbooksEndWithImportsErrorAndNothingDone)
{
    // A terminal is chosen so that the checks at the end mean something: it could have been sent
    // persons or an end, and must get neither.
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    const std::string csv = out + "/csv.xls";
    std::ofstream(csv) << "Name,Image path\nAnn,a.jpg\n";
    const std::string xlsx = out + "/zip.xls";
    // The length is given with the text, followed by 200 zero bytes, so the file has the signature
    // of a zip archive under the ending .xls.
    std::ofstream(xlsx, std::ios::binary) << std::string("PK\x03\x04", 4) << std::string(200, '\0');
    const std::string otherSheet = out + "/other.xls";
    {
        xls::Writer w;
        ASSERT_TRUE(w.create(otherSheet) && w.addSheet("Persons", {{"Name"}}) && w.close());
    }
    const std::string otherLanguage = out + "/chinese.xls";
    {
        xls::Writer w;
        // The sheet has the right name but Chinese headers while the texts in use are English, so
        // the search for the columns fails and the reason names the missing one in English.
        ASSERT_TRUE(w.create(otherLanguage) && w.addSheet("Sheet1", {{"姓名"}, {"图片路径"}}) && w.close());
    }
    // A workbook of our writer whose Root Entry claims a name of 65,535 bytes: refused before the
    // reader under it copies that many bytes.
    const std::string hostile = out + "/hostile.xls";
    // A sound workbook is written first and only two of its bytes are changed, so nothing but the
    // claimed length can be the cause of the refusal.
    ASSERT_TRUE(personnel::WriteImportTemplate(hostile));
    {
        std::string bytes = exceltest::ReadBytes(hostile);
        const size_t entry = exceltest::EntryAt(bytes, 0);
        // Makes sure that the offset is right before the bytes are changed: the name is stored in
        // UTF-16, so "Ro" is R, 0, o, 0. The length 4 is given because the literal contains zero
        // bytes.
        ASSERT_EQ(bytes.compare(entry, 4, std::string("R\0o\0", 4)), 0);
        // Bytes 64 and 65 of a directory entry hold the length of its name, which itself has only
        // the 64 bytes before them. Both set to FF give 65535.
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
    // Puts the reason together as the operator reads it, the text of the key and then, after a
    // space, the detail when there is one. Both are turned into UTF-8 to be compared with the
    // literals here.
    auto told = [] {
        const ImportOutcome o = Import()->LastOutcome();
        return ToUtf8(GetLangText(o.reason)) + (o.reasonDetail.empty() ? "" : " " + ToUtf8(o.reasonDetail));
    };
    for (const auto& [path, reason] : workbooks) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunImport(path, IMPORT_MODE_WORKBOOK), IMPORT_ERROR);
        const std::string log = testing::internal::GetCapturedStderr();
        // The diagnostic names the path, so each of the files can be told apart in the output,
        // while the operator is told only the reason.
        EXPECT_NE(log.find("list import: the workbook cannot be read: " + path), std::string::npos) << log;
        EXPECT_EQ(told(), reason);
    }
    // A picture folder that is gone, or is a file.
    for (const std::string& folder : {out + "/no such folder", csv}) {
        // The csv file exists but is no folder, and it is told with the same reason as a path that
        // leads nowhere.
        EXPECT_EQ(RunImport(folder, IMPORT_MODE_PICTURES), IMPORT_ERROR);
        EXPECT_EQ(told(), "the folder does not exist");
    }
    // The counters stay at zero over eight failed runs: a source that cannot be read counts no
    // row, not even as failed.
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
    EXPECT_EQ(scripted.Count("person"), 0u);
    // No end either: a terminal hears nothing of an import that had no rows to give it.
    EXPECT_EQ(scripted.Count("end"), 0u);
}

}  // namespace
