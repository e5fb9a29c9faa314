#include "attendance/db/AttPassPunch.h"

#include <sqlite3.h>

#include <string>

#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "store/DataBaseOperation.h"
#include "store/Db.h"
#include "store/WriteFailures.h"

namespace {

// The punch of the pass, unless one of that person at that time is there already. SQLite's code;
// *row: the new row's id (0 when there was one already).
int InsertPunchOnce(sqlite3* db, const _stRecordItem& record, int64_t* row = nullptr)
{
    const std::string user = std::to_string(record.stPersonItem.dwCustomizeID);
    const std::string time = store::DateTimeText(record.stCreateTime);
    const int rc = att::Done(att::Stmt(db, "INSERT INTO tb_acc_monitor_log (USERID, TIME) SELECT ?1, ?2 WHERE NOT "
                                           "EXISTS (SELECT 1 FROM tb_acc_monitor_log WHERE USERID = ?1 AND TIME = ?2)")
                                 .Bind(1, user)
                                 .Bind(2, time));
    if (row) *row = rc == SQLITE_OK && sqlite3_changes(db) == 1 ? sqlite3_last_insert_rowid(db) : 0;
    return rc;
}

// The page cache of a connection that punches. It only inserts, at the end of the table and at each
// person's place in the (USERID, TIME) index, and a page that is not cached is read again from the
// file system's cache; with the bound of every connection it would keep up to 2 MB of pages nobody
// reads again, filling over the first hour of a busy site's passes.
constexpr int kPunchCacheKiB = 256;

// The thread's attendance connection, its page cache bounded for punching.
sqlite3* PunchConnection()
{
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    if (db) store::BoundPageCache(db, kPunchCacheKiB);
    return db;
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
    return InsertPunchOnce(PunchConnection(), record) == SQLITE_OK;
}

void CAttPassPunch::OnPassesStored(const std::vector<CLiveEvent*>& events)
{
    CVXAttendanceDB* att = CVXAttendanceDB::GetInstance();
    sqlite3* db = PunchConnection();
    int rc = SQLITE_MISUSE;
    std::string error = "the attendance database is not open";
    store::QuietFailures quiet;  // reported once per cause below
    if (db) {
        // This connection's commits are synced: a terminal hears "stored" only after them.
        att::Exec(db, "PRAGMA synchronous = FULL");
        att::Transaction tx(db);
        rc = att::Begun(tx);
        for (size_t i = 0; rc == SQLITE_OK && i < events.size(); ++i)
            if (events[i]->nType == kEventPass && events[i]->bKnownPerson)
                rc = InsertPunchOnce(db, *events[i]->pRecord, &events[i]->nPunchRow);
        if (rc == SQLITE_OK) rc = att::Commit(tx);
        if (rc != SQLITE_OK) error = store::LastFailure().text;
    }
    for (CLiveEvent* e : events) {
        if (e->nType != kEventPass || !e->bKnownPerson) continue;
        e->bPunched = rc == SQLITE_OK;
        if (rc != SQLITE_OK) e->nPunchRow = 0;
    }
    const std::string file = FileName(att->GetPath());
    if (rc == SQLITE_OK)
        store::ReportWriteSuccess(file);
    else
        store::ReportWriteFailure(file.empty() ? "vxattendance.db" : file, error, store::RefusedEvents::Passes);
}

void CAttPassPunch::OnPassesNotStored(const std::vector<CLiveEvent*>& events)
{
    CVXAttendanceDB* att = CVXAttendanceDB::GetInstance();
    sqlite3* db = PunchConnection();
    const std::string file = FileName(att->GetPath());
    if (!db) {
        store::ReportWriteFailure(file.empty() ? "vxattendance.db" : file, "the attendance database is not open",
                                  store::RefusedEvents::Passes);
        return;
    }
    store::QuietFailures quiet;  // reported once per cause below
    att::Transaction tx(db);
    int rc = att::Begun(tx);
    for (size_t i = 0; rc == SQLITE_OK && i < events.size(); ++i)
        if (events[i]->nPunchRow)
            rc = att::Done(att::Stmt(db, "DELETE FROM tb_acc_monitor_log WHERE id = ?").Bind(1, events[i]->nPunchRow));
    if (rc == SQLITE_OK) rc = att::Commit(tx);
    if (rc != SQLITE_OK) {
        store::ReportWriteFailure(file.empty() ? "vxattendance.db" : file, store::LastFailure().text,
                                  store::RefusedEvents::Passes);
        return;
    }
    for (CLiveEvent* e : events) e->nPunchRow = 0;
}
