// The holiday manager: the in-holiday test, the cache order and edits by position and UID.
#include "attendance/mng/AttMngFixture.h"

namespace {

AttTime At(const char* dateTime) { return ParseAttDateTime(dateTime); }

// Reads through GetHolidays, so the names come back in the order the cache holds them and a test
// can compare that order directly.
std::vector<std::string> Names(CAttHolidayMng* m)
{
    std::vector<_stAttHoliday> all;
    m->GetHolidays(all);
    std::vector<std::string> names;
    for (const auto& h : all) names.push_back(h.HOLIDAYNAME);
    return names;
}

}  // namespace

class AttHolidayMngTest : public AttMngTest {
protected:
    // The holiday goes in with an empty UID and the same object is returned after the call,
    // because the tests use the UID in the returned row to edit or delete that holiday later.
    _stAttHoliday Add(const char* name, const char* start, const char* end)
    {
        _stAttHoliday h{"", name, start, end, ""};
        EXPECT_EQ(holidays->AddHoliday(h), 0);
        return h;
    }
};

TEST_F(AttHolidayMngTest, AMomentIsAHolidayFromTheFirstMidnightToTheLastOne)
{
    EXPECT_FALSE(holidays->IsHoliday(At("2024-05-01 00:00:00")));  // no holidays at all

    Add("Labour", "2024-05-01", "2024-05-03");
    Add("Long", "2024-06-01", "2024-06-10");
    Add("Inside", "2024-06-03", "2024-06-04");
    // This one ends before it starts. It must cover nothing, so the cases below try its start, its
    // end and a day between them.
    Add("Backwards", "2024-07-05", "2024-07-01");
    struct Case {
        const char* moment;
        bool holiday;
    } cases[] = {
        {"2024-04-30 00:00:00", false}, {"2024-05-01 00:00:00", true},  {"2024-05-02 00:00:00", true},
        {"2024-05-03 00:00:00", true},  {"2024-05-03 12:00:00", false}, {"2024-05-04 00:00:00", false},
        {"2024-06-08 00:00:00", true},  // inside the long one, after the short one inside it ended
        {"2024-07-01 00:00:00", false}, {"2024-07-03 00:00:00", false}, {"2024-07-05 00:00:00", false},
    };
    // The end date counts only at its midnight: for Labour, 2024-05-03 00:00:00 is still a holiday
    // and 12:00:00 on the same day is not.
    for (const Case& c : cases) EXPECT_EQ(holidays->IsHoliday(At(c.moment)), c.holiday) << c.moment;

    // The calendar job's copy answers the same, and stays as it was when the cache changes.
    AttHolidaySpans spans = holidays->GetHolidaySpans();
    // The cache is emptied after the copy was taken. The copy must own its data, so it still
    // covers 2 May while the manager no longer does.
    ASSERT_EQ(holidays->ClearHolidays(), 0);
    EXPECT_TRUE(spans.Covers(At("2024-05-02 00:00:00")));
    EXPECT_FALSE(holidays->IsHoliday(At("2024-05-02 00:00:00")));
}

TEST_F(AttHolidayMngTest, TheCacheStaysInStartOrderWhateverTheChange)
{
    Add("May", "2024-05-01", "2024-05-03");
    _stAttHoliday june = Add("June", "2024-06-01", "2024-06-01");
    Add("March", "2024-03-08", "2024-03-08");
    EXPECT_EQ(Names(holidays), (std::vector<std::string>{"March", "May", "June"}));

    // The copy keeps June's UID, which is how the edit finds the row. Its new date moves it from
    // the last place to the first, so an edit has to sort the cache again.
    _stAttHoliday earliest = june;
    earliest.STARTTIME = earliest.ENDTIME = "2024-01-01";
    ASSERT_TRUE(holidays->ModifyHolidayByUid(earliest).Ok());
    EXPECT_EQ(Names(holidays), (std::vector<std::string>{"June", "March", "May"}));

    // Holidays starting on the same day keep one order (by UID) at every change.
    Add("Twin", "2024-03-08", "2024-03-09");
    // March and Twin both start on 2024-03-08, and which comes first depends on their UIDs. The
    // test therefore records the order found instead of spelling it out. "Later" starts after all
    // the others, so dropping the last name gives a list that can be compared with this one.
    const std::vector<std::string> once = Names(holidays);
    Add("Later", "2024-12-01", "2024-12-01");
    std::vector<std::string> twice = Names(holidays);
    twice.pop_back();
    EXPECT_EQ(twice, once);

    // A date another program stored that does not read as a date sorts last and covers nothing.
    Sql("INSERT INTO tb_HOLIDAYS VALUES('BROKEN', 'Broken', '2024-13-40 00:00:00', '2024-13-41 00:00:00', '')");
    // The row was written past the manager, so only a new load brings it into the cache.
    ASSERT_EQ(holidays->Load(), 0);
    EXPECT_EQ(Names(holidays).back(), "Broken");
    // The unreadable row must not disturb the lookup of the good ones.
    EXPECT_TRUE(holidays->IsHoliday(At("2024-05-02 00:00:00")));
}

TEST_F(AttHolidayMngTest, AnEditByUidHitsItsHolidayAfterTheOrderChanged)
{
    Add("A", "2024-05-01", "2024-05-01");
    Add("B", "2024-06-01", "2024-06-01");
    std::vector<_stAttHoliday> shown;
    holidays->GetHolidays(shown);  // what a page lists
    Add("First", "2024-01-01", "2024-01-01");  // every position moves by one

    // B was at position 1 when listed and is at position 2 now, where position 1 holds A. An edit
    // by the old position would change A.
    _stAttHoliday edit = shown[1];
    edit.HOLIDAYNAME = "B edited";
    ASSERT_TRUE(holidays->ModifyHolidayByUid(edit).Ok());
    ASSERT_TRUE(holidays->DeleteHolidayByUid(shown[0].UID.c_str()).Ok());
    EXPECT_EQ(Names(holidays), (std::vector<std::string>{"First", "B edited"}));
    // A second delete of the same UID finds nothing and reports that, instead of passing as done.
    EXPECT_EQ(holidays->DeleteHolidayByUid(shown[0].UID.c_str()).kind, AttChange::kNoSuchRow);
}

TEST_F(AttHolidayMngTest, PositionsOutsideTheCacheAndRefusedStatementsChangeNothing)
{
    _stAttHoliday a = Add("A", "2024-05-01", "2024-05-01");
    // The cache holds one holiday, so 0 is the only valid position and these two lie just outside
    // it on either side.
    for (int index : {-1, 1}) {
        StatementCounter sql(db->Connection());
        _stAttHoliday h = a, out;
        EXPECT_EQ(holidays->ModifyHoliday(index, h), -1);
        EXPECT_EQ(holidays->DeleteHoliday(index), -1);
        EXPECT_FALSE(holidays->GetHolidayAt(index, out));
        // The position is checked before the database is touched, so no statement may start.
        EXPECT_EQ(sql.count, 0);
    }
    _stAttHoliday renamed = a;
    // The position decides which row is changed. The foreign UID passed in is overwritten with the
    // stored one, as the check after the call shows.
    renamed.UID = "ANOTHER";
    renamed.HOLIDAYNAME = "Renamed";
    ASSERT_EQ(holidays->ModifyHoliday(0, renamed), 0);
    EXPECT_EQ(renamed.UID, a.UID);

    // From here the database refuses deletes and updates. The calls return a positive code, unlike
    // the -1 for a bad position, and the cache must still show "Renamed": it may change only once
    // the statement has succeeded.
    Refuse("DELETE", "tb_HOLIDAYS");
    Refuse("UPDATE", "tb_HOLIDAYS");
    EXPECT_GT(holidays->ClearHolidays(), 0);
    EXPECT_GT(holidays->DeleteHoliday(0), 0);
    renamed.HOLIDAYNAME = "Again";
    EXPECT_GT(holidays->ModifyHoliday(0, renamed), 0);
    EXPECT_EQ(Names(holidays), std::vector<std::string>{"Renamed"});
}
