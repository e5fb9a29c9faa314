#include "attendance/db/AttLists.h"

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

using att::Stmt;

// The users with their departments; a list of the cache's users joins only departments that exist.
const char kUsersFrom[] =
    "SELECT u.USERID, u.NAME, u.DEFAULTDEPTID, u.ISLEAVE, u.UID, d.UID, d.DEPTNAME, u.PINYINSHOU, d.DEPTID "
    "FROM tb_USERINFO u ";

// The numeric value of USERID as the cache compares it (ParseDecimal agrees for every text of blanks,
// a sign and up to 18 digits); an index on it gives the lists their order.
#define ORV_USER_NUMBER "CAST(u.USERID AS INTEGER)"

// The place a read of rows first .. starts from: the last anchor at or before first (anchor k is the
// key of row (k + 1) * kAttAnchorRows - 1, and the rows after it follow it); first becomes the rows
// to step over after it. nullptr (first unchanged) when there is none.
template <class Key>
const Key* Anchor(const std::vector<Key>* anchors, int& first)
{
    if (!anchors || first < kAttAnchorRows) return nullptr;
    const size_t a = std::min(anchors->size(), static_cast<size_t>(first / kAttAnchorRows)) - 1;
    if (a >= anchors->size()) return nullptr;
    first -= static_cast<int>((a + 1) * kAttAnchorRows);
    return &(*anchors)[a];
}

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

// The key of a list's order when nothing is appended (the places of its anchors), in SQL.
std::vector<std::string> UserKey(const AttUserList& list)
{
    if (list.order == AttUserList::Order::ByNumber)
        return {ORV_USER_NUMBER, "IFNULL(d.DEPTNAME, '')", "d.rowid", "u.NAME", "u.rowid"};
    return {"IFNULL(d.DEPTNAME, '')", "d.rowid", ORV_USER_NUMBER, "u.NAME", "u.rowid"};
}

std::string Joined(const std::vector<std::string>& terms)
{
    std::string out;
    for (const std::string& t : terms) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// The cache's order of its users (a list's order but a search's): without anything appended the
// key's order, which the indexes give; else the departments and users added since the last load after
// the others (their marks the parameters named).
std::string CacheOrder(AttUserList::Order order, Appended appended, const char* usersMark, const char* departmentsMark)
{
    if (!appended.users && !appended.departments) return Joined(UserKey({.order = order}));
    const std::string d = departmentsMark, u = usersMark;
    const std::string departments =
        (appended.departments ? "d.rowid > " + d + ", CASE WHEN d.rowid > " + d + " THEN d.rowid END, " : "") +
        std::string("IFNULL(d.DEPTNAME, ''), d.rowid");
    const std::string later = appended.users ? "u.rowid > " + u + ", CASE WHEN u.rowid > " + u + " THEN u.rowid END, " : "";
    return order == AttUserList::Order::ByNumber
               ? ORV_USER_NUMBER ", " + departments + ", " + later + "u.NAME, u.rowid"  // equal numbers in the cache's order
               : departments + ", " + later + ORV_USER_NUMBER ", u.NAME, u.rowid";
}

// What a list reads: its count (count), its keys in order (keys: the count with its places), or its
// rows (from a place when fromAnchor).
enum class UsersRead { Count, Keys, Rows };
std::string UsersSql(const AttUserList& list, UsersRead read, Appended appended = {}, bool fromAnchor = false)
{
    static const char* const kMatchColumn[] = {"PINYINSHOU", "USERID", "NAME"};
    const bool search = list.order == AttUserList::Order::Search;
    std::string sql = read == UsersRead::Count ? "SELECT COUNT(*) FROM tb_USERINFO u "
                      : read == UsersRead::Keys ? "SELECT " + Joined(UserKey(list)) + " FROM tb_USERINFO u "
                                                : std::string(kUsersFrom);
    sql += search ? "LEFT JOIN" : "JOIN";
    sql += " tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID WHERE 1";
    if (!list.deptUid.empty()) sql += " AND d.UID = ?1";
    if (list.mode >= 0 && list.mode <= 2) sql += std::string(" AND u.") + kMatchColumn[list.mode] + " LIKE ?2 ESCAPE '\\'";
    if (read == UsersRead::Count) return sql;
    if (fromAnchor) sql += " AND " + UserKey(list)[0] + " >= ?7 AND (" + Joined(UserKey(list)) + ") > (?7, ?8, ?9, ?10, ?11)";
    const std::string order = search ? ORV_USER_NUMBER ", u.NAME, u.rowid, d.rowid" : CacheOrder(list.order, appended, "?5", "?6");
    return sql + " ORDER BY " + order + (read == UsersRead::Rows ? " LIMIT ?4 OFFSET ?3" : "");
}

void BindUsers(Stmt& q, const AttUserList& list, Appended appended = {}, const AttUserKey* from = nullptr)
{
    if (appended.users) q.Bind(5, list.loadedUpTo);
    if (appended.departments) q.Bind(6, list.departmentsLoadedUpTo);
    if (!list.deptUid.empty()) q.Bind(1, list.deptUid);
    if (list.mode >= 0 && list.mode <= 2) q.Bind(2, store::EscapeLike(ToUtf8(list.text)) + "%");
    if (!from) return;
    if (list.order == AttUserList::Order::ByNumber) q.Bind(7, from->number).Bind(8, from->deptName).Bind(9, from->deptRow);
    else q.Bind(7, from->deptName).Bind(8, from->deptRow).Bind(9, from->number);
    q.Bind(10, from->name).Bind(11, from->userRow);
}

_stAttUser UserOf(const _stAttUserView& v) { return {v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, ""}; }

int CountOf(Stmt& q, int& total, const AttCancel* cancel)
{
    total = 0;
    return att::StepRows(q, cancel, [&total](const Stmt& s) { total = s.Int(0); });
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

int CountAttUsers(const AttUserList& list, int& total, std::vector<AttUserKey>* anchors, const AttCancel* cancel)
{
    if (anchors) anchors->clear();
    const Appended appended = AppendedSince(list);
    // The places of a list in the key's order (a search's or an appended order's rows are few, or
    // until the next load).
    if (!anchors || list.order == AttUserList::Order::Search || appended.users || appended.departments) {
        Stmt q(CVXAttendanceDB::GetInstance()->Connection(), UsersSql(list, UsersRead::Count));
        BindUsers(q, list);
        return CountOf(q, total, cancel);
    }
    total = 0;
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), UsersSql(list, UsersRead::Keys));
    BindUsers(q, list);
    const bool byNumber = list.order == AttUserList::Order::ByNumber;
    return att::StepRows(q, cancel, [&](const Stmt& s) {
        if (++total % kAttAnchorRows == 0)
            anchors->push_back({s.Int64(byNumber ? 0 : 2), s.Text(byNumber ? 1 : 0), s.Int64(byNumber ? 2 : 1), s.Text(3),
                                s.Int64(4)});
    });
}

int ListAttUsers(const AttUserList& list, int first, int count, const AttRowCallback<_stAttUserView>& cb,
                 AttCancel* cancel, const std::vector<AttUserKey>* anchors)
{
    const Appended appended = AppendedSince(list);
    const bool keyed = list.order != AttUserList::Order::Search && !appended.users && !appended.departments;
    const AttUserKey* from = keyed ? Anchor(anchors, first) : nullptr;
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), UsersSql(list, UsersRead::Rows, appended, from != nullptr));
    BindUsers(q, list, appended, from);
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

namespace {
// The staff of a department: from, where and order, one row per person and assignment.
const char kStaffFrom[] =
    " FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID "
    "LEFT JOIN tb_USER_OF_RUN o ON o.USERUID = u.UID LEFT JOIN tb_NUM_RUN r ON r.UID = o.NUM_OF_RUN_UID "
    "WHERE d.UID = ?1 AND u.ISLEAVE = 0";
const char kStaffOrder[] = " ORDER BY u.rowid, IFNULL(o.rowid, 0)";

}  // namespace

int CountDeptSchedulePersons(const char* deptUid, int& total, std::vector<AttStaffKey>* anchors, const AttCancel* cancel)
{
    total = 0;
    if (anchors) anchors->clear();
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           std::string("SELECT u.rowid, IFNULL(o.rowid, 0)") + kStaffFrom + kStaffOrder);
    q.Bind(1, deptUid ? deptUid : "");
    return att::StepRows(q, cancel, [&](const Stmt& s) {
        if (++total % kAttAnchorRows == 0 && anchors) anchors->push_back({s.Int64(0), s.Int64(1)});
    });
}

int ListDeptScheduleOverview(const char* deptUid, const char* startDate, const char* endDate, int first, int count,
                             const AttRowCallback<_stAttScheduleOverview>& cb, AttCancel* cancel,
                             const std::vector<AttStaffKey>* anchors)
{
    const AttStaffKey* from = Anchor(anchors, first);
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
           std::string("SELECT u.UID, u.USERID, u.NAME, r.NAME, o.STARTDATE, o.ENDDATE, "
                       "(SELECT NULLIF(COUNT(*), 0) FROM tb_USER_TEMP_SCH t "
                       "  WHERE t.USERUID = u.UID AND t.ONEDATE BETWEEN DATETIME(?2) AND DATETIME(?3)), "
                       "r.STARTDATE, r.ENDDATE, r.CYLE, r.UNITS, o.NUM_OF_RUN_UID") +
               kStaffFrom + (from ? " AND u.rowid >= ?6 AND (u.rowid, IFNULL(o.rowid, 0)) > (?6, ?7)" : "") + kStaffOrder +
               " LIMIT ?5 OFFSET ?4");
    q.Bind(1, deptUid ? deptUid : "").Bind(2, att::DayStart(startDate)).Bind(3, att::DayEnd(endDate));
    q.Bind(4, first).Bind(5, count);
    if (from) q.Bind(6, from->user).Bind(7, from->run);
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
// The count reads the keys (and the last id); the list its rows from a place when it has one.
std::string OriginalsSql(const _stAttReportQuery& query, bool count, bool fromAnchor = false)
{
    std::string sql = count ? "SELECT USERID, TIME, id" : "SELECT *";
    sql += " FROM view_acc_monitor_log WHERE TIME BETWEEN DATETIME(?1) AND DATETIME(?2) AND ";
    sql += query.mode == 0 ? "DEPTUID" : "USERUID";
    sql += " IN (SELECT value FROM json_each(?3))";
    if (count) return sql + " ORDER BY USERID, TIME, id";
    if (fromAnchor) sql += " AND USERID >= ?7 AND (USERID, TIME, id) > (?7, ?8, ?9)";
    return sql + " AND id <= ?6 ORDER BY USERID, TIME, id LIMIT ?5 OFFSET ?4";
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

int CountAttOriginals(const _stAttReportQuery& query, int& total, int64_t& upToId, std::vector<AttPunchKey>* anchors,
                      const AttCancel* cancel)
{
    total = 0;
    upToId = 0;
    if (anchors) anchors->clear();
    if (query.mode != 0 && query.mode != 1) return SQLITE_OK;
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), OriginalsSql(query, true));
    BindOriginals(q, query);
    return att::StepRows(q, cancel, [&](const Stmt& s) {
        upToId = std::max(upToId, s.Int64(2));
        if (++total % kAttAnchorRows == 0 && anchors) anchors->push_back({s.Text(0), s.Text(1), s.Int64(2)});
    });
}

int ListAttOriginals(const _stAttReportQuery& query, int64_t upToId, int first, int count,
                     const AttRowCallback<_stAttMonitorLogView>& cb, AttCancel* cancel, const std::vector<AttPunchKey>* anchors)
{
    if (query.mode != 0 && query.mode != 1) return SQLITE_OK;
    const AttPunchKey* from = Anchor(anchors, first);
    Stmt q(CVXAttendanceDB::GetInstance()->Connection(), OriginalsSql(query, false, from != nullptr));
    BindOriginals(q, query);
    q.Bind(4, first).Bind(5, count).Bind(6, upToId);
    if (from) q.Bind(7, from->userId).Bind(8, from->time).Bind(9, from->id);
    return att::ForEachRow<_stAttMonitorLogView>(q, FillMonitorLogView, cb, cancel);
}

AttEveryUser::AttEveryUser() : AttEveryUser(INT64_MAX, INT64_MAX)
{
    CAttDepartmentMng::GetInstance()->LoadedUpTo(list_.loadedUpTo, list_.departmentsLoadedUpTo);
    const Appended a = AppendedSince(list_);
    users_ = a.users;
    departments_ = a.departments;
}

AttEveryUser::AttEveryUser(int64_t loadedUpTo, int64_t departmentsLoadedUpTo)
{
    list_.loadedUpTo = loadedUpTo;
    list_.departmentsLoadedUpTo = departmentsLoadedUpTo;
    list_.order = AttUserList::Order::ByDepartment;
    const Appended a = AppendedSince(list_);
    users_ = a.users;
    departments_ = a.departments;
}

std::string AttEveryUser::Join(const char* userUidColumn) const
{
    return std::string(" JOIN tb_USERINFO u ON u.UID = ") + userUidColumn + " JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID";
}

std::string AttEveryUser::Order() const
{
    return CacheOrder(AttUserList::Order::ByDepartment, {users_, departments_}, ":loaded", ":departments");
}

void AttEveryUser::Bind(att::Stmt& q) const
{
    if (users_) AttBindNamed(q, ":loaded", list_.loadedUpTo);
    if (departments_) AttBindNamed(q, ":departments", list_.departmentsLoadedUpTo);
}

// ---- the leave, overtime and replenishment pages' lists -----------------------------------------

namespace {

// The rows of a search, read from places: a kind says how its keys are read and which statements
// give the rows after a place, one statement's rows after the other's.
template <class Row, class Key>
class PlacedRows : public AttRecordRows<Row> {
public:
    int Count(int& total, AttCancel* cancel) override
    {
        total = 0;
        places_.clear();
        Stmt q = Keys();
        return att::StepRows(q, cancel, [this, &total](const Stmt& s) {
            if (++total % kAttAnchorRows == 0 && Placed()) places_.push_back({total, KeyOf(s)});
        });
    }

    int Read(int first, int count, const AttRowCallback<Row>& cb, AttCancel* cancel) const override
    {
        if (count == 0 || first < 0) return SQLITE_OK;
        // The last place at or before the first row, and the first place at or after the last one.
        const Place* from = nullptr;
        const Place* upTo = nullptr;
        for (const Place& p : places_) {
            if (p.after <= first) from = &p;
            else if (count > 0 && p.after >= first + count && !upTo) upTo = &p;
        }
        int skip = from ? first - from->after : first;
        for (int part = 0; part < Parts(from != nullptr); ++part) {
            Stmt q = Part(part, from ? &from->key : nullptr, upTo ? &upTo->key : nullptr);
            if (!q.Ok()) return q.Code();
            while (q.Next()) {
                Row row;
                const bool filled = !out_.empty();  // a record taken out is known by its row
                if (filled) {
                    Fill(q, row);
                    if (out_.count(IdOf(row))) continue;
                }
                if (skip > 0) {
                    --skip;
                    continue;
                }
                if (!filled) Fill(q, row);
                if (cb) cb(row);
                if (count > 0 && --count == 0) return SQLITE_OK;
                if (cancel && att::Stopped(cancel)) return SQLITE_ABORT;
            }
            if (q.Failed()) return q.Code();
        }
        return SQLITE_OK;
    }

    void Removed(int row) override
    {
        for (Place& p : places_)
            if (row < p.after) --p.after;
    }
    void TakenOut(int row, const Row& record) override
    {
        Removed(row);
        out_.insert(IdOf(record));
    }

protected:
    // The keys of every row in order (counted), and one of them.
    virtual Stmt Keys() const = 0;
    virtual Key KeyOf(const Stmt& q) const = 0;
    // False when the order has no places (the rows are then read from the first one).
    virtual bool Placed() const { return true; }
    // The statements whose rows, one statement's after the other's, are the rows after the place
    // `from` (every row when null); rows after `upTo` (when given) may be left out.
    virtual int Parts(bool fromPlace) const = 0;
    virtual Stmt Part(int part, const Key* from, const Key* upTo) const = 0;
    virtual void Fill(const Stmt& q, Row& row) const = 0;
    // What tells a row's record from every other.
    virtual std::string IdOf(const Row& row) const = 0;

private:
    struct Place {
        int after = 0;  // the rows up to and including the place's row
        Key key{};
    };
    std::vector<Place> places_;
    std::unordered_set<std::string> out_;  // the records taken out (IdOf)
};

// A leave or overtime record's place: its user's, then its own key and row.
struct RecordKey {
    AttUserKey user;
    std::string key;
    int64_t row = 0;
};

struct RecordTable {
    const char* table;
    const char* endColumn;    // the record ends on or after the range's first second
    const char* startColumn;  // and starts on or before its last
    const char* key;          // a user's records in the order of this column, then of their rows
};
constexpr RecordTable kLeaveTable{"tb_USER_SPEDAY", "ENDSPECDAY", "STARTSPECDAY", "STARTSPECDAY"};
constexpr RecordTable kOvertimeTable{"tb_USER_OVERTIME", "ENDTIME", "STARTTIME", "UID"};

// Leave and overtime: the departments in order, each one's users in order, each one's records
// (d, u, x), so a place is found through three indexes: the rows after a place are the rest of its
// user's records, then those of the rest of its department's users, then those of the departments
// after it. When users or departments were added since the cache's last load, their order is not the
// indexes': the count then keeps the records' row numbers in the list's order (eight bytes a row, until
// the next search), and a read fetches its rows by them.
template <class Record>
class PersonRecordRows : public PlacedRows<AttPersonRecord<Record>, RecordKey> {
    using Base = PlacedRows<AttPersonRecord<Record>, RecordKey>;
    using Row = AttPersonRecord<Record>;

public:
    using Filler = void (*)(const Stmt&, Record&);
    PersonRecordRows(const RecordTable& table, Filler fill, const AttRecordSearch& search)
        : table_(table), fill_(fill), search_(search), every_(search.loadedUpTo, search.departmentsLoadedUpTo)
    {
    }

    int Count(int& total, AttCancel* cancel) override
    {
        if (Keyed()) return Base::Count(total, cancel);
        total = 0;
        order_.clear();
        counted_ = true;
        Stmt q = Statement("SELECT x.rowid", "", Order());
        const int rc = att::StepRows(q, cancel, [this](const Stmt& s) { order_.push_back(s.Int64(0)); });
        total = static_cast<int>(order_.size());
        return rc;
    }
    int Read(int first, int count, const AttRowCallback<Row>& cb, AttCancel* cancel) const override
    {
        if (Keyed() || !counted_) return Base::Read(first, count, cb, cancel);
        const int size = static_cast<int>(order_.size());
        const int end = count < 0 ? size : std::min(size, first + count);
        if (first < 0 || first >= end) return SQLITE_OK;
        const std::vector<int64_t> wanted(order_.begin() + first, order_.begin() + end);
        Stmt q = Statement(kRows, " AND x.rowid IN (SELECT value FROM json_each(:rows))", "");
        AttBindNamed(q, ":rows", store::JsonIdList(wanted));
        if (!q.Ok()) return q.Code();
        std::unordered_map<int64_t, Row> rows;
        while (q.Next()) {
            Row row;
            Fill(q, row);
            rows.emplace(q.Int64(q.ColumnCount() - 3), std::move(row));
        }
        if (q.Failed()) return q.Code();
        for (int64_t r : wanted)
            if (auto it = rows.find(r); it != rows.end() && cb) cb(it->second);  // a record deleted since has no row
        return SQLITE_OK;
    }
    void Removed(int row) override
    {
        if (Keyed()) return Base::Removed(row);
        if (row >= 0 && row < static_cast<int>(order_.size())) order_.erase(order_.begin() + row);
    }

protected:
    Stmt Keys() const override
    {
        return Statement(std::string("SELECT IFNULL(d.DEPTNAME, ''), d.rowid, " ORV_USER_NUMBER ", u.NAME, u.rowid, x.") + table_.key +
                             ", x.rowid",
                         "", Order());
    }
    RecordKey KeyOf(const Stmt& q) const override
    {
        return {{q.Int64(2), q.Text(0), q.Int64(1), q.Text(3), q.Int64(4)}, q.Text(5), q.Int64(6)};
    }
    bool Placed() const override { return Keyed(); }
    int Parts(bool fromPlace) const override { return fromPlace ? 3 : 1; }
    Stmt Part(int part, const RecordKey* from, const RecordKey*) const override
    {
        const std::string key = std::string("x.") + table_.key;
        if (!from) return Statement(kRows, "", Order());
        Stmt q;
        if (part == 0)  // the rest of the place's user's records
            q = Statement(kRows, " AND d.rowid = :dr AND u.rowid = :ur AND " + key + " >= :key AND (" + key + ", x.rowid) > (:key, :row)",
                          " ORDER BY " + key + ", x.rowid");
        else if (part == 1)  // the records of the department's users after the place's
            q = Statement(kRows,
                          " AND d.rowid = :dr AND " ORV_USER_NUMBER " >= :number AND (" ORV_USER_NUMBER ", u.NAME, u.rowid) > "
                          "(:number, :name, :ur)",
                          " ORDER BY " ORV_USER_NUMBER ", u.NAME, u.rowid, " + key + ", x.rowid");
        else  // the records of the departments after the place's
            q = Statement(kRows, " AND IFNULL(d.DEPTNAME, '') >= :dept AND (IFNULL(d.DEPTNAME, ''), d.rowid) > (:dept, :dr)", Order());
        AttBindNamed(q, ":dept", from->user.deptName);
        AttBindNamed(q, ":dr", from->user.deptRow);
        AttBindNamed(q, ":number", from->user.number);
        AttBindNamed(q, ":name", from->user.name);
        AttBindNamed(q, ":ur", from->user.userRow);
        AttBindNamed(q, ":key", from->key);
        AttBindNamed(q, ":row", from->row);
        return q;
    }
    void Fill(const Stmt& q, AttPersonRecord<Record>& row) const override
    {
        fill_(q, row.record);
        const int person = q.ColumnCount() - 2;
        row.USERID = q.Text(person);
        row.NAME = att::Ansi(q, person + 1);
    }
    std::string IdOf(const Row& row) const override { return row.record.UID; }

private:
    // A row's columns: the record's, its row number, its person's number and name.
    static constexpr const char* kRows = "SELECT x.*, x.rowid, u.USERID, u.NAME";

    // One person's rows are in the places' order whatever was added.
    bool Keyed() const { return !search_.userUid.empty() || every_.Keyed(); }
    std::string Order() const
    {
        const std::string users = Keyed() ? "IFNULL(d.DEPTNAME, ''), d.rowid, " ORV_USER_NUMBER ", u.NAME, u.rowid" : every_.Order();
        return " ORDER BY " + users + ", x." + table_.key + ", x.rowid";
    }
    Stmt Statement(const std::string& select, const std::string& where, const std::string& order) const
    {
        Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
               select + " FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID JOIN " + table_.table +
                   " x ON x.USERUID = u.UID WHERE x." + table_.endColumn + " >= DATETIME(:start) AND x." + table_.startColumn +
                   " <= DATETIME(:end)" + (search_.userUid.empty() ? "" : " AND u.UID = :user") + where + order);
        AttBindNamed(q, ":start", att::DayStart(search_.startDate.c_str()));
        AttBindNamed(q, ":end", att::DayEnd(search_.endDate.c_str()));
        AttBindNamed(q, ":user", search_.userUid);
        if (!Keyed()) every_.Bind(q);
        return q;
    }

    RecordTable table_;
    Filler fill_;
    AttRecordSearch search_;
    AttEveryUser every_;
    bool counted_ = false;
    std::vector<int64_t> order_;  // the records' rows in the list's order, when it has no places
};

// A replenishment's place.
struct CheckExactKey {
    std::string userId, time;
    int64_t id = 0;
    std::string userUid;
};

// Replenishments: read from the replenishment rows (a few of the punches), the rows between two
// places sorted, so a read costs a pass over the replenishments and a sort of two places' rows.
class CheckExactRows : public PlacedRows<_stAttCheckExactView, CheckExactKey> {
public:
    explicit CheckExactRows(const AttRecordSearch& search) : search_(search) {}

protected:
    Stmt Keys() const override { return Statement("SELECT x.USERID, x.ACCTIME, x.acc_log_id, x.USERUID", nullptr, nullptr); }
    CheckExactKey KeyOf(const Stmt& q) const override { return {q.Text(0), q.Text(1), q.Int64(2), q.Text(3)}; }
    int Parts(bool) const override { return 1; }
    Stmt Part(int, const CheckExactKey* from, const CheckExactKey* upTo) const override
    {
        return Statement("SELECT x.*", from, upTo);
    }
    void Fill(const Stmt& q, _stAttCheckExactView& row) const override { FillAttCheckExactView(q, row); }
    std::string IdOf(const _stAttCheckExactView& row) const override { return std::to_string(row.acc_log_id); }

private:
    Stmt Statement(const char* select, const CheckExactKey* from, const CheckExactKey* upTo) const
    {
        static const char kKey[] = "(x.USERID, x.ACCTIME, x.acc_log_id, x.USERUID)";
        std::string sql = std::string(select) + " FROM view_CHECKEXACT x WHERE x.ACCTIME BETWEEN DATETIME(:start) AND DATETIME(:end) AND ";
        // A row with a department is the row of a user filed under one (the view joins them).
        sql += search_.userUid.empty() ? "x.USERUID IS NOT NULL AND x.DEPTUID IS NOT NULL" : "x.USERUID = :user AND x.DEPTUID IS NOT NULL";
        // The punch's part of a place first: it is tested before the users are joined.
        if (from)
            sql += std::string(" AND (x.USERID, x.ACCTIME, x.acc_log_id) >= (:fromId, :fromTime, :fromLog) AND ") + kKey +
                   " > (:fromId, :fromTime, :fromLog, :fromUser)";
        if (upTo)
            sql += std::string(" AND (x.USERID, x.ACCTIME, x.acc_log_id) <= (:toId, :toTime, :toLog) AND ") + kKey +
                   " <= (:toId, :toTime, :toLog, :toUser)";
        Stmt q(CVXAttendanceDB::GetInstance()->Connection(), sql + " ORDER BY x.USERID, x.ACCTIME, x.acc_log_id, x.USERUID");
        AttBindNamed(q, ":start", att::DayStart(search_.startDate.c_str()));
        AttBindNamed(q, ":end", att::DayEnd(search_.endDate.c_str()));
        AttBindNamed(q, ":user", search_.userUid);
        for (auto [key, prefix] : {std::pair{from, ":from"}, std::pair{upTo, ":to"}}) {
            if (!key) continue;
            const std::string p = prefix;
            AttBindNamed(q, (p + "Id").c_str(), key->userId);
            AttBindNamed(q, (p + "Time").c_str(), key->time);
            AttBindNamed(q, (p + "Log").c_str(), key->id);
            AttBindNamed(q, (p + "User").c_str(), key->userUid);
        }
        return q;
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
