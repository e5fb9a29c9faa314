#pragma once
// A stored record as an editor read it, and the one write that names it so, for both databases.
//
// Reading: an editor opens on the record as it is stored when it opens, and keeps its stamp: every
// column of its row (or the columns its kind of record names) as SQLite holds them, type and bytes,
// so that a NULL, a number stored as text or as REAL, a trailing space or a character the program's
// code page cannot show all count.
//
// Writing: the look, the comparison and the write are one immediate transaction (a savepoint inside
// the caller's). A record that is stored no more is Gone, one whose stamp differs now is Changed;
// nothing is written either way. Otherwise only the columns the operator changed are written: the
// editor hands back the record's columns as it was given them (shown) and as it holds them now
// (edited), both in the program's own form, and a column is written only where the two differ. So an
// OK without an edit writes nothing, and a change of one field leaves every other column's bytes as
// they were stored.
//
// Every editor of a stored record writes through WriteAsRead (the platform's persons, accounts and
// settings, the attendance records, periods, schedules, holidays and rules), and ui::EditorFrame and
// ui::FormPage handle what it answers.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace store {

// A value as the program writes it into a column: NULL, INTEGER, REAL or TEXT (UTF-8).
using Value = std::variant<std::monostate, int64_t, double, std::string>;
inline Value Int(int64_t v) { return v; }
inline Value Real(double v) { return v; }
inline Value Utf8(std::string v) { return v; }

struct Column {
    const char* name = "";
    Value value{};
};
using Columns = std::vector<Column>;

// Where a record stands: its table, the condition that finds its one row (values bound as ?1, ?2, ...)
// and the columns its stamp covers ("*": every column of the row).
struct RecordKey {
    std::string table;
    std::string where;
    std::vector<Value> values{};
    std::string stampColumns = "*";
};

struct AsReadAnswer {
    enum Kind {
        kDone,       // read, or written
        kUnchanged,  // the edit changed nothing: nothing was written
        kChanged,    // stored, but otherwise than as it was read: nothing was written
        kGone,       // stored no more: nothing was written
        kFailed,     // the statement failed with the SQLite code `code`
    };
    Kind kind = kDone;
    int code = SQLITE_OK;
    bool Ok() const { return kind == kDone || kind == kUnchanged; }
    static AsReadAnswer Failed(int rc) { return {kFailed, rc == SQLITE_OK ? SQLITE_ERROR : rc}; }
};

// The stamp of the record as stored now: kDone with the stamp, kGone when no row answers the key,
// kFailed with the code.
AsReadAnswer ReadStamp(sqlite3* db, const RecordKey& key, std::string& stamp);

// The record as stored now and its stamp, read in one snapshot: fill() reads the record (an SQLite code;
// SQLITE_NOTFOUND or SQLITE_DONE when it found none). kDone, kGone or kFailed.
AsReadAnswer ReadAsRead(sqlite3* db, const RecordKey& key, std::string& stamp, const std::function<int()>& fill);

// What an edit writes beside its record's columns once the record is found as read (an update time, a
// cache, an intent): it is told the columns written (none when the edit changed none) and answers an
// SQLite code; `wrote` set when it wrote something itself.
using AlsoWrite = std::function<int(const Columns& written, bool& wrote)>;

// The edit of the record as it was read (asRead: its stamp then), as above. shown and edited name the
// same columns in the same order.
AsReadAnswer WriteAsRead(sqlite3* db, const RecordKey& key, const std::string& asRead, const Columns& shown,
                         const Columns& edited, const AlsoWrite& also = {});

// The edit of a record that may not be stored yet (a settings row nobody saved): read as none stored,
// its stamp is empty, and its first write inserts it, with keyColumns and every column of edited, in
// one immediate transaction and only while still none is stored (one stored meanwhile: kChanged,
// nothing written); an edit that changed nothing inserts nothing (kUnchanged). A stamp that is not
// empty: WriteAsRead.
AsReadAnswer WriteAsReadOrInsert(sqlite3* db, const RecordKey& key, const std::string& asRead, const Columns& keyColumns,
                                 const Columns& shown, const Columns& edited);

// The columns of edited whose values differ from shown's.
Columns ChangedColumns(const Columns& shown, const Columns& edited);

// Binds a value to a statement's parameter (a record's other writes bind its columns alike).
class Stmt;
void BindValue(Stmt& q, int index, const Value& v);

}  // namespace store
