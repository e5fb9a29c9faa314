// The long lists read a page at a time: every page of a list holds the rows a full read gives there,
// in the same order, and the count is the full read's length; the orders are those of the department
// cache's copy of its users.
#include "attendance/db/AttDbFixture.h"
#include "attendance/db/AttLists.h"
#include "attendance/db/AttReport.h"
#include "platform/win/DiskReserve.h"
#include "platform/win/Workers.h"

#include <functional>

namespace {

template <class Row, class List>
std::vector<Row> Read(List list, int first, int count)
{
    std::vector<Row> rows;
    EXPECT_EQ(list(first, count, [&rows](const Row& r) { rows.push_back(r); }), 0);
    return rows;
}

std::vector<std::string> Ids(const std::vector<_stAttUserView>& rows)
{
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.USERID + ":" + ToUtf8(r.NAME) + "@" + r.DEPTID);
    return ids;
}

}  // namespace

TEST_F(AttDbTest, UserListsReadInPagesTheRowsAndOrderOfAFullRead)
{
    const _stAttDepartment b = AddDept("1", "B");
    AddDept("2", "A");
    AddDept("3", "C");
    for (auto [id, name, dept] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"10", "b", "1"}, {"9", "z", "2"}, {"10", "a", "2"}, {"2", "y", "1"}, {"4294967295", "max", "3"},
             {"7", "w", "99"}, {"12", "陈", "1"}, {"100", "x", "3"}})
        AddUser(id, name, dept);

    struct Case {
        const char* what;
        AttUserList list;
        std::vector<std::string> ids;
    } cases[] = {
        {"every user by number, then department", {.order = AttUserList::Order::ByNumber},
         {"2:y@1", "9:z@2", "10:a@2", "10:b@1", "12:陈@1", "100:x@3", "4294967295:max@3"}},
        {"department by department (A, B, C)", {.order = AttUserList::Order::ByDepartment},
         {"9:z@2", "10:a@2", "2:y@1", "10:b@1", "12:陈@1", "100:x@3", "4294967295:max@3"}},
        {"one department", {.deptUid = b.UID, .order = AttUserList::Order::ByDepartment}, {"2:y@1", "10:b@1", "12:陈@1"}},
        {"a search finds users without a department too", {.mode = 1, .text = "1", .order = AttUserList::Order::Search},
         {"10:a@2", "10:b@1", "12:陈@1", "100:x@3"}},
        {"every user of a search", {.order = AttUserList::Order::Search},
         {"2:y@1", "7:w@", "9:z@2", "10:a@2", "10:b@1", "12:陈@1", "100:x@3", "4294967295:max@3"}},
        {"a literal name prefix", {.mode = 2, .text = ToAnsi("陈"), .order = AttUserList::Order::Search}, {"12:陈@1"}},
    };
    for (const Case& c : cases) {
        auto list = [&c](int first, int count, const AttRowCallback<_stAttUserView>& cb) {
            return ListAttUsers(c.list, first, count, cb);
        };
        const std::vector<_stAttUserView> full = Read<_stAttUserView>(list, 0, -1);
        EXPECT_EQ(Ids(full), c.ids) << c.what;
        int total = -1;
        ASSERT_EQ(CountAttUsers(c.list, total), 0);
        EXPECT_EQ(total, static_cast<int>(full.size())) << c.what;
        std::vector<_stAttUserView> paged;
        for (int first = 0; first < total + 3; first += 3) {
            const auto page = Read<_stAttUserView>(list, first, 3);
            paged.insert(paged.end(), page.begin(), page.end());
        }
        EXPECT_EQ(Ids(paged), c.ids) << c.what;
    }
}

TEST_F(AttDbTest, ReportListsFindTheirRowsByIdOrByTheirPlace)
{
    for (int i = 0; i < 10; ++i) {
        _stAttReport7Row r;
        r.USERID = std::to_string(i);
        r.YEARDATE = "2024-05-01";
        r.CHULI_CHIDAO_CI = i % 3 == 0 ? 1 : 0;  // rows 0, 3, 6, 9 are exceptions
        ASSERT_EQ(InsertReport7Row(r), 0);
    }
    auto userIds = [](const std::vector<_stAttReport7Row>& rows) {
        std::string ids;
        for (const auto& r : rows) ids += r.USERID;
        return ids;
    };
    auto page = [&](const AttReportRange& range, int first, int count) {
        return userIds(Read<_stAttReport7Row>(
            [&range](int f, int n, const AttRowCallback<_stAttReport7Row>& cb) { return ListReport7Page(range, f, n, cb); },
            first, count));
    };

    AttReportRange daily, exceptions;
    ASSERT_EQ(CountReportRows(7, false, daily), 0);
    ASSERT_EQ(CountReportRows(7, true, exceptions), 0);
    EXPECT_EQ(daily.total, 10);
    EXPECT_TRUE(daily.dense) << "a run's ids have no gap";
    EXPECT_EQ(exceptions.total, 4);
    EXPECT_EQ(page(daily, 0, -1), "0123456789");
    EXPECT_EQ(page(daily, 8, 5), "89");
    EXPECT_EQ(page(exceptions, 0, -1), "0369");
    EXPECT_EQ(page(exceptions, 1, 2), "36");
    EXPECT_EQ(page(exceptions, 4, 2), "");

    // A gap in the ids: the rows are found by their place.
    ASSERT_EQ(att::Exec(db->Connection(), "DELETE FROM tb_REPORT_7 WHERE USERID = '4'"), 0);
    ASSERT_EQ(CountReportRows(7, false, daily), 0);
    EXPECT_FALSE(daily.dense);
    EXPECT_EQ(daily.total, 9);
    EXPECT_EQ(page(daily, 3, 3), "356");
    EXPECT_EQ(page(daily, 0, -1), "012356789");
}

// A long list's count takes its rows' identities; reads by them give the rows of a full read, and go
// on giving the rows counted whatever is written afterwards: a person added who sorts first, a punch
// deleted (its row stays, gone), a person's assignment replaced (her row shows the new one).
TEST_F(AttDbTest, LongListsReadByTheirCountsIdentitiesStayTheRowsCounted)
{
    const _stAttDepartment d = AddDept("1", "D");
    auto exec = [this](const std::string& sql) { ASSERT_EQ(att::Exec(db->Connection(), sql.c_str()), 0) << sql; };
    exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2500) "
         "INSERT INTO tb_USERINFO SELECT printf('%032X', i), i, 'P' || i, '1', i % 97 = 0, 'P' FROM k");
    // Every tenth person has an assignment, every hundredth a second one (two rows).
    exec("INSERT INTO tb_USER_OF_RUN SELECT UID, 'RUN', '2024-01-01', '2024-12-31' FROM tb_USERINFO WHERE USERID % 10 = 0");
    exec("INSERT INTO tb_USER_OF_RUN SELECT UID, 'RUN2', '2024-01-01', '2024-12-31' FROM tb_USERINFO WHERE USERID % 100 = 0");
    // Two punches a person in the range (later persons' punches first), one outside it.
    exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) SELECT USERID, '2024-05-02 08:00:00' FROM tb_USERINFO ORDER BY rowid DESC");
    exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) SELECT USERID, '2024-05-01 18:00:00' FROM tb_USERINFO");
    exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) SELECT USERID, '2024-06-01 08:00:00' FROM tb_USERINFO");

    // Each list: its count, its full read now, and a read of a range by the count's identities
    // ("" for a row gone).
    struct List {
        const char* what;
        AttRowIds ids;
        std::vector<std::string> full;
        std::function<std::vector<std::string>(const AttRowIds&, int, int)> read;
    };
    auto text = [](const auto& rows, auto key) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r ? key(*r) : std::string());
        return out;
    };
    const _stAttReportQuery query{"2024-05-01", "2024-05-31", 0, {d.UID}};
    auto staffKey = [](const _stAttScheduleOverview& r) { return r.USERID + r.NUM_OF_RUN_UID; };
    auto punchKey = [](const _stAttMonitorLogView& r) { return r.USERID + " " + r.TIME; };
    auto userKey = [](const _stAttUserView& u) { return u.USERID; };
    std::vector<List> lists(4);
    lists[0] = {"staff", {}, {}, [&](const AttRowIds& ids, int first, int n) {
                    AttBoundRows<_stAttScheduleOverview> rows;
                    EXPECT_EQ(ReadDeptScheduleOverview(ids, "2024-05-01", "2024-05-31", first, n, rows), 0);
                    return text(rows, staffKey);
                }};
    ASSERT_EQ(CountDeptSchedulePersons(d.UID.c_str(), lists[0].ids), 0);
    ASSERT_EQ(ListDeptScheduleOverview(d.UID.c_str(), "2024-05-01", "2024-05-31", 0, -1,
                                       [&](const _stAttScheduleOverview& r) { lists[0].full.push_back(staffKey(r)); }),
              0);
    EXPECT_EQ(lists[0].full.size(), static_cast<size_t>(2500 - 2500 / 97 + 25)) << "the active persons, one row more for each second assignment";
    lists[1] = {"originals", {}, {}, [&](const AttRowIds& ids, int first, int n) {
                    AttBoundRows<_stAttMonitorLogView> rows;
                    EXPECT_EQ(ReadAttOriginals(query, ids, first, n, rows), 0);
                    return text(rows, punchKey);
                }};
    ASSERT_EQ(CountAttOriginals(query, lists[1].ids), 0);
    ASSERT_EQ(ListAttOriginals(query, [&](const _stAttMonitorLogView& r) { lists[1].full.push_back(punchKey(r)); }), 0);
    EXPECT_EQ(lists[1].full.size(), 5000u);
    const AttUserList users[] = {{.order = AttUserList::Order::ByNumber}, {.deptUid = d.UID, .order = AttUserList::Order::ByDepartment}};
    for (int i = 0; i < 2; ++i) {
        List& l = lists[2 + i];
        l = {i ? "a department's users" : "users by number", {}, {}, [&](const AttRowIds& ids, int first, int n) {
                 AttBoundRows<_stAttUserView> rows;
                 EXPECT_EQ(ReadAttUsers(ids, first, n, rows), 0);
                 return text(rows, userKey);
             }};
        ASSERT_EQ(CountAttUsers(users[i], l.ids), 0);
        ASSERT_EQ(ListAttUsers(users[i], 0, -1, [&l, &userKey](const _stAttUserView& u) { l.full.push_back(userKey(u)); }), 0);
        EXPECT_EQ(l.full.size(), 2500u);
    }
    auto slice = [](const std::vector<std::string>& all, int first, int n) {
        const int end = std::min(static_cast<int>(all.size()), first + n), from = std::min(first, end);
        return std::vector<std::string>(all.begin() + from, all.begin() + end);
    };
    for (List& l : lists) {
        EXPECT_EQ(l.ids.Size(), l.full.size()) << l.what;
        EXPECT_LE(l.ids.Bytes(), 2 * 4 * l.full.size()) << l.what << ": four bytes a row (the room of the last part's growth at most as much)";
        for (int first : {0, 1000, 1023, 1024, 2047, 2300, 4990})
            EXPECT_EQ(l.read(l.ids, first, 40), slice(l.full, first, 40)) << l.what << " from " << first;
    }

    // Written after the counts.
    exec("INSERT INTO tb_USERINFO VALUES('NEWCOMER', '0', 'First by number', '1', 0, 'N')");
    exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('0', '2024-05-02 07:00:00')");
    exec("DELETE FROM tb_acc_monitor_log WHERE USERID = '5' AND TIME = '2024-05-01 18:00:00'");
    exec("DELETE FROM tb_USER_OF_RUN WHERE USERUID = printf('%032X', 100)");
    exec("INSERT INTO tb_USER_OF_RUN VALUES(printf('%032X', 100), 'RUN3', '2024-01-01', '2024-12-31')");
    std::vector<std::string> staff = lists[0].full, punches = lists[1].full;
    for (size_t i = 0; i < staff.size(); ++i)
        if (staff[i] == "100RUN") staff[i] = "100RUN3";
        else if (staff[i] == "100RUN2") staff[i] = "";  // her second assignment went
    std::replace(punches.begin(), punches.end(), std::string("5 2024-05-01 18:00:00"), std::string());
    const std::vector<std::string> expected[] = {staff, punches, lists[2].full, lists[3].full};
    for (size_t i = 0; i < lists.size(); ++i)
        for (int first : {0, 40, 1024, 2400, 4990})
            EXPECT_EQ(lists[i].read(lists[i].ids, first, 40), slice(expected[i], first, 40)) << lists[i].what << " from " << first;
}

// An export reads the lists of the run they were counted in, or nothing: a later run that has
// emptied the tables (and may be refilling them) makes the read fail rather than write its rows.
TEST_F(AttDbTest, ReportSnapshotRefusesTablesOfALaterRun)
{
    auto addRow = [](const char* userId) {
        _stAttReport1Row r;
        r.USERID = userId;
        ASSERT_EQ(InsertReport1Row(r), 0);
    };
    ASSERT_EQ(ClearReportTables(), 0);
    addRow("1");
    const uint64_t counted = ReportTablesGeneration();
    int reads = 0;
    auto read = [&reads] { return ++reads, true; };
    EXPECT_TRUE(ReadReportSnapshot(counted, read));
    EXPECT_TRUE(ReadReportSnapshot(0, read)) << "no run counted: nothing to compare";
    EXPECT_EQ(reads, 2);

    ASSERT_EQ(ClearReportTables(), 0);  // the next run
    addRow("2");
    EXPECT_FALSE(ReadReportSnapshot(counted, read));
    EXPECT_EQ(reads, 2) << "nothing of the later run is read";
    EXPECT_TRUE(ReadReportSnapshot(ReportTablesGeneration(), read));
}

// The counts walk every row of a list: the program's stop (its close) ends each of them within one step,
// whether it comes between two rows or while SQLite still sorts them before the first.
TEST_F(AttDbTest, CountsEndWithinAStepOfTheProgramsStop)
{
    const _stAttDepartment d = AddDept("1", "D");
    auto exec = [this](const std::string& sql) { ASSERT_EQ(att::Exec(db->Connection(), sql.c_str()), 0) << sql; };
    exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
         "INSERT INTO tb_USERINFO SELECT printf('%032X', i), i, 'P' || i, '1', 0, 'P' FROM k");
    exec("INSERT INTO tb_USER_SPEDAY(UID, USERUID, STARTSPECDAY, ENDSPECDAY) "
         "SELECT 'L' || UID, UID, '2024-05-02 09:00:00', '2024-05-02 12:00:00' FROM tb_USERINFO");
    exec("INSERT INTO tb_USER_OVERTIME(UID, USERUID, STARTTIME, ENDTIME) "
         "SELECT 'O' || UID, UID, '2024-05-02 19:00:00', '2024-05-02 21:00:00' FROM tb_USERINFO");
    exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) SELECT USERID, '2024-05-02 08:00:00' FROM tb_USERINFO");
    exec("INSERT INTO tb_CHECKEXACT(acc_log_id, LOGTIME) SELECT id, TIME FROM tb_acc_monitor_log");

    // The rows the count's statements gave, and the stop requested at the first step's start (at: 0)
    // or as row `at` comes.
    struct Steps {
        int at = -1, rows = 0;  // at -1: no stop
    } steps;
    sqlite3_trace_v2(db->Connection(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW,
                     [](unsigned what, void* context, void*, void*) {
                         auto* s = static_cast<Steps*>(context);
                         if (what == SQLITE_TRACE_ROW) ++s->rows;
                         if ((what == SQLITE_TRACE_STMT ? 0 : s->rows) == s->at) plat::RequestStop();
                         return 0;
                     },
                     &steps);
    const AttRecordSearch everybody{"", "2024-05-01", "2024-05-31"};
    // Users added since the cache's last load (all of them): an order no single index gives, merged.
    const AttRecordSearch unloaded{"", "2024-05-01", "2024-05-31", 0, 0};
    const _stAttReportQuery query{"2024-05-01", "2024-05-31", 0, {d.UID}};
    // Made before: what a list looks up when it is made is no step of its count.
    const auto leave = MakeAttLeaveRows(everybody), leaveUnloaded = MakeAttLeaveRows(unloaded);
    const auto overtime = MakeAttOvertimeRows(everybody);
    const auto replenishments = MakeAttCheckExactRows(everybody);
    using Count = std::function<int(int& total)>;
    struct Case {
        const char* what;
        Count count;
        bool walksFirst;  // its first row comes after a walk over them all (a sort, a COUNT)
        std::vector<int> stops{1500, 0};
    } cases[] = {
        {"leave", [&](int& n) { return leave->Count(n); }, false},
        {"leave in the order of a cache loaded before", [&](int& n) { return leaveUnloaded->Count(n); }, false},
        {"overtime", [&](int& n) { return overtime->Count(n); }, false},
        {"replenishments", [&](int& n) { return replenishments->Count(n); }, false},
        {"users", [&](int& n) { return CountAttUsers({.order = AttUserList::Order::ByNumber}, n); }, false},
        {"users of a cache loaded before", [&](int& n) {
             return CountAttUsers({.order = AttUserList::Order::ByDepartment, .loadedUpTo = 0, .departmentsLoadedUpTo = 0}, n);
         }, false},
        {"staff", [&](int& n) { return CountDeptSchedulePersons(d.UID.c_str(), n); }, false},
        {"original punches", [&](int& n) {
             AttRowIds ids;
             const int rc = CountAttOriginals(query, ids);
             n = static_cast<int>(ids.Size());
             return rc;
         }, false},
    };
    for (const Case& c : cases) {
        int total = -1;
        steps = {-1, 0};
        ASSERT_EQ(c.count(total), 0) << c.what;
        EXPECT_EQ(total, 3000) << c.what;
        for (int at : c.stops) {
            steps = {at, 0};
            EXPECT_EQ(c.count(total), SQLITE_ABORT) << c.what << ", stopped at " << at;
            plat::ResetStopForTests();
            EXPECT_LE(steps.rows, at + 1) << c.what << ", stopped at " << at;
            if (c.walksFirst && at == 0) {
                EXPECT_EQ(steps.rows, 0) << c.what << ": its first step went on past the stop";
            }
        }
    }
    sqlite3_trace_v2(db->Connection(), 0, nullptr, nullptr);
}

// A list's identities: four bytes a row while they fit, eight from the first that does not, the same
// rows either way; its parts past the first ones in a file beside the database, and its keys in a file
// of their own; a row taken out anywhere (at a part's end, in a part in the file) moves the rest up with
// their keys.
TEST_F(AttDbTest, ListIdentitiesKeepTheRowsInOrderThroughDeletesWideningAndTheFile)
{
    AttRowIds ids;
    std::vector<int64_t> model;
    std::vector<uint64_t> keys;
    auto push = [&](int64_t id) {
        const uint64_t key = AttRowIds::Key(std::to_string(model.size()) + "K");
        ids.Push(id, key);
        model.push_back(id);
        keys.push_back(key);
    };
    const size_t n = 4 * AttRowIds::kPart + 5;
    for (size_t i = 0; i < n; ++i) push(static_cast<int64_t>(i * 7 % 1000003));
    EXPECT_EQ(ids.FileBytes(), 2 * AttRowIds::kPart * 4) << "the full parts past the first two";
    EXPECT_EQ(ids.KeyFileBytes(), n / AttRowIds::kKeyChunk * AttRowIds::kKeyChunk * 8) << "every full chunk of keys";
    EXPECT_LE(ids.Bytes(), (AttRowIds::kMemoryParts + 1) * AttRowIds::kPart * 4);
    auto same = [&] {
        if (ids.Size() != model.size()) return false;
        std::vector<int64_t> all;
        std::vector<uint64_t> allKeys;
        ids.Range(0, ids.Size(), all, &allKeys);
        return all == model && allKeys == keys;
    };
    for (size_t at : {size_t(0), AttRowIds::kPart - 1, AttRowIds::kPart, 3 * AttRowIds::kPart + 2, n - 10, size_t(12345)}) {
        ids.Erase(at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_TRUE(same());
    EXPECT_EQ(ids.At(3 * AttRowIds::kPart), model[3 * AttRowIds::kPart]);
    std::vector<int64_t> some;
    ids.Range(2 * AttRowIds::kPart - 3, 10, some);
    EXPECT_TRUE(some == std::vector<int64_t>(model.begin() + 2 * AttRowIds::kPart - 3, model.begin() + 2 * AttRowIds::kPart + 7));
    for (int k = 0; k < 3; ++k) ids.Push(int64_t(1) << 40, 5), model.push_back(int64_t(1) << 40), keys.push_back(5);
    push(int64_t(1) << 40);
    EXPECT_TRUE(same()) << "widened";
    EXPECT_EQ(ids.Repeat(ids.Size() - 2), 2);
    EXPECT_EQ(ids.Repeat(ids.Size() - 1), 0) << "the same rowid with another key";
    // Cut in a part in the file, filled on: that part comes back to memory.
    ids.Truncate(3 * AttRowIds::kPart + 7);
    model.resize(3 * AttRowIds::kPart + 7);
    keys.resize(model.size());
    for (int64_t id : {int64_t(11), int64_t(1) << 40, int64_t(12)}) push(id);
    EXPECT_TRUE(same());
    ids.Truncate(AttRowIds::kPart + 7);
    model.resize(AttRowIds::kPart + 7);
    keys.resize(model.size());
    EXPECT_TRUE(same());
    for (size_t i = 0; i < AttRowIds::kKeyChunk + 3; ++i) push(static_cast<int64_t>(i));
    EXPECT_TRUE(same()) << "keys written again over those cut";
    AttRowIds moved = std::move(ids);
    EXPECT_EQ(moved.Size(), model.size());
    EXPECT_EQ(ids.Size(), 0u);
}

// A disk with no room above the reserve its file system keeps for the databases takes none of a list's
// identities: they stay in memory, the same rows.
TEST_F(AttDbTest, ListIdentitiesLeaveTheDatabasesReserveFree)
{
    constexpr uint64_t kDisk = 64ull << 30;
    plat::SetDiskSpaceForTests([](const std::string&) -> std::optional<plat::DiskSpace> {
        return plat::DiskSpace{kDisk, plat::DiskReserve(kDisk) + 4096};
    });
    AttRowIds ids;
    const size_t n = 4 * AttRowIds::kPart;
    for (size_t i = 0; i < n; ++i) ids.Push(static_cast<int64_t>(n - i), i);
    plat::SetDiskSpaceForTests({});
    EXPECT_EQ(ids.FileBytes(), 0u);
    EXPECT_EQ(ids.KeyFileBytes(), 0u);
    EXPECT_EQ(ids.Size(), n);
    uint64_t key = 0;
    EXPECT_EQ(ids.At(0, &key), static_cast<int64_t>(n));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(ids.At(n - 1, &key), 1);
    EXPECT_EQ(key, n - 1);
}

// SQLite gives a new row of a table without AUTOINCREMENT the rowid of a deleted last row. A list
// counted before never shows the record that takes it: the row of the record that went stays empty,
// whether the record went alone (deleted elsewhere) or with its person, and whatever the newcomer is
// (a record of another person outside the range, one of the searched person in the range, a person
// of the same department).
TEST_F(AttDbTest, ARowidGivenAgainNamesNoRowOfAnEarlierCount)
{
    const _stAttDepartment d = AddDept("1", "D");
    const _stAttUser p12 = AddUser("12", "A", "1"), p2 = AddUser("2", "B", "1"), p9 = AddUser("9", "C", "1");
    const _stAttUser p3 = AddUser("3", "E", "1"), p4 = AddUser("4", "F", "1");
    auto exec = [this](const char* sql) { ASSERT_EQ(att::Exec(db->Connection(), sql), 0) << sql; };
    auto lastRowid = [this](const char* table) { return Count(std::string("SELECT MAX(rowid) FROM ") + table); };
    auto leave = [this](const _stAttUser& u, const char* day, const char* reason) {
        _stAttUserSpeday l{"", u.UID, std::string(day) + " 09:00:00", std::string(day) + " 18:00:00", "2", reason};
        EXPECT_EQ(db->InsertUserSpeday(l), 0);
        return l;
    };
    auto overtime = [this](const _stAttUser& u, const char* day, const char* reason) {
        _stAttUserOvertime o;
        o.USERUID = u.UID;
        o.STARTTIME = std::string(day) + " 19:00:00";
        o.ENDTIME = std::string(day) + " 21:00:00";
        o.YUANYING = reason;
        EXPECT_EQ(db->InsertUserOvertime(o), 0);
        return o;
    };
    auto reasons = [](const auto& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r ? r->record.YUANYING : "");
        return out;
    };
    auto userIds = [](const auto& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r ? r->USERID : "");
        return out;
    };
    const AttRecordSearch everybody{"", "2024-05-01", "2024-05-31"}, person2{p2.UID, "2024-05-01", "2024-05-31"};
    struct Case {
        const char* what;
        const char* table;
        std::function<void()> seed;                      // the last row of table is the one that goes
        std::function<void()> count;                     // the list counted
        std::function<std::vector<std::string>()> read;  // its rows now
        std::function<void()> goes, comes;
        std::vector<std::string> before, after;
    };
    std::unique_ptr<AttRecordRows<AttLeaveRow>> leaves;
    std::unique_ptr<AttRecordRows<AttOvertimeRow>> overtimes;
    AttRowIds users, staff;
    auto readUsers = [&] {
        AttBoundRows<_stAttUserView> rows;
        EXPECT_EQ(ReadAttUsers(users, 0, -1, rows), 0);
        return userIds(rows);
    };
    auto readStaff = [&] {
        AttBoundRows<_stAttScheduleOverview> rows;
        EXPECT_EQ(ReadDeptScheduleOverview(staff, "2024-05-01", "2024-05-31", 0, -1, rows), 0);
        return userIds(rows);
    };
    auto leaveRows = [&] {
        AttBoundRows<AttLeaveRow> rows;
        EXPECT_EQ(leaves->Read(0, -1, rows), 0);
        return reasons(rows);
    };
    auto overtimeRows = [&] {
        AttBoundRows<AttOvertimeRow> rows;
        EXPECT_EQ(overtimes->Read(0, -1, rows), 0);
        return reasons(rows);
    };
    int total = 0;
    _stAttUser newcomer;
    Case cases[] = {
        {"leave deleted elsewhere, another person's outside the range stored", "tb_USER_SPEDAY",
         [&] { leave(p12, "2024-05-02", "A"); leave(p2, "2024-05-03", "B"); },
         [&] { leaves = MakeAttLeaveRows(everybody); EXPECT_EQ(leaves->Count(total), 0); }, leaveRows,
         [&] { exec("DELETE FROM tb_USER_SPEDAY WHERE YUANYING = 'B'"); }, [&] { leave(p9, "2024-06-03", "C"); },
         {"B", "A"}, {"", "A"}},
        {"leave gone with its person, another person's stored", "tb_USER_SPEDAY",
         [&] { leave(p12, "2024-05-02", "A"); leave(p3, "2024-05-03", "B"); },
         [&] { leaves = MakeAttLeaveRows(everybody); EXPECT_EQ(leaves->Count(total), 0); }, leaveRows,
         [&] { EXPECT_EQ(db->DeleteUserInfo(p3.UID.c_str()), 0); }, [&] { leave(p9, "2024-05-03", "C"); },
         {"B", "A"}, {"", "A"}},
        {"one person's leave, a new one of hers in the range stored", "tb_USER_SPEDAY",
         [&] { leave(p2, "2024-05-02", "A"); leave(p2, "2024-05-04", "B"); },
         [&] { leaves = MakeAttLeaveRows(person2); EXPECT_EQ(leaves->Count(total), 0); }, leaveRows,
         [&] { exec("DELETE FROM tb_USER_SPEDAY WHERE YUANYING = 'B'"); }, [&] { leave(p2, "2024-05-03", "C"); },
         {"A", "B"}, {"A", ""}},
        {"overtime deleted elsewhere, another person's stored", "tb_USER_OVERTIME",
         [&] { overtime(p12, "2024-05-02", "A"); overtime(p2, "2024-05-03", "B"); },
         [&] { overtimes = MakeAttOvertimeRows(everybody); EXPECT_EQ(overtimes->Count(total), 0); }, overtimeRows,
         [&] { exec("DELETE FROM tb_USER_OVERTIME WHERE YUANYING = 'B'"); }, [&] { overtime(p9, "2024-05-03", "C"); },
         {"B", "A"}, {"", "A"}},
        {"overtime gone with its person, another person's outside the range stored", "tb_USER_OVERTIME",
         [&] { overtime(p12, "2024-05-02", "A"); overtime(p4, "2024-05-03", "B"); },
         [&] { overtimes = MakeAttOvertimeRows(everybody); EXPECT_EQ(overtimes->Count(total), 0); }, overtimeRows,
         [&] { EXPECT_EQ(db->DeleteUserInfo(p4.UID.c_str()), 0); }, [&] { overtime(p9, "2024-06-03", "C"); },
         {"B", "A"}, {"", "A"}},
        {"users: the newest person deleted, another added", "tb_USERINFO", [] {},
         [&] { EXPECT_EQ(CountAttUsers({.order = AttUserList::Order::ByNumber}, users), 0); }, readUsers,
         [&] { EXPECT_EQ(db->DeleteUserInfo(p9.UID.c_str()), 0); }, [&] { newcomer = AddUser("5", "N", "1"); },
         {"2", "9", "12"}, {"2", "", "12"}},
        {"staff: the newest person deleted, another added", "tb_USERINFO", [] {},
         [&] { EXPECT_EQ(CountDeptSchedulePersons(d.UID.c_str(), staff), 0); }, readStaff,
         [&] { EXPECT_EQ(db->DeleteUserInfo(newcomer.UID.c_str()), 0); }, [&] { AddUser("6", "M", "1"); },
         {"12", "2", "5"}, {"12", "2", ""}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM tb_USER_SPEDAY; DELETE FROM tb_USER_OVERTIME");
        c.seed();
        c.count();
        EXPECT_EQ(c.read(), c.before);
        const int gone = lastRowid(c.table);
        c.goes();
        c.comes();
        ASSERT_EQ(lastRowid(c.table), gone) << "the newcomer took the rowid of the row that went";
        EXPECT_EQ(c.read(), c.after);
    }
}

// The report's original punches for every user of the departments asked for: a number held by one of
// their users and by a user whose department is gone. The rows read by the count's identities name the
// users the count and the export found.
TEST_F(AttDbTest, OriginalsForDepartmentsNameTheUsersTheirCountFound)
{
    const _stAttDepartment d = AddDept("1", "D");
    auto exec = [this](const char* sql) { ASSERT_EQ(att::Exec(db->Connection(), sql), 0) << sql; };
    // The user of no department sorts first by UID.
    exec("INSERT INTO tb_USERINFO VALUES('0-NO-DEPARTMENT', '5', 'Orphan', '77', 0, 'O')");
    exec("INSERT INTO tb_USERINFO VALUES('9-IN-D', '5', 'Member', '1', 0, 'M')");
    AddPunch("5", "2024-05-02 08:00:00");
    AddPunch("5", "2024-05-03 08:00:00");
    const _stAttReportQuery query{"2024-05-01", "2024-05-31", 0, {d.UID}};
    std::vector<std::string> exported;
    ASSERT_EQ(ListAttOriginals(query, [&](const _stAttMonitorLogView& r) { exported.push_back(ToUtf8(r.NAME) + " " + r.TIME); }), 0);
    EXPECT_EQ(exported, (std::vector<std::string>{"Member 2024-05-02 08:00:00", "Member 2024-05-03 08:00:00"}));
    AttRowIds ids;
    ASSERT_EQ(CountAttOriginals(query, ids), 0);
    AttBoundRows<_stAttMonitorLogView> rows;
    ASSERT_EQ(ReadAttOriginals(query, ids, 0, -1, rows), 0);
    std::vector<std::string> shown;
    for (const auto& r : rows) shown.push_back(r ? ToUtf8(r->NAME) + " " + r->TIME : "");
    EXPECT_EQ(shown, exported);
}

// A replenishment of a number two users hold stands once for each: each row keeps its user when a third
// user of that number comes (no row for her) and when the first one goes (only her row empties).
TEST_F(AttDbTest, ReplenishmentRowsOfASharedNumberKeepTheirUsers)
{
    AddDept("1", "D");
    auto exec = [this](const char* sql) { ASSERT_EQ(att::Exec(db->Connection(), sql), 0) << sql; };
    exec("INSERT INTO tb_USERINFO VALUES('2-FIRST', '7', 'First', '1', 0, 'F')");
    exec("INSERT INTO tb_USERINFO VALUES('3-SECOND', '7', 'Second', '1', 0, 'S')");
    _stAttCheckExact e{0, "2024-05-20 17:45:12", "Forgot", 1};
    _stAttPunch p{0, "7", "2024-05-02 08:00:00"};
    ASSERT_EQ(db->InsertCheckExact(e, p), 0);
    const auto rows = MakeAttCheckExactRows({"", "2024-05-01", "2024-05-31"});
    int total = 0;
    ASSERT_EQ(rows->Count(total), 0);
    ASSERT_EQ(total, 2);
    auto names = [&] {
        AttBoundRows<_stAttCheckExactView> read;
        EXPECT_EQ(rows->Read(0, -1, read), 0);
        std::vector<std::string> out;
        for (const auto& r : read) out.push_back(r ? ToUtf8(r->NAME) : "");
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Second"}));
    exec("INSERT INTO tb_USERINFO VALUES('1-THIRD', '7', 'Third', '1', 0, 'T')");
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Second"})) << "one who comes adds none";
    exec("DELETE FROM tb_USERINFO WHERE UID = '2-FIRST'");
    EXPECT_EQ(names(), (std::vector<std::string>{"", "Second"})) << "one who goes empties her own row";
}

// The persons a picker holds chosen, asked about at once: those with no user in a department now
// (deleted, filed under none, or never stored) come back in the order asked, the others do not.
TEST_F(AttDbTest, GoneUsersAreFoundAmongManyInOneAsk)
{
    AddDept("1", "Sales");
    const _stAttUser ann = AddUser("1", "Ann", "1"), bob = AddUser("2", "Bob", "1"), cid = AddUser("3", "Cid", "1");
    AddUsersOfUids({"filed-under-none"});
    ASSERT_EQ(db->DeleteUserInfo(bob.UID.c_str()), 0);
    std::vector<std::string> gone{"left over"};
    EXPECT_EQ(FindGoneAttUsers({}, gone), 0);
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(FindGoneAttUsers({cid.UID, "never \"stored\"", bob.UID, ann.UID, "filed-under-none"}, gone), 0);
    EXPECT_EQ(gone, (std::vector<std::string>{"never \"stored\"", bob.UID, "filed-under-none"}));
}
