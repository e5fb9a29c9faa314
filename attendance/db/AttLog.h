#pragma once
// The attendance database's failure lines: a system-log row (the language text of key, section
// "SYSTEM LOG", then the detail, cut to the row) and the whole detail in the diagnostic log. The
// thread's last database failure is left as it was.
// Callers mark the key with LANG_KEY so the language check finds it.
#include <string>

void AttLogFailure(const char* key, const std::string& detailAnsi);
// The system-log row alone, for a failure whose diagnostic line its caller writes; a detail that names
// a file or folder gives it as pathAnsi (the row keeps its end, CRedundance::LogLineWithFolder).
void AttLogRow(const char* key, const std::string& detailAnsi, const std::string& pathAnsi = {});
// The same under the general key "Attendance error".
void AttLogFailure(const std::string& detailAnsi);
