#pragma once
// The road from a terminal's address to its configuration window, shared by the LAN terminal page and
// the centre-link page: the logon dialog (the address preset and fixed when the terminal was picked
// from a list), the logon on a worker under the busy cursor (a terminal that does not answer keeps it
// waiting for seconds), the configuration window run modally on the logon handle, and the logoff once
// it has closed. A logon that fails shows why and opens no window.
#include <functional>
#include <string>

#include "platform/orvantis/OrvantisTypes.h"

class QWidget;

namespace devpages {

// Hands the network block of a terminal renamed or readdressed in the window to its opener's list.
using TerminalEditedCallback = void (*)(const _stNetParam* block);
// Runs the configuration window modally on a logged-on handle.
using ConfigWindowRunner = std::function<void(QWidget* owner, void* handle, TerminalEditedCallback opener)>;

// Tests: a stand-in for the configuration window (an empty one puts the window back).
void SetConfigWindowRunner(ConfigWindowRunner runner);

// The whole road. Returns the logon's result: 1 when the window ran, 0 when the dialog was closed.
int OpenTerminalConfig(QWidget* owner, const std::string& presetIp);

// The opener's callback the window gets (on its save worker): the main controller takes the new name
// and address of the terminal, and the lists that show it follow.
void OnTerminalEdited(const _stNetParam* block);

}  // namespace devpages
