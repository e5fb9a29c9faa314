#pragma once
// A write that names its record as it was read: the stored record is looked at and written only while
// it is as the page read it, the look and the write in one immediate transaction, so that nobody's
// change made in between is written over unseen.
#include "attendance/db/AttSql.h"
#include "attendance/mng/AttChange.h"

namespace att {

// look() reads the stored record into the caller's copy: an SQLite code, SQLITE_NOTFOUND when none is
// stored. asRead() says whether that copy is as the page read it; write() writes (an SQLite code).
// kNoSuchRow or kChanged when nothing was written; kDbFailed with the code of a failed step.
template <class Look, class AsRead, class Write>
AttChange WriteIfAsRead(sqlite3* db, Look look, AsRead asRead, Write write)
{
    Transaction tx(db);
    int rc = tx.Ok() ? look() : tx.Code();
    if (rc == SQLITE_NOTFOUND) return AttChange::NoSuchRow();
    if (rc == SQLITE_OK && !asRead()) return AttChange::Changed();
    if (rc == SQLITE_OK && (rc = write()) == SQLITE_OK) rc = Commit(tx);
    return AttChange::FromCode(rc);
}

}  // namespace att
