/*
 * Keeps the leave classes in memory and passes changes of leave records to the attendance
 * database. The classes are loaded when the single instance is created, and lookups search
 * m_classes until LoadLeaveClasses reads them again. A batch delete goes in steps:
 * CountLeavesToDelete gives the total, LeaveRowsToDelete pages through the matching rows, and
 * DeleteLeaveRow removes one. Counting and paging both build their query with ToDelete, so they
 * select by the same conditions.
 */
#include "attendance/mng/AttAskForLeaveMng.h"

#include <algorithm>

#include "attendance/db/AttSql.h"

namespace {
auto SameUid(const std::string& uid)
{
    return [uid](const auto& r) { return r.UID == uid; };
}

// The rows of a batch delete: its person's records, or those of every user filed under a department,
// that overlap the range.
att::Stmt ToDelete(const AttRecordSearch& search, const std::string& select, const std::string& more)
{
    const std::string users = search.userUid.empty() ? "EXISTS (SELECT 1 FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON "
                                                       "d.DEPTID = u.DEFAULTDEPTID WHERE u.UID = x.USERUID)"
                                                     : "x.USERUID = :user";
    // Two ranges overlap when each starts before the other ends. For a search from the 10th to the
    // 12th, a leave from the 8th to the 10th is taken and one that ends on the 9th is not.
    att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
                select + " FROM tb_USER_SPEDAY x WHERE " + users +
                    " AND x.ENDSPECDAY >= DATETIME(:start) AND x.STARTSPECDAY <= DATETIME(:end)" + more);
    AttBindNamed(q, ":start", att::DayStart(search.startDate.c_str()));
    AttBindNamed(q, ":end", att::DayEnd(search.endDate.c_str()));
    AttBindNamed(q, ":user", search.userUid);
    return q;
}
}  // namespace

CAttAskForLeaveMng* CAttAskForLeaveMng::GetInstance()
{
    static CAttAskForLeaveMng* instance = new CAttAskForLeaveMng;  // never destroyed, not even by exit()
    return instance;
}

CAttAskForLeaveMng::CAttAskForLeaveMng() { LoadLeaveClasses(); }

int CAttAskForLeaveMng::LoadLeaveClasses()
{
    std::vector<_stAttLeaveClass> fresh;
    int rc = CVXAttendanceDB::GetInstance()->ListLeaveClasses([&fresh](const _stAttLeaveClass& c) { fresh.push_back(c); });
    // Class UIDs are class numbers: "2" comes before "10".
    std::stable_sort(fresh.begin(), fresh.end(), [](const _stAttLeaveClass& a, const _stAttLeaveClass& b) {
        return att::ParseDecimal(a.UID) < att::ParseDecimal(b.UID);
    });
    // The list is sorted aside and then handed over whole, so the index from FindLeaveClass
    // follows the sorted order.
    m_classes.Assign(std::move(fresh));
    return rc;
}

bool CAttAskForLeaveMng::GetLeaveClasses(std::vector<_stAttLeaveClass>& out) const
{
    out = m_classes.Copy();
    return true;
}

int CAttAskForLeaveMng::FindLeaveClass(const char* uid) const
{
    return uid ? m_classes.IndexOf(SameUid(uid)) : -1;
}

bool CAttAskForLeaveMng::GetLeaveClass(const char* uid, _stAttLeaveClass& out) const
{
    return uid && m_classes.Find(SameUid(uid), out);
}

std::string CAttAskForLeaveMng::GetLeaveClassName(const char* uid) const
{
    _stAttLeaveClass c;
    return GetLeaveClass(uid, c) ? c.name : std::string();
}

int CAttAskForLeaveMng::UpdateLeave(const _stAttUserSpeday& leave)
{
    return CVXAttendanceDB::GetInstance()->UpdateUserSpeday(leave);
}

AttChange CAttAskForLeaveMng::DeleteLeave(const AttRecordAt& at)
{
    const int rc = CVXAttendanceDB::GetInstance()->DeleteUserSpeday(at);
    // A record already gone is told apart from a database failure.
    return rc == SQLITE_NOTFOUND ? AttChange::NoSuchRow() : AttChange::FromCode(rc);
}

AttChange CAttAskForLeaveMng::DeleteLeaveByUid(const char* uid)
{
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    const int rc = db->DeleteUserSpeday(uid ? uid : "");
    if (rc != 0) return AttChange::FromCode(rc);
    // A delete that matches no row also succeeds, so the change count decides. It belongs to the
    // connection's latest write, so no other may run in between.
    return sqlite3_changes(db->Connection()) > 0 ? AttChange{} : AttChange::NoSuchRow();
}

int CAttAskForLeaveMng::CountLeavesToDelete(const AttRecordSearch& search, int& total)
{
    total = 0;
    att::Stmt q = ToDelete(search, "SELECT COUNT(*)", "");
    return att::StepRows(q, nullptr, [&total](const att::Stmt& s) { total = s.Int(0); });  // ends at the program's stop
}

int CAttAskForLeaveMng::LeaveRowsToDelete(const AttRecordSearch& search, int64_t after, int n,
                                          std::vector<LeaveRowToDelete>& rows)
{
    rows.clear();
    // The caller passes the last rowid of one page as after for the next: after rows 3, 7 and 9 it
    // passes 9. Rows deleted between pages therefore make no later row be skipped, as an offset
    // would.
    att::Stmt q = ToDelete(search, "SELECT x.rowid, x.UID", " AND x.rowid > :after ORDER BY x.rowid LIMIT :n");
    AttBindNamed(q, ":after", after);
    AttBindNamed(q, ":n", n);
    while (q.Next()) {
        rows.push_back({q.Int64(0), std::nullopt});
        // A NULL UID stays nullopt, distinct from an empty string, and DeleteLeaveRow passes it on
        // that way.
        if (sqlite3_column_type(q.Handle(), 1) != SQLITE_NULL) rows.back().uid = q.Text(1);
    }
    // The loop ends on an error as well as after the last row, so check this code before taking a
    // short page as the end.
    return q.Code();
}

int CAttAskForLeaveMng::DeleteLeaveRow(const LeaveRowToDelete& row)
{
    return CVXAttendanceDB::GetInstance()->DeleteUserSpeday(AttRecordAt{row.row, row.uid});
}
