#pragma once
// CAttOvertimeMng: the path through which the overtime page deletes overtime records
// (tb_USER_OVERTIME). The page reads its search's records itself, a window of them at a time
// (MakeAttOvertimeRows): the manager keeps none. New overtime is inserted, and its editor reads and
// writes a record as it was read, through CVXAttendanceDB directly.
//
// Threads: any thread may call (each call runs on the calling thread's own connection).
#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttChange.h"

class CAttOvertimeMng {
public:
    static CAttOvertimeMng* GetInstance();
    static void DestroyInstance() {}

    // 0 when written; else what UpdateUserOvertime answered (the number of overlapping records, or
    // the SQLite code, SQLITE_NOTFOUND when the record is not stored; overlaps tells which).
    int UpdateOvertime(const _stAttUserOvertime& overtime, int* overlaps = nullptr);
    // Deletes the record with that UID; NoSuchRow when there was none.
    AttChange DeleteOvertimeByUid(const char* uid);
    // Deletes the record at that row under that UID (NULL included); NoSuchRow when there was none.
    AttChange DeleteOvertime(const AttRecordAt& at);

private:
    CAttOvertimeMng() = default;
    ~CAttOvertimeMng() = default;
    CAttOvertimeMng(const CAttOvertimeMng&) = delete;
    CAttOvertimeMng& operator=(const CAttOvertimeMng&) = delete;
};
