#pragma once
// ui::RunBusy: a call that may block for seconds (a logon to a terminal that does not answer) runs on
// a worker while the UI thread waits for it in a local event loop: the owner's window shows the busy
// cursor and takes no input, painting and posted messages go on. Returns the call's value, or failed
// when the worker cannot start or the call throws. UI thread only.
#include <functional>
#include <string>

class QWidget;

namespace ui {

int RunBusy(QWidget* owner, const std::string& name, std::function<int()> work, int failed = 2);

}  // namespace ui
