#pragma once
// The attendance mirror the program installs (personnel/core/AttendanceMirror.h): departments and
// persons that personnel saves exist in the attendance database too. Headless, so the command-line
// tools that save persons (platform-data) install the same mirror as the program.
namespace app {

// Before the pages are created (or before a tool's first save); the attendance database is open.
void InstallAttendanceMirror();

}  // namespace app
