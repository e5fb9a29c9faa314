// Operations on SnapItemTable: the face snapshots terminals report.
#include <cstring>

#include "store/DataBaseOperation.h"
#include "store/StoreRows.h"

// Stores a face snapshot as one row and turns selected rows back into snapshots for a sink. The
// temperature travels in the dwChn column both ways, while the two flags derived from it are
// written but not read back. The insert takes the lock before it asks for the connection, and
// returns 2 when there is none.
int CDataBaseOperation::InsertSnapItem(const _stSnapItem& snap, int deviceId, const char* picRef,
                                       const store::EventKey* key)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_SNAPITEM);
    if (!db) return 2;
    int abnormal = 0, fahrenheit = 0;
    TemperatureFlags(snap.dwTemperature, abnormal, fahrenheit);
    store::Stmt st = db->Prepare(
        "INSERT INTO SnapItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageType, dwImageSize, FacePictureType, "
        "szPicPath, dwChn, dwbAbnormal, dwbFahrenheit, szRes1) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    st.Bind(1, deviceId);
    st.Bind(2, store::DateTimeText(snap.stCreateTime));
    st.Bind(3, store::SecondNO(snap.stCreateTime));
    st.Bind(4, snap.dwImageType);
    st.Bind(5, static_cast<int>(snap.dwImageSize));
    st.Bind(6, snap.FacePictureType);
    st.Bind(7, picRef ? picRef : "");
    st.Bind(8, snap.dwTemperature);
    st.Bind(9, abnormal);
    st.Bind(10, fahrenheit);
    store::BindKey(st, 11, key);
    return RunResult(st);
}

// ParseSnapItemRow reads by position, so this order fixes its indexes 0 to 6; a column added in
// the middle would shift the ones after it.
const char* const CDataBaseOperation::kSnapColumns =
    "dwID, stCreateTime, dwImageType, FacePictureType, dwChn, szPicPath, dwDeviceID";

void CDataBaseOperation::ParseSnapItemRow(store::Stmt& row, unsigned slot, const SnapRowSink& sink)
{
    _stSnapItem snap;
    // The image size is not among the selected columns, so the sink sees it as 0.
    std::memset(&snap, 0, sizeof snap);
    snap.dwID = static_cast<uint32_t>(row.Int64(0));
    store::ParseDateTime(row.Text(1), snap.stCreateTime);
    snap.dwImageType = row.Int(2);
    snap.FacePictureType = static_cast<uint32_t>(row.Int64(3));
    snap.dwTemperature = row.Int(4);
    char picRef[32] = {};
    CopyToField(picRef, sizeof picRef, row.Text(5), true);
    if (sink) sink(slot, snap, picRef, row.Int(6));
}
