#include "store/Db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace store {

// ---- Stmt ------------------------------------------------------------------------------------------

Stmt::~Stmt() { Release(); }

Stmt::Stmt(Stmt&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), borrowed_(std::exchange(other.borrowed_, nullptr)), failed_(other.failed_)
{
}

Stmt& Stmt::operator=(Stmt&& other) noexcept
{
    if (this != &other) {
        Release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        borrowed_ = std::exchange(other.borrowed_, nullptr);
        failed_ = other.failed_;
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

Stmt& Stmt::Bind(int index, int value)
{
    if (stmt_ && sqlite3_bind_int(stmt_, index, value) != SQLITE_OK) failed_ = true;
    return *this;
}

Stmt& Stmt::Bind(int index, int64_t value)
{
    if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
    return *this;
}

Stmt& Stmt::Bind(int index, double value)
{
    if (stmt_ && sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) failed_ = true;
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text)
{
    if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        failed_ = true;
    return *this;
}

Stmt& Stmt::BindBlob(int index, const void* data, int size)
{
    if (stmt_ && sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT) != SQLITE_OK) failed_ = true;
    return *this;
}

Stmt& Stmt::BindNull(int index)
{
    if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) failed_ = true;
    return *this;
}

bool Stmt::Next()
{
    if (Failed()) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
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
    // Create the file ourselves so that it never exists, even for a moment, with wider permissions.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(createMode));
    if (fd >= 0) {
        ::fchmod(fd, static_cast<mode_t>(createMode));
        ::close(fd);
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        openError_ = sqlite3_errstr(rc);
        sqlite3_close(db);
        return rc;
    }
    sqlite3_busy_timeout(db, 5000);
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

bool Db::Exec(const char* sql)
{
    if (!db_) return false;
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

Stmt Db::Prepare(const std::string& sql)
{
    if (!db_) return Stmt();
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return Stmt();
        }
        it = cache_.emplace(sql, Cached{stmt, false}).first;
    }
    // A statement still borrowed by a live Stmt (a nested use of the same SQL) is not shared.
    if (it->second.borrowed) return PrepareOnce(sql);
    it->second.borrowed = true;
    return Stmt(it->second.stmt, &it->second.borrowed);
}

Stmt Db::PrepareOnce(const std::string& sql)
{
    if (!db_) return Stmt();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Stmt();
    }
    return Stmt(stmt, nullptr);
}

int64_t Db::LastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Db::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

std::string Db::LastError() const { return db_ ? sqlite3_errmsg(db_) : openError_; }

// ---- Transaction -----------------------------------------------------------------------------------

Transaction::Transaction(Db& db) : db_(db)
{
    nested_ = db_.Handle() && !sqlite3_get_autocommit(db_.Handle());
    active_ = db_.Exec(nested_ ? "SAVEPOINT store_nested" : "BEGIN");
}

Transaction::~Transaction()
{
    if (!active_) return;
    if (nested_) {
        db_.Exec("ROLLBACK TO store_nested");
        db_.Exec("RELEASE store_nested");
    } else {
        db_.Exec("ROLLBACK");
    }
}

bool Transaction::Commit()
{
    if (!active_) return false;
    active_ = false;
    if (db_.Exec(nested_ ? "RELEASE store_nested" : "COMMIT")) return true;
    if (nested_) {
        db_.Exec("ROLLBACK TO store_nested");
        db_.Exec("RELEASE store_nested");
    } else {
        db_.Exec("ROLLBACK");
    }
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
