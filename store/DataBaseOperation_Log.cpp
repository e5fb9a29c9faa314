// The system log (LogItemTable).
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"

namespace {

// Condition of each LogTypeClass, indexed by class; other classes add nothing.
const char* const kClassFilters[] = {
    "",
    " AND dwLogType >= 1 AND dwLogType < 49",
    " AND dwLogType >= 49 AND dwLogType < 81",
    " AND dwLogType >= 81 AND dwLogType < 113",
    " AND dwLogType >= 113 AND dwLogType < 145",
    " AND dwLogType >= 145 AND dwLogType < 177",
    " AND dwbError = 1",
    " AND dwLogType >= 177",
};

// ?3 appears only for a positive device id, so BindLogFilter must test the same condition. The
// numbers are fixed, which lets the page query use ?4 and ?5 whether or not ?3 is there.
std::string LogFilter(const _stLogQuery& query, int nDeviceID)
{
    std::string where = " WHERE createTimeNO >= ?1 AND createTimeNO <= ?2";
    if (nDeviceID > 0) where += " AND dwDeviceID = ?3";
    int cls = query.nLogTypeClass;
    // The class is checked against the table's bounds before it is used as an index. Class 2, for
    // example, limits the lines to types 49 to 80.
    if (cls >= 0 && cls < static_cast<int>(std::size(kClassFilters))) where += kClassFilters[cls];
    return where + " AND dwbDelete = 0";
}

void BindLogFilter(store::Stmt& stmt, const _stLogQuery& query, int nDeviceID)
{
    stmt.Bind(1, DayNO(query.stStart)).Bind(2, DayNO(query.stEnd));
    // Without a device the count statement has only two parameters, and SQLite would refuse a
    // third as out of range.
    if (nDeviceID > 0) stmt.Bind(3, nDeviceID);
}

const char kInsertLog[] = "INSERT INTO LogItemTable(dwDeviceID, stCreateTime, createTimeNO, dwLogType, szInfo, dwbError) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6)";

}  // namespace

// Only prepares the insert; no line is written, and a log table that cannot be opened is passed
// over.
void CDataBaseOperation::PrepareLogLine()
{
    Lock lock(m_lock);
    if (store::Db* db = Conn(TB_LOGITEM)) db->Prepare(kInsertLog);
}

int CDataBaseOperation::InsertLogItem(const _stLogItem& item, int nDeviceID, int bError)
{
    std::unique_lock<StoreMutex> lock(m_lock);
    store::Db* db = Conn(TB_LOGITEM);
    if (!db) return 2;
    // Synced after the mutex is released: a line never holds other operations behind its disk.
    return WriteSyncedUnlocked(TB_LOGITEM, lock, [&] {
        // The line is stamped with this clock reading, not with a time in `item`. Text and day
        // number come from the same reading, so they cannot fall on different days around
        // midnight.
        const store::LocalTime now = store::Now();
        store::Stmt stmt = db->Prepare(kInsertLog);
        stmt.Bind(1, nDeviceID)
            .Bind(2, store::LogTimeText(now))
            .Bind(3, DayNO(now.year, now.month, now.day))
            .Bind(4, item.dwLogType)
            .Bind(5, FieldText(item.szInfo, sizeof(item.szInfo)))
            .Bind(6, bError);
        return RunResult(stmt);
    });
}

// Uses the same filter as QueryLogItems, so the count fits the pages.
int CDataBaseOperation::QueryLogItemCount(const _stLogQuery& query, int nDeviceID, unsigned& count)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_LOGITEM);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("SELECT COUNT(*) FROM LogItemTable" + LogFilter(query, nDeviceID));
    BindLogFilter(stmt, query, nDeviceID);
    // COUNT(*) gives one row even when nothing matches, so no row here means a failed read.
    if (!stmt.Next()) return 2;
    count = static_cast<unsigned>(stmt.Int64(0));
    return 1;
}

// INDEXED BY binds the query to LogItemTable_Newest: if that index is missing SQLite refuses the
// statement instead of choosing another plan. The sink runs while the mutex is held.
int CDataBaseOperation::QueryLogItems(const _stLogQuery& query, const _stPageInfo& page, int nDeviceID,
                                      const LogRowSink& sink)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_LOGITEM);
    if (!db) return 2;
    // Walking the newest-first index costs at most one pass over it, however deep the page and however
    // many lines match; the day index would sort every matching line first (a second at 1 000 000).
    store::Stmt stmt = db->Prepare("SELECT dwID, stCreateTime, dwLogType, szInfo FROM LogItemTable "
                                   "INDEXED BY LogItemTable_Newest" +
                                   LogFilter(query, nDeviceID) + " ORDER BY dwID DESC LIMIT ?4 OFFSET ?5");
    BindLogFilter(stmt, query, nDeviceID);
    stmt.Bind(4, page.dwRowsPerPage).Bind(5, page.dwFirstRow);
    for (uint32_t index = page.dwFirstRow; stmt.Next(); ++index) {
        _stLogItem row {};
        row.dwID = static_cast<uint32_t>(stmt.Int64(0));
        store::ParseDateTime(stmt.Text(1), row.stCreateTime);
        row.dwLogType = static_cast<uint32_t>(stmt.Int64(2));
        CopyToField(row.szInfo, sizeof(row.szInfo), stmt.Text(3), true);
        // The slot follows the row's place in the whole result: a page starting at row 20 begins
        // at slot 4, and after slot 15 comes slot 0.
        if (sink) sink(index % 16, row);
    }
    // Rows may already have reached the sink when the read fails, so on 2 the caller holds an
    // incomplete page.
    return stmt.Failed() ? 2 : 1;
}
