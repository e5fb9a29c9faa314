#pragma once
// CVXAttendanceDB: the one access object of the attendance database (vxattendance.db).
//
// Threads: every thread that calls a statement method gets its own SQLite connection to the open
// file (WAL journal, synchronous=NORMAL, a busy timeout), opened on first use and closed when the
// thread ends or at Close. So a terminal callback inserting a punch never runs inside another
// thread's transaction, and a long computation never holds a punch back for long. Nothing mutable
// is shared between callers: the error text of a failed statement is kept per thread
// (GetLastErrorText), row callbacks and cancel tokens are arguments of each query.
//
// Results: the SQLite code (0 success, 4 = SQLITE_ABORT when the query's cancel token ended it,
// another code on failure) unless a method says otherwise. Texts in records are in the ANSI code
// page (CP936); the database holds UTF-8. Every value is bound as a parameter.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "store/AsRead.h"
#include "attendance/db/AttReportTexts.h"
#include "platform/win/Workers.h"
#include "store/FileProblem.h"

namespace att {
struct GroupFailures;
}

struct AttUserList;

class CVXAttendanceDB {
public:
    static CVXAttendanceDB* GetInstance();
    // Closes the database; the object itself lives until the program ends.
    static void DestroyInstance();

    // Opens the database at path (the file system's bytes), creating its folder (0700) and a
    // missing file (0600). A missing or empty file receives the schema (SchemaWritten); an empty one in
    // a folder whose other files hold data lost its rows (store::FoundEmptied) and is named by
    // MadeAnew. An existing file must be an SQLite database holding every attendance table; missing
    // views and indexes are added to it. Results: 0; the SQLite code when the file cannot be opened,
    // read or written (SQLITE_READONLY for a file, or its folder, this user may not write: named with
    // the system's reason in the error text); -1 when the file is not a database (damaged: SQLite's
    // words in the error text); -2 when tables are missing (named in the error text); -3 when its
    // place holds something else than a regular file (a folder, a device, a symbolic link, which is
    // never followed: said in the error text). A refused file is never written to, and the object
    // stays closed. Every failure also writes a system-log line, unless `refusal` is Unlogged (a tool
    // that refuses leaves every file as it was).
    enum class Refusal { Logged, Unlogged };
    int Open(const char* path, Refusal refusal = Refusal::Logged);
    // The problem an Open's result is for the start-up messages and the tools: -1 and -2 damaged, -3
    // NotAFile (a file of its own must take its place), else as the file system shows it.
    static store::FileProblem ProblemOf(const std::string& path, int rc);
    // Starts Open's work on a thread of its own and returns once that thread holds the database's
    // lock, so every call made meanwhile waits for it. The next Open of the same path waits for it
    // and returns its result (with its error text) on the caller's thread, where the reload hook
    // runs. Without a thread nothing is begun and Open does all the work.
    void BeginOpen(const char* path);
    // Closes every thread's connection, an open begun at the start waited for first (one parked in
    // exit() is let go). Safe to call when nothing is open, and twice.
    void Close();
    bool IsOpen() const;
    std::string GetPath() const;
    // The last Open found its file empty in a folder that holds data and made it anew.
    bool MadeAnew() const;
    // The last Open wrote the schema into its file: the file was missing or empty, and whatever an
    // earlier one of that name held is not in it.
    bool SchemaWritten() const;

    // This thread's connection, opened on first use; nullptr (and SQLITE_MISUSE from statements)
    // when the database is not open.
    sqlite3* Connection();

    // The error text of the last statement that failed on this thread, or a text set by a method.
    static const char* GetLastErrorText();
    static void SetLastErrorText(const char* text);

    // Text conversions between the ANSI code page and UTF-8 (whole texts, no length limit).
    static std::string AnsiToUtf8(const char* ansi);
    static std::string Utf8ToAnsi(const char* utf8);

    // Status texts written into the reports. The key may be given in UTF-8 or ANSI; the answer is
    // the ANSI text, "" for an unknown key.
    std::string GetStatusText(const char* key) const;

    // ---- Departments and users ----
    // Inserts write a new UID (and for users the initials) into the record first.
    int InsertDepartment(_stAttDepartment& dept);
    // The department numbers the database holds: a department's DEPTID, or a user's DEFAULTDEPTID
    // (a user outlives its department). held: whether it holds this one; highest: the largest (0
    // when none).
    int IsDepartmentNumberHeld(const std::string& deptId, bool& held);
    int HighestDepartmentNumber(int64_t& highest);
    // The largest user number the database holds (0 when none): a user's USERID, or a punch's (a
    // punch outlives the platform's person, also one who never was a user).
    int HighestUserNumber(int64_t& highest);
    // Whether the database holds this user number (USERID, the number's decimal text) as a user's
    // (user) and as a punch's (punched).
    int IsUserNumberHeld(const std::string& userId, bool& user, bool& punched);
    int UpdateDepartment(const _stAttDepartment& dept);
    // The department with that UID as stored now and its stamp, and the edit of its default schedule
    // as it was read (shown: as its editor was given it), as store::ReadAsRead and store::WriteAsRead
    // answer: only DefaultSchUID is written.
    store::AsReadAnswer ReadDepartment(const std::string& uid, _stAttDepartment& out, std::string& stamp);
    store::AsReadAnswer WriteDepartmentSchedule(const _stAttDepartment& edited, const _stAttDepartment& shown,
                                                const std::string& asRead);
    // Deletes the department row and its users' overtime, leave, replenishments and punches, in one
    // transaction; the users stay. Returns the real SQLite code.
    int DeleteDepartment(const _stAttDepartment& dept);
    // sortColumn > 0 orders by that column (1-based), ascending when asc.
    int ListDepartments(int sortColumn, bool asc, const AttRowCallback<_stAttDepartment>& cb, AttCancel* cancel = nullptr);
    int InsertUserInfo(_stAttUser& user);
    // A new user with her schedule assignment (scheduleUid, empty for none, from 2019-01-02 to
    // 2099-12-30), in one commit; an assignment the table refuses leaves her without one.
    int InsertUserAndRun(_stAttUser& user, const std::string& scheduleUid);
    int UpdateUserInfo(_stAttUser& user);
    // Removes the user's replenishments, punches, assignment, leave, temporary schedules, overtime
    // and the user row in one transaction. -1 for an unknown UID (nothing changed).
    int DeleteUserInfo(const char* userUid);
    // Users of view_USERINFO ordered by NAME: of one department (empty: all), filtered by a prefix of
    // PINYINSHOU (mode 0), USERID (1) or NAME (2); other modes do not filter. The text is literal
    // ('%' and '_' match themselves).
    int QueryUserInfos(const char* deptUid, int mode, const char* text, const AttRowCallback<_stAttUserView>& cb,
                       AttCancel* cancel = nullptr);
    // One step of a mend of departments and users, by number: what a change of both databases that
    // ended between its two commits still owes this one (the platform says which steps).
    struct MendStep {
        enum Kind {
            AddDepartment,     // number, name: added unless a department has the number
            FollowUser,        // number, name, departmentId: added (with her department's default
                               // schedule) unless a user has the number, else every user of the
                               // number takes the name and department, not on leave
            DeleteUser,        // number: every user of it goes, with her attendance rows
            DeleteDepartment,  // number: every department of it goes, with its users' attendance rows
        };
        enum Outcome { Unchanged, Added, Changed, Deleted };
        Kind kind = FollowUser;
        std::string number;        // DEPTID or USERID
        std::string name;          // DEPTNAME or NAME (ANSI)
        std::string departmentId;  // FollowUser: DEFAULTDEPTID
        Outcome outcome = Unchanged;  // out
    };
    // Makes the steps in order, in one transaction: all of them or none. Each row is found by its
    // number through an index; nothing else is read. The caller ends a mend that changed anything
    // with MendOver. The program's stop between two steps ends it with SQLITE_INTERRUPT, nothing made.
    int MendSteps(std::vector<MendStep>& steps);
    // A person's user follows her row (a FollowUser step, in a transaction of its own): the one
    // writer of the users of the platform's persons, whatever path saves her (the editor, a
    // terminal's report, the import, platform-data, the start's mend). A user number is one user:
    // users are found by the number's value (USERID "7" and "007" are one number), never added
    // beside one. outcome says what it changed.
    int FollowUser(const std::string& number, const std::string& name, const std::string& departmentId,
                   MendStep::Outcome& outcome);
    // Whether the database holds no department, no user and no punch: a file made anew (the old one
    // removed, emptied or moved aside), which the start fills again with what the platform knows.
    int HoldsNothing(bool& bare);
    // Runs the reload hook once: the department and user cache reads what a mend changed.
    void MendOver() { RunReloadHook(); }
    // Data clearance: punches, replenishments, leave and overtime (and with users the users); the
    // punch numbering restarts at 1. The department and user cache reloads and notifies afterwards.
    int ClearAttendanceRecords();
    int ClearAttendanceRecordsAndUsers();

    // ---- Punches and replenishments ----
    // Fills id on success. A busy database is waited for and retried, never dropped silently.
    int InsertAccMonitorLog(_stAttPunch& punch);
    // The punch and its replenishment row together, in one transaction: both or nothing; att::kUserGone
    // (nothing stored) when no user has the punch's number.
    int InsertCheckExact(_stAttCheckExact& exact, _stAttPunch& punch);
    // Removes the replenishment row and its punch together; SQLITE_NOTFOUND (nothing removed) when
    // no replenishment of that punch is stored.
    int DeleteCheckExact(int accLogId);
    // The same for the replenishment a list showed, in one transaction while its punch number still
    // names that person's replenishment at that time (punch numbers start again at 1 after a
    // clearance): SQLITE_NOTFOUND, nothing removed, when it does not.
    int DeleteCheckExact(const _stAttCheckExactView& row);
    int ListCheckExactTypes(const AttRowCallback<_stAttCheckExactType>& cb, AttCancel* cancel = nullptr);
    // Replenishments of the users (UIDs) with punch times between the two date-times, by USERID
    // text, then time.
    int QueryCheckExacts(const std::vector<std::string>& userUids, const char* start, const char* end,
                         const AttRowCallback<_stAttCheckExactView>& cb, AttCancel* cancel = nullptr);
    // The same for every user of the department cache, in one query.
    int QueryEveryCheckExact(const char* start, const char* end, const AttRowCallback<_stAttCheckExactView>& cb,
                             AttCancel* cancel = nullptr);
    // Punches of the query's departments (mode 0) or persons (mode 1) over its days, by USERID,
    // TIME. Another mode gives no rows and 0.
    int QueryAccMonitorLogs(const _stAttReportQuery& query, const AttRowCallback<_stAttMonitorLogView>& cb,
                            AttCancel* cancel = nullptr);

    // ---- Holidays and time periods ----
    // Holidays hold dates in memory and the date-times of midnight in the table.
    int InsertHoliday(_stAttHoliday& holiday);
    // The record with that UID as stored now and its stamp, and the edit of a record as it was read
    // (shown: as the editor was given it), as store::ReadAsRead and store::WriteAsRead answer. The same
    // for time periods and schedules.
    store::AsReadAnswer ReadHoliday(const std::string& uid, _stAttHoliday& out, std::string& stamp);
    store::AsReadAnswer WriteHoliday(const _stAttHoliday& edited, const _stAttHoliday& shown, const std::string& asRead);
    store::AsReadAnswer ReadSchClass(const std::string& uid, _stAttSchClass& out, std::string& stamp);
    store::AsReadAnswer WriteSchClass(const _stAttSchClass& edited, const _stAttSchClass& shown, const std::string& asRead);
    store::AsReadAnswer ReadNumRun(const std::string& uid, _stAttNumRun& out, std::string& stamp);
    store::AsReadAnswer WriteNumRun(const _stAttNumRun& edited, const _stAttNumRun& shown, const std::string& asRead);
    int UpdateHoliday(const _stAttHoliday& holiday);
    int DeleteHoliday(const char* uid);
    int DeleteAllHolidays();
    int ListHolidays(int sortColumn, bool asc, const AttRowCallback<_stAttHoliday>& cb, AttCancel* cancel = nullptr);
    int InsertSchClass(_stAttSchClass& period);
    int UpdateSchClass(const _stAttSchClass& period);
    // -n when n rows use the period (temporary-schedule rows, schedule days and holidays together;
    // nothing deleted), else the SQLite code.
    int DeleteSchClass(const char* uid);
    int ListSchClasses(int sortColumn, bool asc, const AttRowCallback<_stAttSchClass>& cb, AttCancel* cancel = nullptr);
    // out is cleared, then filled from the row found (0 and an empty record when none).
    int GetSchClass(const char* uid, _stAttSchClass& out);

    // ---- Schedules, assignments, temporary schedules ----
    int InsertNumRun(_stAttNumRun& run);
    int UpdateNumRun(const _stAttNumRun& run);
    // -n when n persons are assigned the schedule (nothing deleted); else deletes the schedule with
    // its days and returns the SQLite code.
    int DeleteNumRun(const char* uid);
    int ListNumRuns(int sortColumn, bool asc, const AttRowCallback<_stAttNumRun>& cb, AttCancel* cancel = nullptr);
    int InsertNumRunDeil(const _stAttNumRunDeil& day);
    int DeleteNumRunDeilDay(const char* runUid, int days);
    int DeleteNumRunDeils(const char* runUid);
    // The schedule's days with their periods' times and colours; rows of one day in insertion order.
    int ListNumRunDeils(const char* runUid, int sortColumn, bool asc, const AttRowCallback<_stAttNumRunDeil>& cb,
                        AttCancel* cancel = nullptr);
    // Every write of a person's assignment or temporary schedule answers att::kUserGone, and writes
    // nothing, when her USERUID names no stored user.
    int InsertUserOfRun(const _stAttUserOfRun& row);
    int DeleteUserOfRun(const char* userUid);
    // The person's assignments replaced by row, in one transaction: when the insert fails the old
    // assignments stay. *deleteFailed tells whether it was the removal that failed.
    int ReplaceUserOfRun(const _stAttUserOfRun& row, bool* deleteFailed = nullptr);
    // The same for every person named (row's USERUID aside), a group written for many (att::GroupWrite):
    // a person whose replacement fails keeps the old assignment and is counted in failures. 0, or the
    // code that lost the group (nothing of it stays then).
    int ReplaceUserOfRuns(const std::vector<std::string>& userUids, const _stAttUserOfRun& row,
                          att::GroupFailures& failures);
    // The persons of a change for many, kept in order on this thread's connection (a table of its
    // own, gone with the connection) for a job that reads them a group at a time: every user of
    // the list (when list is not null; read once, so the persons are those of the moment the job
    // began), else the UIDs given. total: how many. A stop (att::Stopped) ends the read (SQLITE_ABORT).
    int KeepChosenUsers(const AttUserList* list, const std::vector<std::string>& uids, int& total,
                        AttCancel* cancel = nullptr);
    // The UIDs of the kept persons first .. first + n - 1, in order.
    int ChosenUsers(int first, int n, std::vector<std::string>& uids);
    void DropChosenUsers();
    // Active persons of the department with their assignment and their number of temporary rows
    // between the dates; -1 in the integer fields (and empty texts) where there is none.
    int QueryDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate,
                                  const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel = nullptr);
    // With an empty SCHCLASSUID the person's rows of that date are replaced by one "no periods" row;
    // otherwise the period is added to the day. One transaction.
    int SetUserTempScheduleDay(const _stAttUserTempSch& row);
    // Inserts every row in one transaction; a failing row is skipped. Returns 0 (or the code when the
    // transaction cannot be opened or committed).
    int InsertUserTempSchedules(const std::vector<_stAttUserTempSch>& rows);
    // One change per row (person and date), a group written for many (att::GroupWrite): the rows of
    // a person that follow each other are her write, all of them or none. kTempAddPeriod adds the
    // row's period to the day, kTempRemoveDay removes the person's rows of the day (the regular
    // schedule applies again), kTempNoPeriods replaces them by one row without a period. A person who
    // is gone (att::kUserGone) or one of whose rows is refused is left as she was and counted in
    // failures (failures.rows: her rows), the others written. 0, or the code that lost the group
    // (nothing of it stays then).
    enum TempDayChange { kTempAddPeriod = 0, kTempRemoveDay = 1, kTempNoPeriods = 2 };
    int ApplyUserTempScheduleDays(const std::vector<_stAttUserTempSch>& rows, TempDayChange change,
                                  att::GroupFailures& failures);
    // The same for the rows next gives, one at a time (false: no more), so a change of thousands of
    // persons' days is never held as rows.
    int ApplyUserTempScheduleDays(const std::function<bool(_stAttUserTempSch& row)>& next, TempDayChange change,
                                  att::GroupFailures& failures);
    int DeleteUserTempSchedules(const char* userUid, const char* startDate, const char* endDate);
    int QueryUserTempSchedules(const char* userUid, const char* startDate, const char* endDate,
                               const AttRowCallback<_stAttUserTempSchView>& cb, AttCancel* cancel = nullptr);

    // ---- Leave and overtime ----
    int ListLeaveClasses(const AttRowCallback<_stAttLeaveClass>& cb, AttCancel* cancel = nullptr);
    // Every write of a leave or overtime record for a person answers att::kUserGone, and writes
    // nothing, when her USERUID names no stored user.
    int InsertUserSpeday(_stAttUserSpeday& leave);
    // The record of that UID and person; SQLITE_NOTFOUND when none is stored.
    int UpdateUserSpeday(const _stAttUserSpeday& leave);
    // The record at that row under that UID (NULL included) as stored now and its stamp, and the edit
    // of a record as it was read (shown: as its editor was given it), as store::ReadAsRead and
    // store::WriteAsRead answer; a write for a person no longer stored (shown's USERUID) answers
    // kFailed with att::kUserGone, in the same transaction. The same for overtime.
    store::AsReadAnswer ReadUserSpeday(const AttRecordAt& at, _stAttUserSpeday& out, std::string& stamp);
    store::AsReadAnswer WriteUserSpeday(const AttRecordAt& at, const _stAttUserSpeday& edited, const _stAttUserSpeday& shown,
                                        const std::string& asRead);
    int DeleteUserSpeday(const char* uid);
    // The record at that row under that UID (NULL included); SQLITE_NOTFOUND when none is.
    int DeleteUserSpeday(const AttRecordAt& at);
    // Range statements select the records overlapping startDate 00:00:00 .. endDate 23:59:59.
    int DeleteUserSpedays(const char* userUid, const char* startDate, const char* endDate);
    // The same for every user of the department cache (a user filed under a department), in one statement.
    int DeleteEverySpedays(const char* startDate, const char* endDate);
    int QueryUserSpedays(const char* userUid, const char* startDate, const char* endDate,
                         const AttRowCallback<_stAttUserSpeday>& cb, AttCancel* cancel = nullptr);
    // The same for every user of the department cache, in one query: the users in the cache's order
    // (AttEveryUser), each one's records as QueryUserSpedays gives them.
    int QueryEverySpedays(const char* startDate, const char* endDate, const AttRowCallback<_stAttUserSpeday>& cb,
                          AttCancel* cancel = nullptr);
    // n > 0 when n of the person's overtime records overlap (ends included): nothing is written and
    // the error text is the overlap status text. Else the SQLite code. An SQLite code is positive
    // too: overlaps (when given) tells them apart, n for a refused overlap and 0 otherwise. An update
    // of a record that is not stored (its UID and person) answers SQLITE_NOTFOUND.
    int InsertUserOvertime(_stAttUserOvertime& overtime, int* overlaps = nullptr);
    int UpdateUserOvertime(const _stAttUserOvertime& overtime, int* overlaps = nullptr);
    // As the leave's; an edit of its times that overlaps the person's other overtime writes nothing
    // and answers kFailed with SQLITE_CONSTRAINT (overlaps: how many it overlaps, else 0).
    store::AsReadAnswer ReadUserOvertime(const AttRecordAt& at, _stAttUserOvertime& out, std::string& stamp);
    store::AsReadAnswer WriteUserOvertime(const AttRecordAt& at, const _stAttUserOvertime& edited,
                                          const _stAttUserOvertime& shown, const std::string& asRead, int* overlaps = nullptr);
    int DeleteUserOvertime(const char* uid);
    int DeleteUserOvertime(const AttRecordAt& at);
    int QueryUserOvertimes(const char* userUid, const char* startDate, const char* endDate,
                           const AttRowCallback<_stAttUserOvertime>& cb, AttCancel* cancel = nullptr);
    // The same for every user of the department cache, in one query (as QueryEverySpedays).
    int QueryEveryOvertimes(const char* startDate, const char* endDate, const AttRowCallback<_stAttUserOvertime>& cb,
                            AttCancel* cancel = nullptr);

    // ---- Attendance rules ----
    // An empty table gives the defaults and 0; a failed read leaves the record as it was.
    int LoadSetting(_stAttSetting& setting);
    int SaveSetting(const _stAttSetting& setting);
    // The rules as their page reads them, with their stamp (none stored: kGone and the defaults), and
    // their edit as read (shown: as the page showed them), which stores the row when none was stored.
    store::AsReadAnswer ReadSetting(_stAttSetting& out, std::string& stamp);
    store::AsReadAnswer WriteSetting(const _stAttSetting& edited, const _stAttSetting& shown, const std::string& asRead);

    // Called after a successful Open and after a clearance, when users and records changed behind
    // the department and user cache's back (the cache installs it to reload and notify).
    void SetReloadHook(std::function<void()> hook);

    // The names of the tables every attendance database must hold.
    static const char* const kRequiredTables[23];
    static constexpr int kSchemaVersion = 1;

private:
    CVXAttendanceDB();
    ~CVXAttendanceDB();
    CVXAttendanceDB(const CVXAttendanceDB&) = delete;
    CVXAttendanceDB& operator=(const CVXAttendanceDB&) = delete;

    void InitStatusTexts();
    int Refuse(int code, const std::string& why);

    int ClearRecords(bool withUsers);
    int OpenFile(const char* path);
    int OpenFileLocked(const char* path);  // with m_mutex held
    void RunReloadHook();
    // InsertUserAndRun inside the caller's transaction (no savepoint of its own: a mend of thousands
    // of users writes no sub-journal).
    int InsertUserAndRunInTransaction(_stAttUser& user, const std::string& scheduleUid);
    // FollowUser's work inside the caller's transaction on db (step.kind FollowUser).
    int FollowUserInTransaction(sqlite3* db, MendStep& step);
    // The open begun by BeginOpen: its thread, path, result and error text.
    std::mutex m_openerLock;
    plat::JoinableThread m_opener;
    std::string m_openerPath;
    int m_nOpenerResult = 0;
    int m_nOpenerCode = 0;  // and its error code and text
    std::string m_openerError;
    // Waits for a begun open; true (and its result in rc) when it opened path, or when it called exit()
    // (SQLITE_ABORT: on the UI thread the close is taken in its place).
    bool JoinOpener(const char* path, int& rc);
    // Close's work without the wait for a begun open.
    void CloseConnections();

    // Guards the path and the open state; the open begun at the start holds it throughout.
    mutable plat::NamedMutex m_mutex{"the attendance database's lock"};
    std::string m_path;          // UTF-8 path of the open database
    bool m_open = false;
    bool m_bMadeAnew = false;
    bool m_bSchemaWritten = false;
    std::unordered_map<std::string, std::string> m_statusTexts;  // key (UTF-8 and ANSI) -> ANSI text
    std::mutex m_hookMutex;
    std::function<void()> m_reloadHook;
};

// A new row identifier: 32 upper-case hexadecimal digits, random (version-4 layout).
std::string CreateAttUid();
