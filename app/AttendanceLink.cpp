/*
 * Carries personnel's departments and persons over to the attendance database, turning numeric ids
 * into the text ids stored there and SQLite result codes into true or false, with a reason text
 * where the interface has room for one. The mirror holds no data of its own: its calls go to two
 * singletons, CAttDepartmentMng for single saves and deletes and CVXAttendanceDB for look-ups and
 * mending. InstallAttendanceMirror has to run before StartAttendanceMend, whose pass works through
 * the installed mirror.
 */
#include "app/AttendanceLink.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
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
        // An id counts as held when either a user or punches are found under it, so punches that
        // outlive their user keep the id from looking free. After a failed look-up held is left as
        // the caller set it.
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
    bool FollowUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        CVXAttendanceDB::MendStep::Outcome outcome = CVXAttendanceDB::MendStep::Unchanged;
        return CAttDepartmentMng::GetInstance()->FollowUser(User(customizeId, name, departmentId), outcome) == SQLITE_OK;
    }
    bool DeleteUser(unsigned customizeId) override
    {
        // -1: the attendance database does not hold her, which is what a delete wants.
        const int rc = CAttDepartmentMng::GetInstance()->DeleteUser(customizeId);
        return rc == SQLITE_OK || rc == -1;
    }
    // Translates the steps into the database's own step type, runs them in one call and copies the
    // outcomes back by index, so both lists must keep the same length and order. If the call
    // fails, the caller's outcomes stay as they were and only why is filled.
    bool ApplyMend(std::vector<personnel::MendStep>& steps, std::string& why) override
    {
        using Step = CVXAttendanceDB::MendStep;
        std::vector<Step> made;
        made.reserve(steps.size());
        for (const personnel::MendStep& s : steps) {
            Step step;
            // A kind not named here is carried out as FollowUser, so a new kind in personnel needs
            // a branch of its own.
            step.kind = s.kind == personnel::MendStep::AddDepartment ? Step::AddDepartment
                        : s.kind == personnel::MendStep::DeleteUser   ? Step::DeleteUser
                        : s.kind == personnel::MendStep::DeleteDepartment ? Step::DeleteDepartment
                                                                          : Step::FollowUser;
            step.number = std::to_string(s.id);
            step.name = s.name;
            step.departmentId = std::to_string(s.departmentId);
            made.push_back(std::move(step));
        }
        if (const int rc = CVXAttendanceDB::GetInstance()->MendSteps(made); rc != SQLITE_OK) {
            why = Reason(rc);
            return false;
        }
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i].outcome = made[i].outcome == Step::Added     ? personnel::MendStep::Added
                               : made[i].outcome == Step::Changed ? personnel::MendStep::Changed
                               : made[i].outcome == Step::Deleted ? personnel::MendStep::Deleted
                                                                  : personnel::MendStep::Unchanged;
        return true;
    }
    void MendOver() override { CVXAttendanceDB::GetInstance()->MendOver(); }
    bool HoldsNothing(bool& bare, std::string& why) override
    {
        if (const int rc = CVXAttendanceDB::GetInstance()->HoldsNothing(bare); rc != SQLITE_OK) {
            why = Reason(rc);
            return false;
        }
        return true;
    }
    bool FileMadeByThisRun() override { return CVXAttendanceDB::GetInstance()->SchemaWritten(); }
    std::string File() override { return CVXAttendanceDB::GetInstance()->GetPath(); }

private:
    // One of the database's highest numbers, held within an unsigned id.
    static bool Highest(int (CVXAttendanceDB::*read)(int64_t&), unsigned& id, std::string& why)
    {
        int64_t highest = 0;
        if (const int rc = (CVXAttendanceDB::GetInstance()->*read)(highest); rc != SQLITE_OK) {
            why = Reason(rc);
            return false;
        }
        // Clamped before the cast, because a plain cast would wrap: 4294967296 would turn into 0
        // but gives 4294967295 here, and a negative number gives 0.
        id = unsigned(std::clamp<int64_t>(highest, 0, UINT32_MAX));
        return true;
    }
    static std::string Reason(int rc)
    {
        // The text is fetched from the database class at this moment, not derived from rc, so call
        // this straight after the failing call.
        return "SQLite error " + std::to_string(rc) + ": " + CVXAttendanceDB::GetLastErrorText();
    }
    static _stAttUser User(unsigned customizeId, const char* name, unsigned departmentId)
    {
        _stAttUser user;
        user.USERID = std::to_string(customizeId);
        // A std::string must not be built from a null pointer, so a missing name is stored as
        // empty text.
        user.NAME = name ? name : "";
        user.DEFAULTDEPTID = std::to_string(departmentId);
        user.ISLEAVE = 0;
        return user;
    }
};

}  // namespace

void InstallAttendanceMirror()
{
    static AttendanceMirror& mirror = *new AttendanceMirror;  // never destroyed: saves use it to the end
    personnel::InstallAttendanceMirror(&mirror);
}

void StartAttendanceMend()
{
    // Captures nothing and keeps counts and why as its own locals, so it can still run on the
    // worker after StartAttendanceMend has returned.
    auto mend = [] {
        personnel::MendCounts counts;
        std::string why;
        personnel::MendAttendance(counts, why);  // logs what it did
    };
    // If no worker starts, the same pass runs on the calling thread, and the caller then waits for
    // it to finish.
    if (plat::StartWorker("attendance mend", mend)) return;
    plat::Log("the attendance mend runs without a thread of its own");
    mend();
}

}  // namespace app
