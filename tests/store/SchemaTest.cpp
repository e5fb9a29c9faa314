/*
 * Checks the store's database files from their creation to a later reopening: columns and file
 * modes, an open that meets a broken file, a table with a foreign column, list indexes made in the
 * background and statements compiled ahead. The expected columns come from a golden table that
 * Expected expands, the real ones from Actual, which reads the file through a connection of its
 * own. Tests that need a prepared file close the store, replace the file and open again. The last
 * test checks the time numbers and date texts without a store.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "StoreFixture.h"
#include "common/OldRecordFile.h"
#include "common/Wait.h"
#include "store/Db.h"

namespace {

// Columns between dwID and dwbDelete, short forms: i0 = integer NOT NULL DEFAULT 0, t! = varchar NOT
// NULL, v = varchar, D! = Date NOT NULL, DT! = DateTime NOT NULL, f0 = float NOT NULL DEFAULT 0.
struct Golden {
    const char* table;
    const char* file;
    const char* columns;
    // Number of spare columns of each kind: 5 stands for dwRes1 to dwRes5 followed by szRes1 to
    // szRes5, ten columns in all.
    int spares;
};
// The rows must stand in the order of the Table enum, because the first test casts the row index
// to a Table.
const Golden kGolden[] = {
    {"FPStaInfoTable", "FPStaInfoEx.db", "dwIPAP i0 dwIPEP i0 dwIPLP i0 dwVAP i0 dwVEP i0 dwVLP i0 szUpdateTime t!", 10},
    {"FPVtInfoTable", "FPVtInfoEx.db", "dwType i0 dwUserID i0", 5},
    {"FPUpdateTable", "FPUpdateEx.db",
     "dwIPResetDaily i0 dwVResetDaily i0 dwGPResetDaily i0 dwIPStaRulePesl i0 dwVStaRulePesl i0 dwGPStaRulePesl i0", 5},
    {"DeviceInfoTable", "DeviceInfoEx.db",
     "szDeviceName t! szIPAddr t! dwPort i0 szUserName t! szPassword t! dwDeviceID i0 nType i0 nDatabaseType i0 "
     "nAccessType i0", 5},
    {"CenterLinkTable", "CenterLinkEx.db", "szIPAddr t! dwPort i0", 5},
    {"GroupItemTable", "GroupItemEx.db", "szGroupInfo t! dwCount i0", 5},
    {"PersonItemTable", "PersonItemEx.db",
     "dwPersonType i0 szName t! dwGender i0 dwNation i0 dwCardType i0 szIDCard t! stBirthday D! birthdayNO i0 "
     "szTelNum1 t! szTelNum2 v szNative t! szAddress t! szNotes t! dwMjCardFrom i0 dwMjCardNo i0 bUserValidList i0 "
     "dwCustomizeID i0 ValidBeginTime DT! ValidEndTime DT! beginTimeNO i0 endTimeNO i0 stCreateTime DT! "
     "createTimeNO i0 stUpdateTime DT! updateTimeNO i0 bAllChannelEnable i0 dwChn i0 dwEffectNumber i0 szIdCardId v "
     "szAccessId v szWardenId v szRoomInfo v szCommunity v szBuilding v szApartment v szRoomNum v szPicPath t! "
     "szDevPath t! szLabel v szOwnerName t! szGroupInfo t! dwMjCardNoBase i0 szRFIDCard t! stBoardingDay D!", 10},
    {"RecordItemTable", "RecordItemEx.db",
     "szName t! dwDeviceID i0 stCreateTime DT! createTimeNO i0 fSimilarity1 f0 fSimilarity2 f0 dwStatus i0 "
     "dwVerfyType i0 dwImageSize1 i0 dwImageSize2 i0 dwUserType i0 szPicPath1 t! szPicPath2 t! szIDCard t! "
     "szTelNum t! birthdayNO i0 dwGender i0 dwMjCardNo i0 szBuilding v szApartment v szRoomNum v dwCustomizeID i0 "
     "dwbExistPic i0 dwChn i0 dwbAbnormal i0 dwbFahrenheit i0 dwPersonType i0 szGroupInfo t!", 5},
    {"SnapItemTable", "SnapItemEx.db",
     "dwDeviceID i0 stCreateTime DT! createTimeNO i0 dwImageType i0 dwImageSize i0 FacePictureType i0 szPicPath t! "
     "dwChn i0 dwbAbnormal i0 dwbFahrenheit i0", 5},
    {"LogItemTable", "LogItemEx.db", "dwDeviceID i0 stCreateTime DT! createTimeNO i0 dwLogType i0 szInfo t! dwbError i0", 5},
    {"AccountInfoTable", "AccountInfoEx.db", "szAccount t! szName t! szPassword t! dwRoleType i0 szPhone t!", 5},
    {"OperationErrorInfoTable", "OperationErrorInfoEx.db", "dwOperationType i0 dwDeviceID i0 dwCustomerID i0 dwErrorRet i0", 5},
    {"SynchronousTable", "SynchronousEx.db", "dwDeviceID i0 dwbOnline i0 szBeginTime t!", 5},
    {"SysParamTable", "SysParamEx.db", "dwLanguage i0 dwIDCardReader i0 dwbTEnable i0 dwFPInterface i0", 5},
};

// "name|type|notnull|default|pk" per column, as PRAGMA table_info reports them (SQLite spells some
// declared types in capitals there, so types compare in lower case).
std::vector<std::string> Expected(const Golden& g)
{
    // Each form expands to type, not-null flag and default; the key flag is appended below, so
    // "dwPort i0" becomes "dwPort|integer|1|0|0". A missing default is an empty field. An unknown
    // form makes at() throw instead of passing unnoticed.
    const std::map<std::string, std::string> forms = {
        {"i0", "integer|1|0"}, {"t!", "varchar|1|"}, {"v", "varchar|0|"},
        {"D!", "date|1|"},     {"DT!", "datetime|1|"}, {"f0", "float|1|0"}};
    // The key column has no short form: it is not null, has no default and carries key flag 1.
    std::vector<std::string> out = {"dwID|integer|1||1"};
    std::istringstream in(g.columns);
    std::string name, form;
    while (in >> name >> form) out.push_back(name + "|" + forms.at(form) + "|0");
    out.push_back("dwbDelete|integer|1|0|0");
    for (int i = 1; i <= g.spares; ++i) out.push_back("dwRes" + std::to_string(i) + "|integer|0||0");
    for (int i = 1; i <= g.spares; ++i) out.push_back("szRes" + std::to_string(i) + "|varchar|0||0");
    return out;
}

// Reads the columns in table order, so comparing with Expected checks their order as well as their
// types. The store may have the same file open meanwhile, since this is only a second reader.
std::vector<std::string> Actual(const std::string& file, const std::string& table)
{
    store::Db db;
    EXPECT_EQ(db.Open(file), SQLITE_OK);
    store::Stmt s = db.Prepare("SELECT name, lower(type), \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    s.Bind(1, table);
    std::vector<std::string> out;
    while (s.Next())
        out.push_back(s.Text(0) + "|" + s.Text(1) + "|" + s.Text(2) + "|" + s.Text(3) + "|" + s.Text(4));
    return out;
}

using Table = CDataBaseOperation::Table;
using Schema = StoreFixture;

}  // namespace

// The fixture's set-up has already opened the store, so the files exist when the body begins.
TEST_F(Schema, FirstStartCreatesTheFourteenTables)
{
    const std::string folder = dir.Path() + "/Data/data";
    ASSERT_EQ(CDataBaseOperation::DataFolder(), folder);
    int n = 0;
    for (const auto& g : kGolden) {
        // Steps the enum along with the golden rows; the check of n after the loop then shows that
        // no table lacks a row.
        Table t = static_cast<Table>(n++);
        EXPECT_STREQ(CDataBaseOperation::TableName(t), g.table);
        EXPECT_STREQ(CDataBaseOperation::FileName(t), g.file);
        const std::string path = folder + "/" + g.file;
        EXPECT_EQ(Actual(path, g.table), Expected(g)) << g.table;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also holds.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << g.file;  // terminal credentials live here
    }
    EXPECT_EQ(n, static_cast<int>(CDataBaseOperation::TB_COUNT));
    // One file per table (while open, each has its write-ahead log and its index beside it).
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(folder)) {
        const std::string name = f.path().filename().string();
        const bool sidecar = name.ends_with(".db-wal") || name.ends_with(".db-shm");
        // Any other stray entry in the folder raises the count and fails the check for 14.
        files += sidecar ? 0 : 1;
        const auto mode = f.status().permissions() & std::filesystem::perms::all;
        if (sidecar) {
            // SQLite gives the log and its index the mode of the database file, so 0600 carries
            // over to them.
            EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << name;
        }
    }
    EXPECT_EQ(files, 14);

    // Opening again keeps the tables and their rows.
    _stSysParam p {1, 2, 1, 0};
    ASSERT_EQ(db.SaveSysParam(p), 1);
    // Closing and opening again makes the query below read from the file, so the 2 must have been
    // stored on disk and not wiped by the table creation of the second open.
    db.CloseDataBase();
    ASSERT_EQ(db.OpenDataBase(), 1);
    _stSysParam q {};
    EXPECT_EQ(db.QuerySysParam(q), 1);
    EXPECT_EQ(q.dwIDCardReader, 2);
}

// Tables open in enum order. With the broken file in the middle, first or last, the tables before
// it must be open and it and the later ones closed.
TEST_F(Schema, OpenStopsAtTheFirstBrokenFileAndCloseClosesAll)
{
    struct Case {
        Table broken;
        bool asDirectory;  // else a file that is not a database
    } cases[] = {{CDataBaseOperation::TB_CENTERLINK, true},
                 {CDataBaseOperation::TB_FPSTAINFO, false},
                 {CDataBaseOperation::TB_SYSPARAM, true}};
    // begun: the open runs on its own thread; the calls made meanwhile wait for it, and the next
    // OpenDataBase returns its result without opening again.
    for (const auto& c : cases)
    for (bool begun : {false, true}) {
        db.CloseDataBase();
        // Each round starts from an empty folder, so that the only obstacle is the one planted
        // below. The store is closed first, since its files are deleted here.
        std::filesystem::remove_all(dir.Path() + "/Data");
        const std::string path = dir.Path() + "/Data/data/" + CDataBaseOperation::FileName(c.broken);
        // A directory in place of the file cannot be opened at all. The 4096 bytes of x can be,
        // and are refused only when SQLite reads the header, so the two cases fail at different
        // steps.
        if (c.asDirectory)
            std::filesystem::create_directories(path);
        else
            dir.Write("Data/data/" + std::string(CDataBaseOperation::FileName(c.broken)), std::string(4096, 'x'));
        if (begun)
            db.BeginOpenDataBase();
        else
            EXPECT_EQ(db.OpenDataBase(), 2);
        for (int t = 0; t < CDataBaseOperation::TB_COUNT; ++t)
            EXPECT_EQ(db.IsOpen(static_cast<Table>(t)), t < c.broken) << c.broken << " " << t << " begun " << begun;
        // Operations on closed tables fail; those opened before the failure work.
        _stSysParam p {};
        _stCenterLink link {};
        // The SysParam table is the last to be opened, so it is closed whichever file is broken.
        EXPECT_EQ(db.SaveSysParam(p), 2);
        // Works only when the broken table comes after CenterLink: with SysParam broken it returns
        // 1, with CenterLink itself or FPStaInfo broken it returns 2.
        EXPECT_EQ(db.SaveCenterLink(link), c.broken > CDataBaseOperation::TB_CENTERLINK ? 1 : 2);
        if (begun) {
            EXPECT_EQ(db.OpenDataBase(), 2);
            EXPECT_EQ(db.LastOpenFailure().path, path);
        }
        // Closing succeeds even though only some of the tables, or none, were open.
        EXPECT_EQ(db.CloseDataBase(), 1);
        for (int t = 0; t < CDataBaseOperation::TB_COUNT; ++t) EXPECT_FALSE(db.IsOpen(static_cast<Table>(t)));
        EXPECT_EQ(db.SaveCenterLink(link), 2);
        // This query has no failure code of its own here: on a closed table it answers 0, the same
        // as for an unknown account.
        EXPECT_EQ(db.IsAccountExist("x"), 0);
    }
    // An unusable Data folder (a file in its place) fails the first table.
    db.CloseDataBase();
    std::filesystem::remove_all(dir.Path() + "/Data");
    dir.Write("Data", "not a folder");
    EXPECT_EQ(db.OpenDataBase(), 2);
    EXPECT_FALSE(db.IsOpen(CDataBaseOperation::TB_FPSTAINFO));
}

// Columns must be found by name. Read by position, the address would come out as "zz". The
// hand-made table also lacks the spare columns, so the read must do without them.
TEST_F(Schema, TablesWithExtraColumnsAreStillRead)
{
    // A store written by a later version: an added column before ours must not shift the decoding.
    db.CloseDataBase();
    const std::string path = dir.Path() + "/Data/data/CenterLinkEx.db";
    std::filesystem::remove(path);
    {
        // The inner scope ends the raw connection before the store opens the file.
        store::Db raw;
        ASSERT_EQ(raw.Open(path), SQLITE_OK);
        ASSERT_TRUE(raw.Exec("CREATE TABLE CenterLinkTable(dwID integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                             "szExtra varchar, szIPAddr varchar NOT NULL, dwPort integer NOT NULL DEFAULT 0, "
                             "dwbDelete integer NOT NULL DEFAULT 0);"
                             "INSERT INTO CenterLinkTable(szExtra, szIPAddr, dwPort) VALUES('zz', '127.0.0.9', 6666);"));
    }
    ASSERT_EQ(db.OpenDataBase(), 1);
    _stCenterLink link {};
    ASSERT_EQ(db.QueryCenterLink(link), 1);
    EXPECT_STREQ(link.szIPAddr, "127.0.0.9");
    EXPECT_EQ(link.dwPort, 6666);
}

// The rows get ids 1 (2043), 2 (2045) and 3 (2030), so newest first means 2, 1, 3. If the number
// of 2045 were taken as signed it would be negative and row 2 would come last.
TEST_F(Schema, PassTimesPastTwoToTheThirtyFirstStayInOrder)
{
    // Record time numbers pass 2^31 in 2044: stored and read back signed they would sort first.
    const _stDateTime times[] = {{2043, 12, 31, 0, 23, 0, 0}, {2045, 6, 1, 0, 8, 0, 0}, {2030, 1, 1, 0, 8, 0, 0}};
    for (const _stDateTime& t : times) {
        _stRecordItem r {};
        r.stCreateTime = t;
        r.stPersonItem.dwCustomizeID = 1;
        r.stPersonItem.stBirthday = {1990, 1, 1};
        ASSERT_EQ(db.InsertRecordItem("1_0", "", r, 1, 1), 1);
    }
    EXPECT_EQ(RawValue(CDataBaseOperation::TB_RECORDITEM, "SELECT createTimeNO FROM RecordItemTable WHERE dwID = 2"),
              std::to_string(SecondNO(2045, 6, 1, 8, 0, 0)));
    // Newest first, one row per page (later pages continue from the previous page's last time).
    std::vector<uint32_t> ids;
    _stSearchCondition cond {};
    _stSearchConditionEx condEx {};
    for (uint32_t first = 0; first < 3; ++first) {
        // The third field is the first row and the fourth the number of rows, so the loop reads
        // rows 0, 1 and 2 in separate queries.
        _stPageInfo page {0, 0, first, 1};
        ASSERT_EQ(db.QueryRecordItems([&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&, const char*,
                                          const char*, int) { ids.push_back(r.dwID); },
                                      32, cond, condEx, page),
                  1);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 1, 3}));
}

TEST_F(Schema, AFileWithoutItsListIndexesGetsThemAtOpenWhileTheOtherFilesGoOn)
{
    db.CloseDataBase();
    const std::string records = CDataBaseOperation::DataFolder() + "/RecordItemEx.db";
    // The row count has to be large enough for the making to be still running at both checks
    // below; with a small file it could end before the first one.
    ASSERT_TRUE(oldfile::MakeOldRecordFile(records, 400000));
    auto missing = [&] {
        std::vector<std::string> out;
        for (const char* index : oldfile::kRecordIndexes)
            if (!oldfile::HasIndex(records, index)) out.push_back(index);
        return out;
    };

    // The diagnostic lines of the open and the making (standard error) go to a file.
    const std::string logFile = dir.Path() + "/stderr.txt";
    // Flushed before the switch, so that earlier output does not end up in the captured file.
    std::fflush(stderr);
    // Keeps the real standard error under another descriptor, from which it is put back below.
    const int saved = ::dup(2);
    const int file = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(::dup2(file, 2), 0);
    ::close(file);

    ASSERT_EQ(db.OpenDataBase(), 1);
    // The open does not wait for the indexes, and while they are made the store serves the other files.
    const bool makingAfterOpen = db.MakingIndexes(Table::TB_RECORDITEM);
    _stLogItem line{};
    line.dwLogType = LOG_RECORD_SEARCH;
    std::strcpy(line.szInfo, "while the indexes are made");
    const int logged = db.InsertLogItem(line, 0, 0);
    const bool makingAfterLog = db.MakingIndexes(Table::TB_RECORDITEM);
    // A write to the file itself waits for them, without failing.
    _stRecordItem r{};
    r.stCreateTime = {2024, 1, 2, 0, 8, 0, 0};
    r.stPersonItem.dwCustomizeID = 1;
    const int stored = db.InsertRecordItem("1_0", "", r, 1, 1);
    const bool makingAfterRecord = db.MakingIndexes(Table::TB_RECORDITEM);
    // The making must be over before standard error is put back, or its closing line would miss
    // the file.
    db.WaitForListIndexes();

    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(logFile);
    const std::string diagnostics((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    EXPECT_TRUE(makingAfterOpen);
    EXPECT_EQ(logged, 1);
    EXPECT_TRUE(makingAfterLog);
    EXPECT_EQ(stored, 1);
    EXPECT_FALSE(makingAfterRecord);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(missing().empty()) << missing().front();
    EXPECT_NE(diagnostics.find("RecordItemEx.db: its list indexes are missing; making them"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("RecordItemEx.db: list indexes made in "), std::string::npos) << diagnostics;
    // The 400000 rows of the old file plus the one pass inserted during the making: nothing was
    // lost or stored twice.
    EXPECT_EQ(RawValue(Table::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable"), "400001");

    // Opened again, nothing is left to make.
    db.CloseDataBase();
    ASSERT_EQ(db.OpenDataBase(), 1);
    EXPECT_FALSE(db.MakingIndexes(Table::TB_RECORDITEM));
}

// Count and two pages of each search, as (count, row ids).
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> RecordSearches(CDataBaseOperation& db)
{
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {{32, ""}, {33, "Person 12"}, {37, ""}};
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
    for (const Case& c : cases) {
        _stSearchCondition cond{};
        _stSearchConditionEx condEx{};
        std::strcpy(cond.szName, c.name);
        _stPageInfo count{};
        // Both names refer into the entry just added. They hold until the next emplace_back, which
        // comes only in the next round.
        auto& [total, ids] = out.emplace_back();
        if (db.QueryRecordItemCount(cond, condEx, c.kind, count) != 1) ADD_FAILURE() << "count of kind " << c.kind;
        // The count query returns its total in dwFirstRow.
        total = count.dwFirstRow;
        // Two pages of five rows, from row 0 and from row 5, so a case with enough matches
        // collects ten ids.
        for (uint32_t first : {0u, 5u}) {
            const _stPageInfo page{0, 0, first, 5};
            if (db.QueryRecordItems([&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&, const char*,
                                        const char*, int) { ids.push_back(r.dwID); },
                                    c.kind, cond, condEx, page) != 1)
                ADD_FAILURE() << "page of kind " << c.kind;
        }
    }
    return out;
}

// The making is stopped at a known point, a search runs against the file in that state, and its
// result is compared with the same search once the indexes exist. As the pause sets the timing,
// 20000 rows are enough here.
TEST_F(Schema, ASearchWhileTheIndexesAreMadeReadsTheFileAsItIsWithoutWaitingForThem)
{
    db.CloseDataBase();
    const std::string records = CDataBaseOperation::DataFolder() + "/RecordItemEx.db";
    ASSERT_TRUE(oldfile::MakeOldRecordFile(records, 20000));
    {  // a few abnormal temperatures for kind 37
        store::Db raw;
        ASSERT_EQ(raw.Open(records), 0);
        // Marks every seventh row, about 2857 of 20000, far more than the ten that two pages need.
        ASSERT_TRUE(raw.Exec("UPDATE RecordItemTable SET dwbAbnormal = 1 WHERE dwID % 7 = 0"));
    }
    // The making is held once the indexes are made and before they are committed.
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    db.SetIndexBuildPause([&](Table table) {
        // Other tables pass straight through. A promise can be set only once, so a second call of
        // set_value would throw.
        if (table != Table::TB_RECORDITEM) return;
        reached.set_value();
        released.wait();
    });
    ASSERT_EQ(db.OpenDataBase(), 1);
    // From here on the making is known to be held, so the search below cannot slip in before or
    // after it.
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    // The search runs on its own thread so that one that blocks shows up as a timeout instead of
    // hanging the test.
    auto during = std::async(std::launch::async, [&] { return RecordSearches(db); });
    const bool answered = during.wait_for(std::chrono::milliseconds(testwait::kBoundMs)) == std::future_status::ready;
    const bool stillMaking = db.MakingIndexes(Table::TB_RECORDITEM);
    // Must come before get(): a search that did wait for the indexes could not end while the
    // making is held, and the test would block for good. Whether the making is still going on is
    // read before this.
    release.set_value();
    const auto found = during.get();
    db.WaitForListIndexes();
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    db.SetIndexBuildPause(nullptr);

    EXPECT_TRUE(answered) << "the search waited for the indexes";
    EXPECT_TRUE(stillMaking);
    for (const char* index : oldfile::kRecordIndexes) EXPECT_TRUE(oldfile::HasIndex(records, index)) << index;
    // The same rows as the searches give with the indexes.
    const auto after = RecordSearches(db);
    EXPECT_EQ(found, after);
    for (const auto& [total, ids] : after) {
        // More than ten matches in each case guarantee two full pages, so the comparison above
        // does not pass on empty lists.
        EXPECT_GT(total, 10u);
        EXPECT_EQ(ids.size(), 10u);
    }
}

// An operator's first Search after a start (the whole pass-record list and the search's log line)
// finds its statements compiled by the open, as the second Search does.
TEST_F(Schema, TheOpenCompilesTheFirstSearchOfTheRecordList)
{
    db.CloseDataBase();
    // The old file lacks its indexes, so the first open makes them. Only the second open, with the
    // indexes in place, is measured.
    ASSERT_TRUE(oldfile::MakeOldRecordFile(CDataBaseOperation::DataFolder() + "/RecordItemEx.db", 200));
    ASSERT_EQ(db.OpenDataBase(), 1);
    db.WaitForListIndexes();
    db.CloseDataBase();
    ASSERT_EQ(db.OpenDataBase(), 1);  // a restart: the indexes are there
    const Table tables[] = {Table::TB_RECORDITEM, Table::TB_PERSONITEM, Table::TB_LOGITEM};
    std::vector<size_t> compiled;
    // Taken before any search, as the number that the open alone has compiled.
    for (Table t : tables) compiled.push_back(db.CompiledStatements(t));

    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    _stPageInfo count{};
    ASSERT_EQ(db.QueryRecordItemCount(cond, condEx, ST_RECORD_ALL, count), 1);
    EXPECT_GT(count.dwFirstRow, 0u);
    int rows = 0;
    ASSERT_EQ(db.QueryRecordItems([&](unsigned, const _stRecordItem&, const _stPersonExtraItem&, const char*,
                                      const char*, int) { ++rows; },
                                  ST_RECORD_ALL, cond, condEx, _stPageInfo{0, 0, 0, 5}),
              1);
    EXPECT_EQ(rows, 5);
    _stLogItem line{};
    ASSERT_EQ(db.InsertLogItem(line, 0, 0), 1);
    // An unchanged count means that the count, the page and the log line found their statements
    // ready; a statement compiled on demand would raise it.
    for (size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(db.CompiledStatements(tables[i]), compiled[i]) << CDataBaseOperation::TableName(tables[i]);
}

TEST(TimeNumbers, KnownValues)
{
    EXPECT_EQ(DayNO(2024, 3, 5), 90645u);
    // The minute number builds on the day number: 90645 * 1440 + 10 * 60 + 30 = 130529430.
    EXPECT_EQ(MinuteNO(2024, 3, 5, 10, 30), 130529430u);
    // The second number counts from a later start: less 37815 for 10:30:15 it leaves 10345 *
    // 86400, so 10345 days instead of 90645. With the larger day number it would not fit in 32
    // bits.
    EXPECT_EQ(SecondNO(2024, 3, 5, 10, 30, 15), 893845815u);
    // The fourth field, 2 here, is the day of the week and not the hour; the results must equal
    // those above, so it does not enter the numbers.
    _stDateTime t {2024, 3, 5, 2, 10, 30, 15};
    EXPECT_EQ(SecondNO(t), 893845815u);
    EXPECT_EQ(MinuteNO(t), 130529430u);
    // From 2044 on the number passes 2^31; it stays unsigned (and wraps only past 2^32).
    EXPECT_GT(SecondNO(2045, 1, 1, 0, 0, 0), 2147483648u);
    EXPECT_LT(SecondNO(2044, 1, 1, 0, 0, 0), SecondNO(2045, 1, 1, 0, 0, 0));
    // Monotonic in the date, though not a day count.
    EXPECT_LT(DayNO(2024, 1, 31), DayNO(2024, 2, 1));
    // The step over a year end must rise too, since lists and ranges rely on the order of these
    // numbers.
    EXPECT_LT(DayNO(2024, 12, 31), DayNO(2025, 1, 1));

    store::LocalTime lt;
    // Parsing accepts fields without leading zeros. One text form pads them to two digits, the
    // other writes them as they are.
    ASSERT_TRUE(store::ParseDateTime("2024-3-5 9:7:3", lt));
    EXPECT_EQ(store::DateTimeText(lt), "2024-03-05 09:07:03");
    EXPECT_EQ(store::LogTimeText(lt), "2024-3-5 9:7:3");
    EXPECT_FALSE(store::ParseDateTime("yesterday", lt));
}
