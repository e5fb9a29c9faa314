#include "app/PersonnelLinks.h"

#include <string>

#include "attendance/db/AttDepartmentMng.h"
#include "personnel/AttendanceMirror.h"
#include "personnel/GroupInfoMngDlg.h"
#include "records/core/FirstPageInfoControl.h"

namespace app {
namespace {

// Departments exist in the attendance module under their platform row id as DEPTID.
class AttendanceDepartments : public personnel::AttendanceMirror {
public:
    void AddDepartment(unsigned id, const char* name) override
    {
        _stAttDepartment dept;
        dept.DEPTID = std::to_string(id);
        dept.DEPTNAME = name ? name : "";
        CAttDepartmentMng::GetInstance()->AddDepartment(dept);
    }
    void DeleteDepartment(unsigned id) override
    {
        CAttDepartmentMng::GetInstance()->DeleteDepartment(static_cast<int>(id));
    }
};

}  // namespace

void InstallAttendanceMirror()
{
    static AttendanceDepartments mirror;
    personnel::InstallAttendanceMirror(&mirror);
}

void LinkDepartmentPage()
{
    TSingleton<CGroupInfoMngDlg>::GetInstance()->SetGroupsChangedHandler(
        [] { TSingleton<CFirstPageInfoControl>::GetInstance()->ReloadGroups(); });
}

}  // namespace app
