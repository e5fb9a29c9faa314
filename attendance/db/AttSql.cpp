#include "attendance/db/AttSql.h"

#include "platform/text/Text.h"

namespace att {

namespace {
thread_local std::string t_lastError;

int Fail(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        t_lastError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return rc;
}
}  // namespace

const std::string& LastError() { return t_lastError; }
void SetLastError(std::string text) { t_lastError = std::move(text); }
void ClearLastError() { t_lastError.clear(); }

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db)
{
    if (!db) {
        rc_ = SQLITE_MISUSE;
        t_lastError = "the attendance database is not open";
        return;
    }
    rc_ = Fail(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr));
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::Bind(int index, std::string_view utf8)
{
    if (rc_ == SQLITE_OK)
        rc_ = Fail(db_, sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Stmt& Stmt::Bind(int index, int64_t value)
{
    if (rc_ == SQLITE_OK) rc_ = Fail(db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Stmt& Stmt::BindAnsi(int index, std::string_view ansi) { return Bind(index, ToUtf8(ansi)); }

int Stmt::Step()
{
    if (rc_ != SQLITE_OK) return rc_;
    return Fail(db_, sqlite3_step(stmt_));
}

int Stmt::Run()
{
    int rc;
    while ((rc = Step()) == SQLITE_ROW) {}
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void Stmt::Reset()
{
    if (stmt_) sqlite3_reset(stmt_);
}

const char* Stmt::Text(int col) const
{
    const unsigned char* t = stmt_ ? sqlite3_column_text(stmt_, col) : nullptr;
    return t ? reinterpret_cast<const char*>(t) : "";
}

std::string Stmt::Ansi(int col) const { return ToAnsi(Text(col)); }

int64_t Stmt::Int64(int col) const
{
    if (!stmt_) return 0;
    // Integer columns may hold texts written elsewhere: read them with the decimal conversion.
    if (sqlite3_column_type(stmt_, col) == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, col);
    return ParseDecimal(Text(col));
}

int Stmt::Columns() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

Transaction::Transaction(sqlite3* db) : db_(db)
{
    rc_ = Exec(db, "BEGIN IMMEDIATE");
    open_ = rc_ == SQLITE_OK;
}

Transaction::~Transaction()
{
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int Transaction::Commit()
{
    if (!open_) return rc_ ? rc_ : SQLITE_MISUSE;
    int rc = Exec(db_, "COMMIT");
    if (rc == SQLITE_OK) open_ = false;
    return rc;
}

int Exec(sqlite3* db, const char* sql)
{
    if (!db) {
        t_lastError = "the attendance database is not open";
        return SQLITE_MISUSE;
    }
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) t_lastError = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return rc;
}

std::string EscapeLike(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

int64_t ParseDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (v > (INT64_MAX - 9) / 10) break;  // clamp rather than overflow
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

}  // namespace att

namespace att {

std::string OrderBy(int column, bool asc, int columns)
{
    if (column <= 0 || column > columns) return {};
    return " ORDER BY " + std::to_string(column) + (asc ? " ASC" : " DESC");
}

std::string JsonArray(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : texts[i]) {
            if (c == '"' || c == '\\') out += '\\';
            if (static_cast<unsigned char>(c) < 0x20) continue;
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

}  // namespace att
