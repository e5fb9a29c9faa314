#pragma once
// Attendance helpers over the program's SQLite wrapper (store/Db.h): SQLite result codes of
// finished statements (the attendance methods answer SQLite codes), ANSI texts in and out, rows
// handed to a callback under a cancel token, ORDER BY by column number and JSON lists of texts.
// Statements run on the calling thread's own connection (CVXAttendanceDB::Connection).
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Workers.h"
#include "store/Db.h"

namespace att {

using store::Stmt;

// Runs a statement that returns no rows to its end; 0 or the SQLite code of the failure.
int Done(Stmt& q);
inline int Done(Stmt&& q) { return Done(q); }
// Runs a write addressed to one record to its end: 0 when it changed a row, SQLITE_NOTFOUND when it
// found none to change (the record is not stored), or the SQLite code of the failure.
int Changed(Stmt& q);
inline int Changed(Stmt&& q) { return Changed(q); }
// What a write for a user answers when no such user is stored (tb_USERINFO): nothing was written.
inline constexpr int kUserGone = -1001;
// Runs write() for the user with that UID (or, by number, with that USERID) inside one transaction (a
// savepoint inside the caller's), once she is found stored: kUserGone, and nothing written, when she
// is not; else write()'s answer (0 commits, anything else rolls back). No other writer can delete her
// between the look and the write.
int WriteForUser(sqlite3* db, std::string_view userUid, const std::function<int()>& write);
int WriteForUserNumber(sqlite3* db, std::string_view userId, const std::function<int()>& write);
// What a group written for many came to (GroupWrite): how many of its persons (or records) were
// left as they were, their own write refused and rolled back alone; of them, how many persons were no
// longer stored (kUserGone); the first one's answer; and, for a write given as rows, the rows of the
// persons left (rows).
struct GroupFailures {
    int failed = 0;
    int gone = 0;
    int firstFailure = SQLITE_OK;
    int rows = 0;
    void Add(int answer)
    {
        if (failed++ == 0) firstFailure = answer;
        if (answer == kUserGone) ++gone;
    }
};
// The one way the attendance database writes a group for many persons (or records): one transaction
// (immediate; a savepoint inside the caller's) and, inside it, each one's write in a savepoint of its
// own. One whose write answers anything but 0 (she is gone, a trigger or a constraint refuses her) is
// rolled back alone and counted in Failures(); the ones before and after her stay. A failure that ends
// the group's transaction itself (SQLite rolled it back: a full disk, an I/O error, an interrupt, a
// ROLLBACK of a trigger) is nobody's own: the group is lost (Lost(), its code), nothing of it stays and
// nothing more is written in it.
class GroupWrite {
public:
    explicit GroupWrite(sqlite3* db);
    GroupWrite(const GroupWrite&) = delete;
    GroupWrite& operator=(const GroupWrite&) = delete;
    // One's write, in its savepoint: its answer (0: it stays). Once the group is lost, nothing is
    // written and the group's code is the answer.
    int Write(const std::function<int()>& write);
    // 0 while the group holds, else the code that lost it (its transaction did not begin, or ended).
    int Lost() const { return lost_; }
    // Commits the group: 0, or the code that lost it (nothing of the group stays then).
    int Commit();
    const GroupFailures& Failures() const { return failures_; }

private:
    sqlite3* db_;
    store::Transaction tx_;
    int lost_ = SQLITE_OK;
    GroupFailures failures_;
};
// A text value that may be NULL (nullopt), bound as such.
Stmt& BindOptional(Stmt& q, int index, const std::optional<std::string>& text);

// One step with SQLite's answer: SQLITE_ROW, SQLITE_DONE or the code of the failure.
inline int Step(Stmt& q) { return q.Next() ? SQLITE_ROW : q.Failed() ? q.Code() : SQLITE_DONE; }
// store::Exec with the SQLite code: 0 or the code of the failure.
int Exec(sqlite3* db, const char* sql);
// The SQLite code of a transaction guard: 0 when open (Begun) or committed (Commit).
inline int Begun(const store::Transaction& tx) { return tx.Ok() ? SQLITE_OK : tx.Code(); }
inline int Commit(store::Transaction& tx) { return tx.Commit() ? SQLITE_OK : tx.Code(); }
// An immediate transaction: the write lock is taken (or waited for) before anything is read.
class Transaction : public store::Transaction {
public:
    explicit Transaction(sqlite3* db) : store::Transaction(db, kImmediate) {}
};

// The column's text converted to the ANSI code page.
std::string Ansi(const Stmt& q, int col);

// Decimal conversion that stops at the first non-digit (optional sign first); 0 when none.
int64_t ParseDecimal(std::string_view text);

// Whether a job that looks at the cancel token (none: null) is to end: the token is set, or the
// program is stopping (its close).
inline bool Stopped(const std::atomic<bool>* cancel) { return (cancel && cancel->load()) || plat::StopRequested(); }

// While one lives, the statements of its connection look at Stopped(cancel) every few thousand steps of
// SQLite's machine, and one that finds it ends with SQLITE_INTERRUPT (its transaction rolled back when it
// was writing), so that no single step (a sort before the first row, a long scan between two rows) runs
// on past a stop. Made on the thread that owns the connection; one made inside another's life on the
// same connection hands the look back to it when it ends.
class StopLook {
public:
    StopLook(sqlite3* db, const std::atomic<bool>* cancel);
    ~StopLook();
    StopLook(const StopLook&) = delete;
    StopLook& operator=(const StopLook&) = delete;

private:
    static int Look(void* look);
    sqlite3* db_;
    const std::atomic<bool>* cancel_;
    StopLook* outer_;
};

// How a loop over q's rows that looked at Stopped(cancel) ended: SQLITE_ABORT when it was stopped, else
// the statement's code.
inline int Ended(const Stmt& q, const std::atomic<bool>* cancel) { return Stopped(cancel) ? SQLITE_ABORT : q.Code(); }

// Steps a query to its end, handing the statement to each(q) at every row, until a stop (Stopped(cancel),
// looked at before the first row, after each row and within each step): the query then ends with
// SQLITE_ABORT (rows already handed over stay handed over). Returns 0, SQLITE_ABORT or the error code.
template <class Each>
int StepRows(Stmt& q, const std::atomic<bool>* cancel, Each each)
{
    if (!q.Ok()) return q.Code();
    if (Stopped(cancel)) return SQLITE_ABORT;
    StopLook look(sqlite3_db_handle(q.Handle()), cancel);
    while (q.Next()) {
        each(static_cast<const Stmt&>(q));
        if (Stopped(cancel)) return SQLITE_ABORT;
    }
    return Ended(q, cancel);
}

// Steps a query to its end, building each row with fill(stmt, row) and handing it to cb. With a cancel
// token, the query stops as StepRows; without one it reads every row. Returns 0, SQLITE_ABORT or the
// error code.
template <class Row, class Fill, class Callback>
int ForEachRow(Stmt& q, Fill fill, const Callback& cb, const std::atomic<bool>* cancel)
{
    const auto one = [&](const Stmt& s) {
        Row row;
        fill(s, row);
        if (cb) cb(row);
    };
    if (cancel) return StepRows(q, cancel, one);
    if (!q.Ok()) return q.Code();
    while (q.Next()) one(q);
    return q.Code();
}

// " ORDER BY <column> ASC|DESC" for a column number 1..columns, "" otherwise.
std::string OrderBy(int column, bool asc, int columns);

// A JSON array of texts, for "IN (SELECT value FROM json_each(?))" with one bound parameter.
std::string JsonArray(const std::vector<std::string>& texts);

// The first and last second of a day given as "YYYY-MM-DD".
inline std::string DayStart(const char* date) { return std::string(date ? date : "") + " 00:00:00"; }
inline std::string DayEnd(const char* date) { return std::string(date ? date : "") + " 23:59:59"; }

}  // namespace att
