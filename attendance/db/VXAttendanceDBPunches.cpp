// Punch and replenishment statements.
#include <chrono>
#include <cstdint>
#include <thread>

#include "attendance/db/AttLists.h"
#include "attendance/db/AttLog.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"

using att::Stmt;

namespace {

// How long a punch insert keeps retrying a database that stays busy (each try already waits for
// the connection's busy timeout).
constexpr int kPunchBusyRetries = 12;

// The insert names USERID and TIME and leaves the id to the database. The id is read back at once
// because sqlite3_last_insert_rowid reports the connection's latest insert, and another insert on
// it would replace the value. On failure punch.id keeps its old value.
int InsertPunch(sqlite3* db, _stAttPunch& punch)
{
    int rc = att::Done(
        Stmt(db, "INSERT INTO tb_acc_monitor_log (USERID, TIME) VALUES(?,?)").Bind(1, punch.USERID).Bind(2, punch.TIME));
    if (rc == SQLITE_OK) punch.id = static_cast<int>(sqlite3_last_insert_rowid(db));
    return rc;
}

}  // namespace

// Reads the ten columns of view_CHECKEXACT by position. Both replenishment queries select the
// whole view, so a change in its column order must be matched here.
void FillAttCheckExactView(const Stmt& q, _stAttCheckExactView& r)
{
    r.acc_log_id = q.Int(0);
    r.DEPTNAME = att::Ansi(q, 1);
    r.NAME = att::Ansi(q, 2);
    r.USERID = q.Text(3);
    r.ACCTIME = q.Text(4);
    r.YUANYING = att::Ansi(q, 5);
    r.LOGTIME = q.Text(6);
    r.USERUID = q.Text(7);
    r.DEPTUID = q.Text(8);
    r.typeName = att::Ansi(q, 9);
}

// Stores one punch and retries while the database is busy or locked. Any other error ends the loop
// at once, since waiting would not cure it. The call blocks its thread meanwhile.
int CVXAttendanceDB::InsertAccMonitorLog(_stAttPunch& punch)
{
    // Starting as busy lets the loop condition admit the first try.
    int rc = SQLITE_BUSY;
    // At worst there are 12 tries with a 50 ms pause after each, 600 ms of pauses on top of the
    // busy timeouts themselves.
    for (int attempt = 0; attempt < kPunchBusyRetries && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++attempt) {
        rc = InsertPunch(Connection(), punch);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Logged once after the last try, with the user number and time, so the lost punch can be
    // identified from the log.
    if (rc != SQLITE_OK)
        AttLogFailure(LANG_KEY("Attendance punch not stored", "SYSTEM LOG"),
                      punch.USERID + " " + punch.TIME + " " + store::LastFailure().text);
    return rc;
}

// A replenishment is two rows: the punch and the tb_CHECKEXACT row pointing at it. The punch goes
// first because its new id is the link. Both ids are written into the caller's objects along the
// way, so they count only when the result is SQLITE_OK.
int CVXAttendanceDB::InsertCheckExact(_stAttCheckExact& exact, _stAttPunch& punch)
{
    sqlite3* db = Connection();
    return att::WriteForUserNumber(db, punch.USERID, [&] {
        int rc = InsertPunch(db, punch);
        if (rc != SQLITE_OK) return rc;
        exact.acc_log_id = punch.id;
        return att::Done(Stmt(db, "INSERT INTO tb_CHECKEXACT (acc_log_id, LOGTIME, YUANYING, CHECKEXACT_TYPE) VALUES(?,?,?,?)")
                             .Bind(1, exact.acc_log_id)
                             .Bind(2, exact.LOGTIME)
                             .Bind(3, ToUtf8(exact.YUANYING))
                             .Bind(4, exact.CHECKEXACT_TYPE));
    });
}

namespace {
// Inside the caller's transaction: the replenishment row of that punch and the punch.
int DeleteCheckExactRows(sqlite3* db, int accLogId)
{
    // The replenishment row goes first, and the punch is deleted only if that returned SQLITE_OK.
    // Callers must hold the transaction, since a failure between the two deletes would otherwise
    // leave a punch without its row.
    const int rc = att::Changed(Stmt(db, "DELETE FROM tb_CHECKEXACT WHERE acc_log_id = ?").Bind(1, accLogId));
    return rc != SQLITE_OK ? rc : att::Done(Stmt(db, "DELETE FROM tb_acc_monitor_log WHERE id = ?").Bind(1, accLogId));
}
}  // namespace

int CVXAttendanceDB::DeleteCheckExact(int accLogId)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    const int rc = DeleteCheckExactRows(db, accLogId);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

// Deletes by id as the other overload does, but first checks that the id still belongs to the same
// user and time as the row passed in.
int CVXAttendanceDB::DeleteCheckExact(const _stAttCheckExactView& row)
{
    sqlite3* db = Connection();
    att::Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    // Using DATETIME(?3) as both bounds is an equality test on the normalised time. A text that
    // SQLite cannot parse gives NULL, which matches nothing.
    Stmt look(db, "SELECT 1 FROM view_CHECKEXACT WHERE acc_log_id = ?1 AND USERUID = ?2 AND ACCTIME BETWEEN DATETIME(?3) AND DATETIME(?3)");
    int rc = att::Step(look.Bind(1, row.acc_log_id).Bind(2, row.USERUID).Bind(3, row.ACCTIME));
    // No matching row is reported as SQLITE_NOTFOUND, so callers can tell it from a database
    // error.
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_NOTFOUND : rc;
    rc = DeleteCheckExactRows(db, row.acc_log_id);
    return rc != SQLITE_OK ? rc : att::Commit(tx);
}

int CVXAttendanceDB::ListCheckExactTypes(const AttRowCallback<_stAttCheckExactType>& cb, AttCancel* cancel)
{
    Stmt q(Connection(), "SELECT * FROM tb_CHECKEXACT_TYPE ORDER BY id");
    return att::ForEachRow<_stAttCheckExactType>(
        q,
        [](const Stmt& s, _stAttCheckExactType& t) {
            t.id = s.Int(0);
            t.name = att::Ansi(s, 1);
        },
        cb, cancel);
}

// The UIDs travel as one JSON array bound to ?1 and used twice, so the statement text is the same
// for any number of users. Both time bounds are inclusive, and a bare date means midnight: an end
// of "2024-05-31" leaves out a punch at 08:00 that day.
int CVXAttendanceDB::QueryCheckExacts(const std::vector<std::string>& userUids, const char* start, const char* end,
                                      const AttRowCallback<_stAttCheckExactView>& cb, AttCancel* cancel)
{
    // The users' numbers lead the punches' index (USERID, TIME) to their range; by their UIDs alone
    // every punch would be read.
    Stmt q(Connection(), "SELECT * FROM view_CHECKEXACT WHERE USERID IN (SELECT USERID FROM tb_USERINFO WHERE UID IN "
                         "(SELECT value FROM json_each(?1))) AND USERUID IN (SELECT value FROM json_each(?1)) "
                         "AND ACCTIME BETWEEN DATETIME(?2) AND DATETIME(?3) ORDER BY USERID ASC, ACCTIME ASC");
    q.Bind(1, att::JsonArray(userUids)).Bind(2, start).Bind(3, end);
    return att::ForEachRow<_stAttCheckExactView>(q, FillAttCheckExactView, cb, cancel);
}

// Users whose DEFAULTDEPTID has no department row are left out by the join. Because it sits inside
// IN, it filters the view's rows without ever duplicating one.
int CVXAttendanceDB::QueryEveryCheckExact(const char* start, const char* end, const AttRowCallback<_stAttCheckExactView>& cb,
                                          AttCancel* cancel)
{
    // The users whose department the database holds (the cache's), by USERID text and time as for a list of them.
    Stmt q(Connection(), "SELECT x.* FROM view_CHECKEXACT x WHERE x.USERUID IN (SELECT u.UID FROM tb_USERINFO u "
                         "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID) "
                         "AND x.ACCTIME BETWEEN DATETIME(?1) AND DATETIME(?2) ORDER BY x.USERID ASC, x.ACCTIME ASC");
    q.Bind(1, start).Bind(2, end);
    return att::ForEachRow<_stAttCheckExactView>(q, FillAttCheckExactView, cb, cancel);
}

int CVXAttendanceDB::QueryAccMonitorLogs(const _stAttReportQuery& query, const AttRowCallback<_stAttMonitorLogView>& cb,
                                         AttCancel* cancel)
{
    return ListAttOriginals(query, cb, cancel);
}
