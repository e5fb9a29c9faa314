#pragma once
// The snapshot page's way to the person editor and the person save. Both live in personnel, beside
// records, so the program installs them at start-up (app/): the installed function opens the editor
// for a new staff member preset with the snapshot's picture and, after OK, starts the save of the
// person to the table and the terminals chosen in it, on a worker; it answers true when a save
// started. done gets the save's result (1 saved everywhere, 2 the table write failed, 3 a terminal
// refused; the person is then registered with attendance only when every terminal took it) on the
// save's worker. Until one is installed a double-click on a snapshot does nothing. UI thread.
#include <functional>
#include <string>

#include "ui/core/MyControl.h"

class QWidget;

namespace records {

using SnapshotPersonEditor =
    std::function<bool(QWidget* owner, const std::string& picture, PageResultCallback done)>;

// An empty function takes the editor back.
void InstallSnapshotPersonEditor(SnapshotPersonEditor editor);
bool RunSnapshotPersonEditor(QWidget* owner, const std::string& picture, PageResultCallback done);

}  // namespace records
