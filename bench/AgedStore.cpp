/*
 * Fills existing database files and picture folders with made-up rows and files in bulk, going
 * straight to SQLite. Values follow from the row index alone, so equal arguments give equal rows.
 * The fill functions for databases open a file, run an Insert in an inner block and then close the
 * file; the block's end commits the rows. No table is created here, so the schema must be in place
 * first. Failures that are checked end the process with exit code 1.
 */
#include "bench/AgedStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/win/ProgramFolder.h"
#include "store/BlobStore.h"
#include "store/DataBaseOperation.h"

namespace aged {

namespace {

// One prepared statement, stepped once per row inside one transaction.
class Insert {
public:
    // BEGIN comes first so that all rows share one transaction; otherwise SQLite would commit
    // after each row, which is far slower. The connection must not be inside a transaction
    // already, as a nested BEGIN fails and ends the run.
    Insert(sqlite3* h, const char* sql) : h_(h)
    {
        Exec(h_, "BEGIN");
        if (sqlite3_prepare_v2(h_, sql, -1, &st_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "fixture cannot prepare: %s\n", sqlite3_errmsg(h_));
            std::exit(1);
        }
    }
    // The statement is finalized before COMMIT, and both need an open connection, so an Insert
    // must go out of scope before its handle is closed.
    ~Insert()
    {
        sqlite3_finalize(st_);
        Exec(h_, "COMMIT");
    }
    Insert& Int(int i, int64_t v)
    {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Insert& Text(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on the
        // caller's temporary string.
        sqlite3_bind_text(st_, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    void Step()
    {
        if (sqlite3_step(st_) != SQLITE_DONE) {
            std::fprintf(stderr, "fixture insert failed: %s\n", sqlite3_errmsg(h_));
            std::exit(1);
        }
        // Reset readies the statement for the next row but keeps its bindings: a parameter not
        // bound again repeats its last value.
        sqlite3_reset(st_);
    }

private:
    sqlite3* h_;
    sqlite3_stmt* st_ = nullptr;
};

std::string DataFile(const std::string& programFolder, const char* name)
{
    return programFolder + "/Data/data/" + name;
}

// The fixture's time of row i as the store writes date texts.
std::string FixtureTimeText(int i)
{
    // Row 1 is 00:00:07 on the first day; row 12343 is 86401 seconds on, so 2024-01-02 00:00:01.
    // gmtime_r keeps the machine's time zone out of the text.
    const time_t t = time_t(1704067200) + time_t(i) * 7;  // 2024-01-01 00:00:00, as FixtureTime counts
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

}  // namespace

// The caller owns the handle and closes it. A missing file is no error here, since sqlite3_open
// creates one; the first statement on an absent table then ends the run.
sqlite3* OpenRaw(const std::string& path)
{
    sqlite3* h = nullptr;
    if (sqlite3_open(path.c_str(), &h) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    return h;
}

void Exec(sqlite3* h, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
        std::exit(1);
    }
}

// Uses the same start and the same 7-second step as FixtureTimeText, so a row's number and its
// text name one moment.
int64_t FixtureTime(int i) { return int64_t(SecondNO(2024, 1, 1, 0, 0, 0)) + int64_t(i) * 7; }

void FillRecords(sqlite3* h, int n, int persons)
{
    Insert ins(h,
               "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, dwVerfyType, "
               "dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, szGroupInfo, dwCustomizeID, "
               "dwbExistPic, birthdayNO) VALUES(?1, ?2, '2024-03-01 00:00:00', ?3, ?4, ?5, '1_0', '', '', '', "
               "'', ?6, 1, 65701)");
    for (int i = 0; i < n; ++i) {
        // Every 97th row gets a number above persons, the others cycle through 1 to persons. With
        // persons = 500, row 1 gives 2, row 500 gives 1, row 0 gives 501 and row 97 gives 598.
        // persons must be at least 1, as it is a divisor.
        const int person = i % 97 == 0 ? persons + 1 + i % 100 : i % persons + 1;
        ins.Text(1, "Person " + std::to_string(person))
            .Int(2, 1 + i % 8)
            .Int(3, FixtureTime(i))
            .Int(4, 1 + i % 4)
            .Int(5, i % 10 == 0 ? 1 : 0)
            .Int(6, person)
            .Step();
    }
}

void FillPersons(const std::string& programFolder, int n, int departments)
{
    sqlite3* groups = OpenRaw(DataFile(programFolder, "GroupItemEx.db"));
    {
        // The inner block ends the Insert before sqlite3_close, which would refuse to close while
        // a statement is still open.
        Insert ins(groups, "INSERT INTO GroupItemTable(szGroupInfo, dwCount) VALUES(?1, ?2)");
        // The remainder goes to the first departments: 10 persons in 3 departments count 4, 3 and
        // 3. This matches the round-robin in add, which puts 1, 4, 7 and 10 in Dept-1. Rows marked
        // deleted are not counted.
        for (int d = 1; d <= departments; ++d)
            ins.Text(1, "Dept-" + std::to_string(d)).Int(2, n / departments + (d <= n % departments)).Step();
    }
    sqlite3_close(groups);

    sqlite3* h = OpenRaw(DataFile(programFolder, "PersonItemEx.db"));
    {
        Insert ins(h,
                   "INSERT INTO PersonItemTable(szName, szIDCard, stBirthday, birthdayNO, szTelNum1, szNative, "
                   "szAddress, szNotes, dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, "
                   "szPicPath, szDevPath, szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay, dwbDelete) "
                   "VALUES(?1, '110101199001010011', '1990-01-01', 65701, '13800000000', 'Somewhere', "
                   "'1 Main Street', ?4, ?2, '2019-01-01 00:00:00', '2019-01-01 00:00:00', "
                   "'2024-01-01 08:00:00', '2024-01-01 08:00:00', '1_0', '', '', ?4, '', '2024-01-01', ?3)");
        auto add = [&](int id, int deleted) {
            ins.Text(1, "Person " + std::to_string(id))
                .Int(2, id)
                .Int(3, deleted)
                .Text(4, "Dept-" + std::to_string(1 + (id - 1) % departments))
                .Step();
        };
        // With n = 120, persons 50 and 100 first get a row marked deleted and then a live one like
        // everybody else, so those numbers occur twice.
        for (int id = 50; id <= n; id += 50) add(id, 1);
        for (int id = 1; id <= n; ++id) add(id, 0);
    }
    sqlite3_close(h);
}

void FillSnapshots(const std::string& programFolder, int n)
{
    sqlite3* h = OpenRaw(DataFile(programFolder, "SnapItemEx.db"));
    {
        Insert ins(h,
                   "INSERT INTO SnapItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageType, dwImageSize, "
                   "FacePictureType, szPicPath, dwChn, dwbAbnormal, dwbFahrenheit) "
                   "VALUES(?1, ?2, ?3, 0, 30720, 0, '1_0', 0, 0, 0)");
        // Parameters 2 and 3 come from the same i, so the date text and createTimeNO agree;
        // devices cycle through 1 to 8.
        for (int i = 0; i < n; ++i) ins.Int(1, 1 + i % 8).Text(2, FixtureTimeText(i)).Int(3, FixtureTime(i)).Step();
    }
    sqlite3_close(h);
}

void FillPunches(const std::string& attendanceFile, int n, int persons)
{
    sqlite3* h = OpenRaw(attendanceFile);
    {
        Insert ins(h, "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES(?1, ?2)");
        // USERID is bound as text. With persons = 3 the punches go to "1", "2", "3" and then "1"
        // again.
        for (int i = 0; i < n; ++i) ins.Text(1, std::to_string(i % persons + 1)).Text(2, FixtureTimeText(i)).Step();
    }
    sqlite3_close(h);
}

void FillPictureFiles(int kind, int files)
{
    const std::string dir = blob::Folder(kind);
    // The folder must exist before the loop, as O_CREAT makes the file but not its directory.
    plat::MakeDirs(dir);
    for (int n = 1; n <= files; ++n) {
        const std::string path = dir + "/pic_" + std::to_string(n) + ".data";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        // ftruncate sets the length without writing data, so large files are made quickly. With
        // files = 3, the first two end 1000 bytes short of kFileLimit and the last is half of it.
        if (fd < 0 || ::ftruncate(fd, n < files ? blob::kFileLimit - 1000 : blob::kFileLimit / 2) != 0) std::exit(1);
        ::close(fd);
    }
}

}  // namespace aged
