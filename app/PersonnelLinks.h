#pragma once
// What the program wires between personnel and the subsystems beside it at start-up: the attendance
// mirror of departments and persons (app/AttendanceLink.h), the save of the persons terminals
// report (the terminal link's personnel seam), the home page's department reload after the
// department list changed and the export dialog of the record pages.
#include "app/AttendanceLink.h"

class COrvantisMngPlateformControl;

namespace app {

// Before the link starts: persons that terminals report are saved by the person controller.
void InstallPersonnelServices(COrvantisMngPlateformControl& control);
// After the pages are created.
void LinkDepartmentPage();
// The record pages' Export button opens personnel's export dialog.
void InstallRecordExport();
// The staff and visitor pages' advanced search is the records subsystem's dialog; a snapshot
// double-clicked on the snapshot page opens the person editor and goes to a person save of its own.
void InstallRecordSearchLinks();

}  // namespace app
