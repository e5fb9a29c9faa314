/*
 * Carries out the attendance database's writes under transactions and reports them as SQLite
 * codes, with small helpers for stopping, parsing and building SQL text. Single writes for a user
 * go through WriteIfStored, which checks and writes in one transaction. GroupWrite nests a
 * savepoint for each write in one outer transaction and needs a final Commit. StopLook objects
 * form a chain per thread, so that an inner one can restore the outer one's handler.
 */
#include "attendance/db/AttSql.h"

#include "platform/text/Text.h"

namespace att {

int Done(Stmt& q)
{
    q.Run();
    return q.Code();
}

int Changed(Stmt& q)
{
    const int rc = Done(q);
    if (rc != SQLITE_OK) return rc;
    // sqlite3_changes tells of the connection's latest finished write, so no other may run in
    // between. A row set to the values it already had counts as changed.
    return sqlite3_changes(sqlite3_db_handle(q.Handle())) > 0 ? SQLITE_OK : SQLITE_NOTFOUND;
}

namespace {
int WriteIfStored(sqlite3* db, const char* column, std::string_view value, const std::function<int()>& write)
{
    Transaction tx(db);
    if (!tx.Ok()) return tx.Code();
    // The column name becomes part of the SQL text and must be a fixed name from the code; only
    // the value is bound.
    Stmt q(db, std::string("SELECT 1 FROM tb_USERINFO WHERE ") + column + " = ? LIMIT 1");
    const int found = Step(q.Bind(1, value));
    if (found == SQLITE_DONE) return kUserGone;
    if (found != SQLITE_ROW) return found;
    const int rc = write();
    return rc != SQLITE_OK ? rc : Commit(tx);
}
}  // namespace

int WriteForUser(sqlite3* db, std::string_view userUid, const std::function<int()>& write)
{
    return WriteIfStored(db, "UID", userUid, write);
}

int WriteForUserNumber(sqlite3* db, std::string_view userId, const std::function<int()>& write)
{
    return WriteIfStored(db, "USERID", userId, write);
}

// lost_ is declared after tx_ and so set after it, which lets it take the code of a transaction
// that did not begin.
GroupWrite::GroupWrite(sqlite3* db) : db_(db), tx_(db, store::Transaction::kImmediate), lost_(Begun(tx_)) {}

int GroupWrite::Write(const std::function<int()>& write)
{
    if (lost_ != SQLITE_OK) return lost_;
    int rc = SQLITE_OK;
    {
        store::Transaction one(db_);  // a savepoint: a refused write is rolled back alone
        rc = one.Ok() ? write() : one.Code();
        if (rc == SQLITE_OK) rc = att::Commit(one);
    }
    if (rc == SQLITE_OK) return rc;
    // Autocommit is on again only when no transaction is open, so the outer one is gone as well.
    // The look comes after the block above, once the savepoint's guard has ended.
    if (sqlite3_get_autocommit(db_)) {
        lost_ = rc;  // SQLite rolled the group's transaction back: no one's own failure
        return rc;
    }
    failures_.Add(rc);
    return rc;
}

int GroupWrite::Commit()
{
    if (lost_ == SQLITE_OK) lost_ = att::Commit(tx_);
    return lost_;
}

Stmt& BindOptional(Stmt& q, int index, const std::optional<std::string>& text)
{
    return text ? q.Bind(index, std::string_view(*text)) : q.BindNull(index);
}

int Exec(sqlite3* db, const char* sql) { return store::Exec(db, sql) ? SQLITE_OK : store::LastFailure().code; }

std::string Ansi(const Stmt& q, int col) { return ToAnsi(q.Text(col)); }

namespace {
constexpr int kStopLookSteps = 4096;  // SQLite's machine steps between two looks at the stop
thread_local StopLook* t_look = nullptr;  // the innermost look of this thread
}  // namespace

StopLook::StopLook(sqlite3* db, const std::atomic<bool>* cancel) : db_(db), cancel_(cancel), outer_(t_look)
{
    t_look = this;
    // SQLite keeps one progress handler per connection, so this replaces that of an outer look.
    if (db_) sqlite3_progress_handler(db_, kStopLookSteps, &StopLook::Look, this);
}

StopLook::~StopLook()
{
    // Looks must end in the reverse order of their making, or t_look would point at the wrong one.
    t_look = outer_;
    if (!db_) return;
    // Outer looks may belong to other connections; the nearest on this one gets its handler back.
    StopLook* outer = outer_;
    while (outer && outer->db_ != db_) outer = outer->outer_;
    if (outer) sqlite3_progress_handler(db_, kStopLookSteps, &StopLook::Look, outer);
    else sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

// A nonzero answer makes SQLite interrupt the running statement.
int StopLook::Look(void* look) { return Stopped(static_cast<StopLook*>(look)->cancel_) ? 1 : 0; }

int64_t ParseDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The sign is stepped over either way: " -7" gives -7, "+12ab" gives 12.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (v > (INT64_MAX - 9) / 10) break;  // clamp rather than overflow
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

std::string OrderBy(int column, bool asc, int columns)
{
    // SQLite reads a bare integer in ORDER BY as the number of a result column; a number out of
    // range leaves the query unsorted.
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
            // JSON strings may not hold raw control characters, so these are left out; the cast
            // keeps UTF-8 bytes from 0x80 up from counting as negative.
            if (static_cast<unsigned char>(c) < 0x20) continue;
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

}  // namespace att
