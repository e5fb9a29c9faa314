// The department and user cache: contents after each change, and who is told of it.
#include <QCoreApplication>

#include "attendance/db/AttDbFixture.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttLists.h"

namespace {

// A window stand-in that records the notices it receives.
class Observer : public QObject {
public:
    // The wParam of each notice in order of arrival: 0 for a change of departments, 1 for one of
    // users.
    std::vector<uintptr_t> notices;
    bool event(QEvent* e) override
    {
        // Other events keep Qt's own handling and leave no entry in the list.
        if (e->type() != CAttNoticeEvent::EventType()) return QObject::event(e);
        auto* n = static_cast<CAttNoticeEvent*>(e);
        EXPECT_EQ(n->msg, WM_ATT_DEPT_USER_CHANGED);
        notices.push_back(n->wParam);
        return true;
    }
};

// Gives the one application object a process may have, made at the first call and kept until the
// process ends. One that exists already is used as it is.
QCoreApplication* App()
{
    // Qt keeps a reference to argc and the argv pointer for as long as the application lives, so
    // these must be static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "att_db_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

}  // namespace

// Runs the department and user cache on the fixture's fresh database, with one observer for
// departments and one for users. Notices travel through Qt's event queue, so a test sees them only
// after Deliver, which the Take functions call first.
class AttCacheTest : public AttDbTest {
protected:
    // The base opens the database first because Load reads from it. The cache object outlives a
    // single test, so the load also replaces what an earlier test left in it.
    void SetUp() override
    {
        AttDbTest::SetUp();
        App();
        mng->Load();
        mng->RegisterDepartmentObserver(&depts);
        mng->RegisterUserObserver(&users);
        Deliver();
    }
    void Deliver()
    {
        QCoreApplication::sendPostedEvents();
    }
    // Delivers what is queued, then hands over the list and leaves it empty, so each call gives
    // only the notices since the one before. Delivery serves both observers; the other one's
    // notices wait in its own list until taken.
    std::vector<uintptr_t> TakeDept() { Deliver(); return std::exchange(depts.notices, {}); }
    std::vector<uintptr_t> TakeUser() { Deliver(); return std::exchange(users.notices, {}); }
    // The users of cached department dept, as the pages list them.
    std::vector<std::string> UserIds(size_t dept)
    {
        std::vector<_stAttDepartmentEntry> all;
        mng->GetDepartments(all);
        std::vector<std::string> ids;
        // From row 0 with a count of -1: the whole list instead of a page.
        ListAttUsers({.deptUid = all.at(dept).dept.UID, .order = AttUserList::Order::ByDepartment}, 0, -1,
                     [&ids](const _stAttUserView& u) { ids.push_back(u.USERID + ":" + ToUtf8(u.NAME)); });
        return ids;
    }
    // Adds through the cache, unlike AddDept of the base, so the cache holds the department at
    // once and its observers are told.
    _stAttDepartment Dept(const std::string& id, const std::string& name, const std::string& schedule = "")
    {
        _stAttDepartment d{"", id, ToAnsi(name), schedule};
        EXPECT_EQ(mng->AddDepartment(d), 0);
        return d;
    }
    // The user counterpart of Dept. The returned record carries what AddUser filled in, such as
    // the UID and the name's initials.
    _stAttUser User(const std::string& id, const std::string& name, const std::string& dept)
    {
        _stAttUser u{"", id, ToAnsi(name), dept, 0, ""};
        EXPECT_EQ(mng->AddUser(u), 0);
        return u;
    }

    CAttDepartmentMng* mng = CAttDepartmentMng::GetInstance();
    Observer depts, users;
};

TEST_F(AttCacheTest, ChangesNotifyTheirOwnObserversOnly)
{
    _stAttDepartment d = Dept("1", "研发部");
    // Comparing the whole list also catches a second notice for the same change.
    EXPECT_EQ(TakeDept(), std::vector<uintptr_t>{0});
    EXPECT_TRUE(TakeUser().empty());

    _stAttUser u = User("1", "张三", "1");
    EXPECT_TRUE(TakeDept().empty());
    EXPECT_EQ(TakeUser(), std::vector<uintptr_t>{1});
    EXPECT_EQ(UserIds(0), std::vector<std::string>{"1:张三"});
    // The initials of Zhang San, filled in by AddUser from the name.
    EXPECT_EQ(ToUtf8(u.PINYINSHOU), "ZS");

    // Modifications tell nobody; the user change is visible after the reload.
    d.DEPTNAME = ToAnsi("研发一部");
    EXPECT_EQ(mng->ModifyDepartment(0, d), 0);
    // The first argument is a position: 0 is the only department here and 5 lies past the end.
    // DeleteDepartment below takes the department number instead, so its 1 means the same
    // department as position 0.
    EXPECT_EQ(mng->ModifyDepartment(5, d), -1);
    // Has no UID: the cache finds the user by the number "1".
    _stAttUser changed{"", "1", ToAnsi("张三丰"), "1", 0, ""};
    EXPECT_EQ(mng->ModifyUser(changed), 0);
    EXPECT_TRUE(TakeDept().empty());
    EXPECT_TRUE(TakeUser().empty());
    EXPECT_EQ(UserIds(0), std::vector<std::string>{"1:张三丰"});

    // A duplicate department number would show its users twice: refused.
    _stAttDepartment twin{"", "1", "twin", ""};
    EXPECT_NE(mng->AddDepartment(twin), 0);

    // Unknown numbers: -1 and no notice.
    EXPECT_EQ(mng->DeleteDepartment(99), -1);
    EXPECT_EQ(mng->DeleteUser(99), -1);
    _stAttUser ghost{"", "99", "x", "1", 0, ""};
    EXPECT_EQ(mng->ModifyUser(ghost), -1);
    EXPECT_TRUE(TakeDept().empty());
    EXPECT_TRUE(TakeUser().empty());

    EXPECT_EQ(mng->DeleteUser(1), 0);
    EXPECT_EQ(TakeUser(), std::vector<uintptr_t>{1});
    EXPECT_TRUE(UserIds(0).empty());
    // The row is gone from the table too, not just from the cache.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USERINFO"), 0);
    EXPECT_EQ(mng->DeleteDepartment(1), 0);
    EXPECT_EQ(TakeDept(), std::vector<uintptr_t>{0});

    // Deleting all on an empty cache: -1, and the department observers are told all the same.
    EXPECT_EQ(mng->DeleteAllDepartments(), -1);
    EXPECT_EQ(TakeDept(), std::vector<uintptr_t>{0});
}

TEST_F(AttCacheTest, NewUsersGetTheirDepartmentsSchedule)
{
    Dept("1", "A", "SCHEDULEUID");
    Dept("2", "B");
    _stAttUser a = User("1", "甲", "1");
    _stAttUser b = User("2", "乙", "2");
    _stAttUser c = User("3", "丙", "77");  // no such department
    // Each user gets an assignment row, even without a schedule to inherit. The schedule is then
    // an empty text and not NULL, since in SQLite NULL joined with || would make the whole result
    // NULL and lose the dates.
    EXPECT_EQ(Column("SELECT NUM_OF_RUN_UID || '|' || STARTDATE || '|' || ENDDATE FROM tb_USER_OF_RUN ORDER BY rowid"),
              (std::vector<std::string>{"SCHEDULEUID|2019-01-02|2099-12-30", "|2019-01-02|2099-12-30",
                                        "|2019-01-02|2099-12-30"}));
    _stAttUser found;
    EXPECT_FALSE(mng->FindUserByUid(c.UID.c_str(), found));  // joins no list until its department exists
    EXPECT_TRUE(mng->FindUserByUid(b.UID.c_str(), found));
    _stAttDepartment dept;
    EXPECT_TRUE(mng->FindDepartmentOfUser("1", dept));
    EXPECT_EQ(dept.DEPTID, "1");
    (void)a;
}

// The users are written straight to the database, so only Load can bring them and their order into
// the cache.
TEST_F(AttCacheTest, LoadOrdersUsersByNumberAndEmptiesFirst)
{
    _stAttDepartment d{"", "1", "D", ""};
    ASSERT_EQ(db->InsertDepartment(d), 0);
    for (auto [id, name] : std::vector<std::pair<const char*, const char*>>{
             {"10", "b"}, {"4294967295", "max"}, {"9", "a"}, {"10", "a"}, {"x", "z"}, {"2147483648", "mid"}, {"2", "c"}})
        AddUser(id, name, "1");
    ASSERT_EQ(mng->Load(), 0);
    // Numbers sort by value: as texts, "10" would come before "2" and "9". "x", which is no
    // number, comes first, and the two users numbered 10 are ordered by name although "b" was
    // stored before "a".
    EXPECT_EQ(UserIds(0), (std::vector<std::string>{"x:z", "2:c", "9:a", "10:a", "10:b", "2147483648:mid", "4294967295:max"}));
    _stAttUser last;
    ASSERT_TRUE(mng->FindUserByUserId(10, last));
    EXPECT_EQ(last.NAME, "b");  // the last match wins
    // 4294967295 cut to 32 signed bits would be -1. Finding it here while -1 finds nobody below
    // shows that the two stay apart.
    ASSERT_TRUE(mng->FindUserByUserId(4294967295, last));
    EXPECT_EQ(last.NAME, "max");
    EXPECT_FALSE(mng->FindUserByUserId(-1, last));

    // The department is removed behind the cache's back: the next load forgets it.
    ASSERT_EQ(att::Exec(db->Connection(), "DELETE FROM tb_DEPARTMENTS"), 0);
    ASSERT_EQ(mng->Load(), 0);
    std::vector<_stAttDepartmentEntry> all;
    mng->GetDepartments(all);
    EXPECT_TRUE(all.empty());
}

TEST_F(AttCacheTest, AClearanceReloadsAndNotifies)
{
    Dept("1", "D");
    User("1", "甲", "1");
    // Drops the notices of the two additions, so that those checked below come from the clearance
    // alone.
    TakeDept();
    TakeUser();
    // Called on the database, not on the cache, which must learn of it without a call from the
    // test.
    ASSERT_EQ(db->ClearAttendanceRecordsAndUsers(), 0);
    EXPECT_EQ(TakeDept(), std::vector<uintptr_t>{0});
    EXPECT_EQ(TakeUser(), std::vector<uintptr_t>{1});
    // UserIds would throw if department 0 had gone as well: the clearance takes the users and
    // leaves the departments.
    EXPECT_TRUE(UserIds(0).empty());
    _stAttUser gone{"", "1", "x", "1", 0, ""};
    EXPECT_EQ(mng->ModifyUser(gone), -1);  // no longer reported as a change of a missing row
}

TEST_F(AttCacheTest, OpeningAnotherDatabaseReloads)
{
    Dept("1", "D");
    TakeDept();
    TempDir other;
    // No Load follows: opening is enough to make the cache drop the first database's department
    // and tell its observers.
    ASSERT_EQ(db->Open(other.File("vxattendance.db").c_str()), 0);
    std::vector<_stAttDepartmentEntry> all;
    mng->GetDepartments(all);
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(TakeDept(), std::vector<uintptr_t>{0});
}

TEST_F(AttCacheTest, NoticesCanBeRoutedThroughThePoster)
{
    std::vector<std::pair<QObject*, uintptr_t>> posted;
    CAttDepartmentMng::SetNoticePoster([&](QObject* target, unsigned msg, uintptr_t w, intptr_t) {
        EXPECT_EQ(msg, WM_ATT_DEPT_USER_CHANGED);
        posted.emplace_back(target, w);
    });
    Dept("1", "D");
    // The poster is static and its lambda refers to the local list, so it must be removed before
    // this test ends. From here on notices go through Qt's queue again.
    CAttDepartmentMng::SetNoticePoster(nullptr);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), (std::pair<QObject*, uintptr_t>{&depts, 0}));
    // A notice handed to the poster is not queued for the observer a second time.
    EXPECT_TRUE(TakeDept().empty());
}

TEST_F(AttCacheTest, SearchClassifiesTheText)
{
    Dept("1", "D");
    User("12", "张三", "1");
    User("120", "赵四", "1");
    User("3", "王12", "1");
    User("4", "100%_x", "1");
    User("5", "100ab", "1");
    // Digits match the start of a number: "12" finds 12 and 120, but not user 3, whose name merely
    // contains it. Letters match the initials in either case, and both Zhang San and Zhao Si give
    // ZS. Other text matches the start of a name literally: if the % in "100%" were a wildcard,
    // "100ab" would be found too. An empty text finds everyone.
    struct Case { const char* textUtf8; std::vector<std::string> ids; } cases[] = {
        {"12", {"12", "120"}},
        {"zs", {"12", "120"}},
        {"ZS", {"12", "120"}},
        {"王1", {"3"}},
        {"100%", {"4"}},
        {"", {"12", "120", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        ASSERT_EQ(SearchAttUsers(ToAnsi(c.textUtf8).c_str(), [&](const _stAttUserView& v) { ids.push_back(v.USERID); }), 0);
        // Both sides are sorted as texts, so this test checks which users are found and not their
        // order.
        std::sort(ids.begin(), ids.end());
        auto expected = c.ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected) << c.textUtf8;
    }
}

TEST_F(AttCacheTest, EveryUsersLeaveAndOvertimeInOneStatementAreWhatOneStatementAUserWouldTake)
{
    // Loaded: departments B and A; added since the load: department 0 (appended after them) and users
    // of both kinds, so that the cache's order differs from a sort of the names and numbers.
    Dept("1", "B");
    Dept("2", "A");
    std::vector<_stAttUser> people = {User("5", "e", "1"), User("3", "c", "2"), User("9", "i", "1")};
    // Draws the line between loaded and added: the three users so far are sorted by this load, and
    // those added below follow it.
    ASSERT_EQ(mng->Load(), 0);
    Dept("3", "0");
    for (auto [id, dept] : std::vector<std::pair<const char*, const char*>>{{"1", "3"}, {"2", "1"}, {"4", "2"}})
        people.push_back(User(id, std::string("p") + id, dept));
    int n = 0;
    for (const _stAttUser& u : people) {
        // Two records in May (entered late one first), one in June.
        for (const char* day : {"2024-05-20", "2024-05-03", "2024-06-10"}) {
            _stAttUserSpeday leave{"", u.UID, std::string(day) + " 09:00:00", std::string(day) + " 18:00:00", "2", "r"};
            ASSERT_EQ(db->InsertUserSpeday(leave), 0);
            _stAttUserOvertime overtime;
            // n runs from 1 to 18 (six users, three days each), so the ids fall from OT99 to OT82,
            // and a query that sorted by id would give another order than the one expected.
            overtime.UID = "OT" + std::to_string(100 - ++n);  // the ids' order is not the users'
            overtime.USERUID = u.UID;
            overtime.STARTTIME = std::string(day) + " 19:00:00";
            overtime.ENDTIME = std::string(day) + " 21:00:00";
            overtime.WORKMINS = 120;
            ASSERT_EQ(db->InsertUserOvertime(overtime), 0);
        }
    }

    // What the pages searched before: every user in the cache's order, one after another.
    std::vector<std::string> uids;
    AttUserList every{.order = AttUserList::Order::ByDepartment};
    // Tells the list how far the last load reached, so that it can put later users and departments
    // after the loaded ones, as the cache does.
    mng->LoadedUpTo(every.loadedUpTo, every.departmentsLoadedUpTo);
    ASSERT_EQ(ListAttUsers(every, 0, -1, [&uids](const _stAttUserView& v) { uids.push_back(v.USERUID); }), 0);
    // Without this, users missing from the list would be missing from the one-by-one results as
    // well.
    ASSERT_EQ(uids.size(), people.size());
    std::vector<std::string> leaveOneByOne, leaveAtOnce, overtimeOneByOne, overtimeAtOnce;
    for (const std::string& uid : uids) {
        ASSERT_EQ(db->QueryUserSpedays(uid.c_str(), "2024-05-01", "2024-05-31",
                                       [&](const _stAttUserSpeday& r) { leaveOneByOne.push_back(r.UID); }),
                  0);
        ASSERT_EQ(db->QueryUserOvertimes(uid.c_str(), "2024-05-01", "2024-05-31",
                                         [&](const _stAttUserOvertime& r) { overtimeOneByOne.push_back(r.UID); }),
                  0);
    }
    ASSERT_EQ(db->QueryEverySpedays("2024-05-01", "2024-05-31", [&](const _stAttUserSpeday& r) { leaveAtOnce.push_back(r.UID); }), 0);
    ASSERT_EQ(db->QueryEveryOvertimes("2024-05-01", "2024-05-31",
                                      [&](const _stAttUserOvertime& r) { overtimeAtOnce.push_back(r.UID); }),
              0);
    // Two May records for each of six users make 12. This also keeps the comparisons below from
    // passing on empty lists.
    EXPECT_EQ(leaveOneByOne.size(), 2 * people.size());
    // Compares the order as well as the rows.
    EXPECT_EQ(leaveAtOnce, leaveOneByOne);
    EXPECT_EQ(overtimeAtOnce, overtimeOneByOne);

    // Everybody's May leave deleted in one statement: the rows listed go, June's stay, and a user filed
    // under no department (whom no page lists) keeps hers.
    const _stAttUser loose = AddUser("77", "loose", "99");
    _stAttUserSpeday looseLeave{"", loose.UID, "2024-05-10 09:00:00", "2024-05-10 18:00:00", "2", "r"};
    ASSERT_EQ(db->InsertUserSpeday(looseLeave), 0);
    const int before = Count("SELECT COUNT(*) FROM tb_USER_SPEDAY");
    ASSERT_EQ(db->DeleteEverySpedays("2024-05-01", "2024-05-31"), 0);
    // 19 rows before (18 and the loose one) less the 12 listed leave 7: six of June and the loose
    // one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), before - static_cast<int>(leaveAtOnce.size()));
    // Dates are stored year first, so comparing them as texts follows time.
    EXPECT_EQ(Column("SELECT USERUID FROM tb_USER_SPEDAY WHERE STARTSPECDAY < '2024-06-01'"), std::vector<std::string>{loose.UID});
}
