#pragma once
// What the program wires between personnel and the subsystems beside it at start-up: the attendance
// mirror of the departments (personnel/AttendanceMirror.h) and the home page's department reload after
// the department list changed.
namespace app {

// Before the pages are created.
void InstallAttendanceMirror();
// After the pages are created.
void LinkDepartmentPage();

}  // namespace app
