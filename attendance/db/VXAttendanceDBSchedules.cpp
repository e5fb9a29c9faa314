// Schedule, assignment and temporary-schedule statements.
#include "attendance/db/AttLists.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/AttStoredRow.h"
#include "platform/text/Text.h"
#include "attendance/db/VXAttendanceDB.h"

using att::Stmt;

namespace {

// Positions follow the table's column order, which InsertNumRun also relies on by giving values
// without column names.
void FillNumRun(const Stmt& q, _stAttNumRun& r)
{
    r.UID = q.Text(0);
    r.NAME = att::Ansi(q, 1);
    r.STARTDATE = q.Text(2);
    r.ENDDATE = q.Text(3);
    r.CYLE = q.Int(4);
    r.UNITS = q.Int(5);
}

// The UID is not among the columns because WriteNumRun uses it as the key.
store::Columns NumRunColumns(const _stAttNumRun& r)
{
    return {{"NAME", ToUtf8(r.NAME)},
            {"STARTDATE", r.STARTDATE},
            {"ENDDATE", r.ENDDATE},
            {"CYLE", store::Int(r.CYLE)},
            {"UNITS", store::Int(r.UNITS)}};
}

// Adds one temporary day and period for a user without clearing what that day already holds.
// DayStart puts the date at the beginning of its day, inside the DayStart to DayEnd range that the
// deletes and queries use.
int InsertTempRow(sqlite3* db, const _stAttUserTempSch& row)
{
    return att::WriteForUser(db, row.USERUID, [&] {
        return att::Done(Stmt(db, "INSERT INTO tb_USER_TEMP_SCH VALUES(?, DATETIME(?), ?)")
                             .Bind(1, row.USERUID)
                             .Bind(2, att::DayStart(row.ONEDATE.c_str()))
                             .Bind(3, row.SCHCLASSUID));
    });
}

}  // namespace

// run.UID is overwritten before the insert, so the caller needs the returned code to know whether
// that UID was stored.
int CVXAttendanceDB::InsertNumRun(_stAttNumRun& run)
{
    run.UID = CreateAttUid();
    return att::Done(Stmt(Connection(), "INSERT INTO tb_NUM_RUN VALUES(?,?,?,?,?,?)")
        .Bind(1, run.UID)
        .Bind(2, ToUtf8(run.NAME))
        .Bind(3, run.STARTDATE)
        .Bind(4, run.ENDDATE)
        .Bind(5, run.CYLE)
        .Bind(6, run.UNITS));
}

int CVXAttendanceDB::UpdateNumRun(const _stAttNumRun& run)
{
    return att::Done(Stmt(Connection(), "UPDATE tb_NUM_RUN SET NAME = ?, STARTDATE = ?, ENDDATE = ?, CYLE = ?, UNITS = ? WHERE UID = ?")
        .Bind(1, ToUtf8(run.NAME))
        .Bind(2, run.STARTDATE)
        .Bind(3, run.ENDDATE)
        .Bind(4, run.CYLE)
        .Bind(5, run.UNITS)
        .Bind(6, run.UID));
}

// Supplies the record and stamp that an editor gives back to WriteNumRun as shown and asRead.
store::AsReadAnswer CVXAttendanceDB::ReadNumRun(const std::string& uid, _stAttNumRun& out, std::string& stamp)
{
    return att::ReadStoredRow(Connection(), att::UidKey("tb_NUM_RUN", uid), FillNumRun, out, stamp);
}

// Keyed by shown.UID, so the UID in edited plays no part.
store::AsReadAnswer CVXAttendanceDB::WriteNumRun(const _stAttNumRun& edited, const _stAttNumRun& shown, const std::string& asRead)
{
    return store::WriteAsRead(Connection(), att::UidKey("tb_NUM_RUN", shown.UID), asRead, NumRunColumns(shown),
                              NumRunColumns(edited));
}

// Refuses while users are assigned to the schedule: with four assignments the result is -4 and
// nothing is deleted. Zero is success and a positive value is an SQLite code, so callers must test
// the sign.
int CVXAttendanceDB::DeleteNumRun(const char* uid)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    Stmt count(db, "SELECT COUNT(*) FROM tb_USER_OF_RUN WHERE NUM_OF_RUN_UID = ?");
    count.Bind(1, uid);
    int rc = att::Step(count);
    if (rc != SQLITE_ROW) return rc;
    if (int n = count.Int(0); n > 0) return -n;
    // The schedule's days go before the schedule itself, in the same transaction, so a failure on
    // the second delete does not commit a schedule stripped of its days.
    rc = att::Done(Stmt(db, "DELETE FROM tb_NUM_RUN_DEIL WHERE NUM_RUNUID = ?").Bind(1, uid));
    if (rc == SQLITE_OK) rc = att::Done(Stmt(db, "DELETE FROM tb_NUM_RUN WHERE UID = ?").Bind(1, uid));
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

int CVXAttendanceDB::ListNumRuns(int sortColumn, bool asc, const AttRowCallback<_stAttNumRun>& cb, AttCancel* cancel)
{
    Stmt q(Connection(), "SELECT * FROM tb_NUM_RUN" + att::OrderBy(sortColumn, asc, 6));
    return att::ForEachRow<_stAttNumRun>(q, FillNumRun, cb, cancel);
}

// One row is one period on one day. A day with several periods has several rows with the same
// DAYS, and the order of insertion is the order in which ListNumRunDeils returns them when the
// sort ties.
int CVXAttendanceDB::InsertNumRunDeil(const _stAttNumRunDeil& day)
{
    return att::Done(Stmt(Connection(), "INSERT INTO tb_NUM_RUN_DEIL VALUES(?,?,?)")
        .Bind(1, day.NUM_RUNUID)
        .Bind(2, day.DAYS)
        .Bind(3, day.SCHCLASSUID));
}

// Removes all periods of that day at once; there is no way here to drop a single one.
int CVXAttendanceDB::DeleteNumRunDeilDay(const char* runUid, int days)
{
    return att::Done(Stmt(Connection(), "DELETE FROM tb_NUM_RUN_DEIL WHERE NUM_RUNUID = ? AND DAYS = ?").Bind(1, runUid).Bind(2, days));
}

int CVXAttendanceDB::DeleteNumRunDeils(const char* runUid)
{
    return att::Done(Stmt(Connection(), "DELETE FROM tb_NUM_RUN_DEIL WHERE NUM_RUNUID = ?").Bind(1, runUid));
}

int CVXAttendanceDB::ListNumRunDeils(const char* runUid, int sortColumn, bool asc,
                                     const AttRowCallback<_stAttNumRunDeil>& cb, AttCancel* cancel)
{
    // The rows of view_NUM_RUN_DEIL_SCHCLASS; insertion order breaks ties, since the periods of a
    // day are taken in row order.
    std::string order = att::OrderBy(sortColumn, asc, 6);
    // Without a sort column the rows come purely in insertion order; with one, rowid is appended
    // as the last key. Sorted by DAYS, two periods of day 3 thus keep the order in which they were
    // added.
    order = order.empty() ? " ORDER BY n.rowid" : order + ", n.rowid";
    // The inner join takes times and colour from the period, so a day whose SCHCLASSUID has no row
    // in tb_SCHCLASS is not listed.
    Stmt q(Connection(), "SELECT n.NUM_RUNUID, n.DAYS, n.SCHCLASSUID, s.STARTTIME, s.ENDTIME, s.COLOR "
                         "FROM tb_NUM_RUN_DEIL n JOIN tb_SCHCLASS s ON s.UID = n.SCHCLASSUID WHERE n.NUM_RUNUID = ?" +
                             order);
    q.Bind(1, runUid);
    return att::ForEachRow<_stAttNumRunDeil>(
        q,
        [](const Stmt& s, _stAttNumRunDeil& d) {
            d.NUM_RUNUID = s.Text(0);
            d.DAYS = s.Int(1);
            d.SCHCLASSUID = s.Text(2);
            d.STARTTIME = s.Text(3);
            d.ENDTIME = s.Text(4);
            d.COLOR = static_cast<uint32_t>(s.Int64(5));
        },
        cb, cancel);
}

int CVXAttendanceDB::InsertUserOfRun(const _stAttUserOfRun& row)
{
    return att::WriteForUser(Connection(), row.USERUID, [&] {
        return att::Done(Stmt(Connection(), "INSERT INTO tb_USER_OF_RUN VALUES(?,?,?,?)")
                             .Bind(1, row.USERUID)
                             .Bind(2, row.NUM_OF_RUN_UID)
                             .Bind(3, row.STARTDATE)
                             .Bind(4, row.ENDDATE));
    });
}

// Removes every assignment of the user, whichever schedule it names.
int CVXAttendanceDB::DeleteUserOfRun(const char* userUid)
{
    return att::Done(Stmt(Connection(), "DELETE FROM tb_USER_OF_RUN WHERE USERUID = ?").Bind(1, userUid));
}

// Delete and insert form one unit, so a failed insert does not commit the loss of the old
// assignment. deleteFailed may be null; it becomes true only when the delete failed, so a failure
// to begin, insert or commit leaves it false.
int CVXAttendanceDB::ReplaceUserOfRun(const _stAttUserOfRun& row, bool* deleteFailed)
{
    if (deleteFailed) *deleteFailed = false;
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    int rc = DeleteUserOfRun(row.USERUID.c_str());
    if (rc != SQLITE_OK) {
        if (deleteFailed) *deleteFailed = true;
        return rc;
    }
    rc = InsertUserOfRun(row);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

// The USERUID in row is ignored: each listed user gets the same schedule and dates under their own
// UID. Each replacement is a separate write in the group, and the failures are collected before
// the commit.
int CVXAttendanceDB::ReplaceUserOfRuns(const std::vector<std::string>& userUids, const _stAttUserOfRun& row,
                                       att::GroupFailures& failures)
{
    att::GroupWrite group(Connection());
    for (const std::string& uid : userUids)
        group.Write([&] { return ReplaceUserOfRun({uid, row.NUM_OF_RUN_UID, row.STARTDATE, row.ENDDATE}); });
    failures = group.Failures();
    return group.Commit();
}

// Copies the users of a job into a temporary table that ChosenUsers then reads in portions and
// DropChosenUsers removes. With a list the users come from its query and uids is ignored; without
// one they come from uids. Temporary tables belong to one connection, so the later calls must use
// the same one.
int CVXAttendanceDB::KeepChosenUsers(const AttUserList* list, const std::vector<std::string>& uids, int& total,
                                     AttCancel* cancel)
{
    total = 0;
    sqlite3* db = Connection();
    // A table left from an earlier job is dropped first, so the new rows are numbered from 1
    // again.
    int rc = att::Exec(db, "DROP TABLE IF EXISTS temp.att_chosen_users");
    if (rc == SQLITE_OK) rc = att::Exec(db, "CREATE TEMP TABLE att_chosen_users(UID TEXT)");
    if (rc != SQLITE_OK) return rc;
    // Only the connection's own table is written: the database's write lock is not taken.
    store::Transaction tx(db, store::Transaction::kDeferred);
    if (!tx.Ok()) return tx.Code();
    Stmt keep(db, "INSERT INTO temp.att_chosen_users(UID) VALUES(?)");
    auto add = [&](const std::string& uid) {
        // A prepared statement has to be reset before it can be bound again. After the first
        // failed insert the later calls do nothing, so rc keeps that first error and total stops
        // counting.
        keep.Reset();
        if (rc == SQLITE_OK) rc = att::Done(keep.Bind(1, uid));
        if (rc == SQLITE_OK) ++total;
    };
    if (list) {
        const int read = ListAttUsers(*list, 0, -1, [&](const _stAttUserView& u) { add(u.USERUID); }, cancel);
        // An insert error outranks the result of the read, because the read may finish well
        // although rows were not kept. A stop by the user outranks both.
        if (rc == SQLITE_OK || read == SQLITE_ABORT) rc = read;  // a stop may have cut an insert short too
    } else {
        for (const std::string& uid : uids) add(uid);
    }
    if (rc != SQLITE_OK) {
        total = 0;
        return rc;
    }
    return att::Commit(tx);
}

// first counts from 0 while rowids count from 1: first 100 and n 50 read rows 101 to 150. The sums
// are made in 64 bits so that they cannot overflow an int. Results are appended, so the caller
// clears uids if it wants just this portion, and a portion past the end adds nothing.
int CVXAttendanceDB::ChosenUsers(int first, int n, std::vector<std::string>& uids)
{
    // The table is made afresh for each job: its rows are numbered 1, 2, ... in order.
    Stmt q(Connection(), "SELECT UID FROM temp.att_chosen_users WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");
    q.Bind(1, static_cast<int64_t>(first) + 1).Bind(2, static_cast<int64_t>(first) + n);
    if (!q.Ok()) return q.Code();
    while (q.Next()) uids.push_back(q.Text(0));
    // Next ends the loop both at the last row and on an error; Failed tells the two apart.
    return q.Failed() ? q.Code() : SQLITE_OK;
}

// Works whether or not the table exists, and a failure is not reported; KeepChosenUsers drops the
// table itself before making a new one.
void CVXAttendanceDB::DropChosenUsers()
{
    att::Exec(Connection(), "DROP TABLE IF EXISTS temp.att_chosen_users");
}

int CVXAttendanceDB::QueryDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate,
                                               const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel)
{
    return ListDeptScheduleOverview(deptUid, startDate, endDate, 0, -1, cb, cancel);
}

// A row with a period is added to what the day already has. A row with an empty SCHCLASSUID first
// clears the day and is then stored itself, which records the day as one without periods rather
// than leaving no entry at all.
int CVXAttendanceDB::SetUserTempScheduleDay(const _stAttUserTempSch& row)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    int rc = SQLITE_OK;
    if (row.SCHCLASSUID.empty())
        rc = att::Done(Stmt(db, "DELETE FROM tb_USER_TEMP_SCH WHERE USERUID = ? AND ONEDATE BETWEEN DATETIME(?) AND DATETIME(?)")
                 .Bind(1, row.USERUID)
                 .Bind(2, att::DayStart(row.ONEDATE.c_str()))
                 .Bind(3, att::DayEnd(row.ONEDATE.c_str())));
    if (rc == SQLITE_OK) rc = InsertTempRow(db, row);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

// Each row is its own write in the group, so one bad row does not undo the others. Skipped rows
// are not reported to the caller; ApplyUserTempScheduleDays is the one that returns failures.
int CVXAttendanceDB::InsertUserTempSchedules(const std::vector<_stAttUserTempSch>& rows)
{
    sqlite3* db = Connection();
    att::GroupWrite group(db);
    for (const auto& row : rows) group.Write([&] { return InsertTempRow(db, row); });  // a failing row is skipped
    return group.Commit();
}

// Feeds the vector to the overload below one row at a time. Rows of the same person should stand
// together, since that overload treats each unbroken run of one USERUID as a unit.
int CVXAttendanceDB::ApplyUserTempScheduleDays(const std::vector<_stAttUserTempSch>& rows, TempDayChange change,
                                               att::GroupFailures& failures)
{
    size_t next = 0;
    return ApplyUserTempScheduleDays(
        [&](_stAttUserTempSch& row) {
            if (next >= rows.size()) return false;
            row = rows[next++];
            return true;
        },
        change, failures);
}

// Pulls rows from next until it returns false, so a large change need not be held in memory.
// kTempAddPeriod only inserts, kTempRemoveDay only clears, and the other changes clear the day and
// then insert.
int CVXAttendanceDB::ApplyUserTempScheduleDays(const std::function<bool(_stAttUserTempSch& row)>& next, TempDayChange change,
                                               att::GroupFailures& failures)
{
    sqlite3* db = Connection();
    att::GroupWrite group(db);
    // Both statements are prepared once and reset for each row, which spares parsing the SQL again
    // on long runs.
    Stmt clear(db, "DELETE FROM tb_USER_TEMP_SCH WHERE USERUID = ? AND ONEDATE BETWEEN DATETIME(?) AND DATETIME(?)");
    Stmt insert(db, "INSERT INTO tb_USER_TEMP_SCH VALUES(?, DATETIME(?), ?)");
    const auto apply = [&](const _stAttUserTempSch& row) {
        int rc = SQLITE_OK;
        // The clearing happens per row, so with a change that clears and inserts, two rows for the
        // same person and day leave just the second.
        if (change != kTempAddPeriod) {
            clear.Reset();
            rc = att::Done(clear.Bind(1, row.USERUID)
                               .Bind(2, att::DayStart(row.ONEDATE.c_str()))
                               .Bind(3, att::DayEnd(row.ONEDATE.c_str())));
        }
        if (rc != SQLITE_OK || change == kTempRemoveDay) return rc;
        insert.Reset();
        return att::Done(insert.Bind(1, row.USERUID)
                             .Bind(2, att::DayStart(row.ONEDATE.c_str()))
                             .Bind(3, change == kTempNoPeriods ? std::string() : row.SCHCLASSUID));
    };
    // The rows of one person that follow each other are her write: all of them, or none when she is
    // gone or one of them is refused.
    _stAttUserTempSch row;
    // row always holds the next row not yet dealt with. The loops below depend on this to see
    // where one person ends and the next begins.
    bool more = next(row);
    int failedRows = 0;
    // Once the group reports itself lost the loop stops; rows not yet fetched are neither written
    // nor counted as failed.
    while (more && group.Lost() == SQLITE_OK) {
        // A copy is needed because next overwrites row while the person's rows are being applied.
        const std::string uid = row.USERUID;
        int rows = 0;
        // rows grows only after a row has been applied, so a refused row is still the current one
        // when the write returns.
        const int rc = group.Write([&] {
            return att::WriteForUser(db, uid, [&] {
                for (; more && row.USERUID == uid; more = next(row), ++rows)
                    if (const int rc = apply(row); rc != SQLITE_OK) return rc;
                return SQLITE_OK;
            });
        });
        if (rc == SQLITE_OK) continue;
        // Skips to the next person and completes the count. If the third of five rows is refused,
        // rows is 2 and this loop adds 3, so all five count as failed. If the write ended before
        // any row was applied, it counts all five itself.
        for (; more && row.USERUID == uid; more = next(row)) ++rows;  // the rest of hers: left as they were
        failedRows += rows;
    }
    // The group counts its writes per person, so the number of failed rows is filled in separately
    // afterwards.
    failures = group.Failures();
    failures.rows = failedRows;
    return group.Commit();
}

// Whole days are covered at both ends: from "2024-05-01" to "2024-05-03" removes three days.
int CVXAttendanceDB::DeleteUserTempSchedules(const char* userUid, const char* startDate, const char* endDate)
{
    return att::Done(Stmt(Connection(), "DELETE FROM tb_USER_TEMP_SCH WHERE USERUID = ? AND ONEDATE BETWEEN DATETIME(?) AND DATETIME(?)")
        .Bind(1, userUid)
        .Bind(2, att::DayStart(startDate))
        .Bind(3, att::DayEnd(endDate)));
}

// The statement has no ORDER BY, so callers must not rely on the order of days or periods.
int CVXAttendanceDB::QueryUserTempSchedules(const char* userUid, const char* startDate, const char* endDate,
                                            const AttRowCallback<_stAttUserTempSchView>& cb, AttCancel* cancel)
{
    Stmt q(Connection(), "SELECT * FROM view_USER_TEMP_SCH_SCHCLASS WHERE USERUID = ? "
                         "AND ONEDATE BETWEEN DATETIME(?) AND DATETIME(?)");
    q.Bind(1, userUid).Bind(2, att::DayStart(startDate)).Bind(3, att::DayEnd(endDate));
    return att::ForEachRow<_stAttUserTempSchView>(
        q,
        [](const Stmt& s, _stAttUserTempSchView& t) {
            t.USERUID = s.Text(0);
            // Cut to the date, so a day reads "2024-05-01" without the midnight time it is stored
            // with.
            t.ONEDATE = std::string(s.Text(1)).substr(0, 10);
            t.SCHCLASSUID = s.Text(2);
            t.STARTTIME = s.Text(3);
            t.ENDTIME = s.Text(4);
            t.COLOR = static_cast<uint32_t>(s.Int64(5));
        },
        cb, cancel);
}
