// Known terminals (DeviceInfoTable). The terminal's user name and password are kept because the
// platform logs on with them; they never go to the log.
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"

// Appends the live terminals in row order to what devices already holds; a caller that wants only
// these passes an empty vector.
int CDataBaseOperation::QueryDeviceInfos(std::vector<_stDeviceInfo>& devices)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_DEVICEINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare(
        "SELECT szDeviceName, szIPAddr, dwPort, szUserName, szPassword, dwDeviceID, nType, nDatabaseType, nAccessType "
        "FROM DeviceInfoTable WHERE dwbDelete = 0 ORDER BY dwID");
    std::vector<_stDeviceInfo> rows;
    while (stmt.Next()) {
        _stDeviceInfo d {};
        CopyToField(d.szDeviceName, sizeof(d.szDeviceName), stmt.Text(0), true);
        CopyToField(d.szIPAddr, sizeof(d.szIPAddr), stmt.Text(1), true);
        // Read as 64 bits, so an unsigned value above 2147483647 survives the conversion.
        d.dwPort = static_cast<uint32_t>(stmt.Int64(2));
        CopyToField(d.szUserName, sizeof(d.szUserName), stmt.Text(3), true);
        CopyToField(d.szPassword, sizeof(d.szPassword), stmt.Text(4), true);
        d.dwDeviceID = stmt.Int(5);
        d.nType = static_cast<uint8_t>(stmt.Int(6));
        d.nDatabaseType = static_cast<uint8_t>(stmt.Int(7));
        d.nAccessType = stmt.Int(8);
        rows.push_back(d);
    }
    // Next() also ends the loop on an error. The rows are kept aside until this test, so a failed
    // read adds no partial list.
    if (stmt.Failed()) return 2;
    devices.insert(devices.end(), rows.begin(), rows.end());
    return 1;
}

// The number of the terminal seen next: one above every row's (dwRes1 holds the order of being seen).
#define NEXT_SEEN "(SELECT IFNULL(MAX(dwRes1), 0) + 1 FROM DeviceInfoTable)"

// Updates the terminal with this dwDeviceID or inserts it. The lookup and the write share one hold
// of the lock, so another call cannot add the same terminal between them. For a known terminal,
// the caller's nAccessType is overwritten with the stored one.
int CDataBaseOperation::SaveDeviceInfo(_stDeviceInfo& device)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_DEVICEINFO);
    if (!db) return 2;
    store::Stmt find = db->Prepare(
        "SELECT nAccessType FROM DeviceInfoTable WHERE dwDeviceID = ?1 AND dwbDelete = 0 ORDER BY dwID LIMIT 1");
    find.Bind(1, device.dwDeviceID);
    bool exists = find.Next();
    if (find.Failed()) return 2;
    if (exists) device.nAccessType = find.Int(0);  // the access type is changed only by UpdateDeviceAccessType
    // Ends the lookup before the table is written; its column has to be read before this.
    find = store::Stmt();

    // Both texts use the same parameter numbers, with the terminal's id as ?6, so one chain of
    // binds serves either. The saved terminal also becomes the last seen: with 4 and 7 in dwRes1
    // it gets 8, and in an empty table 1.
    store::Stmt stmt = db->Prepare(
        exists ? "UPDATE DeviceInfoTable SET szDeviceName = ?1, szIPAddr = ?2, dwPort = ?3, szUserName = ?4, "
                 "szPassword = ?5, nType = ?7, nDatabaseType = ?8, nAccessType = ?9, dwRes1 = " NEXT_SEEN
                 " WHERE dwDeviceID = ?6"
               : "INSERT INTO DeviceInfoTable(szDeviceName, szIPAddr, dwPort, szUserName, szPassword, dwDeviceID, "
                 "nType, nDatabaseType, nAccessType, dwRes1) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, " NEXT_SEEN ")");
    stmt.Bind(1, FieldText(device.szDeviceName, sizeof(device.szDeviceName)))
        .Bind(2, FieldText(device.szIPAddr, sizeof(device.szIPAddr)))
        .Bind(3, device.dwPort)
        .Bind(4, FieldText(device.szUserName, sizeof(device.szUserName)))
        .Bind(5, FieldText(device.szPassword, sizeof(device.szPassword)))
        .Bind(6, device.dwDeviceID)
        .Bind(7, static_cast<int>(device.nType))
        .Bind(8, static_cast<int>(device.nDatabaseType))
        .Bind(9, device.nAccessType);
    return RunResult(stmt);
}

// Only dwDeviceID is taken from the given entries; their own nAccessType is neither read nor
// updated. An empty list answers 2.
int CDataBaseOperation::UpdateDeviceAccessType(const std::vector<_stDeviceInfo>& devices, int accessType)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_DEVICEINFO);
    if (!db || devices.empty()) return 2;
    std::vector<int> ids;
    for (const auto& d : devices) ids.push_back(d.dwDeviceID);
    store::Stmt stmt = db->Prepare(
        "UPDATE DeviceInfoTable SET nAccessType = ?1 WHERE dwDeviceID IN (SELECT value FROM json_each(?2))");
    stmt.Bind(1, accessType).Bind(2, store::JsonIdList(ids));
    return RunResult(stmt);
}

// The statement must take the terminal's id as ?1 and no other parameter.
int CDataBaseOperation::ChangeDeviceRows(const char* sql, int deviceId)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_DEVICEINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare(sql);
    stmt.Bind(1, deviceId);
    return RunResult(stmt);
}

// Moves the terminal to the end of the order that QueryDeviceIdsBySeen returns. The number grows
// even if it was already last, for instance from 7 to 8.
int CDataBaseOperation::MarkDeviceSeen(int deviceId)
{
    return ChangeDeviceRows("UPDATE DeviceInfoTable SET dwRes1 = " NEXT_SEEN " WHERE dwDeviceID = ?1", deviceId);
}

// Lists the terminal seen longest ago first. One without a number counts as 0 and so comes before
// those with one, and equal numbers fall back to row order.
int CDataBaseOperation::QueryDeviceIdsBySeen(std::vector<int>& ids)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_DEVICEINFO);
    if (!db) return 2;
    store::Stmt stmt =
        db->Prepare("SELECT dwDeviceID FROM DeviceInfoTable WHERE dwbDelete = 0 ORDER BY IFNULL(dwRes1, 0), dwID");
    std::vector<int> rows;
    while (stmt.Next()) rows.push_back(stmt.Int(0));
    if (stmt.Failed()) return 2;
    // Replaces the caller's list, unlike QueryDeviceInfos, and only after a complete read.
    ids = std::move(rows);
    return 1;
}

// Removes the row itself, where accounts are only marked. The stored access type goes with it, so
// a later SaveDeviceInfo inserts the terminal with the caller's nAccessType.
int CDataBaseOperation::DeleteDeviceInfo(int deviceId)
{
    return ChangeDeviceRows("DELETE FROM DeviceInfoTable WHERE dwDeviceID = ?1", deviceId);
}

#undef NEXT_SEEN
