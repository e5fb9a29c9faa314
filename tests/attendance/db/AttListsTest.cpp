// The long lists read a page at a time: every page of a list holds the rows a full read gives there,
// in the same order, and the count is the full read's length; the orders are those of the department
// cache's copy of its users.
#include "attendance/db/AttDbFixture.h"
#include "attendance/db/AttLists.h"
#include "attendance/db/AttReport.h"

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
