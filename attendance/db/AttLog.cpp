#include "attendance/db/AttLog.h"

#include <cstdio>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "store/Redundance.h"

namespace {
// A type of the "Other types" group of the system log.
constexpr int kAttLogType = 179;
}  // namespace

void AttLogFailure(const char* key, const std::string& detailAnsi)
{
    std::string text = GetLangText(key, "SYSTEM LOG") + ":" + detailAnsi;
    std::fprintf(stderr, "attendance: %s\n", ToUtf8(text).c_str());
    CRedundance::WriteSystemLogText(text.c_str(), kAttLogType, 0, 1);
}

void AttLogFailure(const std::string& detailAnsi) { AttLogFailure(LANG_KEY("Attendance error", "SYSTEM LOG"), detailAnsi); }
