#include "attendance/db/AttLog.h"

#include <cstdio>

#include "store/Text.h"

void AttLogFailure(const std::string& ansiText)
{
    std::fprintf(stderr, "attendance: %s\n", ToUtf8(ansiText).c_str());
}
