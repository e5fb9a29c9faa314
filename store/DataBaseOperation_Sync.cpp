// Record-synchronisation watermarks (SynchronousTable) and failed terminal operations
// (OperationErrorInfoTable).
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"

namespace {
// Keeps, per device, the time its record synchronisation starts from, and hands failed operations
// out for another try. A device without a live row gets one holding this constant, so a later
// UpdateSynchronousBeginTime has a row to change. Failed operations go round a loop:
// RetryOperationErrors passes open rows to a sink, and UpdateOperationErrorInfo closes a row or
// stores the code that decides whether the next pass selects it.
const char* const kFirstSyncTime = "2000-01-01 00:00:00";
}

int CDataBaseOperation::LoadSynchronousTimes(std::vector<_stDeviceInfo>& devices)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_SYNCHRONOUS);
    if (!db) return 2;
    // A failure part way returns 2 at once; devices handled before it keep the times already
    // copied into them.
    for (auto& device : devices) {
        store::Stmt read = db->Prepare(
            "SELECT szBeginTime FROM SynchronousTable WHERE dwDeviceID = ?1 AND dwbDelete = 0 ORDER BY dwID DESC LIMIT 1");
        read.Bind(1, device.dwDeviceID);
        if (read.Next()) {
            CopyToField(device.szBeginTime, sizeof(device.szBeginTime), read.Text(0), true);
            continue;
        }
        if (read.Failed()) return 2;
        // Gives the finished SELECT back to the statement cache before the table is written.
        read = store::Stmt();
        store::Stmt insert =
            db->Prepare("INSERT INTO SynchronousTable(dwDeviceID, dwbOnline, szBeginTime) VALUES(?1, 1, ?2)");
        insert.Bind(1, device.dwDeviceID).Bind(2, kFirstSyncTime);
        if (!insert.Run()) return 2;
        CopyToField(device.szBeginTime, sizeof(device.szBeginTime), kFirstSyncTime);
    }
    return 1;
}

int CDataBaseOperation::UpdateSynchronousBeginTime(const _stDateTime& time, int nDeviceID)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_SYNCHRONOUS);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("UPDATE SynchronousTable SET szBeginTime = ?1 WHERE dwDeviceID = ?2");
    stmt.Bind(1, store::DateTimeText(time)).Bind(2, nDeviceID);
    return RunResult(stmt);
}

int CDataBaseOperation::RetryOperationErrors(const OperationErrorSink& sink)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_OPERATIONERRORINFO);
    if (!db) return 2;
    // Results a resend cannot change: "No Face", "Person Max", "CustomerID Exist", "Face Exist",
    // "WGCardNo Exist", "ICCardNo Exist".
    store::Stmt stmt = db->Prepare(
        "SELECT dwID, dwOperationType, dwDeviceID, dwCustomerID, dwErrorRet FROM OperationErrorInfoTable "
        "WHERE dwbDelete = 0 AND dwErrorRet NOT IN (9, 12, 16, 33, 34, 35) ORDER BY dwID");
    // The rows are collected first, so that no SELECT is being stepped when the sink changes the
    // same table.
    std::vector<_stOperationErrorInfo> rows;
    while (stmt.Next()) {
        _stOperationErrorInfo r {};
        r.dwID = static_cast<uint32_t>(stmt.Int64(0));
        r.dwOperationType = stmt.Int(1);
        r.dwDeviceID = stmt.Int(2);
        r.dwCustomerID = static_cast<uint32_t>(stmt.Int64(3));
        r.dwErrorRet = stmt.Int(4);
        rows.push_back(r);
    }
    // Next answers false both at the end and on failure; without this check a broken read would
    // pass for a short list.
    if (stmt.Failed()) return 2;
    stmt = store::Stmt();
    // The sink may store its outcome (UpdateOperationErrorInfo) while the rows are handed out.
    for (const auto& r : rows)
        if (sink) sink(r);
    return 1;
}

int CDataBaseOperation::UpdateOperationErrorInfo(int operationType, int deviceId, int result, unsigned customerId)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_OPERATIONERRORINFO);
    if (!db) return 2;
    // Result 1 marks the row deleted, which ends its retries. Another result replaces the stored
    // code: 9 is in the NOT IN list above, so that row stays but is not handed out again.
    store::Stmt stmt = db->Prepare(
        result == 1 ? "UPDATE OperationErrorInfoTable SET dwbDelete = 1 WHERE dwOperationType = ?1 AND "
                      "dwCustomerID = ?2 AND dwDeviceID = ?3 AND dwbDelete = 0"
                    : "UPDATE OperationErrorInfoTable SET dwErrorRet = ?4 WHERE dwOperationType = ?1 AND "
                      "dwCustomerID = ?2 AND dwDeviceID = ?3 AND dwbDelete = 0");
    stmt.Bind(1, operationType).Bind(2, static_cast<uint32_t>(customerId)).Bind(3, deviceId);
    // Only the second SQL text has a ?4; binding it on the first would fail the statement with a
    // range error.
    if (result != 1) stmt.Bind(4, result);
    return RunResult(stmt);
}
