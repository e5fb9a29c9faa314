#include "attendance/db/AttLog.h"

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/Db.h"
#include "store/Redundance.h"

namespace {
// A type of the "Other types" group of the system log.
constexpr int kAttLogType = 179;

// "<text of key>:<detail>", or the detail alone while no language gives the key a text.
std::string FailureText(const char* key, const std::string& detailAnsi)
{
    const std::string what = GetLangText(key, "SYSTEM LOG");
    return what.empty() ? detailAnsi : what + ":" + detailAnsi;
}
}  // namespace

void AttLogRow(const char* key, const std::string& detailAnsi, const std::string& pathAnsi)
{
    // Writing the row may fail on its own; the failure being reported stays this thread's last one.
    const store::Failure reported = store::LastFailure();
    CRedundance::WriteSystemLogText(FailureText(key, detailAnsi).c_str(), kAttLogType, 0, 1, pathAnsi);
    store::SetLastFailure(reported.code, reported.text);
}

void AttLogFailure(const char* key, const std::string& detailAnsi)
{
    plat::Log("attendance: %s", ToUtf8(FailureText(key, detailAnsi)).c_str());
    AttLogRow(key, detailAnsi);
}

void AttLogFailure(const std::string& detailAnsi) { AttLogFailure(LANG_KEY("Attendance error", "SYSTEM LOG"), detailAnsi); }
