#include "attendance/db/AttPassPunch.h"

#include <sqlite3.h>

#include <string>

#include "attendance/db/VXAttendanceDB.h"
#include "store/DataBaseOperation.h"

bool CAttPassPunch::OnPassStored(const _stRecordItem& record, int, int saveResult)
{
    if (saveResult == 0) return true;  // no known person: no punch
    _stAttPunch punch;
    punch.USERID = std::to_string(record.stPersonItem.dwCustomizeID);
    punch.TIME = store::DateTimeText(record.stCreateTime);
    return CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(punch) == SQLITE_OK;
}
