// Rules of one shift, one day and the overtime of a day, computed over plain inputs into a
// memory sink. Each table row is one rule; texts are compared in UTF-8.
#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttCompute.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using MemorySink = CAttReportBuffer;

// kDay and kDayText name the same day and must change together: punches and leave are built from
// the text, the day input from the number. The weekday matters too, because the day-number test
// expects 1 for this Monday.
const int64_t kDay = MakeAttTime(2020, 5, 4);  // a Monday
const std::string kDayText = "2020-05-04";

// Sends the row through MakeAttPeriod, so the tests use the same conversion from clock texts that
// they check. EXPECT_TRUE does not stop the test: if a row is refused, its failure is reported
// here and the caller goes on with whatever p holds.
AttPeriod Period(const char* start, const char* end, const char* in1, const char* in2, const char* out1,
                 const char* out2, int workMins = 0, int usedSleep = 0, const char* s1 = "", const char* s2 = "",
                 const char* name = "Day")
{
    _stAttSchClass row = AttComputeFixture::SchClass(name, start, end, in1, in2, out1, out2, workMins, usedSleep, s1, s2);
    // Periods built here share one UID, so tests with several periods tell them apart by name and
    // times.
    row.UID = "P1";
    AttPeriod p;
    EXPECT_TRUE(MakeAttPeriod(row, p));
    return p;
}
// The plain nine-hour shift, 32400 seconds due. Check-in is taken from 08:00 to 10:00 and
// check-out from 17:00 to 20:00, so a punch outside both windows has no role in it.
AttPeriod Office()
{
    return Period("09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00");
}

// Short texts are clock times and get the day put in front. Anything longer than the 8 characters
// of "HH:MM:SS" is taken as a full date and time, which is how a case places a punch on the next
// day, as in "2020-05-05 01:30:00".
std::vector<std::string> Punches(std::initializer_list<const char*> times, const std::string& day = kDayText)
{
    std::vector<std::string> out;
    for (const char* t : times)
        out.push_back(std::string(t).size() > 8 ? std::string(t) : day + " " + t);
    return out;
}

// Both ends fall on kDay. A leave that runs over midnight has to be built as an AttLeaveRecord
// directly, as the leave key test does.
AttLeaveRecord Leave(const char* uid, const char* cls, const char* from, const char* to, int unpaid = 0)
{
    return AttLeaveRecord{uid, kDayText + " " + from, kDayText + " " + to, cls, unpaid};
}

// Unlike Leave, this takes full date and time texts, so an overtime record can end on the
// following day. No breaks are set here; the Pieces test adds them afterwards.
_stAttUserOvertime Overtime(const std::string& from, const std::string& to)
{
    _stAttUserOvertime r;
    r.STARTTIME = from;
    r.ENDTIME = to;
    return r;
}

// Holds what one computation writes to, so that a test can read it afterwards. Totals and sink
// rows add up over repeated calls of Run, so a case that expects exact counts needs a fresh
// object. The name and department are converted to ANSI here, and texts read back from the rows go
// through ToUtf8 before they are compared.
struct DayRun {
    MemorySink sink;
    AttPersonTotals totals;
    AttPerson person{"7", ToAnsi("李四"), ToAnsi("研发")};
    int failures = 0;

    void Run(const _stAttSetting& rules, const AttDayInput& in)
    {
        AttDayContext ctx{rules, person, totals, sink};
        ComputeAttDay(ctx, in);
        failures += ctx.failures;
    }
};

// Leave and overtime go through AttLeaveOfDay and AttOvertimePieces first, because the computation
// takes clipped, sorted leave and ready-cut overtime pieces instead of raw records. Periods and
// punches are passed on in the order given.
AttDayInput Day(std::vector<AttPeriod> periods, std::vector<std::string> punches,
                std::vector<AttLeaveRecord> leave = {}, std::vector<_stAttUserOvertime> overtime = {})
{
    AttDayInput in;
    in.day = kDay;
    in.periods = std::move(periods);
    in.punches = std::move(punches);
    in.leave = AttLeaveOfDay(kDay, leave);
    in.overtime = AttOvertimePieces(overtime);
    return in;
}

// "SHIJI in-out late/early q c z | CHULI in-out late/early q c z | attended | detail"
std::string Summary(const _stAttReport7Row& r)
{
    // Late and early times are in seconds, and -1 marks a missing punch. The three digits are the
    // absence, late and early counts. For example "09:06-18:00 360/0 010" is a check-in six
    // minutes late, counted once as late. The first block shows the punches as made, the second
    // the result after the rules.
    std::ostringstream s;
    s << r.SHIJI_CHECKINTIME << "-" << r.SHIJI_CHECKOUTTIME << " " << r.SHIJI_CHI_DAO_TIME << "/"
      << r.SHIJI_ZAO_TUI_TIME << " " << r.SHIJI_QUEQIN_CI << r.SHIJI_CHIDAO_CI << r.SHIJI_ZAOTUI_CI << " | "
      << r.CHULI_CHECKINTIME << "-" << r.CHULI_CHECKOUTTIME << " " << r.CHULI_CHI_DAO_TIME << "/"
      << r.CHULI_ZAO_TUI_TIME << " " << r.CHULI_QUEQIN_CI << r.CHULI_CHIDAO_CI << r.CHULI_ZAOTUI_CI << " | "
      << r.SHIJICHUQINTIME << " | " << ToUtf8(r.DETAIL);
    return s.str();
}
std::string Exceptions(const MemorySink& sink)
{
    // Joins the rows in the order they were written, so the order is part of the expectation, and
    // an empty result means that no exception row was written. The digits are absence, late and
    // early, as in "010 09:06:00".
    std::string s;
    for (const auto& r : sink.r5)
        s += (s.empty() ? "" : "; ") + std::to_string(r.KUANGGONG) + std::to_string(r.LATE) +
             std::to_string(r.EARLY) + " " + ToUtf8(r.DETAIL);
    return s;
}
std::string Punch1(const MemorySink& sink)
{
    // substr(11) drops the date and the space after it, "2020-05-04 " being 11 characters, and
    // leaves the clock time. A TIME shorter than that would make substr throw. Rows stay in sink
    // order, which the tests compare as well.
    std::string s;
    for (const auto& r : sink.r1)
        s += (s.empty() ? "" : "; ") + r.TIME.substr(11) + " " + ToUtf8(r.ATTENDSTATUS) + "/" +
             ToUtf8(r.ABNORMALSTATUS);
    return s;
}

_stAttSetting Defaults()
{
    // The values are positional and follow the field order of _stAttSetting, so a field inserted
    // there shifts the meaning of those after it. With these values five whole minutes of lateness
    // are forgiven, and a missing punch brings no default late or early time until a case switches
    // that on.
    return _stAttSetting{5, 5, 0, 0, 60, 0, 0, 60, 0, 100, 0, 100};
}

// Starts from Defaults and changes the named int fields through member pointers, so a case states
// just what differs. Changes apply in order; if a field is named twice, the later value stays.
_stAttSetting Rules(std::initializer_list<std::pair<int _stAttSetting::*, int>> changes)
{
    _stAttSetting v = Defaults();
    for (auto [field, value] : changes)
        v.*field = value;
    return v;
}

// Runs one period per case and compares its detail row, its exception rows and its work times.
// Lateness is cut to whole minutes before it meets the grace: 09:05:30 is 300 seconds late and
// still forgiven, while 09:06:00 is 360 and leaves a gap. One gap is enough to bring the attended
// time to 0, apart from leave that counts as attended.
TEST(AttComputeShift, Rules)
{
    using R = _stAttSetting;
    const AttPeriod office = Office();
    // The break from 12:00 to 13:00 is in use, so 9 hours less 1 give 28800 seconds attended. The
    // work time in the other report still runs from punch to punch, 08:59 to 18:00, which is
    // 09:01.
    const AttPeriod withBreak =
        Period("09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00", 0, 1, "12:00:00", "13:00:00");
    // 480 working minutes on a nine-hour shift lower work and standard time to 08:00, while the
    // attended time stays at the full 32400 seconds.
    const AttPeriod workMins = Period("09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00", 480);
    // The check-out window runs from 22:00 to 02:00, so its end belongs to the next day. A punch
    // at 01:30 there is the check-out, and the work time is 17:58 to 01:30, or 07:32, against a
    // standard time of 04:00.
    const AttPeriod night = Period("18:00:00", "22:00:00", "17:00:00", "19:00:00", "22:00:00", "02:00:00");
    // The end lies before the start and is not moved to the next day. The case expects the period
    // to count as 0 and the detail text to say so.
    const AttPeriod reversed = Period("22:00:00", "06:00:00", "21:00:00", "23:00:00", "05:00:00", "07:00:00");
    // The late-absence rule shows why the order of rules matters. A check-in at 09:40 is past the
    // 30 minutes allowed, so it is treated as no check-in although a grace of 60 minutes would
    // have forgiven it. The gap then starts at 09:30, where the allowance ends, and not at 09:00.
    struct Case {
        const char* rule;
        _stAttSetting rules;
        AttPeriod period;
        std::vector<std::string> punches;
        // Leave shortens the time due. With unpaid sick leave from 09:00 to 12:00 and a check-in
        // at 12:05, only 12:00-12:05 is a gap, yet the lateness is still counted from 09:00 as
        // 03:05. Paid leave until 13:00 keeps its 14400 seconds as attended even though a later
        // gap cancels the rest.
        std::vector<AttLeaveRecord> leave;
        // r7 is compared with Summary and r5 with Exceptions; the other four are fields of the
        // single r2 row. An empty text there means that the field must be blank, which differs
        // from "00:00". A default early leave of 30 minutes replaces the missing check-out by
        // 17:30, so 08:50 to 17:30 gives 08:40 of work.
        std::string r7, r5, late, early, work, standard;
    } cases[] = {
        {"on time", Defaults(), office, Punches({"08:55:00", "18:05:00"}), {},
         "08:55-18:05 0/0 000 | 08:55-18:05 0/0 000 | 32400 | ", "", "", "", "09:10", "09:00"},
        {"grace counts as attended", Defaults(), office, Punches({"09:04:59", "18:00:00"}), {},
         "09:04-18:00 240/0 010 | 09:00-18:00 0/0 000 | 32400 | ", "010 不扣工作时间的迟到", "", "", "09:00", "09:00"},
        {"5m30s late is 5 minutes", Defaults(), office, Punches({"09:05:30", "18:00:00"}), {},
         "09:05-18:00 300/0 010 | 09:00-18:00 0/0 000 | 32400 | ", "010 不扣工作时间的迟到", "", "", "09:00", "09:00"},
        {"late beyond grace leaves a gap", Defaults(), office, Punches({"09:06:00", "18:00:00"}), {},
         "09:06-18:00 360/0 010 | 09:06-18:00 360/0 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:00:00-09:06:00",
         "010 09:06:00", "00:06", "", "08:54", "09:00"},
        {"graced early leave counts as attended", Defaults(), office, Punches({"09:00:00", "17:56:00"}), {},
         "09:00-17:56 0/240 001 | 09:00-18:00 0/0 000 | 32400 | ", "001 不扣工作时间的早退", "", "", "09:00", "09:00"},
        {"early beyond grace", Defaults(), office, Punches({"09:00:00", "17:30:00"}), {},
         "09:00-17:30 0/1800 001 | 09:00-17:30 0/1800 100 | 0 | 缺勤时间段有1段空缺,第一空缺是17:30:00-18:00:00",
         "001 17:30:00", "", "00:30", "08:30", "09:00"},
        {"late-absence rule comes before the grace", Rules({{&R::onceLateAbsentOn, 1}, {&R::onceLateAbsentMinutes, 30}, {&R::lateGrace, 60}}),
         office, Punches({"09:40:00", "18:00:00"}), {},
         "09:40-18:00 2400/0 010 | -18:00 -1/0 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:30:00-09:40:00",
         "100 没签到", "", "", "", ""},
        {"late within the late-absence rule is covered", Rules({{&R::onceLateAbsentOn, 1}, {&R::onceLateAbsentMinutes, 30}}),
         office, Punches({"09:20:00", "18:00:00"}), {},
         "09:20-18:00 1200/0 010 | 09:20-18:00 1200/0 010 | 32400 | 迟到时间00:20", "010 09:20:00", "00:20", "",
         "08:40", "09:00"},
        {"no punch at all", Defaults(), office, {}, {},
         "- -1/-1 100 | - -1/-1 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:00:00-18:00:00", "100 早晚都没打卡", "", "",
         "", ""},
        {"missing-punch rules penalise twice",
         Rules({{&R::noSignInOn, 1}, {&R::noSignOutOn, 1}}), office, {}, {},
         "- -1/-1 100 | - -1/-1 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:00:00-18:00:00",
         "010 没签到设置默认迟到60分钟; 001 没签退设置默认早退60分钟; 100 早晚都没打卡", "01:00", "01:00", "", ""},
        {"missing check-out as default early leave", Rules({{&R::noSignOutOn, 1}, {&R::noSignOutMinutes, 30}}),
         office, Punches({"08:50:00"}), {},
         "08:50- 0/-1 100 | 08:50-17:30 0/1800 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:00:00-18:00:00",
         "001 没签退设置默认早退30分钟", "", "00:30", "08:40", "09:00"},
        {"missing check-out as absence", Rules({{&R::noSignOutOn, 1}, {&R::noSignOutMode, 1}}), office,
         Punches({"08:50:00"}), {},
         "08:50- 0/-1 100 | 08:50- 0/-1 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:00:00-18:00:00", "100 没签退", "", "",
         "", ""},
        {"missing check-in off counts the start", Defaults(), office, Punches({"17:00:00"}), {},
         "-17:00 -1/3600 101 | 09:00-17:00 0/3600 100 | 0 | 缺勤时间段有1段空缺,第一空缺是09:00:00-18:00:00",
         "001 17:00:00", "", "01:00", "08:00", "09:00"},
        {"sick leave: window to the end, lateness not covered, work deducts only leave inside", Defaults(), office,
         Punches({"12:05:00", "18:00:00"}), {Leave("L1", "3", "09:00:00", "12:00:00", 1)},
         "12:05-18:00 11100/0 010 | 12:05-18:00 11100/0 100 | 0 | 缺勤时间段有1段空缺,第一空缺是12:00:00-12:05:00",
         "010 12:05:00", "03:05", "", "05:55", "06:00"},
        {"lateness excused by leave", Defaults(), office, Punches({"10:00:00", "18:00:00"}),
         {Leave("L1", "2", "09:00:00", "10:00:00", 1)},
         "10:00-18:00 3600/0 010 | 10:00-18:00 0/0 000 | 28800 | 迟到时间01:00", "010 10:00:00", "01:00", "",
         "08:00", "08:00"},
        {"paid leave counts as attended in a gap", Defaults(), office, Punches({"13:30:00", "18:00:00"}),
         {Leave("L1", "7", "09:00:00", "13:00:00")},
         "13:30-18:00 16200/0 010 | 13:30-18:00 16200/0 100 | 14400 | 缺勤时间段有1段空缺,第一空缺是13:00:00-13:30:00",
         "010 13:30:00", "04:30", "", "04:30", "05:00"},
        {"break is not due and covers", Defaults(), withBreak, Punches({"08:59:00", "18:00:00"}), {},
         "08:59-18:00 0/0 000 | 08:59-18:00 0/0 000 | 28800 | ", "", "", "", "09:01", "09:00"},
        {"work minutes shorten work time", Defaults(), workMins, Punches({"09:00:00", "18:00:00"}), {},
         "09:00-18:00 0/0 000 | 09:00-18:00 0/0 000 | 32400 | ", "", "", "", "08:00", "08:00"},
        {"check-out window past midnight", Defaults(), night, Punches({"17:58:00", "2020-05-05 01:30:00"}), {},
         "17:58-01:30 0/0 000 | 17:58-01:30 0/0 000 | 14400 | ", "", "", "", "07:32", "04:00"},
        {"reversed period counts nothing negative", Defaults(), reversed, Punches({"21:50:00"}), {},
         "21:50- 0/-1 100 | 21:50-06:00 0/0 000 | 0 | 时间段结束早于开始,按0计算", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new run for each case keeps the totals of one rule out of the next.
        DayRun run;
        run.Run(c.rules, Day({c.period}, c.punches, c.leave));
        // The rows are indexed below, so the counts are asserted and not just expected. A failed
        // ASSERT leaves the whole test, and the cases after it do not run.
        ASSERT_EQ(run.sink.r7.size(), 1u);
        ASSERT_EQ(run.sink.r2.size(), 1u);
        EXPECT_EQ(Summary(run.sink.r7[0]), c.r7);
        EXPECT_EQ(Exceptions(run.sink), c.r5);
        const _stAttReport2Row& r2 = run.sink.r2[0];
        EXPECT_EQ(r2.LATETIME, c.late);
        EXPECT_EQ(r2.LEAVEEARLYTIME, c.early);
        EXPECT_EQ(r2.WORKTIME, c.work);
        EXPECT_EQ(r2.WORKTIME_gu, c.standard);
        // A reversed period would show up here: end minus start for 22:00 to 06:00 is -57600
        // seconds, and adding that would pull a person's totals below zero.
        for (int v : {run.totals.r6.YINGDAO_TIME, run.totals.r6.SHIDAO_TIME, run.totals.r6.CHI_DAO_TIME,
                      run.totals.r6.ZAO_TUI_TIME, run.totals.r3.WORKTIME})
            EXPECT_GE(v, 0);
    }
}

TEST(AttComputeShift, NightPeriodEndingBeforeItStartsCountsNoWork)
{
    // 22:00-06:00 with 480 working minutes, on site from 21:50 to 03:30 the next day (5:40).
    // The period's length is not a number of hours, so no duration of it counts: not the time due,
    // not the work time, not the standard time.
    const AttPeriod night = Period("22:00:00", "06:00:00", "21:00:00", "23:00:00", "23:00:00", "07:00:00", 480);
    DayRun run;
    run.Run(Defaults(), Day({night}, Punches({"21:50:00", "2020-05-05 03:30:00"})));
    ASSERT_EQ(run.sink.r2.size(), 1u);
    EXPECT_EQ(Summary(run.sink.r7[0]), "21:50-03:30 0/0 000 | 21:50-03:30 0/0 000 | 0 | 时间段结束早于开始,按0计算");
    EXPECT_EQ(run.sink.r2[0].WORKTIME, "00:00");
    EXPECT_EQ(run.sink.r2[0].WORKTIME_gu, "00:00");
    EXPECT_EQ(run.totals.r3.WORKTIME, 0);
    // The attendance itself still counts once, because both punches are there; just the durations
    // are zero.
    EXPECT_EQ(run.totals.r3.SHIDAO, 1);
    EXPECT_EQ(run.totals.r6.YINGDAO_TIME, 0);
}

TEST(AttComputeShift, LeavePiecesAndTwoPeriods)
{
    // Two leaves of one class in one shift: _START of the first, _END of the second with its count.
    DayRun run;
    // L2 is passed before L1 on purpose. AttLeaveOfDay sorts by start, so the shared column must
    // begin with L1 at 09:00 whatever order the records come in.
    run.Run(Defaults(), Day({Office()}, Punches({"08:59:00", "18:01:00"}),
                                  {Leave("L2", "2", "14:00:00", "15:00:00", 1), Leave("L1", "2", "09:00:00", "10:00:00", 1),
                                   Leave("L9", "99", "16:00:00", "17:00:00")}));
    ASSERT_EQ(run.sink.r7.size(), 1u);
    const _stAttReport7Leave& shiJia = run.sink.r7[0].leave[AttLeaveColumnOfClass(2)];
    EXPECT_EQ(shiJia.START, "09:00");
    // The suffix is the number of pieces put into this column: the end is that of the second
    // leave, followed by _2.
    EXPECT_EQ(shiJia.END, "15:00_2");
    EXPECT_EQ(shiJia.TIME, 7200);
    // The unknown class counts only in the leave map and the totals (standard time 9h - 3h).
    EXPECT_EQ(run.totals.leaveSeconds.at("L9"), 3600);
    EXPECT_EQ(run.sink.r2[0].WORKTIME_gu, "06:00");
    EXPECT_EQ(run.totals.r6.SHI_JIA_TIME, 7200);

    // Two periods: the morning shift stops at the first punch at or after its end.
    const AttPeriod am = Period("08:00:00", "12:00:00", "07:00:00", "08:30:00", "11:30:00", "13:00:00", 0, 0, "", "", "AM");
    const AttPeriod pm = Period("13:00:00", "17:00:00", "12:00:00", "13:30:00", "16:30:00", "18:00:00", 0, 0, "", "", "PM");
    DayRun two;
    // 12:01 and 12:58 both lie in the morning check-out window and in the afternoon check-in
    // window. Since the morning shift stops at 12:01, 12:58 is left to serve as the afternoon
    // check-in.
    two.Run(Defaults(), Day({am, pm}, Punches({"07:55:00", "12:01:00", "12:58:00", "17:05:00"})));
    EXPECT_EQ(Punch1(two.sink), "07:55 AM签到/正常记录; 12:01 AM签退/正常记录; 12:58 PM签到/正常记录; 17:05 PM签退/正常记录");
    // One period takes the last punch of its window instead.
    DayRun one;
    // Both 18:01 and 19:30 lie in the check-out window of 17:00 to 20:00. The later one is used,
    // and the other is written as an invalid record after the punches that have a role.
    one.Run(Defaults(), Day({Office()}, Punches({"08:55:00", "18:01:00", "19:30:00"})));
    EXPECT_EQ(Punch1(one.sink), "08:55 Day签到/正常记录; 19:30 Day签退/正常记录; 18:01 /无效记录");
}

// Checks which punch gets which role and the order in which the rows are written. In the last case
// the office shift takes 19:00 as the last punch in its window, so the overtime from 19:00 has to
// start with the 18:00 punch instead.
TEST(AttComputeDay, PunchRolesAndOrder)
{
    struct Case {
        const char* rule;
        std::vector<AttPeriod> periods;
        std::vector<std::string> punches;
        std::vector<_stAttUserOvertime> overtime;
        std::string rows;
    } cases[] = {
        {"duplicate in the same minute takes part in nothing", {Office()},
         Punches({"08:01:05", "08:01:50", "18:00:00"}), {},
         "08:01 /重复记录; 08:01 Day签到/正常记录; 18:00 Day签退/正常记录"},
        {"no periods and no overtime: unscheduled", {}, Punches({"09:00:00", "18:00:00"}), {},
         "09:00 /未排班打卡; 18:00 /未排班打卡"},
        {"overtime only: the rest is leftover", {}, Punches({"17:50:00", "17:58:00", "22:05:00"}),
         {Overtime(kDayText + " 18:00:00", kDayText + " 22:00:00")},
         "17:58 加班签到/加班记录; 22:05 加班签退/加班记录; 17:50 /无效记录"},
        {"a single-period check-out window can take the overtime's punch", {Office()},
         Punches({"09:00:00", "18:00:00", "19:00:00", "21:00:00"}),
         {Overtime(kDayText + " 19:00:00", kDayText + " 21:00:00")},
         "09:00 Day签到/正常记录; 19:00 Day签退/正常记录; 18:00 加班签到/加班记录; 21:00 加班签退/加班记录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        DayRun run;
        run.Run(Defaults(), Day(c.periods, c.punches, {}, c.overtime));
        EXPECT_EQ(Punch1(run.sink), c.rows);
        // A punch gives exactly one row whatever its role, so duplicates and leftovers are neither
        // dropped nor written twice.
        EXPECT_EQ(run.sink.r1.size(), c.punches.size());
    }
}

TEST(AttComputeDay, AnyNumberOfPeriodsIsEvaluated)
{
    std::vector<AttPeriod> periods;
    // Gives six one-hour periods, starting at 06:00, 08:00 and so on up to 16:00. Check-in opens
    // half an hour before the start and check-out closes half an hour after the end, so windows of
    // neighbouring periods meet at 07:30 and the like but do not overlap.
    for (int h = 6; h < 18; h += 2) {
        char a[16], b[16], i1[16], o2[16];
        std::snprintf(a, sizeof a, "%02d:00:00", h);
        std::snprintf(b, sizeof b, "%02d:00:00", h + 1);
        std::snprintf(i1, sizeof i1, "%02d:30:00", h - 1);
        std::snprintf(o2, sizeof o2, "%02d:30:00", h + 1);
        periods.push_back(Period(a, b, i1, a, b, o2));
    }
    DayRun run;
    // No punches are needed: a period is due, and gets its detail row, even when nobody came.
    run.Run(Defaults(), Day(periods, {}));
    EXPECT_EQ(run.sink.r7.size(), 6u);
    EXPECT_EQ(run.totals.r3.YINGDAO, 6);
    EXPECT_EQ(run.totals.r6.YINGDAO_TIME, 6 * 3600);
}

// Checks how breaks cut an overtime record into pieces. Breaks are clock times without a date, so
// they must be placed relative to the start: 02:00 in a record from 22:00 belongs to the next day.
// Breaks of 19:00-19:30 and 19:15-20:00 remove one stretch, 19:00 to 20:00. A record with an
// unreadable time is left out without harming the others.
TEST(AttComputeOvertime, Pieces)
{
    // The used flag applies to all breaks of the record. Breaks fill the slots from index 0, so a
    // case may not list more of them than _stAttUserOvertime has slots.
    auto record = [](const char* from, const char* to, std::vector<std::pair<const char*, const char*>> breaks,
                     int used = 1) {
        _stAttUserOvertime r = Overtime(from, to);
        for (size_t i = 0; i < breaks.size(); ++i) {
            r.USED_SLEEPTIME[i] = used;
            r.SLEEPTIME_START[i] = breaks[i].first;
            r.SLEEPTIME_END[i] = breaks[i].second;
        }
        return r;
    };
    // Keeps day, hour and minute: substr(8, 8) of "2020-05-04 18:00:00" is "04 18:00". The day has
    // to stay, or a piece after midnight would look like one on the first day.
    auto text = [](const std::vector<AttInterval>& pieces) {
        std::string s;
        for (const AttInterval& p : pieces)
            s += (s.empty() ? "" : " ") + FormatAttDateTime(p.start).substr(8, 8) + "-" +
                 FormatAttDateTime(p.end).substr(8, 8);
        return s;
    };
    struct Case {
        const char* rule;
        std::vector<_stAttUserOvertime> records;
        std::string pieces;
    } cases[] = {
        {"break cuts", {record("2020-05-04 18:00:00", "2020-05-04 22:00:00", {{"19:00:00", "19:30:00"}})},
         "04 18:00-04 19:00 04 19:30-04 22:00"},
        {"unused break ignored", {record("2020-05-04 18:00:00", "2020-05-04 22:00:00", {{"19:00:00", "19:30:00"}}, 0)},
         "04 18:00-04 22:00"},
        {"overnight break placed after the start",
         {record("2020-05-04 22:00:00", "2020-05-05 06:00:00", {{"02:00:00", "02:30:00"}})},
         "04 22:00-05 02:00 05 02:30-05 06:00"},
        {"break outside or reversed ignored",
         {record("2020-05-04 18:00:00", "2020-05-04 22:00:00", {{"23:00:00", "23:30:00"}, {"20:00:00", "19:00:00"}})},
         "04 18:00-04 22:00"},
        {"overlapping breaks merged",
         {record("2020-05-04 18:00:00", "2020-05-04 22:00:00", {{"19:00:00", "19:30:00"}, {"19:15:00", "20:00:00"}})},
         "04 18:00-04 19:00 04 20:00-04 22:00"},
        {"pieces of all records in start order",
         {record("2020-05-04 19:00:00", "2020-05-04 20:00:00", {}), record("2020-05-04 05:00:00", "2020-05-04 06:00:00", {}),
          Overtime("bad", "2020-05-04 06:00:00")},
         "04 05:00-04 06:00 04 19:00-04 20:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(text(AttOvertimePieces(c.records)), c.pieces);
    }
}

// Of two punches before the start, the one nearer to it is used: 17:58 and not 17:50. Punches at
// 18:10 and 21:30 are 600 seconds late and 1800 early, and the piece then counts 0 instead of its
// 14400 seconds. Without punches the row still carries the full 14400.
TEST(AttComputeOvertime, PunchesOfAPiece)
{
    const _stAttUserOvertime ot = Overtime(kDayText + " 18:00:00", kDayText + " 22:00:00");
    struct Case {
        std::vector<std::string> punches;
        std::string r7, rows;
    } cases[] = {
        {Punches({"17:50:00", "17:58:00", "22:05:00"}), "17:58-22:05 0/0 000 | - 0/0 000 | 14400 | 加班排班",
         "17:58 加班签到/加班记录; 22:05 加班签退/加班记录; 17:50 /无效记录"},
        {Punches({"18:10:00", "21:30:00"}), "18:10-21:30 600/1800 111 | - 0/0 111 | 0 | 加班条规定时间不满足",
         "18:10 加班签到迟到/加班记录; 21:30 加班签退早退/加班记录"},
        {{}, "- -1/-1 000 | - 0/0 000 | 14400 | 加班排班", ""},
    };
    for (const Case& c : cases) {
        DayRun run;
        run.Run(Defaults(), Day({}, c.punches, {}, {ot}));
        ASSERT_EQ(run.sink.r7.size(), 1u);
        EXPECT_EQ(Summary(run.sink.r7[0]), c.r7);
        EXPECT_EQ(Punch1(run.sink), c.rows);
        // The key is the person's number, an underscore and the date.
        EXPECT_EQ(run.sink.r7[0].CUSTOMKEY, "7_2020-05-04");
        // Overtime never enters the person's totals.
        EXPECT_EQ(run.totals.r6.YINGDAO_CI, 0);
        EXPECT_EQ(run.totals.r3.YINGDAO, 0);
    }
}

TEST(AttComputeDecisions, DayNumberPeriodChoiceHolidayCreditLeaveKeys)
{
    const int64_t sunday = MakeAttTime(2020, 5, 10);
    // In a weekly schedule Sunday is day 7 and not 0, and in a monthly one the number is the day
    // of the month. A daily schedule has no choice of day and gives 0.
    struct DayNumber {
        int units, cycle;
        int64_t day;
        int expected;
    } numbers[] = {
        {kAttUnitWeek, 1, sunday, 7}, {kAttUnitWeek, 1, kDay, 1}, {kAttUnitWeek, 2, kDay, 1},
        {kAttUnitMonth, 1, sunday, 10}, {kAttUnitDay, 1, sunday, 0},
    };
    for (const DayNumber& n : numbers)
        EXPECT_EQ(ScheduleDayNumber(n.units, n.cycle, n.day), n.expected) << n.units << "/" << n.cycle;
    // The days a schedule page offers for a unit are the day numbers the computation gives, every one.
    for (int units : {kAttUnitDay, kAttUnitWeek, kAttUnitMonth, 5}) {
        std::set<int> given;
        // Steps through a whole year, so each weekday and the days 1 to 31 of the month turn up.
        // Adding 86400 reaches the next day because a civil day has that length here in any time
        // zone.
        for (int64_t d = MakeAttTime(2024, 1, 1); d <= MakeAttTime(2024, 12, 31); d += 86400) given.insert(ScheduleDayNumber(units, 1, d));
        std::set<int> offered;
        for (int n = 1; n <= ScheduleDayCount(units); ++n) offered.insert(n);
        // A unit that offers no days must give 0 for the entire year; otherwise both sets must
        // match, so a day offered but never computed fails as well.
        EXPECT_EQ(given, offered.empty() ? std::set<int>{0} : offered) << units;
    }

    const std::vector<std::string> schedule{"A", "B"};
    const std::vector<std::string> freeDay{"C", "", "D"}, temp{"C", "D"};
    // A null pointer means that there is no temporary day, and the schedule applies. A temporary
    // day that yields no periods leaves the day free and does not fall back on the schedule.
    EXPECT_EQ(ChooseAttDayPeriods(nullptr, false, schedule).periodUids, schedule);
    EXPECT_TRUE(ChooseAttDayPeriods(&freeDay, false, schedule).periodUids.empty());
    EXPECT_EQ(ChooseAttDayPeriods(&temp, true, schedule).periodUids, temp);
    EXPECT_FALSE(ChooseAttDayPeriods(&temp, true, schedule).holiday);  // a temporary day overrides a holiday
    AttDayPlan holiday = ChooseAttDayPeriods(nullptr, true, schedule);
    EXPECT_TRUE(holiday.holiday);
    EXPECT_TRUE(holiday.periodUids.empty());

    // kDay is the last day of the second range, which shows that the end date is included; the day
    // after it is not credited.
    const std::vector<AttDateRange> ranges{{MakeAttTime(2020, 1, 1), MakeAttTime(2020, 1, 31)},
                                           {MakeAttTime(2020, 5, 1), MakeAttTime(2020, 5, 4)}};
    EXPECT_TRUE(AttHolidayCredited(ranges, kDay));  // any row containing the day, not only the last read
    EXPECT_FALSE(AttHolidayCredited(ranges, MakeAttTime(2020, 5, 5)));
    EXPECT_FALSE(AttHolidayCredited({}, kDay));

    // The key is the start in seconds of the day, so 09:00 gives 32400. LONG and EVENING reach
    // beyond this day and both get 86399, the last second, which places them after MORNING even
    // though LONG began the day before.
    const std::vector<AttLeaveEntry> leave = AttLeaveOfDay(
        kDay, {AttLeaveRecord{"LONG", "2020-05-03 18:00:00", "2020-05-05 09:00:00", "1", 0},
               AttLeaveRecord{"MORNING", "2020-05-04 09:00:00", "2020-05-04 11:00:00", "1", 0},
               AttLeaveRecord{"EVENING", "2020-05-04 20:00:00", "2020-05-05 02:00:00", "1", 0}});
    ASSERT_EQ(leave.size(), 3u);
    EXPECT_EQ(leave[0].uid, "MORNING");
    EXPECT_EQ(leave[0].key, 32400);
    EXPECT_EQ(leave[1].uid, "LONG");  // equal keys keep their order
    EXPECT_EQ(leave[1].key, 86399);
    // The part outside the day is cut off, so LONG runs from the first to the last second of kDay.
    EXPECT_EQ(leave[1].start, kDay);
    EXPECT_EQ(leave[1].end, kDay + 86399);
    EXPECT_EQ(leave[2].uid, "EVENING");
    EXPECT_EQ(leave[2].key, 86399);
}

// Fills the totals by hand and checks the rows written once a person's days are done.
TEST(AttComputePerson, ClosingRows)
{
    DayRun run;
    run.totals.leaveSeconds = {{"B", 3600}, {"A", 0}};
    run.totals.r6.SHIDAO_TIME = 100;
    run.totals.r6.GUO_JIA_TIME = 28800;
    AttDayContext ctx{Defaults(), run.person, run.totals, run.sink};
    // B comes second by key but begins on 2 May, four days before A, so its row must come first.
    FinishAttPerson(ctx, {{"A", {"2020-05-06 09:00:00", "2020-05-06 10:00:00"}},
                          {"B", {"2020-05-02 13:00:00", "2020-05-04 18:00:00"}}});
    ASSERT_EQ(run.sink.r6.size(), 1u);
    // The sum takes in the attended time and the leave: 100 + 28800 = 28900.
    EXPECT_EQ(run.sink.r6[0].HE_JI_TIME, 28900);
    ASSERT_EQ(run.sink.r4.size(), 2u);  // in the order of the leave's start
    EXPECT_EQ(run.sink.r4[0].STARTTIME, "13:00:00");
    EXPECT_EQ(run.sink.r4[0].ENDTIME, "18:00:00");
    // The valid time comes from the 3600 seconds collected for B in the totals, not from the two
    // days between its start and end.
    EXPECT_EQ(run.sink.r4[0].VALIDTIME, "01:00");
    EXPECT_EQ(run.sink.r4[0].ATTENDANCEDATE, "2020-05-02");
    // Leave with no counted seconds still gets its row.
    EXPECT_EQ(run.sink.r4[1].VALIDTIME, "00:00");
}

}  // namespace
