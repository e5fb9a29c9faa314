#pragma once
// personnel::AttendanceMirror: what personnel tells the attendance module. Departments and persons
// exist in the attendance database too, departments under their row id and persons as users under
// their customize id. Personnel sits beside attendance and never includes it, so it calls this
// interface and the program installs the implementation at start-up (app/). Without one, the calls do
// nothing. A department exists in both or in neither (personnel::AddDepartment takes back the
// platform's row when the mirror refuses it, CGroupInfoMngControl::DeleteGroup its delete); a person
// whose mirror fails still exists on the platform.
//
// A change that spans both databases is two commits, the platform's first. With its first commit it
// records its intent (CDataBaseOperation::IntentKind: what it still owes the attendance database), and
// clears it once that is written, or once it decided to write nothing there (a delete or a snapshot's
// person that a terminal refused). What a process ended between the commits left (killed, a power cut,
// the attendance database refusing) is put right at the next start by MendAttendance, which replays
// those intents against the platform's rows, and touches nothing else.
//
// Threads: called from the UI thread or a personnel worker; the installed mirror guards itself.
// Install before the pages are created (start-up, or a test's set-up).
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace personnel {

// One step of the start's mend, by number (MendAttendance gives them, in the order it needs them).
struct MendStep {
    enum Kind {
        AddDepartment,     // id, name: added unless the attendance database has it
        FollowUser,        // id, name, departmentId: as AttendanceMirror::FollowUser, in the mend's
                           // transaction
        DeleteUser,        // id: her user goes, with her attendance rows
        DeleteDepartment,  // id: the department goes, with its users' attendance rows (as its delete)
    };
    enum Outcome { Unchanged, Added, Changed, Deleted };
    Kind kind = FollowUser;
    unsigned id = 0;            // the department's number or the person's customize id
    std::string name;           // ANSI
    unsigned departmentId = 0;  // FollowUser
    Outcome outcome = Unchanged;  // what the step changed (ApplyMend fills it)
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
    // A person's user follows her row: the person (customize id) with her name (ANSI) and her
    // department's row id. Added (with the department's default schedule) when her number has no
    // user, else that number's user takes the name and department, not on leave: a number never
    // gets a second user. Every path that saves a person comes here (the editor's save, a
    // terminal's report, the import, platform-data), and the start's mend makes the same step
    // (MendStep::FollowUser). True when the attendance database holds what her row says.
    virtual bool FollowUser(unsigned customizeId, const char* name, unsigned departmentId) { return true; }
    // True when the attendance database no longer holds the user (also when it never did).
    virtual bool DeleteUser(unsigned customizeId) { return true; }
    // Makes the steps in order, in one transaction (all or none), each found by its number, filling
    // in each step's outcome. False, with the reason, when the database cannot be read or written.
    virtual bool ApplyMend(std::vector<MendStep>& steps, std::string& why) { return true; }
    // A mend that changed something is over: the attendance module's caches read it (once).
    virtual void MendOver() {}
    // Whether the attendance database holds no department, no user and no punch (bare): a file made
    // anew. False, with the reason, when it cannot be read.
    virtual bool HoldsNothing(bool& bare, std::string& why)
    {
        bare = false;
        return true;
    }
    // Whether this run made the attendance database's file (it was missing or empty at its open):
    // whatever an earlier file there held is not in it.
    virtual bool FileMadeByThisRun() { return false; }
    // The attendance database's file, for the log.
    virtual std::string File() { return {}; }
};

// The installed mirror, or one that does nothing.
AttendanceMirror& Attendance();
// Installs a mirror (not owned; null restores the one that does nothing).
void InstallAttendanceMirror(AttendanceMirror* mirror);

// A change that spans both databases (a person's save or delete, an import's group of rows, a
// department's add or delete) holds this from before its first write until its last; the mend holds
// it alone for each of its groups, so it never takes a change half made for one that ended between
// its commits, and a change that comes while it runs waits for the group, not for the whole mend. Taken
// before any store or attendance lock, never twice by one thread.
std::shared_lock<std::shared_mutex> HoldMirrorChange();

// The intents MendAttendance replays in one attendance transaction: a page of them is made within a
// fraction of a second, and the program's stop is looked at between two pages and between two steps
// of a page (a page the stop cut is not made).
constexpr unsigned kMendPage = 2048;

// What MendAttendance put right: for each kind the count and the first ids (at most kNamed).
struct MendCounts {
    static constexpr size_t kNamed = 10;
    struct Tally {
        size_t count = 0;
        std::vector<unsigned> first;
        void Note(unsigned id)
        {
            if (count++ < kNamed) first.push_back(id);
        }
    };
    Tally departmentsAdded, departmentsDeleted, usersAdded, usersChanged, usersDeleted;
    // Users of deleted staff kept: their delete was cut before every terminal had taken it.
    Tally usersKept;
    // The rows of changes replayed, whether they changed anything or not.
    size_t intents = 0;
    // Rows of the intent tables that no change writes (forged or foreign), removed, of each file.
    size_t straysOfPersons = 0, straysOfDepartments = 0;
    // The attendance database held nothing (a file made anew): the platform's live departments
    // (owedDepartments of them) and the users of its persons were owed to it and made.
    bool remade = false;
    size_t owedDepartments = 0;
    // The program's stop ended the mend between two groups: the next start does the rest.
    bool stopped = false;
    size_t Total() const
    {
        return departmentsAdded.count + departmentsDeleted.count + usersAdded.count + usersChanged.count +
               usersDeleted.count;
    }
};

// Replays what the changes that ended between their two commits still owed the attendance database
// (their intents, CDataBaseOperation::QueryIntentRows), against the platform's rows as they are, and
// clears each intent once replayed. First the intent tables lose the rows no change writes (of a kind
// the program does not know, of the other file's kinds, or with a target no one can have: removed a
// group at a time, and counted in one log line). An attendance database that holds no department, user
// or punch (made anew: removed, emptied or moved aside) is owed every live department and the user of
// every person her row gives one (OweEveryone), which the replay makes like any other intent, in
// pages; one log line names the file and what was made, and, where this run made the file
// (FileMadeByThisRun), what else it held cannot come back (store::kAttendanceNotMadeAgain); a file
// kept keeps what else it holds (holidays, time periods ...), and its line says so. The program's stop ends the mend between two groups (counts.stopped): what
// was made stays, and the next start does the rest. Then, a page of intents at a time:
// - a department added: the live department exists in the attendance database too;
// - a person saved (a save, an import's row, a reported person): when her row is live, is not kept
//   from attendance (KeepPersonFromAttendance) and names a live department, her user follows her row
//   as her save makes it (added when missing, else her name and department, not on leave);
// - a staff delete every terminal took: the user of a customize id no live row holds goes, with her
//   attendance rows; a delete not every terminal had taken keeps its users (a terminal may still hold
//   the person, and her punches still count);
// - a department deleted: the department no live row holds goes (after every user above was moved).
// Nothing else is read or written: a user, department or history no cut change owed stays as it is.
// Files of an older program have no intents: nothing is replayed for them. Writes one log line naming
// what it put right (counts and the first ids), none when nothing changed. False, with the reason
// (also logged), when a database cannot be read or written: what was replayed before stays, the rest
// is replayed at the next start.
bool MendAttendance(MendCounts& counts, std::string& why);

}  // namespace personnel
