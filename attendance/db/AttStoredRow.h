#pragma once
// The attendance records an editor edits (holidays, time periods, schedules, leave, overtime, the
// departments' default schedules, the rules), read and written as read through store/AsRead.h: a
// record is found by its UID (or its row and UID), its stamp read with it in one snapshot, and its
// edit writes only the columns the operator changed, while it is stored as it was read.
#include <functional>
#include <string>
#include <string_view>

#include "attendance/db/AttRecords.h"
#include "attendance/db/AttSql.h"
#include "store/AsRead.h"

namespace att {

// The record of `table` with that UID.
inline store::RecordKey UidKey(const char* table, const std::string& uid)
{
    return {table, "UID = ?1", {uid}};
}

// The leave or overtime record at its row under its UID (a UID of NULL too).
inline store::RecordKey RecordAtKey(const char* table, const AttRecordAt& at)
{
    return {table, "rowid = ?1 AND UID IS ?2", {at.rowid, at.uid ? store::Value(*at.uid) : store::Value()}};
}

// write() (store::WriteAsRead of a person's record) for the person with that UID, in the same
// transaction (att::WriteForUser): a person no longer stored is refused, kFailed with kUserGone, and
// nothing is written; else what write() answered.
inline store::AsReadAnswer WriteForUserAsRead(sqlite3* db, std::string_view userUid,
                                              const std::function<store::AsReadAnswer()>& write)
{
    store::AsReadAnswer answer = store::AsReadAnswer::Failed(SQLITE_ERROR);
    const int rc = WriteForUser(db, userUid, [&] {
        answer = write();
        return answer.Ok() ? SQLITE_OK : answer.kind == store::AsReadAnswer::kFailed ? answer.code : SQLITE_DONE;
    });
    if (rc == kUserGone) return store::AsReadAnswer::Failed(kUserGone);
    return rc == SQLITE_OK || !answer.Ok() ? answer : store::AsReadAnswer::Failed(rc);
}

// Reads the record `key` finds with `fill` (a row of `SELECT * FROM table`) and its stamp.
template <class Row, class Fill>
store::AsReadAnswer ReadStoredRow(sqlite3* db, const store::RecordKey& key, Fill fill, Row& out, std::string& stamp)
{
    return store::ReadAsRead(db, key, stamp, [&] {
        Stmt q(db, "SELECT * FROM " + key.table + " WHERE " + key.where + " ORDER BY rowid DESC LIMIT 1");
        for (size_t i = 0; i < key.values.size(); ++i)
            if (const auto* s = std::get_if<std::string>(&key.values[i])) q.Bind(static_cast<int>(i) + 1, std::string_view(*s));
            else if (const auto* n = std::get_if<int64_t>(&key.values[i])) q.Bind(static_cast<int>(i) + 1, *n);
        if (!q.Next()) return q.Failed() ? q.Code() : SQLITE_NOTFOUND;
        out = Row{};
        fill(q, out);
        return SQLITE_OK;
    });
}

}  // namespace att
