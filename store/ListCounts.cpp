#include "store/ListCounts.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace store {
namespace {

// A table's counter: its name, the columns whose values select the table's lists, the key that
// orders the lists and the columns whose change moves a row between lists.
struct Counter {
    const char* table;
    const char* counter;
    std::vector<std::string> columns;
    const char* key;
    const char* moving;
};

const Counter kCounters[] = {
    {"PersonItemTable", "PersonItemCountTable", {"bUserValidList"}, "dwID", "bUserValidList, dwbDelete"},
    {"RecordItemTable", "RecordItemCountTable", {"dwUserType", "dwbExistPic"}, "createTimeNO",
     "dwUserType, dwbExistPic, dwbDelete, createTimeNO"},
};

const Counter* CounterOf(const char* table)
{
    for (const Counter& c : kCounters)
        if (std::strcmp(c.table, table) == 0) return &c;
    return nullptr;
}

// "a, b" / "NEW.a, NEW.b" / "a = OLD.a AND b = OLD.b"
std::string Join(const Counter& c, const std::string& prefix, const char* sep)
{
    std::string out;
    for (const std::string& col : c.columns) {
        if (!out.empty()) out += sep;
        out += prefix + col;
    }
    return out;
}

std::string Matching(const Counter& c, const char* row)
{
    std::string out;
    for (const std::string& col : c.columns) {
        if (!out.empty()) out += " AND ";
        out += col + " = " + row + "." + col;
    }
    return out;
}

std::string TriggerName(const Counter& c, const char* event) { return std::string(c.counter) + "_" + event; }

// The counter table and its three triggers, each made only when missing. Written in SQL that old
// SQLite versions read too (no UPSERT, no WITHOUT ROWID), so that any program can still open the file.
std::string CounterSchema(const Counter& c)
{
    const std::string cols = Join(c, "", ", ");
    const std::string counter = c.counter;
    // Adds `by` to the counter row of the row `row` (NEW or OLD) when that row is live.
    auto add = [&](const char* row, const char* by) {
        const std::string live = std::string(row) + ".dwbDelete = 0";
        return "INSERT OR IGNORE INTO " + counter + "(" + cols + ", dwCount) SELECT " + Join(c, std::string(row) + ".", ", ") +
               ", 0 WHERE " + live + "; UPDATE " + counter + " SET dwCount = dwCount " + by + " 1 WHERE " + live +
               " AND " + Matching(c, row) + "; ";
    };
    const std::string on = std::string(" ON ") + c.table + " BEGIN ";
    std::string sql = "CREATE TABLE IF NOT EXISTS " + counter + "(";
    for (const std::string& col : c.columns) sql += col + " integer NOT NULL, ";
    sql += "dwCount integer NOT NULL, PRIMARY KEY(" + cols + "));";
    sql += "CREATE TRIGGER IF NOT EXISTS " + TriggerName(c, "Insert") + " AFTER INSERT" + on + add("NEW", "+") + "END;";
    sql += "CREATE TRIGGER IF NOT EXISTS " + TriggerName(c, "Delete") + " AFTER DELETE" + on + add("OLD", "-") + "END;";
    sql += "CREATE TRIGGER IF NOT EXISTS " + TriggerName(c, "Update") + " AFTER UPDATE OF " + cols + ", dwbDelete" + on +
           add("OLD", "-") + add("NEW", "+") + "END;";
    return sql;
}

// True when the counter table and all its triggers are in the file.
bool CounterComplete(Db& db, const Counter& c)
{
    Stmt st = db.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE name IN (?1, ?2, ?3, ?4)");
    st.Bind(1, c.counter).Bind(2, TriggerName(c, "Insert")).Bind(3, TriggerName(c, "Delete"));
    st.Bind(4, TriggerName(c, "Update"));
    return st.Next() && st.Int(0) == 4;
}

void CallChanged(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* changed = static_cast<std::function<void(int64_t)>*>(sqlite3_user_data(ctx));
    if (argc == 1 && changed && *changed) (*changed)(sqlite3_value_int64(argv[0]));
    sqlite3_result_null(ctx);
}

void DeleteChanged(void* p) { delete static_cast<std::function<void(int64_t)>*>(p); }

}  // namespace

bool EnsureListCounter(Db& db, const char* table)
{
    const Counter* c = CounterOf(table);
    if (!c) return true;
    if (CounterComplete(db, *c)) return true;
    // Made and filled in one write transaction: no write of another connection falls between.
    if (!db.Exec("BEGIN IMMEDIATE")) return false;
    const std::string cols = Join(*c, "", ", ");
    const std::string sql = CounterSchema(*c) + "DELETE FROM " + c->counter + "; INSERT INTO " + c->counter + "(" +
                            cols + ", dwCount) SELECT " + cols + ", COUNT(*) FROM " + c->table +
                            " WHERE dwbDelete = 0 GROUP BY " + cols + ";";
    if (db.Exec(sql.c_str()) && db.Exec("COMMIT")) return true;
    db.Exec("ROLLBACK");
    return false;
}

const char* WholeListCountSql(search::Whole whole)
{
    switch (whole) {
    case search::Whole::Staff:
        return "SELECT COALESCE(SUM(dwCount), 0) FROM PersonItemCountTable WHERE bUserValidList = 0";
    case search::Whole::Visitors:
        return "SELECT COALESCE(SUM(dwCount), 0) FROM PersonItemCountTable WHERE bUserValidList > 0";
    case search::Whole::StaffRecords:
        return "SELECT COALESCE(SUM(dwCount), 0) FROM RecordItemCountTable WHERE dwUserType = 0 AND dwbExistPic = 1";
    case search::Whole::VisitorRecords:
        return "SELECT COALESCE(SUM(dwCount), 0) FROM RecordItemCountTable WHERE dwUserType = 1 AND dwbExistPic = 1";
    default: return nullptr;
    }
}

bool WatchListChanges(Db& db, const char* table, std::function<void(int64_t key)> changed)
{
    const Counter* c = CounterOf(table);
    if (!c || !db.IsOpen()) return true;
    const std::string fn = std::string("orv_") + c->table + "_changed";
    auto* held = new std::function<void(int64_t)>(std::move(changed));
    if (sqlite3_create_function_v2(db.Handle(), fn.c_str(), 1, SQLITE_UTF8, held, CallChanged, nullptr, nullptr,
                                   DeleteChanged) != SQLITE_OK)
        return false;  // SQLite has already released `held`
    // Temporary triggers: they belong to this connection and leave the file as it is.
    const std::string on = std::string(" ON main.") + c->table + " BEGIN SELECT " + fn + "(";
    const std::string name = std::string("temp.") + c->table + "_Moved";
    const std::string key = c->key;
    const std::string sql = "CREATE TRIGGER IF NOT EXISTS " + name + "Insert AFTER INSERT" + on + "NEW." + key +
                            "); END;" + "CREATE TRIGGER IF NOT EXISTS " + name + "Delete AFTER DELETE" + on + "OLD." +
                            key + "); END;" + "CREATE TRIGGER IF NOT EXISTS " + name + "Update AFTER UPDATE OF " +
                            c->moving + on + "MIN(OLD." + key + ", NEW." + key + ")); END;";
    return db.Exec(sql.c_str());
}

int64_t DataVersion(Db& db)
{
    Stmt st = db.Prepare("PRAGMA data_version");
    return st.Next() ? st.Int64(0) : -1;
}

void ListAnchors::Changed(int64_t key)
{
    // The anchors ascend by key: a pass at the newest end finds its place without walking them all.
    auto at = std::lower_bound(anchors_.begin(), anchors_.end(), key, [](const Key& a, int64_t k) { return a.key < k; });
    anchors_.erase(at, anchors_.end());
    if (scannedAt_ >= 0 && scanned_.key >= key) {
        // Scanned again from the last anchor that stayed.
        scannedAt_ = anchors_.empty() ? -1 : static_cast<int64_t>(anchors_.size() - 1) * kStep;
        if (!anchors_.empty()) scanned_ = anchors_.back();
    }
}

void ListAnchors::Clear()
{
    anchors_.clear();
    scannedAt_ = -1;
}

int64_t ListAnchors::AnchorIndex(int64_t first, int64_t total, bool descending)
{
    // The page's first row counted from the list's oldest end; a page of a newest-first list reads
    // towards the oldest end, so it starts from the anchor at or above that row.
    const int64_t p = descending ? total - 1 - first : first;
    return descending ? (p + kStep - 1) / kStep : p / kStep;
}

bool ListAnchors::Missing(int64_t first, int64_t total, bool descending) const
{
    if (AnchorIndex(first, total, descending) < static_cast<int64_t>(anchors_.size())) return false;
    // Near a newest-first list's start, the rows after the last scanned one are few to skip.
    return !descending || total - 1 - scannedAt_ >= kStep;
}

int64_t ListAnchors::Extend(const Scan& scan, int64_t limit)
{
    const Key after = scanned_;
    return scan(scannedAt_ >= 0 ? &after : nullptr, limit, [&](const Key& k) {
        if (++scannedAt_ % kStep == 0) anchors_.push_back(k);
        scanned_ = k;
    });
}

bool ListAnchors::Locate(int64_t first, int64_t total, bool descending, const Scan& scan, Start& start)
{
    if (Missing(first, total, descending) && Extend(scan, INT64_MAX) < 0) {
        Clear();
        return false;
    }
    const int64_t j = AnchorIndex(first, total, descending);
    if (j < static_cast<int64_t>(anchors_.size())) {
        const int64_t p = descending ? total - 1 - first : first;
        start = Start{true, anchors_[j], descending ? j * kStep - p : p - j * kStep};
        return true;
    }
    // Near the list's newest end: fewer than kStep rows to skip.
    start = Start{false, {}, first};
    return true;
}

}  // namespace store
