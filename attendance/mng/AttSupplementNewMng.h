#pragma once
// CAttSupplementNewMng: the replenishment types, and the delete of a replenishment (a hand-entered
// punch with its tb_CHECKEXACT row) for the replenishment page. The page reads its search's
// replenishments itself, a window of them at a time (MakeAttCheckExactRows): the manager keeps none.
// New replenishments are inserted through CVXAttendanceDB directly (punch and replenishment row
// together).
//
// Threads: any thread may call (the terminal link may be the first to reach the manager); the types
// are guarded, and no lock is held across a database call.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"

class CAttSupplementNewMng {
public:
    // The first call loads the types.
    static CAttSupplementNewMng* GetInstance();
    static void DestroyInstance() {}

    // Reads the types again, in id order. The SQLite code (the list is empty after a failure).
    int LoadSupplementTypes();
    bool GetSupplementTypes(std::vector<_stAttCheckExactType>& out) const;

    // Removes the replenishment a list showed, with its punch. NoSuchRow when its punch number no
    // longer names this person's replenishment at that time (deleted, or the records were cleared
    // since the list read it), the SQLite code when the database refuses: nothing is deleted then.
    AttChange DeleteSupplement(const _stAttCheckExactView& row);

private:
    CAttSupplementNewMng();
    ~CAttSupplementNewMng() = default;
    CAttSupplementNewMng(const CAttSupplementNewMng&) = delete;
    CAttSupplementNewMng& operator=(const CAttSupplementNewMng&) = delete;

    AttCachedList<_stAttCheckExactType> m_types;
};
