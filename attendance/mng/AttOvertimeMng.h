#pragma once
// CAttOvertimeMng: the overtime records (tb_USER_OVERTIME) of the last search, and the path through
// which the overtime page changes and deletes them. Each row a search finds is posted to the
// registered windows as WM_ATT_OVERTIME_ROW (wParam: the message's own copy of the
// _stAttUserOvertime, lParam 0). New overtime is inserted through CVXAttendanceDB directly; the
// list does not change until the next search.
//
// A search stops nothing but itself: it has its own cancel token (never the report computation's).
// Threads: any thread may call; the list is guarded, and no lock is held across a database call or
// a post.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"
#include "attendance/mng/AttPost.h"

class CAttOvertimeMng {
public:
    static CAttOvertimeMng* GetInstance();
    static void DestroyInstance() {}

    void RegisterWindow(QObject* window) { m_windows.Add(window); }

    // The records of every person (UIDs, in this order) with ENDTIME at or after startDate 00:00:00
    // and STARTTIME at or before endDate 23:59:59, each person's by record UID. Returns 0.
    int SearchOvertimes(const char* startDate, const char* endDate, std::vector<std::string> userUids,
                        AttCancel* cancel = nullptr);
    // Every user of the department cache, in its order, in one query.
    int SearchEverybodysOvertimes(const char* startDate, const char* endDate, AttCancel* cancel = nullptr);
    bool GetOvertimes(std::vector<_stAttUserOvertime>& out) const;
    bool GetOvertime(int index, _stAttUserOvertime& out) const;
    bool FindOvertime(const char* uid, _stAttUserOvertime& out) const;

    // 0 and the cached record (same UID, if any) replaced; else what UpdateUserOvertime answered
    // (the number of overlapping records, or the SQLite code; overlaps tells which) with the list
    // unchanged.
    int UpdateOvertime(const _stAttUserOvertime& overtime, int* overlaps = nullptr);
    // -1 for a position outside the list (no statement runs), else the SQLite code.
    int DeleteOvertime(unsigned index);
    AttChange DeleteOvertimeByUid(const char* uid);

    // Row callback of a search: appended and posted.
    void OnOvertimeRow(const _stAttUserOvertime& row);

private:
    CAttOvertimeMng() = default;
    ~CAttOvertimeMng() = default;
    CAttOvertimeMng(const CAttOvertimeMng&) = delete;
    CAttOvertimeMng& operator=(const CAttOvertimeMng&) = delete;

    AttCachedList<_stAttUserOvertime> m_records;
    AttWindowList m_windows;
};
