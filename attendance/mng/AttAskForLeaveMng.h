#pragma once
// CAttAskForLeaveMng: the leave classes, and the leave records (tb_USER_SPEDAY) of the last search,
// for the leave page, its editor and batch dialog and the report page's exception dialog. Each
// record a page search finds is posted to the registered windows as WM_ATT_LEAVE_ROW (wParam: the
// message's own copy of the _stAttUserSpeday, lParam 0), after the search's own handler returned.
// New leave records are inserted through CVXAttendanceDB directly, not through the manager.
//
// A search stops nothing but itself: it has its own cancel token (never the report computation's).
// Threads: any thread may call; the lists are guarded, and no lock is held across a database call
// or a post.
#include <string>
#include <vector>

#include "attendance/db/AttDate.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"
#include "attendance/mng/AttPost.h"

struct _stAttLeaveQuery {
    std::string startDate;  // "%04d-%02d-%02d"
    std::string endDate;
    bool bPage = true;      // fill the page results and post the rows; else fill the internal results
    std::vector<std::string> users;  // USERUIDs, searched in this order
    bool bEverybody = false;         // every user of the department cache instead, in its order, in one query
};

class CAttAskForLeaveMng {
public:
    // The first call loads the leave classes.
    static CAttAskForLeaveMng* GetInstance();
    static void DestroyInstance() {}

    // Reads the leave classes again, by class number (the UIDs are decimal numbers). The SQLite code.
    int LoadLeaveClasses();
    bool GetLeaveClasses(std::vector<_stAttLeaveClass>& out) const;
    // The class's position in the class list, -1 when none has that UID.
    int FindLeaveClass(const char* uid) const;
    // The class name as stored, "" for an unknown UID.
    std::string GetLeaveClassName(const char* uid) const;

    // The records of every person of the query that overlap startDate 00:00:00 .. endDate 23:59:59,
    // person by person in the query's order. Returns 0; a person whose query fails adds no rows.
    // cancel (optional, the caller's own) ends the search early.
    int SearchLeaves(const _stAttLeaveQuery& query, AttCancel* cancel = nullptr);
    bool GetLeaves(std::vector<_stAttUserSpeday>& out) const;
    bool GetLeave(int index, _stAttUserSpeday& out) const;
    bool FindLeave(const char* uid, _stAttUserSpeday& out) const;
    // The records of the last search made without the page flag.
    bool GetInternalLeaves(std::vector<_stAttUserSpeday>& out) const;

    // Writes the record; on success the page result with its UID (if any) becomes the record.
    int UpdateLeave(const _stAttUserSpeday& leave);
    // -1 for a position outside the page results (no statement runs), else the SQLite code.
    int DeleteLeave(int index);
    AttChange DeleteLeaveByUid(const char* uid);
    // The person's records overlapping start's date 00:00:00 .. end's date 23:59:59; on success
    // the page results are emptied. The SQLite code.
    int DeleteLeavesInRange(const char* userUid, AttTime start, AttTime end);
    // The same for every user of the department cache, in one statement.
    int DeleteEverybodysLeavesInRange(AttTime start, AttTime end);

    // The windows told of every page search row.
    void RegisterWindow(QObject* window) { m_windows.Add(window); }

    // Row callback of a search: the record joins the page results (posted) or the internal ones.
    void OnLeaveRow(const _stAttUserSpeday& row, bool page);

private:
    CAttAskForLeaveMng();
    ~CAttAskForLeaveMng() = default;
    CAttAskForLeaveMng(const CAttAskForLeaveMng&) = delete;
    CAttAskForLeaveMng& operator=(const CAttAskForLeaveMng&) = delete;
    // A delete's code; the page results emptied when it succeeded.
    int Deleted(int rc);

    AttCachedList<_stAttLeaveClass> m_classes;
    AttCachedList<_stAttUserSpeday> m_results;
    AttCachedList<_stAttUserSpeday> m_internal;
    AttWindowList m_windows;
};
