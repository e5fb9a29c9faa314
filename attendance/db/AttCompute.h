#pragma once
// The attendance computation: one shift, one day and the overtime of a day as functions over
// plain inputs, writing report rows to an IAttReportSink and summing the person's totals.
// The run over persons and days, which reads the inputs from the attendance database, is in
// AttComputeRun.h.
//
// All times are civil seconds: wall-clock date and time counted as if every day had 86,400
// seconds (no time zone, no daylight saving), so the results never depend on TZ.
#include "attendance/db/AttDate.h"
#include "attendance/db/AttInterval.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/AttReport.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

constexpr int64_t kAttDaySeconds = 86400;

// ---- time of day -------------------------------------------------------------------------------

// A time of day "%d:%d:%d" as seconds from midnight; false when it is not one.
bool TryParseAttTimeOfDay(const std::string& text, int& seconds);
std::string CivilHM(AttTime t);   // "HH:MM" of the time of day
std::string CivilHMS(AttTime t);  // "HH:MM:SS" of the time of day

// ---- rules and decisions -----------------------------------------------------------------------


// Lateness (early leave) forgiven by the grace counts as attended: the forgiven span is part of
// the cover when a shift's gaps are sought.
constexpr bool kGraceCountsAsAttended = true;

// Work time deducts only the leave lying inside the check-in to check-out span (not all leave of
// the shift).
constexpr bool kWorkTimeDeductsLeaveInsideSpanOnly = true;

// The standard time of a shift (WORKTIME_gu) is written only together with its work time, i.e.
// when both counted punches exist and the check-out is not before the check-in.
constexpr bool kStandardTimeOnlyWithWorkTime = true;

// Schedule units of tb_NUM_RUN.
constexpr int kAttUnitDay = 0;
constexpr int kAttUnitWeek = 1;
constexpr int kAttUnitMonth = 2;

// The day number of a schedule for a date, shared by the computation and the scheduling calendar:
// a weekly schedule (any cycle) gives the weekday 1 (Monday) .. 7 (Sunday), a monthly schedule the
// day of the month, a daily schedule (or any other unit) 0, which names no periods.
int ScheduleDayNumber(int units, int cycle, AttTime day);
// The day numbers that ScheduleDayNumber can give for a unit, 1 .. this count (7 weekly, 31 monthly);
// 0 for a daily schedule (or any other unit): none of its days names periods. The schedule page
// offers exactly these days.
int ScheduleDayCount(int units);

// Length of a span, never negative (a reversed period counts 0).
int64_t AttSpanSeconds(int64_t start, int64_t end);

// ---- inputs ------------------------------------------------------------------------------------

// A time period (tb_SCHCLASS) with its times of day in seconds.
struct AttPeriod {
    std::string uid, name;
    std::string startText, endText;  // as stored, "hh:mm:ss"
    int start = 0, end = 0, in1 = 0, in2 = 0, out1 = 0, out2 = 0;
    int workMins = 0;
    int usedSleep = 0;
    int sleep1 = 0, sleep2 = 0;
};

// A period from its stored row; false when one of its six times does not parse (a break that
// does not parse is not used).
bool MakeAttPeriod(const _stAttSchClass& row, AttPeriod& out);

// A leave record as read for a day (view_USER_SPEDAY).
struct AttLeaveRecord {
    std::string uid, start, end, classUid;
    int unpaid = 0;
};

// A leave record clipped to the day.
struct AttLeaveEntry {
    std::string uid;
    int64_t start = 0, end = 0;
    int classNo = 0;
    int unpaid = 0;
    int key = 0;
};

// Clips the day's leave records to the calendar day and orders them by the second of the day of
// their start (86399 for a leave running past the day), equal keys keeping their order.
std::vector<AttLeaveEntry> AttLeaveOfDay(int64_t day, const std::vector<AttLeaveRecord>& records);

// The pieces of the day's overtime records, cut at their breaks and sorted by start (stable).
// Each break is placed at its first occurrence at or after the overtime start, its end at the
// first occurrence at or after its start; breaks reaching outside the overtime or of no length
// are ignored, overlapping ones merged. A record whose times do not parse gives no piece.
std::vector<AttInterval> AttOvertimePieces(const std::vector<_stAttUserOvertime>& records);

struct AttPerson {
    std::string userId, name, deptName;  // ANSI
};

// One punch of the day window.
struct AttPunch {
    std::string time;  // "YYYY-MM-DD HH:MM:SS"
    int64_t minute = 0;  // civil seconds with the seconds dropped
    bool used = false;
};

// Everything one day of one person needs.
struct AttDayInput {
    int64_t day = 0;  // civil midnight
    std::vector<AttPeriod> periods;
    std::vector<AttLeaveEntry> leave;
    std::vector<AttInterval> overtime;
    std::vector<std::string> punches;  // TIME texts in time order
};

// The person's sums over the run.
struct AttPersonTotals {
    _stAttReport3Row r3;
    _stAttReport6Row r6;
    std::map<std::string, int64_t> leaveSeconds;  // leave UID -> seconds inside shifts
};

// Which periods a day carries. tempRows: the person's temporary-schedule SCHCLASSUIDs of the day
// in row order (nullptr when there are none); an empty UID empties the list and ends it.
// A holiday frees the day; otherwise the schedule list applies.
struct AttDayPlan {
    std::vector<std::string> periodUids;
    bool holiday = false;
};
AttDayPlan ChooseAttDayPeriods(const std::vector<std::string>* tempRows, bool holidayFound,
                               const std::vector<std::string>& scheduleList);

// Holiday credit: the day must lie inside at least one of the person's assignment ranges
// (civil midnights, inclusive); with no assignment there is no credit.
struct AttDateRange {
    int64_t first = 0, last = 0;
};
bool AttHolidayCredited(const std::vector<AttDateRange>& assignments, int64_t day);

// ---- evaluation ---------------------------------------------------------------------------------

struct AttDayContext {
    const _stAttSetting& rules;
    const AttPerson& person;
    AttPersonTotals& totals;
    IAttReportSink& sink;
    int failures = 0;  // rows the sink refused
};

// Evaluates one day: duplicates, shifts, punches without schedule, overtime, leftovers.
void ComputeAttDay(AttDayContext& ctx, const AttDayInput& input);

// One shift of a day (used by ComputeAttDay; exposed for tests). periodsOfDay: how many periods
// the day has.
void EvaluateAttShift(AttDayContext& ctx, int64_t day, const AttPeriod& period, const std::vector<AttLeaveEntry>& leave,
                      std::vector<AttPunch>& punches, size_t periodsOfDay);

// One overtime piece of a day.
void EvaluateAttOvertime(AttDayContext& ctx, int64_t day, const AttInterval& piece, std::vector<AttPunch>& punches);

// The person's closing rows: tb_REPORT_3, tb_REPORT_6 (with HE_JI_TIME) and one tb_REPORT_4 row per
// leave record met, in the order of the records' start (texts from leaveTexts: UID -> start, end).
void FinishAttPerson(AttDayContext& ctx, const std::map<std::string, std::pair<std::string, std::string>>& leaveTexts);
