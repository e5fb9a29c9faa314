#pragma once
// CAttSupplementNewMng: the replenishment types and the replenishments (hand-entered punches with
// their tb_CHECKEXACT rows) of the last search, for the replenishment page and its dialogs. Each row
// a search finds is posted to the registered windows as WM_ATT_SUPPLEMENT_ROW (wParam: the message's
// own copy of the _stAttCheckExactView, lParam 0), in the order of the results, so the page's row n
// is result n. New replenishments are inserted through CVXAttendanceDB directly (punch and
// replenishment row together).
//
// Threads: any thread may call (the terminal link may be the first to reach the manager); the lists
// are guarded, and no lock is held across a database call or a post.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttPost.h"

class CAttSupplementNewMng {
public:
    // The first call loads the types.
    static CAttSupplementNewMng* GetInstance();
    static void DestroyInstance() {}

    // Reads the types again, in id order. The SQLite code (the list is empty after a failure).
    int LoadSupplementTypes();
    bool GetSupplementTypes(std::vector<_stAttCheckExactType>& out) const;

    // The replenishments of the persons (UIDs) whose punch times lie between the two date-times, by
    // USERID text, then time. The SQLite code, with the rows that arrived before a failure kept.
    int SearchSupplements(const std::vector<std::string>& userUids, const char* start, const char* end,
                          AttCancel* cancel = nullptr);
    // Every user of the department cache, in one query.
    int SearchEverybodysSupplements(const char* start, const char* end, AttCancel* cancel = nullptr);
    bool GetSupplements(std::vector<_stAttCheckExactView>& out) const;
    bool GetSupplement(int index, _stAttCheckExactView& out) const;

    // Removes the replenishment and its punch. False for a position outside the results (no
    // statement runs), when the database refuses, or when the punch number no longer names this
    // replenishment (the records were cleared since the search); the results then stay as they were.
    bool DeleteSupplement(int index);
    // The same for the result with that punch id.
    bool DeleteSupplementByLogId(int accLogId);

    void RegisterWindow(QObject* window) { m_windows.Add(window); }

    // Row callback of a search: appended to the results and posted.
    void OnSupplementRow(const _stAttCheckExactView& row);

private:
    CAttSupplementNewMng();
    ~CAttSupplementNewMng() = default;
    CAttSupplementNewMng(const CAttSupplementNewMng&) = delete;
    CAttSupplementNewMng& operator=(const CAttSupplementNewMng&) = delete;

    AttCachedList<_stAttCheckExactType> m_types;
    AttCachedList<_stAttCheckExactView> m_results;
    AttWindowList m_windows;
};
