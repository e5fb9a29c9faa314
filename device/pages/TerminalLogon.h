#pragma once
// The road from a terminal's address to its configuration window, shared by the LAN terminal page and
// the centre-link page: the logon dialog (the address preset and fixed when the terminal was picked
// from a list), then RunDeviceConfig (the logon, the window modally on the logon handle, the logoff).
// A logon that fails shows why and opens no window. A terminal renamed or readdressed in the window
// is handed to the main controller, and the lists that show it follow.
#include <string>

class QWidget;

namespace devpages {

// Returns the logon's result: 1 when the window ran, 0 when the logon dialog was closed.
int OpenTerminalConfig(QWidget* owner, const std::string& presetIp);

}  // namespace devpages
