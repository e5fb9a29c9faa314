// The personnel scheduling controller under traffic: staff overviews and calendars asked again and
// again from one thread (the page's) while the earlier jobs still run, temporary-schedule changes
// in between, and the last results read back meanwhile. Built with ThreadSanitizer: no data race
// may show; every result handed on belongs to a request, and the latest request of each kind is the
// one whose result the controller keeps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "attendance/mng/AttMngFixture.h"
#include "attendance/mng/AttPersonSchedulingControl.h"

// Sixty rounds of staff and calendar requests come from this thread, with six change jobs among
// them, while a reader thread polls the kept results. The callbacks record each job id they are
// given, so the end of the test can compare the ids delivered with the ids asked for and check
// that the kept results are those of the last round.
TEST_F(AttMngTest, RequestsThatOvertakeRunningJobsShowNoRace)
{
    CAttPersonSchedulingControl* ctl = CAttPersonSchedulingControl::GetInstance();
    _stAttSchClass day = AddPeriod("Day");
    _stAttNumRun run{"", "Week", "2024-01-01", "2024-12-31", 1, 1};
    ASSERT_EQ(db->InsertNumRun(run), 0);
    for (int d = 1; d <= 5; ++d) ASSERT_EQ(db->InsertNumRunDeil({run.UID, d, day.UID, "", "", 0}), 0);
    const _stAttDepartment depts[2] = {AddDept("1", "Sales"), AddDept("2", "Plant")};
    std::vector<_stAttScheduleOverview> persons;
    for (int i = 0; i < 20; ++i) {
        // Even i goes to Sales and odd i to Plant, ten persons each; the row checks at the end
        // rest on this split.
        _stAttUser u = AddUser(std::to_string(100 + i), "P" + std::to_string(i), i % 2 ? "2" : "1");
        ASSERT_EQ(db->InsertUserOfRun({u.UID, run.UID, "2024-01-01", "2024-12-31"}), 0);
        // The overview is filled in by hand to match the rows just inserted, so calendars can be
        // requested without waiting for a staff result.
        _stAttScheduleOverview p;
        p.USERUID = u.UID;
        p.NUM_OF_RUN_UID = run.UID;
        p.UNITS = p.CYLE = 1;
        p.USER_RUN_STARTDATE = p.NUM_RUN_STARTDATE = "2024-01-01";
        p.USER_RUN_ENDDATE = p.NUM_RUN_ENDDATE = "2024-12-31";
        persons.push_back(p);
    }

    // Guards the two sets and the change count, which the callbacks write while this thread waits
    // on them.
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<uint64_t> staff, calendars;
    int changes = 0;
    ctl->SetJobStartHook(nullptr);
    ctl->SetCallbacks(
        [&](uint64_t job, int, const CAttPersonSchedulingControl::StaffOverview&) {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(staff.insert(job).second) << "one result per request";
            arrived.notify_all();
        },
        [&](uint64_t job, int, const std::vector<_stAttCalendarEntry>&) {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(calendars.insert(job).second);
            arrived.notify_all();
        },
        [&](uint64_t, int rc) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(rc, 0);
            ++changes;
            arrived.notify_all();
        });

    // The last results are read all the while, as a page does when it is told of them.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        // What is read is thrown away; the loop is there only to make these reads overlap with
        // jobs storing new results.
        while (!stop) {
            _stAttScheduleOverview row;
            ctl->GetStaffRow(0, row);
            std::vector<_stAttCalendarEntry> shown;
            ctl->GetCalendar(shown);
        }
    });
    std::set<uint64_t> staffAsked, calendarsAsked;
    uint64_t lastStaff = 0, lastCalendar = 0;
    for (int i = 0; i < 60; ++i) {
        staffAsked.insert(lastStaff = ctl->RequestStaffOverview(depts[i % 2].UID.c_str(), "2024-01-01", "2024-06-30"));
        calendarsAsked.insert(lastCalendar = ctl->RequestCalendar("2024-01-01", "2024-06-30", persons[i % persons.size()]));
        // True for i = 0, 10, 20, 30, 40 and 50, which gives the six changes awaited below. The
        // pending list is cleared first so that each job carries one row: i = 30 writes 2024-03-04
        // for persons[10].
        if (i % 10 == 0) {
            ctl->ClearPendingTempSchedules();
            ctl->AddPendingTempSchedule({persons[i % persons.size()].USERUID, "2024-03-0" + std::to_string(1 + i / 10), day.UID});
            ctl->InsertTempSchedulesJob();
        }
        // Some jobs finish between the requests, others are overtaken while they run.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
    }
    bool all = false;
    {
        std::unique_lock lock(mutex);
        // Only the last staff and calendar jobs are awaited, since an overtaken request need not
        // deliver a result, but every change has to report.
        all = arrived.wait_for(lock, std::chrono::milliseconds(testwait::kBoundMs), [&] {
            return staff.count(lastStaff) && calendars.count(lastCalendar) && changes == 6;
        });
    }
    // The reader is stopped and joined before the assertion, because a failed ASSERT returns at
    // once and destroying a thread that is still joinable ends the program.
    stop = true;
    reader.join();
    ASSERT_TRUE(all);
    ASSERT_TRUE(ctl->WaitIdle(testwait::kBoundMs));
    for (uint64_t job : staff) EXPECT_TRUE(staffAsked.count(job)) << job;
    for (uint64_t job : calendars) EXPECT_TRUE(calendarsAsked.count(job)) << job;
    std::vector<_stAttCalendarEntry> shown;
    EXPECT_EQ(ctl->GetCalendar(shown), lastCalendar);
    // 2024 is a leap year: 31 + 29 + 31 + 30 + 31 + 30 = 182.
    EXPECT_EQ(shown.size(), 182u) << "one entry a day, January to June";
    _stAttScheduleOverview row;
    // The last round is i = 59, which asks for depts[1], so rows 0 to 9 exist and row 10 does not.
    EXPECT_TRUE(ctl->GetStaffRow(9, row));
    EXPECT_FALSE(ctl->GetStaffRow(10, row)) << "the last department's ten persons";
    // The callbacks hold references to this test's locals, while the controller is shared through
    // GetInstance, so they are taken off before those locals go.
    ctl->SetCallbacks(nullptr, nullptr, nullptr);
}

TEST_F(AttMngTest, ACalendarOfARangeThatStartsAfterItEndsIsEmptyAndStillHandedOn)
{
    CAttPersonSchedulingControl* ctl = CAttPersonSchedulingControl::GetInstance();
    std::mutex mutex;
    std::condition_variable arrived;
    // Pairs of job id and entry count, kept in a vector so that a repeated delivery would show as
    // an extra element.
    std::vector<std::pair<uint64_t, size_t>> calendars;
    ctl->SetJobStartHook(nullptr);
    ctl->SetCallbacks(nullptr,
                      [&](uint64_t job, int, const std::vector<_stAttCalendarEntry>& calendar) {
                          std::lock_guard lock(mutex);
                          calendars.emplace_back(job, calendar.size());
                          arrived.notify_all();
                      },
                      nullptr);
    _stAttScheduleOverview person;
    // This test stores no such user; the request is made from the overview alone.
    person.USERUID = "P";
    person.UNITS = 1;
    const uint64_t job = ctl->RequestCalendar("2024-04-02", "2024-04-01", person);
    ASSERT_NE(job, 0u);
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so a result that arrived before this point is
        // not missed.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::milliseconds(testwait::kBoundMs), [&] { return !calendars.empty(); }));
    }
    EXPECT_EQ(calendars, (std::vector<std::pair<uint64_t, size_t>>{{job, 0}}));
    ASSERT_TRUE(ctl->WaitIdle(testwait::kBoundMs));
    ctl->SetCallbacks(nullptr, nullptr, nullptr);
}
