/*
 * Passes overtime changes straight to the database and turns the answers into AttChange; it keeps
 * no records.
 */
#include "attendance/mng/AttOvertimeMng.h"

CAttOvertimeMng* CAttOvertimeMng::GetInstance()
{
    static CAttOvertimeMng* instance = new CAttOvertimeMng;  // never destroyed, not even by exit()
    return instance;
}

int CAttOvertimeMng::UpdateOvertime(const _stAttUserOvertime& overtime, int* overlaps)
{
    return CVXAttendanceDB::GetInstance()->UpdateUserOvertime(overtime, overlaps);
}

AttChange CAttOvertimeMng::DeleteOvertimeByUid(const char* uid)
{
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    const int rc = db->DeleteUserOvertime(uid ? uid : "");
    if (rc != 0) return AttChange::FromCode(rc);
    // The delete by UID answers 0 even when no row matched, so the row count tells the two apart.
    // It must be read on the same connection, before another statement changes it.
    return sqlite3_changes(db->Connection()) > 0 ? AttChange{} : AttChange::NoSuchRow();
}

AttChange CAttOvertimeMng::DeleteOvertime(const AttRecordAt& at)
{
    const int rc = CVXAttendanceDB::GetInstance()->DeleteUserOvertime(at);
    return rc == SQLITE_NOTFOUND ? AttChange::NoSuchRow() : AttChange::FromCode(rc);
}
