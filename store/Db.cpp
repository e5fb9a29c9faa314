#include "store/Db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/win/Files.h"
#include "platform/win/Log.h"

namespace store {

namespace {
// Unless told otherwise before its first use, SQLite counts the memory it holds under one
// process-wide mutex at every allocation, so the connections of all threads wait on each other.
// Nothing here reads those counts. Set while the program starts, before any thread uses SQLite.
[[maybe_unused]] const bool kNoMemoryCounts = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}  // namespace

// ---- Failures --------------------------------------------------------------------------------------

namespace {

thread_local Failure t_failure;

// The file name of a connection's main database, for the log line.
const char* FileOf(sqlite3* db)
{
    const char* path = sqlite3_db_filename(db, "main");
    if (!path || !*path) return "(memory)";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// One failure: the thread's last failure and one line of the diagnostic log. A statement on a database
// that is not open gets no line: the open that failed said so once, naming the file and why, and every
// page, job and terminal event after it would say it again. An interrupted statement gets none either:
// it was stopped on purpose (a job's stop), and its caller says so.
thread_local int t_quiet = 0;

void Report(sqlite3* db, int rc, const char* what, std::string text, const char* sql)
{
    if (t_quiet == 0 && db && rc != SQLITE_INTERRUPT)
        plat::Log("database %s: %s failed (%d): %s [%s]", FileOf(db), what, rc, text.c_str(), sql ? sql : "");
    t_failure = Failure{rc, std::move(text)};
}

}  // namespace

const Failure& LastFailure() { return t_failure; }

void SetLastFailure(int code, std::string text) { t_failure = Failure{code, std::move(text)}; }

void ClearLastFailure() { t_failure = Failure{}; }

QuietFailures::QuietFailures() { ++t_quiet; }

QuietFailures::~QuietFailures() { --t_quiet; }

// ---- Stmt ------------------------------------------------------------------------------------------

Stmt::Stmt(sqlite3* db, std::string_view sql)
{
    if (!db) {
        rc_ = SQLITE_MISUSE;
        Report(nullptr, rc_, "prepare", "the database is not open", std::string(sql).c_str());
        return;
    }
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        rc_ = rc;
        Report(db, rc, "prepare", sqlite3_errmsg(db), std::string(sql).c_str());
    }
}

Stmt::~Stmt() { Release(); }

Stmt::Stmt(Stmt&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), borrowed_(std::exchange(other.borrowed_, nullptr)),
      rc_(std::exchange(other.rc_, 0))
{
}

Stmt& Stmt::operator=(Stmt&& other) noexcept
{
    if (this != &other) {
        Release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        borrowed_ = std::exchange(other.borrowed_, nullptr);
        rc_ = std::exchange(other.rc_, 0);
    }
    return *this;
}

void Stmt::Release()
{
    if (!stmt_) return;
    if (borrowed_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *borrowed_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
    borrowed_ = nullptr;
}

void Stmt::Fail(int rc, const char* what)
{
    if (rc_ != 0) return;  // only the first failure is reported
    rc_ = rc;
    sqlite3* db = sqlite3_db_handle(stmt_);
    Report(db, rc, what, sqlite3_errmsg(db), sqlite3_sql(stmt_));
}

int Stmt::Code() const { return rc_ != 0 || stmt_ ? rc_ : SQLITE_MISUSE; }

void Stmt::Reset()
{
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    rc_ = 0;
}

Stmt& Stmt::Bind(int index, int value)
{
    if (Ok()) {
        if (int rc = sqlite3_bind_int(stmt_, index, value); rc != SQLITE_OK) Fail(rc, "bind");
    }
    return *this;
}

Stmt& Stmt::Bind(int index, int64_t value)
{
    if (Ok()) {
        if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) Fail(rc, "bind");
    }
    return *this;
}

Stmt& Stmt::Bind(int index, double value)
{
    if (Ok()) {
        if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) Fail(rc, "bind");
    }
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text)
{
    if (Ok()) {
        int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (rc != SQLITE_OK) Fail(rc, "bind");
    }
    return *this;
}

Stmt& Stmt::BindBlob(int index, const void* data, int size)
{
    if (Ok()) {
        if (int rc = sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT); rc != SQLITE_OK) Fail(rc, "bind");
    }
    return *this;
}

Stmt& Stmt::BindNull(int index)
{
    if (Ok()) {
        if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) Fail(rc, "bind");
    }
    return *this;
}

bool Stmt::Next()
{
    if (Failed()) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(rc, "step");
    return false;
}

bool Stmt::Run()
{
    while (Next()) {
    }
    return !Failed();
}

int Stmt::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

bool Stmt::IsNull(int col) const
{
    return !stmt_ || col < 0 || col >= ColumnCount() || sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int Stmt::Int(int col) const { return IsNull(col) ? 0 : sqlite3_column_int(stmt_, col); }

int64_t Stmt::Int64(int col) const { return IsNull(col) ? 0 : sqlite3_column_int64(stmt_, col); }

double Stmt::Double(int col) const { return IsNull(col) ? 0.0 : sqlite3_column_double(stmt_, col); }

std::string Stmt::Text(int col) const
{
    if (IsNull(col)) return {};
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

int Stmt::ColumnIndex(std::string_view name) const
{
    int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        const char* c = sqlite3_column_name(stmt_, i);
        if (c && name == c) return i;
    }
    return -1;
}

int Stmt::Int(std::string_view name) const { return Int(ColumnIndex(name)); }
int64_t Stmt::Int64(std::string_view name) const { return Int64(ColumnIndex(name)); }
double Stmt::Double(std::string_view name) const { return Double(ColumnIndex(name)); }
std::string Stmt::Text(std::string_view name) const { return Text(ColumnIndex(name)); }

// ---- Db --------------------------------------------------------------------------------------------

Db::~Db() { Close(); }

int Db::Open(const std::string& path, unsigned createMode)
{
    Close();
    // Only a regular file is a database: a folder, a FIFO or a device in its place is named as what it
    // is, and SQLite never opens it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        if (const char* notAFile = plat::NotAFileText(st.st_mode)) return Failed(SQLITE_CANTOPEN, notAFile, path);
    // Create the file ourselves so that it never exists, even for a moment, with wider permissions.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(createMode));
    if (fd >= 0) {
        ::fchmod(fd, static_cast<mode_t>(createMode));
        ::close(fd);
    }
    return OpenWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

int Db::OpenExisting(const std::string& path)
{
    Close();
    return OpenWith(path, SQLITE_OPEN_READWRITE);
}

int Db::OpenForReading(const std::string& path)
{
    if (const int rc = OpenExisting(path); rc != SQLITE_OK) return rc;
    // The first read opens the write-ahead log, if the file has one.
    if (sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK ||
        sqlite3_extended_errcode(db_) != SQLITE_READONLY_DIRECTORY)
        return SQLITE_OK;
    struct stat wal {};
    const bool logged = ::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
    Close();
    if (logged) return OpenWith(path, SQLITE_OPEN_READONLY);
    // As a URI: immutable, SQLite reads the file without a lock or anything made beside it.
    std::string uri = path.starts_with("//") ? "file://" : "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return OpenWith(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

int Db::Failed(int rc, const std::string& why, const std::string& path)
{
    openError_ = why;
    openErrorCode_ = rc;
    // The one line that tells it: the statements on the database after it fail without one.
    if (t_quiet == 0) plat::Log("database: open failed (%d): %s [%s]", rc, openError_.c_str(), path.c_str());
    Report(nullptr, rc, "open", openError_, path.c_str());
    return rc;
}

int Db::OpenWith(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return Failed(rc, why, path);
    }
    sqlite3_busy_timeout(db, 5000);
    BoundPageCache(db);
    db_ = db;
    return SQLITE_OK;
}

void Db::Close()
{
    // Statements still borrowed at this point are finalised here; their Stmt must not outlive Close.
    for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
    cache_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

Stmt Db::Prepare(const std::string& sql)
{
    if (!db_) return Stmt(nullptr, sql);
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        Stmt fresh(db_, sql);
        if (!fresh.Ok()) return fresh;  // the failure is reported; nothing is cached
        it = cache_.emplace(sql, Cached{std::exchange(fresh.stmt_, nullptr), false}).first;
    }
    // A statement still borrowed by a live Stmt (a nested use of the same SQL) is not shared.
    if (it->second.borrowed) return Stmt(db_, sql);
    it->second.borrowed = true;
    return Stmt(it->second.stmt, &it->second.borrowed);
}

int64_t Db::LastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Db::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

std::string Db::LastError() const { return db_ ? sqlite3_errmsg(db_) : openError_; }

int Db::LastErrorCode() const { return db_ ? sqlite3_extended_errcode(db_) : openErrorCode_; }

// ---- Exec and Transaction --------------------------------------------------------------------------

bool Exec(sqlite3* db, const char* sql)
{
    if (!db) {
        Report(nullptr, SQLITE_MISUSE, "exec", "the database is not open", sql);
        return false;
    }
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) Report(db, rc, "exec", err ? err : sqlite3_errmsg(db), sql);
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

void BoundPageCache(sqlite3* db, int kib)
{
    // The pragma reads the file's schema: on a file that is not a database it fails here unsaid, and
    // the first statement on the connection reports the damage as before.
    const std::string pragma = "PRAGMA cache_size = -" + std::to_string(kib);
    if (db) sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
}

Transaction::Transaction(sqlite3* db, Mode mode) : db_(db)
{
    nested_ = db_ && !sqlite3_get_autocommit(db_);
    active_ = Exec(db_, nested_ ? "SAVEPOINT store_nested" : mode == kImmediate ? "BEGIN IMMEDIATE" : "BEGIN");
    if (!active_) rc_ = LastFailure().code;
}

Transaction::~Transaction()
{
    if (!active_) return;
    if (nested_) {
        sqlite3_exec(db_, "ROLLBACK TO store_nested", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE store_nested", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool Transaction::Commit()
{
    if (!active_) {
        if (rc_ == 0) rc_ = SQLITE_MISUSE;
        return false;
    }
    if (Exec(db_, nested_ ? "RELEASE store_nested" : "COMMIT")) {
        active_ = false;
        return true;
    }
    rc_ = LastFailure().code;  // still active: the destructor rolls back
    return false;
}

// ---- LIKE ------------------------------------------------------------------------------------------

std::string EscapeLike(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == kLikeEscape || c == '%' || c == '_') out.push_back(kLikeEscape);
        out.push_back(c);
    }
    return out;
}

std::string LikeContains(std::string_view text) { return "%" + EscapeLike(text) + "%"; }

}  // namespace store
