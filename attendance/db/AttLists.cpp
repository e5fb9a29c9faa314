#include "attendance/db/AttLists.h"

#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"

namespace {

using att::Stmt;

// The users with their departments; a list of the cache's users joins only departments that exist.
const char kUsersFrom[] =
    "SELECT u.USERID, u.NAME, u.DEFAULTDEPTID, u.ISLEAVE, u.UID, d.UID, d.DEPTNAME, u.PINYINSHOU, d.DEPTID "
    "FROM tb_USERINFO u ";

// The numeric value of USERID as the cache compares it (ParseDecimal agrees for every text of blanks,
// a sign and up to 18 digits); an index on it gives the lists their order.
#define ORV_USER_NUMBER "CAST(u.USERID AS INTEGER)"

// What the database holds beyond the cache's last load: users and departments added since, which
// the cache appended (each department's users after the loaded ones; departments after the loaded
// ones), in the order they came.
struct Appended {
    bool users = false, departments = false;
};
Appended AppendedSince(const AttUserList& list)
{
    Appended a;
    if (list.order == AttUserList::Order::Search) return a;
    auto above = [](const char* table, int64_t mark) {
        if (mark == INT64_MAX) return false;
        Stmt q(CVXAttendanceDB::GetInstance()->Connection(), std::string("SELECT IFNULL(MAX(rowid), 0) FROM ") + table);
        return q.Next() && q.Int64(0) > mark;
    };
    a.users = above("tb_USERINFO", list.loadedUpTo);
    a.departments = above("tb_DEPARTMENTS", list.departmentsLoadedUpTo);
    return a;
}

std::string UsersSql(const AttUserList& list, bool count, Appended appended = {})
{
    static const char* const kMatchColumn[] = {"PINYINSHOU", "USERID", "NAME"};
    const bool search = list.order == AttUserList::Order::Search;
    std::string sql = count ? "SELECT COUNT(*) FROM tb_USERINFO u " : kUsersFrom;
    sql += search ? "LEFT JOIN" : "JOIN";
    sql += " tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE 1";
    if (!list.deptUid.empty()) sql += " AND d.UID = ?1";
    if (list.mode >= 0 && list.mode <= 2) sql += std::string(" AND u.") + kMatchColumn[list.mode] + " LIKE ?2 ESCAPE '\\'";
    if (count) return sql;
    // The cache's order of the departments, and of a department's users (without anything appended:
    // the indexes' orders).
    const std::string departments =
        (appended.departments ? "d.rowid > ?6, CASE WHEN d.rowid > ?6 THEN d.rowid END, " : "") + std::string("d.DEPTNAME, d.rowid");
    const std::string users = (appended.users ? "u.rowid > ?5, CASE WHEN u.rowid > ?5 THEN u.rowid END, " : "") +
                              std::string(ORV_USER_NUMBER ", u.NAME, u.rowid");
    switch (list.order) {
    case AttUserList::Order::ByNumber:
        // The cache's users by number; equal numbers in the cache's order.
        sql += " ORDER BY " ORV_USER_NUMBER ", " + departments + ", " +
               (appended.users ? "u.rowid > ?5, CASE WHEN u.rowid > ?5 THEN u.rowid END, " : "") + "u.NAME, u.rowid";
        break;
    case AttUserList::Order::ByDepartment: sql += " ORDER BY " + departments + ", " + users; break;
    case AttUserList::Order::Search: sql += " ORDER BY " ORV_USER_NUMBER ", u.NAME, u.rowid, d.rowid"; break;
    }
    return sql + " LIMIT ?4 OFFSET ?3";
}

void BindUsers(Stmt& q, const AttUserList& list, Appended appended = {})
{
    if (appended.users) q.Bind(5, list.loadedUpTo);
    if (appended.departments) q.Bind(6, list.departmentsLoadedUpTo);
    if (!list.deptUid.empty()) q.Bind(1, list.deptUid);
    if (list.mode >= 0 && list.mode <= 2) q.Bind(2, store::EscapeLike(ToUtf8(list.text)) + "%");
}


_stAttUser UserOf(const _stAttUserView& v) { return {v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, ""}; }

int CountOf(Stmt& q, int& total)
{
    total = 0;
    if (!q.Ok()) return q.Code();
    if (q.Next()) total = q.Int(0);
    return q.Code();
}

// One user of a look-up: found and out when the query gave a row.
int FindUser(Stmt& q, bool& found, _stAttUser& out)
{
    found = false;
    _stAttUserView v;
    const AttRowCallback<_stAttUserView> keep = [&](const _stAttUserView& row) {
        v = row;
        found = true;
    };
    const int rc = att::ForEachRow<_stAttUserView>(q, FillAttUserView, keep, nullptr);
    if (found) out = UserOf(v);
    return rc;
}

// A NULL integer column (no matching row of a LEFT JOIN) reads as -1.
int IntOrMinusOne(const Stmt& q, int col)
{
    return sqlite3_column_type(q.Handle(), col) == SQLITE_NULL ? -1 : q.Int(col);
}

}  // namespace

void FillAttUserView(const att::Stmt& q, _stAttUserView& u)
{
    u.USERID = q.Text(0);
    u.NAME = att::Ansi(q, 1);
    u.DEFAULTDEPTID = q.Text(2);
    u.ISLEAVE = q.Int(3);
    u.USERUID = q.Text(4);
    u.DEPTUID = q.Text(5);
    u.DEPTNAME = att::Ansi(q, 6);
    u.PINYINSHOU = q.Text(7);
    u.DEPTID = q.Text(8);
}

int CountAttUsers(const AttUserList& list, int& total)
{
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), UsersSql(list, true));
    BindUsers(q, list);
    return CountOf(q, total);
}

int ListAttUsers(const AttUserList& list, int first, int count, const AttRowCallback<_stAttUserView>& cb,
                 AttCancel* cancel)
{
    const Appended appended = AppendedSince(list);
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), UsersSql(list, false, appended));
    BindUsers(q, list, appended);
    q.Bind(3, first).Bind(4, count);
    return att::ForEachRow<_stAttUserView>(q, FillAttUserView, cb, cancel);
}

int FindAttUserByNumber(int64_t userId, bool& found, _stAttUser& out)
{
    // The cache's order is departments by DEPTNAME, each one's users by number and NAME: the last of
    // them is the first in the opposite order.
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           std::string(kUsersFrom) + "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE " ORV_USER_NUMBER
                                     " = ?1 ORDER BY d.DEPTNAME DESC, d.rowid DESC, u.NAME DESC, u.rowid DESC LIMIT 1");
    q.Bind(1, userId);
    return FindUser(q, found, out);
}

int FindAttUserByUid(const std::string& uid, bool& found, _stAttUser& out)
{
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           std::string(kUsersFrom) + "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE u.UID = ?1 LIMIT 1");
    q.Bind(1, uid);
    return FindUser(q, found, out);
}

int FindAttDepartmentOfUser(const std::string& userId, bool& found, _stAttDepartment& out)
{
    found = false;
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           "SELECT d.UID, d.DEPTID, d.DEPTNAME, d.DefaultSchUID FROM tb_USERINFO u "
           "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE u.USERID = ?1 ORDER BY d.DEPTNAME, d.rowid LIMIT 1");
    q.Bind(1, userId);
    if (!q.Ok()) return q.Code();
    if (q.Next()) {
        found = true;
        out = {q.Text(0), q.Text(1), att::Ansi(q, 2), q.Text(3)};
    }
    return q.Code();
}

int CountDeptSchedulePersons(const char* deptUid, int& total)
{
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           "SELECT COUNT(*) FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID "
           "LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID WHERE d.UID = ?1 AND u.ISLEAVE = 0");
    q.Bind(1, deptUid ? deptUid : "");
    return CountOf(q, total);
}

int ListDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate, int first, int count,
                             const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel)
{
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           "SELECT u.UID, u.USERID, u.NAME, r.NAME, o.STARTDATE, o.ENDDATE, "
           "(SELECT NULLIF(COUNT(*), 0) FROM tb_USER_TEMP_SCH t "
           "  WHERE t.USERUID = u.UID AND t.ONEDATE BETWEEN DATETIME(?2) AND DATETIME(?3)), "
           "r.STARTDATE, r.ENDDATE, r.CYLE, r.UNITS, o.NUM_OF_RUN_UID "
           "FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID "
           "LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID LEFT JOIN tb_NUM_RUN r ON r.UID = o.NUM_OF_RUN_UID "
           "WHERE d.UID = ?1 AND u.ISLEAVE = 0 ORDER BY u.rowid, o.rowid LIMIT ?5 OFFSET ?4");
    q.Bind(1, deptUid ? deptUid : "").Bind(2, att::DayStart(startDate)).Bind(3, att::DayEnd(endDate));
    q.Bind(4, first).Bind(5, count);
    return att::ForEachRow<_stAttScheduleOverview>(
        q,
        [](const Stmt& s, _stAttScheduleOverview& o) {
            o.USERUID = s.Text(0);
            o.USERID = s.Text(1);
            o.USER_NAME = att::Ansi(s, 2);
            o.NUM_RUN_NAME = att::Ansi(s, 3);
            o.USER_RUN_STARTDATE = s.Text(4);
            o.USER_RUN_ENDDATE = s.Text(5);
            o.COUNT_TEMP_SCH = IntOrMinusOne(s, 6);
            o.NUM_RUN_STARTDATE = s.Text(7);
            o.NUM_RUN_ENDDATE = s.Text(8);
            o.CYLE = IntOrMinusOne(s, 9);
            o.UNITS = IntOrMinusOne(s, 10);
            o.NUM_OF_RUN_UID = s.Text(11);
        },
        cb, cancel);
}

namespace {
std::string OriginalsSql(const _stAttReportQuery& query, bool count)
{
    std::string sql = count ? "SELECT COUNT(*), IFNULL(MAX(id), 0)" : "SELECT *";
    sql += " FROM view_acc_monitor_log WHERE TIME BETWEEN DATETIME(?1) AND DATETIME(?2) AND ";
    sql += query.mode == 0 ? "DEPTUID" : "USERUID";
    sql += " IN (SELECT value FROM json_each(?3))";
    return count ? sql : sql + " AND id <= ?6 ORDER BY USERID, TIME LIMIT ?5 OFFSET ?4";
}

void BindOriginals(Stmt& q, const _stAttReportQuery& query)
{
    q.Bind(1, att::DayStart(query.startDate.c_str()))
        .Bind(2, att::DayEnd(query.endDate.c_str()))
        .Bind(3, att::JsonArray(query.uids));
}

void FillMonitorLogView(const Stmt& q, _stAttMonitorLogView& r)
{
    r.id = q.Int(0);
    r.TIME = q.Text(1);
    r.USERUID = q.Text(2);
    r.NAME = att::Ansi(q, 3);
    r.DEFAULTDEPTID = q.Text(4);
    r.ISLEAVE = q.Int(5);
    r.USERID = q.Text(6);
    r.DEPTNAME = att::Ansi(q, 7);
    r.DEPTUID = q.Text(8);
}
}  // namespace

int CountAttOriginals(const _stAttReportQuery& query, int& total, int64_t& upToId)
{
    total = 0;
    upToId = 0;
    if (query.mode != 0 && query.mode != 1) return SQLITE_OK;
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), OriginalsSql(query, true));
    BindOriginals(q, query);
    if (!q.Ok()) return q.Code();
    if (q.Next()) {
        total = q.Int(0);
        upToId = q.Int64(1);
    }
    return q.Code();
}

int ListAttOriginals(const _stAttReportQuery& query, int64_t upToId, int first, int count,
                     const AttRowCallback<_stAttMonitorLogView>& cb, AttCancel* cancel)
{
    if (query.mode != 0 && query.mode != 1) return SQLITE_OK;
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), OriginalsSql(query, false));
    BindOriginals(q, query);
    q.Bind(4, first).Bind(5, count).Bind(6, upToId);
    return att::ForEachRow<_stAttMonitorLogView>(q, FillMonitorLogView, cb, cancel);
}
