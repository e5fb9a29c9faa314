/*
 * Gives WriteIfAsRead the database's connection and three callbacks: load the stored rules into a
 * local, compare that local with asRead, and save.
 */
#include "attendance/mng/AttRulesMng.h"

#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttAsRead.h"

AttChange att::SaveRules(const _stAttSetting& rules, const _stAttSetting& asRead)
{
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    _stAttSetting stored{};
    return WriteIfAsRead(
        db->Connection(), [&] { return db->LoadSetting(stored); }, [&] { return stored == asRead; },
        [&] { return db->SaveSetting(rules); });
}
