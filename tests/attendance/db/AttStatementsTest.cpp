// Statement behaviour that callers rely on: cascades, guarded deletes, overlap refusals, ranges,
// literal texts and the atomic replenishment.
#include <atomic>
#include <chrono>
#include <thread>

#include "attendance/db/AttDate.h"
#include "attendance/db/AttDbFixture.h"

namespace {
// Runs a query and returns copies of the rows its callback received. The result code is checked
// with EXPECT, so after a failure the caller still gets the rows delivered until then. Row has to
// be named at the call, because it cannot be deduced from a lambda.
template <class Row>
std::vector<Row> Collect(const std::function<int(const AttRowCallback<Row>&)>& query, int expectRc = 0)
{
    std::vector<Row> rows;
    EXPECT_EQ(query([&rows](const Row& r) { rows.push_back(r); }), expectRc);
    return rows;
}
}  // namespace

// Gives one user a row in each table that refers to users, deletes the user, and then counts what
// is left. A new table that refers to users needs a row and a check here too.
TEST_F(AttDbTest, DeletingAUserLeavesNoTraceOutsideTheReports)
{
    AddDept("1", "研发部");
    _stAttUser u = AddUser("7", "张三", "1");
    _stAttUser other = AddUser("8", "李四", "1");
    _stAttPunch p = AddPunch("7", "2024-03-04 08:55:00");
    AddPunch("8", "2024-03-04 08:56:00");
    _stAttCheckExact ce;
    ce.LOGTIME = "2024-03-05 10:00:00";
    ce.YUANYING = ToAnsi("忘记打卡");
    ce.CHECKEXACT_TYPE = 1;
    // InsertCheckExact stores this punch together with the replenishment, so user 7 owns two
    // punches before the deletion: one from AddPunch and this one.
    _stAttPunch hand{0, "7", "2024-03-04 18:00:00"};
    ASSERT_EQ(db->InsertCheckExact(ce, hand), 0);
    ASSERT_EQ(db->InsertUserOfRun({u.UID, "", "2019-01-02", "2099-12-30"}), 0);
    ASSERT_EQ(db->SetUserTempScheduleDay({u.UID, "2024-03-06", ""}), 0);
    _stAttUserSpeday leave{"", u.UID, "2024-03-07 09:00:00", "2024-03-07 18:00:00", "2", "x"};
    ASSERT_EQ(db->InsertUserSpeday(leave), 0);
    _stAttUserOvertime ot;
    ot.USERUID = u.UID;
    ot.STARTTIME = "2024-03-08 18:00:00";
    ot.ENDTIME = "2024-03-08 20:00:00";
    ASSERT_EQ(db->InsertUserOvertime(ot), 0);

    ASSERT_EQ(db->DeleteUserInfo(u.UID.c_str()), 0);
    // ?1 stands for the user's UID and ?2 for the USERID. Both are needed because punches refer to
    // a user by USERID, while schedules, leave and overtime refer by UID.
    struct Check { const char* sql; } checks[] = {
        {"SELECT COUNT(*) FROM tb_USERINFO WHERE UID = ?1 OR USERID = ?2"},
        {"SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = ?2"},
        {"SELECT COUNT(*) FROM tb_CHECKEXACT"},
        {"SELECT COUNT(*) FROM tb_USER_OF_RUN WHERE USERUID = ?1"},
        {"SELECT COUNT(*) FROM tb_USER_TEMP_SCH WHERE USERUID = ?1"},
        {"SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE USERUID = ?1"},
        {"SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE USERUID = ?1"},
    };
    for (const auto& c : checks) {
        att::Stmt q(db->Connection(), c.sql);
        // SQLite returns the highest parameter number, not how many are used. A statement with
        // only ?2 therefore gives 2, and binding ?1 as well is allowed. The count on tb_CHECKEXACT
        // gives 0 and binds nothing.
        int params = sqlite3_bind_parameter_count(q.Handle());
        if (params >= 1) q.Bind(1, u.UID);
        if (params >= 2) q.Bind(2, u.USERID);
        ASSERT_EQ(att::Step(q), SQLITE_ROW) << c.sql;
        EXPECT_EQ(q.Int(0), 0) << c.sql;
    }
    // The other user is untouched.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '8'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USERINFO"), 1);

    // An unknown UID: -1 and no transaction left open.
    EXPECT_EQ(db->DeleteUserInfo("0123456789ABCDEF0123456789ABCDEF"), -1);
    // SQLite refuses BEGIN inside an open transaction, so this succeeds only if the failed
    // deletion ended its own.
    EXPECT_EQ(att::Exec(db->Connection(), "BEGIN; COMMIT;"), 0);
    (void)p;
    (void)other;
}

// Deleting a department removes its row and the punches and leave of its users, but keeps the
// users themselves. User 9 in the other department shows that the cascade stops at the
// department's edge.
TEST_F(AttDbTest, DeletingADepartmentKeepsItsUsersAndReturnsTheRealResult)
{
    _stAttDepartment d = AddDept("1", "研发部");
    AddDept("2", "销售部");
    _stAttUser u = AddUser("7", "张三", "1");
    AddUser("9", "王五", "2");
    AddPunch("7", "2024-03-04 08:55:00");
    AddPunch("9", "2024-03-04 08:55:00");
    _stAttUserSpeday leave{"", u.UID, "2024-03-07 09:00:00", "2024-03-07 18:00:00", "2", ""};
    ASSERT_EQ(db->InsertUserSpeday(leave), 0);

    ASSERT_EQ(db->DeleteDepartment(d), 0);
    EXPECT_EQ(Column("SELECT DEPTID FROM tb_DEPARTMENTS"), std::vector<std::string>{"2"});
    // Both users remain, although user 7 now names a department that no longer exists.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USERINFO"), 2);
    EXPECT_EQ(Column("SELECT USERID FROM tb_acc_monitor_log"), std::vector<std::string>{"9"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), 0);

    // A failure is reported, and nothing of the department is half deleted.
    _stAttDepartment sales;
    // Only one department is left, so the callback runs once and sales receives the stored row,
    // including its UID.
    ASSERT_EQ(db->ListDepartments(0, true, [&](const _stAttDepartment& r) { sales = r; }), 0);
    // The trigger makes SQLite refuse the delete on tb_DEPARTMENTS, which forces a failure within
    // the operation without touching the code under test.
    ASSERT_EQ(att::Exec(db->Connection(), "CREATE TRIGGER no_delete BEFORE DELETE ON tb_DEPARTMENTS "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
    EXPECT_NE(db->DeleteDepartment(sales), 0);
    // The punch of user 9 would be gone if the cascade had been committed apart from the refused
    // department row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 1);
}

// Names with quotes, LIKE wildcards and backslashes have to survive both storing and searching.
// Users 51 and 52 are decoys that match only if a wildcard is taken as one.
TEST_F(AttDbTest, TextsAreStoredWholeAndSearchedLiterally)
{
    std::string longName(300, 'a');
    struct Case { const char* nameUtf8; } cases[] = {{"O'Brien"}, {"100%_done"}, {"张'三"}, {"a\\b"}};
    AddDept("1", "R&D 'lab'");
    for (size_t i = 0; i < std::size(cases); ++i) AddUser(std::to_string(i + 1), cases[i].nameUtf8, "1");
    AddUser("50", std::string(1500, 'z'), "1");
    AddUser("51", "100 done", "1");
    AddUser("52", "100x_done", "1");

    // Searches by name in mode 2, with an empty department so that no department limits the
    // result. The text goes in and the names come out in the ANSI encoding, hence the conversion
    // on both sides.
    auto names = [&](int mode, const std::string& text) {
        std::vector<std::string> out;
        EXPECT_EQ(db->QueryUserInfos("", mode, ToAnsi(text).c_str(),
                                     [&](const _stAttUserView& v) { out.push_back(ToUtf8(v.NAME)); }),
                  0);
        return out;
    };
    EXPECT_EQ(names(2, "O'B"), std::vector<std::string>{"O'Brien"});
    // With % as a wildcard this would also return "100 done" and "100x_done".
    EXPECT_EQ(names(2, "100%"), std::vector<std::string>{"100%_done"});
    EXPECT_EQ(names(2, "100%_"), std::vector<std::string>{"100%_done"});
    // A backslash at the end of the text is the hard case: where it serves as the escape character
    // of a pattern, it would act on whatever is appended after it.
    EXPECT_EQ(names(2, "a\\"), std::vector<std::string>{"a\\b"});
    EXPECT_EQ(names(2, "张'"), std::vector<std::string>{"张'三"});
    EXPECT_EQ(names(2, std::string(1500, 'z')).size(), 1u);  // over 1024 characters, stored whole
    EXPECT_EQ(Column("SELECT DEPTNAME FROM tb_DEPARTMENTS"), std::vector<std::string>{"R&D 'lab'"});
}

// Mode 1 matches the start of USERID, so "12" finds 12, 120 and 123 but not 212. Mode 0 matches
// the start of the name's initials. Another mode, such as 9 here, ignores the text and returns
// everyone. The department filter takes a UID, not a DEPTID, and works together with the mode.
TEST_F(AttDbTest, UserQueryFiltersByDepartmentAndPrefix)
{
    _stAttDepartment a = AddDept("1", "A");
    AddDept("2", "B");
    AddUser("12", "张三", "1");
    AddUser("123", "赵四", "1");
    AddUser("120", "钱五", "2");
    AddUser("212", "周六", "1");
    struct Case { const char* dept; int mode; const char* text; std::vector<std::string> ids; } cases[] = {
        {"", 1, "12", {"12", "120", "123"}},
        {a.UID.c_str(), 1, "12", {"12", "123"}},
        {"", 0, "z", {"12", "123", "212"}},  // initials ZS, ZS, ZL (case ignored)
        {"", 0, "ZS", {"12", "123"}},
        {"", 9, "ignored", {"12", "123", "120", "212"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        ASSERT_EQ(db->QueryUserInfos(c.dept, c.mode, c.text, [&](const _stAttUserView& v) { ids.push_back(v.USERID); }), 0);
        // Both lists are sorted as text, because this test checks which users are found and not
        // their order.
        std::sort(ids.begin(), ids.end());
        auto expected = c.ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected) << c.mode << " " << c.text;
    }
}

TEST_F(AttDbTest, PunchNumbersAndTheClearance)
{
    AddUser("9", "甲", "1");
    EXPECT_EQ(AddPunch("9", "2024-03-04 08:00:00").id, 1);
    _stAttPunch second = AddPunch("9", "2024-03-04 09:00:00");
    EXPECT_EQ(second.id, 2);
    // Deletes the punch with the highest number. Taking the highest remaining id plus one would
    // hand out 2 again, and a reference to the deleted punch would then point to a different one.
    ASSERT_EQ(att::Exec(db->Connection(), "DELETE FROM tb_acc_monitor_log WHERE id = 2"), 0);
    EXPECT_EQ(AddPunch("9", "2024-03-04 10:00:00").id, 3);  // never reused
    // Clearing the records keeps the users but restarts the numbering, which is why the next punch
    // gets 1 and not 4.
    ASSERT_EQ(db->ClearAttendanceRecords(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USERINFO"), 1);
    EXPECT_EQ(AddPunch("9", "2024-03-04 11:00:00").id, 1);
    // The wider clearance removes the users as well as their punches.
    ASSERT_EQ(db->ClearAttendanceRecordsAndUsers(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USERINFO"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 0);
}

// The highest user number is a user's or a punch's, compared as numbers ("10" above "9"); a number
// that is no number counts as none.
TEST_F(AttDbTest, TheHighestUserNumberIsAUsersOrAPunchsByValue)
{
    // Starts at a value the call cannot leave standing, so the 0 below proves that an empty
    // database writes the result.
    int64_t highest = -1;
    ASSERT_EQ(db->HighestUserNumber(highest), 0);
    EXPECT_EQ(highest, 0);
    AddUser("2", "甲", "1");
    AddUser("x", "乙", "1");
    // As text "9" would be the highest of these; by value it is 10. None of these punch numbers
    // belongs to a user, and they count all the same.
    for (const char* user : {"9", "10", "9", "3"}) AddPunch(user, "2024-03-04 08:00:00");
    ASSERT_EQ(db->HighestUserNumber(highest), 0);
    EXPECT_EQ(highest, 10);
    // Now a user's number exceeds the highest punch number, so both sources have to be compared.
    AddUser("12", "丙", "1");
    ASSERT_EQ(db->HighestUserNumber(highest), 0);
    EXPECT_EQ(highest, 12);
}

// A person's user follows her row, found by her number's value: added with her department's default
// schedule when no user has the number, else every user of it (one as a rule; an older program's
// file may hold two, or "007" for 7) takes her name and department and comes back from leave, and
// none is added beside them. A row that says what the user holds changes nothing.
TEST_F(AttDbTest, AUserFollowsHerRowByHerNumbersValueAndIsNeverAddedBesideOne)
{
    using Step = CVXAttendanceDB::MendStep;
    _stAttDepartment sales = AddDept("1", "Sales");
    // Only this department has a default schedule. It is set through an update, and the first case
    // below expects to find it on the added user.
    sales.DefaultSchUID = "sch-sales";
    ASSERT_EQ(db->UpdateDepartment(sales), 0);
    AddDept("2", "Ops");
    // Each case lists the users before the call, the outcome, and the users after it. In the
    // changed cases the last field stays empty: a user who moves into the department does not
    // receive its default schedule, only an added one does.
    struct Case {
        std::vector<std::vector<std::string>> before;  // USERID, NAME, DEFAULTDEPTID, ISLEAVE
        Step::Outcome outcome;
        std::vector<std::string> after;  // USERID|NAME|DEFAULTDEPTID|ISLEAVE|schedule, by USERID
    } cases[] = {
        {{}, Step::Added, {"7|Ann|1|0|sch-sales"}},
        {{{"7", "Ann", "2", "1"}}, Step::Changed, {"7|Ann|1|0|"}},
        {{{"007", "Ann", "2", "0"}}, Step::Changed, {"007|Ann|1|0|"}},
        {{{"7", "A", "2", "0"}, {"7", "Ann", "1", "0"}}, Step::Changed, {"7|Ann|1|0|", "7|Ann|1|0|"}},
        {{{"7", "Ann", "1", "0"}}, Step::Unchanged, {"7|Ann|1|0|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.size() ? c.before[0][0] + "|" + c.before[0][1] + "|" + c.before[0][2] : "none");
        // Each case has to start without users and without schedule rows left by the one before.
        ASSERT_EQ(att::Exec(db->Connection(), "DELETE FROM tb_USER_OF_RUN; DELETE FROM tb_USERINFO"), 0);
        for (const auto& u : c.before) AddUser(u[0], u[1], u[2], std::stoi(u[3]));
        // No case expects Deleted, so an outcome that FollowUser failed to write would not pass
        // unnoticed.
        Step::Outcome outcome = Step::Deleted;
        ASSERT_EQ(db->FollowUser("7", ToAnsi("Ann"), "1", outcome), 0);
        EXPECT_EQ(outcome, c.outcome);
        // The left join keeps users without a schedule row, and IFNULL is needed because joining
        // text with NULL gives NULL for the whole line. NAME in the ordering settles cases where
        // two users share a number.
        EXPECT_EQ(Column("SELECT u.USERID || '|' || u.NAME || '|' || u.DEFAULTDEPTID || '|' || u.ISLEAVE || '|' || "
                         "IFNULL(r.NUM_OF_RUN_UID, '') FROM tb_USERINFO u LEFT JOIN tb_USER_OF_RUN r ON r.USERUID = u.UID "
                         "ORDER BY u.USERID, u.NAME"),
                  c.after);
    }
}

// A replenishment and its punch form one unit: stored together, refused together and deleted
// together.
TEST_F(AttDbTest, AHandAddedPunchIsStoredWithItsReplenishmentOrNotAtAll)
{
    AddDept("1", "D");
    _stAttUser nine = AddUser("9", "甲", "1");
    _stAttUser ten = AddUser("10", "乙", "1");
    _stAttCheckExact ce{0, "2024-03-05 10:00:00", ToAnsi("忘记打卡 'x'"), 1};
    _stAttPunch p{0, "9", "2024-03-04 09:00:00"};
    ASSERT_EQ(db->InsertCheckExact(ce, p), 0);
    // The insert writes the punch's new number into both structures, replacing the 0 they were
    // given. That number is the link between the two rows, and DeleteCheckExact takes it further
    // down.
    EXPECT_EQ(ce.acc_log_id, p.id);
    _stAttCheckExact ce10{0, "2024-03-05 10:00:00", "", 1};
    _stAttPunch p10{0, "10", "2024-03-04 09:30:00"};
    ASSERT_EQ(db->InsertCheckExact(ce10, p10), 0);

    // The range applies to the time of the punch. LOGTIME is 2024-03-05 in both rows, outside the
    // range, and yet both are found.
    auto rows = Collect<_stAttCheckExactView>([&](const auto& cb) {
        return db->QueryCheckExacts({nine.UID, ten.UID}, "2024-03-04 00:00:00", "2024-03-04 23:59:59", cb);
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].USERID, "10");  // text order
    EXPECT_EQ(ToUtf8(rows[1].YUANYING), "忘记打卡 'x'");
    EXPECT_EQ(ToUtf8(rows[1].typeName), "忘记打卡");
    // An empty list of persons means nobody, not everybody, so a caller with nothing selected gets
    // no rows.
    EXPECT_TRUE(Collect<_stAttCheckExactView>([&](const auto& cb) {
                    return db->QueryCheckExacts({}, "2024-03-04 00:00:00", "2024-03-04 23:59:59", cb);
                }).empty());

    // The replenishment row fails: the punch is not kept either, and the failure is reported.
    ASSERT_EQ(att::Exec(db->Connection(), "CREATE TRIGGER no_exact BEFORE INSERT ON tb_CHECKEXACT "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
    // Taken after the trigger is in place and before the attempt, so the comparison below shows
    // whether the punch was withdrawn along with the refused row.
    int punchesBefore = Count("SELECT COUNT(*) FROM tb_acc_monitor_log");
    _stAttPunch p2{0, "9", "2024-03-06 09:00:00"};
    EXPECT_NE(db->InsertCheckExact(ce, p2), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), punchesBefore);

    // Deleting a replenishment removes its punch too.
    ASSERT_EQ(db->DeleteCheckExact(p.id), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE id = " + std::to_string(p.id)), 0);
    // The one left is the replenishment of user 10; the deletion must not reach beyond its own
    // number.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT"), 1);
}

// In mode 0 the list holds department UIDs, in mode 1 user UIDs. An empty list or another mode
// gives no rows while the call still returns 0. This differs from QueryUserInfos, where another
// mode returns everyone.
TEST_F(AttDbTest, ReportPunchListByDepartmentOrPerson)
{
    _stAttDepartment d = AddDept("1", "D");
    AddDept("2", "E");
    _stAttUser a = AddUser("2", "甲", "1");
    AddUser("10", "乙", "1");
    AddUser("3", "丙", "2");
    AddPunch("2", "2024-03-04 08:00:00");
    AddPunch("10", "2024-03-04 07:00:00");
    AddPunch("2", "2024-03-05 00:00:00");  // outside
    AddPunch("3", "2024-03-04 08:00:00");
    struct Case { int mode; std::vector<std::string> uids; std::vector<std::string> got; } cases[] = {
        {0, {d.UID}, {"10 2024-03-04 07:00:00", "2 2024-03-04 08:00:00"}},
        {1, {a.UID}, {"2 2024-03-04 08:00:00"}},
        {1, {}, {}},
        {2, {a.UID}, {}},
    };
    for (const auto& c : cases) {
        // Both dates are the same day and the end date covers it entirely, so 07:00 and 08:00 are
        // found, while midnight of the following day is not.
        _stAttReportQuery query{"2024-03-04", "2024-03-04", c.mode, c.uids};
        std::vector<std::string> got;
        EXPECT_EQ(db->QueryAccMonitorLogs(query, [&](const _stAttMonitorLogView& v) { got.push_back(v.USERID + " " + v.TIME); }), 0);
        EXPECT_EQ(got, c.got) << c.mode;
    }
}

// Covers how holiday dates are stored and read back, the order of the period list, and the refusal
// to delete a period that is still in use.
TEST_F(AttDbTest, HolidaysAndPeriods)
{
    AddUsersOfUids({"U1"});
    _stAttSchClass day = AddPeriod("白班");
    // Dates without a time are stored with 00:00:00 appended, and ListHolidays gives them back as
    // plain dates. A query that compares the column directly has to use the long form.
    _stAttHoliday h{"", ToAnsi("国庆"), "2020-10-01", "2020-10-07", day.UID};
    ASSERT_EQ(db->InsertHoliday(h), 0);
    EXPECT_EQ(Column("SELECT STARTTIME || '/' || ENDTIME FROM tb_HOLIDAYS"),
              std::vector<std::string>{"2020-10-01 00:00:00/2020-10-07 00:00:00"});
    auto holidays = Collect<_stAttHoliday>([&](const auto& cb) { return db->ListHolidays(3, true, cb); });
    ASSERT_EQ(holidays.size(), 1u);
    EXPECT_EQ(holidays[0].STARTTIME, "2020-10-01");
    EXPECT_EQ(holidays[0].ENDTIME, "2020-10-07");
    EXPECT_EQ(ToUtf8(holidays[0].HOLIDAYNAME), "国庆");

    _stAttSchClass got;
    ASSERT_EQ(db->GetSchClass(day.UID.c_str(), got), 0);
    EXPECT_EQ(ToUtf8(got.SCHNAME), "白班");
    EXPECT_EQ(got.COLOR, 0xFF8000u);
    EXPECT_EQ(got.WORKMINS, 480);
    // An unknown UID is not an error. The call returns 0 and empties the structure, which still
    // held the previous period, so a caller must look at UID to tell whether anything was found.
    ASSERT_EQ(db->GetSchClass("NOPE", got), 0);
    EXPECT_EQ(got.UID, "");

    AddPeriod("a");
    AddPeriod("c");
    auto names = [&](int col, bool asc) {
        std::vector<std::string> out;
        EXPECT_EQ(db->ListSchClasses(col, asc, [&](const _stAttSchClass& s) { out.push_back(ToUtf8(s.SCHNAME)); }), 0);
        return out;
    };
    // Column 0 keeps the order of insertion.
    EXPECT_EQ(names(0, true), (std::vector<std::string>{"白班", "a", "c"}));
    // Here the order follows the name downwards: the bytes of 白班 lie above the ASCII letters, so
    // it comes before c and a.
    EXPECT_EQ(names(2, false), (std::vector<std::string>{"白班", "c", "a"}));

    // A period used by three temporary rows and the holiday is kept.
    for (const char* date : {"2024-03-01", "2024-03-02", "2024-03-03"})
        ASSERT_EQ(db->SetUserTempScheduleDay({"U1", date, day.UID}), 0);
    // The negative result carries the number of uses: three temporary days plus one holiday give
    // -4, and nothing is deleted.
    EXPECT_EQ(db->DeleteSchClass(day.UID.c_str()), -4);
    EXPECT_EQ(names(0, true).size(), 3u);
    // Both ends of the range are included, so all three days go and only the holiday still uses
    // the period.
    ASSERT_EQ(db->DeleteUserTempSchedules("U1", "2024-03-01", "2024-03-03"), 0);
    EXPECT_EQ(db->DeleteSchClass(day.UID.c_str()), -1);
    ASSERT_EQ(db->DeleteHoliday(h.UID.c_str()), 0);
    // With the last use gone, the same call returns 0 and deletes the period.
    EXPECT_EQ(db->DeleteSchClass(day.UID.c_str()), 0);
    EXPECT_EQ(names(0, true).size(), 2u);
}

// Follows a schedule from its periods to the persons assigned to it, then the temporary days that
// are set beside it, and last the bulk insert.
TEST_F(AttDbTest, SchedulesAndTemporaryDays)
{
    AddUsersOfUids({"X", "P", "BAD"});
    _stAttSchClass early = AddPeriod("早", "08:00:00", "12:00:00");
    _stAttSchClass late = AddPeriod("晚", "13:00:00", "17:00:00");
    _stAttNumRun run{"", ToAnsi("周班"), "2024-01-01", "2024-12-31", 1, 1};
    ASSERT_EQ(db->InsertNumRun(run), 0);
    // The later period is inserted first on purpose, so that a list sorted by start time would
    // differ from one in insertion order. The times are passed empty; the list below still shows
    // them, taken from the period.
    for (const auto* p : {&late, &early}) ASSERT_EQ(db->InsertNumRunDeil({run.UID, 1, p->UID, "", "", 0}), 0);
    std::vector<std::string> day1;
    ASSERT_EQ(db->ListNumRunDeils(run.UID.c_str(), 1, true, [&](const _stAttNumRunDeil& d) { day1.push_back(d.STARTTIME); }), 0);
    EXPECT_EQ(day1, (std::vector<std::string>{"13:00:00", "08:00:00"}));  // insertion order within the day

    _stAttDepartment dept = AddDept("1", "D");
    _stAttUser assigned = AddUser("1", "甲", "1");
    _stAttUser free = AddUser("2", "乙", "1");
    // This user is in the department but must not appear in the overview below, which expects two
    // rows.
    AddUser("3", "丙", "1", 1);  // has left
    ASSERT_EQ(db->InsertUserOfRun({assigned.UID, run.UID, "2024-01-02", "2099-12-30"}), 0);
    ASSERT_EQ(db->InsertUserOfRun({"X", run.UID, "2024-01-02", "2099-12-30"}), 0);
    // As with periods, the negative result counts the uses, here two assignments. The refusal must
    // come before anything is removed, so the schedule's two day rows are still there.
    EXPECT_EQ(db->DeleteNumRun(run.UID.c_str()), -2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_NUM_RUN_DEIL"), 2);

    ASSERT_EQ(db->SetUserTempScheduleDay({assigned.UID, "2024-03-01", early.UID}), 0);
    // A second period on the same day is added to the first one instead of replacing it.
    ASSERT_EQ(db->SetUserTempScheduleDay({assigned.UID, "2024-03-01", late.UID}), 0);
    std::vector<_stAttScheduleOverview> overview;
    ASSERT_EQ(db->QueryDeptScheduleOverview(dept.UID.c_str(), "2024-03-01", "2024-03-31",
                                            [&](const _stAttScheduleOverview& o) { overview.push_back(o); }),
              0);
    ASSERT_EQ(overview.size(), 2u);
    // The query's order is not part of this test. Sorting puts user 1, who has a schedule, at
    // index 0 and user 2, who has none, at index 1.
    std::sort(overview.begin(), overview.end(), [](const auto& a, const auto& b) { return a.USERID < b.USERID; });
    // Counts temporary rows and not days: both periods lie on 2024-03-01.
    EXPECT_EQ(overview[0].COUNT_TEMP_SCH, 2);
    EXPECT_EQ(ToUtf8(overview[0].NUM_RUN_NAME), "周班");
    EXPECT_EQ(overview[0].CYLE, 1);
    EXPECT_EQ(overview[0].UNITS, 1);
    EXPECT_EQ(overview[1].USERUID, free.UID);
    // -1 and not 0 says that the user has no temporary day at all. CYLE and UNITS use it in the
    // same way for a user without a schedule.
    EXPECT_EQ(overview[1].COUNT_TEMP_SCH, -1);
    EXPECT_EQ(overview[1].CYLE, -1);
    EXPECT_EQ(overview[1].UNITS, -1);
    EXPECT_EQ(overview[1].NUM_RUN_NAME, "");

    // A day without periods replaces the day's rows with one empty row.
    ASSERT_EQ(db->SetUserTempScheduleDay({assigned.UID, "2024-03-01", ""}), 0);
    std::vector<_stAttUserTempSchView> temp;
    ASSERT_EQ(db->QueryUserTempSchedules(assigned.UID.c_str(), "2024-03-01", "2024-03-01",
                                         [&](const _stAttUserTempSchView& t) { temp.push_back(t); }),
              0);
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(temp[0].ONEDATE, "2024-03-01");
    EXPECT_EQ(temp[0].SCHCLASSUID, "");
    EXPECT_EQ(temp[0].STARTTIME, "");
    EXPECT_EQ(temp[0].COLOR, 0u);

    // The bulk insert keeps every good row although one fails.
    ASSERT_EQ(att::Exec(db->Connection(), "CREATE TRIGGER no_bad BEFORE INSERT ON tb_USER_TEMP_SCH "
                                          "WHEN NEW.USERUID = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
    // The result is 0 although the middle row is refused, so it does not tell a caller that each
    // row was stored. The row after the refused one shows that the insert goes on.
    EXPECT_EQ(db->InsertUserTempSchedules({{"P", "2024-04-01", early.UID}, {"BAD", "2024-04-01", early.UID},
                                           {"P", "2024-04-02", late.UID}}),
              0);
    // The column holds the long form with 00:00:00, while QueryUserTempSchedules gave plain dates
    // above.
    EXPECT_EQ(Column("SELECT ONEDATE FROM tb_USER_TEMP_SCH WHERE USERUID IN ('P', 'BAD') ORDER BY rowid"),
              (std::vector<std::string>{"2024-04-01 00:00:00", "2024-04-02 00:00:00"}));
}

TEST_F(AttDbTest, LeaveRangesAndOvertimeOverlaps)
{
    AddUsersOfUids({"U1", "U2"});
    _stAttUserSpeday leave{"", "U1", "2024-03-03 09:00:00", "2024-03-05 18:00:00", "2", ToAnsi("看病 'a'")};
    ASSERT_EQ(db->InsertUserSpeday(leave), 0);
    auto leaves = [&](const char* from, const char* to) {
        return Collect<_stAttUserSpeday>([&](const auto& cb) { return db->QueryUserSpedays("U1", from, to, cb); });
    };
    // The leave began two days earlier. It is found because a range needs to touch only part of
    // it, here its last day.
    ASSERT_EQ(leaves("2024-03-05", "2024-03-05").size(), 1u);
    EXPECT_EQ(ToUtf8(leaves("2024-03-05", "2024-03-05")[0].YUANYING), "看病 'a'");
    EXPECT_TRUE(leaves("2024-03-06", "2024-03-09").empty());
    EXPECT_TRUE(leaves("2020-13-01", "2020-13-02").empty());  // a malformed date matches nothing
    // The range reaches only the first day of the leave, which starts at 09:00 on the end date,
    // yet the whole leave is removed and not shortened.
    ASSERT_EQ(db->DeleteUserSpedays("U1", "2024-03-01", "2024-03-03"), 0);
    EXPECT_TRUE(leaves("2024-03-01", "2024-03-31").empty());

    // Fills the last of the five sleep slots, index 4, so that reading it back shows the slots are
    // stored right to the end. The reason contains a quote to test literal storage at the same
    // time.
    auto overtime = [](const char* user, const char* start, const char* end) {
        _stAttUserOvertime o;
        o.USERUID = user;
        o.STARTTIME = start;
        o.ENDTIME = end;
        o.YUANYING = "it's late";
        o.USED_SLEEPTIME[4] = 1;
        o.SLEEPTIME_START[4] = "17:00:00";
        return o;
    };
    _stAttUserOvertime first = overtime("U1", "2024-03-04 16:00:00", "2024-03-04 18:00:00");
    ASSERT_EQ(db->InsertUserOvertime(first), 0);
    _stAttUserOvertime touching = overtime("U1", "2024-03-04 18:00:00", "2024-03-04 20:00:00");
    // Sharing only the moment 18:00 already counts as an overlap. The refusal is the positive
    // value 1, so a caller that tests only for negative results would miss it.
    EXPECT_EQ(db->InsertUserOvertime(touching), 1);
    // The message comes in the ANSI encoding, so the expected text has to be converted before the
    // comparison.
    EXPECT_STREQ(CVXAttendanceDB::GetLastErrorText(), ToAnsi("加班时间有重叠").c_str());
    // The same hours are accepted for another person, since overlaps are looked for per user.
    _stAttUserOvertime otherPerson = overtime("U2", "2024-03-04 18:00:00", "2024-03-04 20:00:00");
    EXPECT_EQ(db->InsertUserOvertime(otherPerson), 0);
    first.WORKMINS = 120;
    EXPECT_EQ(db->UpdateUserOvertime(first), 0);  // its own row does not count
    auto rows = Collect<_stAttUserOvertime>(
        [&](const auto& cb) { return db->QueryUserOvertimes("U1", "2024-03-04", "2024-03-04", cb); });
    // One row shows that the refused entry was not stored, and that the other person's entry does
    // not appear in this user's list.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].WORKMINS, 120);
    EXPECT_EQ(rows[0].USED_SLEEPTIME[4], 1);
    EXPECT_EQ(rows[0].SLEEPTIME_START[4], "17:00:00");
    EXPECT_EQ(rows[0].YUANYING, "it's late");
}

TEST_F(AttDbTest, RulesDefaultsAndSaves)
{
    _stAttSetting s;
    // The table is still empty here, so these values are the defaults and not stored ones.
    ASSERT_EQ(db->LoadSetting(s), 0);
    EXPECT_EQ(s.lateGrace, 5);
    EXPECT_EQ(s.earlyGrace, 5);
    EXPECT_EQ(s.noSignInMinutes, 60);
    EXPECT_EQ(s.noSignOutMinutes, 60);
    EXPECT_EQ(s.onceLateAbsentMinutes, 100);
    EXPECT_EQ(s.onceEarlyAbsentMinutes, 100);
    ASSERT_EQ(db->SaveSetting(s), 0);
    // Three fields share one column, joined by underscores: on or off, mode, minutes. "0_0_60"
    // means off, mode 0, 60 minutes. The late rule has no mode, so "0_100" holds two fields.
    EXPECT_EQ(Column("SELECT no_signin_record_set || '|' || once_late_greater_than_how_minute_record_absent FROM tb_SETTING_2"),
              std::vector<std::string>{"0_0_60|0_100"});
    s.noSignInOn = 1;
    s.noSignInMode = 1;
    s.noSignInMinutes = 30;
    s.lateGrace = -3;
    ASSERT_EQ(db->SaveSetting(s), 0);
    // The second save overwrites the single row, which keeps its fixed UID, instead of adding
    // another.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_SETTING_2"), 1);
    EXPECT_EQ(Column("SELECT UID || '|' || signin_excee_how_minute_record_late || '|' || no_signin_record_set FROM tb_SETTING_2"),
              std::vector<std::string>{"00000000000000000000000000000001|-3|1_1_30"});
    _stAttSetting back;
    ASSERT_EQ(db->LoadSetting(back), 0);
    EXPECT_EQ(back.lateGrace, 0);  // stored as entered, read as no grace
    EXPECT_EQ(back.noSignInMode, 1);
    EXPECT_EQ(back.noSignInMinutes, 30);
}

TEST_F(AttDbTest, NegativeRuleMinutesReadAsZeroAndAreLogged)
{
    // Minutes below zero (stored as entered, or edited outside the program) would count lateness
    // backwards; they read as 0, each named in the log. The on/off values and modes keep their meaning.
    _stAttSetting s{-1, -2, 1, 0, -10, 1, -1, -20, 1, -30, 1, -40};
    ASSERT_EQ(db->SaveSetting(s), 0);
    // Capturing starts after the save, so the text holds only what LoadSetting reports.
    testing::internal::CaptureStderr();
    _stAttSetting back;
    ASSERT_EQ(db->LoadSetting(back), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    // Lists the fields in the order of the initializer above, which lets the expected values be
    // read against it one by one.
    auto values = [](const _stAttSetting& v) {
        return std::vector<int>{v.lateGrace,        v.earlyGrace,       v.noSignInOn,       v.noSignInMode,
                                v.noSignInMinutes,  v.noSignOutOn,      v.noSignOutMode,    v.noSignOutMinutes,
                                v.onceLateAbsentOn, v.onceLateAbsentMinutes, v.onceEarlyAbsentOn, v.onceEarlyAbsentMinutes};
    };
    EXPECT_EQ(values(back), (std::vector<int>{0, 0, 1, 0, 0, 1, -1, 0, 1, 0, 1, 0}));
    // The text " -> 0" directly after the number keeps "-1" from being found inside the message
    // for "-10".
    for (const char* value : {"-1", "-2", "-10", "-20", "-30", "-40"})
        EXPECT_NE(log.find(std::string(value) + " -> 0"), std::string::npos) << value << "\n" << log;
}

// A token belongs to the call it is passed to. Two tokens are used so that a cancelled query and
// an undisturbed one run on the same database.
TEST_F(AttDbTest, ACancelTokenEndsOnlyItsOwnQuery)
{
    for (int i = 0; i < 5; ++i) AddDept(std::to_string(i), "d" + std::to_string(i));
    AttCancel mine{false}, theirs{false};
    int delivered = 0;
    // The token is set while the second row is being handled, and the third is never delivered. A
    // cancelled query returns SQLITE_ABORT, and the rows handed over before it stay with the
    // caller.
    EXPECT_EQ(db->ListDepartments(0, true, [&](const _stAttDepartment&) {
                  if (++delivered == 2) mine = true;
              }, &mine),
              SQLITE_ABORT);
    EXPECT_EQ(delivered, 2);
    int all = 0;
    EXPECT_EQ(db->ListDepartments(0, true, [&](const _stAttDepartment&) { ++all; }, &theirs), 0);
    EXPECT_EQ(all, 5);
    // The leave classes stop when another thread sets the token.
    AttCancel stop{false};
    int classes = 0;
    std::thread other;
    EXPECT_EQ(db->ListLeaveClasses([&](const _stAttLeaveClass&) {
                  if (++classes == 3) {
                      other = std::thread([&] { stop = true; });
                      // Joining inside the callback ensures that the token is set before the query
                      // goes on. Without it the number of delivered classes would depend on
                      // timing.
                      other.join();
                  }
              }, &stop),
              SQLITE_ABORT);
    EXPECT_EQ(classes, 3);
}

// A long write on one connection must delay punches, not make them fail. The computation holds its
// transaction open while four threads insert, and each insert has to succeed.
TEST_F(AttDbTest, APunchDuringALongTransactionIsNeverLost)
{
    AddUser("1", "甲", "1");
    std::atomic<bool> inside{false};
    std::thread computation([&] {
        sqlite3* conn = db->Connection();
        att::Transaction tx(conn);
        ASSERT_TRUE(tx.Ok());
        ASSERT_EQ(att::Exec(conn, "INSERT INTO tb_REPORT_1 (USERID) VALUES('1')"), 0);
        // Raised only after the insert, so the main thread goes on when the write transaction is
        // really under way.
        inside = true;
        // Keeps the write lock long enough for the four inserts to run into it and have to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_TRUE(tx.Commit());
    });
    while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Readers are not blocked by the writer.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_REPORT_1"), 0);
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<int> ids(4);
    std::vector<std::thread> terminals;
    for (int t = 0; t < 4; ++t)
        terminals.emplace_back([&, t] {
            // The thread takes t by value, because the loop changes it while the threads run. Each
            // terminal gets its own minute, 08:00 to 08:03.
            _stAttPunch p{0, "1", "2024-03-04 08:0" + std::to_string(t) + ":00"};
            EXPECT_EQ(db->InsertAccMonitorLog(p), 0);
            ids[t] = p.id;
        });
    // The numbers may be read only after all threads have ended.
    for (auto& t : terminals) t.join();
    computation.join();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_REPORT_1"), 1);
    // Which terminal comes first is left to chance, so the numbers are sorted. 1 to 4 then shows
    // that none was lost, skipped or given out twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}
