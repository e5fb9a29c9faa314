#pragma once
// Thin RAII helpers over the SQLite C API for the attendance statements: a prepared statement that
// only binds values, a transaction that rolls back unless committed, and LIKE escaping.
// Each helper works on the connection it is given; connections are per thread (CVXAttendanceDB).
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace att {

class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // The result of preparing (0 when ready). Binding and stepping a statement that failed to
    // prepare keep returning that code.
    int Prepared() const { return rc_; }

    // Binds by position (1-based). Texts are bound as they are (UTF-8) and copied by SQLite.
    Stmt& Bind(int index, std::string_view utf8);
    Stmt& Bind(int index, const char* utf8) { return Bind(index, std::string_view(utf8 ? utf8 : "")); }
    Stmt& Bind(int index, const std::string& utf8) { return Bind(index, std::string_view(utf8)); }
    Stmt& Bind(int index, int64_t value);
    Stmt& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    // An ANSI (CP936) text, bound as its UTF-8 form.
    Stmt& BindAnsi(int index, std::string_view ansi);

    // SQLITE_ROW, SQLITE_DONE or the error code.
    int Step();
    // Steps to the end; 0 on success, else the error code.
    int Run();
    void Reset();

    // Column access of the current row. A NULL text reads as "".
    const char* Text(int col) const;
    std::string Ansi(int col) const;  // the column's text converted to the ANSI code page
    int64_t Int64(int col) const;
    int Int(int col) const { return static_cast<int>(Int64(col)); }
    int Columns() const;

    sqlite3_stmt* Handle() const { return stmt_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = 0;
};

// BEGIN IMMEDIATE on construction; rolled back by the destructor unless Commit succeeded.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    int Begun() const { return rc_; }  // 0 when the transaction is open
    int Commit();

private:
    sqlite3* db_ = nullptr;
    int rc_ = 0;
    bool open_ = false;
};

// Runs statements without rows (several separated by ';'); 0 or the SQLite code.
int Exec(sqlite3* db, const char* sql);

// Escapes '\', '%' and '_' with '\' for a LIKE pattern used with ESCAPE '\'.
std::string EscapeLike(std::string_view text);

// Decimal conversion that stops at the first non-digit (optional sign first); 0 when none.
int64_t ParseDecimal(std::string_view text);

}  // namespace att

namespace att {
// The error text of the last failed statement on this thread ("" when none). Kept per thread, so
// a failure on one thread never shows up as another's.
const std::string& LastError();
void SetLastError(std::string text);
void ClearLastError();
}  // namespace att

#include <atomic>
#include <vector>

namespace att {

// Steps a query to its end, building each row with fill(stmt, row) and handing it to cb. The cancel
// token is checked before the first row and after each row: a set token ends the query with
// SQLITE_ABORT (rows already delivered stay delivered). Returns 0, SQLITE_ABORT or the error code.
template <class Row, class Fill, class Callback>
int ForEachRow(Stmt& q, Fill fill, const Callback& cb, const std::atomic<bool>* cancel)
{
    if (q.Prepared() != SQLITE_OK) return q.Prepared();
    if (cancel && cancel->load()) return SQLITE_ABORT;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        Row row;
        fill(q, row);
        if (cb) cb(row);
        if (cancel && cancel->load()) return SQLITE_ABORT;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// " ORDER BY <column> ASC|DESC" for a column number 1..columns, "" otherwise.
std::string OrderBy(int column, bool asc, int columns);

// A JSON array of texts, for "IN (SELECT value FROM json_each(?))" with one bound parameter.
std::string JsonArray(const std::vector<std::string>& texts);

// The first and last second of a day given as "YYYY-MM-DD".
inline std::string DayStart(const char* date) { return std::string(date ? date : "") + " 00:00:00"; }
inline std::string DayEnd(const char* date) { return std::string(date ? date : "") + " 23:59:59"; }

}  // namespace att
