#include "attendance/db/AttLists.h"

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

using att::Stmt;

sqlite3* Connection() { return CVXAttendanceDB::GetInstance()->Connection(); }

// The key (AttRowIds::Key) of a row's column, read in place; a NULL has a key of its own.
uint64_t KeyOf(const Stmt& q, int column)
{
    if (sqlite3_column_type(q.Handle(), column) == SQLITE_NULL) return AttRowIds::kNullKey;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.Handle(), column));
    return AttRowIds::Key(text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(q.Handle(), column))) : std::string_view());
}

// The users with their departments; a list of the cache's users joins only departments that exist.
const char kUserColumns[] =
    "SELECT u.USERID, u.NAME, u.DEFAULTDEPTID, u.ISLEAVE, u.UID, d.UID, d.DEPTNAME, u.PINYINSHOU, d.DEPTID";
const char kUsersFrom[] =
    "SELECT u.USERID, u.NAME, u.DEFAULTDEPTID, u.ISLEAVE, u.UID, d.UID, d.DEPTNAME, u.PINYINSHOU, d.DEPTID "
    "FROM tb_USERINFO u ";

// The numeric value of USERID as the cache compares it (ParseDecimal agrees for every text of blanks,
// a sign and up to 18 digits); an index on it gives the lists their order.
#define ORV_USER_NUMBER "CAST(u.USERID AS INTEGER)"

// Rows read by identity, for rows first .. first + count - 1 of ids: sql selects the rows of the
// rowids bound as :ids (a JSON array), each row's key text (AttRowIds::Key) in its last column but one
// and its rowid in its last, in the order that tells the rows of one identity apart (the k-th of them
// stands in its k-th neighbouring row of the list, AttRowIds::Repeat); bind binds the statement's other
// parameters. A row whose identity (rowid and key) has no such row stays empty: its record went, or
// another took its rowid.
template <class Row>
int ReadBound(const AttRowIds& ids, int first, int count, const std::string& sql, const std::function<void(Stmt&)>& bind,
              const std::function<void(const Stmt&, Row&)>& fill, AttBoundRows<Row>& out)
{
    const int size = static_cast<int>(ids.Size());
    if (first < 0 || first >= size || count == 0) return SQLITE_OK;
    const int end = count < 0 ? size : std::min(size, first + count);
    std::vector<int64_t> range;
    std::vector<uint64_t> keys;
    ids.Range(first, end - first, range, &keys);
    std::vector<int64_t> wanted = range;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    Stmt q(Connection(), sql);
    AttBindNamed(q, ":ids", store::JsonIdList(wanted));
    if (bind) bind(q);
    if (!q.Ok()) return q.Code();
    // The rows come by rowid (the statement's order), sorted by identity keeping that order among the
    // rows of one identity: an identity's k-th row is found by a search.
    struct Found {
        std::pair<int64_t, uint64_t> identity;
        Row row;
    };
    std::vector<Found> found;
    found.reserve(wanted.size());
    const int idColumn = q.ColumnCount() - 1;
    while (q.Next()) {
        found.push_back({{q.Int64(idColumn), KeyOf(q, idColumn - 1)}, Row{}});
        fill(q, found.back().row);
    }
    if (q.Failed()) return q.Code();
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.identity < b.identity; });
    size_t k = 0;
    for (size_t j = 0; j < range.size(); ++j) {
        const std::pair<int64_t, uint64_t> identity{range[j], keys[j]};
        k = j == 0 ? static_cast<size_t>(ids.Repeat(first)) : identity == std::make_pair(range[j - 1], keys[j - 1]) ? k + 1 : 0;
        const auto it = std::lower_bound(found.begin(), found.end(), identity,
                                         [](const Found& f, const std::pair<int64_t, uint64_t>& i) { return f.identity < i; });
        const auto at = it + static_cast<std::ptrdiff_t>(std::min(k, static_cast<size_t>(found.end() - it)));
        if (at != found.end() && at->identity == identity) out.emplace_back(at->row);
        else out.emplace_back(std::nullopt);
    }
    return SQLITE_OK;
}

// Reads rows first .. first + count - 1 of ids (count < 0: to the end) a part at a time, handing each
// row that is not gone to cb; read(first, n, rows) reads a part.
template <class Row>
int ForEachBound(const AttRowIds& ids, int first, int count, const std::function<int(int, int, AttBoundRows<Row>&)>& read,
                 const AttRowCallback<Row>& cb, const AttCancel* cancel)
{
    constexpr int kPart = 1024;
    const int size = static_cast<int>(ids.Size());
    const int end = count < 0 ? size : std::min(size, first + count);
    for (int at = std::max(0, first); at < end; at += kPart) {
        AttBoundRows<Row> rows;
        if (const int rc = read(at, std::min(kPart, end - at), rows); rc != SQLITE_OK) return rc;
        for (const std::optional<Row>& row : rows)
            if (row && cb) cb(*row);
        if (att::Stopped(cancel)) return SQLITE_ABORT;
    }
    return SQLITE_OK;
}

// Steps a query as att::StepRows does, until each(q) answers false (the query then ends with 0).
template <class Each>
int StepWhile(Stmt& q, const AttCancel* cancel, Each each)
{
    if (!q.Ok()) return q.Code();
    if (att::Stopped(cancel)) return SQLITE_ABORT;
    att::StopLook look(sqlite3_db_handle(q.Handle()), cancel);
    while (q.Next()) {
        if (!each(static_cast<const Stmt&>(q))) return SQLITE_OK;
        if (att::Stopped(cancel)) return SQLITE_ABORT;
    }
    return att::Ended(q, cancel);
}

// What the database holds beyond the cache's last load: users and departments added since, which
// the cache appended (each department's users after the loaded ones; departments after the loaded
// ones), in the order they came.
struct Appended {
    bool users = false, departments = false;
};
Appended AppendedSince(int64_t usersMark, int64_t departmentsMark)
{
    if (usersMark == INT64_MAX && departmentsMark == INT64_MAX) return {};
    Stmt q(Connection(), "SELECT (SELECT IFNULL(MAX(rowid), 0) FROM tb_USERINFO), (SELECT IFNULL(MAX(rowid), 0) FROM tb_DEPARTMENTS)");
    if (!q.Next()) return {};
    return {usersMark != INT64_MAX && q.Int64(0) > usersMark, departmentsMark != INT64_MAX && q.Int64(1) > departmentsMark};
}

// A row's identity as a count takes it: its rowid, and the key of the text that names its record for
// good (AttRowIds::Key); Push takes them from a row's first two columns.
using EachRow = std::function<bool(int64_t id, uint64_t key)>;
void Push(AttRowIds& ids, const Stmt& s) { ids.Push(s.Int64(0), KeyOf(s, 1)); }

// A query over users (aliases u and d) whose rows are to come in the department cache's order, with
// each user's rows (her records, for a list of records) in the order given.
struct CacheOrderQuery {
    std::string select;  // what a row gives; its first two columns the row's identity (rowid, key text)
    std::string from;    // FROM and joins, then WHERE and its terms (no ORDER BY)
    std::string within;  // ", x.STARTSPECDAY, x.rowid": the order of one user's rows ("" for users)
    std::function<void(Stmt&)> bind;
    int64_t usersMark = INT64_MAX, departmentsMark = INT64_MAX;  // the cache's last load
};

// Steps a query in the cache's order: the departments loaded by name (then row), those added since the
// cache's last load after them in the order they came; each department's users loaded by number,
// NAME (then row), those added since after them in the order they came. No index gives that order
// once something was added, so the loaded and the added are read apart, each in an index's order (at
// most four statements: loaded or added departments, with their loaded or added users) and merged,
// the loaded before the added within a department. each gets every row's identity in order and ends
// the walk by answering false. The SQLite code; SQLITE_ABORT at a stop.
int WalkCacheOrder(const CacheOrderQuery& query, const EachRow& each, const AttCancel* cancel)
{
    if (att::Stopped(cancel)) return SQLITE_ABORT;
    const Appended added = AppendedSince(query.usersMark, query.departmentsMark);
    struct Part {
        bool laterDepartments, laterUsers;
    };
    auto statement = [&](Part part) {
        std::string where, order = part.laterDepartments ? "d.rowid" : "IFNULL(d.DEPTNAME, ''), d.rowid";
        if (added.departments) where += part.laterDepartments ? " AND d.rowid > :departments" : " AND +d.rowid <= :departments";
        if (added.users) where += part.laterUsers ? " AND u.rowid > :users" : " AND +u.rowid <= :users";
        order += part.laterUsers ? ", u.rowid" : ", " ORV_USER_NUMBER ", u.NAME, u.rowid";
        Stmt q(Connection(), query.select + ", IFNULL(d.DEPTNAME, ''), d.rowid " + query.from + where + " ORDER BY " + order + query.within);
        if (query.bind) query.bind(q);
        AttBindNamed(q, ":departments", query.departmentsMark);
        AttBindNamed(q, ":users", query.usersMark);
        return q;
    };
    if (att::Stopped(cancel)) return SQLITE_ABORT;
    att::StopLook look(Connection(), cancel);
    // Two parts merged by department (the first's rows first within one): the loaded departments'
    // loaded and added users, then the added departments' (by row alone).
    auto merge = [&](Part first, Part second, bool withSecond, bool& more) {
        Stmt a = statement(first), b = withSecond ? statement(second) : Stmt();
        if (!a.Ok()) return a.Code();
        if (withSecond && !b.Ok()) return b.Code();
        bool hasA = a.Next(), hasB = withSecond && b.Next();
        const int name = a.ColumnCount() - 2, row = name + 1;
        while (hasA || hasB) {
            bool takeA = hasA;
            if (hasA && hasB) {
                const auto keyA = std::make_tuple(first.laterDepartments ? std::string() : a.Text(name), a.Int64(row));
                const auto keyB = std::make_tuple(second.laterDepartments ? std::string() : b.Text(name), b.Int64(row));
                takeA = !(keyB < keyA);
            }
            Stmt& q = takeA ? a : b;
            if (!each(q.Int64(0), KeyOf(q, 1))) {
                more = false;
                return SQLITE_OK;
            }
            if (att::Stopped(cancel)) return SQLITE_ABORT;
            (takeA ? hasA : hasB) = q.Next();
        }
        if (a.Failed() || (withSecond && b.Failed())) return att::Stopped(cancel) ? SQLITE_ABORT : a.Failed() ? a.Code() : b.Code();
        return SQLITE_OK;
    };
    bool more = true;
    int rc = merge({false, false}, {false, true}, added.users, more);
    if (rc == SQLITE_OK && more && added.departments) rc = merge({true, false}, {true, true}, added.users, more);
    return rc;
}

// A list's users: FROM and WHERE with its filters (department, text), and their parameters.
std::string UsersFrom(const AttUserList& list)
{
    static const char* const kMatchColumn[] = {"PINYINSHOU", "USERID", "NAME"};
    std::string sql = std::string("FROM tb_USERINFO u ") + (list.order == AttUserList::Order::Search ? "LEFT JOIN" : "JOIN") +
                      " tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE 1";
    if (!list.deptUid.empty()) sql += " AND d.UID = :dept";
    if (list.mode >= 0 && list.mode <= 2) sql += std::string(" AND u.") + kMatchColumn[list.mode] + " LIKE :like ESCAPE '\\'";
    return sql;
}
void BindUsers(Stmt& q, const AttUserList& list)
{
    AttBindNamed(q, ":dept", list.deptUid);
    if (list.mode >= 0 && list.mode <= 2) AttBindNamed(q, ":like", store::EscapeLike(ToUtf8(list.text)) + "%");
}

// Every user of a list by number, users of one number in the cache's order (a sort of the cache by
// number keeps that order among equal numbers): in the order of the index of numbers and names, each
// run of one number sorted as the cache has it.
int WalkByNumber(const AttUserList& list, const EachRow& each, const AttCancel* cancel)
{
    const Appended added = AppendedSince(list.loadedUpTo, list.departmentsLoadedUpTo);
    struct Entry {
        int64_t user;
        uint64_t key;
        bool laterDepartment;
        std::string department;
        int64_t departmentRow;
        bool laterUser;
        std::string name;
        auto Key() const
        {
            return std::make_tuple(laterDepartment, laterDepartment ? std::string() : department, departmentRow, laterUser,
                                   laterUser ? std::string() : name, user);
        }
    };
    Stmt q(Connection(), "SELECT u.rowid, IFNULL(d.DEPTNAME, ''), d.rowid, u.NAME, " ORV_USER_NUMBER ", u.UID " + UsersFrom(list) +
                             " ORDER BY " ORV_USER_NUMBER ", u.NAME, u.rowid");
    BindUsers(q, list);
    std::vector<Entry> run;
    int64_t number = 0;
    bool more = true;
    auto flush = [&] {
        std::sort(run.begin(), run.end(), [](const Entry& a, const Entry& b) { return a.Key() < b.Key(); });
        for (const Entry& e : run)
            if (more && !each(e.user, e.key)) more = false;
        run.clear();
        return more;
    };
    const int rc = StepWhile(q, cancel, [&](const Stmt& s) {
        if (!run.empty() && s.Int64(4) != number && !flush()) return false;
        number = s.Int64(4);
        const int64_t departmentRow = s.Int64(2), user = s.Int64(0);
        run.push_back({user, KeyOf(s, 5), added.departments && departmentRow > list.departmentsLoadedUpTo, s.Text(1), departmentRow,
                       added.users && user > list.loadedUpTo, s.Text(3)});
        return true;
    });
    if (rc == SQLITE_OK && more) flush();
    return rc;
}

// Every user of a list in its order, each one's identity to each (which ends the walk answering false).
int WalkUsers(const AttUserList& list, const EachRow& each, const AttCancel* cancel)
{
    if (list.order == AttUserList::Order::ByNumber) return WalkByNumber(list, each, cancel);
    if (list.order == AttUserList::Order::ByDepartment)
        return WalkCacheOrder({"SELECT u.rowid, u.UID", UsersFrom(list), "", [&list](Stmt& q) { BindUsers(q, list); }, list.loadedUpTo,
                               list.departmentsLoadedUpTo},
                              each, cancel);
    Stmt q(Connection(), "SELECT u.rowid, u.UID " + UsersFrom(list) + " ORDER BY " ORV_USER_NUMBER ", u.NAME, u.rowid, d.rowid");
    BindUsers(q, list);
    return StepWhile(q, cancel, [&](const Stmt& s) { return each(s.Int64(0), KeyOf(s, 1)); });
}

_stAttUser UserOf(const _stAttUserView& v) { return {v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, ""}; }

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

int Counted(const AttRowIds& ids, int rc, int& total)
{
    total = static_cast<int>(ids.Size());
    return rc;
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

int CountAttUsers(const AttUserList& list, AttRowIds& ids, int limit, const AttCancel* cancel)
{
    ids = {};
    if (limit == 0) return SQLITE_OK;
    const int rc = WalkUsers(list, [&](int64_t user, uint64_t key) {
        ids.Push(user, key);
        return limit < 0 || static_cast<int>(ids.Size()) < limit;
    }, cancel);
    return rc;
}

int CountAttUsers(const AttUserList& list, int& total, const AttCancel* cancel)
{
    AttRowIds ids;
    return Counted(ids, CountAttUsers(list, ids, -1, cancel), total);
}

int ReadAttUsers(const AttRowIds& ids, int first, int count, AttBoundRows<_stAttUserView>& rows)
{
    return ReadBound<_stAttUserView>(ids, first, count,
                                     std::string(kUserColumns) +
                                         ", u.UID, u.rowid FROM tb_USERINFO u LEFT JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID "
                                         "WHERE u.rowid IN (SELECT value FROM json_each(:ids)) ORDER BY u.rowid, d.rowid",
                                     nullptr, FillAttUserView, rows);
}

int ListAttUsers(const AttUserList& list, int first, int count, const AttRowCallback<_stAttUserView>& cb, AttCancel* cancel)
{
    AttRowIds ids;
    const int end = count < 0 ? -1 : first + count;
    if (const int rc = CountAttUsers(list, ids, end, cancel); rc != SQLITE_OK) return rc;
    return ForEachBound<_stAttUserView>(
        ids, first, count, [&ids](int at, int n, AttBoundRows<_stAttUserView>& rows) { return ReadAttUsers(ids, at, n, rows); }, cb,
        cancel);
}

int FindAttUserByNumber(int64_t userId, bool& found, _stAttUser& out)
{
    // The cache's order is departments by DEPTNAME, each one's users by number and NAME: the last of
    // them is the first in the opposite order.
    Stmt q(Connection(), std::string(kUsersFrom) + "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE " ORV_USER_NUMBER
                                                   " = ?1 ORDER BY d.DEPTNAME DESC, d.rowid DESC, u.NAME DESC, u.rowid DESC LIMIT 1");
    q.Bind(1, userId);
    return FindUser(q, found, out);
}

int FindAttUserByUid(const std::string& uid, bool& found, _stAttUser& out)
{
    Stmt q(Connection(), std::string(kUsersFrom) + "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE u.UID = ?1 LIMIT 1");
    q.Bind(1, uid);
    return FindUser(q, found, out);
}

int FindGoneAttUsers(const std::vector<std::string>& uids, std::vector<std::string>& gone)
{
    gone.clear();
    if (uids.empty()) return SQLITE_OK;
    Stmt q(Connection(), "SELECT j.value FROM json_each(?1) j WHERE NOT EXISTS (SELECT 1 FROM tb_USERINFO u "
                         "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE u.UID = j.value) ORDER BY j.key");
    q.Bind(1, att::JsonArray(uids));
    while (q.Next()) gone.push_back(q.Text(0));
    return q.Code();
}

int FindAttDepartmentOfUser(const std::string& userId, bool& found, _stAttDepartment& out)
{
    found = false;
    Stmt q(Connection(), "SELECT d.UID, d.DEPTID, d.DEPTNAME, d.DefaultSchUID FROM tb_USERINFO u "
                         "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE u.USERID = ?1 ORDER BY d.DEPTNAME, d.rowid LIMIT 1");
    q.Bind(1, userId);
    if (!q.Ok()) return q.Code();
    if (q.Next()) {
        found = true;
        out = {q.Text(0), q.Text(1), att::Ansi(q, 2), q.Text(3)};
    }
    return q.Code();
}

// ---- the personnel scheduling page's staff ----------------------------------------------------------

namespace {
// The staff of a department: from, where and order, one row per person and assignment.
const char kStaffFrom[] =
    " FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID "
    "LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID LEFT JOIN tb_NUM_RUN r ON r.UID = o.NUM_OF_RUN_UID "
    "WHERE d.UID = :dept AND u.ISLEAVE = 0";
const char kStaffOrder[] = " ORDER BY u.rowid, IFNULL(o.rowid, 0)";
// A row's columns (its person's first), with the number of temporary days between :start and :end.
const char kStaffColumns[] =
    "SELECT u.UID, u.USERID, u.NAME, r.NAME, o.STARTDATE, o.ENDDATE, "
    "(SELECT NULLIF(COUNT(*), 0) FROM tb_USER_TEMP_SCH t "
    "  WHERE t.USERUID = u.UID AND t.ONEDATE BETWEEN DATETIME(:start) AND DATETIME(:end)), "
    "r.STARTDATE, r.ENDDATE, r.CYLE, r.UNITS, o.NUM_OF_RUN_UID";

void FillStaffRow(const Stmt& s, _stAttScheduleOverview& o)
{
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
}
}  // namespace

int CountDeptSchedulePersons(const char* deptUid, AttRowIds& ids, const AttCancel* cancel)
{
    ids = {};
    Stmt q(Connection(), std::string("SELECT u.rowid, u.UID") + kStaffFrom + kStaffOrder);
    AttBindNamed(q, ":dept", std::string(deptUid ? deptUid : ""));
    const int rc = att::StepRows(q, cancel, [&ids](const Stmt& s) { Push(ids, s); });
    return rc;
}

int CountDeptSchedulePersons(const char* deptUid, int& total, const AttCancel* cancel)
{
    AttRowIds ids;
    return Counted(ids, CountDeptSchedulePersons(deptUid, ids, cancel), total);
}

int ReadDeptScheduleOverview(const AttRowIds& ids, const char* startDate, const char* endDate, int first, int count,
                             AttBoundRows<_stAttScheduleOverview>& rows)
{
    // The person as she is now, whatever her department or leave: her row stays hers.
    return ReadBound<_stAttScheduleOverview>(
        ids, first, count,
        std::string(kStaffColumns) +
            ", u.UID, u.rowid FROM tb_USERINFO u LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID "
            "LEFT JOIN tb_NUM_RUN r ON r.UID = o.NUM_OF_RUN_UID WHERE u.rowid IN (SELECT value FROM json_each(:ids))" +
            kStaffOrder,
        [&](Stmt& q) {
            AttBindNamed(q, ":start", att::DayStart(startDate));
            AttBindNamed(q, ":end", att::DayEnd(endDate));
        },
        FillStaffRow, rows);
}

int ListDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate, int first, int count,
                             const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel)
{
    Stmt q(Connection(), std::string(kStaffColumns) + kStaffFrom + kStaffOrder + " LIMIT :count OFFSET :first");
    AttBindNamed(q, ":dept", std::string(deptUid ? deptUid : ""));
    AttBindNamed(q, ":start", att::DayStart(startDate));
    AttBindNamed(q, ":end", att::DayEnd(endDate));
    AttBindNamed(q, ":first", first);
    AttBindNamed(q, ":count", count);
    return att::ForEachRow<_stAttScheduleOverview>(q, FillStaffRow, cb, cancel);
}

// ---- the report page's original punches -------------------------------------------------------------

namespace {
// The punches of a query: from and where (the range, the departments or persons).
std::string OriginalsFrom(const _stAttReportQuery& query)
{
    return std::string(" FROM view_acc_monitor_log WHERE TIME BETWEEN DATETIME(:start) AND DATETIME(:end) AND ") +
           (query.mode == 0 ? "DEPTUID" : "USERUID") + " IN (SELECT value FROM json_each(:uids))";
}
// The list's order: a punch shown for each user of its number comes once for each, by the user's UID
// (a row's identity: the punch's id, and the user's UID as its key).
const char kOriginalsOrder[] = " ORDER BY USERID, TIME, id, USERUID";

void BindOriginals(Stmt& q, const _stAttReportQuery& query)
{
    AttBindNamed(q, ":start", att::DayStart(query.startDate.c_str()));
    AttBindNamed(q, ":end", att::DayEnd(query.endDate.c_str()));
    AttBindNamed(q, ":uids", att::JsonArray(query.uids));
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

bool Originals(const _stAttReportQuery& query) { return query.mode == 0 || query.mode == 1; }
}  // namespace

int CountAttOriginals(const _stAttReportQuery& query, AttRowIds& ids, const AttCancel* cancel)
{
    ids = {};
    if (!Originals(query)) return SQLITE_OK;
    Stmt q(Connection(), "SELECT id, USERUID" + OriginalsFrom(query) + kOriginalsOrder);
    BindOriginals(q, query);
    const int rc = att::StepRows(q, cancel, [&ids](const Stmt& s) { Push(ids, s); });
    return rc;
}

int ReadAttOriginals(const _stAttReportQuery& query, const AttRowIds& ids, int first, int count,
                     AttBoundRows<_stAttMonitorLogView>& rows)
{
    if (!Originals(query)) return SQLITE_OK;
    // By the punches' ids, each row the punch of its user, with the count's filter: a punch of a number
    // two users have stands once for each of those the count found, and a user who no longer answers
    // the query (gone, or moved out of its departments) leaves her row empty.
    return ReadBound<_stAttMonitorLogView>(
        ids, first, count,
        "SELECT *, USERUID, id" + OriginalsFrom(query) + " AND id IN (SELECT value FROM json_each(:ids)) ORDER BY id, USERUID",
        [&query](Stmt& q) { BindOriginals(q, query); }, FillMonitorLogView, rows);
}

int ListAttOriginals(const _stAttReportQuery& query, const AttRowCallback<_stAttMonitorLogView>& cb, AttCancel* cancel)
{
    if (!Originals(query)) return SQLITE_OK;
    Stmt q(Connection(), "SELECT *" + OriginalsFrom(query) + kOriginalsOrder);
    BindOriginals(q, query);
    return att::ForEachRow<_stAttMonitorLogView>(q, FillMonitorLogView, cb, cancel);
}

// ---- every user's records in one statement ----------------------------------------------------------

AttEveryUser::AttEveryUser() : AttEveryUser(INT64_MAX, INT64_MAX)
{
    CAttDepartmentMng::GetInstance()->LoadedUpTo(loadedUpTo_, departmentsLoadedUpTo_);
    const Appended a = AppendedSince(loadedUpTo_, departmentsLoadedUpTo_);
    users_ = a.users;
    departments_ = a.departments;
}

AttEveryUser::AttEveryUser(int64_t loadedUpTo, int64_t departmentsLoadedUpTo)
    : loadedUpTo_(loadedUpTo), departmentsLoadedUpTo_(departmentsLoadedUpTo)
{
    const Appended a = AppendedSince(loadedUpTo_, departmentsLoadedUpTo_);
    users_ = a.users;
    departments_ = a.departments;
}

std::string AttEveryUser::Join(const char* userUidColumn) const
{
    return std::string(" JOIN tb_USERINFO u ON u.UID = ") + userUidColumn + " JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID";
}

std::string AttEveryUser::Order() const
{
    // Departments and users added since the last load after the others (of their department), in
    // the order they came: one sort of every row.
    const std::string departments =
        (departments_ ? std::string("d.rowid > :departments, CASE WHEN d.rowid > :departments THEN d.rowid END, ") : "") +
        "IFNULL(d.DEPTNAME, ''), d.rowid";
    const std::string later = users_ ? "u.rowid > :loaded, CASE WHEN u.rowid > :loaded THEN u.rowid END, " : "";
    return departments + ", " + later + ORV_USER_NUMBER ", u.NAME, u.rowid";
}

void AttEveryUser::Bind(att::Stmt& q) const
{
    if (users_) AttBindNamed(q, ":loaded", loadedUpTo_);
    if (departments_) AttBindNamed(q, ":departments", departmentsLoadedUpTo_);
}

// ---- the leave, overtime and replenishment pages' lists -----------------------------------------

namespace {

struct RecordTable {
    const char* table;
    const char* endColumn;    // the record ends on or after the range's first second
    const char* startColumn;  // and starts on or before its last
    const char* key;          // a user's records in the order of this column, then of their rows
};
constexpr RecordTable kLeaveTable{"tb_USER_SPEDAY", "ENDSPECDAY", "STARTSPECDAY", "STARTSPECDAY"};
constexpr RecordTable kOvertimeTable{"tb_USER_OVERTIME", "ENDTIME", "STARTTIME", "UID"};

// The rows of a search, counted into their identities and read by them.
template <class Row>
class BoundRecordRows : public AttRecordRows<Row> {
public:
    int Count(int& total, AttCancel* cancel) override
    {
        ids_ = {};
        const int rc = CountIds(ids_, cancel);
        return Counted(ids_, rc, total);
    }
    int Read(int first, int count, AttBoundRows<Row>& rows) const override
    {
        return ReadBound<Row>(ids_, first, count, ReadSql(), [this](Stmt& q) { BindRead(q); },
                              [this](const Stmt& q, Row& row) { Fill(q, row); }, rows);
    }
    void Removed(int row) override
    {
        if (row >= 0) ids_.Erase(static_cast<size_t>(row));
    }

protected:
    // Row `row`'s record now stands at rowid id.
    void Moved(int row, int64_t id)
    {
        if (row >= 0) ids_.Move(static_cast<size_t>(row), id);
    }
    virtual int CountIds(AttRowIds& ids, AttCancel* cancel) const = 0;
    // The rows of the identities :ids, each row's identity last, in the order of one identity's rows.
    virtual std::string ReadSql() const = 0;
    virtual void BindRead(Stmt&) const {}
    virtual void Fill(const Stmt& q, Row& row) const = 0;

private:
    AttRowIds ids_;
};

// Leave and overtime: the departments in order, each one's users in order, each one's records by
// the table's key (then row); one person's by the key alone. A record's identity is its row, with
// its UID as the key.
template <class Record>
class PersonRecordRows : public BoundRecordRows<AttPersonRecord<Record>> {
public:
    using Filler = void (*)(const Stmt&, Record&);
    PersonRecordRows(const RecordTable& table, Filler fill, const AttRecordSearch& search) : table_(table), fill_(fill), search_(search) {}

protected:
    int CountIds(AttRowIds& ids, AttCancel* cancel) const override
    {
        const std::string within = std::string(", x.") + table_.key + ", x.rowid";
        auto bind = [this](Stmt& q) {
            AttBindNamed(q, ":start", att::DayStart(search_.startDate.c_str()));
            AttBindNamed(q, ":end", att::DayEnd(search_.endDate.c_str()));
            AttBindNamed(q, ":user", search_.userUid);
        };
        // Only users filed under a department the database holds (the ones the cache knows).
        const std::string from = std::string("FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID JOIN ") +
                                 table_.table + " x ON x.USERUID = u.UID WHERE x." + table_.endColumn +
                                 " >= DATETIME(:start) AND x." + table_.startColumn + " <= DATETIME(:end)";
        if (!search_.userUid.empty()) {
            Stmt q(Connection(), "SELECT x.rowid, x.UID " + from + " AND u.UID = :user ORDER BY " + within.substr(2));
            bind(q);
            return att::StepRows(q, cancel, [&ids](const Stmt& s) { Push(ids, s); });
        }
        return WalkCacheOrder({"SELECT x.rowid, x.UID", from, within, bind, search_.loadedUpTo, search_.departmentsLoadedUpTo},
                              [&ids](int64_t row, uint64_t key) {
                                  ids.Push(row, key);
                                  return true;
                              },
                              cancel);
    }
    int ReadAgain(int row, const AttPersonRecord<Record>& held, std::optional<AttPersonRecord<Record>>& out) override
    {
        int rc = BoundRecordRows<AttPersonRecord<Record>>::ReadAgain(row, held, out);
        if (rc != SQLITE_OK || out || !held.at.uid) return rc;
        // Its row went: the record of its UID, wherever it stands now.
        Stmt q(Connection(), Select() + " WHERE x.UID = :uid ORDER BY u.rowid LIMIT 1");
        AttBindNamed(q, ":uid", *held.at.uid);
        if (q.Next()) {
            out.emplace();
            Fill(q, *out);
            this->Moved(row, out->at.rowid);
        }
        return q.Failed() ? q.Code() : SQLITE_OK;
    }
    std::string ReadSql() const override
    {
        return Select() + " WHERE x.rowid IN (SELECT value FROM json_each(:ids)) ORDER BY x.rowid, u.rowid";
    }
    void Fill(const Stmt& q, AttPersonRecord<Record>& row) const override
    {
        fill_(q, row.record);
        const int person = q.ColumnCount() - 4;
        row.USERID = q.Text(person);
        row.NAME = att::Ansi(q, person + 1);
        if (sqlite3_column_type(q.Handle(), person + 2) == SQLITE_NULL) row.at.uid.reset();
        else row.at.uid = q.Text(person + 2);
        row.at.rowid = q.Int64(person + 3);
    }

private:
    // The record as stored now, with its person as she is now, and its identity (the key's text,
    // then the rowid) last.
    std::string Select() const
    {
        return "SELECT x.*, u.USERID, u.NAME, x.UID, x.rowid FROM " + std::string(table_.table) +
               " x LEFT JOIN tb_USERINFO u ON u.UID = x.USERUID";
    }

    RecordTable table_;
    Filler fill_;
    AttRecordSearch search_;
};

// Replenishments: view_CHECKEXACT's rows by USERID text, punch time, punch id, then the user (a
// replenishment stands once for each user of its number). A row's identity is its punch's id, with its
// user's UID as the key: the row stays its user's whoever else comes to hold or leaves the number.
class CheckExactRows : public BoundRecordRows<_stAttCheckExactView> {
public:
    explicit CheckExactRows(const AttRecordSearch& search) : search_(search) {}

protected:
    int CountIds(AttRowIds& ids, AttCancel* cancel) const override
    {
        Stmt q(Connection(), "SELECT x.acc_log_id, x.USERUID FROM view_CHECKEXACT x WHERE x.ACCTIME BETWEEN DATETIME(:start) AND DATETIME(:end) AND " +
                                 Users() + " ORDER BY x.USERID, x.ACCTIME, x.acc_log_id, x.USERUID");
        AttBindNamed(q, ":start", att::DayStart(search_.startDate.c_str()));
        AttBindNamed(q, ":end", att::DayEnd(search_.endDate.c_str()));
        BindRead(q);
        return att::StepRows(q, cancel, [&ids](const Stmt& s) { Push(ids, s); });
    }
    std::string ReadSql() const override
    {
        return "SELECT x.*, x.USERUID, x.acc_log_id FROM view_CHECKEXACT x WHERE x.acc_log_id IN (SELECT value FROM json_each(:ids)) AND " +
               Users() + " ORDER BY x.acc_log_id, x.USERUID";
    }
    void BindRead(Stmt& q) const override { AttBindNamed(q, ":user", search_.userUid); }
    void Fill(const Stmt& q, _stAttCheckExactView& row) const override { FillAttCheckExactView(q, row); }

private:
    // A row with a department is the row of a user filed under one (the view joins them).
    std::string Users() const
    {
        return search_.userUid.empty() ? "x.USERUID IS NOT NULL AND x.DEPTUID IS NOT NULL"
                                       : "x.USERUID = :user AND x.DEPTUID IS NOT NULL";
    }

    AttRecordSearch search_;
};

}  // namespace

std::unique_ptr<AttRecordRows<AttLeaveRow>> MakeAttLeaveRows(const AttRecordSearch& search)
{
    return std::make_unique<PersonRecordRows<_stAttUserSpeday>>(kLeaveTable, FillAttSpeday, search);
}

std::unique_ptr<AttRecordRows<AttOvertimeRow>> MakeAttOvertimeRows(const AttRecordSearch& search)
{
    return std::make_unique<PersonRecordRows<_stAttUserOvertime>>(kOvertimeTable, FillAttOvertime, search);
}

std::unique_ptr<AttRecordRows<_stAttCheckExactView>> MakeAttCheckExactRows(const AttRecordSearch& search)
{
    return std::make_unique<CheckExactRows>(search);
}
