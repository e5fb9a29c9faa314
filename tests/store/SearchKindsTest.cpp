// Every list-search kind over one small fixture: expected row ids in list order, the count agreeing
// with the rows, and the same rows when the list is read in pages of two.
#include "RecordsFixture.h"

#include "store/SearchBuilder.h"

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A search as the list window would hand it over, in two blocks. Both start zeroed, so a field
// that no Fill touches goes to the query as 0 or as empty text.
struct Cond {
    _stSearchCondition c{};
    _stSearchConditionEx x{};
};

using Fill = std::function<void(Cond&)>;

// One list search and the row ids it must give. The order of ids matters, since the vectors are
// compared element by element. A case without conditions leaves fill empty, so a loop over such
// cases has to test it before the call.
struct KindCase {
    const char* what;
    int kind;
    Fill fill;
    std::vector<uint32_t> ids;
};

// Holds the rows that every test here counts on. Row ids follow the order of insertion, so adding,
// removing or moving a row in SetUp shifts the numbers in the expected lists. Tests that add rows
// expect persons to go on at 10 and records at 11.
class SearchKinds : public RecordsFixture {
protected:
    // Persons go in first, then passes, then snapshots, each under a clock or time stamp chosen so
    // that the time ranges below can tell them apart.
    void SetUp() override
    {
        RecordsFixture::SetUp();
        // Persons: dwID = customize id = position below; each created on its own day of March 2024.
        const PersonSpec persons[] = {
            {.name = "Alice Wang", .gender = 1, .birthday = {1994, 1, 1}, .tel = "13800000001",
             .idCard = "110101199401010011", .address = "1 Main St", .group = "R&D", .cardNo = 12345},
            {.name = "Bob", .birthday = {2004, 12, 31}, .tel = "13900000002", .idCard = "220202200412310022",
             .address = "2 High St", .group = "Sales"},
            {.name = "Carol 50%_x", .gender = 1, .birthday = {2005, 1, 1}, .tel = "13800000003", .idCard = "330",
             .address = "3 Main St", .group = "R&D Lab", .cardNo = 99},
            {.name = "ALICE Deleted", .birthday = {1994, 5, 5}, .group = "R&D"},
            {.name = "Dan O'Neil", .birthday = {1960, 5, 5}, .tel = "13800000005", .idCard = "550", .group = "Ops",
             .cardNo = 123},
            {.name = "Eve", .validKind = 1, .tel = "13700000006", .idCard = "440", .owner = "Alice Wang",
             .begin = DT(2024, 3, 1), .end = DT(2099, 1, 1)},
            {.name = "Frank", .validKind = 3, .tel = "13800000007", .owner = "Bob", .effect = 2},
            {.name = "Grace", .validKind = 2, .owner = "Carol", .begin = DT(2024, 3, 1), .end = DT(2099, 1, 1)},
            {.name = "Alice Guest", .validKind = 1, .gender = 1, .birthday = {2000, 6, 15}, .tel = "13800000009",
             .owner = "Dan", .begin = DT(2024, 3, 1), .end = DT(2099, 1, 1)},
        };
        // Person n is created on n March at 10:00, because the clock moves on one day before each
        // insert. The creation ranges rely on it: 2 to 5 March covers persons 2 to 5.
        int day = 1;
        for (const PersonSpec& p : persons) {
            SetTime(2024, 3, day++, 10, 0, 0);
            AddPerson(p);
        }
        // One call deletes two persons and reports success as 1, not as the number of rows.
        // Persons 4 and 8 then drop out of the staff and visitor lists, while record 7 still
        // refers to person 4.
        ASSERT_EQ(db.DeletePersonItems({4, 8}), 1);

        // Pass records: dwID = position below.
        struct R { const char* name; uint32_t person; int visitor; _stDateTime when; int verify, device, pic, temp; };
        // A visitor value of 0 puts a pass in the staff lists, and 1 or 3 puts it in the visitor
        // lists. The expected results treat the temperatures 10, 11 and 36510 as abnormal but not
        // 0 or 1. A pic of 0 keeps record 3 out of the ordinary lists, yet it still shows among
        // the abnormal ones.
        const R records[] = {
            {"Alice Wang", 1, 0, DT(2024, 3, 1, 8), 1, 1, 1, 0},        // 1
            {"Bob", 2, 0, DT(2024, 3, 1, 9), 2, 2, 1, 36510},           // 2 abnormal
            {"Alice Wang", 1, 0, DT(2024, 3, 2, 8), 1, 2, 0, 11},       // 3 no picture, abnormal
            {"Eve", 6, 1, DT(2024, 3, 2, 9), 1, 1, 1, 0},               // 4 visitor
            {"Carol 50%_x", 3, 0, DT(2024, 3, 2, 9), 1, 1, 1, 0},       // 5
            {"Dan O'Neil", 5, 0, DT(2024, 3, 1, 9), 1, 1, 1, 1},        // 6 same time as 2
            {"ALICE Deleted", 4, 0, DT(2024, 3, 3), 2, 1, 1, 0},        // 7 person deleted
            {"Nobody", 999, 0, DT(2024, 3, 4), 1, 3, 1, 0},             // 8 no such person
            {"Frank", 7, 3, DT(2024, 3, 5), 2, 2, 1, 10},               // 9 visitor, abnormal
            {"Alice Guest", 9, 1, DT(2024, 3, 6), 1, 1, 1, 0},          // 10 deleted below
        };
        for (const R& r : records) {
            _stRecordItem rec = MakeRecord(r.name, r.person, r.visitor, r.when, r.verify, r.temp);
            ASSERT_EQ(db.InsertRecordItem("1_0", "", rec, r.device, r.pic), 1);
        }
        // The 9 is not a record's dwID: the visitor lists below still expect row 9, Frank. The row
        // that goes is number 10, Alice Guest's pass, whose person number is 9.
        ASSERT_EQ(db.DeleteRecordItems({9}), 1);

        // Snapshots: dwID = position below.
        struct S { int device; _stDateTime when; int temp; };
        // Snapshot 4 lies just past the end of March, so the March ranges must leave it out.
        // Snapshot 2 is the one with an abnormal temperature.
        const S snaps[] = {{1, DT(2024, 3, 1, 10), 0}, {2, DT(2024, 3, 2), 36510}, {1, DT(2024, 3, 3), 0},
                           {2, DT(2024, 4, 1), 0}};
        for (const S& s : snaps) {
            _stSnapItem snap{};
            snap.stCreateTime = s.when;
            snap.dwTemperature = s.temp;
            ASSERT_EQ(db.InsertSnapItem(snap, s.device, "1_0"), 1);
        }
        // Puts the clock after the fixture's creation days and passes but still in 2024, the year
        // from which the ages in the cases count back.
        SetTime(2024, 3, 10, 12, 0, 0);
    }

    // Asks for the number of rows through the query that belongs to the kind's table. The number
    // comes back in the page block's dwFirstRow, not in the return value, which is the status with
    // 1 for success.
    int Count(int kind, const Cond& k, uint32_t& n)
    {
        // The starting values are arbitrary. 0xFFFF is far above any count here, so a query that
        // reports success without writing its result shows up as a wrong count.
        _stPageInfo page{7, 7, 0xFFFF, 5};
        int r = 0;
        switch (search::TableOfKind(kind)) {
        case search::Table::Person: r = db.QueryPersonItemCount(page, k.c, k.x, kind); break;
        case search::Table::Record: r = db.QueryRecordItemCount(k.c, k.x, kind, page); break;
        default: r = db.QuerySnapItemCount(k.c, kind, k.x, page); break;
        }
        n = page.dwFirstRow;
        return r;
    }

    // Reads a list page by page; checks the slots and returns the row ids in order.
    std::vector<uint32_t> ReadAll(int kind, const Cond& k, uint32_t perPage)
    {
        std::vector<uint32_t> ids;
        // Stops at the first page that is not full. A list whose length is a multiple of perPage
        // costs one more, empty read: four rows in pages of two are read at 0, 2 and 4. perPage
        // must be at least 1, because with 0 no page is ever short and the loop would not end.
        for (uint32_t first = 0;; first += perPage) {
            _stPageInfo page{0, 0, first, perPage};
            std::vector<uint32_t> got;
            // The slot number starts at 0 again on each page and must equal the number of rows
            // already received. That is why each callback calls this before it pushes its row.
            auto slot = [&](unsigned s) { EXPECT_EQ(s, got.size()); };
            int r = 0;
            switch (search::TableOfKind(kind)) {
            case search::Table::Person:
                r = db.QueryPersonItems(page, [&](unsigned s, const _stPersonItem& p, const _stPersonExtraItem&,
                                                   const char*, const char*) { slot(s); got.push_back(p.dwID); },
                                         kind, k.c, k.x);
                break;
            case search::Table::Record:
                r = db.QueryRecordItems([&](unsigned s, const _stRecordItem& rec, const _stPersonExtraItem&,
                                             const char*, const char*, int) { slot(s); got.push_back(rec.dwID); },
                                         kind, k.c, k.x, page);
                break;
            default:
                r = db.QuerySnapItems(k.c, kind, k.x, page, [&](unsigned s, const _stSnapItem& snap, const char*, int) {
                    slot(s);
                    got.push_back(snap.dwID);
                });
                break;
            }
            // An empty page must report 1 as well, since the last read of a list can find nothing.
            // EXPECT is used because gtest's ASSERT macros need a function that returns void.
            EXPECT_EQ(r, 1);
            ids.insert(ids.end(), got.begin(), got.end());
            if (got.size() < perPage) return ids;
        }
    }
};

// The lambda keeps the pointer and copies the text into the block when it runs, so the text must
// live as long as the Fill. The string literals in the case tables do.
Fill Name(const char* s) { return [=](Cond& k) { Put(k.c.szName, s); }; }
Fill Tel(const char* s) { return [=](Cond& k) { Put(k.c.szTelNum, s); }; }
Fill IdCard(const char* s) { return [=](Cond& k) { Put(k.c.szIDCard, s); }; }
Fill Group(const char* s) { return [=](Cond& k) { Put(k.x.szGroupInfo, s); }; }
Fill Owner(const char* s) { return [=](Cond& k) { Put(k.x.szOwnerName, s); }; }
// 0 means that no mode was chosen: the case with Verify(0) expects the same rows as the full list.
// Device(0) works the same way.
Fill Verify(int v) { return [=](Cond& k) { k.x.dwVerfyType = v; }; }
Fill Device(int d) { return [=](Cond& k) { k.x.dwDeviceID = d; }; }
// The advanced kinds: a time range, an age range and any further fields.
Fill Advanced(_stDateTime from, _stDateTime to, int minAge, int maxAge, Fill more = {})
{
    return [=](Cond& k) {
        k.c.stBeginTime = from;
        k.c.stEndTime = to;
        k.c.dwMinAge = minAge;
        k.c.dwMaxAge = maxAge;
        // 2 sets no limit on gender. Without this line the zeroed block would ask for gender 0.
        // With it, the case for ages 20-30 finds Alice, who is stored with gender 1, beside Bob.
        k.c.dwGender = 2;
        // Runs last so that it can replace what was set above, as Gender(1) does with the 2. An
        // empty more is skipped, since calling an empty std::function throws.
        if (more) more(k);
    };
}
// Ages 0 to 200 exclude no one, so these cases depend on the time range and the further fields
// alone.
Fill Range(_stDateTime from, _stDateTime to, Fill more = {}) { return Advanced(from, to, 0, 200, more); }
// b runs after a, so if both set the same field, b's value stays.
Fill Both(Fill a, Fill b) { return [=](Cond& k) { a(k); b(k); }; }
Fill Gender(int g) { return [=](Cond& k) { k.c.dwGender = g; }; }
// The number is matched as a run of digits within the stored card number: 23 finds 12345 and 123
// but not 99.
Fill Card(uint32_t n) { return [=](Cond& k) { k.c.dwMjCardNo = n; }; }
Fill Address(const char* s) { return [=](Cond& k) { Put(k.c.szAddress, s); }; }

TEST_F(SearchKinds, EveryKindFindsItsRowsInListOrder)
{
    // The end is the last second of the month. With a plain date the range would stop at midnight
    // and lose passes made during the 31st.
    const _stDateTime march = DT(2024, 3, 1), endOfMarch = DT(2024, 3, 31, 23, 59, 59);
    // Ages count in whole calendar years. For 20-30 in 2024 the birth years are 1994 to 2004, so
    // Alice (1 January 1994) and Bob (31 December 2004) are in, while Carol, born one day after
    // Bob, is out. Ordinary record lists run from newest to oldest, and passes at the same second
    // put the higher id first, hence 6 before 2. Staff, visitor, snapshot and abnormal lists keep
    // the stored order.
    const KindCase cases[] = {
        {"staff all", 0, {}, {1, 2, 3, 5}},
        {"staff name, any case", 1, Name("alice"), {1}},
        {"staff name, % is a character", 1, Name("%"), {3}},
        {"staff name, _ is a character", 1, Name("%_"), {3}},
        {"staff name with a quote", 1, Name("O'N"), {5}},
        {"staff name, empty text", 1, Name(""), {1, 2, 3, 5}},
        {"staff telephone", 2, Tel("1380000000"), {1, 3, 5}},
        {"staff ID number", 3, IdCard("0022"), {2}},
        {"staff department, contained", 4, Group("R&D"), {1, 3}},
        {"staff advanced, ages 20-30", 5, Advanced(march, endOfMarch, 20, 30), {1, 2}},
        {"staff advanced, created 2nd-5th, female", 5,
         Range(DT(2024, 3, 2), DT(2024, 3, 5, 23, 59), Gender(1)), {3}},
        {"staff advanced, created to the minute", 5, Range(DT(2024, 3, 1, 10, 0), DT(2024, 3, 1, 10, 0, 59)), {1}},
        {"staff advanced, card digits", 5, Range(march, endOfMarch, Card(23)), {1, 5}},
        {"staff advanced, name and ID", 5, Range(march, endOfMarch, Both(Name("Alice"), IdCard("11"))), {1}},
        {"staff advanced, address and department", 5,
         Range(march, endOfMarch, Both(Address("Main"), Group("Lab"))), {3}},
        {"staff advanced, min age above max", 5, Advanced(march, endOfMarch, 30, 20), {}},
        {"staff advanced, from after to", 5, Range(endOfMarch, march), {}},
        {"visitors all", 16, {}, {6, 7, 9}},
        {"visitor name", 17, Name("ALICE"), {9}},
        {"visitor telephone", 18, Tel("1380000000"), {7, 9}},
        {"visitor ID number", 19, IdCard("44"), {6}},
        {"visitor host", 20, Owner("alice"), {6}},
        {"visitor advanced, host", 21, Range(march, endOfMarch, Owner("Dan")), {9}},
        {"visitor advanced, female", 21, Range(march, endOfMarch, Gender(1)), {9}},

        {"records all, newest first", 32, {}, {8, 7, 5, 6, 2, 1}},
        {"records name", 33, Name("alice"), {7, 1}},
        {"records door-opening mode", 34, Verify(2), {7, 2}},
        {"records mode not chosen", 34, Verify(0), {8, 7, 5, 6, 2, 1}},
        {"records terminal", 35, Device(1), {7, 5, 6, 1}},
        {"records terminal not chosen", 35, Device(0), {8, 7, 5, 6, 2, 1}},
        {"records advanced, pass time", 36, Range(march, DT(2024, 3, 2, 23, 59, 59)), {5, 6, 2, 1}},
        {"records advanced, to the second", 36, Range(DT(2024, 3, 1, 8, 0, 1), DT(2024, 3, 1, 9)), {6, 2}},
        {"records advanced, terminal and mode", 36, Range(march, endOfMarch, Both(Device(1), Verify(1))), {5, 6, 1}},
        {"records advanced, born before the age range", 36, Advanced(march, endOfMarch, 35, 34), {}},
        {"records abnormal, stored order, pictures or not", 37, {}, {2, 3}},
        {"visitor records all", 48, {}, {9, 4}},
        {"visitor records name", 49, Name("eve"), {4}},
        {"visitor records mode", 50, Verify(2), {9}},
        {"visitor records terminal", 51, Device(2), {9}},
        {"visitor records advanced", 52, Range(DT(2024, 3, 5), endOfMarch), {9}},
        {"visitor records abnormal", 53, {}, {9}},

        {"snapshots in the range", 64, Range(march, endOfMarch), {1, 2, 3}},
        {"snapshots of one terminal", 65, Range(march, endOfMarch, Device(2)), {2}},
        {"snapshots, terminal 0 is all", 65, Range(march, endOfMarch, Device(0)), {1, 2, 3}},
        {"snapshots abnormal", 66, Range(march, DT(2024, 4, 30)), {2}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        Cond k;
        if (c.fill) c.fill(k);
        uint32_t count = 0;
        // ASSERT ends the whole test here, because after a failed count the comparisons below
        // would say nothing useful.
        ASSERT_EQ(Count(c.kind, k, count), 1);
        EXPECT_EQ(count, c.ids.size());
        EXPECT_EQ(ReadAll(c.kind, k, 100), c.ids);
        // Pages of 100 hold each list in one read, while pages of two make the query continue in
        // the middle of a list. Both must give the same ids, so a row lost or repeated at a page
        // edge is caught.
        EXPECT_EQ(ReadAll(c.kind, k, 2), c.ids);
    }
}

// A missing birth date must not hide a person from a search whose ages start with no lower limit,
// in the staff list and in the record list alike.
TEST_F(SearchKinds, PersonsWithoutABirthDateAreFoundByEverySearchTheyMeet)
{
    // Hana (10) has no birth date; Ivan (11) neither, stored by an older version as the day number of
    // 0000-00-00 wrapped to 32 bits. Each has a pass on 8 March.
    SetTime(2024, 3, 8, 9, 0, 0);
    for (const char* name : {"Hana", "Ivan"}) {
        const uint32_t id = AddPerson({.name = name, .birthday = {}});
        _stRecordItem rec = MakeRecord(name, id, 0, DT(2024, 3, 8, 9));
        // The record carries its own copy of the birth date, and the record search uses that copy,
        // so it has to be cleared apart from the person's.
        rec.stPersonItem.stBirthday = {};
        ASSERT_EQ(db.InsertRecordItem("1_0", "", rec, 1, 1), 1);
    }
    // Rows written now store a missing date as 0. This is checked before the update below gives
    // Ivan's rows the older form.
    EXPECT_EQ(RawValue(CDataBaseOperation::TB_PERSONITEM, "SELECT birthdayNO FROM PersonItemTable WHERE dwID = 10"), "0");
    EXPECT_EQ(RawValue(CDataBaseOperation::TB_RECORDITEM, "SELECT birthdayNO FROM RecordItemTable WHERE dwID = 11"), "0");
    for (auto table : {CDataBaseOperation::TB_PERSONITEM, CDataBaseOperation::TB_RECORDITEM}) {
        const std::string name = table == CDataBaseOperation::TB_PERSONITEM ? "PersonItemTable" : "RecordItemTable";
        // 4293580236 is 2^32 minus 1387060, a negative day number that lost its sign. It lies far
        // above the day number of any real birth date, so a plain comparison with the upper bound
        // would miss Ivan. Both tables are changed because each holds its own birthdayNO.
        RawValue(table, "UPDATE " + name + " SET birthdayNO = 4293580236 WHERE szName = 'Ivan'");
    }
    const _stDateTime march = DT(2024, 3, 1), endOfMarch = DT(2024, 3, 31, 23, 59, 59);
    // Hana and Ivan appear while the range reaches back to day 0, as with 0 to 200 and 0 to 150,
    // and vanish for 20-30. Their passes share one time, so record 12 comes before 11.
    const KindCase cases[] = {
        {"staff advanced, every age", 5, Range(march, endOfMarch), {1, 2, 3, 5, 10, 11}},
        {"staff advanced, every age, by name", 5, Range(march, endOfMarch, Name("a")), {1, 3, 5, 10, 11}},
        {"staff advanced, ages 0 to 150", 5, Advanced(march, endOfMarch, 0, 150), {1, 2, 3, 5, 10, 11}},
        {"staff advanced, ages 20-30", 5, Advanced(march, endOfMarch, 20, 30), {1, 2}},
        {"records advanced, every age", 36, Range(DT(2024, 3, 8), DT(2024, 3, 9)), {12, 11}},
        {"records advanced, terminal and two dates", 36, Range(DT(2024, 3, 8), DT(2024, 3, 9), Device(1)), {12, 11}},
        {"records advanced, ages 20-30", 36, Advanced(DT(2024, 3, 8), DT(2024, 3, 9), 20, 30), {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        Cond k;
        c.fill(k);
        uint32_t count = 0;
        ASSERT_EQ(Count(c.kind, k, count), 1);
        EXPECT_EQ(count, c.ids.size());
        EXPECT_EQ(ReadAll(c.kind, k, 100), c.ids);
    }
}

TEST_F(SearchKinds, TheDefaultAgesLeaveNoOneOutAndSetAgesApplyAsBefore)
{
    // Dora 10, 11 and 12: born in 2030 (a wrong date), in 2010 and without a birth date; each passes
    // once (records 11, 12 and 13). The defaults 0 to 200 take all three, as every other row; a range
    // the operator set keeps its bounds: those without a birth date only while it starts at day 0.
    SetTime(2024, 3, 20, 8, 0, 0);
    // All three share a name that no other row has, so the name condition keeps the fixture's rows
    // out of the results.
    for (const _stDate born : {_stDate{2030, 1, 1}, _stDate{2010, 6, 1}, _stDate{}}) {
        const uint32_t id = AddPerson({.name = "Dora", .birthday = born});
        _stRecordItem rec = MakeRecord("Dora", id, 0, DT(2024, 3, 20, 8));
        rec.stPersonItem.stBirthday = born;
        ASSERT_EQ(db.InsertRecordItem("1_0", "", rec, 1, 1), 1);
    }
    SetTime(2024, 3, 21, 12, 0, 0);
    struct Case { int minAge, maxAge; std::vector<uint32_t> persons, records; };
    // In 2024, ages 10 to 200 end at birth year 2014: Dora of 2010 is in, the one of 2030 is out,
    // and the one without a date stays because the range starts at day 0. Ages 0 to 20 start at
    // 2004, which drops the one without a date. Ages 15 to 200 end at 2009 and leave her alone.
    const Case cases[] = {
        {0, 200, {10, 11, 12}, {13, 12, 11}},
        {0, 150, {10, 11, 12}, {13, 12, 11}},
        {10, 200, {11, 12}, {13, 12}},
        {0, 20, {11}, {12}},
        {14, 14, {11}, {12}},
        {15, 200, {12}, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minAge) + " to " + std::to_string(c.maxAge));
        // The same ages go through both tables, so the person's and the record's birth dates must
        // be judged alike. The record ids run downwards because the three passes share one time.
        for (int kind : {ST_PERSON_ADVANCED, ST_RECORD_ADVANCED}) {
            Cond k;
            Advanced(DT(2024, 3, 1), DT(2024, 3, 31, 23, 59, 59), c.minAge, c.maxAge, Name("Dora"))(k);
            const std::vector<uint32_t>& ids = kind == ST_PERSON_ADVANCED ? c.persons : c.records;
            uint32_t count = 0;
            ASSERT_EQ(Count(kind, k, count), 1);
            EXPECT_EQ(count, ids.size()) << kind;
            EXPECT_EQ(ReadAll(kind, k, 100), ids) << kind;
        }
    }
}

// A kind that does not belong to the called query is no error: the call returns 1 and writes
// nothing, so the caller's page block keeps its values.
TEST_F(SearchKinds, OtherKindsLeaveThePageBlockAlone)
{
    Cond k;
    // These numbers fall outside the groups of kinds used above, several of them right behind the
    // last kind of a group, such as 6 after 5 and 22 after 21.
    for (int kind : {-1, 6, 22, 38, 54, 63, 67}) {
        _stPageInfo page{1, 2, 3, 4};
        EXPECT_EQ(db.QueryPersonItemCount(page, k.c, k.x, kind), 1);
        EXPECT_EQ(page.dwFirstRow, 3u);
    }
    _stPageInfo page{1, 2, 3, 4};
    // Here the kinds are valid but belong to another table: 0 is a staff list and 32 a record
    // list. Both calls share one block, so a write by either would change the 3.
    EXPECT_EQ(db.QueryRecordItemCount(k.c, k.x, 0, page), 1);
    EXPECT_EQ(db.QuerySnapItemCount(k.c, 32, k.x, page), 1);
    EXPECT_EQ(page.dwFirstRow, 3u);
    std::vector<unsigned> ids;
    // Kind 16 lists visitors 6, 7 and 9 in the test above, but this call gives no ids for it and
    // still returns 1.
    EXPECT_EQ(db.QueryPersonCustomizeIDs(k.x, ids, 16, k.c), 1);
    EXPECT_TRUE(ids.empty());
    Put(k.c.szName, "a");
    // Alice, Carol and Dan contain an "a" and Bob does not. Person 4 would match too but is
    // deleted.
    EXPECT_EQ(db.QueryPersonCustomizeIDs(k.x, ids, 1, k.c), 1);
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 3, 5}));
}

TEST_F(SearchKinds, RecordPagesCarryThePersonsCurrentRow)
{
    // Person 1 renamed after the pass: the page shows the current name, the search the stored one.
    PersonSpec renamed{.name = "Alice Chen", .gender = 1, .group = "R&D", .owner = "nobody", .customizeId = 1};
    _stPersonExtraItem extra;
    _stPersonItem p = MakePerson(renamed, extra);
    // The update changes the person's row and picture, while the passes already stored keep the
    // old name. The two copies now differ, which the rest of the test needs.
    ASSERT_EQ(db.UpdatePersonItem("7_7", "", p, extra), 1);

    struct Seen { std::string name, group, personPic, recordPic; uint32_t customizeId; int device; };
    std::map<uint32_t, Seen> seen;
    Cond k;
    _stPageInfo page{0, 0, 0, 100};
    ASSERT_EQ(db.QueryRecordItems(
                  [&](unsigned, const _stRecordItem& r, const _stPersonExtraItem& x, const char* pic,
                      const char* personPic, int device) {
                      seen[r.dwID] = {r.stPersonItem.szName, x.szGroupInfo, personPic, pic,
                                      r.stPersonItem.dwCustomizeID, device};
                      EXPECT_FLOAT_EQ(r.fSimilarity1, 0.875f);
                  },
                  32, k.c, k.x, page),
              1);
    // Reading seen with [] makes an empty entry for a row that never came, so a missing row 1
    // fails here on its name.
    EXPECT_EQ(seen[1].name, "Alice Chen");
    EXPECT_EQ(seen[1].group, "R&D");
    EXPECT_EQ(seen[1].personPic, "7_7");
    EXPECT_EQ(seen[1].recordPic, "1_0");
    EXPECT_EQ(seen[7].name, "ALICE Deleted");  // soft-deleted person still shown
    EXPECT_EQ(seen[8].name, "");                // no such person: empty person
    EXPECT_EQ(seen[8].customizeId, 0u);
    // The empty name and the 0 above would also hold if row 8 were missing from the page. The
    // terminal number 3 proves that it was delivered.
    EXPECT_EQ(seen[8].device, 3);

    // The stored copy still decides the name search.
    Put(k.c.szName, "chen");
    // Starts at 99 so that the expected 0 has to be written by the query. Record 1 shows "Alice
    // Chen" on the page but is searched as "Alice Wang", so "chen" finds nothing.
    _stPageInfo count{0, 0, 99, 5};
    ASSERT_EQ(db.QueryRecordItemCount(k.c, k.x, 33, count), 1);
    EXPECT_EQ(count.dwFirstRow, 0u);
}

TEST_F(SearchKinds, RecordPagesTakeTheLiveRowOfAReusedCustomizeId)
{
    // Id 4 was deleted and is given again: the live row wins. Id 8 is given again and deleted again:
    // the newest of its deleted rows wins. Id 1 gets a newer deleted copy (as an imported file may
    // hold): the older live row still wins. Person 2 passes twice, so some pages hold one person twice.
    AddPerson({.name = "ALICE Back", .customizeId = 4});
    // The deletion has to follow the insertion, so that two deleted rows share id 8 and none is
    // live.
    AddPerson({.name = "Grace Again", .customizeId = 8});
    ASSERT_EQ(db.DeletePersonItems({8}), 1);
    // Written in raw SQL to get a deleted row under an id that is still live. The copy takes its
    // dwCustomizeID from row 1 and is stored after it, so a lookup that simply took the newest row
    // would show "Alice Stale".
    ASSERT_TRUE(Raw(CDataBaseOperation::TB_PERSONITEM)
                    ->Exec("INSERT INTO PersonItemTable(szName, szIDCard, stBirthday, szTelNum1, szNative, szAddress, "
                           "szNotes, dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, "
                           "szPicPath, szDevPath, szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay, dwbDelete) "
                           "SELECT 'Alice Stale', szIDCard, stBirthday, szTelNum1, szNative, szAddress, szNotes, "
                           "dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, szPicPath, "
                           "szDevPath, szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay, 1 FROM PersonItemTable "
                           "WHERE dwID = 1"));
    ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("Grace", 8, 0, DT(2024, 3, 7)), 1, 1), 1);  // 11
    ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("Bob", 2, 0, DT(2024, 3, 8)), 1, 1), 1);    // 12

    // Record 8 belongs to person 999, who does not exist, so its name is empty. Record 3 is absent
    // for want of a picture, and the visitor passes 4 and 9 belong to other lists.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {12, "Bob"}, {11, "Grace Again"}, {8, ""}, {7, "ALICE Back"}, {5, "Carol 50%_x"},
        {6, "Dan O'Neil"}, {2, "Bob"}, {1, "Alice Wang"}};
    Cond k;
    // With 100, Bob's passes 12 and 2 fall on one page and both must carry his name. With 3 the
    // pages are 12, 11, 8, then 7, 5, 6, then 2, 1, so each page has to look up its own persons.
    for (uint32_t perPage : {100u, 3u}) {
        SCOPED_TRACE(perPage);
        std::vector<std::pair<uint32_t, std::string>> seen;
        for (uint32_t first = 0; first < expected.size(); first += perPage) {
            _stPageInfo page{0, 0, first, perPage};
            ASSERT_EQ(db.QueryRecordItems([&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&,
                                              const char*, const char*,
                                              int) { seen.emplace_back(r.dwID, r.stPersonItem.szName); },
                                          32, k.c, k.x, page),
                      1);
        }
        EXPECT_EQ(seen, expected);
    }
}

// The query plan of every record list's count, page and continued page, and of a page's persons: each
// table is reached through an index, and no page sorts its rows in a temporary tree.
TEST_F(SearchKinds, RecordListsAndTheirPersonsAreReadThroughIndexes)
{
    Cond k;
    _stPageInfo page{0, 0, 0, 5};
    ASSERT_EQ(db.QueryRecordItems({}, 32, k.c, k.x, page), 1);  // the first page builds the indexes

    // SQLite describes how it would run the statement without running it, so the parameters can
    // stay unbound. The readable text of each step is in column 3.
    auto plan = [](store::Db& raw, const std::string& sql) {
        std::string out;
        store::Stmt st = raw.PrepareOnce("EXPLAIN QUERY PLAN " + sql);
        while (st.Next()) out += st.Text(3) + "\n";
        EXPECT_FALSE(st.Failed()) << sql;
        return out;
    };
    // Accepts a plan when every step on the table is a SEARCH by index or by row id. A SCAN fails
    // even if it names an index, because it walks the whole of it. A temporary B-tree fails
    // wherever it appears, since it means that rows are collected and sorted first.
    auto indexed = [](const std::string& plan, const char* table) {
        std::istringstream lines(plan);
        bool reached = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("TEMP B-TREE") != std::string::npos) return false;
            if (line.find(table) == std::string::npos) continue;
            reached = true;
            // A lookup by row id is printed as INTEGER PRIMARY KEY, without the word INDEX, so it
            // needs its own test.
            const bool byKey =
                line.find("INDEX") != std::string::npos || line.find("INTEGER PRIMARY KEY") != std::string::npos;
            if (line.rfind("SEARCH", 0) != 0 || !byKey) return false;
        }
        // False if no step named the table, so an empty plan does not pass.
        return reached;
    };

    auto records = Raw(CDataBaseOperation::TB_RECORDITEM);
    // Adding 16 turns a staff record kind into the matching visitor kind, for example 35 into 51,
    // so each case is checked for both groups.
    for (int visitors : {0, 16}) {
        struct Case { int kind; std::function<void(search::Params&)> fill; };
        // Kind 36 comes four times because its optional terminal and mode change the WHERE text,
        // and each form has to find an index of its own.
        const Case cases[] = {
            {32, {}},
            {33, [](search::Params& p) { p.name = "a"; }},
            {34, [](search::Params& p) { p.verifyType = 2; }},
            {35, [](search::Params& p) { p.deviceId = 1; }},
            {36, {}},
            {36, [](search::Params& p) { p.deviceId = 1; }},
            {36, [](search::Params& p) { p.verifyType = 2; }},
            {36, [](search::Params& p) { p.deviceId = 1, p.verifyType = 2; }},
            {37, {}},
        };
        for (const Case& c : cases) {
            search::Params params;
            if (c.fill) c.fill(params);
            search::Query q;
            ASSERT_TRUE(search::Build(c.kind + visitors, params, q));
            SCOPED_TRACE(q.where);
            std::string p = plan(*records, search::CountSql(q));
            EXPECT_TRUE(indexed(p, "RecordItemTable")) << p;
            p = plan(*records, search::PageSql(q, search::kRecordColumns));
            EXPECT_TRUE(indexed(p, "RecordItemTable")) << p;
            // Kind 37 and its visitor twin 53 list rows in stored order, so the statement that
            // continues a newest-first list does not apply to them.
            if (c.kind != 37) {
                p = plan(*records, search::NewestFirstSeekSql(q, search::kRecordColumns));
                EXPECT_TRUE(indexed(p, "RecordItemTable")) << p;
            }
        }
    }
    auto persons = Raw(CDataBaseOperation::TB_PERSONITEM);
    const std::string p = plan(*persons, search::CurrentPersonsSql(search::kPersonColumns));
    EXPECT_TRUE(indexed(p, "PersonItemTable")) << p;
}

TEST_F(SearchKinds, PagesStayRightWhileRecordsArrive)
{
    // Page 1, then a new pass, then page 2: page 2 is what a full read now gives at rows 2-3.
    Cond k;
    // Reads one page of two rows starting at the given row and returns its ids.
    auto page = [&](uint32_t first) {
        std::vector<uint32_t> ids;
        _stPageInfo p{0, 0, first, 2};
        db.QueryRecordItems([&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&, const char*,
                                 const char*, int) { ids.push_back(r.dwID); },
                             32, k.c, k.x, p);
        return ids;
    };
    // This read has to come before the insert: it gives the query a page to continue from, which
    // the new pass then makes out of date.
    EXPECT_EQ(page(0), (std::vector<uint32_t>{8, 7}));
    _stRecordItem rec = MakeRecord("Bob", 2, 0, DT(2024, 3, 9));
    ASSERT_EQ(db.InsertRecordItem("1_0", "", rec, 1, 1), 1);  // row 11, newest
    // The list is now 11, 8, 7, 5, 6, 2, 1, so rows 2 and 3 are 7 and 5, and 7 is seen a second
    // time. Resuming behind the last row of page 1 would give 5 and 6 instead.
    EXPECT_EQ(page(2), (std::vector<uint32_t>{7, 5}));
    EXPECT_EQ(page(4), (std::vector<uint32_t>{6, 2}));
}

}  // namespace
