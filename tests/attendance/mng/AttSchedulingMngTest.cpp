// The schedule manager: the crossed test, day rows, deletes it refuses, and the cache against the
// database.
#include <atomic>
#include <thread>

#include "attendance/mng/AttMngFixture.h"

namespace {

_stAttSchClass Times(const char* start, const char* end)
{
    _stAttSchClass p;
    p.STARTTIME = start;
    p.ENDTIME = end;
    return p;
}

}  // namespace

TEST(AttCrossed, TimesOfTheSameDayNumberCrossWhenTheyTouchOrOverlap)
{
    const std::vector<_stAttNumRunDeil> days = {{"R", 1, "A", "08:00:00", "12:00:00", 0}, {"R", 2, "N", "22:00:00", "06:00:00", 0}};
    struct Case {
        int day;
        const char *start, *end;
        bool crossed;
    } cases[] = {
        {1, "12:00:00", "14:00:00", true},   // the ends touch
        {1, "08:00:00", "12:00:00", true},   // the same period again
        {1, "12:00:01", "14:00:00", false},
        {3, "08:00:00", "12:00:00", false},  // another day number is never compared
        {2, "23:00:00", "23:30:00", false},  // a period past midnight keeps its two times as they are
        {2, "05:00:00", "07:00:00", false},
        {2, "05:00:00", "23:00:00", true},
        {1, "bad", "12:00:00", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPeriodCrossed(c.day, Times(c.start, c.end), days), c.crossed) << c.day << " " << c.start << "-" << c.end;
}

class AttSchedulingMngTest : public AttMngTest {
protected:
    _stAttSchClass NewPeriod(const char* name, const char* start, const char* end, uint32_t color = 0x00FF0000)
    {
        _stAttSchClass p;
        p.SCHNAME = name;
        p.STARTTIME = start;
        p.ENDTIME = end;
        p.COLOR = color;
        EXPECT_EQ(periods->AddSchClass(p), 0);
        return p;
    }
    _stAttNumRun NewSchedule(const char* name)
    {
        _stAttNumRun r{"", name, "2024-01-01", "2024-12-31", 1, 1};
        EXPECT_EQ(schedules->AddSchedule(r), 0);
        return r;
    }
    std::vector<_stAttNumRunDeil> Days(int index)
    {
        _stAttNumRunEntry e;
        EXPECT_TRUE(schedules->GetScheduleAt(index, e));
        return e.days;
    }
    std::vector<_stAttNumRunDeil> StoredDays(const std::string& uid)
    {
        std::vector<_stAttNumRunDeil> out;
        EXPECT_EQ(db->ListNumRunDeils(uid.c_str(), 0, true, [&](const _stAttNumRunDeil& d) { out.push_back(d); }), 0);
        return out;
    }
};

TEST_F(AttSchedulingMngTest, ADayRowIsRefusedForAnUnknownOrCrossingPeriod)
{
    _stAttSchClass morning = NewPeriod("Morning", "08:00:00", "12:00:00", 0x00112233);
    _stAttSchClass noon = NewPeriod("Noon", "12:00:00", "14:00:00");
    NewSchedule("Week");
    struct Case {
        int index, day;
        std::string period;
        int result;
    } cases[] = {
        {0, 1, morning.UID, 0},  {0, 1, noon.UID, -3},   {0, 1, morning.UID, -3}, {0, 2, noon.UID, 0},
        {0, 3, "UNKNOWN", -2},   {1, 1, morning.UID, -1}, {-1, 1, morning.UID, -1},
    };
    for (const Case& c : cases) {
        _stAttNumRunDeil d{"SOMEWHERE ELSE", c.day, c.period, "", "", 0};
        EXPECT_EQ(schedules->AddDay(c.index, d), c.result) << c.index << "/" << c.day;
    }
    // The cached rows hold their periods' times and colours, exactly as the database reads them.
    _stAttNumRunEntry e;
    ASSERT_TRUE(schedules->GetScheduleAt(0, e));
    const std::vector<_stAttNumRunDeil> stored = StoredDays(e.run.UID);
    ASSERT_EQ(e.days.size(), 2u);
    ASSERT_EQ(stored.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(e.days[i].NUM_RUNUID, e.run.UID);
        EXPECT_EQ(e.days[i].STARTTIME, stored[i].STARTTIME);
        EXPECT_EQ(e.days[i].ENDTIME, stored[i].ENDTIME);
        EXPECT_EQ(e.days[i].COLOR, stored[i].COLOR);
    }
    EXPECT_EQ(e.days[0].COLOR, 0x00112233u);

    _stAttNumRunDeil byUid{e.run.UID, 5, "UNKNOWN", "", "", 0};
    EXPECT_EQ(schedules->AddDayByUid(byUid).kind, AttChange::kUnknownPeriod);
    byUid = {e.run.UID, 1, noon.UID, "", "", 0};
    EXPECT_EQ(schedules->AddDayByUid(byUid).kind, AttChange::kCrossed);
}

TEST_F(AttSchedulingMngTest, AnAssignedScheduleStays)
{
    AddUsersOfUids({"P1", "P2", "P3"});  // the persons written for are stored
    _stAttSchClass p = NewPeriod("Day", "09:00:00", "18:00:00");
    _stAttNumRun run = NewSchedule("Week");
    _stAttNumRunDeil d{run.UID, 1, p.UID, "", "", 0};
    ASSERT_EQ(schedules->AddDay(0, d), 0);
    for (const char* who : {"P1", "P2", "P3"}) ASSERT_EQ(db->InsertUserOfRun({who, run.UID, "2024-01-01", "2024-12-31"}), 0);

    EXPECT_EQ(schedules->DeleteSchedule(0), -3);
    AttChange typed = schedules->DeleteScheduleByUid(run.UID.c_str());
    EXPECT_EQ(typed.kind, AttChange::kInUse);
    EXPECT_EQ(typed.count, 3);
    EXPECT_EQ(Days(0).size(), 1u);
    EXPECT_EQ(StoredDays(run.UID).size(), 1u);

    Sql("DELETE FROM tb_USER_OF_RUN");
    EXPECT_EQ(schedules->DeleteSchedule(0), 0);
    std::vector<_stAttNumRunEntry> all;
    schedules->GetSchedules(all);
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(StoredDays(run.UID).empty());
    EXPECT_EQ(schedules->DeleteSchedule(0), -1);
}

TEST_F(AttSchedulingMngTest, DayDeletesAndTheCacheFollowTheDatabase)
{
    _stAttSchClass a = NewPeriod("A", "08:00:00", "10:00:00");
    _stAttSchClass b = NewPeriod("B", "13:00:00", "15:00:00");
    _stAttNumRun run = NewSchedule("Week");
    NewSchedule("Other");
    for (int day : {1, 2})
        for (const auto* p : {&a, &b}) {
            _stAttNumRunDeil d{run.UID, day, p->UID, "", "", 0};
            ASSERT_EQ(schedules->AddDay(0, d), 0);
        }
    // Rows another path wrote: one of a cached schedule, one of no schedule at all.
    ASSERT_EQ(db->InsertNumRunDeil({run.UID, 4, a.UID, "", "", 0}), 0);
    ASSERT_EQ(db->InsertNumRunDeil({"NO SUCH SCHEDULE", 1, a.UID, "", "", 0}), 0);

    EXPECT_EQ(schedules->DeleteDay(0, -1), -1);
    EXPECT_EQ(schedules->DeleteDay(0, 6), 0);  // a day without rows: still read again
    EXPECT_EQ(Days(0).size(), 5u);
    EXPECT_EQ(schedules->DeleteDay(0, 1), 0);
    std::vector<int> numbers;
    for (const auto& d : Days(0)) numbers.push_back(d.DAYS);
    EXPECT_EQ(numbers, (std::vector<int>{2, 2, 4}));

    ASSERT_EQ(schedules->Load(), 0);
    std::vector<_stAttNumRunEntry> all;
    schedules->GetSchedules(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].run.NAME, "Week");  // by name after a load
    EXPECT_EQ(all[1].days.size(), 3u);
    EXPECT_TRUE(all[0].days.empty());  // the stray row reaches no schedule

    EXPECT_EQ(schedules->ClearDays(1), 0);
    EXPECT_TRUE(Days(1).empty());
    EXPECT_TRUE(StoredDays(run.UID).empty());

    _stAttNumRun renamed{"ELSEWHERE", "Week 2", "2024-02-01", "2024-11-30", 2, 1};
    ASSERT_EQ(schedules->ModifySchedule(1, renamed), 0);
    EXPECT_EQ(renamed.UID, run.UID);
    ASSERT_TRUE(schedules->GetScheduleAt(1, all[1]));
    EXPECT_EQ(all[1].run.NAME, "Week 2");
    EXPECT_EQ(schedules->FindScheduleIndex(run.UID.c_str()), 1);
}

TEST_F(AttSchedulingMngTest, PeriodEditsAndDayChangesOnTwoThreadsNeitherBlockNorLoseRows)
{
    // The time-period manager reloads the schedules' days while another thread changes them: no lock
    // is ever held while the other manager's is taken, so both finish. The day changes start after the
    // first period edit, and the edits go on until the last day change is made.
    _stAttSchClass p = NewPeriod("P", "08:00:00", "09:00:00");
    _stAttNumRun run = NewSchedule("Week");
    std::atomic<int> edits{0};
    std::atomic<bool> done{false};
    std::thread days([&] {
        while (edits == 0) std::this_thread::yield();
        for (int i = 0; i < 40; ++i) {
            _stAttNumRunDeil d{"", 1, p.UID, "", "", 0};
            EXPECT_EQ(schedules->AddDay(0, d), 0);
            EXPECT_EQ(schedules->DeleteDay(0, 1), 0);
        }
        done = true;
    });
    int failedEdits = 0;
    do {
        _stAttSchClass change = p;
        change.COLOR = static_cast<uint32_t>(edits.load());
        if (periods->ModifySchClass(0, change) != 0) ++failedEdits;
        ++edits;
    } while (!done);
    days.join();
    EXPECT_EQ(failedEdits, 0);
    EXPECT_TRUE(Days(0).empty());
    EXPECT_TRUE(StoredDays(run.UID).empty());
}

TEST_F(AttSchedulingMngTest, AReloadNeverWritesDaysOlderThanAChangeMadeWhileItRead)
{
    // A period edit's reload has read the days; before it writes them, another thread deletes or
    // places a day. The cache must end as the database: with the day deleted, or with the day placed.
    _stAttSchClass p = NewPeriod("P", "08:00:00", "09:00:00");
    _stAttNumRun run = NewSchedule("Week");
    struct Case {
        const char* change;
        bool placedBefore;
        size_t daysAfter;
    } cases[] = {{"delete", true, 0u}, {"add", false, 1u}};
    for (const Case& c : cases) {
        ASSERT_EQ(schedules->ClearDays(0), 0);
        _stAttNumRunDeil day{"", 1, p.UID, "", "", 0};
        if (c.placedBefore) {
            ASSERT_EQ(schedules->AddDay(0, day), 0);
        }
        std::thread other;
        std::atomic<bool> changed{false};
        schedules->SetDaysReadHook([&] {
            schedules->SetDaysReadHook({});
            other = std::thread([&] {
                _stAttNumRunDeil d = day;
                EXPECT_EQ(c.placedBefore ? schedules->DeleteDay(0, 1) : schedules->AddDay(0, d), 0) << c.change;
                changed = true;
            });
            // Room for the change to overtake the reload, if anything lets it.
            for (int i = 0; i < 50 && !changed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        ASSERT_EQ(periods->ModifySchClass(0, p), 0);
        other.join();
        EXPECT_EQ(Days(0).size(), c.daysAfter) << c.change;
        EXPECT_EQ(StoredDays(run.UID).size(), c.daysAfter) << c.change;
    }
    // The deleted day does not linger in the cache: it can be placed again.
    _stAttNumRunDeil again{"", 2, p.UID, "", "", 0};
    EXPECT_EQ(schedules->AddDay(0, again), 0);
}
