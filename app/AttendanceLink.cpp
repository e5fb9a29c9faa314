#include "app/AttendanceLink.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "personnel/core/AttendanceMirror.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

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
    bool Mend(const MendPlan& plan, std::string& why) override
    {
        bool planned = true;
        const int rc = CVXAttendanceDB::GetInstance()->MendDepartmentsAndUsers(
            [&](const CVXAttendanceDB::MendState& held, CVXAttendanceDB::Mend& mend) {
                // Numbers as the department cache reads them; the last user of a number is hers.
                personnel::MirrorState state;
                std::map<unsigned, const _stAttDepartment*> departments;
                std::map<unsigned, const _stAttUser*> users;
                for (const _stAttDepartment& d : held.departments)
                    if (const auto id = Number(d.DEPTID)) {
                        state.departments.push_back(*id);
                        departments.emplace(*id, &d);
                    }
                for (const _stAttUser& u : held.users)
                    if (const auto id = Number(u.USERID)) {
                        state.users.push_back({*id, u.NAME, Number(u.DEFAULTDEPTID).value_or(0), u.ISLEAVE != 0});
                        users[*id] = &u;
                    }
                personnel::MirrorChanges changes;
                if (!(planned = plan(state, changes))) return false;
                for (const auto& d : changes.addDepartments)
                    mend.addDepartments.push_back({"", std::to_string(d.id), d.name, ""});
                for (unsigned id : changes.deleteDepartments) mend.deleteDepartments.push_back(*departments.at(id));
                for (const personnel::MirroredUser& u : changes.addUsers)
                    mend.addUsers.push_back(User(u.customizeId, u.name.c_str(), u.departmentId));
                for (const personnel::MirroredUser& u : changes.changeUsers) {
                    _stAttUser changed = *users.at(u.customizeId);
                    changed.NAME = u.name;
                    changed.DEFAULTDEPTID = std::to_string(u.departmentId);
                    changed.ISLEAVE = 0;
                    mend.changeUsers.push_back(changed);
                }
                for (unsigned id : changes.deleteUsers) mend.deleteUsers.push_back(*users.at(id));
                return true;
            });
        if (rc != SQLITE_OK && planned) why = Reason(rc);
        return rc == SQLITE_OK;
    }

private:
    // A department or user number (1 to 4294967295) as the department cache reads it.
    static std::optional<unsigned> Number(const std::string& text)
    {
        const int64_t n = att::ParseDecimal(text);
        if (n <= 0 || n > int64_t{UINT32_MAX}) return std::nullopt;
        return unsigned(n);
    }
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

void StartAttendanceMend()
{
    auto mend = [] {
        personnel::MendCounts counts;
        std::string why;
        personnel::MendAttendance(counts, why);  // logs what it did
    };
    if (plat::StartWorker("attendance mend", mend)) return;
    plat::Log("the attendance mend runs without a thread of its own");
    mend();
}

}  // namespace app
