#pragma once
// AttPersonSet: whom a change for many persons is for, without its persons read: every user of a
// list (a department's, or everybody's, in the list's order) or the persons named by their UIDs. A
// job reads the persons on its worker a group at a time (CVXAttendanceDB::KeepChosenUsers), so a
// choice of everybody costs its pop-up and the page nothing that grows with the site.
#include <optional>
#include <string>
#include <vector>

#include "attendance/db/AttLists.h"

struct AttPersonSet {
    std::optional<AttUserList> list{};  // every user of the list
    std::vector<std::string> uids{};    // else these persons, in this order
};
