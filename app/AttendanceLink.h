#pragma once
// The attendance mirror the program installs (personnel/core/AttendanceMirror.h): departments and
// persons that personnel saves exist in the attendance database too. Headless, so the command-line
// tools that save persons (platform-data) install the same mirror as the program.
namespace app {

// Before the pages are created (or before a tool's first save); the attendance database is open.
void InstallAttendanceMirror();
// Puts the attendance database right against the platform's (personnel::MendAttendance) on a worker
// of its own, once both are open and the mirror is installed: the start does not wait for it; a
// change that spans both databases waits until it is done.
void StartAttendanceMend();

}  // namespace app
