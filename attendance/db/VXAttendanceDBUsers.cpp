// Department and user statements, the cascading deletes and the data clearance.
#include "attendance/db/AttLists.h"
#include "attendance/db/AttPinyin.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/AttStoredRow.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"

using att::Stmt;

namespace {

// Columns are read by position, in the order InsertDepartment writes them, so a SELECT * on
// tb_DEPARTMENTS that uses this filler depends on the table's column order.
void FillDepartment(const Stmt& q, _stAttDepartment& d)
{
    d.UID = q.Text(0);
    d.DEPTID = q.Text(1);
    d.DEPTNAME = att::Ansi(q, 2);
    d.DefaultSchUID = q.Text(3);
}

// Runs statements that each take the same single bound text, in order; stops at the first failure.
int RunEach(sqlite3* db, std::initializer_list<const char*> statements, const std::string& value)
{
    for (const char* sql : statements) {
        // The statement is a temporary that ends with this line, so none is still open when the
        // next one runs or when the caller commits.
        int rc = att::Done(Stmt(db, sql).Bind(1, value));
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

int CVXAttendanceDB::InsertDepartment(_stAttDepartment& dept)
{
    // The new UID reaches the caller through dept. It is set before the insert, so dept is changed
    // even when the insert fails.
    dept.UID = CreateAttUid();
    return att::Done(Stmt(Connection(), "INSERT INTO tb_DEPARTMENTS VALUES(?,?,?,?)")
                         .Bind(1, dept.UID)
                         .Bind(2, dept.DEPTID)
                         .Bind(3, ToUtf8(dept.DEPTNAME))
                         .Bind(4, dept.DefaultSchUID));
}

// A number counts as held when a department bears it, and also when a user's DEFAULTDEPTID names
// it without any such department. held is written only when the result is SQLITE_OK.
int CVXAttendanceDB::IsDepartmentNumberHeld(const std::string& deptId, bool& held)
{
    Stmt q(Connection(), "SELECT EXISTS(SELECT 1 FROM tb_DEPARTMENTS WHERE DEPTID = ?1) OR "
                         "EXISTS(SELECT 1 FROM tb_USERINFO WHERE DEFAULTDEPTID = ?1)");
    q.Bind(1, deptId);
    const int rc = att::Step(q);
    // A SELECT of EXISTS gives one row whatever the tables hold, so a result other than SQLITE_ROW
    // is a failure and is passed on.
    if (rc != SQLITE_ROW) return rc;
    held = q.Int(0) != 0;
    return SQLITE_OK;
}

// The cast makes the comparison numeric: as text "9" would beat "12", as integers 12 wins. Numbers
// that only users refer to count as well.
int CVXAttendanceDB::HighestDepartmentNumber(int64_t& highest)
{
    Stmt q(Connection(), "SELECT MAX(n) FROM (SELECT CAST(DEPTID AS INTEGER) AS n FROM tb_DEPARTMENTS "
                         "UNION ALL SELECT CAST(DEFAULTDEPTID AS INTEGER) FROM tb_USERINFO)");
    const int rc = att::Step(q);
    if (rc != SQLITE_ROW) return rc;
    // MAX over no rows is still one row, holding NULL, which SQLite reads as integer 0. Empty
    // tables therefore give 0 and no error.
    highest = q.Int64(0);
    return SQLITE_OK;
}

// Users and punches are taken together, so a number that occurs only in punches counts too. The
// recursion starts at the smallest USERID and looks up the next larger one until there is none:
// punches 3, 3, 3, 8 yield 3, 8 and NULL, and MAX skips the NULL.
int CVXAttendanceDB::HighestUserNumber(int64_t& highest)
{
    // The punches' numbers are read one distinct number at a time along the (USERID, TIME) index,
    // so the cost follows the persons, not the punches.
    Stmt q(Connection(), "WITH RECURSIVE punched(user) AS (SELECT MIN(USERID) FROM tb_acc_monitor_log UNION ALL "
                         "SELECT (SELECT MIN(l.USERID) FROM tb_acc_monitor_log l WHERE l.USERID > punched.user) "
                         "FROM punched WHERE punched.user IS NOT NULL) "
                         "SELECT MAX(n) FROM (SELECT CAST(USERID AS INTEGER) AS n FROM tb_USERINFO "
                         "UNION ALL SELECT CAST(user AS INTEGER) FROM punched)");
    const int rc = att::Step(q);
    if (rc != SQLITE_ROW) return rc;
    highest = q.Int64(0);
    return SQLITE_OK;
}

// One statement answers both questions and keeps them apart, since a number may belong to a user,
// occur only in punches, or both. Neither output is written on failure.
int CVXAttendanceDB::IsUserNumberHeld(const std::string& userId, bool& user, bool& punched)
{
    Stmt q(Connection(), "SELECT EXISTS(SELECT 1 FROM tb_USERINFO WHERE USERID = ?1), "
                         "EXISTS(SELECT 1 FROM tb_acc_monitor_log WHERE USERID = ?1)");
    q.Bind(1, userId);
    const int rc = att::Step(q);
    if (rc != SQLITE_ROW) return rc;
    user = q.Int(0) != 0;
    punched = q.Int(1) != 0;
    return SQLITE_OK;
}

// The row is found by UID, so DEPTID itself can change here. Users name their department by
// DEPTID, and this statement does not touch their rows.
int CVXAttendanceDB::UpdateDepartment(const _stAttDepartment& dept)
{
    return att::Done(Stmt(Connection(), "UPDATE tb_DEPARTMENTS SET DEPTID = ?, DEPTNAME = ?, DefaultSchUID = ? WHERE UID = ?")
                         .Bind(1, dept.DEPTID)
                         .Bind(2, ToUtf8(dept.DEPTNAME))
                         .Bind(3, dept.DefaultSchUID)
                         .Bind(4, dept.UID));
}

store::AsReadAnswer CVXAttendanceDB::ReadDepartment(const std::string& uid, _stAttDepartment& out, std::string& stamp)
{
    return att::ReadStoredRow(Connection(), att::UidKey("tb_DEPARTMENTS", uid), FillDepartment, out, stamp);
}

// Only DefaultSchUID is compared and written; other differences between edited and shown are
// ignored. The row is addressed by shown.UID, and asRead is the stamp of the read that gave shown.
store::AsReadAnswer CVXAttendanceDB::WriteDepartmentSchedule(const _stAttDepartment& edited, const _stAttDepartment& shown,
                                                             const std::string& asRead)
{
    return store::WriteAsRead(Connection(), att::UidKey("tb_DEPARTMENTS", shown.UID), asRead,
                              {{"DefaultSchUID", shown.DefaultSchUID}}, {{"DefaultSchUID", edited.DefaultSchUID}});
}

// A failed statement returns before the commit, so the department keeps all its records. The first
// four statements find the members by DEPTUID, so the department row goes last, while that link
// still stands. No statement here deletes from tb_USERINFO.
int CVXAttendanceDB::DeleteDepartment(const _stAttDepartment& dept)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    // Children before parents: replenishments before the punches they point to.
    int rc = RunEach(db,
                     {"DELETE FROM tb_USER_OVERTIME WHERE USERUID IN (SELECT USERUID FROM view_USERINFO WHERE DEPTUID = ?)",
                      "DELETE FROM tb_USER_SPEDAY WHERE USERUID IN (SELECT USERUID FROM view_USERINFO WHERE DEPTUID = ?)",
                      "DELETE FROM tb_CHECKEXACT WHERE acc_log_id IN (SELECT id FROM tb_acc_monitor_log WHERE USERID IN "
                      "(SELECT USERID FROM view_USERINFO WHERE DEPTUID = ?))",
                      "DELETE FROM tb_acc_monitor_log WHERE USERID IN (SELECT USERID FROM view_USERINFO WHERE DEPTUID = ?)",
                      "DELETE FROM tb_DEPARTMENTS WHERE UID = ?"},
                     dept.UID);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

int CVXAttendanceDB::ListDepartments(int sortColumn, bool asc, const AttRowCallback<_stAttDepartment>& cb,
                                     AttCancel* cancel)
{
    Stmt q(Connection(), "SELECT * FROM tb_DEPARTMENTS" + att::OrderBy(sortColumn, asc, 4));
    return att::ForEachRow<_stAttDepartment>(q, FillDepartment, cb, cancel);
}

int CVXAttendanceDB::InsertUserInfo(_stAttUser& user)
{
    // UID and PINYINSHOU are made here and handed back through user, overwriting what the caller
    // put there. UpdateUserInfo rebuilds PINYINSHOU the same way, so the column QueryUserInfos
    // searches follows the name.
    user.UID = CreateAttUid();
    user.PINYINSHOU = MakePinyinInitials(user.NAME);
    return att::Done(Stmt(Connection(), "INSERT INTO tb_USERINFO VALUES(?,?,?,?,?,?)")
                         .Bind(1, user.UID)
                         .Bind(2, user.USERID)
                         .Bind(3, ToUtf8(user.NAME))
                         .Bind(4, user.DEFAULTDEPTID)
                         .Bind(5, user.ISLEAVE)
                         .Bind(6, ToUtf8(user.PINYINSHOU)));
}

// Supplies the transaction for callers that have none. FollowUser and MendSteps hold their own and
// reach the inner method through FollowUserInTransaction.
int CVXAttendanceDB::InsertUserAndRun(_stAttUser& user, const std::string& scheduleUid)
{
    att::Transaction tx(Connection());
    if (!tx.Ok()) return tx.Code();
    const int rc = InsertUserAndRunInTransaction(user, scheduleUid);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

int CVXAttendanceDB::InsertUserAndRunInTransaction(_stAttUser& user, const std::string& scheduleUid)
{
    // The user goes first because the assignment below needs the UID that InsertUserInfo creates.
    const int rc = InsertUserInfo(user);
    if (rc != SQLITE_OK) return rc;
    // The assignment's own refusal is not the add's (she is the user either way); a failure of the
    // file fails the commit of both.
    InsertUserOfRun({user.UID, scheduleUid, "2019-01-02", "2099-12-30"});
    return SQLITE_OK;
}

int CVXAttendanceDB::UpdateUserInfo(_stAttUser& user)
{
    user.PINYINSHOU = MakePinyinInitials(user.NAME);
    return att::Done(Stmt(Connection(), "UPDATE tb_USERINFO SET USERID = ?, NAME = ?, DEFAULTDEPTID = ?, ISLEAVE = ?, "
                                        "PINYINSHOU = ? WHERE UID = ?")
                         .Bind(1, user.USERID)
                         .Bind(2, ToUtf8(user.NAME))
                         .Bind(3, user.DEFAULTDEPTID)
                         .Bind(4, user.ISLEAVE)
                         .Bind(5, ToUtf8(user.PINYINSHOU))
                         .Bind(6, user.UID));
}

int CVXAttendanceDB::DeleteUserInfo(const char* userUid)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    // Punches carry the user's number, not the UID, so the number is read before anything is
    // deleted. A null userUid becomes empty text, because a std::string cannot be built from a
    // null pointer.
    std::string uid = userUid ? userUid : "", userId;
    {
        // The inner block closes this lookup before the deletes start.
        Stmt q(db, "SELECT USERID FROM tb_USERINFO WHERE UID = ?");
        q.Bind(1, uid);
        int rows = 0;
        while (q.Next()) {
            userId = q.Text(0);
            ++rows;
        }
        // No row, several rows and a failed read all give the same -1, so a caller cannot tell
        // them apart by the result.
        if (q.Failed() || rows != 1) return -1;  // the transaction rolls back untouched
    }
    int rc = RunEach(db,
                     {"DELETE FROM tb_CHECKEXACT WHERE acc_log_id IN (SELECT acc_log_id FROM view_CHECKEXACT WHERE USERUID = ?)",
                      "DELETE FROM tb_USER_OF_RUN WHERE USERUID = ?", "DELETE FROM tb_USER_SPEDAY WHERE USERUID = ?",
                      "DELETE FROM tb_USER_TEMP_SCH WHERE USERUID = ?", "DELETE FROM tb_USER_OVERTIME WHERE USERUID = ?"},
                     uid);
    // The user's punches go once their replenishment rows are gone.
    if (rc == SQLITE_OK) rc = RunEach(db, {"DELETE FROM tb_acc_monitor_log WHERE USERID = ?"}, userId);
    // The user's own row goes last, after the rows that refer to it by UID or by number.
    if (rc == SQLITE_OK) rc = RunEach(db, {"DELETE FROM tb_USERINFO WHERE UID = ?"}, uid);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

int CVXAttendanceDB::QueryUserInfos(const char* deptUid, int mode, const char* text,
                                    const AttRowCallback<_stAttUserView>& cb, AttCancel* cancel)
{
    // mode is the index into this table. Column names come from here and not from the caller,
    // whose text reaches the statement only as a bound value.
    static const char* const kMatchColumn[] = {"PINYINSHOU", "USERID", "NAME"};
    std::string sql = "SELECT * FROM view_USERINFO";
    bool byDept = deptUid && *deptUid;
    bool byText = mode >= 0 && mode <= 2;
    if (byDept) sql += " WHERE DEPTUID = ?1";
    // The parameters have fixed numbers, so each bind stays right whichever filter is absent. With
    // the text filter alone the statement holds only ?2, and SQLite still accepts index 2.
    if (byText) sql += std::string(byDept ? " AND " : " WHERE ") + kMatchColumn[mode] + " LIKE ?2 ESCAPE '\\'";
    sql += " ORDER BY 2 ASC";
    Stmt q(Connection(), sql);
    if (byDept) q.Bind(1, deptUid);
    // The match is by prefix: "12" is bound as "12%" and finds 12 and 120 but not 312. Null or
    // empty text leaves "%", which matches every value that is not NULL.
    if (byText) q.Bind(2, store::EscapeLike(ToUtf8(text ? text : "")) + "%");
    return att::ForEachRow<_stAttUserView>(q, FillAttUserView, cb, cancel);
}

namespace {

// Every row a statement finds for one number, all read before any of them is changed.
template <class Row, class Fill>
int ReadByNumber(sqlite3* db, const char* sql, const std::string& number, Fill fill, std::vector<Row>& rows)
{
    Stmt q(db, sql);
    q.Bind(1, number);
    while (q.Next()) fill(q, rows.emplace_back());
    // Rows read before a failure stay in the vector, so it is complete only with SQLITE_OK.
    return q.Failed() ? q.Code() : SQLITE_OK;
}

void FillUser(const Stmt& q, _stAttUser& u)
{
    // The last field, PINYINSHOU, is not selected and stays empty; UpdateUserInfo builds it again
    // from NAME before it writes the row.
    u = {q.Text(0), q.Text(1), att::Ansi(q, 2), q.Text(3), q.Int(4), ""};
}

// Every user of a number, found by its value through idx_userinfo_number.
int ReadUsers(sqlite3* db, const std::string& number, std::vector<_stAttUser>& users)
{
    // Comparing as integers makes a stored "0012" and "12" the same number, so one lookup can
    // return several users.
    Stmt q(db, "SELECT UID, USERID, NAME, DEFAULTDEPTID, ISLEAVE FROM tb_USERINFO WHERE CAST(USERID AS INTEGER) = ?1");
    q.Bind(1, att::ParseDecimal(number));
    while (q.Next()) FillUser(q, users.emplace_back());
    return q.Failed() ? q.Code() : SQLITE_OK;
}

}  // namespace

// Adds the user when the number is unknown, otherwise brings each row of that number to the step's
// name and department with ISLEAVE 0. It neither opens nor commits a transaction; the caller must
// hold one.
int CVXAttendanceDB::FollowUserInTransaction(sqlite3* db, MendStep& step)
{
    step.outcome = MendStep::Unchanged;
    std::vector<_stAttUser> users;
    int rc = ReadUsers(db, step.number, users);
    if (rc != SQLITE_OK) return rc;
    if (users.empty()) {
        std::vector<_stAttDepartment> of;
        rc = ReadByNumber(db, "SELECT * FROM tb_DEPARTMENTS WHERE DEPTID = ?1", step.departmentId, FillDepartment, of);
        _stAttUser user{"", step.number, step.name, step.departmentId, 0, ""};
        // An unknown department does not stop the add: the user is inserted with that number and
        // the assignment gets an empty schedule UID.
        if (rc == SQLITE_OK) rc = InsertUserAndRunInTransaction(user, of.empty() ? "" : of.front().DefaultSchUID);
        if (rc == SQLITE_OK) step.outcome = MendStep::Added;
        return rc;
    }
    for (_stAttUser& u : users) {
        // Rows that already agree are not written. Of two rows with one number, one matching and
        // one with ISLEAVE 1, only the second is updated, and the step counts as Changed.
        if (u.NAME == step.name && u.DEFAULTDEPTID == step.departmentId && u.ISLEAVE == 0) continue;
        u.NAME = step.name;
        u.DEFAULTDEPTID = step.departmentId;
        u.ISLEAVE = 0;
        if ((rc = UpdateUserInfo(u)) != SQLITE_OK) return rc;
        step.outcome = MendStep::Changed;
    }
    return SQLITE_OK;
}

int CVXAttendanceDB::FollowUser(const std::string& number, const std::string& name, const std::string& departmentId,
                                MendStep::Outcome& outcome)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    MendStep step{MendStep::FollowUser, number, name, departmentId};
    int rc = FollowUserInTransaction(db, step);
    if (rc == SQLITE_OK && step.outcome != MendStep::Unchanged) rc = att::Commit(tx);
    // A failed commit also reports Unchanged, since the change did not last.
    outcome = rc == SQLITE_OK ? step.outcome : MendStep::Unchanged;
    return rc;
}

// Only departments, users and punches are asked; rows in other tables do not keep bare from being
// true.
int CVXAttendanceDB::HoldsNothing(bool& bare)
{
    Stmt q(Connection(), "SELECT NOT EXISTS(SELECT 1 FROM tb_DEPARTMENTS) AND NOT EXISTS(SELECT 1 FROM tb_USERINFO) "
                         "AND NOT EXISTS(SELECT 1 FROM tb_acc_monitor_log)");
    const int rc = att::Step(q);
    if (rc != SQLITE_ROW) return rc;
    bare = q.Int(0) != 0;
    return SQLITE_OK;
}

// The steps stand or fall together: an error in one returns before the single commit, so the
// earlier ones are undone too. Their outcome fields keep what was set, so read them only after
// SQLITE_OK.
int CVXAttendanceDB::MendSteps(std::vector<MendStep>& steps)
{
    sqlite3* db = Connection();
    bool changed = false;
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    for (MendStep& step : steps) {
        // The program's close ends the page between two steps, none of it written.
        if (plat::StopRequested()) return SQLITE_INTERRUPT;
        step.outcome = MendStep::Unchanged;
        std::vector<_stAttUser> users;
        std::vector<_stAttDepartment> departments;
        int rc = SQLITE_OK;
        // Rows are read step by step, so a step sees what earlier ones did: a second add of the
        // same department number finds the first and stays Unchanged. FollowUser does its own
        // reading.
        if (step.kind == MendStep::AddDepartment || step.kind == MendStep::DeleteDepartment)
            rc = ReadByNumber(db, "SELECT * FROM tb_DEPARTMENTS WHERE DEPTID = ?1", step.number, FillDepartment, departments);
        else if (step.kind == MendStep::DeleteUser)
            rc = ReadUsers(db, step.number, users);
        if (rc != SQLITE_OK) return rc;
        switch (step.kind) {
        case MendStep::AddDepartment:
            // A department that already has the number is left as it is, even under another name.
            if (!departments.empty()) break;
            departments.push_back({"", step.number, step.name, ""});
            rc = InsertDepartment(departments.back());
            step.outcome = MendStep::Added;
            break;
        case MendStep::FollowUser:
            rc = FollowUserInTransaction(db, step);
            break;
        case MendStep::DeleteUser:
            // DeleteUserInfo opens a Transaction of its own inside this one, as DeleteDepartment
            // does below, so both rely on att::Transaction being nestable.
            for (size_t i = 0; i < users.size() && rc == SQLITE_OK; ++i) rc = DeleteUserInfo(users[i].UID.c_str());
            if (!users.empty()) step.outcome = MendStep::Deleted;
            break;
        case MendStep::DeleteDepartment:
            for (size_t i = 0; i < departments.size() && rc == SQLITE_OK; ++i) rc = DeleteDepartment(departments[i]);
            if (!departments.empty()) step.outcome = MendStep::Deleted;
            break;
        }
        if (rc != SQLITE_OK) return rc;
        changed = changed || step.outcome != MendStep::Unchanged;
    }
    return changed ? att::Commit(tx) : SQLITE_OK;
}

int CVXAttendanceDB::ClearAttendanceRecords() { return ClearRecords(false); }

int CVXAttendanceDB::ClearAttendanceRecordsAndUsers() { return ClearRecords(true); }

int CVXAttendanceDB::ClearRecords(bool withUsers)
{
    sqlite3* db = Connection();
    int rc;
    {
        att::Transaction tx(db);
        if (!tx.Ok()) return tx.Code();
        // Replenishments go before the punches they point to, as in the single deletes.
        rc = att::Exec(db, "DELETE FROM tb_CHECKEXACT; DELETE FROM tb_acc_monitor_log; DELETE FROM tb_USER_SPEDAY; "
                           "DELETE FROM tb_USER_OVERTIME;");
        if (rc == SQLITE_OK && withUsers) rc = att::Exec(db, "DELETE FROM tb_USERINFO");
        // SQLite keeps the last id of an AUTOINCREMENT table here; with the table empty and seq 0,
        // the next punch gets id 1.
        if (rc == SQLITE_OK) rc = att::Exec(db, "UPDATE sqlite_sequence SET seq = 0 WHERE name = 'tb_acc_monitor_log'");
        if (rc == SQLITE_OK) rc = att::Commit(tx);
    }
    // The hook runs only after a successful commit, and after the block has ended the transaction.
    if (rc == SQLITE_OK) RunReloadHook();
    return rc;
}
