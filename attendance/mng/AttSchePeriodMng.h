#pragma once
// CAttSchePeriodMng: every time period (tb_SCHCLASS) in memory, in load order (by name) followed by
// the periods added since. The time-period page changes periods only through it; the holiday
// editor, the schedule pages and the temporary-schedule dialog read their choices from it; the
// schedule manager asks it before it places a period on a day.
//
// Changes go to the database first and reach the cache only when the database accepted them. The
// schedule manager's day rows carry copies of each period's times and colour, so every accepted
// add, edit or delete ends with CAttSchedulingMng::ReloadAllDays.
//
// Threads: any thread may call. The cache lock is held only while the cache is read or changed,
// never across a database call or a call into the schedule manager. The schedule manager looks
// periods up under its change lock, so that lock comes first and this one after it, never the
// other way round.
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"
#include "store/AsRead.h"

class CAttSchePeriodMng {
public:
    // Built and loaded on first use.
    static CAttSchePeriodMng* GetInstance();
    static void DestroyInstance() {}

    // Reads every period again, by name (the cache is emptied first, also when the table is empty
    // or the read fails). The SQLite code.
    int Load();

    bool GetSchClasses(std::vector<_stAttSchClass>& out) const;
    // The first cached period with exactly that UID; false for a null UID or none.
    bool FindSchClass(_stAttSchClass& out, const char* uid) const;

    // Inserts the period (its new UID is written into it) and appends it. The SQLite code.
    int AddSchClass(_stAttSchClass& period);
    // Position-based: -1 for a position outside the cache (no statement runs); see the UID forms.
    int ModifySchClass(int index, _stAttSchClass& period);
    int DeleteSchClass(int index);

    // Updates every column but the UID of the cached period with period.UID.
    AttChange ModifySchClassByUid(const _stAttSchClass& period);
    // The period with that UID as stored now, with its stamp (its editor's record): the cache follows
    // it. And the edit of a period as its editor read it (CVXAttendanceDB::WriteSchClass); the cache
    // and the schedules' days hold what is stored after it.
    store::AsReadAnswer ReadSchClass(const std::string& uid, _stAttSchClass& out, std::string& stamp);
    store::AsReadAnswer WriteSchClass(const _stAttSchClass& edited, const _stAttSchClass& shown, const std::string& asRead);
    // Refused (kInUse) while temporary schedules, schedule days or holidays name the period.
    AttChange DeleteSchClassByUid(const char* uid);

private:
    CAttSchePeriodMng();
    ~CAttSchePeriodMng() = default;
    CAttSchePeriodMng(const CAttSchePeriodMng&) = delete;
    CAttSchePeriodMng& operator=(const CAttSchePeriodMng&) = delete;

    bool UidAt(int index, std::string& uid) const;

    AttCachedList<_stAttSchClass> m_cache;
};
