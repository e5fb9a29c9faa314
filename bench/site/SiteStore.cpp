/*
 * Fills a new program folder with a synthetic site whose rows agree with each other across several
 * SQLite files. The work goes in two phases: departments, persons, today's counters and the
 * attendance data go in through the two database singletons while these are open, then both are
 * closed and pass records and snapshots are written through raw handles. A zero-based index k ties
 * the tables together: the same k gives a person's number, name, id card and department wherever
 * it appears, so a formula changed in one place must be changed in the others. The department ids
 * stored first are handed on to the later steps. Steps of the first phase report failure through a
 * false result and a reason, while the raw fillers end the process.
 */
#include "bench/site/SiteStore.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttDate.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "bench/AgedStore.h"
#include "bench/FacePicture.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

namespace site {

namespace {

// Both shorthands return the shared instance that Build opens and closes, so the helpers that use
// them must run between those two points.
CDataBaseOperation* Store() { return CDataBaseOperation::GetInstance(); }
CVXAttendanceDB* Attendance() { return CVXAttendanceDB::GetInstance(); }

// N is deduced from the array, so this takes real char arrays and not pointers. Text longer than N
// - 1 characters is cut, and the field is terminated either way.
template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// Persons, records and attendance departments carry this text as well as the department table, so
// it has to be built here for all of them. Department 7 gives "Dept-0007".
std::string DepartmentName(int d)
{
    char name[32];
    std::snprintf(name, sizeof name, "Dept-%04d", d);
    return name;
}

// The department (1-based) of staff member k (0-based): in turn.
int DepartmentOf(int k, const Size& size) { return 1 + k % size.departments; }

// Departments in the platform's database (one transaction), their numbers in order.
bool AddDepartments(const Size& size, std::vector<unsigned>& ids, std::string& why)
{
    std::vector<std::string> names;
    for (int d = 1; d <= size.departments; ++d) names.push_back(DepartmentName(d));
    // Sized before the steps are made, because each step keeps a reference to ids and writes into
    // its own element when RunGrouped runs it. The index i is captured by value, as it changes
    // while the steps are being collected.
    ids.assign(names.size(), 0);
    std::vector<CDataBaseOperation::GroupStep> steps;
    for (size_t i = 0; i < names.size(); ++i)
        steps.push_back([&, i] { return Store()->InsertGroupItem(names[i].c_str(), 0, ids[i]); });
    std::vector<int> results;
    std::string error;
    if (Store()->RunGrouped(CDataBaseOperation::TB_GROUPITEM, steps, results, error) != 1) {
        why = "the departments were not stored: " + error;
        return false;
    }
    return true;
}

// Fields without a parameter stay zero through the value initialization, so a call with a date
// alone means midnight.
_stDateTime DateTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    _stDateTime t{};
    t.wYear = uint16_t(year);
    t.byMonth = uint8_t(month);
    t.byDay = uint8_t(day);
    t.byHour = uint8_t(hour);
    t.byMinute = uint8_t(minute);
    return t;
}

// Persons as the editor fills them: staff k (customize id k + 1) in her department, visitors after
// them with a validity window that has not ended and a host.
bool AddPersons(const Size& size, const std::vector<unsigned>& departments, const std::string& picture,
                std::string& why)
{
    // Persons are handed over in batches so that one batch of filled structures is in memory at a
    // time; 100000 persons make 50 calls.
    constexpr int kGroup = 2000;
    for (int first = 0; first < size.persons; first += kGroup) {
        std::vector<CDataBaseOperation::PersonInsert> group;
        for (int k = first; k < std::min(size.persons, first + kGroup); ++k) {
            // The reference points into the vector and holds until the next emplace_back, which
            // may move the elements, so it is used within this round alone.
            CDataBaseOperation::PersonInsert& in = group.emplace_back();
            _stPersonItem& p = in.person;
            _stPersonExtraItem& x = in.extra;
            in.picRef = picture;
            const bool staff = k < size.staff;
            p.dwCustomizeID = unsigned(k + 1);
            Put(p.szName, (staff ? "Person " : "Visitor ") + std::to_string(k + 1));
            p.dwGender = k % 2;
            char idCard[32];
            // Ten fixed digits and eight padded ones make 18 characters, different for each k.
            // FillRecords builds the same text so that a record matches its person.
            std::snprintf(idCard, sizeof idCard, "1101011990%08d", k + 1);
            Put(p.szIDCard, idCard);
            // Days stop at 28 so that the date exists in any month. For k = 59 this gives year
            // 1979, month 12, day 4.
            p.stBirthday = {uint16_t(1960 + k % 40), uint8_t(1 + k % 12), uint8_t(1 + k % 28)};
            Put(p.szTelNum1, "138" + std::to_string(10000000 + k));
            Put(p.szNative, "Somewhere");
            Put(p.szAddress, std::to_string(1 + k % 500) + " Main Street");
            p.dwMjCardFrom = 0;
            p.dwMjCardNo = unsigned(100000 + k);
            x.dwMjCardNoBase = 10;
            x.stBoardingDay = {2024, uint8_t(1 + k % 12), uint8_t(1 + k % 28)};
            if (staff) {
                const std::string department = DepartmentName(DepartmentOf(k, size));
                Put(p.szNotes, department);
                Put(x.szGroupInfo, department);
                (void)departments;
            } else {
                p.bUserValidList = 1;
                p.ValidBeginTime = DateTime(2024, 1, 1);
                p.ValidEndTime = DateTime(2099, 12, 31, 23, 59);
                // The host is picked from the staff in turn: with 50000 staff, k = 50000 gets
                // "Person 1". The max keeps the remainder defined when there is no staff.
                Put(x.szOwnerName, "Person " + std::to_string(1 + k % std::max(1, size.staff)));
            }
        }
        std::vector<int> results;
        if (Store()->InsertPersonItems(group, results) != 1) {
            why = "a group of persons was not stored";
            return false;
        }
        // The call's own result doesn't stand for the single rows, so each is checked too. first +
        // i + 1 is the customize id: in the second batch, i = 4 is person 2005.
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i] != 1) {
                why = "person " + std::to_string(first + i + 1) + " was refused";
                return false;
            }
    }
    // The department page's counts, as the saves keep them.
    for (size_t d = 0; d < departments.size(); ++d) {
        // This must give the same split as DepartmentOf. With 10 staff in 3 departments, k = 0, 3,
        // 6 and 9 fall into the first, so it counts 3 + 1 = 4 and the other two count 3 each.
        const int staff = size.staff / size.departments + (int(d) < size.staff % size.departments ? 1 : 0);
        _stGroupItem g{};
        g.dwID = departments[d];
        Put(g.szGroupInfo, DepartmentName(int(d) + 1));
        g.dwCount = unsigned(staff);
        if (Store()->UpdateGroupItemCount(g) != 1) {
            why = "a department's count was not stored";
            return false;
        }
    }
    return true;
}

// Today's home-page statistics of a busy day: every person came in once and is counted "personnel as
// a unit" in her class and in the departments' (FPVtInfoTable), with today's counters.
bool CountToday(const Size& size, std::string& why)
{
    std::vector<CDataBaseOperation::GroupStep> steps;
    for (int k = 0; k < size.persons; ++k) {
        const unsigned id = unsigned(k + 1);
        const int type = k < size.staff ? 1 : 2;
        // Each person yields two steps, one under her class (1 staff, 2 visitor) and one under 3.
        // The values are captured by copy because the steps run after this loop has ended.
        steps.push_back([id, type] { return Store()->InsertFPVtInfo(type, id); });
        steps.push_back([id] { return Store()->InsertFPVtInfo(3, id); });
    }
    std::vector<int> results;
    std::string error;
    if (Store()->RunGrouped(CDataBaseOperation::TB_FPVTINFO, steps, results, error) != 1) {
        why = "the counted ids were not stored: " + error;
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const unsigned staff = unsigned(size.staff), visitors = unsigned(size.persons - size.staff);
    if (Store()->SaveFPUpdate({0, 0, 0, 1, 1, 1}) != 1 ||
        Store()->SaveFPStaInfo({staff, staff, 0, visitors, visitors, 0},
                               DateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) != 1) {
        why = "the home page's counters were not stored";
        return false;
    }
    return true;
}

// Pass records as terminals leave them: one every 7 seconds, the newest a day ago, nine of ten by staff
// members in turn and one by a visitor, at eight terminals with four door modes, each with its own
// time and the face picture "1_0".
void FillRecords(sqlite3* h, const Size& size)
{
    constexpr int kEvery = 7;
    const int visitors = size.persons - size.staff;
    aged::Exec(h, "BEGIN");
    sqlite3_stmt* st = nullptr;
    // One statement serves all rows. What is the same in each row is written into the SQL, and the
    // nine parameters are bound anew in each round, so nothing carries over from the row before.
    sqlite3_prepare_v2(h,
                       "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, dwVerfyType, "
                       "dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, szGroupInfo, dwCustomizeID, "
                       "dwbExistPic, birthdayNO) VALUES(?1, ?2, ?3, ?4, ?5, ?6, '1_0', '', ?7, '', ?8, ?9, 1, 65701)",
                       -1, &st, nullptr);
    const std::time_t newest = std::time(nullptr) - 86400;
    for (int i = 0; i < size.records; ++i) {
        // The last row gets the newest time and the first the oldest, so rows are inserted in time
        // order. A million records reach back 999999 * 7 seconds, about 81 days.
        const std::time_t t = newest - std::time_t(size.records - 1 - i) * kEvery;
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        // With no visitors each row goes to staff, and with no staff each goes to a visitor;
        // otherwise the rows with i divisible by 10 are the visitors'.
        const bool staff = size.staff > 0 && (visitors == 0 || i % 10 != 0);
        // i - i / 10 leaves out the visitors' rows, so staff follow each other without a gap: i =
        // 9 gives 9, i = 10 is a visitor's and i = 11 gives 10. Visitors advance by one every ten
        // rows and start behind the staff: with 50000 staff, i = 20 gives k = 50002.
        const int k = staff ? (i - i / 10) % size.staff : size.staff + (i / 10) % visitors;
        const std::string name = (staff ? "Person " : "Visitor ") + std::to_string(k + 1);
        char idCard[32];
        std::snprintf(idCard, sizeof idCard, "1101011990%08d", k + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text. The department name further down needs
        // this, since its temporary string is gone before the step runs.
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, 1 + i % 8);
        sqlite3_bind_text(st, 3, text, -1, SQLITE_TRANSIENT);
        // Taken from the same broken-down local time as the text column, so the two always name
        // the same second.
        sqlite3_bind_int64(st, 4, SecondNO(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
        // As 4 divides 8, a terminal keeps one mode throughout: terminal 3 always has mode 3, and
        // so does terminal 7.
        sqlite3_bind_int(st, 5, 1 + i % 4);
        // Staff are 0 and visitors 1 here, unlike the 1 and 2 that CountToday passes.
        sqlite3_bind_int(st, 6, staff ? 0 : 1);
        sqlite3_bind_text(st, 7, idCard, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, staff ? DepartmentName(DepartmentOf(k, size)).c_str() : "", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 9, k + 1);
        if (sqlite3_step(st) != SQLITE_DONE) {
            // A refused row ends the process before the COMMIT, so none of this transaction's rows
            // are kept.
            std::fprintf(stderr, "a record was not stored: %s\n", sqlite3_errmsg(h));
            std::exit(1);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    aged::Exec(h, "COMMIT");
}

// Snapshots of eight terminals, all of today (so that the snapshot page's first search, over today,
// finds every one), spread from midnight to now, each with the face picture "1_0".
void FillSnapshots(sqlite3* h, const Size& size)
{
    aged::Exec(h, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO SnapItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageType, dwImageSize, "
                       "FacePictureType, szPicPath, dwChn, dwbAbnormal, dwbFahrenheit) "
                       "VALUES(?1, ?2, ?3, 0, 30720, 0, '1_0', 0, ?4, 0)",
                       -1, &st, nullptr);
    const std::time_t now = std::time(nullptr);
    std::tm midnight{};
    localtime_r(&now, &midnight);
    // Seconds since local midnight. It is a long long because the product with i below can pass 32
    // bits: 86399 * 100000 is over eight billion.
    const long long since = midnight.tm_hour * 3600 + midnight.tm_min * 60 + midnight.tm_sec;
    for (int i = 0; i < size.snapshots; ++i) {
        // The first row falls on midnight and later ones approach now. At 10:00 since is 36000, so
        // of 100000 rows number 50000 lies 18000 seconds back, at 05:00. The division rounds down,
        // so several rows can share a second.
        const std::time_t t = now - std::time_t(since - since * i / std::max(1, size.snapshots));
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        sqlite3_bind_int(st, 1, 1 + i % 8);
        sqlite3_bind_text(st, 2, text, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, SecondNO(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
        // One snapshot in fifty is marked abnormal, 2000 of 100000.
        sqlite3_bind_int(st, 4, i % 50 == 0 ? 1 : 0);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "a snapshot was not stored: %s\n", sqlite3_errmsg(h));
            std::exit(1);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    aged::Exec(h, "COMMIT");
}

// Local midnight of the current day, which lets callers move by whole days in steps of 86400.
AttTime Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return MakeAttTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// One leave, one overtime, one replenishment (a punch and its row) and one temporary schedule of user u,
// as the pages' editors store them: the leave, the replenishment and the temporary day on one of the
// range's last 15 days (in turn), the overtime on its last day after 23:00 (clear of a batch overtime
// over the range, which ends at 23:00).
int AddUserRecords(const _stAttUser& u, int k, AttTime last, const std::string& period)
{
    // k % 15 spreads the users over the days: k = 0 and k = 15 get the last day, k = 16 the day
    // before it.
    const std::string day = FormatAttDate(last - 86400LL * (k % 15)), lastDay = FormatAttDate(last);
    _stAttUserSpeday leave{"", u.UID, day + " 09:00:00", day + " 12:00:00", "2", "Errand"};
    _stAttUserOvertime overtime;
    overtime.USERUID = u.UID;
    overtime.STARTTIME = lastDay + " 23:10:00";
    overtime.ENDTIME = lastDay + " 23:50:00";
    overtime.YUANYING = "Stock count";
    // The five sleep ranges are all filled alike and end at 23:00, before the overtime starts at
    // 23:10, so they take nothing from it.
    for (int i = 0; i < 5; ++i) {
        overtime.SLEEPTIME_START[i] = "00:00:00";
        overtime.SLEEPTIME_END[i] = "23:00:00";
    }
    // The punch goes by USERID, while the leave, the overtime and the temporary schedule go by
    // UID. Its time lies just after the leave's end at 12:00.
    _stAttPunch punch{0, u.USERID, day + " 12:05:00"};
    _stAttCheckExact exact{0, FormatAttDateTime(last), "Forgot to punch", 1};
    int failures = Attendance()->InsertUserSpeday(leave) != SQLITE_OK;
    failures += Attendance()->InsertUserOvertime(overtime) != SQLITE_OK;
    failures += Attendance()->InsertCheckExact(exact, punch) != SQLITE_OK;
    failures += Attendance()->InsertUserTempSchedules({{u.UID, day, period}}) != SQLITE_OK;
    return failures;
}

// The attendance side: two periods, a week schedule over the month as every department's default,
// the departments under the platform's numbers, one user for each staff member assigned to the
// schedule for the month with her records (AddUserRecords), and her punches on each working day
// (four a day).
bool AddAttendance(const Size& size, const std::vector<unsigned>& departments, Made& made, std::string& why)
{
    // The range ends yesterday and includes both ends, so it holds size.days days: on 31 May with
    // 30 days it runs from 1 May to 30 May.
    const AttTime first = Today() - 86400LL * size.days, last = Today() - 86400LL;
    made.firstDay = FormatAttDate(first);
    made.lastDay = FormatAttDate(last);
    AttComputeFixture f;
    sqlite3* db = Attendance()->Connection();
    {
        // The block ends this transaction before the one for the punches is made on the same
        // connection.
        att::Transaction tx(db);
        const std::string am = f.Period("Morning", "08:00:00", "12:00:00", "07:00:00", "08:30:00", "11:30:00",
                                        "12:30:00", 240);
        const std::string pm = f.Period("Afternoon", "13:00:00", "17:00:00", "12:31:00", "13:30:00", "16:30:00",
                                        "18:00:00", 240);
        const std::string week =
            f.Schedule(made.firstDay.c_str(), made.lastDay.c_str(), {am, pm}, {1, 2, 3, 4, 5});
        // Departments and their default schedule are stored even when size.users is false; the
        // loop after this one then makes no users.
        for (size_t d = 0; d < departments.size(); ++d) {
            _stAttDepartment dept{"", std::to_string(departments[d]), DepartmentName(int(d) + 1), week};
            if (Attendance()->InsertDepartment(dept) != SQLITE_OK) ++f.failures;
        }
        for (int k = 0; k < (size.users ? size.staff : 0); ++k) {
            // The user number is the person's customize id as text, and the punches below are
            // stored under the same text. DepartmentOf counts from 1, hence the - 1 for the index
            // into departments.
            _stAttUser u{"", std::to_string(k + 1), "Person " + std::to_string(k + 1),
                         std::to_string(departments[size_t(DepartmentOf(k, size) - 1)]), 0, ""};
            if (Attendance()->InsertUserInfo(u) != SQLITE_OK) ++f.failures;
            f.Assign(u.UID, week, made.firstDay.c_str(), made.lastDay.c_str());
            f.failures += AddUserRecords(u, k, last, pm);
        }
        // Failures of all the calls above are gathered in one count and tested before the commit,
        // so a single failed insert keeps the whole block from being committed.
        if (f.failures != 0 || att::Commit(tx) != SQLITE_OK) {
            why = "the attendance users were not stored";
            return false;
        }
    }
    att::Transaction tx(db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES(?1, ?2)", -1, &st, nullptr) !=
        SQLITE_OK) {
        why = sqlite3_errmsg(db);
        return false;
    }
    bool ok = true;
    for (AttTime day = first; day <= last && ok && size.users; day += 86400) {
        const int weekday = SplitAttTime(day).weekday;
        // Leaves weekdays 1 to 5, the same days the week schedule was given; the two must change
        // together.
        if (weekday == 0 || weekday == 6) continue;
        for (int k = 0; k < size.staff && ok; ++k) {
            const std::string user = std::to_string(k + 1);
            // Each user has a fixed offset of 0 to 8 minutes. For k = 8 the punches are 07:58,
            // 12:08, 12:58 and 17:08, so arrivals stay ahead of the 08:00 and 13:00 starts and
            // departures don't come before the ends at 12:00 and 17:00.
            const int jitter = k % 9;
            for (int at : {7 * 3600 + 50 * 60, 12 * 3600, 12 * 3600 + 50 * 60, 17 * 3600}) {
                const std::string time = FormatAttDateTime(day + at + 60 * jitter);
                sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, time.c_str(), -1, SQLITE_TRANSIENT);
                ok = sqlite3_step(st) == SQLITE_DONE;
                sqlite3_reset(st);
                ++made.punches;
            }
        }
    }
    // Finalized on failure too, since SQLite won't fully close a connection that still has a
    // statement, and Build closes this one next.
    sqlite3_finalize(st);
    if (!ok || att::Commit(tx) != SQLITE_OK) {
        why = std::string("the punches were not stored: ") + sqlite3_errmsg(db);
        return false;
    }
    // Set after both commits, so the date range in memory and the saved one cover exactly the days
    // that were filled.
    g_AttStartDate = first;
    g_AttEndDate = last;
    SaveAttDateRange(first, last);
    return true;
}

}  // namespace

bool Build(const std::string& programFolder, const Size& size, Made& made, std::string& why)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::error_code ec;
    // Tested before anything is opened, so rows are not added to a site that already exists. The
    // overload with an error code returns false on an error instead of throwing.
    if (std::filesystem::exists(programFolder + "/Data", ec)) {
        why = programFolder + "/Data exists already";
        return false;
    }
    // DepartmentOf and the head counts divide by the number of departments, and the number of
    // visitors is persons minus staff, which must not go below zero.
    if (size.staff > size.persons || size.departments < 1) {
        why = "the staff must be among the persons, in one department at least";
        return false;
    }
    // Has to come before the opening, as OpenDataBase takes no path.
    plat::SetProgramFolder(programFolder);
    if (Store()->OpenDataBase() != 1) {
        why = "the platform database could not be made";
        return false;
    }
    const std::string attendanceFile = CDataBaseOperation::DataFolder() + "/vxattendance.db";
    if (Attendance()->Open(attendanceFile.c_str()) != 0) {
        why = "the attendance database could not be made";
        return false;
    }
    // One face picture in each picture folder: the first record of a new folder ("1_0"), which the
    // rows of records and snapshots name.
    const std::string face = bench::FacePicture(30 * 1024);
    char refs[3][32] = {};
    for (int kind : {0, 1, 2})
        if (CRedundance::AppendPicture(face.data(), refs[kind], kind, int(face.size())) != 1) {
            why = "a picture could not be stored";
            return false;
        }
    // The SQL for records and snapshots has "1_0" written into it, so kinds 1 and 2 must have
    // received exactly that reference. Kind 0 is passed on to AddPersons as returned and needs no
    // such test.
    if (std::strcmp(refs[1], "1_0") != 0 || std::strcmp(refs[2], "1_0") != 0) {
        why = "the picture folders were not empty";
        return false;
    }
    std::vector<unsigned> departments;
    // The chain stops at the first failing step, whose reason stays in why. AddDepartments must
    // come first because it fills the ids the later steps index.
    const bool filled = AddDepartments(size, departments, why) && AddPersons(size, departments, refs[0], why) &&
                        CountToday(size, why) && AddAttendance(size, departments, made, why);
    // Both are closed after a failure as well as after success, and before the raw handles below
    // open files in the same data folder.
    Attendance()->Close();
    Store()->CloseDataBase();
    if (!filled) return false;

    const std::string data = CDataBaseOperation::DataFolder() + "/";
    sqlite3* h = aged::OpenRaw(data + "RecordItemEx.db");
    FillRecords(h, size);
    sqlite3_close(h);
    h = aged::OpenRaw(data + "SnapItemEx.db");
    FillSnapshots(h, size);
    sqlite3_close(h);
    // Reached on success alone; after a failure seconds keeps the value it came with, though the
    // dates and the punch count may already be filled in.
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

}  // namespace site
