#pragma once
// The attendance database's failure lines: a system-log row (the language text of key, section
// "SYSTEM LOG", then the detail, cut to the row) and the whole detail on the standard error.
// Callers pass the key as LANG_KEY("...", "SYSTEM LOG").
#include <string>

void AttLogFailure(const char* key, const std::string& detailAnsi);
