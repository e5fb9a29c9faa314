// The whole lists' counts (kept by the counter tables) and their deep pages (started at anchors)
// against what SQL over the rows gives, across the writes that change them.
#include "RecordsFixture.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "store/SearchBuilder.h"

namespace {

constexpr int kWholeKinds[] = {ST_PERSON_ALL, ST_VISITOR_ALL, ST_RECORD_ALL, ST_VISITOR_RECORD_ALL};

class ListCounts : public RecordsFixture {
protected:
    uint32_t StoreCount(int kind)
    {
        _stSearchCondition c{};
        _stSearchConditionEx x{};
        _stPageInfo page{0, 0, 0xFFFFFF, 5};
        const int r = kind < ST_RECORD_ALL ? db.QueryPersonItemCount(page, c, x, kind)
                                           : db.QueryRecordItemCount(c, x, kind, page);
        EXPECT_EQ(r, 1);
        return page.dwFirstRow;
    }

    // The list's row ids as one full read in SQL gives them, on a connection of its own.
    std::vector<uint32_t> Truth(int kind)
    {
        search::Query q;
        EXPECT_TRUE(search::Build(kind, search::Params{}, q));
        auto raw = Raw(kind < ST_RECORD_ALL ? CDataBaseOperation::TB_PERSONITEM : CDataBaseOperation::TB_RECORDITEM);
        store::Stmt st = raw->PrepareOnce(search::AllSql(q, "dwID"));
        std::vector<uint32_t> ids;
        while (st.Next()) ids.push_back(static_cast<uint32_t>(st.Int64(0)));
        EXPECT_FALSE(st.Failed());
        return ids;
    }

    std::vector<uint32_t> Page(int kind, uint32_t first, uint32_t perPage)
    {
        _stSearchCondition c{};
        _stSearchConditionEx x{};
        _stPageInfo page{0, 0, first, perPage};
        std::vector<uint32_t> ids;
        if (kind < ST_RECORD_ALL) {
            EXPECT_EQ(db.QueryPersonItems(page, [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&,
                                                     const char*, const char*) { ids.push_back(p.dwID); },
                                          kind, c, x),
                      1);
        } else {
            EXPECT_EQ(db.QueryRecordItems([&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&, const char*,
                                              const char*, int) { ids.push_back(r.dwID); },
                                          kind, c, x, page),
                      1);
        }
        return ids;
    }

    void ExpectCountsRight(const std::string& step)
    {
        SCOPED_TRACE(step);
        for (int kind : kWholeKinds) EXPECT_EQ(StoreCount(kind), Truth(kind).size()) << "kind " << kind;
    }

    // Pages of five at depths around the anchors and both ends, against the full read.
    void ExpectPagesRight(const std::string& step)
    {
        SCOPED_TRACE(step);
        for (int kind : kWholeKinds) {
            const std::vector<uint32_t> all = Truth(kind);
            const uint32_t n = static_cast<uint32_t>(all.size());
            for (uint32_t first : {0u, 511u, 512u, 513u, 700u, 1024u, 1500u, 2047u, n / 2, n - 6, n - 1, n, n + 3}) {
                if (first > n + 3) continue;  // n - 6 below zero
                std::vector<uint32_t> want;
                for (uint32_t i = first; i < n && i < first + 5; ++i) want.push_back(all[i]);
                EXPECT_EQ(Page(kind, first, 5), want) << "kind " << kind << " first " << first << " of " << n;
            }
        }
    }

    // Rows written straight into the record file by another connection, in one transaction:
    // times repeat (ties are ordered by row id), a tenth are visitors', some without picture or deleted.
    void RawRecords(int n, int seed)
    {
        auto raw = Raw(CDataBaseOperation::TB_RECORDITEM);
        ASSERT_TRUE(raw->Exec("BEGIN"));
        for (int i = 0; i < n; ++i) {
            const int k = i + seed;
            store::Stmt st = raw->Prepare(
                "INSERT INTO RecordItemTable(szName, stCreateTime, createTimeNO, szPicPath1, szPicPath2, szIDCard, "
                "szTelNum, szGroupInfo, dwCustomizeID, dwUserType, dwbExistPic, dwbDelete) "
                "VALUES('r', '2024-03-01 00:00:00', ?1, '1_0', '', '', '', '', ?2, ?3, ?4, ?5)");
            st.Bind(1, static_cast<int64_t>(400000000 + (k * 7919) % 1000));
            st.Bind(2, k % 40 + 1).Bind(3, k % 10 == 0 ? 1 : 0).Bind(4, k % 23 == 0 ? 0 : 1).Bind(5, k % 31 == 0 ? 1 : 0);
            ASSERT_TRUE(st.Run());
        }
        ASSERT_TRUE(raw->Exec("COMMIT"));
    }

    void RawPersons(int n)
    {
        auto raw = Raw(CDataBaseOperation::TB_PERSONITEM);
        ASSERT_TRUE(raw->Exec("BEGIN"));
        for (int i = 0; i < n; ++i) {
            store::Stmt st = raw->Prepare(
                "INSERT INTO PersonItemTable(szName, szIDCard, stBirthday, szTelNum1, szNative, szAddress, szNotes, "
                "dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, szPicPath, szDevPath, "
                "szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay, bUserValidList, dwbDelete) "
                "VALUES('p', '', '1990-01-01', '', '', '', '', ?1, '2019-01-01 00:00:00', '2019-01-01 00:00:00', "
                "'2024-01-01 08:00:00', '2024-01-01 08:00:00', '', '', '', '', '', '2024-01-01', ?2, ?3)");
            st.Bind(1, 1000 + i).Bind(2, i % 5 == 0 ? 3 : 0).Bind(3, i % 17 == 0 ? 1 : 0);
            ASSERT_TRUE(st.Run());
        }
        ASSERT_TRUE(raw->Exec("COMMIT"));
    }

    void Reopen()
    {
        db.CloseDataBase();
        ASSERT_EQ(db.OpenDataBase(), 1);
    }
};

TEST_F(ListCounts, CountsStayRightAcrossWritesClearanceAndRestart)
{
    ExpectCountsRight("empty");
    const uint32_t a = AddPerson({.name = "A"}), b = AddPerson({.name = "B"});
    AddPerson({.name = "C"});
    const uint32_t window = AddPerson({.name = "V1", .validKind = 1, .begin = DT(2024, 3, 1), .end = DT(2024, 3, 20)});
    AddPerson({.name = "V2", .validKind = 2, .begin = DT(2024, 3, 1), .end = DT(2099, 1, 1)});
    const uint32_t limited = AddPerson({.name = "V3", .validKind = 3, .effect = 1});
    for (uint32_t id : {a, a, b}) ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("x", id, 0, DT(2024, 3, 2)), 1, 1), 1);
    ASSERT_EQ(db.InsertRecordItem("", "", MakeRecord("x", b, 0, DT(2024, 3, 2)), 1, 0), 1);  // no picture
    ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("v", window, 1, DT(2024, 3, 3)), 1, 1), 1);
    ExpectCountsRight("inserted");

    _stPersonExtraItem extra;
    _stPersonItem twin = MakePerson({.name = "twin", .customizeId = a}, extra);
    ASSERT_EQ(db.InsertPersonItem("", "", twin, extra), 2);  // refused inside its transaction
    ExpectCountsRight("refused insert");

    ASSERT_EQ(db.DeletePersonItems({b}), 1);
    ASSERT_EQ(db.DeleteRecordItems({a}), 1);
    ASSERT_EQ(db.DeleteRecordItems({a}), 1);  // deleting again changes nothing
    ExpectCountsRight("soft deletes");

    _stPersonItem moved = MakePerson({.name = "C as visitor", .validKind = 2, .customizeId = 3}, extra);
    ASSERT_EQ(db.UpdatePersonItem("", "", moved, extra), 1);
    _stPersonItem used = MakePerson({.name = "V3", .validKind = 3, .customizeId = limited, .effect = 0}, extra);
    ASSERT_EQ(db.UpdatePersonEffectNumber(used), 1);
    SetTime(2024, 3, 25, 0, 0, 0);
    ASSERT_EQ(db.DeleteExpiredVisitors(), 1);
    ExpectCountsRight("moved between lists and retired");

    // Another connection writes and deletes rows outright.
    auto raw = Raw(CDataBaseOperation::TB_RECORDITEM);
    ASSERT_TRUE(raw->Exec("INSERT INTO RecordItemTable(szName, stCreateTime, szPicPath1, szPicPath2, szIDCard, "
                          "szTelNum, szGroupInfo, dwbExistPic) VALUES('r', '', '', '', '', '', '', 1)"));
    ASSERT_TRUE(raw->Exec("DELETE FROM RecordItemTable WHERE dwID = 5"));
    raw.reset();
    ExpectCountsRight("another connection");

    Reopen();
    ExpectCountsRight("restart");

    // The clearance of pass records deletes their file; the next open starts it empty.
    db.CloseDataBase();
    ASSERT_TRUE(std::filesystem::remove(CDataBaseOperation::DataFolder() + "/RecordItemEx.db"));
    ASSERT_EQ(db.OpenDataBase(), 1);
    EXPECT_EQ(StoreCount(ST_RECORD_ALL), 0u);
    ExpectCountsRight("records cleared");
}

TEST_F(ListCounts, CountsComeFromTheCounterWhichIsRebuiltWhenMissing)
{
    for (uint32_t i = 0; i < 3; ++i) AddPerson({.name = "p"});
    RawRecords(200, 0);
    ExpectCountsRight("written");

    // The count reads the counter: it does not count the rows.
    auto raw = Raw(CDataBaseOperation::TB_PERSONITEM);
    ASSERT_TRUE(raw->Exec("UPDATE PersonItemCountTable SET dwCount = 1000 WHERE bUserValidList = 0"));
    EXPECT_EQ(StoreCount(ST_PERSON_ALL), 1000u);

    // A file without the counter (as an older program leaves it), or without one of its triggers,
    // gets them again at the next open, counted from the rows written meanwhile.
    for (const char* event : {"Insert", "Delete", "Update"})
        ASSERT_TRUE(raw->Exec(("DROP TRIGGER PersonItemCountTable_" + std::string(event)).c_str()));
    ASSERT_TRUE(raw->Exec("DROP TABLE PersonItemCountTable"));
    raw = Raw(CDataBaseOperation::TB_RECORDITEM);
    ASSERT_TRUE(raw->Exec("DROP TRIGGER RecordItemCountTable_Insert"));
    raw.reset();
    RawRecords(50, 7);
    RawPersons(20);
    Reopen();
    ExpectCountsRight("rebuilt");
    AddPerson({.name = "after"});
    ExpectCountsRight("kept after the rebuild");
}

TEST_F(ListCounts, DeepPagesMatchAFullReadWhateverWasWritten)
{
    RawRecords(3000, 0);
    RawPersons(1500);
    ExpectPagesRight("written by another connection");

    // The store's own writes: a newest pass, passes among the oldest and in the middle (also at a
    // time that other rows have), a person's passes deleted all through the list, persons added and
    // deleted.
    ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("new", 1, 0, DT(2024, 3, 9)), 1, 1), 1);
    for (const _stDateTime& when : {DT(2010, 1, 1, 0, 0, 1), DT(2022, 6, 1)}) {
        _stRecordItem r = MakeRecord("old", 2, 0, when);
        ASSERT_EQ(db.InsertRecordItem("1_0", "", r, 1, 1), 1);
    }
    ExpectPagesRight("passes added");
    ASSERT_EQ(db.DeleteRecordItems({7}), 1);
    AddPerson({.name = "newest"});
    ASSERT_EQ(db.DeletePersonItems({1200, 1700}), 1);
    ExpectPagesRight("rows deleted");

    // Another connection again, between two deep pages.
    RawRecords(10, 5);
    ExpectPagesRight("written by another connection again");
    Reopen();
    ExpectPagesRight("restart");
}

TEST_F(ListCounts, DeepPagesStayRightWhilePassesArriveDuringTheFirstOne)
{
    // Enough rows that the first deep page finds its anchors in several turns, with passes stored
    // (old and new) in between.
    RawRecords(90000, 0);
    std::atomic<bool> done{false};
    std::thread passes([&] {
        for (int i = 0; !done && i < 200; ++i) {
            const _stDateTime when = i % 2 ? DT(2024, 3, 9, 0, 0, i % 60) : DT(2010, 1, 1, 0, 0, i % 60);
            EXPECT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("p", 3, 0, when), 1, 1), 1);
        }
    });
    for (uint32_t first : {45000u, 80000u, 1000u}) Page(ST_RECORD_ALL, first, 5);
    done = true;
    passes.join();
    ExpectPagesRight("after");
}

// The counts of the searches a user runs most read an index that holds every column of their
// condition, never the rows; the whole record lists find their anchors in an index alone and read
// a page from an anchor without sorting.
TEST_F(ListCounts, CountsAndAnchorsReadAnIndexAlone)
{
    // The first count of each table makes its search indexes.
    for (int kind : {ST_RECORD_NAME, ST_SNAP_ALL}) StoreCount(kind);
    _stSearchCondition c{};
    _stSearchConditionEx x{};
    _stPageInfo page{0, 0, 0, 5};
    ASSERT_EQ(db.QuerySnapItemCount(c, ST_SNAP_ALL, x, page), 1);
    struct Case { int kind; std::function<void(search::Params&)> fill; };
    const Case cases[] = {
        {ST_RECORD_NAME, [](search::Params& p) { p.name = "a"; }},
        {ST_RECORD_VERIFY, [](search::Params& p) { p.verifyType = 2; }},
        {ST_RECORD_DEVICE, [](search::Params& p) { p.deviceId = 3; }},
        {ST_RECORD_ADVANCED, {}},
        {ST_RECORD_ABNORMAL, {}},
        {ST_VISITOR_RECORD_NAME, [](search::Params& p) { p.name = "a"; }},
        {ST_VISITOR_RECORD_ADVANCED, {}},
        {ST_SNAP_ALL, {}},
        {ST_SNAP_DEVICE, [](search::Params& p) { p.deviceId = 3; }},
        {ST_SNAP_ABNORMAL, {}},
    };
    auto records = Raw(CDataBaseOperation::TB_RECORDITEM), snaps = Raw(CDataBaseOperation::TB_SNAPITEM);
    for (const Case& k : cases) {
        search::Params params;
        if (k.fill) k.fill(params);
        search::Query q;
        ASSERT_TRUE(search::Build(k.kind, params, q));
        store::Stmt st = (k.kind >= ST_SNAP_ALL ? snaps : records)->PrepareOnce("EXPLAIN QUERY PLAN " + search::CountSql(q));
        std::string plan;
        while (st.Next()) plan += st.Text(3) + "\n";
        EXPECT_NE(plan.find("COVERING INDEX"), std::string::npos) << q.where << "\n" << plan;
    }
    auto plan = [&](const std::string& sql) {
        store::Stmt st = records->PrepareOnce("EXPLAIN QUERY PLAN " + sql);
        std::string out;
        while (st.Next()) out += st.Text(3) + "\n";
        EXPECT_FALSE(st.Failed()) << sql;
        return out;
    };
    for (int kind : {ST_RECORD_ALL, ST_VISITOR_RECORD_ALL}) {
        search::Query q;
        ASSERT_TRUE(search::Build(kind, search::Params{}, q));
        const std::string keys = plan(search::AscendingKeysSql(q)), page = plan(search::AnchoredPageSql(q, "*"));
        EXPECT_NE(keys.find("COVERING INDEX"), std::string::npos) << keys;
        EXPECT_EQ(keys.find("TEMP B-TREE"), std::string::npos) << keys;
        EXPECT_NE(page.find("USING INDEX"), std::string::npos) << page;
        EXPECT_EQ(page.find("TEMP B-TREE"), std::string::npos) << page;
    }
}

// The anchors alone over a list of keys in memory: scanned in turns with rows inserted and deleted
// between the turns, every start they give leads to the right row.
TEST(ListAnchors, StartsLeadToTheRightRowWhateverChangedBetweenTurns)
{
    using Key = store::ListAnchors::Key;
    std::vector<Key> rows;  // ascending
    for (int i = 0; i < 3000; ++i) rows.push_back({i / 3, i + 1});
    auto less = [](const Key& a, const Key& b) { return a.key < b.key || (a.key == b.key && a.id < b.id); };
    const store::ListAnchors::Scan scan = [&](const Key* after, int64_t limit,
                                              const std::function<void(const Key&)>& push) -> int64_t {
        auto it = after ? std::upper_bound(rows.begin(), rows.end(), *after, less) : rows.begin();
        int64_t n = 0;
        for (; it != rows.end() && n < limit; ++it, ++n) push(*it);
        return n;
    };
    // The row a start leads to, in the list's order.
    auto follow = [&](const store::ListAnchors::Start& s, bool descending) -> int64_t {
        const int64_t n = static_cast<int64_t>(rows.size());
        int64_t at = 0;  // position in the list's order
        if (s.fromAnchor) {
            const int64_t asc = std::lower_bound(rows.begin(), rows.end(), s.anchor, less) - rows.begin();
            at = descending ? n - 1 - asc : asc;
        }
        return at + s.skip;
    };
    struct Change { int64_t key; bool insert; };
    const Change changes[] = {{2000, true}, {10, false}, {500, true}, {999, false}, {0, true}};
    int64_t nextId = 10000;
    for (bool descending : {true, false}) {
        store::ListAnchors anchors;
        for (const Change& c : changes) {
            ASSERT_GE(anchors.Extend(scan, 700), 0);  // a turn of the scan, when rows are left
            Key k{c.key, ++nextId};
            if (c.insert) {
                rows.insert(std::upper_bound(rows.begin(), rows.end(), k, less), k);
            } else {
                auto it = std::lower_bound(rows.begin(), rows.end(), Key{c.key, 0}, less);
                k = *it;
                rows.erase(it);
            }
            anchors.Changed(k.key);
            const int64_t n = static_cast<int64_t>(rows.size());
            for (int64_t first : {int64_t(0), int64_t(255), int64_t(256), int64_t(257), n / 2, n - 300, n - 1}) {
                store::ListAnchors::Start start;
                ASSERT_TRUE(anchors.Locate(first, n, descending, scan, start));
                EXPECT_EQ(follow(start, descending), first) << "first " << first << " descending " << descending;
                EXPECT_LT(start.skip, store::ListAnchors::kStep) << first;
            }
        }
    }
}

}  // namespace
