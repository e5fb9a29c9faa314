/*
 * Exercises the table operations of CDataBaseOperation on a database of its own, which the fixture
 * opens in a temporary folder before a test and closes afterwards. Records go in through the
 * public calls or, where a state cannot be reached that way, by SQL on a second connection. They
 * are checked by reading them back through db or by RawValue on the table's file. A result of 1
 * means the call worked, even when a look-up or log-on found no match; 2 is the other answer
 * expected here, for instance for an empty list. Steps inside a test build on the rows and ids
 * left by earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "StoreFixture.h"
#include "platform/text/Text.h"
#include "store/Password.h"

namespace {

using Tables = StoreFixture;
using T = CDataBaseOperation;

_stDeviceInfo Device(int id, const char* name, int access = 0)
{
    _stDeviceInfo d {};
    CopyToField(d.szDeviceName, sizeof(d.szDeviceName), name);
    CopyToField(d.szIPAddr, sizeof(d.szIPAddr), "127.0.0." + std::to_string(id));
    d.dwPort = 9876;
    CopyToField(d.szUserName, sizeof(d.szUserName), "admin");
    CopyToField(d.szPassword, sizeof(d.szPassword), "pw'1");
    d.dwDeviceID = id;
    d.nType = 3;
    d.nDatabaseType = 1;
    d.nAccessType = access;
    return d;
}

// Carries the password as typed; hashing is left to the store call that receives the record. An
// empty password is meaningful too: UpdateAccountInfo takes it as "keep the stored one".
_stAccountInfo Account(const char* account, const char* name, const char* password, int role = 1)
{
    _stAccountInfo a {};
    CopyToField(a.szAccount, sizeof(a.szAccount), account);
    CopyToField(a.szName, sizeof(a.szName), name);
    CopyToField(a.szPassword, sizeof(a.szPassword), password);
    CopyToField(a.szPhone, sizeof(a.szPhone), "555");
    a.dwRoleType = role;
    return a;
}

}  // namespace

// Runs one script over four tables whose records have different types. The lambdas reduce each
// record to a single int, so the loop can save and read numbers without knowing the struct behind
// them.
TEST_F(Tables, SingleRowTablesInsertOnceThenUpdateRowOne)
{
    struct Case {
        T::Table table;
        int emptyResult;                    // what the query answers on an empty table
        std::function<int(int)> save;       // saves a record built from a number
        std::function<int(int&)> query;     // reads it back into that number (untouched when absent)
    } cases[] = {
        {T::TB_SYSPARAM, 2, [&](int v) { _stSysParam p {v, 0, 1, 0}; return db.SaveSysParam(p); },
         [&](int& v) { _stSysParam p {v, 0, 0, 0}; int r = db.QuerySysParam(p); v = p.dwLanguage; return r; }},
        {T::TB_CENTERLINK, 1, [&](int v) { _stCenterLink l {"127.0.0.1", v}; return db.SaveCenterLink(l); },
         [&](int& v) { _stCenterLink l {"", v}; int r = db.QueryCenterLink(l); v = l.dwPort; return r; }},
        {T::TB_FPSTAINFO, 1,
         [&](int v) { _stFPStaInfo i {1, 2, 3, 4, 5, static_cast<uint32_t>(v)}; return db.SaveFPStaInfo(i, {2024, 3, 5, 2, 0, 0, 0}); },
         [&](int& v) { _stFPStaInfo i {}; i.dwVLP = v; int r = db.QueryFPStaInfo(i); v = static_cast<int>(i.dwVLP); return r; }},
        {T::TB_FPUPDATE, 2, [&](int v) { _stFPUpdate u {1, 0, 1, 0, 1, v}; return db.SaveFPUpdate(u); },
         [&](int& v) { _stFPUpdate u {}; u.dwGPStaRulePesl = v; int r = db.QueryFPUpdate(u); v = u.dwGPStaRulePesl; return r; }},
    };
    for (auto& c : cases) {
        const std::string name = T::TableName(c.table);
        // 77 differs from the saved values 5, 6 and 7. The query lambdas put it into the record
        // before the call and copy the field back afterwards, so a query that wrote to the record
        // on an empty table would show up.
        int v = 77;
        EXPECT_EQ(c.query(v), c.emptyResult) << name;
        EXPECT_EQ(v, 77) << name;  // untouched
        ASSERT_EQ(c.save(5), 1) << name;
        // The first save has to insert the row; this one and the next have to find it and update
        // it.
        ASSERT_EQ(c.save(6), 1) << name;
        ASSERT_EQ(c.save(7), 1) << name;
        EXPECT_EQ(c.query(v), 1) << name;
        EXPECT_EQ(v, 7) << name;
        // group_concat joins the ids of all rows, so "1" proves a single row with id 1. Had each
        // save inserted a row, the answer would be "1,2,3".
        EXPECT_EQ(RawValue(c.table, "SELECT group_concat(dwID) FROM " + name), "1") << name;
    }
    // The day comes from the date passed along with the TB_FPSTAINFO saves in the loop above, so
    // this check depends on that case having run.
    std::string day = "unchanged";
    EXPECT_EQ(db.QueryFPStaUpdateTime(day), 1);
    EXPECT_EQ(day, "2024-03-05");
}

// Inserts five pairs, then removes class 2 as a whole (20 and 21) and the single pair 1/10, which
// leaves 3/30 and 1/4000000000 in the order they were added. The last id is above 2147483647, so
// it would come back changed if it passed through a signed 32-bit value.
TEST_F(Tables, HomePageIds)
{
    for (auto [type, id] : {std::pair{1, 10u}, {2, 20u}, {2, 21u}, {3, 30u}, {1, 4000000000u}}) ASSERT_EQ(db.InsertFPVtInfo(type, id), 1);
    EXPECT_EQ(db.DeleteFPVtInfoByType(2), 1);
    EXPECT_EQ(db.DeleteFPVtInfo(1, 10), 1);
    std::vector<std::pair<int, unsigned>> rows;
    EXPECT_EQ(db.LoadFPVtInfo([&](int t, unsigned u) { rows.push_back({t, u}); }), 1);
    EXPECT_EQ(rows, (std::vector<std::pair<int, unsigned>>{{3, 30u}, {1, 4000000000u}}));
    // A lookup finds an id in its own class only.
    for (auto [type, id, held] : {std::tuple{1, 4000000000u, true}, {3, 30u, true}, {1, 10u, false}, {2, 20u, false},
                                  {3, 4000000000u, false}}) {
        // Starts as the opposite of the expected answer, so a look-up that left the flag alone
        // would fail in both directions. The call itself returns 1 for an absent id as well; the
        // flag alone tells the two apart.
        bool counted = !held;
        EXPECT_EQ(db.QueryFPVtInfo(type, id, counted), 1);
        EXPECT_EQ(counted, held) << type << " " << id;
    }
}

TEST_F(Tables, TerminalsKeepTheirAccessType)
{
    _stDeviceInfo d = Device(7, "gate");
    ASSERT_EQ(db.SaveDeviceInfo(d), 1);
    // Changes the stored row; the local d keeps access type 0. The type is set through this call
    // because a later SaveDeviceInfo for a known terminal does not overwrite it.
    ASSERT_EQ(db.UpdateDeviceAccessType({d}, 2), 1);
    // Reported again by the terminal with access type 0: the stored 2 stays and comes back in the entry.
    _stDeviceInfo again = Device(7, "gate renamed", 0);
    ASSERT_EQ(db.SaveDeviceInfo(again), 1);
    // SaveDeviceInfo writes into the entry it is given: the 0 passed in has become the stored 2,
    // while the new name was saved.
    EXPECT_EQ(again.nAccessType, 2);
    // A terminal without a row is stored with the access type it brings, here 1. Its name looks
    // like the border between two quoted SQL values and would split into two if it were pasted
    // into a statement.
    _stDeviceInfo other = Device(8, "a','b", 1);
    ASSERT_EQ(db.SaveDeviceInfo(other), 1);

    std::vector<_stDeviceInfo> list;
    ASSERT_EQ(db.QueryDeviceInfos(list), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].szDeviceName, "gate renamed");
    EXPECT_EQ(list[0].nAccessType, 2);
    EXPECT_STREQ(list[0].szPassword, "pw'1");  // kept: the platform logs on with it
    EXPECT_EQ(list[0].dwPort, 9876u);
    EXPECT_EQ(list[0].nType, 3);
    EXPECT_EQ(list[0].nDatabaseType, 1);
    EXPECT_EQ(list[0].hHandle, nullptr);
    EXPECT_STREQ(list[1].szDeviceName, "a','b");
    EXPECT_EQ(list[1].nAccessType, 1);
    EXPECT_EQ(db.UpdateDeviceAccessType({}, 1), 2);  // at least one terminal
}

TEST_F(Tables, SynchronisationWatermarks)
{
    std::vector<_stDeviceInfo> devices = {Device(7, "a"), Device(9, "b")};
    // Loading also creates the missing rows: the table starts empty, yet both terminals get the
    // starting time 2000-01-01 and the count at the end of the test finds two rows.
    ASSERT_EQ(db.LoadSynchronousTimes(devices), 1);
    EXPECT_STREQ(devices[0].szBeginTime, "2000-01-01 00:00:00");
    EXPECT_STREQ(devices[1].szBeginTime, "2000-01-01 00:00:00");
    // 2024, 3, 5 give the date and 10, 30, 15 the time; the 6 between them does not appear in the
    // stored text.
    ASSERT_EQ(db.UpdateSynchronousBeginTime({2024, 3, 5, 6, 10, 30, 15}, 7), 1);
    EXPECT_EQ(db.UpdateSynchronousBeginTime({2024, 3, 5, 6, 10, 30, 15}, 99), 1);  // no row: nothing changes
    ASSERT_EQ(db.LoadSynchronousTimes(devices), 1);
    EXPECT_STREQ(devices[0].szBeginTime, "2024-03-05 10:30:15");
    EXPECT_STREQ(devices[1].szBeginTime, "2000-01-01 00:00:00");
    // Two rows after two loads show that the second load reused what the first had created;
    // inserting again would give 4. The dwbOnline values add up to 2.
    EXPECT_EQ(RawValue(T::TB_SYNCHRONOUS, "SELECT count(*) || '/' || sum(dwbOnline) FROM SynchronousTable"), "2/2");
}

TEST_F(Tables, FailedOperationsToRetry)
{
    {
        // Failed operations are written by SQL so that their error codes can be chosen freely. The
        // block closes this second connection before db reads the table.
        auto raw = Raw(T::TB_OPERATIONERRORINFO);
        ASSERT_TRUE(raw->Exec("INSERT INTO OperationErrorInfoTable(dwOperationType, dwDeviceID, dwCustomerID, dwErrorRet) "
                              "VALUES(1, 7, 100, 500), (2, 7, 101, 12), (3, 8, 102, 2)"));
    }
    std::vector<unsigned> ids;
    // Appends to ids, so the list has to be cleared before the next pass or the old customers
    // would still be in it.
    auto collect = [&](const _stOperationErrorInfo& r) { ids.push_back(r.dwCustomerID); };
    ASSERT_EQ(db.RetryOperationErrors(collect), 1);
    EXPECT_EQ(ids, (std::vector<unsigned>{100, 102}));  // "Person Max" is not retried
    // The arguments are operation type, terminal, new result and customer. Result 1 takes customer
    // 100 off the retry list, and result 9 below does the same for customer 102, so the second
    // pass reports nobody.
    ASSERT_EQ(db.UpdateOperationErrorInfo(1, 7, 1, 100), 1);  // done: row retired
    ASSERT_EQ(db.UpdateOperationErrorInfo(3, 8, 9, 102), 1);  // now refused for good
    ids.clear();
    ASSERT_EQ(db.RetryOperationErrors(collect), 1);
    EXPECT_TRUE(ids.empty());
}

TEST_F(Tables, Departments)
{
    // "Sales" and "sales" become two departments with ids 1 and 2, and the look-up below must
    // return 2, so names are compared with letter case.
    for (const char* n : {"Sales", "sales", "R&D"}) ASSERT_EQ(db.InsertGroupItem(n), 1);
    _stGroupItem g {};
    ASSERT_EQ(db.QueryGroupItemByName("sales", g), 1);
    EXPECT_EQ(g.dwID, 2u);
    EXPECT_EQ(db.QueryGroupItemByName("Sale", g), 2);
    // g still holds the "sales" row, as the failed look-up for "Sale" must leave it alone. The
    // count of 12 is therefore expected on all[0], the first row left once id 1 is deleted.
    g.dwCount = 12;
    ASSERT_EQ(db.UpdateGroupItemCount(g), 1);
    ASSERT_EQ(db.DeleteGroupItem(1), 1);
    EXPECT_EQ(db.QueryGroupItemByName("Sales", g), 2);
    ASSERT_EQ(db.InsertGroupItem("Sales"), 1);  // a new row, a new id
    std::vector<_stGroupItem> all;
    ASSERT_EQ(db.QueryGroupItems(all), 1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].dwCount, 12u);
    EXPECT_STREQ(all[2].szGroupInfo, "Sales");
    EXPECT_EQ(all[2].dwID, 4u);

    // A new id lies above every id the table gave and above the one it is told another database
    // holds; a row taken back leaves its id unused.
    unsigned id = 0;
    // The new id is one above the larger of the last id given and the number passed in. The table
    // has reached 4: above 2 gives 5, above 9 gives 10, and above 0 gives 11, although row 10 has
    // been removed by then.
    const struct {
        unsigned above, id;
    } adds[] = {{2, 5}, {9, 10}, {0, 11}};
    for (const auto& a : adds) {
        ASSERT_EQ(db.InsertGroupItem("Next", a.above, id), 1);
        EXPECT_EQ(id, a.id);
        ASSERT_EQ(db.RemoveGroupItem(id), 1);
    }
    EXPECT_EQ(db.QueryGroupItemByName("Next", g), 2);
    // 0x7FFFFFFF is the largest signed 32-bit number, so there is no id above it to hand out; the
    // call has to refuse instead of wrapping round.
    EXPECT_EQ(db.InsertGroupItem("Last", 0x7FFFFFFF, id), 2);  // no id left
}

TEST_F(Tables, AccountPasswordsAreHashedAndChecked)
{
    ASSERT_EQ(db.InsertAccountInfo(Account("op", "Operator", "s3cret")), 1);
    const std::string stored = RawValue(T::TB_ACCOUNTINFO, "SELECT szPassword FROM AccountInfoTable");
    EXPECT_TRUE(store::IsPasswordHash(stored));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_TRUE(store::VerifyPassword("s3cret", stored));
    // Hashing the same text twice gives different strings, so a password cannot be checked by
    // hashing it again and comparing; VerifyPassword needs the stored string.
    EXPECT_NE(store::HashPassword("s3cret"), stored);  // salted

    struct Case {
        const char* account;
        const char* password;
        int match;
    } cases[] = {{"op", "s3cret", 1}, {"op", "s3cre", 0}, {"op", "", 0}, {"OP", "s3cret", 0}, {"nobody", "s3cret", 0},
                 {"op' OR '1'='1", "x", 0}};
    for (const auto& c : cases) {
        // Neither 0 nor 1, so the call has to set it. A wrong password or an unknown account is an
        // answer, not a failure: the result stays 1 and match is 0.
        int match = -1;
        EXPECT_EQ(db.CheckAccountLogon(Account(c.account, "", c.password), match), 1);
        EXPECT_EQ(match, c.match) << c.account << " / " << c.password;
    }

    // An update with an empty password keeps the stored one; a new one replaces it.
    ASSERT_EQ(db.UpdateAccountInfo(Account("op", "New name", "")), 1);
    int match = 0;
    db.CheckAccountLogon(Account("op", "", "s3cret"), match);
    EXPECT_EQ(match, 1);
    ASSERT_EQ(db.UpdateAccountInfo(Account("op", "New name", "other")), 1);
    db.CheckAccountLogon(Account("op", "", "s3cret"), match);
    EXPECT_EQ(match, 0);
    db.CheckAccountLogon(Account("op", "", "other"), match);
    EXPECT_EQ(match, 1);
}

TEST_F(Tables, PlainPasswordOfAnOlderStoreIsRehashedOnFirstLogon)
{
    {
        // InsertAccountInfo would hash the password, so a row with a plain one can be made by SQL
        // alone.
        auto raw = Raw(T::TB_ACCOUNTINFO);
        ASSERT_TRUE(raw->Exec("INSERT INTO AccountInfoTable(szAccount, szName, szPassword, szPhone) "
                              "VALUES('old', 'Old', 'plain1', '')"));
    }
    int match = -1;
    ASSERT_EQ(db.CheckAccountLogon(Account("old", "", "wrong"), match), 1);
    EXPECT_EQ(match, 0);
    // A refused log-on must leave the plain text as it is; rehashing with the wrong entry would
    // lock the account's owner out.
    EXPECT_EQ(RawValue(T::TB_ACCOUNTINFO, "SELECT szPassword FROM AccountInfoTable"), "plain1");
    ASSERT_EQ(db.CheckAccountLogon(Account("old", "", "plain1"), match), 1);
    EXPECT_EQ(match, 1);
    const std::string stored = RawValue(T::TB_ACCOUNTINFO, "SELECT szPassword FROM AccountInfoTable");
    EXPECT_TRUE(store::IsPasswordHash(stored));
    // The second log-on runs against the hash written by the first, which shows that the replaced
    // value still belongs to the same password.
    ASSERT_EQ(db.CheckAccountLogon(Account("old", "", "plain1"), match), 1);
    EXPECT_EQ(match, 1);
}

TEST_F(Tables, AccountSearchAndPaging)
{
    // One name holds a percent sign and one an underscore. A keyword used as a raw LIKE pattern
    // would match all five names for either sign, whereas the expected count is 1.
    const char* names[][2] = {{"ann", "Ann Lee"}, {"bob", "Bob 100%"}, {"cat", "Cat_Woman"}, {"dan", "Dan"}, {"eve", "Eve Lee"}};
    for (auto& n : names) ASSERT_EQ(db.InsertAccountInfo(Account(n[0], n[1], "")), 1);
    EXPECT_EQ(db.IsAccountExist("bob"), 1);
    EXPECT_EQ(db.IsAccountExist("bo"), 0);
    struct Case {
        int kind;
        const char* keyword;
        unsigned count;
    } cases[] = {{0, "", 5}, {1, "", 5}, {1, "lee", 2}, {1, "%", 1}, {1, "_", 1}, {2, "a", 3}, {2, "'", 0}, {9, "", 0}};
    for (const auto& c : cases) {
        // 99 makes sure that a count of zero is really written. Kind 1 looks in names regardless
        // of case ("lee" finds two), kind 2 in account names ("a" finds ann, cat and dan), and the
        // unknown kind 9 counts nothing.
        unsigned count = 99;
        EXPECT_EQ(db.QueryAccountInfoCount(c.keyword, c.kind, count), 1);
        EXPECT_EQ(count, c.count) << c.kind << " " << c.keyword;
    }
    std::vector<std::pair<unsigned, std::string>> page;
    // The slot counts from the start of the requested page, not of the whole result: skipping 2
    // and taking 2 delivers cat as slot 0 and dan as slot 1.
    auto sink = [&](unsigned slot, const _stAccountInfo& a) {
        page.push_back({slot, a.szAccount});
        EXPECT_STREQ(a.szPassword, "");  // the stored hash never leaves the store
    };
    ASSERT_EQ(db.QueryAccountInfos("", 0, 2, 2, sink), 1);
    EXPECT_EQ(page, (std::vector<std::pair<unsigned, std::string>>{{0, "cat"}, {1, "dan"}}));

    // Ids follow the order of insertion, so 2 and 4 are bob and dan. The rows stay in the table
    // and merely stop being live, which is why the SQL at the end still finds bob under his old
    // name.
    ASSERT_EQ(db.DeleteAccountInfos({2, 4}), 1);
    EXPECT_EQ(db.DeleteAccountInfos({}), 2);
    unsigned count = 0;
    db.QueryAccountInfoCount("", 0, count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(db.IsAccountExist("bob"), 0);
    // Updating an account that is no longer live changes nothing and reports success.
    EXPECT_EQ(db.UpdateAccountInfo(Account("bob", "Back", "")), 1);
    EXPECT_EQ(RawValue(T::TB_ACCOUNTINFO, "SELECT szName FROM AccountInfoTable WHERE szAccount = 'bob'"), "Bob 100%");
}

TEST_F(Tables, EveryTextOperationKeepsHostileTexts)
{
    // Quotes, LIKE wildcards, backslashes, statement ends and comment marks, each of which would
    // change a statement built by joining strings. The last text is a double-byte character whose
    // second byte, 0x5C, is also the code of the backslash.
    const std::string texts[] = {"O'Brien", "\"q\"", "100%", "a_b", "c:\\d", "x'); DROP TABLE T;--", "a;--b",
                                 ToUtf8(std::string("\x81\x5C", 2))};
    int n = 0;
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        ++n;
        _stCenterLink link {};
        CopyToField(link.szIPAddr, sizeof(link.szIPAddr), t, true);
        ASSERT_EQ(db.SaveCenterLink(link), 1);
        _stCenterLink back {};
        ASSERT_EQ(db.QueryCenterLink(back), 1);
        EXPECT_EQ(std::string(back.szIPAddr), t);

        // Using n as the id adds a new terminal per text, so the list must have n entries and
        // back() must be the one just saved.
        _stDeviceInfo d = Device(n, t.c_str());
        CopyToField(d.szUserName, sizeof(d.szUserName), t, true);
        CopyToField(d.szPassword, sizeof(d.szPassword), t, true);
        ASSERT_EQ(db.SaveDeviceInfo(d), 1);
        std::vector<_stDeviceInfo> devices;
        ASSERT_EQ(db.QueryDeviceInfos(devices), 1);
        ASSERT_EQ(devices.size(), size_t(n));
        EXPECT_EQ(std::string(devices.back().szDeviceName), t);
        EXPECT_EQ(std::string(devices.back().szUserName), t);
        EXPECT_EQ(std::string(devices.back().szPassword), t);

        ASSERT_EQ(db.InsertGroupItem(t.c_str()), 1);
        _stGroupItem g {};
        ASSERT_EQ(db.QueryGroupItemByName(t.c_str(), g), 1);
        EXPECT_EQ(std::string(g.szGroupInfo), t);

        // The number keeps the accounts apart and makes the search below exact: "100%3" has to
        // match one account, which it does only if the percent sign is taken literally.
        const std::string account = t + std::to_string(n);
        ASSERT_EQ(db.IsAccountExist(account.c_str()), 0);
        ASSERT_EQ(db.InsertAccountInfo(Account(account.c_str(), t.c_str(), t.c_str())), 1);
        EXPECT_EQ(db.IsAccountExist(account.c_str()), 1);
        // The added "!" shows that the new name was written, and the empty password must leave the
        // old one in force for the log-on that follows.
        ASSERT_EQ(db.UpdateAccountInfo(Account(account.c_str(), (t + "!").c_str(), "")), 1);
        int match = 0;
        ASSERT_EQ(db.CheckAccountLogon(Account(account.c_str(), "", t.c_str()), match), 1);
        EXPECT_EQ(match, 1);
        unsigned count = 0;
        ASSERT_EQ(db.QueryAccountInfoCount(account.c_str(), 2, count), 1);
        EXPECT_EQ(count, 1u);
        std::string name;
        ASSERT_EQ(db.QueryAccountInfos(account.c_str(), 2, 0, 16, [&](unsigned, const _stAccountInfo& a) { name = a.szName; }), 1);
        EXPECT_EQ(name, t + "!");

        _stLogItem item {};
        CopyToField(item.szInfo, sizeof(item.szInfo), t, true);
        ASSERT_EQ(db.InsertLogItem(item, n, 0), 1);
        EXPECT_EQ(RawValue(T::TB_LOGITEM, "SELECT szInfo FROM LogItemTable ORDER BY dwID DESC LIMIT 1"), t);
    }
    // Every table is still there.
    for (int t = 0; t < T::TB_COUNT; ++t) {
        // Relies on the Table values running from 0 to TB_COUNT - 1 without a gap. The look-up
        // goes to each table's own file, since the tables do not have to share one.
        auto table = static_cast<T::Table>(t);
        EXPECT_EQ(RawValue(table, std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                                      T::TableName(table) + "'"),
                  "1");
    }
}
