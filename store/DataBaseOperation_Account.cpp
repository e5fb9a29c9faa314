// Operator accounts (AccountInfoTable). The szPassword column holds a salted hash (store/Password.h);
// rows handed out never carry it.
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"
#include "store/Password.h"

namespace {

// Longest keyword of an account search, in UTF-8 bytes.
constexpr size_t kKeywordBytes = 31;

// The WHERE clause of an account search kind; nullptr for a kind that selects nothing.
const char* AccountFilter(int kind)
{
    // Kind 0 uses no parameter, while kinds 1 and 2 expect a LIKE pattern in ?1, and BindKeyword
    // has to agree with that. The clause is appended to a SELECT, so a caller that adds text after
    // it numbers its own parameters from ?2.
    switch (kind) {
    case 0: return " WHERE dwbDelete = 0";
    case 1: return " WHERE szName LIKE ?1 ESCAPE '\\' AND dwbDelete = 0";
    case 2: return " WHERE szAccount LIKE ?1 ESCAPE '\\' AND dwbDelete = 0";
    default: return nullptr;
    }
}

// Fills ?1 of the clause that AccountFilter gave for the same kind; call it with a kind that has a
// clause.
void BindKeyword(store::Stmt& stmt, int kind, const char* keyword)
{
    // The count query of kind 0 has no parameter at all, so a bind to index 1 would be out of
    // range.
    if (kind == 0) return;
    std::string_view text(keyword ? keyword : "");
    // The keyword is cut before the pattern is built, so the limit counts the typed bytes and not
    // what LikeContains adds: 40 ASCII letters are searched by their first 31.
    stmt.Bind(1, store::LikeContains(text.substr(0, Utf8PrefixLength(text, kKeywordBytes))));
}

}  // namespace

// Answers 1 or 0 rather than the 1 and 2 of the other methods. A store that is not open and a
// failed query also give 0, so 0 does not prove that the name is free; InsertAccountInfo makes its
// own test.
int CDataBaseOperation::IsAccountExist(const char* account)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return 0;
    store::Stmt stmt = db->Prepare("SELECT 1 FROM AccountInfoTable WHERE szAccount = ?1 AND dwbDelete = 0 LIMIT 1");
    stmt.Bind(1, account);
    return stmt.Next() ? 1 : 0;
}

int CDataBaseOperation::InsertAccountInfo(const _stAccountInfo& account)
{
    // The hash takes a noticeable time: it is made before the store's lock is taken.
    std::string hash = store::HashPassword(FieldText(account.szPassword, sizeof(account.szPassword)));
    // No hash could be made, so nothing is inserted.
    if (hash.empty()) return 2;
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return 2;
    // One statement tests and inserts, so two saves of one account never both add a live row.
    store::Stmt stmt = db->Prepare(
        "INSERT INTO AccountInfoTable(szAccount, szName, szPassword, dwRoleType, szPhone) "
        "SELECT ?1, ?2, ?3, ?4, ?5 "
        "WHERE NOT EXISTS (SELECT 1 FROM AccountInfoTable WHERE szAccount = ?1 AND dwbDelete = 0)");
    stmt.Bind(1, FieldText(account.szAccount, sizeof(account.szAccount)))
        .Bind(2, FieldText(account.szName, sizeof(account.szName)))
        .Bind(3, hash)
        .Bind(4, account.dwRoleType)
        .Bind(5, FieldText(account.szPhone, sizeof(account.szPhone)));
    // An INSERT whose SELECT yields no row still succeeds, so success alone does not say that the
    // account was added. The change count does: 1 for a new row, 0 when the name was taken. It is
    // read under the same lock, before another statement on this connection can replace it.
    if (RunResult(stmt) != 1) return 2;
    return db->Changes() == 1 ? 1 : 2;  // 2: a live account has that name
}

// Finds the row by szAccount, so this method cannot rename an account; WriteAccountInfo, which
// goes by row id, can.
int CDataBaseOperation::UpdateAccountInfo(const _stAccountInfo& account)
{
    std::string plain = FieldText(account.szPassword, sizeof(account.szPassword));
    std::string hash;
    if (!plain.empty()) {  // an empty password leaves the stored one
        hash = store::HashPassword(plain);
        if (hash.empty()) return 2;
    }
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return 2;
    // Both texts number their parameters alike, and the one without a password just leaves out ?2.
    // The binds below therefore differ only in the hash.
    store::Stmt stmt = db->Prepare(
        plain.empty()
            ? "UPDATE AccountInfoTable SET szName = ?1, dwRoleType = ?3, szPhone = ?4 WHERE szAccount = ?5 AND dwbDelete = 0"
            : "UPDATE AccountInfoTable SET szName = ?1, szPassword = ?2, dwRoleType = ?3, szPhone = ?4 "
              "WHERE szAccount = ?5 AND dwbDelete = 0");
    stmt.Bind(1, FieldText(account.szName, sizeof(account.szName)));
    if (!plain.empty()) stmt.Bind(2, hash);
    stmt.Bind(3, account.dwRoleType)
        .Bind(4, FieldText(account.szPhone, sizeof(account.szPhone)))
        .Bind(5, FieldText(account.szAccount, sizeof(account.szAccount)));
    return RunResult(stmt);
}

namespace {

// A live account by its row id.
store::RecordKey AccountKey(uint32_t id)
{
    // Reading and writing share this key, so an account marked deleted after it was shown is no
    // longer matched by the write.
    return {"AccountInfoTable", "dwID = ?1 AND dwbDelete = 0", {store::Int(id)}};
}

// The columns an account's editor writes (its password aside).
store::Columns AccountColumns(const _stAccountInfo& a)
{
    // WriteAccountInfo calls this for the shown and the edited account, which gives two lists with
    // the same columns in the same order. A column added here also has to be read in
    // ReadAccountInfo, or the shown value will not be the stored one.
    return {{"szAccount", FieldText(a.szAccount, sizeof a.szAccount)},
            {"szName", FieldText(a.szName, sizeof a.szName)},
            {"dwRoleType", store::Int(a.dwRoleType)},
            {"szPhone", FieldText(a.szPhone, sizeof a.szPhone)}};
}

}  // namespace

store::AsReadAnswer CDataBaseOperation::ReadAccountInfo(uint32_t id, _stAccountInfo& account, std::string& stamp)
{
    Lock lock(m_lock);
    // Both outputs are emptied first, so a failure leaves no values of an earlier account. The
    // password is not selected below and stays empty, which WriteAccountInfo takes as no new
    // password.
    account = _stAccountInfo{};
    stamp.clear();
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return store::AsReadAnswer::Failed(SQLITE_CANTOPEN);
    return store::ReadAsRead(db->Handle(), AccountKey(id), stamp, [&] {
        store::Stmt q = db->Prepare("SELECT dwID, szAccount, szName, dwRoleType, szPhone FROM AccountInfoTable "
                                    "WHERE dwID = ?1 AND dwbDelete = 0");
        q.Bind(1, id);
        // Next() is false both for an error and for no row; the two are told apart here, and a
        // missing account becomes SQLITE_NOTFOUND.
        if (!q.Next()) return q.Failed() ? q.Code() : SQLITE_NOTFOUND;
        account.dwID = static_cast<uint32_t>(q.Int64(0));
        CopyToField(account.szAccount, sizeof account.szAccount, q.Text(1), true);
        CopyToField(account.szName, sizeof account.szName, q.Text(2), true);
        account.dwRoleType = q.Int(3);
        CopyToField(account.szPhone, sizeof account.szPhone, q.Text(4), true);
        return SQLITE_OK;
    });
}

store::AsReadAnswer CDataBaseOperation::WriteAccountInfo(const _stAccountInfo& edited, const _stAccountInfo& shown,
                                                         const std::string& asRead)
{
    store::Columns before = AccountColumns(shown), after = AccountColumns(edited);
    // A new password is written as its hash; none typed keeps the stored one.
    if (const std::string plain = FieldText(edited.szPassword, sizeof edited.szPassword); !plain.empty()) {
        std::string hash = store::HashPassword(plain);
        if (hash.empty()) return store::AsReadAnswer::Failed(SQLITE_ERROR);
        // The stored hash is never handed out, so there is no shown value to give. The empty entry
        // keeps both lists in step, column by column.
        before.push_back({"szPassword", {}});
        after.push_back({"szPassword", std::move(hash)});
    }
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return store::AsReadAnswer::Failed(SQLITE_CANTOPEN);
    // The row is chosen by the id of the shown account; an id in the edited one has no effect.
    return store::WriteAsRead(db->Handle(), AccountKey(shown.dwID), asRead, before, after);
}

// Marks the rows instead of removing them. Because the tests for an existing account look at live
// rows only, the name of a deleted account can be used again.
int CDataBaseOperation::DeleteAccountInfos(const std::vector<unsigned>& ids)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db || ids.empty()) return 2;
    store::Stmt stmt =
        db->Prepare("UPDATE AccountInfoTable SET dwbDelete = 1 WHERE dwID IN (SELECT value FROM json_each(?1))");
    // The whole list travels as one JSON parameter, so the statement text stays the same for any
    // number of ids.
    stmt.Bind(1, store::JsonIdList(ids));
    return RunResult(stmt);
}

int CDataBaseOperation::QueryAccountInfoCount(const char* keyword, int kind, unsigned& count)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return 2;
    const char* filter = AccountFilter(kind);
    // An unknown kind is no error: it counts zero accounts, just as QueryAccountInfos hands out no
    // rows for it.
    if (!filter) {
        count = 0;
        return 1;
    }
    store::Stmt stmt = db->Prepare(std::string("SELECT COUNT(*) FROM AccountInfoTable") + filter);
    BindKeyword(stmt, kind, keyword);
    // COUNT(*) yields one row even for an empty table, so no row here means a failure, and count
    // keeps its old value.
    if (!stmt.Next()) return 2;
    count = static_cast<unsigned>(stmt.Int64(0));
    return 1;
}

// Calls the sink for each row while the lock is held and the statement is open, so a slow sink
// holds up other users of the store. Rows may already have been handed out when 2 is returned.
int CDataBaseOperation::QueryAccountInfos(const char* keyword, int kind, unsigned first, unsigned perPage,
                                          const AccountRowSink& sink)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_ACCOUNTINFO);
    if (!db) return 2;
    const char* filter = AccountFilter(kind);
    // A page size of zero has to stop here, since the row position below is taken modulo perPage.
    if (!filter || perPage == 0) return 1;
    store::Stmt stmt = db->Prepare(std::string("SELECT dwID, szAccount, szName, dwRoleType, szPhone FROM AccountInfoTable") +
                                   filter + " ORDER BY dwID LIMIT ?2 OFFSET ?3");
    BindKeyword(stmt, kind, keyword);
    stmt.Bind(2, static_cast<uint32_t>(perPage)).Bind(3, static_cast<uint32_t>(first));
    for (unsigned index = first; stmt.Next(); ++index) {
        _stAccountInfo row {};
        row.dwID = static_cast<uint32_t>(stmt.Int64(0));
        CopyToField(row.szAccount, sizeof(row.szAccount), stmt.Text(1), true);
        CopyToField(row.szName, sizeof(row.szName), stmt.Text(2), true);
        row.dwRoleType = stmt.Int(3);
        CopyToField(row.szPhone, sizeof(row.szPhone), stmt.Text(4), true);
        // The sink gets the position within the page: with first 20 and perPage 10, rows 20 to 29
        // arrive as 0 to 9. This holds when first is a multiple of perPage; from 25 the positions
        // would run 5 to 9, then 0 to 4.
        if (sink) sink(index % perPage, row);
    }
    return stmt.Failed() ? 2 : 1;
}

// Takes no lock itself; CheckAccountLogon calls it with the lock held. If two logons replace the
// same old password, the second no longer matches ?3 and changes nothing.
int CDataBaseOperation::StorePasswordHash(store::Db& db, int64_t rowId, const std::string& stored, const std::string& hash)
{
    // Only while the row still holds what was checked (a save in between wins).
    store::Stmt stmt = db.Prepare("UPDATE AccountInfoTable SET szPassword = ?1 WHERE dwID = ?2 AND szPassword = ?3");
    stmt.Bind(1, hash).Bind(2, rowId).Bind(3, stored);
    return RunResult(stmt);
}

// The result says whether the check could be made, and match says how it ended: an unknown account
// and a wrong password both return 1 with match 0.
int CDataBaseOperation::CheckAccountLogon(const _stAccountInfo& entered, int& match)
{
    match = 0;
    int64_t rowId = 0;
    std::string stored;
    {
        // This block ends the lock and the statement together, so the id and the stored text are
        // copied out for use after it.
        Lock lock(m_lock);
        store::Db* db = Conn(TB_ACCOUNTINFO);
        if (!db) return 2;
        store::Stmt stmt = db->Prepare(
            "SELECT dwID, szPassword FROM AccountInfoTable WHERE szAccount = ?1 AND dwbDelete = 0 ORDER BY dwID DESC LIMIT 1");
        stmt.Bind(1, FieldText(entered.szAccount, sizeof(entered.szAccount)));
        if (!stmt.Next()) return stmt.Failed() ? 2 : 1;
        rowId = stmt.Int64(0);
        stored = stmt.Text(1);
    }
    // The hash is recomputed without the store's lock held.
    std::string plain = FieldText(entered.szPassword, sizeof(entered.szPassword));
    if (!store::VerifyPassword(plain, stored)) return 1;
    match = 1;
    // A password still kept as itself (older store) is replaced by its hash now that it is known right.
    if (store::IsPasswordHash(stored)) return 1;
    std::string hash = store::HashPassword(plain);
    // The logon has already succeeded, so a failure to make or store the hash does not change the
    // answer; the next logon tries again.
    if (hash.empty()) return 1;
    Lock lock(m_lock);
    // The connection is fetched anew, as the lock was released in between.
    if (store::Db* db = Conn(TB_ACCOUNTINFO)) StorePasswordHash(*db, rowId, stored, hash);
    return 1;
}
