/*
 * Fills the attendance report tables for a range of days and a chosen set of persons.
 * ComputeReports clears the old report, then takes the persons one after another from
 * Run::Persons. For each it gathers the inputs of every day, hands them to the computation in
 * AttCompute.h and collects the rows in a buffer, which it then writes in a transaction of the
 * person's own. Run holds the prepared statements together with caches of periods, schedules and
 * holidays that all persons share. Person totals build up across the days, so the closing rows can
 * be made only after the last day.
 */
#include "attendance/db/AttComputeRun.h"

#include "attendance/db/AttLog.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttSql.h"
#include "platform/text/Text.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

using att::Stmt;

// Per person-day reads. Every one is an equality on the person (and a range on an indexed time
// column), so none walks a whole table.
const char* const kOvertimeSql =
    "SELECT STARTTIME, ENDTIME, USED_SLEEPTIME_0, SLEEPTIME_START_0, SLEEPTIME_END_0, USED_SLEEPTIME_1, "
    "SLEEPTIME_START_1, SLEEPTIME_END_1, USED_SLEEPTIME_2, SLEEPTIME_START_2, SLEEPTIME_END_2, USED_SLEEPTIME_3, "
    "SLEEPTIME_START_3, SLEEPTIME_END_3, USED_SLEEPTIME_4, SLEEPTIME_START_4, SLEEPTIME_END_4 FROM tb_USER_OVERTIME "
    "WHERE USERUID = ? AND STARTTIME BETWEEN DATETIME(?) AND DATETIME(?) ORDER BY STARTTIME";
// The two conditions together find any leave overlapping the day, so the end of the day is bound
// first and its start second. A leave from 22:00 the evening before to 10:00 is found for both
// days.
const char* const kLeaveSql =
    "SELECT UID, STARTSPECDAY, ENDSPECDAY, LATEUID, UNPAID FROM view_USER_SPEDAY "
    "WHERE USERUID = ? AND STARTSPECDAY <= DATETIME(?) AND ENDSPECDAY >= DATETIME(?)";
// Row order matters here: ChooseAttDayPeriods ends its list at an empty UID, so another order
// could give the day other periods.
const char* const kTempSql =
    "SELECT SCHCLASSUID FROM tb_USER_TEMP_SCH WHERE USERUID = ? AND ONEDATE = DATETIME(?) ORDER BY rowid";
// Punches are stored under the USERID, unlike overtime, leave and temporary schedules, which go by
// the USERUID. The time order is what AttDayInput::punches requires.
const char* const kPunchSql =
    "SELECT TIME FROM tb_acc_monitor_log WHERE USERID = ? AND TIME BETWEEN DATETIME(?) AND DATETIME(?) ORDER BY TIME";
const char* const kScheduleDaySql =
    "SELECT SCHCLASSUID FROM tb_NUM_RUN_DEIL WHERE NUM_RUNUID = ? AND DAYS = ? ORDER BY rowid";

// Per person and per run.
const char* const kPersonSql = "SELECT USERID, NAME, DEPTNAME FROM view_USERINFO WHERE USERUID = ?";
// A department's active persons by number, a chunk at a time: the ones after (number, USERID, rowid).
const char* const kDeptPersonsSql =
    "SELECT u.UID, CAST(u.USERID AS INTEGER), u.USERID, u.rowid FROM tb_DEPARTMENTS d "
    "JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID WHERE d.UID = ?1 AND u.ISLEAVE = 0 "
    "AND (CAST(u.USERID AS INTEGER), u.USERID, u.rowid) > (?2, ?3, ?4) "
    "ORDER BY CAST(u.USERID AS INTEGER), u.USERID, u.rowid LIMIT ?5";
// Must select the same persons as kDeptPersonsSql, or the progress total would not match the
// number of person-days walked.
const char* const kDeptPersonCountSql =
    "SELECT COUNT(*) FROM tb_DEPARTMENTS d JOIN tb_USERINFO u ON u.DEFAULTDEPTID = d.DEPTID "
    "WHERE d.UID = ?1 AND u.ISLEAVE = 0";
constexpr int kPersonChunk = 1000;
const char* const kReplenishCountSql =
    "SELECT COUNT(*) FROM tb_acc_monitor_log l JOIN tb_CHECKEXACT c ON c.acc_log_id = l.id "
    "WHERE l.USERID = ? AND l.TIME BETWEEN DATETIME(?) AND DATETIME(?)";
// The same overlap test as in kLeaveSql, but with the conditions swapped: the start of the range
// is bound before its end, which lets Run::Count serve this query and kReplenishCountSql alike.
const char* const kLeaveCountSql =
    "SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE USERUID = ? AND ENDSPECDAY >= DATETIME(?) AND STARTSPECDAY <= DATETIME(?)";
const char* const kAssignmentSql =
    "SELECT NUM_OF_RUN_UID, STARTDATE, ENDDATE FROM tb_USER_OF_RUN WHERE USERUID = ? ORDER BY rowid";
const char* const kScheduleSql = "SELECT STARTDATE, ENDDATE, CYLE, UNITS FROM tb_NUM_RUN WHERE UID = ?";
// The day's midnight is bound to both places. When several holidays cover the day, the one with
// the lowest rowid decides.
const char* const kHolidaySql =
    "SELECT SCHCLASSUID FROM tb_HOLIDAYS WHERE STARTTIME <= DATETIME(?) AND ENDTIME >= DATETIME(?) ORDER BY rowid LIMIT 1";
const char* const kPeriodsSql =
    "SELECT UID, SCHNAME, STARTTIME, ENDTIME, CHECKINTIME1, CHECKINTIME2, CHECKOUTTIME1, CHECKOUTTIME2, WORKMINS, "
    "USED_SLEEPTIME, SLEEPTIME1, SLEEPTIME2 FROM tb_SCHCLASS";

// A schedule as the run needs it.
struct Schedule {
    // Stays false for a missing schedule and also for one whose start or end date does not parse;
    // the other fields are then not to be used.
    bool found = false;
    AttTime first = 0, last = 0;
    int cycle = 0, units = 0;
};

struct Assignment {
    std::string runUid;
    AttDateRange range;
};

struct Holiday {
    bool found = false;
    std::string periodUid;
};

// Statements and caches of one run, on one connection.
class Run {
public:
    // The periods are loaded once here and not changed afterwards, which is why Period can hand
    // out pointers into periods_. The caller has to check Prepared before using the other
    // statements.
    explicit Run(sqlite3* db)
        : db_(db),
          overtime_(db, kOvertimeSql),
          leave_(db, kLeaveSql),
          temp_(db, kTempSql),
          punches_(db, kPunchSql),
          scheduleDay_(db, kScheduleDaySql),
          person_(db, kPersonSql),
          replenishCount_(db, kReplenishCountSql),
          leaveCount_(db, kLeaveCountSql),
          assignments_(db, kAssignmentSql),
          schedule_(db, kScheduleSql),
          holiday_(db, kHolidaySql)
    {
        LoadPeriods();
    }

    int Prepared() const
    {
        // Gives the code of the first statement that failed to prepare. A statement added to Run
        // has to be added to this list too, or its failure goes unnoticed here.
        for (const Stmt* s : {&overtime_, &leave_, &temp_, &punches_, &scheduleDay_, &person_, &replenishCount_,
                              &leaveCount_, &assignments_, &schedule_, &holiday_})
            if (!s->Ok())
                return s->Code();
        return SQLITE_OK;
    }

    // The query's persons: mode 1 its person UIDs, mode 0 the active persons of its departments (one
    // department after the other, each by number), read a chunk at a time so that a run over tens
    // of thousands of persons never holds them all.
    class Persons {
    public:
        // Keeps a reference to the query, not a copy, so the query must outlive this object.
        Persons(sqlite3* db, const _stAttReportQuery& query) : db_(db), query_(query) {}
        int Count()
        {
            if (query_.mode == 1)
                return static_cast<int>(query_.uids.size());
            if (query_.mode != 0)
                return 0;
            // Departments are counted one by one, just as Next walks them; a department listed
            // twice is therefore counted twice and also walked twice.
            int n = 0;
            Stmt q(db_, kDeptPersonCountSql);
            for (const std::string& dept : query_.uids) {
                q.Reset();
                q.Bind(1, dept);
                if (q.Next())
                    n += q.Int(0);
            }
            return n;
        }
        // The next person's UID into uid; false after the last.
        bool Next(std::string& uid)
        {
            if (query_.mode == 1) {
                if (next_ >= query_.uids.size())
                    return false;
                uid = query_.uids[next_++];
                return true;
            }
            // An empty read means the department is finished: the loop moves to the next one and
            // puts the position back before the smallest possible key. With 2,500 persons the
            // reads give 1000, 1000, 500 and then none. It is a loop because several departments
            // in a row may have no active persons.
            while (query_.mode == 0 && at_ >= chunk_.size()) {
                if (dept_ >= query_.uids.size())
                    return false;
                if (!ReadChunk())
                    ++dept_, number_ = INT64_MIN, userId_.clear(), rowid_ = INT64_MIN;
            }
            // Reached with nothing left only when the mode is neither 0 nor 1; such a query has no
            // persons, which agrees with Count.
            if (at_ >= chunk_.size())
                return false;
            uid = chunk_[at_++];
            return true;
        }

    private:
        // The next chunk of the current department; false when it has no more persons.
        bool ReadChunk()
        {
            chunk_.clear();
            at_ = 0;
            Stmt q(db_, kDeptPersonsSql);
            q.Bind(1, query_.uids[dept_]).Bind(2, number_).Bind(3, userId_).Bind(4, rowid_).Bind(5, kPersonChunk);
            // The key of the last row read becomes the position for the next call. Because it is a
            // key and not an offset, persons added or removed between two chunks do not shift the
            // rest. The rowid separates persons with equal numbers and USERIDs.
            while (q.Next()) {
                chunk_.push_back(q.Text(0));
                number_ = q.Int64(1);
                userId_ = q.Text(2);
                rowid_ = q.Int64(3);
            }
            return !chunk_.empty();
        }

        sqlite3* db_;
        const _stAttReportQuery& query_;
        size_t next_ = 0, dept_ = 0, at_ = 0;
        std::vector<std::string> chunk_;
        int64_t number_ = INT64_MIN, rowid_ = INT64_MIN;
        std::string userId_;
    };

    // One person over the days, her rows into the buffer (refused: the rows the buffer refused). False
    // when the stop came before her last day: her rows are then not whole and must not be written.
    bool ComputePerson(const _stAttSetting& rules, const std::string& userUid, const std::vector<AttTime>& days,
                       const std::string& startDate, const std::string& endDate, int total, int& done,
                       const AttComputeProgress& progress, AttCancel* cancel, CAttReportBuffer& rows, int& refused);

private:
    void LoadPeriods()
    {
        Stmt q(db_, kPeriodsSql);
        while (q.Next()) {
            _stAttSchClass row;
            row.UID = q.Text(0);
            row.SCHNAME = att::Ansi(q, 1);
            row.STARTTIME = q.Text(2);
            row.ENDTIME = q.Text(3);
            row.CHECKINTIME1 = q.Text(4);
            row.CHECKINTIME2 = q.Text(5);
            row.CHECKOUTTIME1 = q.Text(6);
            row.CHECKOUTTIME2 = q.Text(7);
            row.WORKMINS = q.Int(8);
            row.USED_SLEEPTIME = q.Int(9);
            row.SLEEPTIME1 = q.Text(10);
            row.SLEEPTIME2 = q.Text(11);
            // Recorded before the times are parsed, so a holiday can still credit the minutes of a
            // period that is unusable as a shift. It also lets Period tell a bad time from a
            // missing period in its log text.
            workMins_.emplace(row.UID, row.WORKMINS);
            AttPeriod p;
            if (MakeAttPeriod(row, p))
                periods_.emplace(row.UID, std::move(p));
        }
    }

    // A period by UID; nullptr (logged once per run) for one that no longer exists or whose times
    // do not make a shift.
    const AttPeriod* Period(const std::string& uid)
    {
        auto it = periods_.find(uid);
        if (it != periods_.end())
            return &it->second;
        // The insert succeeds only the first time a UID is seen, which keeps the log to one line
        // per period. HolidayMinutes uses the same set, so a UID reported by one is not reported
        // again by the other.
        if (missingLogged_.insert(uid).second) {
            const char* why = workMins_.count(uid) ? " has a time that is not a time of day; skipped"
                                                   : " does not exist; skipped";
            AttLogFailure("attendance computation: time period " + uid + why);
        }
        return nullptr;
    }

    // The working minutes a holiday credits: those of its period as stored, whether or not the
    // period's times make a shift; 0 for a period that no longer exists (logged once per run).
    int HolidayMinutes(const std::string& uid)
    {
        auto it = workMins_.find(uid);
        if (it != workMins_.end())
            return it->second;
        // A holiday without a period is no failure: it gives 0 minutes and nothing is logged.
        if (!uid.empty() && missingLogged_.insert(uid).second)
            AttLogFailure("attendance computation: time period " + uid +
                          " of a holiday does not exist; no holiday time");
        return 0;
    }

    // Reads a schedule once per run and keeps the result, including "not found", so that a missing
    // schedule is not queried again for each day. The returned reference stays valid while the
    // cache grows, since the map does not move its elements.
    const Schedule& ScheduleOf(const std::string& uid)
    {
        auto it = schedules_.find(uid);
        if (it != schedules_.end())
            return it->second;
        Schedule s;
        schedule_.Reset();
        schedule_.Bind(1, uid);
        if (schedule_.Next() && TryParseAttDate(schedule_.Text(0).c_str(), s.first) &&
            TryParseAttDate(schedule_.Text(1).c_str(), s.last)) {
            s.found = true;
            s.cycle = schedule_.Int(2);
            s.units = schedule_.Int(3);
        }
        schedule_.Reset();
        return schedules_.emplace(uid, s).first->second;
    }

    // The period UIDs of one day number of a schedule, cached by that pair. Persons on the same
    // schedule share the entry, and an empty list is cached as well.
    const std::vector<std::string>& ScheduleDay(const std::string& runUid, int dayNumber)
    {
        auto key = std::make_pair(runUid, dayNumber);
        auto it = scheduleDays_.find(key);
        if (it != scheduleDays_.end())
            return it->second;
        std::vector<std::string> uids;
        scheduleDay_.Reset();
        scheduleDay_.Bind(1, runUid).Bind(2, dayNumber);
        while (scheduleDay_.Next())
            uids.push_back(scheduleDay_.Text(0));
        return scheduleDays_.emplace(key, std::move(uids)).first->second;
    }

    // Holidays do not depend on the person, so each day is looked up once per run and the answer,
    // also a negative one, serves all persons.
    const Holiday& HolidayOf(AttTime day)
    {
        auto it = holidays_.find(day);
        if (it != holidays_.end())
            return it->second;
        Holiday h;
        const std::string midnight = FormatAttDateTime(day);
        holiday_.Reset();
        holiday_.Bind(1, midnight).Bind(2, midnight);
        if (holiday_.Next()) {
            h.found = true;
            h.periodUid = holiday_.Text(0);
        }
        holiday_.Reset();
        return holidays_.emplace(day, h).first->second;
    }

    int Count(Stmt& q, const std::string& who, const std::string& from, const std::string& to)
    {
        q.Reset();
        q.Bind(1, who).Bind(2, from).Bind(3, to);
        int n = q.Next() ? q.Int(0) : 0;
        q.Reset();
        return n;
    }

    AttDayInput GatherDay(const std::string& userUid, const std::string& userId, AttTime day,
                          const std::vector<Assignment>& assignments, AttPersonTotals& totals,
                          std::map<std::string, std::pair<std::string, std::string>>& leaveTexts);

    sqlite3* db_;
    Stmt overtime_, leave_, temp_, punches_, scheduleDay_, person_, replenishCount_, leaveCount_, assignments_,
        schedule_, holiday_;
    std::unordered_map<std::string, AttPeriod> periods_;   // the periods that make a shift
    std::unordered_map<std::string, int> workMins_;        // every stored period: its WORKMINS
    std::set<std::string> missingLogged_;
    std::unordered_map<std::string, Schedule> schedules_;
    std::map<std::pair<std::string, int>, std::vector<std::string>> scheduleDays_;
    std::map<AttTime, Holiday> holidays_;
};

// Collects the inputs of one day for one person. Besides the returned input it changes totals
// (holiday credit) and leaveTexts, so calling it twice for the same day would credit a holiday
// twice.
AttDayInput Run::GatherDay(const std::string& userUid, const std::string& userId, AttTime day,
                           const std::vector<Assignment>& assignments, AttPersonTotals& totals,
                           std::map<std::string, std::pair<std::string, std::string>>& leaveTexts)
{
    AttDayInput in;
    in.day = day;
    const std::string dayText = FormatAttDate(day);
    // The attendance day runs from 04:00:00 to 03:59:59 of the next date, so a punch at 02:30 on
    // the 6th belongs to the 5th. The windows of consecutive days meet without overlapping, so no
    // punch falls into two days. Leave, in contrast, is read by calendar day.
    const std::string windowStart = dayText + " 04:00:00";
    const std::string windowEnd = FormatAttDate(day + 86400) + " 03:59:59";

    // 1. Overtime of the day window.
    std::vector<_stAttUserOvertime> overtime;
    overtime_.Reset();
    overtime_.Bind(1, userUid).Bind(2, windowStart).Bind(3, windowEnd);
    while (overtime_.Next()) {
        _stAttUserOvertime r;
        r.STARTTIME = overtime_.Text(0);
        r.ENDTIME = overtime_.Text(1);
        // The five breaks follow the two times as groups of three columns: break 0 is in columns 2
        // to 4, break 4 in columns 14 to 16.
        for (int i = 0; i < 5; ++i) {
            r.USED_SLEEPTIME[i] = overtime_.Int(2 + 3 * i);
            r.SLEEPTIME_START[i] = overtime_.Text(3 + 3 * i);
            r.SLEEPTIME_END[i] = overtime_.Text(4 + 3 * i);
        }
        overtime.push_back(std::move(r));
    }
    in.overtime = AttOvertimePieces(overtime);

    // 2. Leave touching the calendar day.
    std::vector<AttLeaveRecord> leave;
    leave_.Reset();
    leave_.Bind(1, userUid).Bind(2, dayText + " 23:59:59").Bind(3, dayText + " 00:00:00");
    while (leave_.Next()) {
        AttLeaveRecord r{leave_.Text(0), leave_.Text(1), leave_.Text(2), leave_.Text(3), leave_.Int(4)};
        // A leave spanning several days is met on each of them; emplace keeps the first entry, so
        // it is held once per UID for FinishAttPerson.
        leaveTexts.emplace(r.uid, std::make_pair(r.start, r.end));
        leave.push_back(std::move(r));
    }
    in.leave = AttLeaveOfDay(day, leave);

    // 3. Periods: temporary schedule, else holiday, else the assigned schedules.
    std::vector<std::string> temp;
    temp_.Reset();
    temp_.Bind(1, userUid).Bind(2, dayText + " 00:00:00");
    while (temp_.Next())
        temp.push_back(temp_.Text(0));
    std::vector<std::string> scheduleList;
    // Stays null when the person has a temporary schedule: that takes precedence, so neither
    // holidays nor assigned schedules are looked at and no holiday time is credited.
    const Holiday* holiday = nullptr;
    if (temp.empty()) {
        holiday = &HolidayOf(day);
        if (!holiday->found) {
            for (const Assignment& a : assignments) {
                // Two ranges have to contain the day, both inclusive: the person's assignment and,
                // below, the schedule itself. The periods of all assignments that pass are joined
                // in assignment order.
                if (day < a.range.first || day > a.range.last)
                    continue;
                const Schedule& s = ScheduleOf(a.runUid);
                if (!s.found || day < s.first || day > s.last)
                    continue;
                const std::vector<std::string>& uids = ScheduleDay(a.runUid, ScheduleDayNumber(s.units, s.cycle, day));
                scheduleList.insert(scheduleList.end(), uids.begin(), uids.end());
            }
        }
    }
    AttDayPlan plan = ChooseAttDayPeriods(temp.empty() ? nullptr : &temp, holiday && holiday->found, scheduleList);
    if (plan.holiday) {
        std::vector<AttDateRange> ranges;
        for (const Assignment& a : assignments)
            ranges.push_back(a.range);
        if (AttHolidayCredited(ranges, day)) {
            totals.r6.GUO_JIA_DAYS += 1;
            // WORKMINS is in minutes and the total in seconds: a period of 480 minutes adds
            // 28,800. The day itself counts even when the minutes are 0.
            totals.r6.GUO_JIA_TIME += 60 * HolidayMinutes(holiday->periodUid);
        }
    }
    // A UID without a usable period is left out and the day is computed with the rest.
    for (const std::string& uid : plan.periodUids)
        if (const AttPeriod* p = Period(uid))
            in.periods.push_back(*p);

    // 4. Punches of the day window.
    punches_.Reset();
    punches_.Bind(1, userId).Bind(2, windowStart).Bind(3, windowEnd);
    while (punches_.Next())
        in.punches.push_back(punches_.Text(0));
    return in;
}

bool Run::ComputePerson(const _stAttSetting& rules, const std::string& userUid, const std::vector<AttTime>& days,
                        const std::string& startDate, const std::string& endDate, int total, int& done,
                        const AttComputeProgress& progress, AttCancel* cancel, CAttReportBuffer& rows, int& refused)
{
    AttPerson who;
    person_.Reset();
    person_.Bind(1, userUid);
    while (person_.Next()) {  // the last row wins
        who.userId = person_.Text(0);
        who.name = att::Ansi(person_, 1);
        who.deptName = att::Ansi(person_, 2);
    }
    AttPersonTotals totals;
    const std::string from = startDate + " 00:00:00", to = endDate + " 23:59:59";
    // Needs the USERID read just above, because the supplementary punches are counted by it, while
    // leave is counted by the UID. Both counts cover whole calendar days, not the 04:00 window.
    totals.r6.YI_CHANG_BU_DAN_CI = Count(replenishCount_, who.userId, from, to) + Count(leaveCount_, userUid, from, to);

    std::vector<Assignment> assignments;
    assignments_.Reset();
    assignments_.Bind(1, userUid);
    while (assignments_.Next()) {
        Assignment a;
        a.runUid = assignments_.Text(0);
        // An assignment with an unreadable date is dropped, so it gives neither periods nor the
        // right to holiday credit.
        if (TryParseAttDate(assignments_.Text(1).c_str(), a.range.first) &&
            TryParseAttDate(assignments_.Text(2).c_str(), a.range.last))
            assignments.push_back(std::move(a));
    }

    // The context refers to the person, the totals and the buffer instead of copying them; what
    // GatherDay adds to totals is thus part of what FinishAttPerson sees.
    AttDayContext ctx{rules, who, totals, rows};
    std::map<std::string, std::pair<std::string, std::string>> leaveTexts;
    const std::string label = "<" + who.name + ">" + who.userId + " ";
    // Never destroyed: a computation may still run during an exit().
    static const std::string& kBegin = *new std::string(ToAnsi(kAttComputeBegin));
    static const std::string& kEnd = *new std::string(ToAnsi(kAttComputeEnd));
    for (AttTime day : days) {
        // Leaves before FinishAttPerson, with the rows of earlier days still in the buffer. The
        // caller must then end the run without moving them to the writer.
        if (att::Stopped(cancel))
            return false;
        const std::string dayText = FormatAttDate(day);
        if (progress)
            progress(total, done, kBegin + label + dayText);
        ComputeAttDay(ctx, GatherDay(userUid, who.userId, day, assignments, totals, leaveTexts));
        ++done;
        if (progress)
            progress(total, done, kEnd + label + dayText);
    }
    FinishAttPerson(ctx, leaveTexts);
    refused += ctx.failures;
    return true;
}

// Gives the date in the standard form used for the queries. Text that is not a date is returned
// unchanged with ok false, and the caller then computes no days.
std::string QueryDate(const std::string& text, AttTime& day, bool& ok)
{
    ok = TryParseAttDate(text.c_str(), day);
    return ok ? FormatAttDate(day) : text;
}

}  // namespace

int ComputeReports(const _stAttReportQuery& query, const AttComputeProgress& progress, AttCancel* cancel)
{
    CVXAttendanceDB* adb = CVXAttendanceDB::GetInstance();
    sqlite3* db = adb->Connection();
    if (!db)
        return SQLITE_MISUSE;
    int rc = SQLITE_OK;
    {
        // The lock covers only the clearing and is released before any computing starts. From here
        // on the previous report is gone, and a run that ends early leaves just the persons
        // committed so far.
        std::unique_lock lock(AttReportTablesLock());  // a reader taking its snapshot sees the old run whole
        rc = ClearReportTables();
    }
    if (rc != SQLITE_OK)
        return rc;
    _stAttSetting rules{};
    adb->LoadSetting(rules);  // a failed read leaves zeros: no grace, no rules

    Run run(db);
    if ((rc = run.Prepared()) != SQLITE_OK)
        return rc;
    Run::Persons persons(db, query);

    AttTime first = 0, last = 0;
    bool okFirst = false, okLast = false;
    const std::string startDate = QueryDate(query.startDate, first, okFirst);
    const std::string endDate = QueryDate(query.endDate, last, okLast);
    std::vector<AttTime> days;
    // Both ends are included: the 1st to the 31st gives 31 days, and a last date before the first
    // gives none.
    if (okFirst && okLast)
        for (AttTime d = first; d <= last; d += 86400)
            days.push_back(d);

    // Progress counts person-days: 31 days for 200 persons make 6,200 steps.
    const int total = static_cast<int>(days.size()) * persons.Count();
    int done = 0;
    if (progress)
        progress(total, 0, ToAnsi(kAttComputeReady));

    // Each person is computed with reads only, then written in one short transaction, so the
    // write lock is held only while the person's rows are inserted. A stop ends the run between two
    // persons: the one it came upon is dropped with what she had of her days.
    int failures = 0;
    CAttReportBuffer rows;
    CAttReportWriter writer;
    std::string uid;
    while (persons.Next(uid)) {
        if (att::Stopped(cancel))
            break;
        store::Exec(db, "BEGIN");  // one read snapshot for the person's reads
        const bool whole = run.ComputePerson(rules, uid, days, startDate, endDate, total, done, progress, cancel, rows, failures);
        // Also runs after a stop, so the connection is not left inside a transaction. It has to
        // come before the write transaction below, since SQLite does not allow one BEGIN inside
        // another.
        store::Exec(db, "COMMIT");
        if (!whole)
            break;
        att::Transaction tx(db);
        if (!tx.Ok())
            return tx.Code();
        // Adds the rows refused on writing to those the buffer refused earlier. Refused rows do
        // not hold back the person's other rows; the run goes on and reports the sum at the end.
        failures += rows.MoveTo(writer);
        if ((rc = att::Commit(tx)) != SQLITE_OK)
            return rc;
    }
    // A failed commit returns at once, but refused rows turn the result into an error only here,
    // after the persons have been handled. A stop is no error in itself: without refused rows the
    // result is SQLITE_OK.
    if (failures > 0) {
        // Must come before the log call, which takes its text from the stored failure.
        store::SetLastFailure(SQLITE_ERROR, std::to_string(failures) + " report rows could not be written");
        AttLogFailure("attendance computation: " + store::LastFailure().text);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// The SQL texts of GatherDay's own reads for a person and day, including the periods of a schedule
// day. The lookups of holidays and of the schedules' own rows are not in the list.
std::vector<std::string> AttComputePersonDayStatements()
{
    return {kOvertimeSql, kLeaveSql, kTempSql, kPunchSql, kScheduleDaySql};
}
