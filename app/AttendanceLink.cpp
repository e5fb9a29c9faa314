#include "app/AttendanceLink.h"

#include <string>

#include "attendance/db/AttDepartmentMng.h"
#include "personnel/core/AttendanceMirror.h"

namespace app {
namespace {

// Departments exist in the attendance module under their platform row id as DEPTID, persons as users
// under their customize id as USERID, in the department of their DEFAULTDEPTID.
class AttendanceMirror : public personnel::AttendanceMirror {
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
    bool HasUser(unsigned customizeId) override
    {
        _stAttUser user;
        return CAttDepartmentMng::GetInstance()->FindUserByUserId(static_cast<int>(customizeId), user);
    }
    void AddUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        _stAttUser user = User(customizeId, name, departmentId);
        CAttDepartmentMng::GetInstance()->AddUser(user);
    }
    void ModifyUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        CAttDepartmentMng::GetInstance()->ModifyUser(User(customizeId, name, departmentId));
    }
    void DeleteUser(unsigned customizeId) override
    {
        CAttDepartmentMng::GetInstance()->DeleteUser(static_cast<int>(customizeId));
    }

private:
    static _stAttUser User(unsigned customizeId, const char* name, unsigned departmentId)
    {
        _stAttUser user;
        user.USERID = std::to_string(customizeId);
        user.NAME = name ? name : "";
        user.DEFAULTDEPTID = std::to_string(departmentId);
        user.ISLEAVE = 0;
        return user;
    }
};

}  // namespace

void InstallAttendanceMirror()
{
    static AttendanceMirror mirror;
    personnel::InstallAttendanceMirror(&mirror);
}

}  // namespace app
