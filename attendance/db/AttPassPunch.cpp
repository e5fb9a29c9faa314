#include "attendance/db/AttPassPunch.h"

#include <sqlite3.h>

#include <string>

#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "store/DataBaseOperation.h"
#include "store/WriteFailures.h"

namespace {

// The punch of the pass, unless one of that person at that time is there already. SQLite's code.
int InsertPunchOnce(sqlite3* db, const _stRecordItem& record)
{
    const std::string user = std::to_string(record.stPersonItem.dwCustomizeID);
    const std::string time = store::DateTimeText(record.stCreateTime);
    return att::Done(att::Stmt(db, "INSERT INTO tb_acc_monitor_log (USERID, TIME) SELECT ?1, ?2 WHERE NOT EXISTS "
                                   "(SELECT 1 FROM tb_acc_monitor_log WHERE USERID = ?1 AND TIME = ?2)")
                         .Bind(1, user)
                         .Bind(2, time));
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CAttPassPunch::OnPassStored(const _stRecordItem& record, int, int saveResult)
{
    if (saveResult != 1 && saveResult != 3) return true;
    return InsertPunchOnce(CVXAttendanceDB::GetInstance()->Connection(), record) == SQLITE_OK;
}

void CAttPassPunch::OnPassesStored(const std::vector<CLiveEvent*>& events)
{
    CVXAttendanceDB* att = CVXAttendanceDB::GetInstance();
    sqlite3* db = att->Connection();
    int rc = SQLITE_MISUSE;
    std::string error = "the attendance database is not open";
    store::QuietFailures quiet;  // reported once per cause below
    if (db) {
        // This connection's commits are synced: a terminal hears "stored" only after them.
        att::Exec(db, "PRAGMA synchronous = FULL");
        att::Transaction tx(db);
        rc = att::Begun(tx);
        for (size_t i = 0; rc == SQLITE_OK && i < events.size(); ++i)
            if (events[i]->nType == kEventPass && events[i]->bKnownPerson) rc = InsertPunchOnce(db, *events[i]->pRecord);
        if (rc == SQLITE_OK) rc = att::Commit(tx);
        if (rc != SQLITE_OK) error = store::LastFailure().text;
    }
    for (CLiveEvent* e : events)
        if (e->nType == kEventPass && e->bKnownPerson) e->bPunched = rc == SQLITE_OK;
    const std::string file = FileName(att->GetPath());
    if (rc == SQLITE_OK)
        store::ReportWriteSuccess(file);
    else
        store::ReportWriteFailure(file.empty() ? "vxattendance.db" : file, error);
}
