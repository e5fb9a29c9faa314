#pragma once
// personnel::AttendanceMirror: what personnel tells the attendance module. Departments and persons
// exist in the attendance database too, departments under their row id and persons as users under
// their customize id. Personnel sits beside attendance and never includes it, so it calls this
// interface and the program installs the implementation at start-up (app/). Without one, the calls do
// nothing. A department exists in both or in neither (personnel::AddDepartment takes back the
// platform's row when the mirror refuses it, CGroupInfoMngControl::DeleteGroup its delete); a person
// whose mirror fails still exists on the platform.
//
// A change that spans both databases is two commits, the platform's first. One the process did not
// finish (killed, a power cut, the attendance database refusing) is put right at the next start by
// MendAttendance, against the platform's rows: the platform's database is the one that says.
//
// Threads: called from the UI thread or a personnel worker; the installed mirror guards itself.
// Install before the pages are created (start-up, or a test's set-up).
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace personnel {

// What the attendance database holds of a person: her user.
struct MirroredUser {
    unsigned customizeId = 0;
    std::string name;  // ANSI
    unsigned departmentId = 0;
    bool onLeave = false;
};
// What the attendance database holds of the platform's departments and persons.
struct MirrorState {
    std::vector<unsigned> departments;  // department numbers
    std::vector<MirroredUser> users;
};
// What a mend writes into it.
struct MirrorChanges {
    struct Department {
        unsigned id = 0;
        std::string name;  // ANSI
    };
    std::vector<Department> addDepartments;
    std::vector<unsigned> deleteDepartments;
    std::vector<MirroredUser> addUsers, changeUsers;
    std::vector<unsigned> deleteUsers;
};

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
    // Reads what the attendance database holds, hands it to plan and writes the changes plan gives,
    // in one transaction that no other writer enters between the read and the writes: nothing is
    // written when plan answers false. A new user gets her department's default schedule, as
    // AddUser gives it. False, with the reason, when the database cannot be read or written.
    using MendPlan = std::function<bool(const MirrorState& held, MirrorChanges& changes)>;
    virtual bool Mend(const MendPlan& plan, std::string& why) { return true; }
};

// The installed mirror, or one that does nothing.
AttendanceMirror& Attendance();
// Installs a mirror (not owned; null restores the one that does nothing).
void InstallAttendanceMirror(AttendanceMirror* mirror);

// A change that spans both databases (a person's save or delete, an import's group of rows, a
// department's add or delete) holds this from before its first write until its last; the mend holds
// it alone, so it never takes a change half made for one that ended between its commits. Taken
// before any store or attendance lock, never twice by one thread.
std::shared_lock<std::shared_mutex> HoldMirrorChange();

// What MendAttendance put right.
struct MendCounts {
    size_t departmentsAdded = 0, departmentsDeleted = 0;
    size_t usersAdded = 0, usersChanged = 0, usersDeleted = 0;
    size_t Total() const { return departmentsAdded + departmentsDeleted + usersAdded + usersChanged + usersDeleted; }
};

// Puts the attendance database right against the platform's, as the saves and deletes that ended
// between their two commits would have left it, and no more:
// - a live department the attendance database lacks is added; one the platform deleted is deleted;
// - a live person whose department (by its exact name) is live has her user, as her save makes it:
//   added when missing (unless KeepPersonFromAttendance marked her); a staff member's name and
//   department follow her row (an edited visitor's user is not changed by her save either);
// - the user of a deleted staff member is deleted with her attendance rows (visitors the platform
//   retires keep theirs, as the retirement leaves them);
// - a user or a department the platform holds no row of at all (its file made anew) is kept.
// One pass over each table. Writes one log line counting what it put right, none when nothing was
// wrong. False, with the reason (also logged), when a database cannot be read or written: then
// nothing was changed.
bool MendAttendance(MendCounts& counts, std::string& why);

}  // namespace personnel
