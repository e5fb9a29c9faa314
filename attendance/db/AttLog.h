#pragma once
// The attendance database's failure lines for the system log (open refused, malformed stored dates,
// statements that failed where no caller reports it). Text in the ANSI code page.
#include <string>

void AttLogFailure(const std::string& ansiText);
