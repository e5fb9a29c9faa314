// The leave, replenishment and overtime managers and the lists of their pages: the rows a search's
// window reads at any place are the rows a full read gives, in its order (after deletes too), and
// the managers' edits and deletes.
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttLists.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "attendance/mng/AttMngFixture.h"
#include "attendance/mng/AttOvertimeMng.h"
#include "attendance/mng/AttSupplementNewMng.h"

class AttRecordMng : public AttMngTest {
protected:
    void SetUp() override
    {
        AttMngTest::SetUp();
        AddDept("1", "Sales");
        ann = AddUser("7", "Ann", "1");
        bob = AddUser("10", "Bob", "1");
    }
    _stAttUserSpeday Leave(const _stAttUser& who, const char* start, const char* end, const char* cls = "2")
    {
        _stAttUserSpeday l{"", who.UID, start, end, cls, "reason"};
        EXPECT_EQ(db->InsertUserSpeday(l), 0);
        return l;
    }
    _stAttUserOvertime Overtime(const _stAttUser& who, const char* start, const char* end)
    {
        _stAttUserOvertime o;
        o.USERUID = who.UID;
        o.STARTTIME = start;
        o.ENDTIME = end;
        o.WORKMINS = 60;
        EXPECT_EQ(db->InsertUserOvertime(o), 0);
        return o;
    }
    _stAttPunch Replenish(const _stAttUser& who, const char* time)
    {
        _stAttCheckExact ce{0, "2024-04-30 10:00:00", "forgot", 1};
        _stAttPunch p{0, who.USERID, time};
        EXPECT_EQ(db->InsertCheckExact(ce, p), 0);
        return p;
    }
    // Rows first .. first + n - 1 of a search counted (none gone).
    template <class Row>
    static std::vector<Row> Rows(const AttRecordRows<Row>& rows, int first, int n)
    {
        AttBoundRows<Row> read;
        EXPECT_EQ(rows.Read(first, n, read), 0);
        std::vector<Row> out;
        for (const auto& r : read) {
            EXPECT_TRUE(r) << "a row gone";
            if (r) out.push_back(*r);
        }
        return out;
    }
    // Every row of a search, counted and read at once.
    template <class Row>
    static std::vector<Row> All(const std::unique_ptr<AttRecordRows<Row>>& rows)
    {
        int total = 0;
        EXPECT_EQ(rows->Count(total), 0);
        return Rows(*rows, 0, -1);
    }
    std::vector<_stAttCheckExactView> Replenishments(const std::string& userUid = {})
    {
        return All(MakeAttCheckExactRows({userUid, "2024-04-01", "2024-04-30"}));
    }
    _stAttUser ann, bob;
};

TEST_F(AttRecordMng, LeaveClassesEditsAndDeletesByUid)
{
    CAttAskForLeaveMng* leave = CAttAskForLeaveMng::GetInstance();
    ASSERT_EQ(leave->LoadLeaveClasses(), 0);
    std::vector<_stAttLeaveClass> classes;
    leave->GetLeaveClasses(classes);
    EXPECT_EQ(classes.size(), 11u);
    EXPECT_EQ(leave->FindLeaveClass("2"), 1);
    EXPECT_EQ(leave->GetLeaveClassName("99"), "");
    EXPECT_EQ(leave->GetLeaveClassName("3"), ToAnsi("病假"));

    _stAttUserSpeday a = Leave(ann, "2024-04-01 09:00:00", "2024-04-01 12:00:00");
    a.YUANYING = "it's changed";
    ASSERT_EQ(leave->UpdateLeave(a), 0);
    EXPECT_EQ(Column("SELECT YUANYING FROM tb_USER_SPEDAY WHERE UID = '" + a.UID + "'"), std::vector<std::string>{"it's changed"});
    EXPECT_EQ(leave->DeleteLeaveByUid(a.UID.c_str()).kind, AttChange::kOk);
    EXPECT_EQ(leave->DeleteLeaveByUid(a.UID.c_str()).kind, AttChange::kNoSuchRow);
    Refuse("DELETE", "tb_USER_SPEDAY");
    const _stAttUserSpeday b = Leave(bob, "2024-04-01 09:00:00", "2024-04-01 12:00:00");
    EXPECT_EQ(leave->DeleteLeaveByUid(b.UID.c_str()).kind, AttChange::kDbFailed);
}

TEST_F(AttRecordMng, ABatchDeleteReadsItsRowsAGroupAtATime)
{
    CAttAskForLeaveMng* leave = CAttAskForLeaveMng::GetInstance();
    for (const auto* who : {&ann, &bob, &ann})
        Leave(*who, "2024-04-02 09:00:00", "2024-04-02 18:00:00");
    Leave(ann, "2024-05-02 09:00:00", "2024-05-02 18:00:00");  // outside the range
    const _stAttUser loose = AddUser("77", "Loose", "99");    // filed under no department
    Leave(loose, "2024-04-02 09:00:00", "2024-04-02 18:00:00");

    struct Case {
        std::string userUid;
        int found;
    } cases[] = {{"", 3}, {ann.UID, 2}, {loose.UID, 1}};
    for (const Case& c : cases) {
        const AttRecordSearch search{c.userUid, "2024-04-01", "2024-04-30"};
        int total = -1;
        ASSERT_EQ(leave->CountLeavesToDelete(search, total), 0);
        EXPECT_EQ(total, c.found) << c.userUid;
        std::vector<CAttAskForLeaveMng::LeaveRowToDelete> first, rest;
        ASSERT_EQ(leave->LeaveRowsToDelete(search, 0, 1, first), 0);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(leave->LeaveRowsToDelete(search, first[0].row, 10, rest), 0);
        EXPECT_EQ(static_cast<int>(rest.size()), c.found - 1) << "the rows after the first";
    }
    std::vector<CAttAskForLeaveMng::LeaveRowToDelete> rows;
    ASSERT_EQ(leave->LeaveRowsToDelete({ann.UID, "2024-04-01", "2024-04-30"}, 0, 10, rows), 0);
    for (const auto& row : rows) EXPECT_EQ(leave->DeleteLeaveRow(row), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE USERUID = '" + ann.UID + "'"), 1) << "May's stays";
}

// A row read for a batch delete whose record went before its delete, its rowid taken again by
// another person's new record: that record stays.
TEST_F(AttRecordMng, ABatchDeleteLeavesARecordThatTookAGoneRowsRowid)
{
    CAttAskForLeaveMng* leave = CAttAskForLeaveMng::GetInstance();
    const _stAttUserSpeday gone = Leave(ann, "2024-04-02 09:00:00", "2024-04-02 18:00:00");
    std::vector<CAttAskForLeaveMng::LeaveRowToDelete> rows;
    ASSERT_EQ(leave->LeaveRowsToDelete({ann.UID, "2024-04-01", "2024-04-30"}, 0, 10, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    Sql("DELETE FROM tb_USER_SPEDAY WHERE UID = '" + gone.UID + "'");
    const _stAttUserSpeday newcomer = Leave(bob, "2024-06-02 09:00:00", "2024-06-02 18:00:00");
    ASSERT_EQ(Count("SELECT rowid FROM tb_USER_SPEDAY WHERE UID = '" + newcomer.UID + "'"), rows[0].row)
        << "SQLite gave the gone record's rowid again";

    EXPECT_EQ(leave->DeleteLeaveRow(rows[0]), SQLITE_NOTFOUND);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE UID = '" + newcomer.UID + "'"), 1);
}

// A site of departments with users and records enough for several places: a window read at any
// place gives the rows of a full read (QueryEvery*: what the pages listed before) in its order.
class AttRecordLists : public AttRecordMng {
protected:
    void SetUp() override
    {
        AttRecordMng::SetUp();
        // 24 departments, two of them with one name and one without a name; 50 users each (two of
        // them with one number in each department); per user, two leave, two overtime and two
        // replenishments in April and one of each in May (no replenishments for a number two users
        // have: each of its punches would be both users' row); and a user of no department.
        Sql("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 24) "
            "INSERT INTO tb_DEPARTMENTS SELECT printf('D%031d', i), 100 + i, "
            "CASE i WHEN 5 THEN 'Same' WHEN 6 THEN 'Same' WHEN 7 THEN NULL ELSE printf('Dept %02d', (i * 7) % 24) END, '' FROM k");
        Sql("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 1199) "
            "INSERT INTO tb_USERINFO SELECT printf('U%031d', i), CASE i % 50 WHEN 1 THEN 1000 + i - 1 ELSE 1000 + i END, "
            "printf('Person %d', (i * 37) % 1200), 101 + i / 50, 0, 'P' FROM k");
        AddUser("55", "Loose", "999");  // filed under no department: no page lists her records
        const std::string days = " FROM tb_USERINFO u, (SELECT '04-20' AS d UNION ALL SELECT '04-03' UNION ALL SELECT '05-01')";
        Sql("INSERT INTO tb_USER_SPEDAY SELECT printf('L%d%s', u.rowid, d), u.UID, '2024-' || d || ' 09:00:00', "
            "'2024-' || d || ' 18:00:00', '2', 'r'" + days);
        Sql("INSERT INTO tb_USER_OVERTIME (UID, USERUID, STARTTIME, ENDTIME, WORKMINS) SELECT printf('O%05d%s', (u.rowid * 7919) % 10007, d), "
            "u.UID, '2024-' || d || ' 19:00:00', '2024-' || d || ' 21:00:00', 120" + days);
        Sql("INSERT INTO tb_acc_monitor_log (USERID, TIME) SELECT u.USERID, '2024-' || d || printf(' 08:%02d:00', u.rowid % 60)" + days +
            " WHERE CAST(u.USERID AS INTEGER) % 50 <> 0");
        Sql("INSERT INTO tb_CHECKEXACT SELECT id, '2024-05-20 10:00:00', 'forgot', 1 FROM tb_acc_monitor_log");
        ASSERT_EQ(CAttDepartmentMng::GetInstance()->Load(), 0);
    }

    // A long list: several times the rows a page reads at once.
    static constexpr int kPlace = 1024;
    // Reads the rows of a search, a window at a time (reads of n rows from random
    // places, and a walk from the top in steps of 64), and after deletes; each against a full read.
    template <class Row, class Key>
    void Check(const std::function<std::unique_ptr<AttRecordRows<Row>>()>& make, const std::function<std::vector<Key>()>& full,
               const std::function<Key(const Row&)>& key, const std::function<void(const Row&)>& erase)
    {
        std::unique_ptr<AttRecordRows<Row>> rows = make();
        std::vector<Key> expected = full();
        int total = -1;
        ASSERT_EQ(rows->Count(total), 0);
        ASSERT_EQ(total, static_cast<int>(expected.size()));
        ASSERT_GT(total, 2 * kPlace) << "a long list";
        auto read = [&](int first, int n) {
            std::vector<Key> got;
            for (const Row& r : Rows(*rows, first, n)) got.push_back(key(r));
            return got;
        };
        auto slice = [&](int first, int n) {
            const int end = std::min(static_cast<int>(expected.size()), first + n);
            return std::vector<Key>(expected.begin() + std::min(first, end), expected.begin() + end);
        };
        std::vector<Key> walked;
        for (int first = 0; first < total; first += 64) {
            const std::vector<Key> block = read(first, 64);
            walked.insert(walked.end(), block.begin(), block.end());
        }
        EXPECT_TRUE(walked == expected) << "a walk from the top";
        std::mt19937 rng(7);
        for (int k = 0; k < 60; ++k) {
            const int first = std::uniform_int_distribution<int>(0, total)(rng), n = std::uniform_int_distribution<int>(1, 200)(rng);
            ASSERT_TRUE(read(first, n) == slice(first, n)) << first << " +" << n;
        }
        // Rows deleted through the list: the first row after a place, a place's own row, one before
        // every place, one near the end.
        for (int row : {kPlace, kPlace - 1, 5, total - 10}) {
            const std::vector<Row> one = Rows(*rows, row, 1);
            ASSERT_EQ(one.size(), 1u);
            erase(one[0]);
            rows->Removed(row);
            expected.erase(expected.begin() + row);
        }
        ASSERT_TRUE(full() == expected);
        for (int first : {0, kPlace - 3, kPlace, 2 * kPlace - 1, static_cast<int>(expected.size()) - 20})
            ASSERT_TRUE(read(first, 64) == slice(first, 64)) << "after the deletes, from " << first;
    }
};

TEST_F(AttRecordLists, LeaveInTheCachesOrder)
{
    Check<AttLeaveRow, std::string>(
        [] { return MakeAttLeaveRows({"", "2024-04-01", "2024-04-30"}); },
        [this] {
            std::vector<std::string> uids;
            EXPECT_EQ(db->QueryEverySpedays("2024-04-01", "2024-04-30", [&](const _stAttUserSpeday& r) { uids.push_back(r.UID); }), 0);
            return uids;
        },
        [](const AttLeaveRow& r) { return r.record.UID; },
        [](const AttLeaveRow& r) { ASSERT_TRUE(CAttAskForLeaveMng::GetInstance()->DeleteLeaveByUid(r.record.UID.c_str()).Ok()); });
}

TEST_F(AttRecordLists, OvertimeInTheCachesOrder)
{
    Check<AttOvertimeRow, std::string>(
        [] { return MakeAttOvertimeRows({"", "2024-04-01", "2024-04-30"}); },
        [this] {
            std::vector<std::string> uids;
            EXPECT_EQ(db->QueryEveryOvertimes("2024-04-01", "2024-04-30", [&](const _stAttUserOvertime& r) { uids.push_back(r.UID); }), 0);
            return uids;
        },
        [](const AttOvertimeRow& r) { return r.record.UID; },
        [](const AttOvertimeRow& r) { ASSERT_TRUE(CAttOvertimeMng::GetInstance()->DeleteOvertimeByUid(r.record.UID.c_str()).Ok()); });
}

TEST_F(AttRecordLists, ReplenishmentsByNumberTextThenTime)
{
    Check<_stAttCheckExactView, int>(
        [] { return MakeAttCheckExactRows({"", "2024-04-01", "2024-04-30"}); },
        [this] {
            std::vector<int> ids;
            EXPECT_EQ(db->QueryEveryCheckExact("2024-04-01 00:00:00", "2024-04-30 23:59:59",
                                               [&](const _stAttCheckExactView& r) { ids.push_back(r.acc_log_id); }),
                      0);
            return ids;
        },
        [](const _stAttCheckExactView& r) { return r.acc_log_id; },
        [](const _stAttCheckExactView& r) { ASSERT_TRUE(CAttSupplementNewMng::GetInstance()->DeleteSupplement(r).Ok()); });
}

TEST_F(AttRecordLists, UsersAddedSinceTheCachesLoadAndOnePersonsRecords)
{
    // Users and a department added after the load stand after the others until the next load.
    Sql("INSERT INTO tb_DEPARTMENTS VALUES('DNEW', 500, 'A first by name', '')");
    const _stAttUser late = AddUser("5", "Late", "101"), newcomer = AddUser("6", "New", "500");
    for (const auto* who : {&late, &newcomer}) Leave(*who, "2024-04-05 09:00:00", "2024-04-05 18:00:00");
    AttRecordSearch search{"", "2024-04-01", "2024-04-30"};
    CAttDepartmentMng::GetInstance()->LoadedUpTo(search.loadedUpTo, search.departmentsLoadedUpTo);
    std::vector<std::string> expected, got;
    ASSERT_EQ(db->QueryEverySpedays("2024-04-01", "2024-04-30", [&](const _stAttUserSpeday& r) { expected.push_back(r.UID); }), 0);
    std::unique_ptr<AttRecordRows<AttLeaveRow>> rows = MakeAttLeaveRows(search);
    int total = 0;
    ASSERT_EQ(rows->Count(total), 0);
    EXPECT_EQ(total, static_cast<int>(expected.size()));
    for (int first = 0; first < total; first += 500)
        for (const AttLeaveRow& r : Rows(*rows, first, 500)) got.push_back(r.record.UID);
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(got.back(), All(MakeAttLeaveRows({newcomer.UID, "2024-04-01", "2024-04-30"})).at(0).record.UID);
    // A row deleted through the list: the rows after it move up.
    ASSERT_TRUE(CAttAskForLeaveMng::GetInstance()->DeleteLeaveByUid(expected[700].c_str()).Ok());
    rows->Removed(700);
    expected.erase(expected.begin() + 700);
    got.clear();
    for (const AttLeaveRow& r : Rows(*rows, 650, 100)) got.push_back(r.record.UID);
    EXPECT_TRUE(got == std::vector<std::string>(expected.begin() + 650, expected.begin() + 750));

    // One person's: by start, with the person's number and name.
    Leave(ann, "2024-04-09 09:00:00", "2024-04-09 18:00:00");
    Leave(ann, "2024-03-31 20:00:00", "2024-04-01 08:00:00");  // reaches into the range
    std::vector<std::string> starts;
    for (const AttLeaveRow& r : All(MakeAttLeaveRows({ann.UID, "2024-04-01", "2024-04-30"}))) {
        starts.push_back(r.record.STARTSPECDAY);
        EXPECT_EQ(r.USERID + " " + r.NAME, "7 Ann");
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"2024-03-31 20:00:00", "2024-04-03 09:00:00", "2024-04-09 09:00:00",
                                                "2024-04-20 09:00:00"}));
}

TEST_F(AttRecordMng, ReplenishmentsInOrderAndDeletedWithTheirPunches)
{
    CAttSupplementNewMng* sup = CAttSupplementNewMng::GetInstance();
    ASSERT_EQ(sup->LoadSupplementTypes(), 0);
    std::vector<_stAttCheckExactType> types;
    sup->GetSupplementTypes(types);
    EXPECT_FALSE(types.empty());

    Replenish(ann, "2024-04-02 09:00:00");
    Replenish(bob, "2024-04-03 09:00:00");
    Replenish(ann, "2024-04-01 09:00:00");
    AddPunch("7", "2024-04-01 18:00:00");  // a terminal punch: no replenishment
    std::vector<std::string> order;
    for (const auto& r : Replenishments()) order.push_back(r.USERID + " " + r.ACCTIME);
    EXPECT_EQ(order, (std::vector<std::string>{"10 2024-04-03 09:00:00", "7 2024-04-01 09:00:00", "7 2024-04-02 09:00:00"}));
    EXPECT_EQ(Replenishments(ann.UID).size(), 2u);

    for (const auto& r : Replenishments(ann.UID)) EXPECT_TRUE(sup->DeleteSupplement(r).Ok());
    const std::vector<_stAttCheckExactView> rest = Replenishments();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].USERID, "10");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 2);  // bob's replenishment and the terminal punch
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT"), 1);
}

TEST_F(AttRecordMng, AReplenishmentListedBeforeAClearanceNeverDeletesAPunchThatTookItsNumber)
{
    CAttSupplementNewMng* sup = CAttSupplementNewMng::GetInstance();
    Replenish(ann, "2024-04-02 09:00:00");
    const std::vector<_stAttCheckExactView> listed = Replenishments();
    ASSERT_EQ(listed.size(), 1u);

    ASSERT_EQ(db->ClearAttendanceRecords(), 0);  // punch numbers start again at 1
    _stAttPunch terminal = AddPunch("10", "2024-04-05 08:00:00");
    _stAttPunch other = Replenish(bob, "2024-04-06 08:00:00");
    ASSERT_TRUE(terminal.id == listed[0].acc_log_id || other.id == listed[0].acc_log_id);

    EXPECT_EQ(sup->DeleteSupplement(listed[0]).kind, AttChange::kNoSuchRow);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT"), 1);
}

TEST_F(AttRecordMng, AReplenishmentIsLinkedToItsOwnPunchWhileTerminalsPunch)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::thread terminals([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            _stAttPunch p{0, "10", "2024-04-10 08:00:00"};
            if (CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(p) != 0) ++failed;
        }
    });
    for (int i = 0; i < 200; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-04-01 %02d:%02d:00", i / 60, i % 60);
        Replenish(ann, time);
    }
    stop = true;
    terminals.join();
    EXPECT_EQ(failed, 0);
    const std::vector<_stAttCheckExactView> rows = Replenishments();
    ASSERT_EQ(rows.size(), 200u);
    for (const auto& r : rows) ASSERT_EQ(r.USERID, "7") << r.acc_log_id;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log a JOIN tb_CHECKEXACT c ON c.acc_log_id = a.id WHERE a.USERID = '7'"), 200);
}

TEST_F(AttRecordMng, OvertimeSearchesUpdatesAndDeletes)
{
    CAttOvertimeMng* ot = CAttOvertimeMng::GetInstance();
    _stAttUserOvertime night = Overtime(ann, "2024-03-31 22:00:00", "2024-04-01 02:00:00");
    Overtime(ann, "2024-03-30 22:00:00", "2024-03-30 23:59:59");  // ends before the range
    _stAttUserOvertime evening = Overtime(ann, "2024-04-02 18:00:00", "2024-04-02 20:00:00");
    Overtime(bob, "2024-04-02 18:00:00", "2024-04-02 20:00:00");

    const std::vector<AttOvertimeRow> anns = All(MakeAttOvertimeRows({ann.UID, "2024-04-01", "2024-04-30"}));
    ASSERT_EQ(anns.size(), 2u);
    EXPECT_LT(anns[0].record.UID, anns[1].record.UID) << "one person's by record UID";
    const std::vector<AttOvertimeRow> everybody = All(MakeAttOvertimeRows({"", "2024-04-01", "2024-04-30"}));
    ASSERT_EQ(everybody.size(), 3u);
    EXPECT_EQ(everybody[2].USERID, "10") << "person by person in the cache's order";

    // Moving the evening onto the night overlaps it (ends included): refused.
    _stAttUserOvertime moved = evening;
    moved.STARTTIME = "2024-04-01 02:00:00";
    int overlaps = 0;
    EXPECT_EQ(ot->UpdateOvertime(moved, &overlaps), 1);
    EXPECT_EQ(overlaps, 1);
    moved.STARTTIME = "2024-04-02 17:00:00";
    EXPECT_EQ(ot->UpdateOvertime(moved), 0);
    EXPECT_EQ(Column("SELECT STARTTIME FROM tb_USER_OVERTIME WHERE UID = '" + evening.UID + "'"),
              std::vector<std::string>{"2024-04-02 17:00:00"});

    EXPECT_EQ(ot->DeleteOvertimeByUid(night.UID.c_str()).kind, AttChange::kOk);
    EXPECT_EQ(ot->DeleteOvertimeByUid(night.UID.c_str()).kind, AttChange::kNoSuchRow);
}

// A write addressed to a record that is not stored (deleted by another hand, or another person's)
// changes nothing and says so: it is never taken as stored, and nothing else is touched.
TEST_F(AttRecordMng, AWriteThatFindsNoRecordIsNeverTakenAsStored)
{
    CAttAskForLeaveMng* leave = CAttAskForLeaveMng::GetInstance();
    CAttOvertimeMng* ot = CAttOvertimeMng::GetInstance();
    _stAttUserSpeday gone = Leave(ann, "2024-04-01 09:00:00", "2024-04-01 12:00:00");
    _stAttUserSpeday kept = Leave(bob, "2024-04-02 09:00:00", "2024-04-02 12:00:00");
    _stAttUserOvertime goneOt = Overtime(ann, "2024-04-01 18:00:00", "2024-04-01 20:00:00");
    const _stAttPunch terminal = AddPunch("10", "2024-04-05 08:00:00");  // a punch without a replenishment
    const _stAttPunch replenished = Replenish(ann, "2024-04-06 08:00:00");
    std::vector<CAttAskForLeaveMng::LeaveRowToDelete> rows;
    ASSERT_EQ(leave->LeaveRowsToDelete({ann.UID, "2024-04-01", "2024-04-30"}, 0, 10, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<_stAttCheckExactView> listed = Replenishments(ann.UID);
    ASSERT_EQ(listed.size(), 1u);
    Sql("DELETE FROM tb_USER_SPEDAY WHERE UID = '" + gone.UID + "'");
    Sql("DELETE FROM tb_USER_OVERTIME WHERE UID = '" + goneOt.UID + "'");
    Sql("DELETE FROM tb_CHECKEXACT WHERE acc_log_id = " + std::to_string(replenished.id));

    gone.YUANYING = "old values";
    EXPECT_EQ(leave->UpdateLeave(gone), SQLITE_NOTFOUND);
    _stAttUserSpeday otherPerson = kept;  // the record's UID with another person
    otherPerson.USERUID = ann.UID;
    otherPerson.YUANYING = "old values";
    EXPECT_EQ(leave->UpdateLeave(otherPerson), SQLITE_NOTFOUND);
    EXPECT_EQ(leave->DeleteLeaveRow(rows[0]), SQLITE_NOTFOUND);
    int overlaps = -1;
    goneOt.YUANYING = "old values";
    EXPECT_EQ(ot->UpdateOvertime(goneOt, &overlaps), SQLITE_NOTFOUND);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(db->DeleteCheckExact(terminal.id), SQLITE_NOTFOUND);
    EXPECT_EQ(CAttSupplementNewMng::GetInstance()->DeleteSupplement(listed[0]).kind, AttChange::kNoSuchRow);

    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE YUANYING = 'old values'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 2) << "the terminal's punch and the bare one stay";
}

// A row whose first copy off the UI thread runs a hook: the moment a worker is inside a post.
struct HookedRow {
    static inline std::function<void()> onWorkerCopy;
    int value = 0;
    explicit HookedRow(int v) : value(v) {}
    HookedRow(const HookedRow& o) : value(o.value)
    {
        if (!plat::IsUiThread() && onWorkerCopy) std::exchange(onWorkerCopy, nullptr)();
    }
    HookedRow& operator=(const HookedRow&) = default;
};

TEST(AttPost, AWindowDestroyedWhileAWorkerPostsToItIsNeverReached)
{
    AttMngApp();
    auto* gone = new RowWindow<HookedRow>;
    RowWindow<HookedRow> kept;
    AttWindowList windows;
    windows.Add(gone);
    windows.Add(&kept);
    // The worker has taken the window list and is posting when the UI thread destroys the window.
    std::promise<void> posting, destroyed;
    HookedRow::onWorkerCopy = [&] {
        posting.set_value();
        destroyed.get_future().wait();
    };
    std::thread worker([&] { windows.PostRow(WM_ATT_LEAVE_ROW, HookedRow(7)); });
    posting.get_future().wait();
    delete gone;
    destroyed.set_value();
    worker.join();
    Deliver();
    ASSERT_EQ(kept.rows.size(), 1u);
    EXPECT_EQ(kept.rows[0].value, 7);
}
