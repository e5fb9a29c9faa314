// The computation run on a small database: the seven tables after a run, person order, progress,
// stops (only whole persons stay), notes, statement plans and failed inserts.
#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttComputeRun.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttSql.h"
#include "common/TempDir.h"
#include "platform/win/Workers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace {

// Every test gets a new fixture object and so its own database file, holding one department, one
// period and one weekly schedule. Tests add persons and punches, call ComputeReports, then read
// the stored tables back through Rows.
class AttComputeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, but TearDown still runs.
        ASSERT_EQ(f.db->Open(dir.File("att.db").c_str()), 0) << CVXAttendanceDB::GetLastErrorText();
        dept = f.Dept("1", "研发");
        // Check-in counts from 08:00 to 10:00 and check-out from 17:00 to 20:00. The working
        // minutes stay at the default 0, so a holiday credited with this period adds a day but no
        // time.
        day = f.Period("白班", "09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00");
        week = f.Schedule("2020-01-01", "2020-12-31", {day}, {1, 2, 3, 4, 5});
    }
    void TearDown() override
    {
        // Fixture failures do not stop a test when they happen, so they are turned into a test
        // failure here.
        EXPECT_EQ(f.failures, 0);
        f.db->Close();
    }
    // Returns the UID, which a query of mode 1 takes, while Attend wants the userId. The
    // assignment covers all of 2020, so each Monday to Friday is a due day unless something frees
    // it.
    std::string Person(const std::string& userId, const char* name, int isLeave = 0)
    {
        std::string uid = f.User(userId, name, "1", isLeave);
        f.Assign(uid, week, "2020-01-01", "2020-12-31");
        return uid;
    }
    // Punches 08:55 and 18:05 on each of the dates.
    void Attend(const std::string& userId, std::initializer_list<const char*> dates)
    {
        // Both times lie inside the period's windows, five minutes outside the shift on either
        // side: 08:55 to 18:05 is 9 h 10 min, or 33000 seconds.
        for (const char* d : dates) {
            f.Punch(userId, std::string(d) + " 08:55:00");
            f.Punch(userId, std::string(d) + " 18:05:00");
        }
    }
    _stAttReportQuery Query(const char* from, const char* to, int mode, std::vector<std::string> uids)
    {
        return _stAttReportQuery{from, to, mode, std::move(uids)};
    }
    // Row is deduced from the list function passed in, so Rows(ListReport3) needs no template
    // argument. A failing list function fails the test, but the rows gathered so far are still
    // returned.
    template <class Row> std::vector<Row> Rows(int (*list)(const AttRowCallback<Row>&, AttCancel*))
    {
        std::vector<Row> rows;
        EXPECT_EQ(list([&](const Row& r) { rows.push_back(r); }, nullptr), 0);
        return rows;
    }

    TempDir dir;
    AttComputeFixture f;
    std::string dept, day, week;
};

TEST_F(AttComputeRun, FillsTheSevenTables)
{
    // Person 10 is stored before person 9, so the order checked below cannot come from the order
    // of insertion.
    const std::string ten = Person("10", "张三");
    const std::string nine = Person("9", "李四");
    Person("8", "王五", 1);  // has left: not computed by department
    Attend("10", {"2020-05-04", "2020-05-05"});
    // Person 9: late on Monday, a sick leave on Tuesday morning, a replenished punch, overtime.
    f.Punch("9", "2020-05-04 09:20:00");
    f.Punch("9", "2020-05-04 18:00:00");
    f.Punch("9", "2020-05-04 18:00:40");  // same minute: duplicate
    const std::string sick = f.Leave(nine, "2020-05-05 09:00:00", "2020-05-05 12:00:00", "3");
    // 12:00 is past the 10:00 end of the check-in window, yet it is expected as Tuesday's
    // check-in, at the moment the sick leave ends.
    f.Replenish("9", "2020-05-05 12:00:00");
    f.Punch("9", "2020-05-05 18:00:00");
    f.Overtime(nine, "2020-05-05 19:00:00", "2020-05-05 21:00:00");
    // A holiday on Wednesday with the day's period, a free Thursday by a temporary day, a period that
    // no longer exists on Friday.
    f.Holiday("2020-05-06", "2020-05-06", day);
    f.Punch("9", "2020-05-06 10:00:00");
    f.Temp(nine, "2020-05-07", "");
    f.Temp(nine, "2020-05-08", "0000000000000000000000000000GONE");

    std::vector<std::string> texts;
    ASSERT_EQ(ComputeReports(Query("2020-05-04", "2020-05-08", 0, {dept}),
                             [&](int total, int done, const std::string& text) {
                                 texts.push_back(std::to_string(total) + " " + std::to_string(done) + " " + ToUtf8(text));
                             },
                             nullptr),
              0)
        << CVXAttendanceDB::GetLastErrorText();
    // One message when the data is ready, then a start and an end message for each person and day:
    // 1 + 2 * (2 persons * 5 days) = 21.
    ASSERT_EQ(texts.size(), 21u);
    EXPECT_EQ(texts[0], "10 0 数据初始化完成");
    EXPECT_EQ(texts[1], "10 0 开始计算<李四>9 2020-05-04");  // 9 before 10: numeric order
    EXPECT_EQ(texts[2], "10 1 结束计算<李四>9 2020-05-04");
    EXPECT_EQ(texts[20], "10 10 结束计算<张三>10 2020-05-08");

    auto r1 = Rows(ListReport1);
    std::string punches;
    for (const auto& r : r1)
        if (r.USERID == "9")
            punches += r.TIME + " " + ToUtf8(r.ATTENDSTATUS) + "/" + ToUtf8(r.ABNORMALSTATUS) + "; ";
    // Times are shown to the minute, so 18:00:40 repeats 18:00 and is listed as a duplicate, ahead
    // of that day's normal punches. The punch on the holiday belongs to no shift and is listed as
    // unscheduled.
    EXPECT_EQ(punches,
              "2020-05-04 18:00 /重复记录; 2020-05-04 09:20 白班签到/正常记录; 2020-05-04 18:00 白班签退/正常记录; "
              "2020-05-05 12:00 白班签到/正常记录; 2020-05-05 18:00 白班签退/正常记录; "
              "2020-05-06 10:00 /未排班打卡; ");
    EXPECT_EQ(r1.front().id, 1);
    EXPECT_EQ(ToUtf8(r1.front().DEPTNAME), "研发");

    auto r2 = Rows(ListReport2);
    // Person 9: Monday and Tuesday only (holiday, free day and lost period give none); person 10
    // four weekdays.
    ASSERT_EQ(r2.size(), 6u);
    EXPECT_EQ(r2[0].LATETIME, "00:20");
    EXPECT_EQ(r2[1].WORKTIME, "06:00");  // 12:00..18:00, the leave lies outside that span

    auto r3 = Rows(ListReport3);
    ASSERT_EQ(r3.size(), 2u);
    EXPECT_EQ(r3[0].USERID, "9");
    EXPECT_EQ(r3[0].YINGDAO, 2);
    EXPECT_EQ(r3[0].SHIDAO, 2);
    // Monday's 09:20 is 1200 seconds late. Tuesday's check-in at 12:00 counts as three full hours
    // late: the sick leave is not taken off in this table. Together 12000 seconds.
    EXPECT_EQ(r3[0].LATETIME, 1200 + 3 * 3600);
    EXPECT_EQ(r3[1].USERID, "10");
    // Here the working time is the whole span between the punches, 33000 seconds a day, including
    // the minutes before 09:00 and after 18:00.
    EXPECT_EQ(r3[1].WORKTIME, 2 * (9 * 3600 + 600));

    auto r4 = Rows(ListReport4);
    ASSERT_EQ(r4.size(), 1u);
    EXPECT_EQ(r4[0].USERID, "9");
    EXPECT_EQ(r4[0].STARTTIME, "09:00:00");
    EXPECT_EQ(r4[0].VALIDTIME, "03:00");
    EXPECT_EQ(r4[0].ATTENDANCEDATE, "2020-05-05");

    auto r5 = Rows(ListReport5);
    // Two rows for person 9, late on Monday and on Tuesday, then two for person 10, who has no
    // punches on Thursday and Friday. Wednesday's holiday adds none.
    ASSERT_EQ(r5.size(), 4u);
    EXPECT_EQ(r5[0].CUSTOMKEY, "9_2020-05-04_0_1_0");
    EXPECT_EQ(r5[0].TIME, "09:00:00-18:00:00");
    EXPECT_EQ(r5[1].DETAIL, "12:00:00");
    EXPECT_EQ(ToUtf8(r5[3].DETAIL), "早晚都没打卡");

    auto r6 = Rows(ListReport6);
    ASSERT_EQ(r6.size(), 2u);
    EXPECT_EQ(r6[0].GUO_JIA_DAYS, 1);
    EXPECT_EQ(r6[0].GUO_JIA_TIME, 0);  // the period has no working minutes
    EXPECT_EQ(r6[0].YI_CHANG_BU_DAN_CI, 2);  // one replenishment, one leave
    EXPECT_EQ(r6[0].BING_JIA_TIME, 3 * 3600);
    EXPECT_EQ(r6[0].HE_JI_TIME, r6[0].SHIDAO_TIME + r6[0].GUO_JIA_TIME);
    EXPECT_EQ(r6[1].SHIDAO_CI, 2);
    // Unlike the working time in the third table, this one is cut to the shift: 09:00 to 18:00 is
    // 32400 seconds, whatever was punched outside it.
    EXPECT_EQ(r6[1].SHIDAO_TIME, 2 * 32400);

    auto r7 = Rows(ListReport7);
    ASSERT_EQ(r7.size(), 7u);  // six shifts and one overtime piece
    // The overtime piece follows the shift of its own day, so it stands at index 2, after Monday's
    // and Tuesday's shifts. It has no lateness to measure and carries -1 there.
    EXPECT_EQ(r7[2].STARTTIME, "19:00");
    EXPECT_EQ(r7[2].SHIJI_CHI_DAO_TIME, -1);
    EXPECT_EQ(r7[2].CUSTOMKEY, "9_2020-05-05");
    EXPECT_EQ(r7[1].leave[AttLeaveColumnOfClass(3)].START, "09:00");
    // The leave from 09:00 to 12:00 and the presence from 12:00 to 18:00 cover all 32400 seconds;
    // less 10800 of leave, 21600 remain.
    EXPECT_EQ(r7[1].SHIJICHUQINTIME, 32400 - 3 * 3600);  // leave and presence join: no gap, less the sick leave
}

// A person who has left is computed in mode 1 only; modes 0 and 2 pass over him, even when mode 2
// is given his UID. All cases share one database, so a case expecting 0 persons after one with 1
// also shows that a run replaces the earlier rows.
TEST_F(AttComputeRun, PersonsByModeAndEmptyRuns)
{
    const std::string left = Person("8", "王五", 1);
    Attend("8", {"2020-05-04"});
    struct Case {
        _stAttReportQuery query;
        size_t persons;
    } cases[] = {
        {Query("2020-05-04", "2020-05-04", 0, {dept}), 0},
        {Query("2020-05-04", "2020-05-04", 1, {left}), 1},
        {Query("2020-05-04", "2020-05-04", 2, {left}), 0},
        {Query("2020-05-05", "2020-05-04", 1, {left}), 1},  // no days: the person's summary only
        {Query("2020-05-04", "2020-05-04", 1, {}), 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 because 0 is an expected total: a run with nothing to compute must still
        // report progress once.
        int lastTotal = -1;
        ASSERT_EQ(ComputeReports(c.query, [&](int total, int, const std::string&) { lastTotal = total; }, nullptr), 0);
        EXPECT_EQ(Rows(ListReport3).size(), c.persons);
        // The factor is the number of days. It is enough to compare the dates because each case
        // spans either a single day or a reversed, empty range.
        EXPECT_EQ(lastTotal, static_cast<int>(c.persons) * (c.query.startDate == c.query.endDate ? 1 : 0));
    }
}

TEST_F(AttComputeRun, HolidayCreditNeedsAnAssignmentAndALivePeriod)
{
    // Wednesday: a holiday credited with an eight-hour period; Thursday: a holiday whose period is
    // gone (the day is still free, with no credit).
    const std::string eight = f.Period("全天", "09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00", 480);
    f.Holiday("2020-05-06", "2020-05-06", eight);
    f.Holiday("2020-05-07", "2020-05-07", "0000000000000000000000000000GONE");
    const std::string assigned = Person("1", "甲");
    // Created with f.User instead of Person, which would assign the weekly schedule.
    const std::string unassigned = f.User("2", "乙", "1");
    const std::string ended = f.User("3", "丙", "1");
    f.Assign(ended, week, "2020-01-01", "2020-05-05");  // ends before the holidays
    ASSERT_EQ(ComputeReports(Query("2020-05-06", "2020-05-07", 1, {assigned, unassigned, ended}), nullptr, nullptr), 0);
    auto r6 = Rows(ListReport6);
    ASSERT_EQ(r6.size(), 3u);
    struct Credit {
        // The assigned person gets both holidays as days, but only Wednesday's period gives time:
        // 480 * 60 = 28800 seconds. The others get nothing, since no assignment covers the two
        // dates.
        int days, seconds;
    } expected[] = {{2, 480 * 60}, {0, 0}, {0, 0}};
    for (size_t i = 0; i < r6.size(); ++i) {
        EXPECT_EQ(r6[i].GUO_JIA_DAYS, expected[i].days) << r6[i].USERID;
        EXPECT_EQ(r6[i].GUO_JIA_TIME, expected[i].seconds) << r6[i].USERID;
        EXPECT_EQ(r6[i].HE_JI_TIME, r6[i].SHIDAO_TIME + r6[i].GUO_JIA_TIME) << r6[i].USERID;
    }
    EXPECT_TRUE(Rows(ListReport7).empty());  // both days free for everybody
}

TEST_F(AttComputeRun, HolidayCreditTakesTheWorkingMinutesOfAPeriodThatCannotBeAShift)
{
    // The holiday's period is stored without a check-in window: it cannot be evaluated as a
    // shift, yet it exists and credits its working minutes, and nothing claims it is missing.
    const std::string blank = f.Period("假日", "09:00:00", "18:00:00", "", "", "17:00:00", "20:00:00", 450);
    f.Holiday("2020-05-06", "2020-05-06", blank);
    const std::string assigned = Person("1", "甲");
    // The capture must begin before the run, as the missing-period message would be written while
    // it computes.
    testing::internal::CaptureStderr();
    ASSERT_EQ(ComputeReports(Query("2020-05-06", "2020-05-06", 1, {assigned}), nullptr, nullptr), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    auto r6 = Rows(ListReport6);
    ASSERT_EQ(r6.size(), 1u);
    EXPECT_EQ(r6[0].GUO_JIA_DAYS, 1);
    EXPECT_EQ(r6[0].GUO_JIA_TIME, 450 * 60);
    EXPECT_EQ(log.find("does not exist"), std::string::npos) << log;
}

TEST_F(AttComputeRun, AStopEndsTheRunBetweenTwoWholePersons)
{
    const std::string first = Person("1", "甲");
    const std::string second = Person("2", "乙");
    Attend("1", {"2020-05-04", "2020-05-05", "2020-05-06", "2020-05-07"});
    Attend("2", {"2020-05-04"});
    const auto query = Query("2020-05-04", "2020-05-08", 1, {first, second});  // five working days each
    // The rows stored, read from another thread's connection (what is committed): each person's
    // summary and her daily rows.
    struct Stored {
        std::vector<_stAttReport3Row> r3;
        std::map<std::string, int> daily;  // USERID -> rows of tb_REPORT_7
        size_t r6 = 0;
    };
    // The extra thread makes the lists read through a connection of their own, so rows the run
    // left uncommitted would not show up. It is joined before s is returned, so nothing writes to
    // s any more.
    auto stored = [] {
        Stored s;
        std::thread([&s] {
            ListReport3([&s](const _stAttReport3Row& r) { s.r3.push_back(r); });
            ListReport7([&s](const _stAttReport7Row& r) { ++s.daily[r.USERID]; });
            ListReport6([&s](const _stAttReport6Row&) { ++s.r6; });
        }).join();
        return s;
    };
    struct Case {
        const char* what;
        // With five days each, 0 to 4 days done fall in the first person and 5 to 9 in the second.
        // So 4 is the start of the first person's last day, and 8 the start of the second person's
        // fourth.
        int stopAt;    // the stop comes as the day after this many comes up
        bool program;  // the program's stop, else the run's own token
        std::vector<std::string> whole;
    } cases[] = {
        {"the token during the first person's third day", 2, false, {}},
        {"the program's stop during the first person's last day: she is whole", 4, true, {"1"}},
        {"the program's stop during the second person's first day", 5, true, {"1"}},
        {"the token during the second person's fourth day", 8, false, {"1"}},
    };
    for (const Case& c : cases) {
        AttCancel cancel{false};
        const int rc = ComputeReports(query,
                                      [&](int, int done, const std::string& text) {
                                          // The end message of one day and the start message of
                                          // the next carry the same done count, so the prefix is
                                          // tested too; otherwise the stop would come while the
                                          // previous day is being reported. The text is converted
                                          // because it arrives in the program's encoding.
                                          if (done != c.stopAt || ToUtf8(text).rfind("开始计算", 0) != 0) return;
                                          if (c.program) plat::RequestStop();
                                          else cancel = true;
                                      },
                                      &cancel);
        // The program's stop outlasts the run, so it is cleared before the next case. A stopped
        // run still returns 0.
        plat::ResetStopForTests();
        ASSERT_EQ(rc, 0) << c.what;
        const Stored s = stored();
        std::vector<std::string> persons;
        for (const _stAttReport3Row& r : s.r3) {
            persons.push_back(r.USERID);
            // Days without punches are due as well, so a whole person has 5 here however often she
            // attended. A smaller number would mean that a partly computed person was stored.
            EXPECT_EQ(r.YINGDAO, 5) << c.what << ": person " << r.USERID;
        }
        EXPECT_EQ(persons, c.whole) << c.what;
        EXPECT_EQ(s.r6, c.whole.size()) << c.what;
        EXPECT_EQ(s.daily.size(), c.whole.size()) << c.what;
        for (const auto& [userId, rows] : s.daily) EXPECT_EQ(rows, 5) << c.what << ": person " << userId;
    }
    // The next run computes everybody.
    ASSERT_EQ(ComputeReports(query, nullptr, nullptr), 0);
    const Stored all = stored();
    EXPECT_EQ(all.r3.size(), 2u);
    EXPECT_EQ(all.daily, (std::map<std::string, int>{{"1", 5}, {"2", 5}}));
}

TEST_F(AttComputeRun, NotesSurviveANewRunAndIdsRestart)
{
    const std::string uid = Person("5", "丙");
    const auto query = Query("2020-05-04", "2020-05-05", 1, {uid});
    ASSERT_EQ(ComputeReports(query, nullptr, nullptr), 0);
    // The key is the userId and the date. The quote and the wildcard characters in the text must
    // come back unchanged.
    ASSERT_EQ(SaveReport5Remark("5_2020-05-04", ToAnsi("病了 'x' %_")), 0);
    ASSERT_EQ(SaveReport5Remark("5_2020-05-05", ToAnsi("出差")), 0);
    ASSERT_EQ(SaveReport5Remark("5_2020-05-05", ""), 0);  // deletes it
    ASSERT_EQ(ComputeReports(query, nullptr, nullptr), 0);
    auto r7 = Rows(ListReport7);
    ASSERT_EQ(r7.size(), 2u);
    EXPECT_EQ(r7[0].id, 1);
    EXPECT_EQ(ToUtf8(r7[0].REMARK), "病了 'x' %_");
    EXPECT_EQ(r7[1].REMARK, "");
    auto r5 = Rows(ListReport5);
    ASSERT_FALSE(r5.empty());
    EXPECT_EQ(r5[0].id, 1);
    att::Stmt count(f.db->Connection(), "SELECT COUNT(*) FROM tb_REPORT_5_REMARK");
    ASSERT_EQ(att::Step(count), SQLITE_ROW);
    // Two keys were written and one was emptied again, so one row is left; an empty note is not
    // stored as a blank row.
    EXPECT_EQ(count.Int(0), 1);
}

// These statements run for a person and a day, so a full table scan in one of them would be
// repeated many times over in a large run.
TEST_F(AttComputeRun, PersonDayStatementsUseIndexes)
{
    for (const std::string& sql : AttComputePersonDayStatements()) {
        att::Stmt plan(f.db->Connection(), "EXPLAIN QUERY PLAN " + sql);
        ASSERT_EQ(plan.Code(), 0) << sql;
        std::string steps;
        // Column 3 of the plan is its readable text, where SQLite writes SCAN for walking a whole
        // table or index and SEARCH for a lookup.
        while (att::Step(plan) == SQLITE_ROW)
            steps += std::string(plan.Text(3)) + "; ";
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << sql << "\n" << steps;
    }
}

TEST_F(AttComputeRun, AFailedInsertMakesTheRunFail)
{
    const std::string uid = Person("6", "丁");
    Attend("6", {"2020-05-04"});
    // ABORT undoes just the refused insert and leaves an open transaction standing, so the run can
    // go on to the other tables and report the failure at the end.
    ASSERT_EQ(att::Exec(f.db->Connection(), "CREATE TRIGGER refuse BEFORE INSERT ON tb_REPORT_2 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
    EXPECT_NE(ComputeReports(Query("2020-05-04", "2020-05-04", 1, {uid}), nullptr, nullptr), 0);
    EXPECT_EQ(Rows(ListReport7).size(), 1u);  // the rest of the run still went on
}

TEST_F(AttComputeRun, CommandLineProgram)
{
    const std::string three = Person("3", "戊");
    Attend("3", {"2020-05-04"});
    f.Leave(three, "2020-05-05 09:00:00", "2020-05-05 12:00:00", "3");  // sick in the morning, then away
    // The program opens the file from its own process, so the test lets go of it first.
    f.db->Close();
    const char* bin = std::getenv("ORV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // Appends to out, so the caller clears it between runs. Standard error is merged in, which
    // lets the checks below find error texts as well. Returns the exit status, or -1 if the
    // command could not be started.
    auto run = [&](const std::string& args, std::string& out) {
        FILE* p = ::popen((std::string(bin) + "/att-compute --db " + dir.File("att.db") + " " + args + " 2>&1").c_str(), "r");
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p))
            out += buf;
        return p ? WEXITSTATUS(::pclose(p)) : -1;
    };
    std::string out;
    EXPECT_EQ(run("--from 2020-05-04 --to 2020-05-05 --users 3", out), 0) << out;
    // The progress, then the stored summary: two shifts due, one attended, one absent, 3 hours of leave.
    EXPECT_EQ(out, "0/2 data ready\n0/2 computing <戊>3 2020-05-04\n1/2 computed <戊>3 2020-05-04\n"
                   "1/2 computing <戊>3 2020-05-05\n2/2 computed <戊>3 2020-05-05\n"
                   "days due  present  late  early  absent  leave (hours)  person\n"
                   "       2        1     0      0       1            3.0  3 戊\n");
    out.clear();
    EXPECT_EQ(run("--from 2020-05-04 --to 2020-05-04 --departments 1", out), 0) << out;
    out.clear();
    // An unknown person must be refused with his number in the message, not skipped.
    EXPECT_NE(run("--from 2020-05-04 --to 2020-05-04 --users 404", out), 0);
    EXPECT_NE(out.find("404"), std::string::npos);
    out.clear();
    EXPECT_NE(run("--from 2020-05-04", out), 0);
    // Opened again because Rows reads through this process's connection and TearDown closes it.
    ASSERT_EQ(f.db->Open(dir.File("att.db").c_str()), 0);
    // The one row comes from the department run: neither of the two refused calls emptied the
    // tables.
    EXPECT_EQ(Rows(ListReport3).size(), 1u);
}

}  // namespace
