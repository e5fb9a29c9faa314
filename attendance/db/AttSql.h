#pragma once
// Attendance helpers over the program's SQLite wrapper (store/Db.h): SQLite result codes of
// finished statements (the attendance methods answer SQLite codes), ANSI texts in and out, rows
// handed to a callback under a cancel token, ORDER BY by column number and JSON lists of texts.
// Statements run on the calling thread's own connection (CVXAttendanceDB::Connection).
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/Db.h"

namespace att {

using store::Stmt;

// Runs a statement that returns no rows to its end; 0 or the SQLite code of the failure.
int Done(Stmt& q);
inline int Done(Stmt&& q) { return Done(q); }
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

// Steps a query to its end, building each row with fill(stmt, row) and handing it to cb. The cancel
// token is checked before the first row and after each row: a set token ends the query with
// SQLITE_ABORT (rows already delivered stay delivered). Returns 0, SQLITE_ABORT or the error code.
template <class Row, class Fill, class Callback>
int ForEachRow(Stmt& q, Fill fill, const Callback& cb, const std::atomic<bool>* cancel)
{
    if (!q.Ok()) return q.Code();
    if (cancel && cancel->load()) return SQLITE_ABORT;
    while (q.Next()) {
        Row row;
        fill(q, row);
        if (cb) cb(row);
        if (cancel && cancel->load()) return SQLITE_ABORT;
    }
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
