// The personnel scheduling controller's jobs against the database: results tagged with their job,
// overtaken results dropped, assignments and temporary-schedule changes whole for each person.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "attendance/mng/AttMngFixture.h"
#include "attendance/mng/AttPersonSchedulingControl.h"

namespace {

// What the controller handed the page, collected from the job threads.
struct Inbox {
    // Guards the three lists, which the callbacks fill on job threads while the test thread reads
    // them.
    std::mutex mutex;
    std::condition_variable arrived;
    // Each result is kept with the number of its job, so a test can tell which request it answers.
    std::vector<std::pair<uint64_t, CAttPersonSchedulingControl::StaffOverview>> staff;
    std::vector<std::pair<uint64_t, std::vector<_stAttCalendarEntry>>> calendars;
    std::vector<std::pair<uint64_t, int>> changes;

    // Returns false if the condition does not hold within the time limit. The predicate runs with
    // the mutex held, so it may read the lists directly but must not lock the mutex itself.
    template <class Pred>
    bool Wait(Pred pred)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::milliseconds(testwait::kBoundMs), pred);
    }
};

}  // namespace

// The controller is a singleton that outlives each test, while the inbox belongs to one test. The
// callbacks capture this fixture, so they have to be set for each test and removed before the
// fixture goes.
class AttPersonScheduling : public AttMngTest {
protected:
    void SetUp() override
    {
        AttMngTest::SetUp();
        // Clears any hook before the first job of the test can start.
        ctl->SetJobStartHook(nullptr);
        ctl->SetCallbacks(
            [this](uint64_t job, int, const CAttPersonSchedulingControl::StaffOverview& overview) {
                std::lock_guard lock(inbox.mutex);
                inbox.staff.emplace_back(job, overview);
                inbox.arrived.notify_all();
            },
            [this](uint64_t job, int, const std::vector<_stAttCalendarEntry>& calendar) {
                std::lock_guard lock(inbox.mutex);
                inbox.calendars.emplace_back(job, calendar);
                inbox.arrived.notify_all();
            },
            [this](uint64_t job, int rc) {
                std::lock_guard lock(inbox.mutex);
                inbox.changes.emplace_back(job, rc);
                inbox.arrived.notify_all();
            });
    }
    void TearDown() override
    {
        // Waits for running jobs first: a job still delivering would write into an inbox about to
        // be destroyed. Only then are the callbacks and the hook removed.
        EXPECT_TRUE(ctl->WaitIdle(testwait::kBoundMs));
        ctl->SetCallbacks(nullptr, nullptr, nullptr);
        ctl->SetJobStartHook(nullptr);
        AttMngTest::TearDown();
    }
    // Blocks until the change with this number has reported, then gives its result code. Job 0 is
    // a refused request and fails the check. If nothing arrives in time the result is -1. Because
    // it waits, changes wrapped in it run one after the other.
    int Change(uint64_t job)
    {
        EXPECT_NE(job, 0u);
        EXPECT_TRUE(inbox.Wait([&] { return std::any_of(inbox.changes.begin(), inbox.changes.end(), [&](auto& c) { return c.first == job; }); }));
        std::lock_guard lock(inbox.mutex);
        for (auto& c : inbox.changes)
            if (c.first == job) return c.second;
        return -1;
    }
    // Shows each row as "date:period", so a row that frees the day reads "2024-04-01:" with
    // nothing after the colon. Rows of one day come in rowid order.
    std::vector<std::string> TempRows(const std::string& user)
    {
        return Column("SELECT substr(ONEDATE, 1, 10) || ':' || SCHCLASSUID FROM tb_USER_TEMP_SCH WHERE USERUID = '" + user +
                      "' ORDER BY ONEDATE, rowid");
    }

    // Rows first .. first + n - 1 of an overview (n < 0: every row; none gone).
    static std::vector<_stAttScheduleOverview> Rows(const CAttPersonSchedulingControl::StaffOverview& overview, int first = 0,
                                                    int n = -1)
    {
        // An entry can be empty when its row is gone. The tests here delete nobody, so an empty
        // entry is a failure.
        AttBoundRows<_stAttScheduleOverview> read;
        EXPECT_EQ(CAttPersonSchedulingControl::StaffRows(overview, first, n, read), 0);
        std::vector<_stAttScheduleOverview> rows;
        for (const auto& r : read) {
            EXPECT_TRUE(r) << "a row gone";
            if (r) rows.push_back(*r);
        }
        return rows;
    }

    CAttPersonSchedulingControl* ctl = CAttPersonSchedulingControl::GetInstance();
    Inbox inbox;
};

TEST_F(AttPersonScheduling, StaffOverviewOfTheActivePersons)
{
    _stAttDepartment dept = AddDept("1", "Sales");
    AddDept("2", "Empty");
    AddUser("8", "Bob", "1");
    // The last argument marks this person as not active. She is in the same department but must be
    // missing from the total of 2.
    AddUser("9", "Gone", "1", 1);
    AddUser("7", "Ann", "1");
    const std::string empty = Column("SELECT UID FROM tb_DEPARTMENTS WHERE DEPTID = '2'").at(0);

    const uint64_t job = ctl->RequestStaffOverview(dept.UID.c_str(), "2024-04-01", "2024-04-30");
    ASSERT_TRUE(inbox.Wait([&] { return !inbox.staff.empty(); }));
    EXPECT_EQ(inbox.staff[0].first, job);
    EXPECT_EQ(inbox.staff[0].second.total, 2) << "counted on the worker";
    // The rows are read a range at a time, in the order the persons were added.
    std::vector<std::string> names;
    // Place 2 lies just past the last row. Reading there must succeed and give no row, so two
    // names are collected from three reads.
    for (int first : {0, 1, 2})
        for (const auto& r : Rows(inbox.staff[0].second, first, 1)) names.push_back(r.USER_NAME);
    EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Ann"}));
    _stAttScheduleOverview row;
    // GetStaffRow answers from the overview delivered last. With two rows, 1 is the last valid
    // place, and both 2 and -1 are refused.
    EXPECT_TRUE(ctl->GetStaffRow(1, row));
    EXPECT_EQ(row.USER_NAME, "Ann");
    EXPECT_FALSE(ctl->GetStaffRow(2, row));
    EXPECT_FALSE(ctl->GetStaffRow(-1, row));
    EXPECT_EQ(row.UNITS, -1);  // nobody is assigned

    const uint64_t second = ctl->RequestStaffOverview(empty.c_str(), "2024-04-01", "2024-04-30");
    ASSERT_TRUE(inbox.Wait([&] { return inbox.staff.size() == 2; }));
    EXPECT_EQ(inbox.staff[1].first, second);
    EXPECT_EQ(inbox.staff[1].second.total, 0);
    // The empty overview has replaced the first one, so even row 0 no longer exists.
    EXPECT_FALSE(ctl->GetStaffRow(0, row));

    EXPECT_EQ(ctl->RequestStaffOverview(dept.UID.c_str(), "0000-00-00", "2024-04-30"), 0u);  // refused, nothing runs
}

TEST_F(AttPersonScheduling, AnOvertakenCalendarIsDropped)
{
    AddUsersOfUids({"A", "B"});  // the persons written for are stored
    _stAttScheduleOverview a, b;
    a.USERUID = "A";
    b.USERUID = "B";
    // Without a weekly or monthly schedule a calendar lists only the dates with temporary rows.
    // Each person gets one such row below, so each calendar has exactly one entry.
    a.UNITS = b.UNITS = -1;
    ASSERT_EQ(db->SetUserTempScheduleDay({"A", "2024-04-01", ""}), 0);
    ASSERT_EQ(db->SetUserTempScheduleDay({"B", "2024-04-02", ""}), 0);

    // A's job is held at its start until B's calendar has been delivered.
    std::promise<uint64_t> known;
    // Holds A's job back until the test lets it go.
    std::promise<void> release;
    // The hook can run on the worker before RequestCalendar has returned A's number, so it waits
    // for the number through this future. The futures are shared because the hook runs for both
    // jobs and is stored as a copyable function.
    std::shared_future<uint64_t> jobA = known.get_future().share();
    std::shared_future<void> released = release.get_future().share();
    ctl->SetJobStartHook([jobA, released](uint64_t job) {
        if (job == jobA.get()) released.wait();
    });
    known.set_value(ctl->RequestCalendar("2024-04-01", "2024-04-30", a));
    // B is requested later and so overtakes A. Its hook call sees another number than A's and goes
    // on at once, which needs B to run while A's job is still blocked.
    const uint64_t jobB = ctl->RequestCalendar("2024-04-01", "2024-04-30", b);
    ASSERT_TRUE(inbox.Wait([&] { return !inbox.calendars.empty(); }));
    release.set_value();
    // A's job has to finish before the inbox is counted. Otherwise a single entry could mean that
    // A's result was merely late, not dropped.
    ASSERT_TRUE(ctl->WaitIdle(testwait::kBoundMs));

    ASSERT_EQ(inbox.calendars.size(), 1u);
    EXPECT_EQ(inbox.calendars[0].first, jobB);
    std::vector<_stAttCalendarEntry> shown;
    // The calendar kept by the controller must be B's too, not only the one handed to the page.
    EXPECT_EQ(ctl->GetCalendar(shown), jobB);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].USERUID, "B");
}

TEST_F(AttPersonScheduling, ACalendarFromTheDatabase)
{
    _stAttSchClass day;
    day.SCHNAME = "Day";
    day.STARTTIME = "09:00:00";
    day.ENDTIME = "18:00:00";
    ASSERT_EQ(periods->AddSchClass(day), 0);
    _stAttNumRun run{"", "Week", "2024-01-01", "2024-12-31", 1, 1};
    ASSERT_EQ(schedules->AddSchedule(run), 0);
    // Days 1 to 3 are Monday to Wednesday, and 2024-04-01 is a Monday. The schedule alone would
    // give 1, 2 and 3 April a period and leave Thursday the 4th free.
    for (int d : {1, 2, 3}) {
        _stAttNumRunDeil row{run.UID, d, day.UID, "", "", 0};
        ASSERT_EQ(schedules->AddDay(0, row), 0);
    }
    _stAttHoliday h{"", "Holiday", "2024-04-02", "2024-04-02", day.UID};
    ASSERT_EQ(holidays->AddHoliday(h), 0);
    _stAttDepartment dept = AddDept("1", "Sales");
    _stAttUser u = AddUser("7", "Ann", "1");
    ASSERT_EQ(ctl->AssignSchedule({u.UID, run.UID, "2024-01-01", "2024-12-31"}), 0);
    // A temporary row without a period, which frees 3 April although the schedule has a period for
    // that Wednesday.
    ASSERT_EQ(db->SetUserTempScheduleDay({u.UID, "2024-04-03", ""}), 0);

    ctl->RequestStaffOverview(dept.UID.c_str(), "2024-04-01", "2024-04-04");
    ASSERT_TRUE(inbox.Wait([&] { return !inbox.staff.empty(); }));
    const auto staff = Rows(inbox.staff[0].second);
    ASSERT_EQ(staff.size(), 1u);
    // The overview row carries the person's assignment and schedule, and it is passed on unchanged
    // as the input of the calendar job.
    const _stAttScheduleOverview person = staff[0];
    EXPECT_EQ(person.COUNT_TEMP_SCH, 1);

    const uint64_t job = ctl->RequestCalendar("2024-04-01", "2024-04-04", person);
    ASSERT_TRUE(inbox.Wait([&] { return !inbox.calendars.empty(); }));
    EXPECT_EQ(inbox.calendars[0].first, job);
    std::vector<std::string> shown;
    // A date without a period has empty times and shows as the date, a space and a lone dash.
    for (const auto& e : inbox.calendars[0].second) shown.push_back(e.ONEDATE + " " + e.STARTTIME + "-" + e.ENDTIME);
    // Each date shows a different rule: the 1st takes the schedule's period, the 2nd is freed by
    // the holiday, the 3rd by the temporary row, and the 4th has no day in the schedule.
    EXPECT_EQ(shown, (std::vector<std::string>{"2024-04-01 09:00:00-18:00:00", "2024-04-02 -", "2024-04-03 -", "2024-04-04 -"}));
}

TEST_F(AttPersonScheduling, AnAssignmentIsReplacedWholeOrNotAtAll)
{
    AddUsersOfUids({"P"});  // the persons written for are stored
    ASSERT_EQ(ctl->AssignSchedule({"P", "OLD", "2024-01-01", "2024-12-31"}), 0);
    // A person has one assignment at a time, so the second call must leave only the NEW row.
    ASSERT_EQ(ctl->AssignSchedule({"P", "NEW", "2024-02-01", "2024-12-31"}), 0);
    EXPECT_EQ(Column("SELECT NUM_OF_RUN_UID FROM tb_USER_OF_RUN WHERE USERUID = 'P'"), std::vector<std::string>{"NEW"});

    // With inserts refused, the old assignment may already have been deleted when the new one
    // fails. It has to come back, so NEW is still expected.
    Refuse("INSERT", "tb_USER_OF_RUN");
    EXPECT_GT(ctl->AssignSchedule({"P", "NEWER", "2024-03-01", "2024-12-31"}), 2);
    EXPECT_EQ(Column("SELECT NUM_OF_RUN_UID FROM tb_USER_OF_RUN WHERE USERUID = 'P'"), std::vector<std::string>{"NEW"});

    // The first trigger is dropped so that only the delete can fail. Its failure gives exactly 2,
    // while a failed insert gives a greater code, so the caller can tell the two apart.
    Sql("DROP TRIGGER refuse_INSERT_tb_USER_OF_RUN");
    Refuse("DELETE", "tb_USER_OF_RUN");
    EXPECT_EQ(ctl->AssignSchedule({"P", "NEWER", "2024-03-01", "2024-12-31"}), 2);
    EXPECT_EQ(Column("SELECT NUM_OF_RUN_UID FROM tb_USER_OF_RUN WHERE USERUID = 'P'"), std::vector<std::string>{"NEW"});
}

TEST_F(AttPersonScheduling, TemporaryScheduleChangesAreOneTransactionEach)
{
    AddUsersOfUids({"P"});  // the persons written for are stored
    // The batch insert works on the pending rows as they were when it started.
    ctl->ClearPendingTempSchedules();
    for (const char* date : {"2024-04-01", "2024-04-02"}) ctl->AddPendingTempSchedule({"P", date, "A"});
    const uint64_t insert = ctl->InsertTempSchedulesJob();
    // Added after the job was requested, perhaps before it has run. The job must work on its own
    // copy of the pending rows, so 3 April does not appear in the table.
    ctl->AddPendingTempSchedule({"P", "2024-04-03", "A"});
    EXPECT_EQ(Change(insert), 0);
    EXPECT_EQ(TempRows("P"), (std::vector<std::string>{"2024-04-01:A", "2024-04-02:A"}));

    // No periods on a day that had two rows leaves one row without a period; removing a day
    // brings the regular schedule back.
    ASSERT_EQ(db->SetUserTempScheduleDay({"P", "2024-04-01", "B"}), 0);
    // 1 April holds A and B. Both go and one row without a period is written; the period X in the
    // request is not stored.
    EXPECT_EQ(Change(ctl->RequestTempScheduleChange({{"P", "2024-04-01", "X"}}, CVXAttendanceDB::kTempNoPeriods)), 0);
    EXPECT_EQ(Change(ctl->RequestTempScheduleChange({{"P", "2024-04-02", ""}}, CVXAttendanceDB::kTempRemoveDay)), 0);
    EXPECT_EQ(TempRows("P"), std::vector<std::string>{"2024-04-01:"});

    // A person whose row is refused is left as she was; the others are written, and the change holds.
    AddUsersOfUids({"BAD"});
    Sql("CREATE TRIGGER refuse_bad BEFORE INSERT ON tb_USER_TEMP_SCH WHEN NEW.USERUID = 'BAD' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    // BAD comes first here, so the job must go on after a refused person to reach P. In the next
    // change BAD comes last, so her failure must not undo what was already written for P. Both
    // report 0, which therefore does not mean that every person was written.
    EXPECT_EQ(Change(ctl->RequestTempScheduleChange({{"BAD", "2024-04-05", "A"}, {"P", "2024-04-05", "A"}},
                                                    CVXAttendanceDB::kTempAddPeriod)),
              0);
    // Gives the next change a period to remove: "2024-04-06:A" has to become "2024-04-06:".
    ASSERT_EQ(db->SetUserTempScheduleDay({"P", "2024-04-06", "A"}), 0);
    EXPECT_EQ(Change(ctl->RequestTempScheduleChange({{"P", "2024-04-06", ""}, {"BAD", "2024-04-06", ""}},
                                                    CVXAttendanceDB::kTempNoPeriods)),
              0);
    EXPECT_EQ(TempRows("P"), (std::vector<std::string>{"2024-04-01:", "2024-04-05:A", "2024-04-06:"}));
    EXPECT_TRUE(TempRows("BAD").empty());
}

TEST_F(AttPersonScheduling, ClearingMakesEveryDateOfTheRangeFree)
{
    AddUsersOfUids({"P"});  // the persons written for are stored
    ASSERT_EQ(db->SetUserTempScheduleDay({"P", "2019-03-02", "A"}), 0);
    ASSERT_EQ(db->SetUserTempScheduleDay({"P", "2019-03-02", "B"}), 0);
    // Every date gets a row without a period, including 1 and 3 March, which had no rows. Merely
    // deleting rows would let the regular schedule apply again. The two rows of 2 March become
    // one.
    EXPECT_EQ(Change(ctl->RequestClearSchedule({"P", "", ""}, "2019-03-01", "2019-03-03")), 0);
    EXPECT_EQ(TempRows("P"), (std::vector<std::string>{"2019-03-01:", "2019-03-02:", "2019-03-03:"}));
    // Twenty years is beyond the range the jobs accept. The request gives 0 instead of a job
    // number, so there is nothing to wait for.
    EXPECT_EQ(ctl->RequestClearSchedule({"P", "", ""}, "2019-03-01", "2039-03-03"), 0u);  // too long: refused
}
