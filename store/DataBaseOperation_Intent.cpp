// What a change of both databases still owes the attendance database: MirrorIntentTable, beside
// PersonItemTable and beside GroupItemTable (docs/internals.md).
#include <atomic>
#include <random>

#include "store/DataBaseOperation.h"

namespace {

int64_t FirstChangeNumber()
{
    // Numbers of another process (platform-data beside the platform) never meet these: each process
    // starts at a random point of 2^62.
    std::random_device random;
    const uint64_t high = random(), low = random();
    return static_cast<int64_t>(((high << 32) | low) >> 2) + 1;
}

}  // namespace

const char* const CDataBaseOperation::kIntentTableSql =
    "CREATE TABLE IF NOT EXISTS MirrorIntentTable(dwID integer PRIMARY KEY, dwChange integer NOT NULL, "
    "dwKind integer NOT NULL, dwTarget integer NOT NULL);"
    "CREATE INDEX IF NOT EXISTS MirrorIntentTable_Change ON MirrorIntentTable(dwChange);"
    "CREATE INDEX IF NOT EXISTS MirrorIntentTable_Kind ON MirrorIntentTable(dwKind, dwID);";

CDataBaseOperation::Intent CDataBaseOperation::NewIntent(IntentKind kind)
{
    static std::atomic<int64_t> next{FirstChangeNumber()};
    return Intent{kind, next++};
}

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
    intent.kind = kind;
    return 1;
}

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
