// The time-period manager: cache order, edits by position and UID, and the deletes it refuses.
#include "attendance/mng/AttMngFixture.h"

namespace {

// Checks that the period manager's cache and the database stay in step through adds, edits and
// deletes. Names reads the cache in its order, so the tests can compare positions, while direct
// database reads confirm the stored rows. Edits go by cache position or by UID, and a refused edit
// must leave the cache as it was. In the results by position, 0 is success, a negative number a
// refusal and a positive one a database failure.
std::vector<std::string> Names(CAttSchePeriodMng* m)
{
    std::vector<_stAttSchClass> all;
    m->GetSchClasses(all);
    std::vector<std::string> names;
    for (const auto& p : all) names.push_back(p.SCHNAME);
    return names;
}

// Leaves UID unset: AddSchClass writes the new one into the struct it is given, which is why the
// tests pass a named variable and read p.UID afterwards.
_stAttSchClass Period(const char* name, const char* start = "09:00:00", const char* end = "18:00:00")
{
    _stAttSchClass p;
    p.SCHNAME = name;
    p.STARTTIME = start;
    p.ENDTIME = end;
    p.WORKDAY = 1;
    p.WORKMINS = 480;
    p.COLOR = 0x0080FF00;
    return p;
}

}  // namespace

class AttPeriodMng : public AttMngTest {};

// An add appends to the cache, whereas Load rebuilds it sorted by name: Late, Day, Early becomes
// Day, Early, Late. A position held across a Load may therefore point to another period.
TEST_F(AttPeriodMng, AddedPeriodsFollowTheLoadedOnesUntilTheNextLoad)
{
    for (const char* name : {"Late", "Day"}) {
        _stAttSchClass p = Period(name);
        ASSERT_EQ(periods->AddSchClass(p), 0);
        EXPECT_EQ(p.UID.size(), 32u);
    }
    EXPECT_EQ(Names(periods), (std::vector<std::string>{"Late", "Day"}));
    _stAttSchClass early = Period("Early");
    ASSERT_EQ(periods->AddSchClass(early), 0);
    EXPECT_EQ(Names(periods), (std::vector<std::string>{"Late", "Day", "Early"}));
    ASSERT_EQ(periods->Load(), 0);
    EXPECT_EQ(Names(periods), (std::vector<std::string>{"Day", "Early", "Late"}));

    _stAttSchClass found;
    EXPECT_TRUE(periods->FindSchClass(found, early.UID.c_str()));
    EXPECT_EQ(found.SCHNAME, "Early");
    std::string lower = early.UID;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(periods->FindSchClass(found, lower.c_str()));  // UIDs compare exactly
    EXPECT_FALSE(periods->FindSchClass(found, nullptr));
}

// The row to change is picked by position alone; the UID in the passed struct is ignored and then
// overwritten with that of the row really changed.
TEST_F(AttPeriodMng, AModifyKeepsThePositionAndTheUid)
{
    _stAttSchClass a = Period("A"), b = Period("B");
    ASSERT_EQ(periods->AddSchClass(a), 0);
    ASSERT_EQ(periods->AddSchClass(b), 0);
    _stAttSchClass change = Period("B2", "08:00:00", "17:00:00");
    change.UID = a.UID;  // names another period: the position decides
    ASSERT_EQ(periods->ModifySchClass(1, change), 0);
    EXPECT_EQ(change.UID, b.UID);
    EXPECT_EQ(Names(periods), (std::vector<std::string>{"A", "B2"}));
    _stAttSchClass stored;
    ASSERT_EQ(db->GetSchClass(b.UID.c_str(), stored), 0);
    EXPECT_EQ(stored.STARTTIME, "08:00:00");
    // Reads A back from the database to show that the UID wrongly carried by the change did not
    // redirect the update to it.
    ASSERT_EQ(db->GetSchClass(a.UID.c_str(), stored), 0);
    EXPECT_EQ(stored.SCHNAME, "A");
}

TEST_F(AttPeriodMng, APositionOutsideTheCacheRunsNoStatement)
{
    _stAttSchClass a = Period("A");
    ASSERT_EQ(periods->AddSchClass(a), 0);
    // With one period cached only position 0 is valid: -1 lies below it, 1 is just past the end
    // and 7 well beyond.
    for (int index : {-1, 1, 7}) {
        // Created anew on each pass, so the count covers just the two calls for this position.
        StatementCounter sql(db->Connection());
        _stAttSchClass change = Period("X");
        EXPECT_EQ(periods->ModifySchClass(index, change), -1) << index;
        EXPECT_EQ(periods->DeleteSchClass(index), -1) << index;
        EXPECT_EQ(sql.count, 0) << index;
    }
    EXPECT_EQ(periods->ModifySchClassByUid(Period("X")).kind, AttChange::kNoSuchRow);
    EXPECT_EQ(Names(periods), std::vector<std::string>{"A"});
}

TEST_F(AttPeriodMng, APeriodInUseIsNotDeleted)
{
    AddUsersOfUids({"U1"});  // the persons written for are stored
    // Each kind of use protects the period; the count adds every use up.
    struct Case {
        const char* use;
        int temporaryDays, scheduleDays, holidayDays;
    } cases[] = {{"temporary days", 3, 0, 0}, {"a schedule day", 0, 1, 0}, {"a holiday", 0, 0, 1}, {"all", 1, 1, 1}};
    for (const Case& c : cases) {
        _stAttSchClass p = Period(c.use);
        ASSERT_EQ(periods->AddSchClass(p), 0);
        // Each temporary day gets its own date, 2024-03-01 to 2024-03-03 for three, so that they
        // are separate rows and count as three uses.
        for (int i = 0; i < c.temporaryDays; ++i)
            ASSERT_EQ(db->SetUserTempScheduleDay({"U1", "2024-03-0" + std::to_string(i + 1), p.UID}), 0);
        _stAttNumRun run{"", "S", "2024-01-01", "2024-12-31", 1, 1};
        if (c.scheduleDays) {
            // The schedule goes in first because its UID is needed for the day row below.
            ASSERT_EQ(db->InsertNumRun(run), 0);
            ASSERT_EQ(db->InsertNumRunDeil({run.UID, 1, p.UID, "", "", 0}), 0);
        }
        _stAttHoliday h{"", "H", "2024-05-01", "2024-05-03", p.UID};
        if (c.holidayDays) {
            ASSERT_EQ(db->InsertHoliday(h), 0);
        }

        const int uses = c.temporaryDays + c.scheduleDays + c.holidayDays;
        // The period just added is last in the cache. Each pass deletes its period at the end, so
        // this is 0 every time.
        const int index = static_cast<int>(Names(periods).size()) - 1;
        // The refusal is the negated number of uses: -3 for three temporary days, and also -3 for
        // one of each kind.
        EXPECT_EQ(periods->DeleteSchClass(index), -uses) << c.use;
        // By position, a single use gives -1, the same number as a position outside the cache; the
        // typed result keeps the kind and the count apart.
        AttChange typed = periods->DeleteSchClassByUid(p.UID.c_str());
        EXPECT_EQ(typed.kind, AttChange::kInUse) << c.use;
        EXPECT_EQ(typed.count, uses) << c.use;
        _stAttSchClass still;
        EXPECT_TRUE(periods->FindSchClass(still, p.UID.c_str())) << c.use;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_SCHCLASS WHERE UID = '" + p.UID + "'"), 1) << c.use;

        // Once nothing uses it, it goes from database and cache.
        Sql("DELETE FROM tb_USER_TEMP_SCH; DELETE FROM tb_NUM_RUN_DEIL; DELETE FROM tb_HOLIDAYS");
        // The same index still fits because the refused deletes removed nothing. The uses were
        // written and cleared directly in the database, so the manager has to look there for them
        // and not in a cache.
        EXPECT_EQ(periods->DeleteSchClass(index), 0) << c.use;
        EXPECT_FALSE(periods->FindSchClass(still, p.UID.c_str())) << c.use;
    }
}

// The period is added before the statements are refused, so there is a cached row to protect. Each
// edit then fails in the database, and none may show in the cache.
TEST_F(AttPeriodMng, ARefusedStatementLeavesTheCache)
{
    _stAttSchClass p = Period("A");
    ASSERT_EQ(periods->AddSchClass(p), 0);
    Refuse("UPDATE", "tb_SCHCLASS");
    Refuse("DELETE", "tb_SCHCLASS");
    Refuse("INSERT", "tb_SCHCLASS");
    _stAttSchClass change = Period("Changed");
    EXPECT_GT(periods->ModifySchClass(0, change), 0);
    EXPECT_EQ(periods->DeleteSchClassByUid(p.UID.c_str()).kind, AttChange::kDbFailed);
    _stAttSchClass other = Period("B");
    EXPECT_GT(periods->AddSchClass(other), 0);
    EXPECT_EQ(Names(periods), std::vector<std::string>{"A"});
}

// Cached schedule days carry the start time and color of their period, so an edit made through the
// period manager must also refresh the schedule manager's cache, without a Load.
TEST_F(AttPeriodMng, EditsReachTheSchedulesCachedDays)
{
    _stAttSchClass p = Period("Day", "08:00:00", "12:00:00");
    ASSERT_EQ(periods->AddSchClass(p), 0);
    _stAttNumRun run{"", "Week", "2024-01-01", "2024-12-31", 1, 1};
    ASSERT_EQ(schedules->AddSchedule(run), 0);
    // Two days use the same period, so an update that stopped at the first match would be noticed.
    for (int day : {1, 3}) {
        _stAttNumRunDeil d{run.UID, day, p.UID, "", "", 0};
        ASSERT_EQ(schedules->AddDay(0, d), 0);
    }
    _stAttSchClass change = p;
    change.STARTTIME = "07:30:00";
    change.COLOR = 0x00123456;
    ASSERT_EQ(periods->ModifySchClass(0, change), 0);

    _stAttNumRunEntry entry;
    ASSERT_TRUE(schedules->GetScheduleAt(0, entry));
    // Must hold before the loop, which would pass without checking anything if the days were
    // empty.
    ASSERT_EQ(entry.days.size(), 2u);
    for (const auto& d : entry.days) {
        EXPECT_EQ(d.STARTTIME, "07:30:00");
        EXPECT_EQ(d.COLOR, 0x00123456u);
    }
}
