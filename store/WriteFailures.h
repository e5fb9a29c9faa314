#pragma once
// Writes that failed on the way of a terminal's event. Such an event is answered "not stored", so
// its terminal keeps it and sends it again; the operator must still hear of it once. Each cause (a
// file and SQLite's message about it) is written to the diagnostic log once, with both, and handed
// once to the notifier with what it refused, which the program installs to show it; a later successful write to the same
// file ends its causes, with one log line that storing works again, so that a cause is reported
// again should it come back. Any thread; the notifier
// runs on the reporting thread and must not wait for the UI thread.
#include <functional>
#include <string>

namespace store {

// What a failed write refused: the passes, the snapshots, or both (a file both are written to).
enum class RefusedEvents { Passes, Snapshots, Both };

using WriteFailureNotifier =
    std::function<void(const std::string& file, const std::string& message, RefusedEvents refused)>;

void ReportWriteFailure(const std::string& file, const std::string& message, RefusedEvents refused = RefusedEvents::Both);
void ReportWriteSuccess(const std::string& file);
// An empty function removes the notifier (the log line stays).
void SetWriteFailureNotifier(WriteFailureNotifier notifier);

}  // namespace store
