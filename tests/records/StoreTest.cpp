// Storing pass records and snapshots: the columns written, the pictures read back, passes of no live
// person, the same event stored again, texts kept whole, records that can never be stored, and every
// kind of failed write answering "not stored" with one report per cause.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "records/core/RecordInfoMngControl.h"
#include "records/core/SnapInfoMngControl.h"
#include "tests/records/RecordsFixture.h"

namespace {

CRecordInfoMngControl* Records() { return CRecordInfoMngControl::GetInstance(); }
CSnapInfoMngControl* Snaps() { return CSnapInfoMngControl::GetInstance(); }

// Builds a snapshot from zeroed memory, so equal arguments give equal events, which the resend
// tests depend on. `size` only declares the length; the bytes go separately to SaveSnapshot, so
// callers pass a size that matches them.
_stSnapItem Snap(const _stDateTime& time, int temperature = 0, uint32_t size = 0)
{
    _stSnapItem s{};
    s.stCreateTime = time;
    s.dwImageType = 1;
    s.dwImageSize = size;
    s.FacePictureType = 2;
    s.dwTemperature = temperature;
    return s;
}

// Follows a reference taken from a path column back to the picture's bytes. A failed read gives a
// marker text, so it shows up in the comparison as a failure and not as an empty picture.
std::string ReadPicture(const std::string& ref, int kind)
{
    std::vector<char> buffer(blob::kPictureBufferSize);
    int length = 0;
    if (CRedundance::ReadPicture(ref.c_str(), kind, buffer.data(), length) != 1) return "<unreadable>";
    // Built from the length and not up to a terminator, so zero bytes inside a picture would not
    // cut it short.
    return std::string(buffer.data(), size_t(length));
}

// Adds to the fixture a way to make one table refuse rows while its file stays open and readable.
// Refuse and Allow have to alternate for a table: a second CREATE TRIGGER of the same name fails,
// and so does a DROP of a trigger that is not there.
class Storage : public RecordsFixture {
protected:
    // A trigger that makes every insert into the table fail, and its removal.
    static void Refuse(CDataBaseOperation::Table table)
    {
        // A connection of its own is enough: the trigger becomes part of the database file's
        // schema, so it also stops inserts made through the store's connection. The text given to
        // RAISE is the message SQLite returns, and the reports are expected to repeat it.
        store::Db raw;
        // A fatal assertion leaves only this helper; the calling test carries on and fails at its
        // own checks.
        ASSERT_EQ(raw.Open(DataFile(table)), 0);
        ASSERT_TRUE(raw.Exec((std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + CDataBaseOperation::TableName(table) +
                              " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                 .c_str()));
    }
    static void Allow(CDataBaseOperation::Table table)
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(DataFile(table)), 0);
        ASSERT_TRUE(raw.Exec("DROP TRIGGER refuse"));
    }
};

}  // namespace

TEST_F(Storage, APassIsStoredWithItsPersonsColumnsAndItsPictureReadsBack)
{
    // The person has to exist first, because a pass of an unknown person is answered with 0 and
    // not stored.
    AddPerson(5, 0, "Dept A");
    const std::string picture = "pass-picture-bytes";
    _stRecordItem r = Pass(5, DT(2024, 3, 5, 10, 30, 15), 37610, 0, "Dept A", uint32_t(picture.size()));
    CopyToField(r.stPersonItem.szIDCard, sizeof r.stPersonItem.szIDCard, "110101199001011234");
    CopyToField(r.stPersonItem.szTelNum1, sizeof r.stPersonItem.szTelNum1, "13800001111");
    r.stPersonItem.dwMjCardNo = 4000000001u;
    // A size for a second picture whose bytes are not handed over: the row is expected to keep 777
    // while szPicPath2 stays empty.
    r.dwImageSize2 = 777;
    ASSERT_EQ(Records()->SavePassRecord(&r, picture.data(), 3, 1), 1);
    // Joining the columns with || checks them in one comparison, and also that none is NULL, since
    // one NULL would make the whole result NULL. The temperature word 37610 is expected unchanged
    // in dwChn with the abnormal flag set, and 18 is the length of the picture text.
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM,
                    "SELECT szName || '|' || dwDeviceID || '|' || stCreateTime || '|' || createTimeNO || '|' || "
                    "dwUserType || '|' || dwbExistPic || '|' || dwChn || '|' || dwbAbnormal || '|' || dwbFahrenheit "
                    "|| '|' || szGroupInfo || '|' || dwImageSize1 || '|' || dwImageSize2 || '|' || szPicPath2 || '|' "
                    "|| szIDCard || '|' || szTelNum || '|' || dwMjCardNo || '|' || dwCustomizeID FROM RecordItemTable"),
              "Person 5|3|2024-03-05 10:30:15|893845815|0|1|37610|1|0|Dept A|18|777||110101199001011234|13800001111|"
              "4000000001|5");
    EXPECT_EQ(ReadPicture(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szPicPath1 FROM RecordItemTable"),
                          blob::kRecordPicture),
              picture);
    // A pulled record without its picture: stored without one.
    r.stCreateTime = DT(2024, 3, 5, 10, 31, 0);
    // The record still declares 18 bytes of picture, but the last argument is 0, so the null
    // pointer is acceptable and the pass is stored with an empty path.
    ASSERT_EQ(Records()->SavePassRecord(&r, nullptr, 3, 0), 1);
    // The row is found by its second number: 10:31:00 is 45 seconds after 10:30:15, and 893845815
    // + 45 = 893845860.
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM,
                    "SELECT dwbExistPic || '|' || szPicPath1 FROM RecordItemTable WHERE createTimeNO = 893845860"),
              "0|");
}

TEST_F(Storage, TemperatureWordsGiveTheirFlagsToPassesAndSnapshots)
{
    AddPerson(5);
    struct Case {
        // In the positive words the last two digits carry the flags: a tens digit of 1 means
        // abnormal and a units digit of 1 means Fahrenheit. So 36511 gives 1 and 1, 36501 gives 0
        // and 1, and 36520 gives neither because its tens digit is 2. The negative word gives no
        // flag although it ends in 11.
        int word, abnormal, fahrenheit;
    } cases[] = {{36520, 0, 0}, {36510, 1, 0}, {36511, 1, 1}, {36501, 0, 1}, {0, 0, 0},
                 {-36511, 0, 0}, {37010, 1, 0}, {98601, 0, 1}};
    int second = 0;
    for (const Case& c : cases) {
        // Each case takes a second of its own, so that its row can be picked out by createTimeNO
        // below.
        const _stDateTime t = DT(2024, 5, 6, 9, 0, second++);
        const _stRecordItem r = Pass(5, t, c.word);
        ASSERT_EQ(Records()->SavePassRecord(&r, "", 1, 1), 1);
        const _stSnapItem s = Snap(t, c.word);
        ASSERT_EQ(Snaps()->SaveSnapshot(&s, "", 1), 1);
        // The word itself must come back unchanged, the negative one included; the flags are
        // stored beside it, not in place of it.
        const std::string expected = std::to_string(c.word) + "|" + std::to_string(c.abnormal) + "|" + std::to_string(c.fahrenheit);
        const std::string where = " WHERE createTimeNO = " + std::to_string(SecondNO(t));
        EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM,
                        "SELECT dwChn || '|' || dwbAbnormal || '|' || dwbFahrenheit FROM RecordItemTable" + where),
                  expected);
        EXPECT_EQ(Value(CDataBaseOperation::TB_SNAPITEM,
                        "SELECT dwChn || '|' || dwbAbnormal || '|' || dwbFahrenheit FROM SnapItemTable" + where),
                  expected);
    }
}

TEST_F(Storage, TimesAreStoredWithTheirSecondNumbersAlsoWhenTheNumberWraps)
{
    AddPerson(5);
    struct Case {
        _stDateTime time;
        // Wider than the stored 32-bit range so that both wraps can be written plainly: 3664333696
        // is 2^32 - 630633600, and 57087104 is 4352054400 - 2^32. The first would not fit a signed
        // 32-bit integer.
        int64_t number;
    } cases[] = {
        {DT(2020, 3, 5, 10, 20, 30), 641557230},
        {DT(2024, 3, 5, 10, 30, 15), 893845815},
        {DT(2000, 1, 1, 0, 0, 0), 3664333696},  // a clock left in 2000: the number wraps below 0
        {DT(2079, 1, 1, 0, 0, 0), 57087104},    // and beyond 2078 past 2^32
    };
    for (const Case& c : cases) {
        const _stRecordItem r = Pass(5, c.time);
        ASSERT_EQ(Records()->SavePassRecord(&r, "", 1, 1), 1);
        const _stSnapItem s = Snap(c.time);
        ASSERT_EQ(Snaps()->SaveSnapshot(&s, "", 1), 1);
        // The rows are looked up by the text of the time, because the number is the value under
        // test.
        const std::string text = store::DateTimeText(c.time);
        EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM,
                        "SELECT createTimeNO FROM RecordItemTable WHERE stCreateTime = '" + text + "'"),
                  std::to_string(c.number));
        // Besides the number this checks the image type 1 and face picture type 2 that Snap sets,
        // and the terminal number 1 given to SaveSnapshot.
        EXPECT_EQ(Value(CDataBaseOperation::TB_SNAPITEM,
                        "SELECT createTimeNO || '|' || dwImageType || '|' || FacePictureType || '|' || dwDeviceID "
                        "FROM SnapItemTable WHERE stCreateTime = '" + text + "'"),
                  std::to_string(c.number) + "|1|2|1");
    }
}

TEST_F(Storage, OnlyPassesOfLivePersonsAreStoredAndVisitorsAreMarked)
{
    AddPerson(5);
    AddPerson(6, 1);
    AddPerson(7, 3);
    AddPerson(8);
    // Person 8 existed and was deleted, while 9 was never added: a pass of either must be answered
    // with 0 and leave no row.
    ASSERT_EQ(Db()->DeletePersonItems({8}), 1);
    struct Case {
        unsigned person;
        int result;
        const char* userType;
    } cases[] = {{5, 1, "0"}, {6, 1, "1"}, {7, 1, "1"}, {8, 0, ""}, {9, 0, ""}};
    for (const Case& c : cases) {
        // The kind the terminal reports is the one stored.
        const int kind = c.person == 6 ? 1 : c.person == 7 ? 3 : 0;
        const _stRecordItem r = Pass(c.person, DT(2024, 5, 6, 9, 0, 0), 0, kind);
        EXPECT_EQ(Records()->SavePassRecord(&r, "", 1, 1), c.result) << c.person;
        EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM,
                        "SELECT dwUserType FROM RecordItemTable WHERE dwCustomizeID = " + std::to_string(c.person)),
                  c.userType);
    }
}

TEST_F(Storage, AnEventStoredAgainIsRecognisedAndNotStoredTwice)
{
    AddPerson(5);
    const std::string picture(5000, 'p');
    _stRecordItem r = Pass(5, DT(2024, 5, 6, 9, 0, 0), 0, 0, "", uint32_t(picture.size()));
    ASSERT_EQ(Records()->SavePassRecord(&r, picture.data(), 1, 1), 1);
    // Measured between the two sends: a resend must be recognised before its picture is written,
    // or the file would grow by bytes that no row refers to.
    const auto pictures = std::filesystem::file_size(blob::Folder(blob::kRecordPicture) + "/pic_1.data");
    // For passes, 3 means the event is already stored, as opposed to 1 for a pass stored now.
    EXPECT_EQ(Records()->SavePassRecord(&r, picture.data(), 1, 1), 3);
    EXPECT_EQ(std::filesystem::file_size(blob::Folder(blob::kRecordPicture) + "/pic_1.data"), pictures);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 1);
    // Another terminal, another second or another door-opening mode is another pass.
    EXPECT_EQ(Records()->SavePassRecord(&r, picture.data(), 2, 1), 1);
    r.dwVerfyType = 2;
    EXPECT_EQ(Records()->SavePassRecord(&r, picture.data(), 1, 1), 1);
    // The changed door-opening mode stays in the record, so this send differs from the previous
    // one by its second and from the first by both.
    r.stCreateTime.bySecond = 1;
    EXPECT_EQ(Records()->SavePassRecord(&r, picture.data(), 1, 1), 1);
    // One row from the first send and one each for the other terminal, the other mode and the
    // other second; the resend added none.
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 4);

    const _stSnapItem s = Snap(DT(2024, 5, 6, 9, 0, 0), 0, 4);
    EXPECT_EQ(Snaps()->SaveSnapshot(&s, "snap", 1), 1);
    // A snapshot sent again is answered with 1, the same as a new one, so only the row count below
    // shows that it was not stored twice.
    EXPECT_EQ(Snaps()->SaveSnapshot(&s, "snap", 1), 1);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_SNAPITEM), 1);
    EXPECT_TRUE(Reports().empty());
}

// Two events of one terminal in one second are told apart by what they carry, a picture of the same
// length included: both are stored, and each sent again is found stored.
TEST_F(Storage, EventsOfOneTerminalAndSecondDifferingOnlyInWhatTheyCarryAreTwoAndTheirResendsStayTwo)
{
    AddPerson(5);
    const _stDateTime at = DT(2024, 5, 6, 9, 0, 0);
    // Both are 4868 bytes and differ in the last byte alone, so a comparison of lengths, or of the
    // beginnings of the pictures, would take the two events for one.
    const std::string face(4868, 'a'), other = std::string(4867, 'a') + 'b';  // one length, other bytes
    auto snap = [&](const std::string& picture) {
        const _stSnapItem s = Snap(at, 0, uint32_t(picture.size()));
        return Snaps()->SaveSnapshot(&s, picture.data(), 1);
    };
    // A pass of person 5, changed by `edit`; withPicture 0 stores it as a pull without pictures does.
    auto pass = [&](const std::string& picture, const std::function<void(_stRecordItem&)>& edit, int withPicture) {
        _stRecordItem r = Pass(5, at, 0, 0, "", uint32_t(picture.size()));
        // Cases without a change pass nullptr, which makes an empty std::function; calling that
        // would throw.
        if (edit) edit(r);
        return Records()->SavePassRecord(&r, picture.data(), 1, withPicture);
    };
    struct Case {
        const char* what;
        CDataBaseOperation::Table table;
        // Each call builds its event afresh from the same values, as a terminal would send it
        // again, so nothing is carried over from the first sending.
        std::function<int()> first, second;
        int again;  // the answer to each sent again
    } cases[] = {
        {"snapshots whose pictures differ", CDataBaseOperation::TB_SNAPITEM, [&] { return snap(face); },
         [&] { return snap(other); }, 1},
        {"passes whose pictures differ", CDataBaseOperation::TB_RECORDITEM, [&] { return pass(face, nullptr, 1); },
         [&] { return pass(other, nullptr, 1); }, 3},
        {"passes without pictures whose similarities differ", CDataBaseOperation::TB_RECORDITEM,
         [&] { return pass(face, nullptr, 0); },
         [&] { return pass(face, [](_stRecordItem& r) { r.fSimilarity1 = 0.81f; }, 0); }, 3},
        {"passes without pictures whose temperatures differ", CDataBaseOperation::TB_RECORDITEM,
         [&] { return pass(face, nullptr, 0); },
         [&] { return pass(face, [](_stRecordItem& r) { r.dwTemperature = 36510; }, 0); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty table, since all events here share one second and the
        // counts would otherwise mix. The store is closed before its files go, and SQLite's -wal
        // and -shm files go with the database so that no leftover is applied to the new one. Only
        // the file of the case's own table is removed, which is why the snapshots of the first
        // case are still there after the loop.
        Db()->CloseDataBase();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DataFile(c.table) + suffix);
        ASSERT_EQ(Db()->OpenDataBase(), 1);
        EXPECT_EQ(c.first(), 1);
        EXPECT_EQ(c.second(), 1);
        EXPECT_EQ(Rows(c.table), 2);
        // Both events are stored before either is sent again, so each resend has to find its own
        // row among two with the same terminal and second.
        EXPECT_EQ(c.first(), c.again);
        EXPECT_EQ(c.second(), c.again);
        EXPECT_EQ(Rows(c.table), 2);
    }
    // Each snapshot's row keeps its own picture.
    EXPECT_EQ(ReadPicture(Value(CDataBaseOperation::TB_SNAPITEM, "SELECT szPicPath FROM SnapItemTable ORDER BY dwID"),
                          blob::kSnapPicture),
              face);
    // The two orders of dwID reach the first and the last row, so a row that had been given the
    // other's picture would be noticed in either query.
    EXPECT_EQ(ReadPicture(Value(CDataBaseOperation::TB_SNAPITEM,
                                "SELECT szPicPath FROM SnapItemTable ORDER BY dwID DESC"),
                          blob::kSnapPicture),
              other);
    EXPECT_TRUE(Reports().empty());
}

// A resend is recognised by the digest stored with its row, never by reading a stored picture: with
// every byte of the picture files overwritten, each event sent again is still found, and another
// event of the same header (a picture of the same length) is still another row.
TEST_F(Storage, AResendIsRecognisedWithoutReadingAnyStoredPicture)
{
    AddPerson(5);
    // Opening for both reading and writing keeps the file's length, where writing alone would
    // empty it. Each file is then filled with as many 0xFF bytes as it held, so stored references
    // still point inside it but no picture can be matched by its content.
    auto overwrite = [](int kind) {
        for (const auto& file : std::filesystem::directory_iterator(blob::Folder(kind))) {
            std::fstream f(file.path(), std::ios::in | std::ios::out | std::ios::binary);
            f << std::string(std::filesystem::file_size(file.path()), '\xff');
        }
    };
    const _stDateTime at = DT(2024, 5, 6, 9, 0, 0);
    const std::string face(4868, 'a'), other = std::string(4867, 'a') + 'b';
    auto snap = [&](const std::string& picture) {
        const _stSnapItem s = Snap(at, 0, uint32_t(picture.size()));
        return Snaps()->SaveSnapshot(&s, picture.data(), 1);
    };
    auto pass = [&](const std::string& picture) {
        const _stRecordItem r = Pass(5, at, 0, 0, "", uint32_t(picture.size()));
        return Records()->SavePassRecord(&r, picture.data(), 1, 1);
    };
    struct Case {
        const char* what;
        CDataBaseOperation::Table table;
        int kind;
        std::function<int(const std::string&)> send;
        int again;  // the answer to an event sent again
    } cases[] = {
        {"snapshots", CDataBaseOperation::TB_SNAPITEM, blob::kSnapPicture, snap, 1},
        {"passes", CDataBaseOperation::TB_RECORDITEM, blob::kRecordPicture, pass, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.send(face), 1);
        overwrite(c.kind);
        EXPECT_EQ(c.send(face), c.again);
        EXPECT_EQ(Rows(c.table), 1);
        // Matching on the header alone would pass the resend check above, so an event with the
        // same header and a different picture must still become a second row.
        EXPECT_EQ(c.send(other), 1);
        // Run again because storing `other` has just added a picture that the first overwrite did
        // not touch.
        overwrite(c.kind);
        EXPECT_EQ(c.send(face), c.again);
        EXPECT_EQ(c.send(other), c.again);
        EXPECT_EQ(Rows(c.table), 2);
    }
    EXPECT_TRUE(Reports().empty());
}

// Rows an older program wrote carry no digest: they are still matched by their pictures, and a pass
// it stored without its picture is given the picture that comes with the live pass.
TEST_F(Storage, RowsWithoutADigestAreStillRecognisedByTheirPictures)
{
    AddPerson(5);
    const std::string face(4868, 'a'), other = std::string(4867, 'a') + 'b';
    // Imitates rows from before the digest by clearing szRes1, the column that holds it. This
    // affects every row of the table, those of earlier cases included.
    auto older = [](CDataBaseOperation::Table table) {
        store::Db raw;
        ASSERT_EQ(raw.Open(DataFile(table)), 0);
        ASSERT_TRUE(raw.Exec((std::string("UPDATE ") + CDataBaseOperation::TableName(table) + " SET szRes1 = NULL").c_str()));
    };
    // Snapshots have no variant without a picture, so the last parameter is ignored; it is there
    // to give both lambdas the signature that `send` needs.
    auto snap = [&](int second, const std::string& picture, int) {
        const _stSnapItem s = Snap(DT(2024, 5, 6, 9, 0, second), 0, uint32_t(picture.size()));
        return Snaps()->SaveSnapshot(&s, picture.data(), 1);
    };
    auto pass = [&](int second, const std::string& picture, int withPicture) {
        const _stRecordItem r = Pass(5, DT(2024, 5, 6, 9, 0, second), 0, 0, "", uint32_t(picture.size()));
        return Records()->SavePassRecord(&r, picture.data(), 1, withPicture);
    };
    struct Case {
        const char* what;
        CDataBaseOperation::Table table;
        std::function<int(int second, const std::string& picture, int withPicture)> send;
        // Passed as the last argument of the first send; 0 leaves a pass row with no picture that
        // could be compared.
        int firstWithPicture;
        int again;  // the answer to the event sent again with its picture
        int found;  // the answer to an event found stored
    } cases[] = {
        {"a snapshot", CDataBaseOperation::TB_SNAPITEM, snap, 1, 1, 1},
        {"a pass", CDataBaseOperation::TB_RECORDITEM, pass, 1, 3, 3},
        // Stored by a pull without its picture: the live pass completes that row.
        {"a pass without its picture", CDataBaseOperation::TB_RECORDITEM, pass, 0, 1, 3},
    };
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tables are not emptied between cases and two cases use the pass table, so each case
        // keeps to its own second and counts only that.
        ++second;
        // Ends inside the WHERE clause so that a further condition can be added with AND below.
        const std::string count = std::string("SELECT COUNT(*) FROM ") + CDataBaseOperation::TableName(c.table) +
                                  " WHERE createTimeNO = " + std::to_string(SecondNO(DT(2024, 5, 6, 9, 0, second)));
        ASSERT_EQ(c.send(second, face, c.firstWithPicture), 1);
        older(c.table);
        // For the pass stored without its picture the answer is 1, because the picture is now
        // added to the row; the count of 1 below shows that no second row was made for it.
        EXPECT_EQ(c.send(second, face, 1), c.again);
        EXPECT_EQ(Value(c.table, count), "1");
        // The first row has its picture by now, in the third case too, so a different picture must
        // not be taken for the same event.
        EXPECT_EQ(c.send(second, other, 1), 1);
        EXPECT_EQ(Value(c.table, count + (c.table == CDataBaseOperation::TB_SNAPITEM
                                              ? " AND szPicPath <> ''"
                                              : " AND dwbExistPic = 1 AND szPicPath1 <> ''")),
                  "2");
        // In the third case the answer changes from 1 to 3: the row was completed by the earlier
        // send, so this one is an ordinary resend.
        EXPECT_EQ(c.send(second, face, 1), c.found);
        EXPECT_EQ(c.send(second, other, 1), c.found);
        EXPECT_EQ(Value(c.table, count), "2");
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Storage, NamesAndDepartmentTextsAreStoredWholeInUtf8)
{
    AddPerson(5);
    struct Case {
        // The first name fills a 32-byte field apart from its terminator, and grows to 46 bytes in
        // UTF-8 (15 characters of 3 bytes and one letter), so a conversion buffer of the field's
        // size would cut it. The second case carries quotes, a comment mark and LIKE wildcards,
        // which must be stored as plain text and not act as SQL.
        std::string name, notes;  // UTF-8, stored as the terminal sends them in ANSI
    } cases[] = {
        {"张三李四王五赵六钱七孙八周九吴A", "研发部研发部研发部研发部研发部研发部研发部研发部研发部研发部研"},  // 31 and 62 ANSI bytes
        {"O'Brien; DROP TABLE x --", "R&D '%_'"},
    };
    int second = 0;
    for (const Case& c : cases) {
        _stRecordItem r = Pass(5, DT(2024, 5, 6, 9, 0, second++));
        CopyToField(r.stPersonItem.szName, sizeof r.stPersonItem.szName, ToAnsi(c.name));
        CopyToField(r.stPersonItem.szNotes, sizeof r.stPersonItem.szNotes, ToAnsi(c.notes));
        ASSERT_EQ(Records()->SavePassRecord(&r, "", 1, 1), 1);
        EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM,
                        "SELECT szName || '|' || szGroupInfo FROM RecordItemTable WHERE createTimeNO = " +
                            std::to_string(SecondNO(r.stCreateTime))),
                  c.name + "|" + c.notes);
    }
    // Fields filled to their last byte, and a byte that is no ANSI character: stored, never read past.
    _stRecordItem r = Pass(5, DT(2024, 5, 6, 9, 1, 0));
    // Leaves no terminator, so the reader has to stop at the size of the field: exactly 32 letters
    // are expected back.
    std::memset(r.stPersonItem.szName, 'x', sizeof r.stPersonItem.szName);
    // Only the name is compared afterwards; the notes need only not prevent the pass from being
    // stored.
    std::memset(r.stPersonItem.szNotes, '\x81', sizeof r.stPersonItem.szNotes);
    ASSERT_EQ(Records()->SavePassRecord(&r, "", 1, 1), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szName FROM RecordItemTable WHERE szName LIKE 'x%'"),
              std::string(32, 'x'));
}

TEST_F(Storage, RecordsThatCanNeverBeStoredAreRefusedWithoutAWrite)
{
    AddPerson(5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // Each case breaks a single thing: either the time cannot exist and the similarity is
        // ordinary, or the time is good and the similarity is not finite.
        _stDateTime time;
        float similarity;
    } cases[] = {
        {"similarity not a number", DT(2024, 5, 6, 9, 0, 0), nan},
        {"impossible date", DT(0, 238, 228, 247, 20, 180), 0.9f},
        {"30 February", DT(2024, 2, 30, 9, 0, 0), 0.9f},
        {"hour 24", DT(2024, 5, 6, 24, 0, 0), 0.9f},
        {"infinite similarity", DT(2024, 5, 6, 9, 0, 0), std::numeric_limits<float>::infinity()},
    };
    const std::string picture = "picture";
    for (const Case& c : cases) {
        _stRecordItem r = Pass(5, c.time, 0, 0, "", uint32_t(picture.size()));
        r.fSimilarity2 = c.similarity;
        // Here 2 means not stored, the same answer a failed write gives, so the caller cannot tell
        // the two apart by the number.
        EXPECT_EQ(Records()->SavePassRecord(&r, picture.data(), 1, 1), 2) << c.what;
        const _stSnapItem s = Snap(c.time);
        // A snapshot is built from the time alone. In the cases with a NaN or infinite similarity
        // that time is valid and the snapshot could be stored, which would spoil the row count
        // below.
        if (std::isfinite(c.similarity)) {
            EXPECT_EQ(Snaps()->SaveSnapshot(&s, "", 1), 2) << c.what;  // the snapshot's impossible time
        }
    }
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 0);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_SNAPITEM), 0);
    // The pass is checked before its picture is written, so a refused one leaves no picture bytes
    // behind.
    EXPECT_FALSE(std::filesystem::exists(blob::Folder(blob::kRecordPicture) + "/pic_1.data"));
    EXPECT_EQ(Punches(), "");
}

TEST_F(Storage, AFailedWriteIsNotStoredAndEachCauseIsReportedOnceUntilAWriteSucceeds)
{
    AddPerson(5);
    Refuse(CDataBaseOperation::TB_RECORDITEM);
    const std::string picture = "picture";
    _stRecordItem first = Pass(5, DT(2024, 5, 6, 9, 0, 0), 0, 0, "", uint32_t(picture.size()));
    _stRecordItem second = Pass(5, DT(2024, 5, 6, 9, 0, 1), 0, 0, "", uint32_t(picture.size()));
    EXPECT_EQ(Records()->SavePassRecord(&first, picture.data(), 1, 1), 2);
    EXPECT_EQ(Records()->SavePassRecord(&second, picture.data(), 1, 1), 2);
    // Two passes were refused for one cause, which gives one report: the name of the file, then
    // the message raised by the trigger.
    EXPECT_EQ(Reports(), std::vector<std::string>{"RecordItemEx.db: refused by the test"});
    // Mended: sent again, both are stored once; the same cause later is reported again.
    Allow(CDataBaseOperation::TB_RECORDITEM);
    // The answer is 1 and not 3: the refused attempt left nothing that would make this look like a
    // resend.
    EXPECT_EQ(Records()->SavePassRecord(&first, picture.data(), 1, 1), 1);
    EXPECT_EQ(Records()->SavePassRecord(&second, picture.data(), 1, 1), 1);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 2);
    // Both rows were stored with the same picture, so it does not matter which of them LIMIT 1
    // returns.
    EXPECT_EQ(ReadPicture(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szPicPath1 FROM RecordItemTable LIMIT 1"),
                          blob::kRecordPicture),
              picture);
    // The successful writes in between ended the first failure, so the same message from the same
    // file counts as new and makes the second report.
    Refuse(CDataBaseOperation::TB_RECORDITEM);
    _stRecordItem third = Pass(5, DT(2024, 5, 6, 9, 0, 2));
    EXPECT_EQ(Records()->SavePassRecord(&third, "", 1, 1), 2);
    EXPECT_EQ(Reports().size(), 2u);
    // Snapshots likewise.
    Refuse(CDataBaseOperation::TB_SNAPITEM);
    const _stSnapItem s = Snap(DT(2024, 5, 6, 9, 0, 0), 0, 4);
    // The trigger's message is the same as for passes, but it comes from another file, so it is a
    // cause of its own and is reported at once.
    EXPECT_EQ(Snaps()->SaveSnapshot(&s, "snap", 1), 2);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_SNAPITEM), 0);
    EXPECT_EQ(Reports().back(), "SnapItemEx.db: refused by the test");
    // Each report names what it refused: the operator's box says passes or snapshots.
    using store::RefusedEvents;
    // Three reports for four refused events: the first two passes share one, the third pass has
    // its own after the mending, and the snapshot makes the last.
    EXPECT_EQ(RefusedKinds(), (std::vector<RefusedEvents>{RefusedEvents::Passes, RefusedEvents::Passes, RefusedEvents::Snapshots}));
}

// Each cause, once mended, gets one log line saying that passes are stored again.
TEST_F(Storage, StoringAgainAfterAFailureIsLoggedOnceForEachCause)
{
    AddPerson(5);
    const std::string folder = blob::Folder(blob::kRecordPicture);
    struct Case {
        const char* what;
        // Both run while the store is open, so the test also shows that storing resumes without
        // closing and reopening it.
        std::function<void()> breakIt, mend;
        const char* named;  // the file or folder of the cause
    } cases[] = {
        {"a record file that refuses rows", [] { Refuse(CDataBaseOperation::TB_RECORDITEM); },
         [] { Allow(CDataBaseOperation::TB_RECORDITEM); }, "RecordItemEx.db"},
        {"a file where the picture folder belongs",
         [&] {
             std::filesystem::remove_all(folder);
             // With a plain file under the folder's name the folder cannot be created, so the
             // picture cannot be written and the pass is refused although the record file is in
             // order.
             dir.Write("Data/Picture/Record", "a file where the folder belongs");
         },
         [&] { std::filesystem::remove(folder); }, "Data/Picture/Record"},
    };
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string picture = "picture";
        // Each call moves on by one second, so no pass is taken for a resend, neither within a
        // case nor of one stored by the case before.
        auto pass = [&] { return Pass(5, DT(2024, 5, 6, 9, 0, second++), 0, 0, "", uint32_t(picture.size())); };
        c.breakIt();
        testing::internal::CaptureStderr();
        // `lost` meets the failure, `first` is the success that should write the log line, and
        // `next` is a further success that must not write it again.
        const _stRecordItem lost = pass(), first = pass(), next = pass();
        EXPECT_EQ(Records()->SavePassRecord(&lost, picture.data(), 1, 1), 2);
        c.mend();
        EXPECT_EQ(Records()->SavePassRecord(&first, picture.data(), 1, 1), 1);
        EXPECT_EQ(Records()->SavePassRecord(&next, picture.data(), 1, 1), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string again = std::string("terminal events are stored again: ") + c.named;
        const size_t at = log.find(again);
        EXPECT_NE(at, std::string::npos) << log;
        // Searching on from one position past the first hit finds a second line if there is one.
        EXPECT_EQ(log.find(again, at + 1), std::string::npos) << log;
    }
}

TEST_F(Storage, AReadOnlyDamagedOrMissingStoreAnswersNotStored)
{
    AddPerson(5);
    const _stRecordItem stored = Pass(5, DT(2024, 5, 6, 8, 0, 0));
    // Puts a row into the record file before the cases begin, so that the first of them works on a
    // store already in use.
    ASSERT_EQ(Records()->SavePassRecord(&stored, "", 1, 1), 1);
    struct Case {
        const char* what;
        std::function<bool()> breakIt;  // with the store closed; false: cannot be done here
        const char* reported;            // start of the report
    } cases[] = {
        {"read-only record file", [&] { return MakeReadOnly(DataFile(CDataBaseOperation::TB_RECORDITEM)); },
         "RecordItemEx.db: "},
        {"damaged record file", [&] { return Damage(DataFile(CDataBaseOperation::TB_RECORDITEM)), true; },
         "RecordItemEx.db: "},
        {"picture folder not a folder",
         [&] {
             std::filesystem::remove_all(blob::Folder(blob::kRecordPicture));
             dir.Write("Data/Picture/Record", "a file where the folder belongs");
             return true;
         },
         "Data/Picture/Record: "},
    };
    int second = 0;
    for (const Case& c : cases) {
        // The files are changed only while the store is closed, so no open connection holds them
        // or works from pages it has already read.
        Db()->CloseDataBase();
        if (!c.breakIt()) {
            std::printf("%s: not possible on this file system, left out\n", c.what);
            // Reopened before moving on, so that a case left out hands the next one an open store,
            // as a completed case does.
            Db()->OpenDataBase();
            continue;
        }
        // The result is not checked, because opening may itself fail on a broken file; what counts
        // is that the save below answers 2 in either situation.
        Db()->OpenDataBase();
        const std::string picture = "picture";
        const _stRecordItem r = Pass(5, DT(2024, 5, 6, 9, 0, second++), 0, 0, "", uint32_t(picture.size()));
        EXPECT_EQ(Records()->SavePassRecord(&r, picture.data(), 1, 1), 2) << c.what;
        ASSERT_FALSE(Reports().empty()) << c.what;
        // Only the start is compared, the file or folder at fault, since the rest is the wording
        // of SQLite or the system. The last report is taken because those of earlier cases are
        // still in the list.
        EXPECT_EQ(Reports().back().rfind(c.reported, 0), 0u) << c.what << ": " << Reports().back();
        // Mend it for the next case: a fresh record file (the folder keeps the rest).
        Db()->CloseDataBase();
        // The write protection is lifted before the files are deleted, as it can prevent that, and
        // the list is emptied so that the next case does not unlock the same paths again.
        for (const std::string& path : lockedFiles) Unlock(path);
        lockedFiles.clear();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(DataFile(CDataBaseOperation::TB_RECORDITEM) + suffix);
        // Removes either a folder with its contents or the plain file that the last case puts in
        // its place.
        std::filesystem::remove_all(blob::Folder(blob::kRecordPicture));
        ASSERT_EQ(Db()->OpenDataBase(), 1);
    }
}
