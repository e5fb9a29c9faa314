#pragma once
// The attendance computation run: for the query's persons and days it reads punches, schedules,
// holidays, leave and overtime from the attendance database and fills the seven report tables.
//
// Threads: the run executes on the calling thread (the report worker) with that thread's own
// connection. It commits once per person, so terminals inserting punches meanwhile never wait
// long. A stop (the cancel token, or the program's stop) is looked at before each person and each
// of her days, and ends the run between two whole persons: the person under way is not written.
#include "attendance/db/AttCompute.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"

#include <functional>
#include <string>
#include <vector>

// Progress of a run: (total steps, steps done, ANSI text). Called at the start with 0 done
// (kAttComputeReady), then before and after every person-day (kAttComputeBegin, kAttComputeEnd, each
// followed by "<name>USERID YYYY-MM-DD").
using AttComputeProgress = std::function<void(int total, int done, const std::string& text)>;
// The progress texts' openings, in UTF-8 (the callback gets them in ANSI).
inline constexpr const char* kAttComputeReady = "数据初始化完成";
inline constexpr const char* kAttComputeBegin = "开始计算";
inline constexpr const char* kAttComputeEnd = "结束计算";

// Runs the computation of the query (mode 0: department UIDs, 1: person UIDs, other: nobody).
// Returns 0; the SQLite code of a commit that failed; or SQLITE_ERROR when any report row could
// not be written (the run goes on and reports the count in the thread's last error text).
int ComputeReports(const _stAttReportQuery& query, const AttComputeProgress& progress, AttCancel* cancel);

// The statements the run executes for every person-day (for plan checks).
std::vector<std::string> AttComputePersonDayStatements();
