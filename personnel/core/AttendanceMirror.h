#pragma once
// personnel::AttendanceMirror: what personnel tells the attendance module. Departments and persons
// exist in the attendance database too, departments under their row id and persons as users under
// their customize id. Personnel sits beside attendance and never includes it, so it calls this
// interface and the program installs the implementation at start-up (app/). Without one, the calls do
// nothing. A department exists in both or in neither (personnel::AddDepartment takes back the
// platform's row when the mirror refuses it, CGroupInfoMngControl::DeleteGroup its delete); a person
// whose mirror fails still exists on the platform.
//
// Threads: called from the UI thread or a personnel worker; the installed mirror guards itself.
// Install before the pages are created (start-up, or a test's set-up).
#include <string>

namespace personnel {

class AttendanceMirror {
public:
    virtual ~AttendanceMirror() = default;
    // The highest department number the attendance database holds (0 when none): a new department
    // takes a row id above it. False, with the reason, when it cannot be read.
    virtual bool HighestDepartmentId(unsigned& id, std::string& why)
    {
        id = 0;
        return true;
    }
    // A department was added with this row id and name (ANSI): true when the attendance database
    // took it, else false with the reason.
    virtual bool AddDepartment(unsigned id, const char* name, std::string& why) { return true; }
    // The department with this row id was deleted: true when the attendance database no longer
    // holds it, else false with the reason.
    virtual bool DeleteDepartment(unsigned id, std::string& why) { return true; }
    // The highest user number the attendance database holds (0 when none), a user's or a punch's: a
    // new identity takes a customize id above it. False, with the reason, when it cannot be read.
    virtual bool HighestUserId(unsigned& id, std::string& why)
    {
        id = 0;
        return true;
    }
    // Whether the attendance database holds this user number, a user's or a punch's: a new identity
    // is not given it. False, with the reason, when it cannot be read.
    virtual bool HoldsUserId(unsigned id, bool& held, std::string& why)
    {
        held = false;
        return true;
    }
    // Users: a person (customize id) with its name (ANSI) and its department's row id. AddUser and
    // ModifyUser: true when the attendance database took the user.
    virtual bool HasUser(unsigned customizeId) { return false; }
    virtual bool AddUser(unsigned customizeId, const char* name, unsigned departmentId) { return true; }
    virtual bool ModifyUser(unsigned customizeId, const char* name, unsigned departmentId) { return true; }
    virtual void DeleteUser(unsigned customizeId) {}
};

// The installed mirror, or one that does nothing.
AttendanceMirror& Attendance();
// Installs a mirror (not owned; null restores the one that does nothing).
void InstallAttendanceMirror(AttendanceMirror* mirror);

}  // namespace personnel
