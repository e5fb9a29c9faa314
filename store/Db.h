#pragma once
// A thin RAII layer over SQLite: a connection (`store::Db`) with a small cache of prepared
// statements, a statement (`store::Stmt`) that only binds values and reads columns, and a
// transaction guard. SQL texts handed to Prepare are constants of the code (or joined from constant
// fragments); every value, text or number, goes in through a Bind call. Nothing here locks: the
// owner of a connection serialises its use.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Stmt {
public:
    Stmt() = default;
    ~Stmt();
    Stmt(Stmt&& other) noexcept;
    Stmt& operator=(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // False when the statement could not be prepared (or a bind failed); Step then fails too.
    bool Ok() const { return stmt_ != nullptr && !failed_; }

    // Binding by 1-based parameter index.
    Stmt& Bind(int index, int value);
    Stmt& Bind(int index, int64_t value);
    Stmt& Bind(int index, uint32_t value) { return Bind(index, static_cast<int64_t>(value)); }
    Stmt& Bind(int index, double value);
    Stmt& Bind(int index, std::string_view text);  // copied (SQLITE_TRANSIENT)
    Stmt& Bind(int index, const char* text) { return Bind(index, std::string_view(text ? text : "")); }
    Stmt& BindBlob(int index, const void* data, int size);
    Stmt& BindNull(int index);

    // One step: true when a row is available; false at the end or on failure (see Failed()).
    bool Next();
    // Runs a statement that returns no rows to its end; true on success.
    bool Run();
    // True once a prepare, bind or step failed.
    bool Failed() const { return failed_ || stmt_ == nullptr; }

    // Column readers of the current row, by 0-based index; NULL reads as 0 / "".
    int ColumnCount() const;
    bool IsNull(int col) const;
    int Int(int col) const;
    int64_t Int64(int col) const;
    double Double(int col) const;
    std::string Text(int col) const;
    // The same by column name (-1 / default when there is no such column).
    int ColumnIndex(std::string_view name) const;
    int Int(std::string_view name) const;
    int64_t Int64(std::string_view name) const;
    double Double(std::string_view name) const;
    std::string Text(std::string_view name) const;

    sqlite3_stmt* Handle() const { return stmt_; }

private:
    friend class Db;
    Stmt(sqlite3_stmt* stmt, bool* borrowed) : stmt_(stmt), borrowed_(borrowed) {}
    void Release();

    sqlite3_stmt* stmt_ = nullptr;
    bool* borrowed_ = nullptr;  // set: taken from the connection's cache, reset and returned on release
    bool failed_ = false;
};

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (and creates when missing) a database file; returns the SQLite result code. A file that
    // is created here gets the mode `createMode` (SQLite then gives its journal the same mode).
    int Open(const std::string& path, unsigned createMode = 0600);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }

    // Runs constant SQL without values (DDL, pragmas, transaction control); true on success.
    bool Exec(const char* sql);
    // A statement from the connection's cache (prepared once per SQL text, reset on release).
    Stmt Prepare(const std::string& sql);
    // A statement of its own, finalised on release (for one-off SQL).
    Stmt PrepareOnce(const std::string& sql);

    int64_t LastInsertRowId() const;
    int Changes() const;
    std::string LastError() const;

private:
    sqlite3* db_ = nullptr;
    std::string openError_ = "not open";
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool borrowed = false;
    };
    std::map<std::string, Cached, std::less<>> cache_;
};

// BEGIN ... COMMIT; rolled back when the guard leaves scope without Commit. Inside a transaction
// already open on the connection (a grouped write) it is a savepoint of that one: Commit keeps its
// changes for the outer commit, leaving without Commit undoes them alone.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Ok() const { return active_; }
    bool Commit();

private:
    Db& db_;
    bool active_ = false;
    bool nested_ = false;
};

// LIKE patterns are used with "LIKE ? ESCAPE '\'": the escape character, '%' and '_' of a search
// text are preceded by '\' so that they match themselves.
constexpr char kLikeEscape = '\\';
std::string EscapeLike(std::string_view text);
// "%" + escaped text + "%": the "contains" pattern of the list searches.
std::string LikeContains(std::string_view text);

// Id lists are bound as one JSON array text and read with "IN (SELECT value FROM json_each(?))".
template <class Int>
std::string JsonIdList(const std::vector<Int>& ids)
{
    std::string out = "[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

}  // namespace store
