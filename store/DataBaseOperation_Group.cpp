// Departments (GroupItemTable). Names are UTF-8 and compared byte for byte.
#include <cstdint>

#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/DataBaseOperation.h"

namespace {

// Reads and changes department rows under the store's mutex, answering 1 for done and 2 for
// failure; only the lookup by id also answers 0, for no such row. The queries share one leading
// column order, id, name and count, which the row decoder relies on. Adding, deleting, restoring
// and removing a department run in one transaction with the intent that records or cancels the
// work owed to the attendance database, so the two are committed together. The count is written
// apart from that, with no intent.
void DecodeGroup(const store::Stmt& s, _stGroupItem& g)
{
    g = {};
    g.dwID = static_cast<uint32_t>(s.Int64(0));
    CopyToField(g.szGroupInfo, sizeof(g.szGroupInfo), s.Text(1), true);
    g.dwCount = static_cast<uint32_t>(s.Int64(2));
}

}  // namespace

int CDataBaseOperation::QueryGroupItems(std::vector<_stGroupItem>& groups, bool deleted)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_GROUPITEM);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare(deleted ? "SELECT dwID, szGroupInfo, dwCount FROM GroupItemTable WHERE dwbDelete <> 0 ORDER BY dwID"
                                           : "SELECT dwID, szGroupInfo, dwCount FROM GroupItemTable WHERE dwbDelete = 0 ORDER BY dwID");
    // Rows are gathered aside first, so a read that fails midway leaves the caller's list as it
    // was; on success they are added behind what it already holds.
    std::vector<_stGroupItem> rows;
    while (stmt.Next()) {
        _stGroupItem g;
        DecodeGroup(stmt, g);
        rows.push_back(g);
    }
    if (stmt.Failed()) return 2;
    groups.insert(groups.end(), rows.begin(), rows.end());
    return 1;
}

int CDataBaseOperation::QueryGroupItemByName(const char* name, _stGroupItem& group, bool* failed)
{
    Lock lock(m_lock);
    // Set before anything can go wrong, because a missing name and a failed read both answer 2 and
    // only this flag tells them apart.
    if (failed) *failed = true;
    store::Db* db = Conn(TB_GROUPITEM);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare(
        "SELECT dwID, szGroupInfo, dwCount FROM GroupItemTable WHERE szGroupInfo = ?1 AND dwbDelete = 0 "
        "ORDER BY dwID LIMIT 1");
    stmt.Bind(1, name);
    if (!stmt.Next()) {
        if (failed) *failed = stmt.Failed();
        return 2;
    }
    if (failed) *failed = false;
    DecodeGroup(stmt, group);
    return 1;
}

int CDataBaseOperation::QueryGroupItemById(unsigned id, _stGroupItem& group, bool& live)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_GROUPITEM);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("SELECT dwID, szGroupInfo, dwCount, dwbDelete FROM GroupItemTable WHERE dwID = ?1");
    stmt.Bind(1, static_cast<uint32_t>(id));
    // Deleted rows are found too; `live` is written only when the answer is 1.
    if (!stmt.Next()) return stmt.Failed() ? 2 : 0;
    DecodeGroup(stmt, group);
    live = stmt.Int64(3) == 0;
    return 1;
}

// With the sequence at 7, the highest row at 5 and `above` at 9, the new id is 10; with `above` at
// 3 it is 8.
int CDataBaseOperation::InsertGroupItem(const char* name, unsigned above, unsigned& id, const Intent* intent)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_GROUPITEM);
    if (!db) return 2;
    store::Transaction tx(*db);
    if (!tx.Ok()) return 2;
    // The id and the row in one statement: past the table's sequence (every id it ever gave, rows
    // taken back included; a file made anew starts it again) and past `above`. The sequence follows
    // the id written.
    store::Stmt stmt = db->Prepare(
        "INSERT INTO GroupItemTable(dwID, szGroupInfo) SELECT n, ?1 FROM (SELECT MAX(?2, "
        "IFNULL((SELECT seq FROM sqlite_sequence WHERE name = 'GroupItemTable'), 0), "
        "IFNULL((SELECT MAX(dwID) FROM GroupItemTable), 0)) + 1 AS n) WHERE n <= ?3");
    stmt.Bind(1, name).Bind(2, static_cast<uint32_t>(above)).Bind(3, int64_t{INT32_MAX});
    if (!stmt.Run()) return 2;
    // When the next id would pass INT32_MAX the statement succeeds but inserts no row, so the
    // number of changes has to be checked.
    if (db->Changes() != 1) {
        plat::Log("database %s: no department id is left above %u", FileName(TB_GROUPITEM), above);
        return 2;
    }
    // Read before the intent is recorded, since that insert on the same connection would replace
    // the last row id.
    const unsigned given = static_cast<unsigned>(db->LastInsertRowId());
    stmt = store::Stmt();
    if (!RecordIntent(*db, intent, given) || !tx.Commit()) return 2;
    id = given;
    return 1;
}

// The statement given must take the id as ?1 and have no other parameter. `forget` chooses between
// cancelling the intent's rows and adding one; without an intent both steps succeed at once.
int CDataBaseOperation::ChangeGroupItem(const char* sql, unsigned id, const Intent* intent, bool forget)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_GROUPITEM);
    if (!db) return 2;
    store::Transaction tx(*db);
    if (!tx.Ok()) return 2;
    store::Stmt stmt = db->Prepare(sql);
    stmt.Bind(1, static_cast<uint32_t>(id));
    if (!stmt.Run()) return 2;
    stmt = store::Stmt();
    if (!(forget ? ForgetIntent(*db, intent) : RecordIntent(*db, intent, id))) return 2;
    return tx.Commit() ? 1 : 2;
}

int CDataBaseOperation::RemoveGroupItem(unsigned id, const Intent* intent)
{
    return ChangeGroupItem("DELETE FROM GroupItemTable WHERE dwID = ?1", id, intent, true);
}

int CDataBaseOperation::UpdateGroupItemCount(const _stGroupItem& group)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_GROUPITEM);
    if (!db) return 2;
    // The count is the home page's statistic, written after every pass: its commit is not synced
    // (the next synced commit or checkpoint of the file carries it), so it never holds the store's
    // mutex through a sync. The departments themselves stay synced.
    db->Exec("PRAGMA synchronous = NORMAL");
    store::Stmt stmt = db->Prepare("UPDATE GroupItemTable SET dwCount = ?1 WHERE dwID = ?2");
    stmt.Bind(1, group.dwCount).Bind(2, group.dwID);
    const int result = RunResult(stmt);
    stmt = store::Stmt();
    // Put back whatever the update answered, since the setting belongs to the connection and later
    // department changes go through it too.
    db->Exec("PRAGMA synchronous = FULL");
    return result;
}

int CDataBaseOperation::DeleteGroupItem(unsigned id, const Intent* intent)
{
    return ChangeGroupItem("UPDATE GroupItemTable SET dwbDelete = 1 WHERE dwID = ?1", id, intent);
}

// The rows to forget are found by change number, so this needs the same intent that was given to
// the deletion.
int CDataBaseOperation::RestoreGroupItem(unsigned id, const Intent* intent)
{
    return ChangeGroupItem("UPDATE GroupItemTable SET dwbDelete = 0 WHERE dwID = ?1", id, intent, true);
}
