// What a change of both databases still owes the attendance database: MirrorIntentTable, beside
// PersonItemTable and beside GroupItemTable (docs/internals.md).
#include <atomic>
#include <random>

#include "store/DataBaseOperation.h"

namespace {

// Keeps a list of owed work in the same database file as the change that causes it, so both can be
// committed together. One change number ties the rows of a change: they are recorded with it,
// moved to another kind by it and deleted by it once the work is done. Work left over is read back
// page by page for one kind and deleted by row id. The kind alone decides which database file
// holds a row. The record and forget helpers take neither the mutex nor a transaction; their
// callers here hold the mutex.
int64_t FirstChangeNumber()
{
    // Numbers of another process (platform-data beside the platform) never meet these: each process
    // starts at a random point of 2^62.
    std::random_device random;
    const uint64_t high = random(), low = random();
    // The two draws make 64 bits; dropping two leaves 0 to 2^62 - 1, and adding one gives 1 to
    // 2^62. The start is positive and leaves ample room to count up before the signed range ends.
    return static_cast<int64_t>(((high << 32) | low) >> 2) + 1;
}

}  // namespace

// Each statement may run again on a file that has the table. The first index serves updates and
// deletes by change number, the second the paging of one kind in row order.
const char* const CDataBaseOperation::kIntentTableSql =
    "CREATE TABLE IF NOT EXISTS MirrorIntentTable(dwID integer PRIMARY KEY, dwChange integer NOT NULL, "
    "dwKind integer NOT NULL, dwTarget integer NOT NULL);"
    "CREATE INDEX IF NOT EXISTS MirrorIntentTable_Change ON MirrorIntentTable(dwChange);"
    "CREATE INDEX IF NOT EXISTS MirrorIntentTable_Kind ON MirrorIntentTable(dwKind, dwID);";

// The counter is seeded once, at the first call, and counts atomically, so threads get different
// numbers without the store's mutex.
CDataBaseOperation::Intent CDataBaseOperation::NewIntent(IntentKind kind)
{
    static std::atomic<int64_t> next{FirstChangeNumber()};
    return Intent{kind, next++};
}

// A kind other than the two department kinds leads to the persons' file. An intent can therefore
// only advance to a kind of the same file, or later calls would look for its rows in the wrong
// one.
CDataBaseOperation::Table CDataBaseOperation::IntentTable(int kind)
{
    return kind == INTENT_ADD_DEPARTMENT || kind == INTENT_DELETE_DEPARTMENT ? TB_GROUPITEM : TB_PERSONITEM;
}

bool CDataBaseOperation::RecordIntent(store::Db& db, const Intent* intent, unsigned target)
{
    if (!intent) return true;
    store::Stmt st = db.Prepare("INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) VALUES(?1, ?2, ?3)");
    st.Bind(1, intent->change).Bind(2, intent->kind).Bind(3, static_cast<uint32_t>(target));
    return st.Run();
}

// `targets` is a JSON array: "[4,7]" writes two rows under the same change number.
bool CDataBaseOperation::RecordIntents(store::Db& db, const Intent* intent, const std::string& targets)
{
    if (!intent) return true;
    store::Stmt st = db.Prepare(
        "INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT ?1, ?2, value FROM json_each(?3)");
    st.Bind(1, intent->change).Bind(2, intent->kind).Bind(3, targets);
    return st.Run();
}

bool CDataBaseOperation::ForgetIntent(store::Db& db, const Intent* intent)
{
    if (!intent) return true;
    store::Stmt st = db.Prepare("DELETE FROM MirrorIntentTable WHERE dwChange = ?1");
    st.Bind(1, intent->change);
    return st.Run();
}

int CDataBaseOperation::AdvanceIntent(Intent& intent, IntentKind kind)
{
    Lock lock(m_lock);
    store::Db* db = Conn(IntentTable(intent.kind));
    if (!db) return 2;
    store::Stmt st = db->Prepare("UPDATE MirrorIntentTable SET dwKind = ?1 WHERE dwChange = ?2");
    st.Bind(1, static_cast<int>(kind)).Bind(2, intent.change);
    if (RunResult(st) != 1) return 2;
    // The caller's copy follows only after the stored rows have changed, so a failure leaves it at
    // its former kind.
    intent.kind = kind;
    return 1;
}

// Targets in `keep` remain owed: for a change with targets 4, 7 and 9, keeping 7 deletes the rows
// of 4 and 9.
int CDataBaseOperation::ClearIntent(const Intent& intent, const std::vector<unsigned>& keep)
{
    Lock lock(m_lock);
    store::Db* db = Conn(IntentTable(intent.kind));
    if (!db) return 2;
    if (keep.empty()) return ForgetIntent(*db, &intent) ? 1 : 2;
    store::Stmt st = db->Prepare("DELETE FROM MirrorIntentTable WHERE dwChange = ?1 AND dwTarget NOT IN "
                                 "(SELECT value FROM json_each(?2))");
    st.Bind(1, intent.change).Bind(2, store::JsonIdList(keep));
    return RunResult(st);
}

// `after` is the last row id already read. With rows 3, 5 and 9 and a count of 2, starting after 0
// gives 3 and 5, and after 5 gives 9. Rows deleted between two calls do not shift the pages.
int CDataBaseOperation::QueryIntentRows(int kind, int64_t after, unsigned count, std::vector<IntentRow>& rows)
{
    Lock lock(m_lock);
    store::Db* db = Conn(IntentTable(kind));
    if (!db) return 2;
    store::Stmt st = db->Prepare("SELECT dwID, dwChange, dwTarget FROM MirrorIntentTable WHERE dwKind = ?1 AND dwID > ?2 "
                                 "ORDER BY dwID LIMIT ?3");
    st.Bind(1, kind).Bind(2, after).Bind(3, static_cast<int64_t>(count));
    std::vector<IntentRow> found;
    while (st.Next())
        found.push_back({st.Int64(0), st.Int64(1), kind, static_cast<unsigned>(static_cast<uint32_t>(st.Int64(2)))});
    if (st.Failed()) return 2;
    rows.insert(rows.end(), found.begin(), found.end());
    return 1;
}

int CDataBaseOperation::ForgetIntentRows(int kind, const std::vector<int64_t>& rows)
{
    if (rows.empty()) return 1;
    Lock lock(m_lock);
    store::Db* db = Conn(IntentTable(kind));
    if (!db) return 2;
    store::Stmt st = db->Prepare("DELETE FROM MirrorIntentTable WHERE dwID IN (SELECT value FROM json_each(?1))");
    st.Bind(1, store::JsonIdList(rows));
    return RunResult(st);
}

int CDataBaseOperation::RemoveStrayIntents(Table table, unsigned count, size_t& removed)
{
    removed = 0;
    std::vector<int> kinds;
    // A new kind must be listed here as well, or its rows would count as strays and be deleted.
    for (const int kind : {INTENT_FOLLOW_PERSON, INTENT_DELETE_UNDECIDED, INTENT_DELETE_USER, INTENT_ADD_DEPARTMENT,
                           INTENT_DELETE_DEPARTMENT})
        if (IntentTable(kind) == table) kinds.push_back(kind);
    // With no known kind the condition below would match each row of the table.
    if (kinds.empty()) return 2;
    Lock lock(m_lock);
    store::Db* db = Conn(table);
    if (!db) return 2;
    // One pass over the table finds them: the rows kept are the few that changes cut left.
    store::Stmt st = db->Prepare(
        "DELETE FROM MirrorIntentTable WHERE dwID IN (SELECT dwID FROM MirrorIntentTable WHERE NOT ("
        "typeof(dwKind) = 'integer' AND dwKind IN (SELECT value FROM json_each(?1)) AND "
        "typeof(dwTarget) = 'integer' AND dwTarget BETWEEN 1 AND 4294967295) LIMIT ?2)");
    st.Bind(1, store::JsonIdList(kinds)).Bind(2, static_cast<int64_t>(count));
    if (RunResult(st) != 1) return 2;
    removed = static_cast<size_t>(db->Changes());
    return 1;
}

// Puts the live departments, or the live persons not marked by KeepPersonFromAttendance, on the
// list under one new change number.
int CDataBaseOperation::OweEveryone(IntentKind kind, size_t& owed)
{
    owed = 0;
    const char* sql = nullptr;
    if (kind == INTENT_ADD_DEPARTMENT)
        sql = "INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT ?1, ?2, dwID FROM GroupItemTable "
              "WHERE dwbDelete = 0 ORDER BY dwID";
    else if (kind == INTENT_FOLLOW_PERSON)
        sql = "INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT ?1, ?2, dwCustomizeID FROM PersonItemTable "
              "WHERE dwbDelete = 0 AND IFNULL(dwRes2, 0) = 0 AND szGroupInfo <> '' ORDER BY dwCustomizeID";
    if (!sql) return 2;
    const Intent intent = NewIntent(kind);
    Lock lock(m_lock);
    store::Db* db = Conn(IntentTable(kind));
    if (!db) return 2;
    store::Stmt st = db->Prepare(sql);
    st.Bind(1, intent.change).Bind(2, intent.kind);
    if (RunResult(st) != 1) return 2;
    owed = static_cast<size_t>(db->Changes());
    return 1;
}
