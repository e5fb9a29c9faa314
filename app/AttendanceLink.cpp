#include "app/AttendanceLink.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "personnel/core/AttendanceMirror.h"

namespace app {
namespace {

// Departments exist in the attendance module under their platform row id as DEPTID, persons as users
// under their customize id as USERID, in the department of their DEFAULTDEPTID.
class AttendanceMirror : public personnel::AttendanceMirror {
public:
    bool HighestDepartmentId(unsigned& id, std::string& why) override
    {
        return Highest(&CVXAttendanceDB::HighestDepartmentNumber, id, why);
    }
    bool HighestUserId(unsigned& id, std::string& why) override
    {
        return Highest(&CVXAttendanceDB::HighestUserNumber, id, why);
    }
    bool HoldsUserId(unsigned id, bool& held, std::string& why) override
    {
        bool user = false, punched = false;
        if (const int rc = CVXAttendanceDB::GetInstance()->IsUserNumberHeld(std::to_string(id), user, punched);
            rc != SQLITE_OK) {
            why = Reason(rc);
            return false;
        }
        held = user || punched;
        return true;
    }
    bool AddDepartment(unsigned id, const char* name, std::string& why) override
    {
        _stAttDepartment dept;
        dept.DEPTID = std::to_string(id);
        dept.DEPTNAME = name ? name : "";
        const int rc = CAttDepartmentMng::GetInstance()->AddDepartment(dept);
        if (rc != SQLITE_OK) why = Reason(rc);
        return rc == SQLITE_OK;
    }
    bool DeleteDepartment(unsigned id, std::string& why) override
    {
        // -1: the attendance database does not hold it, which is what a delete wants.
        const int rc = CAttDepartmentMng::GetInstance()->DeleteDepartment(static_cast<int>(id));
        if (rc != SQLITE_OK && rc != -1) why = Reason(rc);
        return rc == SQLITE_OK || rc == -1;
    }
    bool HasUser(unsigned customizeId) override
    {
        CAttDepartmentMng* users = CAttDepartmentMng::GetInstance();
        _stAttUser user;
        if (users->FindUserByUserId(customizeId, user)) return true;
        // Another program (platform-data) may have added the user since the cache was read: the
        // database says, and the cache is read again so that a change finds her.
        bool held = false, punched = false;
        if (CVXAttendanceDB::GetInstance()->IsUserNumberHeld(std::to_string(customizeId), held, punched) != SQLITE_OK ||
            !held)
            return false;
        users->Load();
        return true;
    }
    bool AddUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        _stAttUser user = User(customizeId, name, departmentId);
        return CAttDepartmentMng::GetInstance()->AddUser(user) == SQLITE_OK;
    }
    bool ModifyUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        return CAttDepartmentMng::GetInstance()->ModifyUser(User(customizeId, name, departmentId)) == SQLITE_OK;
    }
    void DeleteUser(unsigned customizeId) override
    {
        CAttDepartmentMng::GetInstance()->DeleteUser(customizeId);
    }

private:
    // One of the database's highest numbers, held within an unsigned id.
    static bool Highest(int (CVXAttendanceDB::*read)(int64_t&), unsigned& id, std::string& why)
    {
        int64_t highest = 0;
        if (const int rc = (CVXAttendanceDB::GetInstance()->*read)(highest); rc != SQLITE_OK) {
            why = Reason(rc);
            return false;
        }
        id = unsigned(std::clamp<int64_t>(highest, 0, UINT32_MAX));
        return true;
    }
    static std::string Reason(int rc)
    {
        return "SQLite error " + std::to_string(rc) + ": " + CVXAttendanceDB::GetLastErrorText();
    }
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
