/*
 * Detects whether a stored row has changed since it was read, and lets an edit through only if it
 * has not. Reads and writes alike go through Look, which finds the row by its key and turns its
 * columns into a stamp string. The reader keeps that stamp and hands it back with the edit; the
 * write looks again inside its own transaction and compares the two. Nothing is kept here between
 * calls: the stamp the caller holds is the only link from a read to its write.
 */
#include "store/AsRead.h"

#include "store/Db.h"

namespace store {

// index counts from 1, as SQLite numbers parameters. A default Value holds none of the three types
// and is bound as NULL.
void BindValue(Stmt& q, int index, const Value& v)
{
    if (const auto* i = std::get_if<int64_t>(&v)) q.Bind(index, *i);
    else if (const auto* d = std::get_if<double>(&v)) q.Bind(index, *d);
    else if (const auto* s = std::get_if<std::string>(&v)) q.Bind(index, std::string_view(*s));
    else q.BindNull(index);
}

namespace {

// Each column of the row from `first` on as SQLite holds it: its type, its size and its bytes.
std::string StampOf(sqlite3_stmt* q, int first)
{
    std::string out;
    for (int c = first; c < sqlite3_column_count(q); ++c) {
        const int type = sqlite3_column_type(q, c);
        std::string bytes;
        if (type == SQLITE_INTEGER) bytes = std::to_string(sqlite3_column_int64(q, c));
        else if (type == SQLITE_FLOAT) {
            // Raw bytes rather than decimal text, so that REALs differing only in the last bit
            // give different stamps.
            const double d = sqlite3_column_double(q, c);
            bytes.assign(reinterpret_cast<const char*>(&d), sizeof d);
        } else if (type != SQLITE_NULL) {
            const void* p = type == SQLITE_BLOB ? sqlite3_column_blob(q, c) : sqlite3_column_text(q, c);
            // The size is asked for after the text or blob, so it fits the form just fetched.
            // SQLite returns a null pointer for a zero-length blob.
            bytes.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(q, c)));
        }
        // The size in front keeps values apart even when they contain ':' or ';'. Integer 12 gives
        // "1:2:12;", text 12 gives "3:2:12;" and NULL gives "5:0:;".
        out += std::to_string(type) + ':' + std::to_string(bytes.size()) + ':' + bytes + ';';
    }
    return out;
}

// The rowid and stamp of the record's row: SQLITE_ROW, SQLITE_DONE when none, or the code.
int Look(sqlite3* db, const RecordKey& key, int64_t& rowid, std::string& stamp)
{
    // If several rows match, the highest rowid counts. It is column 0, so the stamp starts at
    // column 1.
    Stmt q(db, "SELECT rowid, " + key.stampColumns + " FROM " + key.table + " WHERE " + key.where +
                   " ORDER BY rowid DESC LIMIT 1");
    for (size_t i = 0; i < key.values.size(); ++i) BindValue(q, static_cast<int>(i) + 1, key.values[i]);
    if (!q.Next()) return q.Failed() ? q.Code() : SQLITE_DONE;
    rowid = q.Int64(0);
    stamp = StampOf(q.Handle(), 1);
    return SQLITE_ROW;
}

// columns must not be empty, or the SET list is no valid SQL. For columns a and b it reads "a =
// ?1, b = ?2 WHERE rowid = ?3".
int UpdateColumns(sqlite3* db, const std::string& table, int64_t rowid, const Columns& columns)
{
    std::string sql = "UPDATE " + table + " SET ";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += std::string(i ? ", " : "") + columns[i].name + " = ?" + std::to_string(i + 1);
    sql += " WHERE rowid = ?" + std::to_string(columns.size() + 1);
    Stmt q(db, sql);
    for (size_t i = 0; i < columns.size(); ++i) BindValue(q, static_cast<int>(i) + 1, columns[i].value);
    q.Bind(static_cast<int>(columns.size()) + 1, rowid);
    if (!q.Run()) return q.Code();
    return sqlite3_changes(db) == 1 ? SQLITE_OK : SQLITE_NOTFOUND;
}

}  // namespace

// Pairs columns by position, not name, and compares type as well as value: Int(1) differs from
// Real(1.0), and NULL from empty text.
Columns ChangedColumns(const Columns& shown, const Columns& edited)
{
    Columns out;
    for (size_t i = 0; i < edited.size(); ++i)
        if (i >= shown.size() || shown[i].value != edited[i].value) out.push_back(edited[i]);
    return out;
}

// stamp is left as passed in unless a row is found.
AsReadAnswer ReadStamp(sqlite3* db, const RecordKey& key, std::string& stamp)
{
    int64_t rowid = 0;
    const int rc = Look(db, key, rowid, stamp);
    if (rc == SQLITE_ROW) return {};
    if (rc == SQLITE_DONE) return {AsReadAnswer::kGone};
    return AsReadAnswer::Failed(rc);
}

AsReadAnswer ReadAsRead(sqlite3* db, const RecordKey& key, std::string& stamp, const std::function<int()>& fill)
{
    Transaction tx(db);  // the stamp and the record from one snapshot
    if (!tx.Ok()) return AsReadAnswer::Failed(tx.Code());
    const AsReadAnswer look = ReadStamp(db, key, stamp);
    if (look.kind != AsReadAnswer::kDone) return look;
    // fill must read through this same connection to share the snapshot.
    const int rc = fill();
    if (rc == SQLITE_NOTFOUND || rc == SQLITE_DONE) return {AsReadAnswer::kGone};
    return rc == SQLITE_OK || rc == SQLITE_ROW ? AsReadAnswer{} : AsReadAnswer::Failed(rc);
}

AsReadAnswer WriteAsRead(sqlite3* db, const RecordKey& key, const std::string& asRead, const Columns& shown,
                         const Columns& edited, const AlsoWrite& also)
{
    // Taking the write lock before the look keeps other connections from changing the row between
    // comparison and update.
    Transaction tx(db, Transaction::kImmediate);
    if (!tx.Ok()) return AsReadAnswer::Failed(tx.Code());
    int64_t rowid = 0;
    std::string stamp;
    int rc = Look(db, key, rowid, stamp);
    if (rc == SQLITE_DONE) return {AsReadAnswer::kGone};
    if (rc != SQLITE_ROW) return AsReadAnswer::Failed(rc);
    if (stamp != asRead) return {AsReadAnswer::kChanged};
    const Columns changed = ChangedColumns(shown, edited);
    bool wrote = !changed.empty();
    rc = wrote ? UpdateColumns(db, key.table, rowid, changed) : SQLITE_OK;
    // Runs even when no column changed, and may then set wrote to have its own work committed. Its
    // failure also undoes the column update.
    if (rc == SQLITE_OK && also) rc = also(changed, wrote);
    if (rc != SQLITE_OK) return AsReadAnswer::Failed(rc);
    if (!wrote) return {AsReadAnswer::kUnchanged};  // the guard rolls the empty transaction back
    if (!tx.Commit()) return AsReadAnswer::Failed(tx.Code());
    return {};
}

AsReadAnswer WriteAsReadOrInsert(sqlite3* db, const RecordKey& key, const std::string& asRead, const Columns& keyColumns,
                                 const Columns& shown, const Columns& edited)
{
    if (!asRead.empty()) return WriteAsRead(db, key, asRead, shown, edited);
    Transaction tx(db, Transaction::kImmediate);
    if (!tx.Ok()) return AsReadAnswer::Failed(tx.Code());
    int64_t rowid = 0;
    std::string stamp;
    const int rc = Look(db, key, rowid, stamp);
    // The editor saw no row, so one found now was stored by someone else.
    if (rc == SQLITE_ROW) return {AsReadAnswer::kChanged};
    if (rc != SQLITE_DONE) return AsReadAnswer::Failed(rc);
    if (ChangedColumns(shown, edited).empty()) return {AsReadAnswer::kUnchanged};
    // A new row has no stored bytes to preserve, so all edited columns go in, not just the changed
    // ones.
    Columns row = keyColumns;
    row.insert(row.end(), edited.begin(), edited.end());
    std::string names, places;
    for (size_t i = 0; i < row.size(); ++i) {
        names += std::string(i ? ", " : "") + row[i].name;
        places += std::string(i ? ", ?" : "?") + std::to_string(i + 1);
    }
    Stmt q(db, "INSERT INTO " + key.table + "(" + names + ") VALUES(" + places + ")");
    for (size_t i = 0; i < row.size(); ++i) BindValue(q, static_cast<int>(i) + 1, row[i].value);
    if (!q.Run()) return AsReadAnswer::Failed(q.Code());
    if (!tx.Commit()) return AsReadAnswer::Failed(tx.Code());
    return {};
}

}  // namespace store
