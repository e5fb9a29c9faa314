#pragma once
// CDataClearanceControl: deletes the chosen kinds of local data. The platform's databases are files,
// so a kind is cleared by deleting its database files (with their journal and write-ahead-log
// sidecars) and its picture blob files; the attendance rows of a kind go through the attendance
// database, reached through the hooks that app/ installs (this subsystem does not see it).
//
// Order of a clearance, on its worker: the terminal link is stopped (no callback after it), a running
// synchronisation is stopped and awaited, the platform's databases are closed under the store's lock
// (so no statement of another thread runs on a closed handle), then the files go. The in-memory state
// of the other controllers (counters, blob offsets, terminal lists) still describes the deleted files,
// so the program must restart afterwards: the result callback says so, and nothing reopens the store.
// A failure to delete a file or make a folder, or of an attendance hook, is logged by name and makes
// the result 2; the clearance goes on with the rest. The kinds are cleared one after another, each
// whole (its attendance rows, then its files); the program's stop (plat::RequestStop, at its close)
// ends the clearance between two kinds, and the kinds it left are named (result 2).
//
// Threads: Start and the setters on the UI thread; the clearance on its worker; the result callback
// on that worker (it hands a copy to the page). One clearance at a time: Start refuses a second.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Singleton.h"

class CDataClearanceControl : public TSingleton<CDataClearanceControl> {
public:
    // The eight kinds, in the order of the page's boxes.
    enum Kind {
        kFirstPage,   // home-page statistics
        kAccess,      // the stored terminal list
        kGroup,       // departments (also the attendance departments)
        kPerson,      // persons, their pictures and terminal lists, pending operations, attendance users
        kRecord,      // pass records and their pictures
        kSnap,        // snapshots and their pictures
        kAttendance,  // attendance punches, supplements, leave and overtime
        kLog,         // the system log
        kKindCount
    };
    // What the clearance needs of the rest of the program; each answers true on success. A hook
    // left empty is not called (and does not fail).
    struct Hooks {
        std::function<void()> stopLink;  // stops the terminal link; returns when no callback can follow
        std::function<void()> stopWorkers;  // stops and awaits the workers that use the store
        std::function<bool()> deleteAllDepartments;
        std::function<bool()> clearAttendanceRecordsAndUsers;
        std::function<bool()> clearAttendanceRecords;
    };
    // 1 everything cleared, 2 something failed (logged).
    using PageResultCallback = std::function<void(int result)>;

    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void SetResultCallback(PageResultCallback fn) { m_result = std::move(fn); }

    // The kinds to clear (flags, 1 = clear), as the page chose them. The person kind takes the
    // records with it. False when a clearance runs already or its worker cannot start.
    bool Start(const int (&flags)[kKindCount]);
    bool IsRunning() const { return m_bRunning.load(); }
    // The clearance itself (the worker's body): 1 or 2.
    int RunClearance();

    // The files and folders of a kind below the program folder (database files in Data/data, blob
    // folders below Data).
    static std::vector<std::string> DatabaseFiles(Kind kind);
    static std::vector<std::string> BlobFolders(Kind kind);

    int m_nFlags[kKindCount] = {};

private:
    Hooks m_hooks;
    PageResultCallback m_result;
    std::atomic<bool> m_bRunning{false};
};
