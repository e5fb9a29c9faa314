// Holiday and time-period statements.
#include "attendance/db/AttSql.h"
#include "attendance/db/AttStoredRow.h"
#include "platform/text/Text.h"
#include "attendance/db/VXAttendanceDB.h"

using att::Stmt;

namespace {

// Columns are read by position from SELECT *, so the indexes must follow the table's column order,
// the same order in which InsertHoliday lists its values.
void FillHoliday(const Stmt& q, _stAttHoliday& h)
{
    h.UID = q.Text(0);
    h.HOLIDAYNAME = att::Ansi(q, 1);
    // A stored "2024-05-01 00:00:00" reaches the caller as "2024-05-01". HolidayColumns and the
    // insert and update statements pass the date through DayStart again on the way back.
    h.STARTTIME = std::string(q.Text(2)).substr(0, 10);
    h.ENDTIME = std::string(q.Text(3)).substr(0, 10);
    h.SCHCLASSUID = q.Text(4);
}

// Index 0 is the UID and 1 to 13 are the fields in the order BindSchClassFields binds them. A
// column added to the table has to be added in both places and in SchClassColumns.
void FillSchClass(const Stmt& q, _stAttSchClass& s)
{
    s.UID = q.Text(0);
    s.SCHNAME = att::Ansi(q, 1);
    s.STARTTIME = q.Text(2);
    s.ENDTIME = q.Text(3);
    s.CHECKINTIME1 = q.Text(4);
    s.CHECKINTIME2 = q.Text(5);
    s.CHECKOUTTIME1 = q.Text(6);
    s.CHECKOUTTIME2 = q.Text(7);
    s.WORKDAY = q.Int(8);
    s.WORKMINS = q.Int(9);
    // Read as 64 bits and then narrowed, so a colour above 0x7FFFFFFF keeps its top bit. The bind
    // widens it the same way.
    s.COLOR = static_cast<uint32_t>(q.Int64(10));
    s.USED_SLEEPTIME = q.Int(11);
    s.SLEEPTIME1 = q.Text(12);
    s.SLEEPTIME2 = q.Text(13);
}

// Binds the period's fields from SCHNAME on, starting at parameter `first`.
void BindSchClassFields(Stmt& q, const _stAttSchClass& s, int first)
{
    // Takes thirteen consecutive parameters. InsertSchClass passes 2 because the UID comes first
    // there, giving 2 to 14; UpdateSchClass passes 1, giving 1 to 13, and binds the UID last as
    // 14.
    q.Bind(first, ToUtf8(s.SCHNAME))
        .Bind(first + 1, s.STARTTIME)
        .Bind(first + 2, s.ENDTIME)
        .Bind(first + 3, s.CHECKINTIME1)
        .Bind(first + 4, s.CHECKINTIME2)
        .Bind(first + 5, s.CHECKOUTTIME1)
        .Bind(first + 6, s.CHECKOUTTIME2)
        .Bind(first + 7, s.WORKDAY)
        .Bind(first + 8, s.WORKMINS)
        .Bind(first + 9, static_cast<int64_t>(s.COLOR))
        .Bind(first + 10, s.USED_SLEEPTIME)
        .Bind(first + 11, s.SLEEPTIME1)
        .Bind(first + 12, s.SLEEPTIME2);
}

// The columns an editor of a holiday or a period writes, as the program writes them.
store::Columns HolidayColumns(const _stAttHoliday& h)
{
    // Both dates go through DayStart as in InsertHoliday and UpdateHoliday, so a date is stored in
    // one form whichever way it is written. The UID is left out because it is the row's key.
    return {{"HOLIDAYNAME", ToUtf8(h.HOLIDAYNAME)},
            {"STARTTIME", att::DayStart(h.STARTTIME.c_str())},
            {"ENDTIME", att::DayStart(h.ENDTIME.c_str())},
            {"SCHCLASSUID", h.SCHCLASSUID}};
}

// Column names are paired with values here, so unlike the positional insert this list does not
// depend on the table's column order.
store::Columns SchClassColumns(const _stAttSchClass& s)
{
    return {{"SCHNAME", ToUtf8(s.SCHNAME)},
            {"STARTTIME", s.STARTTIME},
            {"ENDTIME", s.ENDTIME},
            {"CHECKINTIME1", s.CHECKINTIME1},
            {"CHECKINTIME2", s.CHECKINTIME2},
            {"CHECKOUTTIME1", s.CHECKOUTTIME1},
            {"CHECKOUTTIME2", s.CHECKOUTTIME2},
            {"WORKDAY", store::Int(s.WORKDAY)},
            {"WORKMINS", store::Int(s.WORKMINS)},
            {"COLOR", store::Int(s.COLOR)},
            {"USED_SLEEPTIME", store::Int(s.USED_SLEEPTIME)},
            {"SLEEPTIME1", s.SLEEPTIME1},
            {"SLEEPTIME2", s.SLEEPTIME2}};
}

}  // namespace

// Fills out through FillHoliday, the same reader the list uses, and hands back a stamp for the
// row. WriteHoliday takes such a stamp as asRead.
store::AsReadAnswer CVXAttendanceDB::ReadHoliday(const std::string& uid, _stAttHoliday& out, std::string& stamp)
{
    return att::ReadStoredRow(Connection(), att::UidKey("tb_HOLIDAYS", uid), FillHoliday, out, stamp);
}

// The row is located by shown.UID, so a different UID in edited neither moves nor renames it. Both
// records are turned into columns by the same function, which keeps their text forms comparable.
store::AsReadAnswer CVXAttendanceDB::WriteHoliday(const _stAttHoliday& edited, const _stAttHoliday& shown,
                                                  const std::string& asRead)
{
    return store::WriteAsRead(Connection(), att::UidKey("tb_HOLIDAYS", shown.UID), asRead, HolidayColumns(shown),
                              HolidayColumns(edited));
}

store::AsReadAnswer CVXAttendanceDB::ReadSchClass(const std::string& uid, _stAttSchClass& out, std::string& stamp)
{
    return att::ReadStoredRow(Connection(), att::UidKey("tb_SCHCLASS", uid), FillSchClass, out, stamp);
}

store::AsReadAnswer CVXAttendanceDB::WriteSchClass(const _stAttSchClass& edited, const _stAttSchClass& shown,
                                                   const std::string& asRead)
{
    return store::WriteAsRead(Connection(), att::UidKey("tb_SCHCLASS", shown.UID), asRead, SchClassColumns(shown),
                              SchClassColumns(edited));
}

// The new UID is put into the caller's record before the statement runs, so it is set even when
// the insert fails. The returned code tells whether the row exists.
int CVXAttendanceDB::InsertHoliday(_stAttHoliday& holiday)
{
    holiday.UID = CreateAttUid();
    return att::Done(Stmt(Connection(), "INSERT INTO tb_HOLIDAYS VALUES(?,?,?,?,?)")
        .Bind(1, holiday.UID)
        .Bind(2, ToUtf8(holiday.HOLIDAYNAME))
        .Bind(3, att::DayStart(holiday.STARTTIME.c_str()))
        .Bind(4, att::DayStart(holiday.ENDTIME.c_str()))
        .Bind(5, holiday.SCHCLASSUID));
}

int CVXAttendanceDB::UpdateHoliday(const _stAttHoliday& holiday)
{
    return att::Done(Stmt(Connection(),
                "UPDATE tb_HOLIDAYS SET HOLIDAYNAME = ?, STARTTIME = ?, ENDTIME = ?, SCHCLASSUID = ? WHERE UID = ?")
        .Bind(1, ToUtf8(holiday.HOLIDAYNAME))
        .Bind(2, att::DayStart(holiday.STARTTIME.c_str()))
        .Bind(3, att::DayStart(holiday.ENDTIME.c_str()))
        .Bind(4, holiday.SCHCLASSUID)
        .Bind(5, holiday.UID));
}

int CVXAttendanceDB::DeleteHoliday(const char* uid)
{
    return att::Done(Stmt(Connection(), "DELETE FROM tb_HOLIDAYS WHERE UID = ?").Bind(1, uid));
}

int CVXAttendanceDB::DeleteAllHolidays() { return att::Exec(Connection(), "DELETE FROM tb_HOLIDAYS"); }

// The 5 given to OrderBy is the number of columns in the row; it has to change if the table gains
// one.
int CVXAttendanceDB::ListHolidays(int sortColumn, bool asc, const AttRowCallback<_stAttHoliday>& cb, AttCancel* cancel)
{
    Stmt q(Connection(), "SELECT * FROM tb_HOLIDAYS" + att::OrderBy(sortColumn, asc, 5));
    return att::ForEachRow<_stAttHoliday>(q, FillHoliday, cb, cancel);
}

int CVXAttendanceDB::InsertSchClass(_stAttSchClass& period)
{
    period.UID = CreateAttUid();
    Stmt q(Connection(), "INSERT INTO tb_SCHCLASS VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    q.Bind(1, period.UID);
    BindSchClassFields(q, period, 2);
    return att::Done(q);
}

// The parameters are numbered explicitly so that they line up with BindSchClassFields starting at
// 1, leaving 14 for the key.
int CVXAttendanceDB::UpdateSchClass(const _stAttSchClass& period)
{
    Stmt q(Connection(), "UPDATE tb_SCHCLASS SET SCHNAME = ?1, STARTTIME = ?2, ENDTIME = ?3, CHECKINTIME1 = ?4, "
                         "CHECKINTIME2 = ?5, CHECKOUTTIME1 = ?6, CHECKOUTTIME2 = ?7, WORKDAY = ?8, WORKMINS = ?9, "
                         "COLOR = ?10, USED_SLEEPTIME = ?11, SLEEPTIME1 = ?12, SLEEPTIME2 = ?13 WHERE UID = ?14");
    BindSchClassFields(q, period, 1);
    return att::Done(q.Bind(14, period.UID));
}

// The result has three meanings: SQLITE_OK when the period was deleted, a positive SQLite code on
// failure, and a negative number when the period is still in use. With two temporary days and one
// schedule day pointing at it, the sum is 3, the result is -3 and nothing is deleted. Count and
// delete share one transaction so that the count still holds when the row goes.
int CVXAttendanceDB::DeleteSchClass(const char* uid)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    // Temporary days, schedule days and holidays all lose their shift when the period goes.
    Stmt count(db, "SELECT (SELECT COUNT(*) FROM tb_USER_TEMP_SCH WHERE SCHCLASSUID = ?1) "
                   "+ (SELECT COUNT(*) FROM tb_NUM_RUN_DEIL WHERE SCHCLASSUID = ?1) "
                   "+ (SELECT COUNT(*) FROM tb_HOLIDAYS WHERE SCHCLASSUID = ?1)");
    count.Bind(1, uid);
    int rc = att::Step(count);
    // A COUNT query yields one row even when nothing matches, so any other answer is a failure,
    // not a zero.
    if (rc != SQLITE_ROW) return rc;
    if (int n = count.Int(0); n > 0) return -n;
    rc = att::Done(Stmt(db, "DELETE FROM tb_SCHCLASS WHERE UID = ?").Bind(1, uid));
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

int CVXAttendanceDB::ListSchClasses(int sortColumn, bool asc, const AttRowCallback<_stAttSchClass>& cb,
                                    AttCancel* cancel)
{
    Stmt q(Connection(), "SELECT * FROM tb_SCHCLASS" + att::OrderBy(sortColumn, asc, 14));
    return att::ForEachRow<_stAttSchClass>(q, FillSchClass, cb, cancel);
}

// The record is reset first, so an unknown uid leaves default values instead of what the caller
// had in it before.
int CVXAttendanceDB::GetSchClass(const char* uid, _stAttSchClass& out)
{
    out = _stAttSchClass();
    Stmt q(Connection(), "SELECT * FROM tb_SCHCLASS WHERE UID = ?");
    q.Bind(1, uid);
    AttRowCallback<_stAttSchClass> keep = [&out](const _stAttSchClass& s) { out = s; };
    return att::ForEachRow<_stAttSchClass>(q, FillSchClass, keep, nullptr);
}
