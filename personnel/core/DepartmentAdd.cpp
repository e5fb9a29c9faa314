/*
 * Adds a department to the platform database first and to the attendance database second, because
 * the row id the insert hands back is the number the attendance side gets. An intent goes in with
 * the row; it is cleared after success, or handed to the row's removal after a refusal. Each
 * return passes through Logged, so a refused duplicate is logged as well.
 */
#include "personnel/core/DepartmentAdd.h"

#include "personnel/core/AttendanceMirror.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

namespace personnel {

namespace {
// The system log's line of an add, written once its outcome is known.
DepartmentAddResult Logged(DepartmentAddResult r)
{
    if (r.outcome == DepartmentAdd::Added)
        CRedundance::WriteSystemLog(LANG_KEY("Add department", "SYSTEM LOG"), LOG_ADD_DEPARTMENT, 0, 0);
    else
        CRedundance::WriteSystemLog(LANG_KEY("Add department failed", "SYSTEM LOG"), LOG_ADD_DEPARTMENT, 0, 1);
    return r;
}
}  // namespace

DepartmentAddResult AddDepartment(const char* name)
{
    CDataBaseOperation* store = CDataBaseOperation::GetInstance();
    // Holds 63 bytes and the terminator. A null name becomes empty text, and the lookup and the
    // insert both use this one converted form.
    char utf8[64] = {};
    CopyToField(utf8, sizeof utf8, name ? name : "");
    CRedundance::TextToUTF8(utf8);
    DepartmentAddResult r;
    _stGroupItem existing{};
    if (store->QueryGroupItemByName(utf8, existing) == 1) {
        r.outcome = DepartmentAdd::Exists;
        plat::Log("department add: a live department (%u) has this name already", existing.dwID);
        return Logged(r);
    }
    AttendanceMirror& attendance = Attendance();
    // The row carries the add's intent until the attendance database took the department, or the row
    // was taken back: an end in between is finished by the next start.
    const auto change = HoldMirrorChange();
    const CDataBaseOperation::Intent intent = CDataBaseOperation::NewIntent(CDataBaseOperation::INTENT_ADD_DEPARTMENT);
    unsigned above = 0;
    // Read before the insert, which takes this number as its lower bound; when it cannot be read,
    // no row is written.
    if (!attendance.HighestDepartmentId(above, r.why)) {
        r.outcome = DepartmentAdd::AttendanceRefused;
    } else if (store->InsertGroupItem(utf8, above, r.id, &intent) != 1) {
        r.outcome = DepartmentAdd::NotStored;
    } else if (attendance.AddDepartment(r.id, ToAnsi(FieldText(utf8, sizeof utf8)).c_str(), r.why)) {
        // A failure here does not undo the add, since both databases already hold the department.
        if (store->ClearIntent(intent) != 1)
            plat::Log("department add: what the add owed the attendance database stays noted; the next start finds it done");
        r.outcome = DepartmentAdd::Added;
        return Logged(r);
    } else {
        r.outcome = store->RemoveGroupItem(r.id, &intent) == 1 ? DepartmentAdd::AttendanceRefused
                                                               : DepartmentAdd::TakeBackFailed;
    }
    plat::Log("department add: %s", r.why.empty() ? "the platform database refused the row" : r.why.c_str());
    return Logged(r);
}

}  // namespace personnel
