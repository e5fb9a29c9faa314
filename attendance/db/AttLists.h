#pragma once
// The long lists of the attendance pages, read a range at a time, so that the pages hold only the
// rows they show (ui::RowWindow). Each list is bound to its search: its count takes the identities of
// the search's rows once, in the list's order (AttRowIds), and its rows are read by those identities
// afterwards, each as it is stored then. So what is written after the count (a record added, a
// person added, moved or renamed, a record deleted elsewhere) never moves, adds or hides a row until
// the next count; a row whose record went meanwhile reads as gone (an empty row), whatever record
// SQLite gave its rowid since (an identity is a rowid checked against a key of what names the record
// for good, AttRowIds), and the rows after it keep their records. The users are those of the department and user cache (CAttDepartmentMng: users
// whose department the database holds); a person search also finds users whose department is gone.
// The staff overview is the personnel scheduling page's; the report lists are the report page's five
// lists over the report tables and the punches.
//
// Threads: as CVXAttendanceDB (the calling thread's own connection). Results: SQLite codes.
//
// The counts walk a whole list, so they end at a stop (att::Stopped: their cancel token, or the
// program's stop, looked at between two rows and within each step) with SQLITE_ABORT.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttRowIds.h"
#include "attendance/db/AttSql.h"

// Rows read by identity: a row whose record went since the count is empty.
template <class Row>
using AttBoundRows = std::vector<std::optional<Row>>;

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
// The users of a list in its order: their identities (tb_USERINFO rowids), up to limit of them
// (limit < 0: every one). A list in the cache's order costs a walk of indexes whatever was added
// since the cache's last load (the users and departments added since are read apart and merged in).
int CountAttUsers(const AttUserList& list, AttRowIds& ids, int limit = -1, const AttCancel* cancel = nullptr);
// The number of a list's users.
int CountAttUsers(const AttUserList& list, int& total, const AttCancel* cancel = nullptr);
// The users of rows first .. first + count - 1 of a list counted into ids (fewer at its end), as
// stored now: a user deleted since reads as gone.
int ReadAttUsers(const AttRowIds& ids, int first, int count, AttBoundRows<_stAttUserView>& rows);
// A row of view_USERINFO's columns (or a query's in that order) as a record.
void FillAttUserView(const att::Stmt& q, _stAttUserView& u);
// The first columns of a row of tb_USER_SPEDAY, tb_USER_OVERTIME or view_CHECKEXACT as a record.
void FillAttSpeday(const att::Stmt& q, _stAttUserSpeday& r);
void FillAttOvertime(const att::Stmt& q, _stAttUserOvertime& r);
void FillAttCheckExactView(const att::Stmt& q, _stAttCheckExactView& r);
// Rows first .. first + count - 1 of the list as it is now (count < 0: to the end): counted, then read.
int ListAttUsers(const AttUserList& list, int first, int count, const AttRowCallback<_stAttUserView>& cb,
                 AttCancel* cancel = nullptr);

// Every user of the department cache in the cache's order (department by department, each one's
// users in order) for a query over a table of the users' records: the joins that name the user of
// a record (aliases u and d), the ORDER BY terms of the users' order, and their parameters (named).
// A search of every user's records is then one query, not one a user (one sort of its rows when
// users or departments were added since the cache's last load; the pages' lists merge instead).
class AttEveryUser {
public:
    // The cache's marks now, or the marks given (a search's, taken when it was asked for).
    AttEveryUser();
    AttEveryUser(int64_t loadedUpTo, int64_t departmentsLoadedUpTo);
    std::string Join(const char* userUidColumn) const;
    std::string Order() const;
    void Bind(att::Stmt& q) const;
private:
    int64_t loadedUpTo_ = INT64_MAX, departmentsLoadedUpTo_ = INT64_MAX;
    bool users_ = false, departments_ = false;  // added since the cache's last load
};

// The cache's look-ups (CAttDepartmentMng), answered by the database.
// The last user (in department, then list order) whose USERID has that numeric value.
int FindAttUserByNumber(int64_t userId, bool& found, _stAttUser& out);
// The user with that UID whose department the database holds.
int FindAttUserByUid(const std::string& uid, bool& found, _stAttUser& out);
// Of those UIDs, the ones that name no user whose department the database holds (as FindAttUserByUid
// finds none), in the order given: one query, however many are asked about.
int FindGoneAttUsers(const std::vector<std::string>& uids, std::vector<std::string>& gone);
// The first department (by DEPTNAME) of a user with exactly that USERID text.
int FindAttDepartmentOfUser(const std::string& userId, bool& found, _stAttDepartment& out);

// The personnel scheduling page's staff: the active persons of the department in the order they
// were added, each with its assignment (a person with two has two rows) and number of temporary
// rows between the dates. The count takes the persons' identities (a person once for each of her
// assignments); a row read later shows the person's assignment of that rank as it is then (an empty
// row when she has fewer now), and a person deleted since is gone.
int CountDeptSchedulePersons(const char* deptUid, AttRowIds& ids, const AttCancel* cancel = nullptr);
int CountDeptSchedulePersons(const char* deptUid, int& total, const AttCancel* cancel = nullptr);
int ReadDeptScheduleOverview(const AttRowIds& ids, const char* startDate, const char* endDate, int first, int count,
                             AttBoundRows<_stAttScheduleOverview>& rows);
// The whole overview as it is now (counted, then read).
int ListDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate, int first, int count,
                             const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel = nullptr);

// The report page's lists: the original punches of a query (by USERID, TIME, id, then the user),
// the details (view_REPORT_1), the daily list (view_REPORT_7), the summary (view_REPORT_6), and the
// exceptions: the daily rows with a processed absence, lateness or early departure, in the same
// order. The originals are bound to their count (its punches, each with its user, read with the count's
// filter: the rows name the users the count and the export found); the report tables are
// written by the report page's own computation alone, which empties the page's lists before it
// writes and counts them again after, so their rows are found by number.
int CountAttOriginals(const _stAttReportQuery& query, AttRowIds& ids, const AttCancel* cancel = nullptr);
int ReadAttOriginals(const _stAttReportQuery& query, const AttRowIds& ids, int first, int count,
                     AttBoundRows<_stAttMonitorLogView>& rows);
// Every original of the query as it is now, in the list's order.
int ListAttOriginals(const _stAttReportQuery& query, const AttRowCallback<_stAttMonitorLogView>& cb, AttCancel* cancel = nullptr);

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

// A leave or overtime record with its person's number and name (ANSI), as the lists show them, and
// where it stands (its row and UID), by which its edit and its delete find it.
template <class Record>
struct AttPersonRecord {
    Record record{};
    std::string USERID{}, NAME{};
    AttRecordAt at{};
};
using AttLeaveRow = AttPersonRecord<_stAttUserSpeday>;
using AttOvertimeRow = AttPersonRecord<_stAttUserOvertime>;

// The rows of one search: counted once, which takes the identities of its records in the list's
// order (AttRowIds: the records' rowids, four bytes a row in memory, each checked against a key of the
// record's UID; a replenishment's punch against its user's), then read by them a range at a time,
// each record as it is stored then (a record changed since stays in its row; one deleted since
// reads as gone, and the rows after it keep theirs). Count and the reads run on one thread at a time
// (a worker counts, then hands the rows to the page, which reads them), each on its own connection.
template <class Row>
class AttRecordRows {
public:
    virtual ~AttRecordRows() = default;
    // The number of rows, and their identities. The SQLite code; SQLITE_ABORT when stopped (att::Stopped).
    virtual int Count(int& total, AttCancel* cancel = nullptr) = 0;
    // Rows first .. first + count - 1 (count < 0: to the end), in the list's order. The SQLite code.
    virtual int Read(int first, int count, AttBoundRows<Row>& rows) const = 0;
    // The row at that position went (its record was deleted): the rows after it move up by one.
    virtual void Removed(int row) = 0;
    // Row `row` read again as Read reads it (out: nullopt when its record went). A list whose records
    // have a UID also finds the record by the UID of `held` (what the row showed) when its row went:
    // a record deleted and stored again under its own UID (at another row) is the same record, and
    // the row then names its new row. A held UID of NULL names nothing but its row. The SQLite code.
    virtual int ReadAgain(int row, const Row& held, std::optional<Row>& out)
    {
        AttBoundRows<Row> rows;
        const int rc = Read(row, 1, rows);
        if (rc == SQLITE_OK && rows.size() != 1) return SQLITE_NOTFOUND;
        if (rc == SQLITE_OK) out = std::move(rows[0]);
        return rc;
    }
};
std::unique_ptr<AttRecordRows<AttLeaveRow>> MakeAttLeaveRows(const AttRecordSearch& search);
std::unique_ptr<AttRecordRows<AttOvertimeRow>> MakeAttOvertimeRows(const AttRecordSearch& search);
std::unique_ptr<AttRecordRows<_stAttCheckExactView>> MakeAttCheckExactRows(const AttRecordSearch& search);
