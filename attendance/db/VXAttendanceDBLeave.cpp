// Leave, overtime and attendance-rule statements.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "attendance/db/AttLog.h"
#include "attendance/db/AttLists.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/AttStoredRow.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "attendance/db/VXAttendanceDB.h"

using att::Stmt;

namespace {

// The reading and the writing methods for the attendance rules all look up their row by this key.
// Changing it would orphan the row in an existing database, and LoadSetting would then answer with
// the defaults.
const char kSettingUid[] = "00000000000000000000000000000001";

// Binds YUANYING, WORKMINS and the five breaks from parameter `first` on.
void BindOvertimeDetails(Stmt& q, const _stAttUserOvertime& r, int first)
{
    // Fills 17 consecutive parameters: two here and three for each break. The INSERT passes first
    // = 5 and gets 5 to 21, the UPDATE passes 3 and gets 3 to 19.
    q.Bind(first, ToUtf8(r.YUANYING)).Bind(first + 1, r.WORKMINS);
    // Break i starts at first + 2 + 3 * i. With first = 5, break 0 takes parameters 7, 8 and 9,
    // and break 4 takes 19, 20 and 21.
    for (int i = 0; i < 5; ++i)
        q.Bind(first + 2 + 3 * i, r.USED_SLEEPTIME[i])
            .Bind(first + 3 + 3 * i, r.SLEEPTIME_START[i])
            .Bind(first + 4 + 3 * i, r.SLEEPTIME_END[i]);
}

// The person's overtime records overlapping [start, end], ends included, other than `except`.
// Returns the SQLite code; the count goes to count.
int CountOverlaps(sqlite3* db, const _stAttUserOvertime& r, const std::string& except, int& count)
{
    // Two periods overlap when each one ends no earlier than the other starts. Because the
    // comparisons include equality, overtime from 18:00 to 20:00 and overtime from 20:00 to 21:00
    // count as overlapping.
    Stmt q(db, "SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE USERUID = ? AND ENDTIME >= DATETIME(?) "
               "AND STARTTIME <= DATETIME(?) AND UID <> ?");
    q.Bind(1, r.USERUID).Bind(2, r.STARTTIME).Bind(3, r.ENDTIME).Bind(4, except);
    int rc = att::Step(q);
    // COUNT(*) yields a row even when nothing matches, so any other code here is a failure. In
    // that case count keeps the caller's value.
    if (rc != SQLITE_ROW) return rc;
    count = q.Int(0);
    return SQLITE_OK;
}

// The record at its row under its UID (NULL included): 0, or SQLITE_NOTFOUND when none stands there.
int DeleteAt(sqlite3* db, const char* table, const AttRecordAt& at)
{
    // A table name cannot be a bound parameter, so it is joined into the text; it must come from
    // the code, as the two callers' literals do. IS matches NULL with NULL, which = would not.
    // Checking the UID as well as the rowid keeps the delete from hitting a different record that
    // has since taken over the same rowid.
    Stmt q(db, std::string("DELETE FROM ") + table + " WHERE rowid = ?1 AND UID IS ?2");
    q.Bind(1, at.rowid);
    return att::Changed(att::BindOptional(q, 2, at.uid));
}

// The columns an editor of a leave or an overtime record writes, as the program writes them.
store::Columns SpedayColumns(const _stAttUserSpeday& r)
{
    // UID and USERUID are left out, so an edit cannot give a record a new identity or move it to
    // another person. Both the shown and the edited record pass through here, which gives the two
    // sides the same column names and text conversion.
    return {{"STARTSPECDAY", r.STARTSPECDAY}, {"ENDSPECDAY", r.ENDSPECDAY}, {"LATEUID", r.LATEUID}, {"YUANYING", ToUtf8(r.YUANYING)}};
}

store::Columns OvertimeColumns(const _stAttUserOvertime& r)
{
    // The inner order (used, start, end) must match the order in which the loop below pairs names
    // with values.
    static const char* const kBreaks[5][3] = {{"USED_SLEEPTIME_0", "SLEEPTIME_START_0", "SLEEPTIME_END_0"},
                                              {"USED_SLEEPTIME_1", "SLEEPTIME_START_1", "SLEEPTIME_END_1"},
                                              {"USED_SLEEPTIME_2", "SLEEPTIME_START_2", "SLEEPTIME_END_2"},
                                              {"USED_SLEEPTIME_3", "SLEEPTIME_START_3", "SLEEPTIME_END_3"},
                                              {"USED_SLEEPTIME_4", "SLEEPTIME_START_4", "SLEEPTIME_END_4"}};
    store::Columns c = {{"STARTTIME", r.STARTTIME}, {"ENDTIME", r.ENDTIME}, {"YUANYING", ToUtf8(r.YUANYING)},
                        {"WORKMINS", store::Int(r.WORKMINS)}};
    // Adds 15 columns to the four above. The resulting 19 are the same fields that UpdateOvertime
    // sets, so a new overtime column has to be added in both places.
    for (int i = 0; i < 5; ++i)
        c.insert(c.end(), {{kBreaks[i][0], store::Int(r.USED_SLEEPTIME[i])}, {kBreaks[i][1], r.SLEEPTIME_START[i]},
                           {kBreaks[i][2], r.SLEEPTIME_END[i]}});
    return c;
}

// Inside the caller's transaction, once the overtime at that row holds its new times: SQLITE_OK when
// it overlaps none of its person's other overtime (ends included), else SQLITE_CONSTRAINT with the
// overlap status text (*overlaps: how many it overlaps), or the statement's code.
int RefuseOverlapsAt(sqlite3* db, int64_t rowid, int* overlaps)
{
    // The row is joined to its person's other rows, and the times come from the table rather than
    // from a record in memory. It must therefore run after the new times are written and before
    // the commit. Excluding the row by rowid instead of UID also works for a record whose UID is
    // NULL.
    Stmt q(db, "SELECT COUNT(*) FROM tb_USER_OVERTIME r JOIN tb_USER_OVERTIME o ON o.USERUID = r.USERUID AND o.rowid <> r.rowid "
               "WHERE r.rowid = ? AND o.ENDTIME >= DATETIME(r.STARTTIME) AND o.STARTTIME <= DATETIME(r.ENDTIME)");
    const int rc = att::Step(q.Bind(1, rowid));
    if (rc != SQLITE_ROW) return rc;
    if (q.Int(0) == 0) return SQLITE_OK;
    // SQLite itself raised no error here, so the failure code and its text are recorded by hand
    // for whoever asks for the last failure.
    store::SetLastFailure(SQLITE_CONSTRAINT, CVXAttendanceDB::GetInstance()->GetStatusText("加班时间有重叠"));
    if (overlaps) *overlaps = q.Int(0);
    return SQLITE_CONSTRAINT;
}

}  // namespace

void FillAttSpeday(const Stmt& q, _stAttUserSpeday& r)
{
    // Columns are read by position, so a query using this must select the whole row in table
    // order, as SELECT * and SELECT x.* do. InsertUserSpeday binds its values in the same order.
    r.UID = q.Text(0);
    r.USERUID = q.Text(1);
    r.STARTSPECDAY = q.Text(2);
    r.ENDSPECDAY = q.Text(3);
    r.LATEUID = q.Text(4);
    // The reason is stored as UTF-8 and converted on the way out; the writing methods apply ToUtf8
    // in the opposite direction.
    r.YUANYING = att::Ansi(q, 5);
}

void FillAttOvertime(const Stmt& q, _stAttUserOvertime& r)
{
    // Reads the 21 columns by position, in the order InsertUserOvertime writes them. A column
    // added anywhere but at the end would shift the fields after it.
    r.UID = q.Text(0);
    r.USERUID = q.Text(1);
    r.STARTTIME = q.Text(2);
    r.ENDTIME = q.Text(3);
    r.YUANYING = att::Ansi(q, 4);
    r.WORKMINS = q.Int(5);
    // Break i occupies columns 6 + 3i to 8 + 3i: break 0 is read from 6, 7 and 8, break 4 from 18,
    // 19 and 20.
    for (int i = 0; i < 5; ++i) {
        r.USED_SLEEPTIME[i] = q.Int(6 + 3 * i);
        r.SLEEPTIME_START[i] = q.Text(7 + 3 * i);
        r.SLEEPTIME_END[i] = q.Text(8 + 3 * i);
    }
}

int CVXAttendanceDB::ListLeaveClasses(const AttRowCallback<_stAttLeaveClass>& cb, AttCancel* cancel)
{
    // ORDER BY 1 sorts on the first column, which is the UID, not on the class name.
    Stmt q(Connection(), "SELECT * FROM tb_LEAVECLASS ORDER BY 1 ASC");
    return att::ForEachRow<_stAttLeaveClass>(
        q,
        [](const Stmt& s, _stAttLeaveClass& c) {
            c.UID = s.Text(0);
            c.name = att::Ansi(s, 1);
            c.unpaid = s.Int(2);
        },
        cb, cancel);
}

int CVXAttendanceDB::InsertUserSpeday(_stAttUserSpeday& leave)
{
    // The new UID is written into the caller's record before the insert, replacing whatever was
    // there. It stays in the record even if the insert then fails, so only the return code tells
    // whether the row exists.
    leave.UID = CreateAttUid();
    sqlite3* db = Connection();
    return att::WriteForUser(db, leave.USERUID, [&] {
        // With no column list, the values must follow the table's column order exactly.
        return att::Done(Stmt(db, "INSERT INTO tb_USER_SPEDAY VALUES(?,?,?,?,?,?)")
                             .Bind(1, leave.UID)
                             .Bind(2, leave.USERUID)
                             .Bind(3, leave.STARTSPECDAY)
                             .Bind(4, leave.ENDSPECDAY)
                             .Bind(5, leave.LATEUID)
                             .Bind(6, ToUtf8(leave.YUANYING)));
    });
}

namespace {
// The UPDATE of a leave record's times, class and reason (parameters 1 to 4), of the records `where` names.
Stmt UpdateSpeday(sqlite3* db, const _stAttUserSpeday& leave, const std::string& where)
{
    // The fragment in `where` is appended as SQL text and must number its own parameters from ?5.
    // The statement is returned unexecuted so that the caller can bind those and run it.
    Stmt q(db, "UPDATE tb_USER_SPEDAY SET STARTSPECDAY = ?1, ENDSPECDAY = ?2, LATEUID = ?3, YUANYING = ?4 WHERE " + where);
    q.Bind(1, leave.STARTSPECDAY).Bind(2, leave.ENDSPECDAY).Bind(3, leave.LATEUID).Bind(4, ToUtf8(leave.YUANYING));
    return q;
}
}  // namespace

int CVXAttendanceDB::UpdateUserSpeday(const _stAttUserSpeday& leave)
{
    sqlite3* db = Connection();
    return att::WriteForUser(db, leave.USERUID, [&] {
        // Both the UID and the person must match, so a record whose USERUID differs from the one
        // passed in is not changed.
        return att::Changed(UpdateSpeday(db, leave, "UID = ?5 AND USERUID = ?6").Bind(5, leave.UID).Bind(6, leave.USERUID));
    });
}

store::AsReadAnswer CVXAttendanceDB::ReadUserSpeday(const AttRecordAt& at, _stAttUserSpeday& out, std::string& stamp)
{
    // The stamp filled here describes the row as it was read. WriteUserSpeday takes it back as
    // asRead, so a caller has to keep it together with the record it displays.
    return att::ReadStoredRow(Connection(), att::RecordAtKey("tb_USER_SPEDAY", at), FillAttSpeday, out, stamp);
}

store::AsReadAnswer CVXAttendanceDB::WriteUserSpeday(const AttRecordAt& at, const _stAttUserSpeday& edited,
                                                     const _stAttUserSpeday& shown, const std::string& asRead)
{
    sqlite3* db = Connection();
    // The person is taken from the shown record, not the edited one: a different USERUID in
    // `edited` has no effect, since SpedayColumns does not write that column.
    return att::WriteForUserAsRead(db, shown.USERUID, [&] {
        return store::WriteAsRead(db, att::RecordAtKey("tb_USER_SPEDAY", at), asRead, SpedayColumns(shown), SpedayColumns(edited));
    });
}

int CVXAttendanceDB::DeleteUserSpeday(const char* uid)
{
    // Matches by UID alone, so it removes each row carrying that UID. The overload taking an
    // AttRecordAt removes a single row and can also reach one whose UID is NULL.
    return att::Done(Stmt(Connection(), "DELETE FROM tb_USER_SPEDAY WHERE UID = ?").Bind(1, uid));
}

int CVXAttendanceDB::DeleteUserSpeday(const AttRecordAt& at) { return DeleteAt(Connection(), "tb_USER_SPEDAY", at); }

int CVXAttendanceDB::DeleteUserSpedays(const char* userUid, const char* startDate, const char* endDate)
{
    // Removes whole records that touch the range and does not trim them. A leave from 30 April to
    // 2 May is deleted entirely when the range starts on 1 May.
    return att::Done(Stmt(Connection(), "DELETE FROM tb_USER_SPEDAY WHERE USERUID = ? AND ENDSPECDAY >= DATETIME(?) "
                              "AND STARTSPECDAY <= DATETIME(?)")
        .Bind(1, userUid)
        .Bind(2, att::DayStart(startDate))
        .Bind(3, att::DayEnd(endDate)));
}

int CVXAttendanceDB::DeleteEverySpedays(const char* startDate, const char* endDate)
{
    // The inner join limits this to people whose default department exists. Leave belonging to a
    // user without a matching department, or to a UID no longer in tb_USERINFO, is kept.
    return att::Done(Stmt(Connection(), "DELETE FROM tb_USER_SPEDAY WHERE USERUID IN (SELECT u.UID FROM tb_USERINFO u "
                                        "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID) "
                                        "AND ENDSPECDAY >= DATETIME(?) AND STARTSPECDAY <= DATETIME(?)")
                         .Bind(1, att::DayStart(startDate))
                         .Bind(2, att::DayEnd(endDate)));
}

int CVXAttendanceDB::QueryUserSpedays(const char* userUid, const char* startDate, const char* endDate,
                                      const AttRowCallback<_stAttUserSpeday>& cb, AttCancel* cancel)
{
    // Selects by overlap, so a record may start before the range or end after it. The callback
    // gets its full stored times, not the part inside the range.
    Stmt q(Connection(), "SELECT * FROM tb_USER_SPEDAY WHERE USERUID = ? AND ENDSPECDAY >= DATETIME(?) "
                         "AND STARTSPECDAY <= DATETIME(?) ORDER BY 2 ASC");
    q.Bind(1, userUid).Bind(2, att::DayStart(startDate)).Bind(3, att::DayEnd(endDate));
    return att::ForEachRow<_stAttUserSpeday>(q, FillAttSpeday, cb, cancel);
}

int CVXAttendanceDB::QueryEverySpedays(const char* startDate, const char* endDate, const AttRowCallback<_stAttUserSpeday>& cb,
                                       AttCancel* cancel)
{
    // One user's records come in the order of the index of a user's leave (start, then row).
    const AttEveryUser every;
    // Selecting x.* keeps the joined table's columns out of the result, so the positions
    // FillAttSpeday relies on still hold. The join, the order and the later bind must come from
    // the same `every` object. The final x.rowid settles the order of records with equal start
    // times.
    Stmt q(Connection(), "SELECT x.* FROM tb_USER_SPEDAY x" + every.Join("x.USERUID") +
                             " WHERE x.ENDSPECDAY >= DATETIME(?1) AND x.STARTSPECDAY <= DATETIME(?2) ORDER BY " + every.Order() +
                             ", x.STARTSPECDAY, x.rowid");
    q.Bind(1, att::DayStart(startDate)).Bind(2, att::DayEnd(endDate));
    every.Bind(q);
    return att::ForEachRow<_stAttUserSpeday>(q, FillAttSpeday, cb, cancel);
}

// Inside the caller's transaction: SQLITE_OK when the overtime overlaps none of the person's other
// overtime, else the statement's error or the number of overlapping records (status text set).
// *counted receives the number of overlapping records (0 when the statement failed).
static int RefuseOverlaps(sqlite3* db, const _stAttUserOvertime& overtime, int* counted)
{
    int overlaps = 0;
    // Passing the record's own UID keeps an update from colliding with its own stored row. For an
    // insert the UID is newly created, so the exclusion has nothing to skip.
    int rc = CountOverlaps(db, overtime, overtime.UID, overlaps);
    if (rc != SQLITE_OK) return rc;
    if (overlaps > 0) {
        store::SetLastFailure(SQLITE_CONSTRAINT, CVXAttendanceDB::GetInstance()->GetStatusText("加班时间有重叠"));
        // The count is written only when an overlap is found, so the callers set it to 0
        // beforehand. A return value of 1 may be SQLITE_ERROR or one overlapping record; a
        // non-zero count is what identifies the overlap.
        if (counted) *counted = overlaps;
        return overlaps;
    }
    return SQLITE_OK;
}

int CVXAttendanceDB::InsertUserOvertime(_stAttUserOvertime& overtime, int* overlaps)
{
    if (overlaps) *overlaps = 0;
    overtime.UID = CreateAttUid();
    sqlite3* db = Connection();
    return att::WriteForUser(db, overtime.USERUID, [&] {
        // The check sits inside the same lambda as the INSERT so that both belong to one write.
        // Any non-zero answer leaves before the row is added.
        const int rc = RefuseOverlaps(db, overtime, overlaps);
        if (rc != SQLITE_OK) return rc;
        // The 21 placeholders are the four values bound next plus the 17 from BindOvertimeDetails,
        // which starts at 5.
        Stmt q(db, "INSERT INTO tb_USER_OVERTIME VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        q.Bind(1, overtime.UID).Bind(2, overtime.USERUID).Bind(3, overtime.STARTTIME).Bind(4, overtime.ENDTIME);
        BindOvertimeDetails(q, overtime, 5);
        return att::Done(q);
    });
}

namespace {
// The UPDATE of an overtime record's fields but its UID and person (parameters 1 to 19) of the
// records `where` names, once it overlaps none of the person's other overtime: what it answered.
int UpdateOvertime(sqlite3* db, const _stAttUserOvertime& overtime, int* overlaps, const std::string& where,
                   const std::function<int(Stmt&)>& run)
{
    // This check uses the new times from the record in memory and so comes before the UPDATE,
    // unlike RefuseOverlapsAt, which reads them from the row afterwards.
    const int rc = RefuseOverlaps(db, overtime, overlaps);
    if (rc != SQLITE_OK) return rc;
    // Parameters 1 to 19 are fixed here, so the conditions in `where` must start at ?20.
    Stmt q(db, "UPDATE tb_USER_OVERTIME SET STARTTIME = ?1, ENDTIME = ?2, YUANYING = ?3, WORKMINS = ?4, "
               "USED_SLEEPTIME_0 = ?5, SLEEPTIME_START_0 = ?6, SLEEPTIME_END_0 = ?7, "
               "USED_SLEEPTIME_1 = ?8, SLEEPTIME_START_1 = ?9, SLEEPTIME_END_1 = ?10, "
               "USED_SLEEPTIME_2 = ?11, SLEEPTIME_START_2 = ?12, SLEEPTIME_END_2 = ?13, "
               "USED_SLEEPTIME_3 = ?14, SLEEPTIME_START_3 = ?15, SLEEPTIME_END_3 = ?16, "
               "USED_SLEEPTIME_4 = ?17, SLEEPTIME_START_4 = ?18, SLEEPTIME_END_4 = ?19 WHERE " +
                   where);
    q.Bind(1, overtime.STARTTIME).Bind(2, overtime.ENDTIME);
    BindOvertimeDetails(q, overtime, 3);
    // The caller's function binds the remaining parameters and executes the statement, which lets
    // it decide how the result is judged.
    return run(q);
}
}  // namespace

int CVXAttendanceDB::UpdateUserOvertime(const _stAttUserOvertime& overtime, int* overlaps)
{
    if (overlaps) *overlaps = 0;
    sqlite3* db = Connection();
    return att::WriteForUser(db, overtime.USERUID, [&] {
        // Going through Changed means that a UID that does not exist for this person is reported
        // as SQLITE_NOTFOUND rather than as success.
        return UpdateOvertime(db, overtime, overlaps, "UID = ?20 AND USERUID = ?21",
                              [&](Stmt& q) { return att::Changed(q.Bind(20, overtime.UID).Bind(21, overtime.USERUID)); });
    });
}

store::AsReadAnswer CVXAttendanceDB::ReadUserOvertime(const AttRecordAt& at, _stAttUserOvertime& out, std::string& stamp)
{
    // As with leave, the stamp returned here is what WriteUserOvertime expects as asRead.
    return att::ReadStoredRow(Connection(), att::RecordAtKey("tb_USER_OVERTIME", at), FillAttOvertime, out, stamp);
}

store::AsReadAnswer CVXAttendanceDB::WriteUserOvertime(const AttRecordAt& at, const _stAttUserOvertime& edited,
                                                       const _stAttUserOvertime& shown, const std::string& asRead, int* overlaps)
{
    if (overlaps) *overlaps = 0;
    sqlite3* db = Connection();
    // New times are checked against the person's other overtime in the same transaction.
    const store::AlsoWrite refuseOverlaps = [&](const store::Columns& written, bool&) {
        // Looks only at the columns that were written. An edit that touches just the reason or a
        // break skips the overlap check, so it is accepted even if the stored times already
        // overlap another record.
        const bool times = std::any_of(written.begin(), written.end(), [](const store::Column& c) {
            return std::string_view(c.name) == "STARTTIME" || std::string_view(c.name) == "ENDTIME";
        });
        // A non-zero answer makes the write fail. Example: moving an end from 19:00 to 20:00 when
        // the person has other overtime starting at 20:00 gives SQLITE_CONSTRAINT, with *overlaps
        // set to 1.
        return times ? RefuseOverlapsAt(db, at.rowid, overlaps) : SQLITE_OK;
    };
    return att::WriteForUserAsRead(db, shown.USERUID, [&] {
        return store::WriteAsRead(db, att::RecordAtKey("tb_USER_OVERTIME", at), asRead, OvertimeColumns(shown),
                                  OvertimeColumns(edited), refuseOverlaps);
    });
}

int CVXAttendanceDB::DeleteUserOvertime(const char* uid)
{
    return att::Done(Stmt(Connection(), "DELETE FROM tb_USER_OVERTIME WHERE UID = ?").Bind(1, uid));
}

int CVXAttendanceDB::DeleteUserOvertime(const AttRecordAt& at) { return DeleteAt(Connection(), "tb_USER_OVERTIME", at); }

int CVXAttendanceDB::QueryUserOvertimes(const char* userUid, const char* startDate, const char* endDate,
                                        const AttRowCallback<_stAttUserOvertime>& cb, AttCancel* cancel)
{
    // Sorted by the first column, the UID, so callers must not expect the records in time order.
    Stmt q(Connection(), "SELECT * FROM tb_USER_OVERTIME WHERE USERUID = ? AND ENDTIME >= DATETIME(?) "
                         "AND STARTTIME <= DATETIME(?) ORDER BY 1 ASC");
    q.Bind(1, userUid).Bind(2, att::DayStart(startDate)).Bind(3, att::DayEnd(endDate));
    return att::ForEachRow<_stAttUserOvertime>(q, FillAttOvertime, cb, cancel);
}

int CVXAttendanceDB::QueryEveryOvertimes(const char* startDate, const char* endDate,
                                         const AttRowCallback<_stAttUserOvertime>& cb, AttCancel* cancel)
{
    const AttEveryUser every;
    // Within one user the order is by UID, the same as in QueryUserOvertimes; leave records are
    // ordered by start time instead.
    Stmt q(Connection(), "SELECT x.* FROM tb_USER_OVERTIME x" + every.Join("x.USERUID") +
                             " WHERE x.ENDTIME >= DATETIME(?1) AND x.STARTTIME <= DATETIME(?2) ORDER BY " + every.Order() + ", x.UID");
    q.Bind(1, att::DayStart(startDate)).Bind(2, att::DayEnd(endDate));
    every.Bind(q);
    return att::ForEachRow<_stAttUserOvertime>(q, FillAttOvertime, cb, cancel);
}

namespace {

// Initialised by position, so reordering the members of _stAttSetting would silently assign these
// numbers to other rules. The values apply when no rules row exists and for numbers missing from a
// stored text.
constexpr _stAttSetting kDefaultSetting{5, 5, 0, 0, 60, 0, 0, 60, 0, 100, 0, 100};

// Produces the text that FillSetting parses: (1, 0, 60) becomes "1_0_60". The separator and the
// order must stay in step with the sscanf formats there.
std::string SettingText(int a, int b) { return std::to_string(a) + "_" + std::to_string(b); }
std::string SettingText(int a, int b, int c) { return SettingText(a, b) + "_" + std::to_string(c); }

// The rules of a row of tb_SETTING_2 (SELECT *). Numbers a text does not hold (edited outside the
// program) take their defaults.
void FillSetting(const Stmt& q, _stAttSetting& setting)
{
    // Starting from the defaults matters because sscanf leaves its remaining targets untouched
    // once the text stops matching.
    _stAttSetting s = kDefaultSetting;
    s.lateGrace = q.Int(1);
    s.earlyGrace = q.Int(2);
    // For "1_2" the first two fields are set and the minutes keep their default; an empty text
    // leaves all three at their defaults.
    std::sscanf(q.Text(3).c_str(), "%d_%d_%d", &s.noSignInOn, &s.noSignInMode, &s.noSignInMinutes);
    std::sscanf(q.Text(4).c_str(), "%d_%d_%d", &s.noSignOutOn, &s.noSignOutMode, &s.noSignOutMinutes);
    std::sscanf(q.Text(5).c_str(), "%d_%d", &s.onceLateAbsentOn, &s.onceLateAbsentMinutes);
    std::sscanf(q.Text(6).c_str(), "%d_%d", &s.onceEarlyAbsentOn, &s.onceEarlyAbsentMinutes);
    // A negative number of minutes would count lateness and early leave backwards: it reads as 0.
    // (The on/off values and the modes keep any value: only 1 switches a rule on, only 0 is "late".)
    struct Minutes {
        // A pointer to member lets one loop check and correct six different fields. A new minutes
        // field needs an entry in the table below to get the same treatment.
        int _stAttSetting::*field;
        const char* name;
    };
    static const Minutes kMinutes[] = {{&_stAttSetting::lateGrace, "late grace"},
                                       {&_stAttSetting::earlyGrace, "early-leave grace"},
                                       {&_stAttSetting::noSignInMinutes, "missing check-in minutes"},
                                       {&_stAttSetting::noSignOutMinutes, "missing check-out minutes"},
                                       {&_stAttSetting::onceLateAbsentMinutes, "late-absence minutes"},
                                       {&_stAttSetting::onceEarlyAbsentMinutes, "early-absence minutes"}};
    for (const Minutes& m : kMinutes) {
        if (s.*m.field >= 0) continue;
        // A stored "1_0_-15" for the check-in rule logs "missing check-in minutes -15 -> 0" and
        // yields 0. Only the value in memory is corrected; the row is unchanged, so the message
        // returns on each later read.
        AttLogFailure(LANG_KEY("Attendance rule invalid", "SYSTEM LOG"),
                      std::string(m.name) + " " + std::to_string(s.*m.field) + " -> 0");
        s.*m.field = 0;
    }
    setting = s;
}

// The columns the rules page writes, as the program writes them.
store::Columns SettingColumns(const _stAttSetting& s)
{
    // The names and text formats have to agree with SaveSetting, which writes the same six columns
    // through its own SQL. The UID is left out because WriteSetting supplies it separately.
    return {{"signin_excee_how_minute_record_late", store::Int(s.lateGrace)},
            {"signout_advance_how_minute_record_early", store::Int(s.earlyGrace)},
            {"no_signin_record_set", SettingText(s.noSignInOn, s.noSignInMode, s.noSignInMinutes)},
            {"no_signout_record_set", SettingText(s.noSignOutOn, s.noSignOutMode, s.noSignOutMinutes)},
            {"once_late_greater_than_how_minute_record_absent", SettingText(s.onceLateAbsentOn, s.onceLateAbsentMinutes)},
            {"once_early_greater_than_how_minute_record_absent", SettingText(s.onceEarlyAbsentOn, s.onceEarlyAbsentMinutes)}};
}

}  // namespace

// The rules' row is the newest with their UID, for the computation as for the page.
int CVXAttendanceDB::LoadSetting(_stAttSetting& setting)
{
    // Several rows may carry the same UID; the highest rowid counts as the newest, and LIMIT 1
    // drops the others.
    Stmt q(Connection(), "SELECT * FROM tb_SETTING_2 WHERE UID = ? ORDER BY rowid DESC LIMIT 1");
    q.Bind(1, kSettingUid);
    int rc = att::Step(q);
    // No row is a normal state, not an error: the defaults are returned with SQLITE_OK. On a real
    // failure `setting` is left as the caller passed it.
    if (rc == SQLITE_DONE) {
        setting = kDefaultSetting;
        return SQLITE_OK;
    }
    if (rc != SQLITE_ROW) return rc;
    FillSetting(q, setting);
    return SQLITE_OK;
}

store::AsReadAnswer CVXAttendanceDB::ReadSetting(_stAttSetting& out, std::string& stamp)
{
    // Both outputs are reset first, so that a caller who finds no row holds the defaults and an
    // empty stamp rather than leftovers from an earlier read.
    out = kDefaultSetting;
    stamp.clear();
    return att::ReadStoredRow(Connection(), att::UidKey("tb_SETTING_2", kSettingUid), FillSetting, out, stamp);
}

store::AsReadAnswer CVXAttendanceDB::WriteSetting(const _stAttSetting& edited, const _stAttSetting& shown,
                                                  const std::string& asRead)
{
    // SettingColumns has no UID, so it is passed on its own for the case where a row has to be
    // inserted. Without it the new row could not be found by its key again.
    return store::WriteAsReadOrInsert(Connection(), att::UidKey("tb_SETTING_2", kSettingUid), asRead,
                                      {{"UID", std::string(kSettingUid)}}, SettingColumns(shown), SettingColumns(edited));
}

int CVXAttendanceDB::SaveSetting(const _stAttSetting& s)
{
    sqlite3* db = Connection();
    // The transaction covers both the existence check and the write that depends on it, so another
    // connection cannot add the row in between and leave two of them.
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    Stmt exists(db, "SELECT COUNT(*) FROM tb_SETTING_2 WHERE UID = ?");
    exists.Bind(1, kSettingUid);
    int rc = att::Step(exists);
    if (rc != SQLITE_ROW) return rc;
    // Numbered parameters let one chain of binds serve both statements, although the UID comes
    // first in the INSERT and last in the UPDATE. The INSERT has no column list and relies on the
    // table's column order.
    Stmt q(db, exists.Int(0) == 0
                   ? "INSERT INTO tb_SETTING_2 VALUES(?7,?1,?2,?3,?4,?5,?6)"
                   : "UPDATE tb_SETTING_2 SET signin_excee_how_minute_record_late = ?1, "
                     "signout_advance_how_minute_record_early = ?2, no_signin_record_set = ?3, "
                     "no_signout_record_set = ?4, once_late_greater_than_how_minute_record_absent = ?5, "
                     "once_early_greater_than_how_minute_record_absent = ?6 WHERE UID = ?7");
    rc = att::Done(q.Bind(1, s.lateGrace)
             .Bind(2, s.earlyGrace)
             .Bind(3, SettingText(s.noSignInOn, s.noSignInMode, s.noSignInMinutes))
             .Bind(4, SettingText(s.noSignOutOn, s.noSignOutMode, s.noSignOutMinutes))
             .Bind(5, SettingText(s.onceLateAbsentOn, s.onceLateAbsentMinutes))
             .Bind(6, SettingText(s.onceEarlyAbsentOn, s.onceEarlyAbsentMinutes))
             .Bind(7, kSettingUid));
    // The commit's own result is returned, so a write that succeeded but could not be committed is
    // still reported as a failure.
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}
