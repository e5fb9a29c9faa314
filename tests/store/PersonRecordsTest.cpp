// Person, pass-record and snapshot operations beyond the list searches.
#include "RecordsFixture.h"

#include <set>
#include <thread>

#include <sqlite3.h>

#include "store/Redundance.h"

namespace {

using PersonOps = RecordsFixture;

// One column of one row, read straight from a table file.
std::string Column(const std::string& file, const std::string& sql)
{
    sqlite3* h = nullptr;
    std::string out = "<none>";
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0) ? sqlite3_column_text(st, 0)
                                                                           : reinterpret_cast<const unsigned char*>(""));
        // The column text belongs to the statement and was copied before this. The statement has
        // to go before the connection, because sqlite3_close refuses while one is open; finalizing
        // a null statement does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

TEST_F(PersonOps, NextCustomizeIdCountsDeletedRowsAndTakenIdsAreRefused)
{
    unsigned next = 0;
    ASSERT_EQ(db.QueryNextCustomizeID(next), 1);
    EXPECT_EQ(next, 1u);
    for (uint32_t id : {1u, 2u, 5u}) AddPerson({.name = "p" + std::to_string(id), .customizeId = id});
    ASSERT_EQ(db.DeletePersonItems({5}), 1);
    ASSERT_EQ(db.QueryNextCustomizeID(next), 1);
    // The deleted row of id 5 still counts as the highest, so its number is not handed to somebody
    // else by default.
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(AddPerson({.name = "fresh"}), 6u);

    // A live person's id is refused; a deleted person's id may be given again explicitly (import).
    _stPersonExtraItem extra;
    _stPersonItem twin = MakePerson({.name = "twin", .customizeId = 2}, extra);
    // The result 2 means refused, here and for the empty delete list below.
    EXPECT_EQ(db.InsertPersonItem("", "", twin, extra), 2);
    EXPECT_EQ(AddPerson({.name = "again", .customizeId = 5}), 5u);
    EXPECT_EQ(db.IsCustomizeIDExist(5), 1);
    EXPECT_EQ(db.IsCustomizeIDExist(7), 0);
    EXPECT_EQ(db.DeletePersonItems({}), 2);

    // A floor (the highest id the attendance database holds) lifts the next id; below the table's
    // highest it changes nothing; with the last id held there, the first id no row holds is next.
    const struct {
        // The table's highest id is 6 at this point, with 1, 2, 5 and 6 held. Floor 3 therefore
        // gives 7 and floor 9 gives 10; with the last id taken the search starts from below and
        // finds 3.
        unsigned above, next;
    } floors[] = {{3, 7}, {9, 10}, {UINT32_MAX - 1, UINT32_MAX}, {UINT32_MAX, 3}};
    for (const auto& f : floors) {
        EXPECT_EQ(db.QueryNextCustomizeID(next, f.above), 1) << f.above;
        EXPECT_EQ(next, f.next) << f.above;
    }
    // The insert of a new identity takes the floor; an id given explicitly stays as it is.
    _stPersonItem lifted = MakePerson({.name = "lifted"}, extra), given = MakePerson({.name = "given", .customizeId = 8}, extra);
    ASSERT_EQ(db.InsertPersonItem("", "", lifted, extra, {20}), 1);
    // The insert writes the id it chose back into the item, one above the floor of 20.
    EXPECT_EQ(lifted.dwCustomizeID, 21u);
    ASSERT_EQ(db.InsertPersonItem("", "", given, extra, {30}), 1);
    EXPECT_EQ(given.dwCustomizeID, 8u);
}

// Every id up to 4294967295 is stored and read back as it was given. Once the last id is held, a new
// identity gets the first id from below that no row holds (a deleted person's neither), that was not
// kept from new persons (a terminal reported it) and that the other database does not hold; each is
// given once, and only an unreadable other database or no free id at all refuses one.
TEST_F(PersonOps, OnceTheLastIdIsHeldNewIdentitiesTakeIdsHeldNowhere)
{
    for (uint32_t id : {1u, 2u, 3u, 5u, 2147483648u, UINT32_MAX}) AddPerson({.name = "p" + std::to_string(id), .customizeId = id});
    ASSERT_EQ(db.DeletePersonItems({3}), 1);
    std::vector<std::string> high;
    ASSERT_EQ(db.QueryLivePersonsByCustomizeIds({UINT32_MAX, 2147483648u}, [&](unsigned, const _stPersonItem& p, auto&, auto, auto) {
        high.push_back(std::to_string(p.dwCustomizeID) + " " + p.szName);
    }), 1);
    // The rows come in ascending order of id whatever the order asked for, and ids above
    // 2147483647 sort as unsigned numbers.
    EXPECT_EQ(high, (std::vector<std::string>{"2147483648 p2147483648", "4294967295 p4294967295"}));

    db.KeepCustomizeIDFromNewPersons(4);
    std::vector<unsigned> asked;
    // Stands in for the other database: its highest id is 9, and the function answers 1 for an id
    // it holds, 0 for one it does not and 2 when it cannot tell.
    const CDataBaseOperation::IdsElsewhere attendance{9, [&](unsigned id) {
                                                          asked.push_back(id);
                                                          return id == 6 || id == 8 ? 1 : 0;
                                                      }};
    std::vector<unsigned> given;
    for (int i = 0; i < 4; ++i) {
        _stPersonExtraItem extra;
        _stPersonItem p = MakePerson({.name = "new"}, extra);
        ASSERT_EQ(db.InsertPersonItem("", "", p, extra, attendance), 1);
        given.push_back(p.dwCustomizeID);
    }
    // Traced: 1, 2, 3 and 5 have rows and 4 is kept, so 6 is the first id asked about, and it is
    // held. 7 is free; then 8 is held and 9 is free. 10 and 11 lie above the other database's
    // highest id and are given without asking.
    EXPECT_EQ(given, (std::vector<unsigned>{7, 9, 10, 11}));
    // Id 6 appears once although four inserts ran: the search goes on from where the last one
    // stopped instead of starting again.
    EXPECT_EQ(asked, (std::vector<unsigned>{6, 7, 8, 9}));  // only ids up to its highest

    unsigned id = 0;
    // The next candidate is 12. As the answer is 2, no id is given, and the refusal is passed on
    // as 2.
    EXPECT_EQ(db.GiveNewCustomizeID(id, {UINT32_MAX, [](unsigned) { return 2; }}), 2);
    EXPECT_EQ(db.GiveNewCustomizeID(id, {}), 1);
    EXPECT_EQ(id, 13u);  // 12 was kept when the other database could not say
}

// Kept ids are runs of consecutive ids holding the ids given and no other. At its bound of runs an id
// that would start a run of its own is not kept; one that touches a run still is.
TEST(KeptIds, HoldOnlyTheIdsGivenAndStayWithinTheirBound)
{
    // The bound of 4 counts runs, not ids. The order of the ids does not matter: 11, 10 and 12
    // become one run, and with 20 and 30 there are three.
    store::KeptIds kept(4);
    for (uint32_t id : {11u, 10u, 12u, 30u, 20u}) kept.Keep(id);
    EXPECT_EQ(kept.Runs(), 3u);
    EXPECT_EQ(kept.FirstFreeFrom(10), 13u);
    EXPECT_EQ(kept.FirstFreeFrom(13), 13u);
    // 1000 takes the fourth and last run, so 5000, 7000 and the highest id are dropped. 29 and 21
    // still get in because they extend the runs of 30 and 20.
    for (uint32_t id : {1000u, 5000u, 7000u, 29u, 21u, UINT32_MAX}) kept.Keep(id);
    EXPECT_EQ(kept.Runs(), 4u);
    const std::vector<uint32_t> given = {10, 11, 12, 20, 21, 29, 30, 1000};
    // The sweep goes past 7000 so that it also proves the dropped ids 5000 and 7000 are not
    // reported as kept.
    for (uint32_t id = 1; id <= 8000; ++id) {
        const bool wasGiven = std::find(given.begin(), given.end(), id) != given.end();
        ASSERT_EQ(kept.Kept(id), wasGiven) << id;
    }
    EXPECT_EQ(kept.Highest(), 1000u);
    EXPECT_FALSE(kept.Kept(UINT32_MAX));
    // Ids that fill a gap join two runs: room for one more.
    for (uint32_t id = 13; id < 20; ++id) kept.Keep(id);
    // Id 19 closes the gap to 20, which leaves the runs 10 to 21, 29 to 30, and 1000.
    EXPECT_EQ(kept.Runs(), 3u);
    kept.Keep(UINT32_MAX);
    // With the last 32-bit id kept, the answer is one past the range. It needs 64 bits, since in
    // 32 it would wrap to 0.
    EXPECT_EQ(kept.FirstFreeFrom(UINT32_MAX), uint64_t{1} << 32);
    EXPECT_EQ(kept.FirstFreeFrom(10), 22u);
}

TEST_F(PersonOps, LivePersonsAreLookedUpByTheirCustomizeIds)
{
    AddPerson({.name = "staff", .group = "Sales", .customizeId = 3});
    AddPerson({.name = "visitor", .validKind = 3, .owner = "Host", .customizeId = 1, .effect = 2});
    AddPerson({.name = "gone", .customizeId = 4});
    AddPerson({.name = "old", .customizeId = 5});
    ASSERT_EQ(db.DeletePersonItems({4, 5}), 1);
    AddPerson({.name = "new", .customizeId = 5});  // the id given again after its delete
    std::vector<std::string> found;
    // The list is unordered, names 3 twice and includes a deleted id (4) and an unknown one (9).
    // Each live person is reported once, in ascending order of id, and the slots count the rows
    // found, not the positions in the list.
    ASSERT_EQ(db.QueryLivePersonsByCustomizeIds({5, 4, 3, 9, 1, 3},
                                                [&](unsigned slot, const _stPersonItem& p, const _stPersonExtraItem& x,
                                                    const char*, const char*) {
                                                    found.push_back(std::to_string(slot) + ":" + p.szName + "/" +
                                                                    x.szGroupInfo + x.szOwnerName);
                                                }),
              1);
    EXPECT_EQ(found, (std::vector<std::string>{"0:visitor/Host", "1:staff/Sales", "2:new/"}));
    // An empty list succeeds without any row, so the missing callback is not called.
    EXPECT_EQ(db.QueryLivePersonsByCustomizeIds({}, nullptr), 1);
}

TEST_F(PersonOps, ConcurrentSavesGetDistinctCustomizeIds)
{
    // Each thread fills its own vector, so these need no lock; they are read after both threads
    // have been joined.
    std::vector<uint32_t> ids[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                _stPersonExtraItem extra;
                _stPersonItem p = MakePerson({.name = "t" + std::to_string(t)}, extra);
                if (db.InsertPersonItem("", "", p, extra, {50}) == 1) ids[t].push_back(p.dwCustomizeID);
            }
        });
    for (auto& th : threads) th.join();
    std::set<uint32_t> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(ids[0].size() + ids[1].size(), 200u);
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(*all.begin(), 51u);  // above the floor both threads were given
    // 200 different ids with 51 as the lowest and 250 as the highest leave no gap: no number was
    // lost between the threads.
    EXPECT_EQ(*all.rbegin(), 250u);
}

TEST_F(PersonOps, ExpiredVisitorsAreRetiredAfterTheirWindow)
{
    const uint32_t window = AddPerson({.name = "w", .validKind = 1, .begin = DT(2024, 3, 10, 8), .end = DT(2024, 3, 10, 12)});
    const uint32_t counted = AddPerson({.name = "c", .validKind = 3, .effect = 1});
    const uint32_t staff = AddPerson({.name = "s"});
    struct Step { int minute; int hour; bool windowLive; };
    // The window ends at 12:00 and is compared in whole minutes, the last one included: at
    // 12:00:30 the visitor is still live, at 12:01:30 no longer.
    const Step steps[] = {{59, 11, true}, {0, 12, true}, {1, 12, false}};
    for (const Step& s : steps) {
        SetTime(2024, 3, 10, s.hour, s.minute, 30);
        ASSERT_EQ(db.DeleteExpiredVisitors(), 1);
        EXPECT_EQ(db.IsCustomizeIDExist(window), s.windowLive ? 1 : 0) << s.hour << ":" << s.minute;
    }
    // Even decades later, a visitor limited by count and a staff member stay, since the clock
    // retires neither of them.
    SetTime(2099, 1, 1, 0, 0, 0);
    ASSERT_EQ(db.DeleteExpiredVisitors(), 1);
    EXPECT_EQ(db.IsCustomizeIDExist(counted), 1);
    EXPECT_EQ(db.IsCustomizeIDExist(staff), 1);
}

TEST_F(PersonOps, LastPassRetiresACountLimitedVisitor)
{
    const uint32_t keeps = AddPerson({.name = "k", .validKind = 3, .effect = 3});
    const uint32_t done = AddPerson({.name = "d", .validKind = 3, .effect = 1});
    _stPersonItem p{};
    p.dwCustomizeID = keeps;
    p.dwEffectNumber = 2;
    ASSERT_EQ(db.UpdatePersonEffectNumber(p), 1);
    p.dwCustomizeID = done;
    // Reaching 0 also sets the delete mark in the same call; a count of 2, above, leaves the row
    // live.
    p.dwEffectNumber = 0;
    ASSERT_EQ(db.UpdatePersonEffectNumber(p), 1);
    const std::string file = dir.Path() + "/Data/data/PersonItemEx.db";
    EXPECT_EQ(Column(file, "SELECT dwEffectNumber || ',' || dwbDelete FROM PersonItemTable WHERE dwCustomizeID = " +
                               std::to_string(keeps)),
              "2,0");
    EXPECT_EQ(Column(file, "SELECT dwEffectNumber || ',' || dwbDelete FROM PersonItemTable WHERE dwCustomizeID = " +
                               std::to_string(done)),
              "0,1");
}

TEST_F(PersonOps, PersonRoundTripKeepsEveryStoredField)
{
    // The values are chosen for their edges: a quote and a three-byte character in the name, a
    // card number above the signed 32-bit range, and a window that a staff row must not take over.
    PersonSpec staff{.name = "O'Brien \xE7\x8E\x8B", .gender = 1, .birthday = {1988, 8, 8}, .tel = "138",
                     .idCard = "X1", .address = "Main", .group = "R&D", .cardNo = 4000000000u,
                     .begin = DT(2024, 1, 1), .end = DT(2024, 2, 2)};
    _stPersonExtraItem extra;
    _stPersonItem p = MakePerson(staff, extra);
    p.dwRes1 = 1;
    Put(p.szRFIDCard, "4000000000");
    extra.dwMjCardNoBase = 16;
    extra.stBoardingDay = {2020, 2, 29};
    ASSERT_EQ(db.InsertPersonItem("3_44", "1_0", p, extra), 1);
    const std::string file = dir.Path() + "/Data/data/PersonItemEx.db";
    // A staff member keeps the fixed window texts and numbers 0.
    EXPECT_EQ(Column(file, "SELECT ValidBeginTime || '|' || ValidEndTime || '|' || beginTimeNO || endTimeNO || '|' || "
                           "stCreateTime || '|' || createTimeNO FROM PersonItemTable"),
              "2019-01-01 00:00:00|2019-01-01 00:00:00|00|2024-03-10 12:00:00|" +
                  std::to_string(MinuteNO(2024, 3, 10, 12, 0)));

    std::vector<_stPersonItem> got;
    std::vector<_stPersonExtraItem> gotExtra;
    std::string refs;
    _stSearchCondition c{};
    _stSearchConditionEx x{};
    _stPageInfo page{0, 0, 0, 5};
    ASSERT_EQ(db.QueryPersonItems(page,
                                  [&](unsigned, const _stPersonItem& r, const _stPersonExtraItem& e, const char* pic,
                                      const char* dev) {
                                      got.push_back(r);
                                      gotExtra.push_back(e);
                                      refs = std::string(pic) + "/" + dev;
                                  },
                                  0, c, x),
              1);
    ASSERT_EQ(got.size(), 1u);
    const _stPersonItem& r = got[0];
    EXPECT_STREQ(r.szName, p.szName);
    EXPECT_EQ(r.dwGender, 1);
    EXPECT_EQ(r.stBirthday.wYear, 1988);
    EXPECT_EQ(r.stBirthday.byDay, 8);
    EXPECT_STREQ(r.szAddress, "Main");
    EXPECT_STREQ(r.szNotes, "R&D");
    EXPECT_EQ(r.dwMjCardNo, 4000000000u);
    EXPECT_EQ(r.dwCustomizeID, 1u);
    EXPECT_EQ(r.dwID, 1u);
    EXPECT_EQ(r.dwRes1, 1);
    EXPECT_STREQ(r.szRFIDCard, "4000000000");
    // The fixed 2019 text in the row is not handed out as a window: a staff member reads back with
    // a zero date.
    EXPECT_EQ(r.ValidBeginTime.wYear, 0);  // staff: no window
    EXPECT_EQ(r.stUpdateTime.wYear, 2024);
    EXPECT_STREQ(gotExtra[0].szGroupInfo, "R&D");
    EXPECT_EQ(gotExtra[0].dwMjCardNoBase, 16);
    EXPECT_EQ(gotExtra[0].stBoardingDay.byDay, 29);
    EXPECT_EQ(refs, "3_44/1_0");

    // Saved again with a new photo: same row, id and creation time; new reference.
    SetTime(2024, 3, 11, 9, 0, 0);
    // The clock was moved on a day first, so that the kept creation time and the new update time
    // differ. The expected text is row id 1, reference 9_0 and the creation time run together.
    ASSERT_EQ(db.UpdatePersonItem("9_0", "1_0", r, gotExtra[0]), 1);
    EXPECT_EQ(Column(file, "SELECT dwID || szPicPath || stCreateTime || '|' || stUpdateTime FROM PersonItemTable"),
              "19_02024-03-10 12:00:00|2024-03-11 09:00:00");
    // The first argument is the row's dwID, not the customize id; in this table both are 1.
    ASSERT_EQ(db.UpdatePersonDevPath(1, "4_8"), 1);
    EXPECT_EQ(Column(file, "SELECT szDevPath FROM PersonItemTable"), "4_8");
    char created[32] = "untouched";
    ASSERT_EQ(db.QueryLatestPersonCreateTime(created), 1);
    EXPECT_STREQ(created, "2024-03-10 12:00:00");
}

// A person deleted meanwhile (another page, a colleague) gets nothing written: a distribution's terminal
// list and a visitor's pass count go to the live rows only.
TEST_F(PersonOps, ADeletedPersonsRowIsNotWrittenAgain)
{
    const uint32_t live = AddPerson({.name = "l", .validKind = 3, .effect = 3});
    const uint32_t gone = AddPerson({.name = "g", .validKind = 3, .effect = 3});
    ASSERT_EQ(db.DeletePersonItems({gone}), 1);
    const std::string file = dir.Path() + "/Data/data/PersonItemEx.db";
    // Joins the three columns an update could touch, so that one comparison shows whether any of
    // them changed.
    const auto row = [&](uint32_t id) {
        return Column(file, "SELECT dwEffectNumber || ',' || dwbDelete || ',' || szDevPath FROM PersonItemTable "
                            "WHERE dwCustomizeID = " + std::to_string(id));
    };
    // The terminal list is addressed by dwID, so the row's own number is looked up from the
    // customize id.
    const auto rowId = [&](uint32_t id) {
        return unsigned(std::stoul(Column(file, "SELECT dwID FROM PersonItemTable WHERE dwCustomizeID = " +
                                                    std::to_string(id))));
    };
    const std::string goneBefore = row(gone);
    for (const uint32_t id : {live, gone}) {
        _stPersonItem p{};
        p.dwCustomizeID = id;
        p.dwEffectNumber = 2;
        ASSERT_EQ(db.UpdatePersonEffectNumber(p), 1);
        p.dwEffectNumber = 0;
        // Only the deleted person is also given 0, as that would retire the live one. The calls
        // still return 1 for the deleted row: finding nothing to write is not a failure.
        if (id == gone) {
            ASSERT_EQ(db.UpdatePersonEffectNumber(p), 1);
        }
        ASSERT_EQ(db.UpdatePersonDevPath(rowId(id), "4_8"), 1);
    }
    EXPECT_EQ(row(live), "2,0,4_8");
    EXPECT_EQ(row(gone), goneBefore);
}

TEST_F(PersonOps, DepartmentChecksCompareTheWholeText)
{
    EXPECT_EQ(db.IsAnyPersonInGroup(), 0);
    AddPerson({.name = "a", .group = "R&D Lab"});
    // Part of a name is no match, nor is the same name in other case; a LIKE comparison would take
    // the lower-case one.
    EXPECT_EQ(db.IsGroupInUse("R&D"), 0);
    EXPECT_EQ(db.IsGroupInUse("r&d lab"), 0);
    EXPECT_EQ(db.IsGroupInUse("R&D Lab"), 1);
    EXPECT_EQ(db.IsAnyPersonInGroup(), 1);
    AddPerson({.name = "b", .cardNo = 77});
    EXPECT_EQ(db.IsMjCardNoExist(77), 1);
    EXPECT_EQ(db.IsMjCardNoExist(78), 0);
    // The checks differ in what they answer without a table: the two department checks say 1,
    // while the id check says 0.
    db.CloseDataBase();  // unreadable table: departments count as used
    EXPECT_EQ(db.IsGroupInUse("x"), 1);
    EXPECT_EQ(db.IsAnyPersonInGroup(), 1);
    EXPECT_EQ(db.IsCustomizeIDExist(1), 0);
}

TEST_F(PersonOps, TemperatureWordGivesTheTwoFlags)
{
    struct Case { int word, abnormal, fahrenheit; };
    // The tens digit 1 means abnormal and the units digit 1 means Fahrenheit; other digits set
    // nothing. So 21 gives only Fahrenheit, 36510 only abnormal, and a negative word neither.
    const Case cases[] = {{11, 1, 1}, {10, 1, 0}, {1, 0, 1}, {0, 0, 0}, {-11, 0, 0}, {21, 0, 1}, {36510, 1, 0}};
    for (const Case& c : cases) {
        int a = -1, f = -1;
        CDataBaseOperation::TemperatureFlags(c.word, a, f);
        EXPECT_EQ(a, c.abnormal) << c.word;
        EXPECT_EQ(f, c.fahrenheit) << c.word;
    }
    _stRecordItem rec = MakeRecord("x", 1, 0, DT(2024, 3, 5, 10, 30, 15), 1, 11);
    ASSERT_EQ(db.InsertRecordItem("1_0", "", rec, 7, 1), 1);
    _stSnapItem snap{};
    snap.dwTemperature = 10;
    ASSERT_EQ(db.InsertSnapItem(snap, 7, "2_0"), 1);
    // The dwChn column holds the temperature word itself. 1111 reads as 11, then flags 1 and 1;
    // for the snapshot 1010 reads as 10, then 1 and 0.
    EXPECT_EQ(Column(dir.Path() + "/Data/data/RecordItemEx.db",
                     "SELECT dwChn || dwbAbnormal || dwbFahrenheit || '|' || createTimeNO || '|' || stCreateTime FROM "
                     "RecordItemTable"),
              "1111|893845815|2024-03-05 10:30:15");
    EXPECT_EQ(Column(dir.Path() + "/Data/data/SnapItemEx.db", "SELECT dwChn || dwbAbnormal || dwbFahrenheit FROM SnapItemTable"),
              "1010");
}

TEST_F(PersonOps, PageOfTwelveFromRowTen)
{
    for (int i = 0; i < 12; ++i) {
        _stSnapItem snap{};
        snap.stCreateTime = DT(2024, 3, 1, 0, i);
        ASSERT_EQ(db.InsertSnapItem(snap, 1, "1_0"), 1);
    }
    _stSearchCondition c{};
    c.stBeginTime = DT(2024, 1, 1);
    c.stEndTime = DT(2024, 12, 31);
    _stSearchConditionEx x{};
    std::vector<std::pair<unsigned, uint32_t>> rows;
    // Asks for five rows from index 10 when there are twelve, so two come back. They are the last
    // inserted, as the order here is oldest first, and they land in slots 0 and 1.
    _stPageInfo page{0, 0, 10, 5};
    ASSERT_EQ(db.QuerySnapItems(c, ST_SNAP_ALL, x, page,
                                [&](unsigned slot, const _stSnapItem& s, const char*, int) { rows.push_back({slot, s.dwID}); }),
              1);
    EXPECT_EQ(rows, (std::vector<std::pair<unsigned, uint32_t>>{{0, 11}, {1, 12}}));
}

TEST_F(PersonOps, ConvertersSwitchTheStoredTexts)
{
    const std::string wangAnsi = "\xCD\xF5", wangUtf8 = "\xE7\x8E\x8B";
    _stPersonItem p{};
    _stPersonExtraItem x{};
    Put(p.szName, wangAnsi);
    Put(p.szIDCard, wangAnsi);  // not a converted field
    Put(x.szOwnerName, wangAnsi);
    Put(x.szText1, wangAnsi);   // converted only on the way back
    CRedundance::PersonToUTF8(p, x);
    EXPECT_EQ(std::string(p.szName), wangUtf8);
    EXPECT_EQ(std::string(p.szIDCard), wangAnsi);
    EXPECT_EQ(std::string(x.szOwnerName), wangUtf8);
    EXPECT_EQ(std::string(x.szText1), wangAnsi);
    // The field still holds the CP936 text, so UTF-8 is put in before the way back is tested.
    Put(x.szText1, wangUtf8);
    CRedundance::PersonFromUTF8(p, x);
    EXPECT_EQ(std::string(p.szName), wangAnsi);
    EXPECT_EQ(std::string(x.szText1), wangAnsi);

    // A name of 31 bytes that grows beyond its field is cut at a character boundary.
    std::string longName(15 * 2, '\0');
    for (size_t i = 0; i < longName.size(); i += 2) longName.replace(i, 2, wangAnsi);
    _stRecordItem r{};
    Put(r.stPersonItem.szName, longName);
    CRedundance::RecordToUTF8(r);
    // 15 characters of two bytes grow to 45 bytes in UTF-8; what is left is ten whole characters
    // of three bytes.
    EXPECT_EQ(std::string(r.stPersonItem.szName).size(), 30u);

    struct Case { int kind; bool name, group, owner, address; };
    // The flags say which of the four search fields a kind uses as text. The others must stay as
    // they were: kinds 3 and 37 convert nothing, kind 20 just the owner.
    const Case cases[] = {{1, true, false, false, false},  {3, false, false, false, false},
                          {4, false, true, false, false},  {5, true, true, false, true},
                          {20, false, false, true, false}, {21, true, false, true, true},
                          {52, true, false, false, false}, {37, false, false, false, false}};
    for (const Case& c : cases) {
        _stSearchCondition cond{};
        _stSearchConditionEx ex{};
        Put(cond.szName, wangAnsi);
        Put(cond.szAddress, wangAnsi);
        Put(ex.szGroupInfo, wangAnsi);
        Put(ex.szOwnerName, wangAnsi);
        CRedundance::SearchTextToUTF8(c.kind, cond, ex);
        EXPECT_EQ(std::string(cond.szName) == wangUtf8, c.name) << c.kind;
        EXPECT_EQ(std::string(ex.szGroupInfo) == wangUtf8, c.group) << c.kind;
        EXPECT_EQ(std::string(ex.szOwnerName) == wangUtf8, c.owner) << c.kind;
        EXPECT_EQ(std::string(cond.szAddress) == wangUtf8, c.address) << c.kind;
    }
}

TEST_F(PersonOps, PicturesOfAStoredPassReadBack)
{
    std::string jpeg(20000, 'j');
    char ref[32] = {};
    // The reference is written into the caller's buffer and is what a later read needs, together
    // with the same kind.
    ASSERT_EQ(CRedundance::AppendPicture(jpeg.data(), ref, 1, static_cast<int>(jpeg.size())), 1);
    EXPECT_STREQ(ref, "1_0");
    std::vector<char> buf(blob::kPictureBufferSize);
    int len = -1;
    ASSERT_EQ(CRedundance::ReadPicture(ref, 1, buf.data(), len), 1);
    EXPECT_EQ(std::string(buf.data(), len), jpeg);
    // Set to a wrong value first, to show that a failed read resets the length to 0 rather than
    // leaving the old one.
    len = 77;
    EXPECT_EQ(CRedundance::ReadPicture(ref, 0, buf.data(), len), 2);  // other kind: other folder
    EXPECT_EQ(len, 0);
    EXPECT_EQ(CRedundance::ReadPicture(ref, 3, buf.data(), len), 2);  // a terminal list is not a picture
    // A picture without bytes is refused with 2.
    EXPECT_EQ(CRedundance::AppendPicture(jpeg.data(), ref, 1, 0), 2);
    EXPECT_EQ(CRedundance::AppendPicture(jpeg.data(), ref, 3, 10), 2);  // nor does a picture go among them

    // Terminal lists have references of their own and come back in the order given, unsorted.
    char devRef[32] = {};
    ASSERT_EQ(CRedundance::AppendDevIDList({3, 12, 7}, devRef), 1);
    std::vector<int> ids;
    ASSERT_EQ(CRedundance::ReadDevIDList(devRef, ids), 1);
    EXPECT_EQ(ids, (std::vector<int>{3, 12, 7}));
    // No list was stored under this reference; the read reports 2, as does storing an empty list.
    EXPECT_EQ(CRedundance::ReadDevIDList("2_0", ids), 2);
    EXPECT_EQ(CRedundance::AppendDevIDList({}, devRef), 2);
}

}  // namespace

TEST_F(PersonOps, ChunkedReadGivesTheRowsOfAFullReadInItsOrder)
{
    // Staff of two departments, a visitor and a deleted person in between.
    for (int i = 0; i < 11; ++i) AddPerson({.name = "p" + std::to_string(i), .group = i % 3 ? "R&D" : "O'Neil%_"});
    AddPerson({.name = "visitor", .validKind = 3, .group = "R&D"});
    ASSERT_EQ(db.DeletePersonItems({4}), 1);
    for (int kind : {ST_PERSON_ALL, ST_PERSON_GROUP}) {
        SCOPED_TRACE(kind);
        _stSearchCondition c{};
        _stSearchConditionEx x{};
        // Set for both kinds, which also shows that the read of all staff ignores it.
        Put(x.szGroupInfo, "O'Neil%_");
        std::vector<uint32_t> full, chunked;
        const _stPageInfo page{0, 0, 0, 100};
        ASSERT_EQ(db.QueryPersonItems(page, [&](unsigned, const _stPersonItem& p, auto&&...) { full.push_back(p.dwCustomizeID); },
                                      kind, c, x),
                  1);
        // Each round asks for up to three rows behind the last dwID seen. Ten rows come as 3, 3, 3
        // and 1, and a fifth, empty chunk ends the loop.
        for (unsigned after = 0;;) {
            std::vector<uint32_t> chunk;
            std::vector<unsigned> slots;
            ASSERT_EQ(db.QueryPersonItemsAfter(kind, c, x, after, 3,
                                               [&](unsigned slot, const _stPersonItem& p, auto&&...) {
                                                   slots.push_back(slot);
                                                   chunk.push_back(p.dwCustomizeID);
                                                   // The last row of the chunk decides where the next
                                                   // one starts. This relies on rows arriving in
                                                   // ascending dwID; otherwise some would be skipped or
                                                   // read twice.
                                                   after = p.dwID;
                                               }),
                      1);
            if (chunk.empty()) break;
            EXPECT_LE(chunk.size(), 3u);
            // Slots start again at 0 in each chunk.
            EXPECT_EQ(slots.front(), 0u);
            chunked.insert(chunked.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(chunked, full);
        // Twelve persons less the visitor and the deleted one make ten; the visitor does not
        // belong to either kind.
        EXPECT_EQ(full.size(), kind == ST_PERSON_ALL ? 10u : 3u);  // id 4 (a department member) is deleted
    }
}
