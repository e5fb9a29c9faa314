#pragma once
// CAttAskForLeaveMng: the leave classes, and the changes the leave page, its editor and batch dialog
// and the report page's exception dialog make to the leave records (tb_USER_SPEDAY). The page reads
// its search's records itself, a window of them at a time (MakeAttLeaveRows): the manager keeps none.
// New leave records are inserted, and the editor reads and writes a record as it was read, through
// CVXAttendanceDB directly, not through the manager.
//
// Threads: any thread may call (each call runs on the calling thread's own connection); the classes
// are guarded, and no lock is held across a database call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attendance/db/AttDate.h"
#include "attendance/db/AttLists.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"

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
    // The class with that UID; false (out untouched) when none has it.
    bool GetLeaveClass(const char* uid, _stAttLeaveClass& out) const;
    // The class name as stored, "" for an unknown UID.
    std::string GetLeaveClassName(const char* uid) const;

    // Writes the record (found by its UID and person). The SQLite code: SQLITE_NOTFOUND when no such
    // record is stored.
    int UpdateLeave(const _stAttUserSpeday& leave);
    // Deletes the record with that UID; NoSuchRow when there was none.
    AttChange DeleteLeaveByUid(const char* uid);
    // Deletes the record at that row under that UID (NULL included); NoSuchRow when there was none.
    AttChange DeleteLeave(const AttRecordAt& at);

    // The batch delete: the records of the search's person (userUid, filed under a department or not)
    // or of every user of the department cache that overlap its range, read a group at a time by row.
    // The number of them; the SQLite code (SQLITE_ABORT at the program's stop).
    int CountLeavesToDelete(const AttRecordSearch& search, int& total);
    // A record to delete: its row and its own key (nullopt: a UID of NULL), since SQLite may give a
    // deleted row's rowid again.
    struct LeaveRowToDelete {
        int64_t row = 0;
        std::optional<std::string> uid;
    };
    // Up to n of their rows after row `after`, in order. The SQLite code.
    int LeaveRowsToDelete(const AttRecordSearch& search, int64_t after, int n, std::vector<LeaveRowToDelete>& rows);
    // Deletes the record of that row while it is still that record. The SQLite code: SQLITE_NOTFOUND
    // when the record was gone (its rowid then names no record, or another one, which stays).
    int DeleteLeaveRow(const LeaveRowToDelete& row);

private:
    CAttAskForLeaveMng();
    ~CAttAskForLeaveMng() = default;
    CAttAskForLeaveMng(const CAttAskForLeaveMng&) = delete;
    CAttAskForLeaveMng& operator=(const CAttAskForLeaveMng&) = delete;

    AttCachedList<_stAttLeaveClass> m_classes;
};
