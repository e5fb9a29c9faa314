// The pages of every list at every position against one full forward read of the same search: the
// pages in a list's back half are read from the list's far end, and they hold the same rows in the
// same order, also when rows were stored, changed or deleted between the count and the page.
#include "RecordsFixture.h"

#include <functional>
#include <string>
#include <vector>

#include "store/SearchBuilder.h"

namespace {

struct Cond {
    _stSearchCondition c{};
    _stSearchConditionEx x{};
};

struct List {
    const char* what;
    int kind;
    std::function<void(Cond&)> fill;
};

// The advanced kinds over March 2024 with the given ages.
std::function<void(Cond&)> March(int minAge, int maxAge)
{
    return [=](Cond& k) {
        k.c.stBeginTime = DT(2024, 3, 1);
        k.c.stEndTime = DT(2024, 3, 31, 23, 59, 59);
        k.c.dwMinAge = minAge;
        k.c.dwMaxAge = maxAge;
        k.c.dwGender = 2;
    };
}

class ListPages : public RecordsFixture {
protected:
    void SetUp() override
    {
        RecordsFixture::SetUp();
        // Persons 1-40, staff and visitors, born 1951-1990 or not at all, created one minute apart.
        for (uint32_t i = 1; i <= 40; ++i) {
            SetTime(2024, 3, 2, 8, static_cast<int>(i), 0);
            const bool visitor = i % 4 == 0;
            AddPerson({.name = (i % 3 ? "Ann " : "Bob ") + std::to_string(i),
                       .validKind = visitor ? 2 : 0,
                       .birthday = Born(i),
                       .group = i % 2 ? "Sales" : "R&D",
                       .begin = DT(2024, 3, 1),
                       .end = DT(2099, 1, 1)});
        }
        ASSERT_EQ(db.DeletePersonItems({6, 13}), 1);
        // Pass records: 120, their times in twelve seconds only, so that many share a time (the row
        // id orders those); staff and visitors, two terminals, two door-opening modes, some without
        // picture, some abnormal.
        for (int i = 0; i < 120; ++i) {
            const uint32_t person = static_cast<uint32_t>(i % 40 + 1);
            _stRecordItem r = MakeRecord((person % 3 ? "Ann " : "Bob ") + std::to_string(person), person,
                                         person % 4 == 0 ? 2 : 0, DT(2024, 3, 5, 9, 0, (i * 7) % 12),
                                         i % 5 == 0 ? 2 : 1, i % 9 == 0 ? 36510 : 0);
            r.stPersonItem.stBirthday = Born(person);
            ASSERT_EQ(db.InsertRecordItem("1_0", "", r, i % 3 == 0 ? 2 : 1, i % 11 == 0 ? 0 : 1), 1);
        }
        ASSERT_EQ(db.DeleteRecordItems({17}), 1);
        // Snapshots: 60 over four days, two terminals, some abnormal.
        for (int i = 0; i < 60; ++i) {
            _stSnapItem snap{};
            snap.stCreateTime = DT(2024, 3, 1 + i % 4, 10, 0, i % 3);
            snap.dwTemperature = i % 6 == 0 ? 36510 : 0;
            ASSERT_EQ(db.InsertSnapItem(snap, 1 + i % 2, "1_0"), 1);
        }
        SetTime(2024, 3, 10, 12, 0, 0);
    }

    static _stDate Born(uint32_t person)
    {
        return person % 7 ? _stDate{static_cast<uint16_t>(1950 + person), 5, 5} : _stDate{};
    }

    static std::vector<List> Lists()
    {
        auto name = [](const char* s) { return [=](Cond& k) { Put(k.c.szName, s); }; };
        return {
            {"records, name", ST_RECORD_NAME, name("ann")},
            {"records, door-opening mode", ST_RECORD_VERIFY, [](Cond& k) { k.x.dwVerfyType = 2; }},
            {"records, terminal", ST_RECORD_DEVICE, [](Cond& k) { k.x.dwDeviceID = 1; }},
            {"records, advanced, every age", ST_RECORD_ADVANCED, March(0, 200)},
            {"records, advanced, ages 40-60", ST_RECORD_ADVANCED, March(40, 60)},
            {"records, abnormal (stored order)", ST_RECORD_ABNORMAL, {}},
            {"records, all", ST_RECORD_ALL, {}},
            {"visitor records, name", ST_VISITOR_RECORD_NAME, name("ann")},
            {"staff, name", ST_PERSON_NAME, name("ann")},
            {"staff, department", ST_PERSON_GROUP, [](Cond& k) { Put(k.x.szGroupInfo, "Sales"); }},
            {"staff, advanced, every age", ST_PERSON_ADVANCED, March(0, 200)},
            {"staff, all", ST_PERSON_ALL, {}},
            {"visitors, all", ST_VISITOR_ALL, {}},
            {"snapshots", ST_SNAP_ALL, March(0, 200)},
            {"snapshots, one terminal", ST_SNAP_DEVICE, [](Cond& k) { March(0, 200)(k), k.x.dwDeviceID = 2; }},
        };
    }

    uint32_t Count(const List& l, const Cond& k)
    {
        _stPageInfo page{0, 0, 0, 5};
        int r = 0;
        switch (search::TableOfKind(l.kind)) {
        case search::Table::Person: r = db.QueryPersonItemCount(page, k.c, k.x, l.kind); break;
        case search::Table::Record: r = db.QueryRecordItemCount(k.c, k.x, l.kind, page); break;
        default: r = db.QuerySnapItemCount(k.c, l.kind, k.x, page); break;
        }
        EXPECT_EQ(r, 1);
        return page.dwFirstRow;
    }

    // One page's row ids, each checked to come in its slot.
    std::vector<uint32_t> Page(const List& l, const Cond& k, uint32_t first, uint32_t perPage)
    {
        _stPageInfo page{0, 0, first, perPage};
        std::vector<uint32_t> ids;
        auto add = [&](unsigned slot, uint32_t id) {
            EXPECT_EQ(slot, (first + ids.size()) % perPage);
            ids.push_back(id);
        };
        int r = 0;
        switch (search::TableOfKind(l.kind)) {
        case search::Table::Person:
            r = db.QueryPersonItems(page, [&](unsigned s, const _stPersonItem& p, const _stPersonExtraItem&,
                                               const char*, const char*) { add(s, p.dwID); },
                                     l.kind, k.c, k.x);
            break;
        case search::Table::Record:
            r = db.QueryRecordItems([&](unsigned s, const _stRecordItem& rec, const _stPersonExtraItem&, const char*,
                                         const char*, int) { add(s, rec.dwID); },
                                     l.kind, k.c, k.x, page);
            break;
        default:
            r = db.QuerySnapItems(k.c, l.kind, k.x, page,
                                  [&](unsigned s, const _stSnapItem& snap, const char*, int) { add(s, snap.dwID); });
            break;
        }
        EXPECT_EQ(r, 1);
        return ids;
    }

    // The whole list in one forward read (a page from the first row that holds every row).
    std::vector<uint32_t> FullRead(const List& l, const Cond& k) { return Page(l, k, 0, 100000); }

    static std::vector<uint32_t> Slice(const std::vector<uint32_t>& all, uint32_t first, uint32_t perPage)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = first; i < all.size() && i < first + perPage; ++i) out.push_back(all[i]);
        return out;
    }

    // The page positions of a list of n rows: first, middle, both sides of the middle where the
    // rows before the page and those after it are as many, the last (aligned, full and short), one
    // past the end.
    static std::vector<uint32_t> Positions(uint32_t n, uint32_t perPage)
    {
        std::vector<uint32_t> at = {0, n / 2};
        const uint32_t middle = n > perPage ? (n - perPage) / 2 : 0;  // as many rows before as after
        for (uint32_t p : {middle, middle + 1, middle + 2}) at.push_back(p);
        if (n > 0) at.push_back((n - 1) / perPage * perPage);
        if (n > perPage) at.push_back(n - perPage);
        if (n > 0) at.push_back(n - 1);
        for (uint32_t p : {n, n + perPage - 1}) at.push_back(p);
        return at;
    }
};

TEST_F(ListPages, EveryPageOfEveryListIsTheFullReadsAndTheBackHalfIsReadFromTheEnd)
{
    for (const List& l : Lists()) {
        SCOPED_TRACE(l.what);
        Cond k;
        if (l.fill) l.fill(k);
        const std::vector<uint32_t> all = FullRead(l, k);
        const uint32_t n = Count(l, k);
        ASSERT_EQ(n, all.size());
        ASSERT_GE(n, 8u);  // a list long enough to have a back half
        // A newest-first record page that goes on where the previous one ended seeks past that one's
        // last row instead (it steps over nothing).
        const bool seeks = search::TableOfKind(l.kind) == search::Table::Record && l.kind != ST_RECORD_ABNORMAL;
        uint32_t previousEnd = n;
        for (uint32_t perPage : {5u, 2u}) {
            for (uint32_t first : Positions(n, perPage)) {
                SCOPED_TRACE("page from " + std::to_string(first) + " of " + std::to_string(n) + ", " +
                             std::to_string(perPage) + " a page");
                const std::vector<uint32_t> page = Page(l, k, first, perPage);
                EXPECT_EQ(page, Slice(all, first, perPage));
                const bool goesOn = seeks && first == previousEnd;
                previousEnd = first + static_cast<uint32_t>(page.size());
                if (first >= n) continue;
                // Fewer rows after the page than before it: read from the end, stepping over those
                // after it only.
                const uint32_t after = n - first - std::min(perPage, n - first);
                const CDataBaseOperation::PageRead read = db.LastPageRead();
                EXPECT_EQ(read.fromTail, after < first && !goesOn);
                EXPECT_EQ(read.skipped, goesOn ? 0 : std::min(after, first));
            }
        }
    }
}

TEST_F(ListPages, PagesAfterWritesSinceTheCountAreThoseOfAFullReadThen)
{
    // Each step writes between a list's count and a page in its back half; the page must be what a
    // full forward read gives after the write.
    struct Step {
        const char* what;
        std::function<void()> write;
        bool stillFromTail;  // the count still holds with the rows stored since
    };
    auto pass = [&](uint32_t person, _stDateTime when, int device = 1) {
        _stRecordItem r = MakeRecord("Ann " + std::to_string(person), person, 0, when);
        ASSERT_EQ(db.InsertRecordItem("1_0", "", r, device, 1), 1);
    };
    const Step steps[] = {
        {"a pass at the newest end", [&] { pass(1, DT(2024, 3, 9)); }, true},
        {"passes among the oldest, one at a time others have", [&] {
             pass(2, DT(2024, 3, 5, 9, 0, 0));
             pass(5, DT(2024, 3, 1));
         }, true},
        {"a pass stored without its picture, then given it", [&] {
             _stRecordItem r = MakeRecord("Ann 7", 7, 0, DT(2024, 3, 4));
             ASSERT_EQ(db.InsertRecordItem("", "", r, 1, 0), 1);
             const std::string id = RawValue(CDataBaseOperation::TB_RECORDITEM, "SELECT MAX(dwID) FROM RecordItemTable");
             ASSERT_EQ(db.CompleteRecordPicture(std::stoll(id), "1_0", 10), 1);
         }, false},
        {"a person's passes deleted", [&] { ASSERT_EQ(db.DeleteRecordItems({2}), 1); }, false},
        {"rows written by another connection", [&] {
             ASSERT_TRUE(Raw(CDataBaseOperation::TB_RECORDITEM)
                             ->Exec("UPDATE RecordItemTable SET dwbDelete = 1 WHERE dwID IN (3, 4, 5)"));
         }, false},
        {"nothing", [] {}, true},
    };
    const List lists[] = {
        {"records, name", ST_RECORD_NAME, [](Cond& k) { Put(k.c.szName, "ann"); }},
        {"records, terminal", ST_RECORD_DEVICE, [](Cond& k) { k.x.dwDeviceID = 1; }},
        {"records, advanced", ST_RECORD_ADVANCED, March(0, 200)},
        {"records, all", ST_RECORD_ALL, {}},
    };
    for (const Step& s : steps) {
        for (const List& l : lists) {
            SCOPED_TRACE(std::string(s.what) + ", " + l.what);
            Cond k;
            if (l.fill) l.fill(k);
            const uint32_t n = Count(l, k);
            s.write();
            const std::vector<uint32_t> all = FullRead(l, k);
            for (uint32_t first : {n - 1, n - 5, n - 5 + 2, n - 12}) {
                EXPECT_EQ(Page(l, k, first, 5), Slice(all, first, 5)) << "from " << first << " of " << all.size();
                if (l.kind != ST_RECORD_ALL) {  // the whole list's count is always right
                    EXPECT_EQ(db.LastPageRead().fromTail, s.stillFromTail) << first;
                }
            }
        }
    }

    // A person renamed between the count and the page: the staff name search no longer finds him.
    const List staff{"staff, name", ST_PERSON_NAME, [](Cond& k) { Put(k.c.szName, "ann"); }};
    Cond k;
    staff.fill(k);
    const uint32_t n = Count(staff, k);
    _stPersonExtraItem extra;
    _stPersonItem renamed = MakePerson({.name = "Carl", .birthday = {1990, 1, 1}, .group = "Sales", .customizeId = 38},
                                       extra);
    ASSERT_EQ(db.UpdatePersonItem("1_0", "", renamed, extra), 1);
    const std::vector<uint32_t> all = FullRead(staff, k);
    ASSERT_EQ(all.size(), n - 1);
    EXPECT_EQ(Page(staff, k, n - 3, 5), Slice(all, n - 3, 5));
}

// The far end of each list is reached through the index that orders it, no list sorted whole; a
// list whose condition tests rows its index walks past begins at its last row found, not at the far
// end of that index (a name with a few passes, all of today, does not walk the year before them).
TEST_F(ListPages, TheFarEndIsReadThroughTheListsIndexFromTheLastRowFound)
{
    struct Case { int kind; std::function<void(search::Params&)> fill; const char* start; };
    const Case cases[] = {
        {ST_RECORD_ALL, {}, nullptr},
        {ST_RECORD_NAME, [](search::Params& p) { p.name = "a"; }, "createTimeNO>?"},
        {ST_RECORD_VERIFY, [](search::Params& p) { p.verifyType = 2; }, nullptr},
        {ST_RECORD_DEVICE, [](search::Params& p) { p.deviceId = 1; }, nullptr},
        {ST_RECORD_ADVANCED, [](search::Params& p) { p.anyAge = true; }, nullptr},
        {ST_RECORD_ADVANCED, [](search::Params& p) { p.anyAge = true, p.name = "a"; }, "createTimeNO>?"},
        {ST_RECORD_ABNORMAL, {}, nullptr},
        {ST_VISITOR_RECORD_NAME, [](search::Params& p) { p.name = "a"; }, "createTimeNO>?"},
        {ST_PERSON_NAME, [](search::Params& p) { p.name = "a"; }, "rowid<?"},
        {ST_VISITOR_OWNER, [](search::Params& p) { p.owner = "a"; }, "rowid<?"},
    };
    auto records = Raw(CDataBaseOperation::TB_RECORDITEM), persons = Raw(CDataBaseOperation::TB_PERSONITEM);
    for (const Case& c : cases) {
        search::Params p;
        if (c.fill) c.fill(p);
        search::Query q;
        ASSERT_TRUE(search::Build(c.kind, p, q));
        const bool person = search::TableOfKind(c.kind) == search::Table::Person;
        store::Stmt st = (person ? persons : records)
                             ->PrepareOnce("EXPLAIN QUERY PLAN " +
                                           search::TailPageSql(q, person ? search::kPersonColumns : search::kRecordColumns));
        std::string plan, walk;
        int sorts = 0;
        while (st.Next()) {
            const std::string line = st.Text(3);
            plan += line + "\n";
            if (line.find("TEMP B-TREE") != std::string::npos) ++sorts;
            if (line.find(search::TableName(q.table)) != std::string::npos) walk = line;
        }
        ASSERT_FALSE(st.Failed()) << q.where;
        // The one sort is the page's own few rows put back into the list's order.
        EXPECT_EQ(sorts, 1) << q.where << "\n" << plan;
        EXPECT_EQ(q.scattered, c.start != nullptr) << q.where;
        if (!person) {
            EXPECT_NE(walk.find("USING"), std::string::npos) << q.where << "\n" << plan;
        }
        if (c.start) {
            EXPECT_NE(walk.find(c.start), std::string::npos) << q.where << "\n" << plan;
        }
    }
}

}  // namespace
