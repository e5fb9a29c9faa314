#pragma once
// The one SQLite wrapper of the program: a connection (`store::Db`) with a small cache of prepared
// statements, a statement (`store::Stmt`) that only binds values and reads columns, a transaction
// guard and Exec for constant SQL. The platform store uses it through `Db`; the attendance database,
// which keeps one connection per thread, uses the same statements, Exec and transactions on its
// own connection handles.
//
// SQL texts are constants of the code (or joined from constant fragments); every value, text or
// number, goes in through a Bind call. Nothing here locks: the owner of a connection serialises its
// use.
//
// Failures: a call that fails answers false (Next, Run, Exec, Commit) and keeps SQLite's result code
// (Stmt::Code, Transaction::Code). Each failure is written once, with SQLite's message and the SQL
// (never a bound value), to the diagnostic log (plat::Log), and becomes this thread's LastFailure.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The last failure of a database call on this thread: SQLite's result code and message. Kept per
// thread, so a failure on one thread never shows up as another's; {0, ""} until one fails.
struct Failure {
    int code = 0;
    std::string text;
};
const Failure& LastFailure();
// For callers that refuse on their own (a missing row, an overlap): their reason becomes the
// thread's last failure. Nothing is logged.
void SetLastFailure(int code, std::string text);
void ClearLastFailure();
// While one lives on a thread, that thread's failures are kept as its LastFailure but not logged:
// for writers that report each cause of their failures once themselves (store/WriteFailures.h).
class QuietFailures {
public:
    QuietFailures();
    ~QuietFailures();
    QuietFailures(const QuietFailures&) = delete;
    QuietFailures& operator=(const QuietFailures&) = delete;
};

class Stmt {
public:
    Stmt() = default;
    // A statement of its own on an open connection handle, finalised on release. A null handle
    // gives a failed statement (SQLITE_MISUSE, "the database is not open").
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(Stmt&& other) noexcept;
    Stmt& operator=(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // False when the statement could not be prepared (or a bind or step failed); Next then fails too.
    bool Ok() const { return stmt_ != nullptr && rc_ == 0; }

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
    bool Failed() const { return rc_ != 0 || stmt_ == nullptr; }
    // SQLITE_OK (0), or the result code of the prepare, bind or step that failed.
    int Code() const;
    // Back before the first row with no values bound, ready to run again; a bind or step failure
    // is forgotten (a failed prepare is not).
    void Reset();

    // Column readers of the current row, by 0-based index; NULL reads as 0 / "". A text in an
    // integer column reads as its leading decimal number (SQLite's conversion).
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
    void Fail(int rc, const char* what);

    sqlite3_stmt* stmt_ = nullptr;
    bool* borrowed_ = nullptr;  // set: taken from the connection's cache, reset and returned on release
    int rc_ = 0;                // the first failure since the last Reset
};

// Runs constant SQL without values (DDL, pragmas, transaction control; several statements may be
// separated by ';') on a connection handle; true on success.
bool Exec(sqlite3* db, const char* sql);

// The most of its file's pages a connection keeps in memory (SQLite's cache_size, in KiB). A connection
// keeps every page it reads or writes until it holds this much, and one that a commit of another
// connection does not empty (the store's own connections, a thread's attendance connection) fills it
// as its file grows: every connection holds at most this much, whatever SQLite was built with. The
// searches run on the store's connections, and their index ranges of one or two MB are read from this
// cache; the bare SQL the benchmarks measure them against keeps SQLite's usual 2 000 KiB.
constexpr int kPageCacheKiB = 2000;
// Sets a connection's bound (kPageCacheKiB unless told otherwise): Db sets it on every connection it
// opens, the attendance database on each of its own.
void BoundPageCache(sqlite3* db, int kib = kPageCacheKiB);

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (and creates when missing) a database file; returns the SQLite result code. A file that
    // is created here gets the mode `createMode` (SQLite then gives its journal the same mode).
    // Something else than a regular file in its place (a link is followed) is refused unopened with
    // SQLITE_CANTOPEN, LastError saying what it is (plat::NotAFileText).
    int Open(const std::string& path, unsigned createMode = 0600);
    // Opens a database file that must already exist (never creates one); returns the SQLite result code.
    int OpenExisting(const std::string& path);
    // Opens a database file that must already exist to read it, whoever may write its folder; returns the
    // SQLite result code. Where this user may write the folder, as OpenExisting (SQLite then removes the
    // files it makes beside the file, the write-ahead log and its shared-memory file, when the connection
    // closes, which a connection that only reads would leave). Where she may not, SQLite cannot make the
    // shared-memory file through which it reads a file in write-ahead mode: a file without a write-ahead
    // log there holds every commit and is read as it stands, without a lock; one with a log is read
    // through a shared-memory file found there, and without one its statements fail (SQLITE_CANTOPEN).
    int OpenForReading(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }

    bool Exec(const char* sql) { return store::Exec(db_, sql); }
    // A statement from the connection's cache (prepared once per SQL text, reset on release).
    Stmt Prepare(const std::string& sql);
    // A statement of its own, finalised on release (for one-off SQL).
    Stmt PrepareOnce(const std::string& sql) { return Stmt(db_, sql); }

    // How many statements the cache holds.
    size_t CachedCount() const { return cache_.size(); }

    int64_t LastInsertRowId() const;
    int Changes() const;
    std::string LastError() const;
    // The SQLite result code of the last failure (of Open when the connection is not open).
    int LastErrorCode() const;

private:
    int OpenWith(const std::string& path, int flags);
    // An open that failed: its code and why, kept for LastError and told once; returns rc.
    int Failed(int rc, const std::string& why, const std::string& path);
    sqlite3* db_ = nullptr;
    std::string openError_ = "not open";
    int openErrorCode_ = 0;
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool borrowed = false;
    };
    std::map<std::string, Cached, std::less<>> cache_;
};

// BEGIN ... COMMIT; rolled back when the guard leaves scope without a successful Commit. An
// immediate transaction takes the write lock at once (waiting out the busy timeout), so a writer
// never fails half-way because another connection wrote first. Inside a transaction already open on
// the connection (a grouped write) it is a savepoint of that one: Commit keeps its changes for the
// outer commit, leaving without Commit undoes them alone.
class Transaction {
public:
    enum Mode { kDeferred, kImmediate };
    explicit Transaction(Db& db, Mode mode = kDeferred) : Transaction(db.Handle(), mode) {}
    explicit Transaction(sqlite3* db, Mode mode = kDeferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Ok() const { return active_; }
    bool Commit();
    // SQLITE_OK, or the code of the BEGIN or COMMIT that failed.
    int Code() const { return rc_; }

private:
    sqlite3* db_ = nullptr;
    bool active_ = false;
    bool nested_ = false;
    int rc_ = 0;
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
