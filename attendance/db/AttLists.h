#pragma once
// The long lists of the attendance pages read a page at a time: their number of rows (COUNT) and the
// rows of a range (LIMIT and OFFSET), in one fixed order, so that the pages hold only the rows they
// show (ui::RowWindow) and a full read gives the same rows in the same order. The users are those
// of the department and user cache (CAttDepartmentMng: users whose department the database holds);
// a person search also finds users whose department is gone. The staff overview is the personnel
// scheduling page's; the report lists are the report page's five lists over the report tables.
//
// Threads: as CVXAttendanceDB (the calling thread's own connection). Results: SQLite codes.
//
// The counts walk a whole list, so they end at a stop (att::Stopped: their cancel token, or the
// program's stop, looked at between two rows and within each step) with SQLITE_ABORT.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttSql.h"

// A long list's places: the key of every kAttAnchorRows-th row in the list's order, read with its
// count, so that a page far down the list is read from the nearest place before it rather than by
// stepping over every row above (a window of the list's keys, a thousandth of its rows).
constexpr int kAttAnchorRows = 1024;

// Which users a list shows, and in what order.
struct AttUserList {
    enum class Order {
        ByNumber,      // numeric USERID, then department (DEPTNAME), then NAME
        ByDepartment,  // department (DEPTNAME), then numeric USERID, then NAME
        Search,        // numeric USERID, then NAME; users without a department too
    };
    std::string deptUid{};  // one department (its UID); empty: every department
    int mode = -1;        // a prefix of PINYINSHOU (0), USERID (1) or NAME (2) as SearchAttUsers; other: none
    std::string text{};     // the prefix (ANSI), literal
    Order order = Order::ByNumber;
    // Users added after the cache's last load (their rowid above this) stand after the others of
    // their department, and departments added since after the others, in the order they were added,
    // as the cache appended them; the next load sorts them in (CAttDepartmentMng::LoadedUpTo).
    int64_t loadedUpTo = INT64_MAX, departmentsLoadedUpTo = INT64_MAX;
};
// A user's place in a list's order (an anchor: see below).
struct AttUserKey {
    int64_t number = 0;
    std::string deptName;
    int64_t deptRow = 0;
    std::string name;
    int64_t userRow = 0;
};
// The number of a list's users; anchors (optional) the places in its order.
int CountAttUsers(const AttUserList& list, int& total, std::vector<AttUserKey>* anchors = nullptr,
                  const AttCancel* cancel = nullptr);
// A row of view_USERINFO's columns (or a query's in that order) as a record.
void FillAttUserView(const att::Stmt& q, _stAttUserView& u);
// The first columns of a row of tb_USER_SPEDAY, tb_USER_OVERTIME or view_CHECKEXACT as a record.
void FillAttSpeday(const att::Stmt& q, _stAttUserSpeday& r);
void FillAttOvertime(const att::Stmt& q, _stAttUserOvertime& r);
void FillAttCheckExactView(const att::Stmt& q, _stAttCheckExactView& r);
// Rows first .. first + count - 1 of the list (count < 0: to the end).
int ListAttUsers(const AttUserList& list, int first, int count, const AttRowCallback<_stAttUserView>& cb,
                 AttCancel* cancel = nullptr, const std::vector<AttUserKey>* anchors = nullptr);

// Every user of the department cache in the cache's order (department by department, each one's
// users in order) for a query over a table of the users' records: the joins that name the user of
// a record (aliases u and d), the ORDER BY terms of the users' order, and their parameters (named).
// A search of every user's records is then one query, not one a user.
class AttEveryUser {
public:
    // The cache's marks now, or the marks given (a search's, taken when it was asked for).
    AttEveryUser();
    AttEveryUser(int64_t loadedUpTo, int64_t departmentsLoadedUpTo);
    std::string Join(const char* userUidColumn) const;
    std::string Order() const;
    void Bind(att::Stmt& q) const;
    // True when nothing was added since the cache's last load: the order is then the one of the
    // users' places (AttUserKey, ByDepartment), which the indexes give.
    bool Keyed() const { return !users_ && !departments_; }

private:
    AttUserList list_;
    bool users_ = false, departments_ = false;  // added since the cache's last load
};

// The cache's look-ups (CAttDepartmentMng), answered by the database.
// The last user (in department, then list order) whose USERID has that numeric value.
int FindAttUserByNumber(int64_t userId, bool& found, _stAttUser& out);
// The user with that UID whose department the database holds.
int FindAttUserByUid(const std::string& uid, bool& found, _stAttUser& out);
// The first department (by DEPTNAME) of a user with exactly that USERID text.
int FindAttDepartmentOfUser(const std::string& userId, bool& found, _stAttDepartment& out);

struct AttStaffKey {
    int64_t user = 0, run = 0;  // the user's row, the assignment's row (0: none)
};
struct AttPunchKey {
    std::string userId, time;
    int64_t id = 0;
};

// The personnel scheduling page's staff: the active persons of the department in the order they
// were added, each with its assignment (a person with two has two rows) and number of temporary
// rows between the dates. The count also gives the places (anchors may be null).
int CountDeptSchedulePersons(const char* deptUid, int& total, std::vector<AttStaffKey>* anchors = nullptr,
                             const AttCancel* cancel = nullptr);
int ListDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate, int first, int count,
                             const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel = nullptr,
                             const std::vector<AttStaffKey>* anchors = nullptr);

// The report page's lists: the original punches of a query (by USERID, TIME), the details
// (view_REPORT_1), the daily list (view_REPORT_7), the summary (view_REPORT_6), and the exceptions:
// the daily rows with a processed absence, lateness or early departure, in the same order.
// The originals as they are when counted: upToId is the last punch then (later punches stay out).
// By USERID, TIME and id; the count also gives the places (anchors may be null).
int CountAttOriginals(const _stAttReportQuery& query, int& total, int64_t& upToId,
                      std::vector<AttPunchKey>* anchors = nullptr, const AttCancel* cancel = nullptr);
int ListAttOriginals(const _stAttReportQuery& query, int64_t upToId, int first, int count,
                     const AttRowCallback<_stAttMonitorLogView>& cb, AttCancel* cancel = nullptr,
                     const std::vector<AttPunchKey>* anchors = nullptr);
// How a report list's row number finds its row: the list (1, 6 or 7; exceptionsOnly for the
// exceptions), its number of rows, and the id of its first row when the ids run without a gap (a
// computation writes them so): row r is then id firstId + r.
struct AttReportRange {
    int table = 1;
    bool exceptionsOnly = false;
    int total = 0;
    int64_t firstId = 0;
    bool dense = false;
};
int CountReportRows(int table, bool exceptionsOnly, AttReportRange& range);
int ListReport1Page(const AttReportRange& range, int first, int count, const AttRowCallback<_stAttReport1Row>& cb,
                    AttCancel* cancel = nullptr);
int ListReport6Page(const AttReportRange& range, int first, int count, const AttRowCallback<_stAttReport6Row>& cb,
                    AttCancel* cancel = nullptr);
int ListReport7Page(const AttReportRange& range, int first, int count, const AttRowCallback<_stAttReport7Row>& cb,
                    AttCancel* cancel = nullptr);

// Binds a named parameter (":name") when the statement has it.
template <class Value>
void AttBindNamed(att::Stmt& q, const char* name, const Value& value)
{
    if (!q.Handle()) return;
    if (const int i = sqlite3_bind_parameter_index(q.Handle(), name)) q.Bind(i, value);
}

// The leave, overtime and replenishment pages' lists. A search is one person's records (userUid) or
// every user's of the department cache, in the range startDate 00:00:00 .. endDate 23:59:59 (leave and
// overtime that overlap it, replenishments whose punch lies in it), with the cache's marks taken when
// it was asked for (as AttUserList's). Orders, as a full read of them gives them:
//  - leave: the users in the cache's order (AttEveryUser), each one's records by STARTSPECDAY, row;
//  - overtime: the same, each one's records by UID;
//  - replenishments: by USERID text, punch time, punch id, USERUID (view_CHECKEXACT's rows).
// Only users filed under a department the database holds have rows (the ones the cache knows).
struct AttRecordSearch {
    std::string userUid{};             // empty: everybody
    std::string startDate{}, endDate{};  // "%04d-%02d-%02d"
    int64_t loadedUpTo = INT64_MAX, departmentsLoadedUpTo = INT64_MAX;
};

// A leave or overtime record with its person's number and name (ANSI), as the lists show them.
template <class Record>
struct AttPersonRecord {
    Record record{};
    std::string USERID{}, NAME{};
};
using AttLeaveRow = AttPersonRecord<_stAttUserSpeday>;
using AttOvertimeRow = AttPersonRecord<_stAttUserOvertime>;

// The rows of one search: counted once, which reads the key of every kAttAnchorRows-th row (its
// places), then read a range at a time from the nearest place before it; a read without a count
// starts at the first row. (Leave and overtime in the order of a cache with users or departments
// added since its load, which no index gives, keep their records' row numbers instead: eight bytes a
// row, until the next search.) Count and the reads run on one thread at a time (a worker counts, then
// hands the rows to the page, which reads them), each on its own connection.
template <class Row>
class AttRecordRows {
public:
    virtual ~AttRecordRows() = default;
    // The number of rows, and their places. The SQLite code; SQLITE_ABORT when stopped (att::Stopped).
    virtual int Count(int& total, AttCancel* cancel = nullptr) = 0;
    // Rows first .. first + count - 1 (count < 0: to the end), in the list's order. The SQLite code.
    virtual int Read(int first, int count, const AttRowCallback<Row>& cb, AttCancel* cancel = nullptr) const = 0;
    // The row at that position went (its record was deleted): the rows after it move up by one.
    virtual void Removed(int row) = 0;
    // The row at that position, whose record is `record`, is shown elsewhere by the page from now on
    // (the record was changed and may stand elsewhere in the order, or outside the search): the rows
    // after it move up by one, and later reads leave the record out wherever it stands.
    virtual void TakenOut(int row, const Row& record) = 0;
};
std::unique_ptr<AttRecordRows<AttLeaveRow>> MakeAttLeaveRows(const AttRecordSearch& search);
std::unique_ptr<AttRecordRows<AttOvertimeRow>> MakeAttOvertimeRows(const AttRecordSearch& search);
std::unique_ptr<AttRecordRows<_stAttCheckExactView>> MakeAttCheckExactRows(const AttRecordSearch& search);
