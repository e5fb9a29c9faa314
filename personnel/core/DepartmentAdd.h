#pragma once
// personnel::AddDepartment: the one add of a department, for the department page
// (CGroupInfoMngControl::AddGroup) and platform-data alike. A department exists in the platform
// database and in the attendance database under one number, its row id there, or in neither:
//   1. the system-log line "Add department", whatever the outcome;
//   2. a name a live department has already is refused (a page's list may be older than the table);
//   3. the row takes an id above every id the platform's table ever gave and above every department
//      number the attendance database holds, so that a file made anew never gives a number the
//      other still holds;
//   4. the attendance database takes the department under that number; when it refuses, the row is
//      taken back.
// Headless; the row and the attendance department are one change of both databases (it holds
// HoldMirrorChange throughout); the store and the attendance mirror guard themselves.
#include <string>

namespace personnel {

enum class DepartmentAdd {
    Added,
    Exists,             // a live department has this name; nothing was written
    NotStored,          // the platform database refused the row; nothing was written
    AttendanceRefused,  // the attendance database refused it (or its numbers could not be read);
                        // nothing of it remains
    TakeBackFailed,     // the attendance database refused it and the platform's row could not be
                        // taken back: the department exists on the platform only
};

struct DepartmentAddResult {
    DepartmentAdd outcome = DepartmentAdd::NotStored;
    unsigned id = 0;   // the new department's number (Added)
    std::string why;   // the attendance database's reason (AttendanceRefused, TakeBackFailed)
};

// name: in the platform's code page (ANSI), at most 63 bytes.
DepartmentAddResult AddDepartment(const char* name);

}  // namespace personnel
