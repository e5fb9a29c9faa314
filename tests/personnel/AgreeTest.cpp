// The platform's and the attendance database after a change that ended between its two commits: a
// process killed there (a reported person's save, the editor's save waiting for a slow terminal, an
// import's rows, a snapshot's person, a delete, a department's add) is put right by the program's next
// start; the mend itself replays what each cut change still owed, and touches nothing else.
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <tuple>

#include "common/ChildTest.h"
#include "common/FillPersons.h"
#include "common/TestHome.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/PersonSave.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/excel/Xls.h"
#include "tests/personnel/PersonnelFixture.h"

namespace {

namespace fs = std::filesystem;

CPersonInfoMngControl* Persons() { return TSingleton<CPersonInfoMngControl>::GetInstance(); }

std::string Face(const std::string& label)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(64, 80, label);
    return std::string(jpeg.begin(), jpeg.end());
}

// A person as the editor hands her to the save: name and department in UTF-8, no terminal.
personnel::PersonSaveTask Task(const std::string& name, const std::string& department, int kind = 0)
{
    personnel::PersonSaveTask t;
    CopyToField(t.person.szName, sizeof t.person.szName, ToAnsi(name));
    personnel::SetDepartment(t.person, t.extra, ToAnsi(department));
    t.person.bUserValidList = kind;
    t.picture = Face(name);
    t.person.dwPicSize = int32_t(t.picture.size());
    return t;
}

// Statements of the test's own on a file of a program folder: its first value, or a whole column.
std::vector<std::string> SqlColumn(const std::string& file, const std::string& sql)
{
    store::Db raw;
    EXPECT_EQ(raw.Open(file), 0) << file;
    store::Stmt s = raw.PrepareOnce(sql);
    std::vector<std::string> out;
    while (s.Next()) out.push_back(s.Text(0));
    return out;
}
std::string SqlValue(const std::string& file, const std::string& sql)
{
    const std::vector<std::string> c = SqlColumn(file, sql);
    return c.empty() ? std::string() : c.front();
}
void SqlRun(const std::string& file, const std::string& sql)
{
    store::Db raw;
    ASSERT_EQ(raw.Open(file), 0) << file;
    ASSERT_TRUE(raw.Exec(sql.c_str())) << sql;
}

std::string DataFile(const std::string& home, CDataBaseOperation::Table table)
{
    return home + "/Data/data/" + CDataBaseOperation::FileName(table);
}
std::string AttendanceFile(const std::string& home) { return home + "/Data/data/vxattendance.db"; }

// The attendance users a program folder's platform database says there are: every live person whose
// department is live, "id|name|department" (UTF-8).
std::vector<std::string> UsersThePlatformHolds(const std::string& home)
{
    std::vector<std::string> users;
    store::Db groups;
    EXPECT_EQ(groups.Open(DataFile(home, CDataBaseOperation::TB_GROUPITEM)), 0);
    store::Db persons;
    EXPECT_EQ(persons.Open(DataFile(home, CDataBaseOperation::TB_PERSONITEM)), 0);
    store::Stmt p = persons.PrepareOnce("SELECT dwCustomizeID, szName, szGroupInfo FROM PersonItemTable WHERE dwbDelete = 0");
    while (p.Next()) {
        store::Stmt g = groups.PrepareOnce(
            "SELECT dwID FROM GroupItemTable WHERE szGroupInfo = ?1 AND dwbDelete = 0 ORDER BY dwID LIMIT 1");
        g.Bind(1, p.Text(2));
        if (!p.Text(2).empty() && g.Next()) users.push_back(p.Text(0) + "|" + p.Text(1) + "|" + g.Text(0));
    }
    std::sort(users.begin(), users.end());
    return users;
}
// The departments of each database, "id|name" (UTF-8): the platform's live ones, the attendance's.
std::vector<std::string> DepartmentsThePlatformHolds(const std::string& home)
{
    std::vector<std::string> d = SqlColumn(DataFile(home, CDataBaseOperation::TB_GROUPITEM),
                                           "SELECT dwID || '|' || szGroupInfo FROM GroupItemTable WHERE dwbDelete = 0");
    std::sort(d.begin(), d.end());
    return d;
}
std::vector<std::string> DepartmentsTheAttendanceHolds(const std::string& home)
{
    std::vector<std::string> d = SqlColumn(AttendanceFile(home), "SELECT DEPTID || '|' || DEPTNAME FROM tb_DEPARTMENTS");
    std::sort(d.begin(), d.end());
    return d;
}
// The attendance users the attendance database holds, each as present with her schedule assignment.
std::vector<std::string> UsersTheAttendanceHolds(const std::string& home)
{
    std::vector<std::string> users = SqlColumn(
        AttendanceFile(home),
        "SELECT USERID || '|' || NAME || '|' || DEFAULTDEPTID || "
        "CASE WHEN ISLEAVE = 0 AND (SELECT COUNT(*) FROM tb_USER_OF_RUN r WHERE r.USERUID = u.UID) = 1 THEN '' "
        "ELSE ' (on leave or without one assignment)' END FROM tb_USERINFO u");
    std::sort(users.begin(), users.end());
    return users;
}

// A mirror that forwards every call to the program's own, for a test to watch or stop some of them.
class ForwardingMirror : public personnel::AttendanceMirror {
public:
    explicit ForwardingMirror(personnel::AttendanceMirror& real) : real_(real) {}
    bool HighestDepartmentId(unsigned& id, std::string& why) override { return real_.HighestDepartmentId(id, why); }
    bool AddDepartment(unsigned id, const char* name, std::string& why) override { return real_.AddDepartment(id, name, why); }
    bool DeleteDepartment(unsigned id, std::string& why) override { return real_.DeleteDepartment(id, why); }
    bool HighestUserId(unsigned& id, std::string& why) override { return real_.HighestUserId(id, why); }
    bool HoldsUserId(unsigned id, bool& held, std::string& why) override { return real_.HoldsUserId(id, held, why); }
    bool FollowUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        return real_.FollowUser(customizeId, name, departmentId);
    }
    bool DeleteUser(unsigned customizeId) override { return real_.DeleteUser(customizeId); }
    bool ApplyMend(std::vector<personnel::MendStep>& steps, std::string& why) override { return real_.ApplyMend(steps, why); }
    void MendOver() override { real_.MendOver(); }
    bool HoldsNothing(bool& bare, std::string& why) override { return real_.HoldsNothing(bare, why); }
    bool FileMadeByThisRun() override { return real_.FileMadeByThisRun(); }
    std::string File() override { return real_.File(); }

private:
    personnel::AttendanceMirror& real_;
};

// Stops the process's work for good at its pauseAt-th write (a department's or a user's), after
// saying "between": what a process killed there has done, and nothing more.
class PausingMirror : public ForwardingMirror {
public:
    PausingMirror(personnel::AttendanceMirror& real, int pauseAt, std::function<void()> between)
        : ForwardingMirror(real), pauseAt_(pauseAt), between_(std::move(between))
    {
    }
    bool AddDepartment(unsigned id, const char* name, std::string& why) override
    {
        Written();
        return ForwardingMirror::AddDepartment(id, name, why);
    }
    bool DeleteDepartment(unsigned id, std::string& why) override
    {
        Written();
        return ForwardingMirror::DeleteDepartment(id, why);
    }
    bool FollowUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        Written();
        return ForwardingMirror::FollowUser(customizeId, name, departmentId);
    }
    bool DeleteUser(unsigned customizeId) override
    {
        Written();
        return ForwardingMirror::DeleteUser(customizeId);
    }

private:
    void Written()
    {
        if (++writes_ < pauseAt_) return;
        between_();
        for (;;) ::pause();
    }
    const int pauseAt_;
    std::function<void()> between_;
    std::atomic<int> writes_{0};
};

// Hands every page of the mend's steps to `seen` before the program's mirror makes them.
class WatchingMirror : public ForwardingMirror {
public:
    WatchingMirror(personnel::AttendanceMirror& real, std::function<void(const std::vector<personnel::MendStep>&)> seen)
        : ForwardingMirror(real), seen_(std::move(seen))
    {
    }
    bool ApplyMend(std::vector<personnel::MendStep>& steps, std::string& why) override
    {
        seen_(steps);
        return ForwardingMirror::ApplyMend(steps, why);
    }

private:
    std::function<void(const std::vector<personnel::MendStep>&)> seen_;
};

// Counts the rows that the statements of every SQLite connection opened after it step through, on any
// thread: what the code under test reads, seen from outside it.
class RowsRead {
public:
    RowsRead() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RowsRead::Watch)); }
    ~RowsRead() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&RowsRead::Watch)); }
    RowsRead(const RowsRead&) = delete;
    RowsRead& operator=(const RowsRead&) = delete;
    void Reset() { rows_ = 0; }
    size_t Count() const { return rows_; }

private:
    static int Watch(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &RowsRead::Row, nullptr);
        return SQLITE_OK;
    }
    static int Row(unsigned, void*, void*, void*)
    {
        ++rows_;
        return 0;
    }
    static inline std::atomic<size_t> rows_{0};
};

class BothDatabases : public PersonnelFixture {
protected:
    std::string Attendance() const { return AttendanceFile(dir.Path()); }
    std::string PersonFile() const { return DataFile(dir.Path(), CDataBaseOperation::TB_PERSONITEM); }
    static personnel::MendCounts Mend()
    {
        personnel::MendCounts counts;
        std::string why;
        EXPECT_TRUE(personnel::MendAttendance(counts, why)) << why;
        return counts;
    }
    static std::string Counts(const personnel::MendCounts& c)
    {
        return "users +" + std::to_string(c.usersAdded.count) + " ~" + std::to_string(c.usersChanged.count) + " -" +
               std::to_string(c.usersDeleted.count) + ", departments +" + std::to_string(c.departmentsAdded.count) +
               " -" + std::to_string(c.departmentsDeleted.count);
    }
    // A person's row as a save's first commit writes it, with the save's intent (null: none) and the
    // mark of a snapshot's person (kept); her customize id.
    unsigned Inserted(const std::string& name, const std::string& department, const CDataBaseOperation::Intent* intent,
                      int kind = 0, bool kept = false)
    {
        _stPersonItem p{};
        _stPersonExtraItem x{};
        CopyToField(p.szName, sizeof p.szName, name);
        CopyToField(x.szGroupInfo, sizeof x.szGroupInfo, department);
        p.bUserValidList = kind;
        EXPECT_EQ(Db()->InsertPersonItem("", "", p, x, {}, intent, kept), 1) << name;
        return p.dwCustomizeID;
    }
    // An edit's first commit.
    void Updated(unsigned customizeId, const std::string& name, const std::string& department,
                 const CDataBaseOperation::Intent* intent)
    {
        _stPersonItem p{};
        _stPersonExtraItem x{};
        p.dwCustomizeID = customizeId;
        CopyToField(p.szName, sizeof p.szName, name);
        CopyToField(x.szGroupInfo, sizeof x.szGroupInfo, department);
        EXPECT_EQ(Db()->UpdatePersonItem("", "", p, x, intent), 1) << name;
    }
    static CDataBaseOperation::Intent Owes(CDataBaseOperation::IntentKind kind) { return CDataBaseOperation::NewIntent(kind); }
    size_t Punches(unsigned id)
    {
        return std::stoul(SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '" + std::to_string(id) + "'"));
    }
    std::string User(unsigned id)
    {
        return SqlValue(Attendance(), "SELECT NAME || '|' || DEFAULTDEPTID FROM tb_USERINFO WHERE USERID = '" +
                                       std::to_string(id) + "'");
    }
};

// ---- the mend's rules ------------------------------------------------------------------------------------

// Each change below made its first commit, with its intent, and not its second: the mend makes what
// each still owed, against the platform's rows as they are, and nothing else. Users are moved before a
// department is deleted, so that no one's punches go with it.
TEST_F(BothDatabases, TheMendFinishesWhatEachCutChangeOwedAndNoMore)
{
    using DB = CDataBaseOperation;
    Start(0);
    const unsigned rnd = AddDepartment("R&D");
    const unsigned ops = AddDepartment("Ops");
    const unsigned old = AddDepartment("Old");
    // Saved whole: Ben 1, Cid 2, Dee 3, Val 4 (a visitor), Gus 5 (in Old), Hal 6.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int>>{
             {"Ben", 0}, {"Cid", 0}, {"Dee", 0}, {"Val", 1}, {"Gus", 0}, {"Hal", 0}}) {
        auto& saver = kind ? static_cast<personnel::PersonSaver&>(*TSingleton<CVisitorInfoMngControl>::GetInstance())
                           : static_cast<personnel::PersonSaver&>(*Persons());
        ASSERT_EQ(saver.SavePerson(Task(name, name == "Gus" ? "Old" : "R&D", kind)), 1) << name;
    }
    SqlRun(Attendance(), "UPDATE tb_DEPARTMENTS SET DefaultSchUID = 'sch-rnd' WHERE DEPTID = '" + std::to_string(rnd) + "';"
                      "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('3', '2024-03-01 09:00:00'), "
                      "('4', '2024-03-01 09:00:00'), ('5', '2024-03-01 09:00:00'), ('6', '2024-03-01 09:00:00');"
                      "INSERT INTO tb_USERINFO VALUES('stranger', '900', 'Stranger', '777', 0, '');"
                      "INSERT INTO tb_DEPARTMENTS VALUES('elsewhere', '777', 'Elsewhere', '')");
    const std::string cidUid = SqlValue(Attendance(), "SELECT UID FROM tb_USERINFO WHERE USERID = '2'");

    // Cut changes.
    const DB::Intent saves = Owes(DB::INTENT_FOLLOW_PERSON);
    const unsigned ann = Inserted("Ann", "R&D", &saves);               // added
    const unsigned vic = Inserted("Vic", "R&D", &saves, 1);            // a visitor added
    const unsigned eve = Inserted("Eve", "", &saves);                  // added without a department
    const unsigned fay = Inserted("Fay", "R&D", &saves, 0, true);      // a snapshot's person, terminals unanswered
    Updated(1, "Ben Moved", "Ops", &saves);                             // edited
    Updated(5, "Gus", "Ops", &saves);                                   // moved out of Old...
    const DB::Intent oldGone = Owes(DB::INTENT_DELETE_DEPARTMENT);
    ASSERT_EQ(Db()->DeleteGroupItem(old, &oldGone), 1);                 // ...and Old deleted
    unsigned qa = 0;
    const DB::Intent qaAdded = Owes(DB::INTENT_ADD_DEPARTMENT);
    ASSERT_EQ(Db()->InsertGroupItem("QA", 0, qa, &qaAdded), 1);         // a department added
    DB::Intent deeGone = Owes(DB::INTENT_DELETE_UNDECIDED);
    ASSERT_EQ(Db()->DeletePersonItems({3}, &deeGone), 1);
    ASSERT_EQ(Db()->AdvanceIntent(deeGone, DB::INTENT_DELETE_USER), 1);  // Dee deleted, every terminal took it
    const DB::Intent halGone = Owes(DB::INTENT_DELETE_UNDECIDED);
    ASSERT_EQ(Db()->DeletePersonItems({6}, &halGone), 1);               // Hal deleted, the terminals unanswered
    // Left so on purpose, no change cut: Val, a visitor, retired (she keeps her user); Cid's edit that a
    // terminal failed left her user as it was.
    ASSERT_EQ(Db()->DeletePersonItems({4}), 1);
    SqlRun(PersonFile(), "UPDATE PersonItemTable SET szName = 'Cid Renamed' WHERE dwCustomizeID = 2");

    const personnel::MendCounts counts = Mend();
    EXPECT_EQ(Counts(counts), "users +2 ~2 -1, departments +1 -1");
    EXPECT_EQ(counts.usersKept.first, std::vector<unsigned>{6});
    EXPECT_EQ(counts.usersAdded.first, (std::vector<unsigned>{ann, vic}));
    const std::string r = std::to_string(rnd), o = std::to_string(ops);
    EXPECT_EQ(User(ann), "Ann|" + r);
    EXPECT_EQ(SqlValue(Attendance(), "SELECT r.NUM_OF_RUN_UID || '|' || r.STARTDATE || '|' || r.ENDDATE FROM tb_USER_OF_RUN r "
                                  "JOIN tb_USERINFO u ON u.UID = r.USERUID WHERE u.USERID = '" + std::to_string(ann) + "'"),
              "sch-rnd|2019-01-02|2099-12-30")
        << "her department's default schedule, as her save gives it";
    EXPECT_EQ(User(vic), "Vic|" + r) << "a new visitor's user";
    EXPECT_EQ(User(eve), "") << "no department, no user";
    EXPECT_EQ(User(fay), "") << "kept from attendance until every terminal took her";
    EXPECT_EQ(User(1), "Ben Moved|" + o);
    EXPECT_EQ(User(5), "Gus|" + o);
    EXPECT_EQ(Punches(5), 1u) << "moved before her old department went";
    EXPECT_EQ(User(3), "") << "a deleted staff member every terminal let go";
    EXPECT_EQ(Punches(3), 0u) << "with her punches";
    EXPECT_EQ(User(6), "Hal|" + r) << "a delete a terminal may have failed keeps her user";
    EXPECT_EQ(Punches(6), 1u);
    EXPECT_EQ(User(4), "Val|" + r) << "a retired visitor keeps hers";
    EXPECT_EQ(Punches(4), 1u);
    EXPECT_EQ(User(2), "Cid|" + r) << "no cut change: left as it was";
    EXPECT_EQ(SqlValue(Attendance(), "SELECT UID FROM tb_USERINFO WHERE USERID = '2'"), cidUid);
    EXPECT_EQ(User(900), "Stranger|777") << "a user the platform holds no row of is kept";
    EXPECT_EQ(SqlColumn(Attendance(), "SELECT DEPTID || '|' || DEPTNAME FROM tb_DEPARTMENTS ORDER BY CAST(DEPTID AS INTEGER)"),
              (std::vector<std::string>{r + "|R&D", o + "|Ops", std::to_string(qa) + "|QA", "777|Elsewhere"}));
    // The department cache reads the users again: the pages see them.
    _stAttUser user;
    EXPECT_TRUE(AttendanceUser(ann, user));
    EXPECT_FALSE(AttendanceUser(3, user));

    // Put right and cleared: nothing more to do.
    const personnel::MendCounts again = Mend();
    EXPECT_EQ(Counts(again), "users +0 ~0 -0, departments +0 -0");
    EXPECT_EQ(again.intents, 0u);
}

// A person made from a snapshot whom a terminal refused is no attendance user (her save makes none),
// and the mend leaves her so; an edit of hers makes her one, and from then on she is mended as others.
TEST_F(BothDatabases, APersonATerminalRefusedWhenMadeFromASnapshotStaysWithoutAUser)
{
    Start(1);
    AddDepartment("R&D");
    personnel::PersonSaver snapshot(personnel::SaveKind::Staff);
    snapshot.SetAttendanceOnlyWhenAllWritten(true);
    ASSERT_EQ(Cmd("fail 1 add 500 1"), "fail add");
    personnel::PersonSaveTask fay = Task("Fay", "R&D");
    fay.targets = Terminals({1001});
    ASSERT_EQ(snapshot.SavePerson(fay), 3);
    EXPECT_EQ(SqlValue(PersonFile(), "SELECT dwRes2 FROM PersonItemTable WHERE dwCustomizeID = 1"), "1");
    EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0");
    EXPECT_EQ(User(1), "");

    personnel::PersonSaveTask edit = Task("Fay", "R&D");
    edit.person.dwID = unsigned(std::stoul(SqlValue(PersonFile(), "SELECT dwID FROM PersonItemTable WHERE dwCustomizeID = 1")));
    edit.person.dwCustomizeID = 1;
    ASSERT_EQ(Persons()->SavePerson(edit), 1);
    EXPECT_NE(User(1), "");
    EXPECT_EQ(SqlValue(PersonFile(), "SELECT IFNULL(dwRes2, 'none') FROM PersonItemTable WHERE dwCustomizeID = 1"), "none");
    // Once all of her saves are whole, the mend owes her nothing: a user taken away by other means is
    // not its business. (Before, it compared every user with the rows and made her again.)
    SqlRun(Attendance(), "DELETE FROM tb_USERINFO WHERE USERID = '1'");
    EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0");

    // One every terminal took gets her user, and loses her mark.
    ASSERT_EQ(Cmd("clear 1"), "cleared");
    personnel::PersonSaveTask gil = Task("Gil", "R&D");
    gil.targets = Terminals({1001});
    ASSERT_EQ(snapshot.SavePerson(gil), 1);
    EXPECT_NE(User(2), "");
    EXPECT_EQ(SqlValue(PersonFile(), "SELECT IFNULL(dwRes2, 'none') FROM PersonItemTable WHERE dwCustomizeID = 2"), "none");
}

// A mend that comes while a save waits for a terminal between its commits waits for the save: it
// never takes the save's half for a change that ended there (nor writes what it read before it).
TEST_F(BothDatabases, TheMendWaitsForASaveBetweenItsCommits)
{
    Start(1);
    AddDepartment("R&D");
    const unsigned ops = AddDepartment("Ops");
    ASSERT_EQ(Persons()->SavePerson(Task("Ann", "R&D")), 1);
    ASSERT_EQ(Cmd("delay 1 edit 5000 1"), "delay edit");
    personnel::PersonSaveTask edit = Task("Ann King", "Ops");
    edit.person.dwID = unsigned(std::stoul(SqlValue(PersonFile(), "SELECT dwID FROM PersonItemTable WHERE dwCustomizeID = 1")));
    edit.person.dwCustomizeID = 1;
    edit.targets = Terminals({1001});
    Persons()->SetPendingPerson(edit.person, edit.extra, edit.picture.data(), edit.targets);
    ASSERT_TRUE(Persons()->StartSave());
    ASSERT_TRUE(WaitUntil([&] { return SqlValue(PersonFile(), "SELECT szName FROM PersonItemTable") == "Ann King"; }));

    personnel::MendCounts counts;
    std::thread mend([&] { counts = Mend(); });
    mend.join();
    EXPECT_EQ(Counts(counts), "users +0 ~0 -0, departments +0 -0");
    EXPECT_EQ(User(1), "Ann King|" + std::to_string(ops));
}

// The start's mend reads what was cut, not the site: among thousands of persons and their users it
// reads next to nothing when all agree, and a few rows for each cut change, whatever the site's size.
TEST_F(BothDatabases, TheMendReadsWhatWasCutNotTheSite)
{
    RowsRead rows;  // before the databases open
    Start(0);
    const std::string sales = std::to_string(AddDepartment("Sales"));
    constexpr int kPersons = 5000;
    FillPersons(PersonFile(), kPersons);
    SqlRun(Attendance(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(kPersons) + ") INSERT INTO tb_USERINFO SELECT 'user-' || i, i, 'Person ' || i, '" +
                             sales + "', 0, '' FROM n");
    // What the department cache reads again after a change is the cache's own (the pages' memory),
    // not counted here: the mend asks for it once.
    int reloads = 0;
    CVXAttendanceDB::GetInstance()->SetReloadHook([&reloads] { ++reloads; });
    struct Case {
        unsigned cut;     // edits cut between their commits
        size_t mostRows;  // rows the mend may read
    } cases[] = {{0, 8}, {3, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        const CDataBaseOperation::Intent edits = Owes(CDataBaseOperation::INTENT_FOLLOW_PERSON);
        for (unsigned id = 1; id <= c.cut; ++id) Updated(id, "Moved " + std::to_string(id), "Sales", &edits);
        rows.Reset();
        reloads = 0;
        EXPECT_EQ(Counts(Mend()), "users +0 ~" + std::to_string(c.cut) + " -0, departments +0 -0");
        EXPECT_LE(rows.Count(), c.mostRows) << "rows read by the mend";
        EXPECT_EQ(reloads, c.cut ? 1 : 0);
    }
    CVXAttendanceDB::GetInstance()->SetReloadHook([] { CAttDepartmentMng::GetInstance()->Load(); });
    EXPECT_EQ(User(2), "Moved 2|" + sales);
}

// The program's stop (its close) ends the mend between two pages: what it made stays, its log says the
// next start does the rest, and the next start does it.
TEST_F(BothDatabases, TheProgramsStopEndsTheMendBetweenTwoPagesAndTheNextStartDoesTheRest)
{
    Start(0);
    AddDepartment("Sales");
    constexpr unsigned kCut = 2 * personnel::kMendPage + 100;  // three pages of saves cut between their commits
    FillPersons(PersonFile(), kCut);
    SqlRun(PersonFile(), "INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT 1, 1, dwCustomizeID FROM "
                         "PersonItemTable");
    size_t pages = 0, steps = 0;
    WatchingMirror watching(personnel::Attendance(), [&](const std::vector<personnel::MendStep>& page) {
        steps += page.size();
        if (++pages == 1) plat::RequestStop();  // the close comes while the first page is made
    });
    personnel::InstallAttendanceMirror(&watching);
    personnel::MendCounts counts;
    std::string why;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(personnel::MendAttendance(counts, why));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(pages, 1u);
    const std::string made = SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_USERINFO");
    EXPECT_EQ(made, std::to_string(steps));
    EXPECT_NE(logged.find("not put right against the platform's: the program's close stopped it; the next start does "
                          "the rest"),
              std::string::npos)
        << logged;

    plat::ResetStopForTests();
    EXPECT_EQ(Counts(Mend()), "users +" + std::to_string(kCut - steps) + " ~0 -0, departments +0 -0");
    EXPECT_EQ(SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_USERINFO"), std::to_string(kCut));
    EXPECT_EQ(SqlValue(PersonFile(), "SELECT COUNT(*) FROM MirrorIntentTable"), "0");
    app::InstallAttendanceMirror();
}

// An attendance database that holds no department, user or punch (removed or emptied, and made anew by
// its open; or a file kept that lost them) is made again with what the platform knows: its live
// departments under their numbers, and the user of every live person her row gives one (staff and
// visitors of a live department, not kept from attendance), in pages of bounded size; one log line names
// the file and what was made, and what else cannot come back where that is so: a file kept keeps the rest
// it holds (a holiday), and its line claims no loss. A platform with no department owes a new file nothing
// (a first start).
TEST_F(BothDatabases, AnAttendanceDatabaseMadeAnewIsMadeAgainWithWhatThePlatformKnows)
{
    Start(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("made again"), std::string::npos) << "a first start";

    AddDepartment("Sales");
    constexpr int kStaff = personnel::kMendPage + 100;  // Person 1 ..., in Sales: two pages
    FillPersons(PersonFile(), kStaff);
    const unsigned rnd = AddDepartment("R&D");
    const unsigned old = AddDepartment("Old");
    for (const auto& [name, department, kind] : std::vector<std::tuple<std::string, std::string, int>>{
             {"Ann", "R&D", 0}, {"Val", "R&D", 1}, {"Eve", "", 0}, {"Gus", "Old", 0}, {"Hal", "R&D", 0}}) {
        auto& saver = kind ? static_cast<personnel::PersonSaver&>(*TSingleton<CVisitorInfoMngControl>::GetInstance())
                           : static_cast<personnel::PersonSaver&>(*Persons());
        ASSERT_EQ(saver.SavePerson(Task(name, department, kind)), 1) << name;
    }
    const unsigned fay = Inserted("Fay", "R&D", nullptr, 0, true);  // made from a snapshot, a terminal refused her
    ASSERT_EQ(Db()->DeleteGroupItem(old), 1);
    ASSERT_EQ(Db()->DeletePersonItems({kStaff + 5}), 1);  // Hal
    std::vector<std::string> users = UsersThePlatformHolds(dir.Path());
    std::erase(users, std::to_string(fay) + "|Fay|" + std::to_string(rnd));
    ASSERT_EQ(users.size(), size_t(kStaff + 2));  // the staff, Ann and Val

    const std::string made = "the attendance database " + Attendance() +
                             " held no department, user or punch (a file made anew): it was made again with what "
                             "the platform knows, 2 departments and " + std::to_string(kStaff + 2) +
                             " users; what else the file it replaces held cannot come back: its punches, supplements, "
                             "leave, overtime, holidays, time periods, shifts, staff scheduling, attendance rules and "
                             "reports";
    const std::string kept = "the attendance database " + Attendance() +
                             " held no department, user or punch: it was given what the platform knows, 2 departments "
                             "and " + std::to_string(kStaff + 2) + " users; what else it holds is kept as it was";
    for (const char* how : {"removed", "emptied", "kept"}) {
        SCOPED_TRACE(how);
        const bool keptFile = std::string(how) == "kept";
        CVXAttendanceDB::GetInstance()->Close();
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(Attendance() + suffix);
        if (std::string(how) == "removed") fs::remove(Attendance());
        else if (!keptFile) fs::resize_file(Attendance(), 0);
        else
            SqlRun(Attendance(), "DELETE FROM tb_DEPARTMENTS; DELETE FROM tb_USERINFO; DELETE FROM tb_USER_OF_RUN; "
                                 "DELETE FROM tb_acc_monitor_log; INSERT INTO tb_HOLIDAYS VALUES('H1', 'New year', "
                                 "'2025-01-01 00:00:00', '2025-01-01 23:59:59', '')");
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open(Attendance().c_str()), 0);

        size_t largest = 0, pages = 0;
        WatchingMirror watching(personnel::Attendance(), [&](const std::vector<personnel::MendStep>& page) {
            largest = std::max(largest, page.size());
            ++pages;
        });
        personnel::InstallAttendanceMirror(&watching);
        testing::internal::CaptureStderr();
        const personnel::MendCounts counts = Mend();
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(counts.remade);
        EXPECT_EQ(DepartmentsTheAttendanceHolds(dir.Path()), DepartmentsThePlatformHolds(dir.Path()));
        EXPECT_EQ(UsersTheAttendanceHolds(dir.Path()), users);
        EXPECT_LE(largest, personnel::kMendPage) << "made in pages";
        EXPECT_EQ(pages, 3u) << "the departments', then two of users";
        EXPECT_NE(logged.find(keptFile ? kept : made), std::string::npos) << logged;
        EXPECT_EQ(logged.find(keptFile ? "cannot come back" : "kept as it was"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("put right"), std::string::npos) << "said once: " << logged;
        EXPECT_EQ(SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_HOLIDAYS"), keptFile ? "1" : "0");
        EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0") << "nothing is made twice";
        app::InstallAttendanceMirror();
    }

    // The attendance computation finds every user of it, a day each (the platform closed, as a tool runs).
    CVXAttendanceDB::GetInstance()->Close();
    QProcess compute;
    compute.start(QString::fromStdString(std::string(std::getenv("ORV_BIN_DIR")) + "/att-compute"),
                  {"--db", QString::fromStdString(Attendance()), "--from", "2024-05-06", "--to", "2024-05-06"});
    ASSERT_TRUE(compute.waitForFinished(120000));
    EXPECT_EQ(compute.exitCode(), 0);
    const std::string computed = compute.readAllStandardOutput().toStdString();
    EXPECT_EQ(computed.substr(0, computed.find('\n')), "0/" + std::to_string(users.size()) + " data ready");
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open(Attendance().c_str()), 0);

    // Its numbers are the platform's: a department added now takes the next number of both.
    const unsigned qa = AddDepartment("QA");
    EXPECT_EQ(DepartmentsTheAttendanceHolds(dir.Path()), DepartmentsThePlatformHolds(dir.Path()));
    EXPECT_GT(qa, old);
}

// Rows of the intent tables that no change writes (forged, or another program's): a kind the program
// does not know, a kind of the other file, a target no person or department can have (one that would
// read as the number of a deleted person whose user was kept, or of a department the platform deleted
// that attendance keeps). However many, they are removed a group at a time and counted in one log line;
// the rows cut changes left beside them are replayed as ever.
TEST_F(BothDatabases, IntentsNoChangeWritesAreRemovedAndLoggedOnce)
{
    using DB = CDataBaseOperation;
    Start(0);
    const unsigned sales = AddDepartment("Sales");
    const unsigned old = AddDepartment("Old");
    ASSERT_EQ(Persons()->SavePerson(Task("Hal", "Sales")), 1);
    ASSERT_EQ(Db()->DeletePersonItems({1}), 1);  // Hal's delete a terminal failed: her user stays
    ASSERT_EQ(Db()->DeleteGroupItem(old), 1);     // deleted by other means: attendance keeps it
    const DB::Intent saves = Owes(DB::INTENT_FOLLOW_PERSON);
    const unsigned ann = Inserted("Ann", "Sales", &saves);
    unsigned qa = 0;
    const DB::Intent added = Owes(DB::INTENT_ADD_DEPARTMENT);
    ASSERT_EQ(Db()->InsertGroupItem("QA", 0, qa, &added), 1);

    constexpr int kForged = 25000;  // in each file, more than two groups
    auto forge = [&](const std::string& file, const std::string& kind, const std::string& target) {
        SqlRun(file, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kForged) +
                         ") INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT 77, " + kind + ", " +
                         target + " FROM n");
    };
    const std::string wrapsToHal = "4294967296 + 1", wrapsToOld = "4294967296 + " + std::to_string(old);
    forge(PersonFile(), "CASE i % 5 WHEN 0 THEN 0 WHEN 1 THEN 99 WHEN 2 THEN 'follow' WHEN 3 THEN 4 ELSE 3 END",
          "CASE i % 5 WHEN 4 THEN " + wrapsToHal + " ELSE i END");
    forge(DataFile(dir.Path(), DB::TB_GROUPITEM), "CASE i % 5 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 3 WHEN 3 THEN -4 ELSE 5 END",
          "CASE i % 5 WHEN 4 THEN " + wrapsToOld + " ELSE i END");

    testing::internal::CaptureStderr();
    const personnel::MendCounts counts = Mend();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Counts(counts), "users +1 ~0 -0, departments +1 -0");
    EXPECT_EQ(counts.straysOfPersons, size_t(kForged));
    EXPECT_EQ(counts.straysOfDepartments, size_t(kForged));
    EXPECT_EQ(User(ann), "Ann|" + std::to_string(sales));
    EXPECT_EQ(User(1), "Hal|" + std::to_string(sales)) << "no forged row deletes a kept user";
    std::vector<std::string> departments = {std::to_string(old) + "|Old", std::to_string(qa) + "|QA",
                                            std::to_string(sales) + "|Sales"};
    std::sort(departments.begin(), departments.end());
    EXPECT_EQ(DepartmentsTheAttendanceHolds(dir.Path()), departments);
    for (const std::string& file : {PersonFile(), DataFile(dir.Path(), DB::TB_GROUPITEM)})
        EXPECT_EQ(SqlValue(file, "SELECT COUNT(*) FROM MirrorIntentTable"), "0") << file;
    const std::string line = "the platform's notes of what changes owe the attendance database held 50000 rows that no "
                             "change writes";
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_EQ(logged.find(line), logged.rfind(line)) << "one line";
    EXPECT_NE(logged.find("removed, 25000 of PersonItemEx.db and 25000 of GroupItemEx.db"), std::string::npos) << logged;

    testing::internal::CaptureStderr();
    EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Intents of a kind the program writes, with targets anyone could have, that no change wrote (forged):
// deletes not every terminal had taken of persons who never were, and one person's many times. The mend
// names as deleted staff whose users stay only persons the platform deleted, each once.
TEST_F(BothDatabases, TheMendNamesOnlyDeletedPersonsThatWereEachOnce)
{
    using DB = CDataBaseOperation;
    Start(0);
    const std::string sales = std::to_string(AddDepartment("Sales"));
    for (const char* name : {"Hal", "Ann"}) ASSERT_EQ(Persons()->SavePerson(Task(name, "Sales")), 1) << name;
    const DB::Intent undecided = Owes(DB::INTENT_DELETE_UNDECIDED);
    ASSERT_EQ(Db()->DeletePersonItems({1}, &undecided), 1);  // Hal's delete, cut before every terminal took it
    SqlRun(PersonFile(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                         "INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) "
                         "SELECT 77, 2, CASE WHEN i % 4 = 0 THEN 1 WHEN i % 4 = 1 THEN 2 ELSE 100 + i END FROM n");

    testing::internal::CaptureStderr();
    const personnel::MendCounts counts = Mend();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(counts.usersKept.count, 1u);
    EXPECT_EQ(counts.usersKept.first, std::vector<unsigned>{1});
    EXPECT_NE(logged.find("deleted staff whose users stay (not every terminal had taken their delete): 1\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(User(1), "Hal|" + sales) << "her user stays";
    EXPECT_EQ(User(2), "Ann|" + sales);
    EXPECT_EQ(SqlValue(PersonFile(), "SELECT COUNT(*) FROM MirrorIntentTable"), "0");
}

// ---- a process killed between the two commits ---------------------------------------------------------

// The changes KilledBetweenTheCommits has a process of its own make and killed at: its program folder
// comes first on the descriptor ORV_AGREE_FD, then "between" once the platform's commit of the last
// change is made and the attendance's is not.
TEST_F(BothDatabases, DISABLED_ChangesUntilKilled)
{
    const char* fd = std::getenv("ORV_AGREE_FD");
    const char* scenario = std::getenv("ORV_AGREE_SCENARIO");
    if (!fd || !scenario) GTEST_SKIP();
    const int report = std::atoi(fd);
    auto say = [report](const std::string& line) { (void)!::write(report, line.data(), line.size()); };
    const std::string what = scenario;
    Start(what == "import" ? 0 : 1);
    say(dir.Path() + "\n");
    AddDepartment("R&D");
    AddDepartment("Ops");

    if (what == "reported") {
        // Ada's save ends whole; Bea's is killed between her row and her user.
        PausingMirror pausing(personnel::Attendance(), 2, [&] { say("between\n"); });
        personnel::InstallAttendanceMirror(&pausing);
        ASSERT_TRUE(WaitUntil([&] { return Cmd("enroll 1 id=41 name=Ada idcard=P-41") == "enrolled"; }));
        ASSERT_EQ(Cmd("enroll 1 id=42 name=Bea idcard=P-42"), "enrolled");
        WaitUntil([] { return false; }, 120000);
    } else if (what == "editor") {
        // Ann is edited and Bo added, each for the terminal, which does not answer: both rows are
        // written, neither attendance user.
        ASSERT_EQ(Persons()->SavePerson(Task("Ann", "R&D")), 1);
        ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=600000"), 1);  // answers awaited until the kill
        ASSERT_EQ(Cmd("silent 1 add"), "silent add");
        ASSERT_EQ(Cmd("silent 1 edit"), "silent edit");
        personnel::PersonSaveTask ann = Task("Ann King", "Ops");
        ann.person.dwID = unsigned(std::stoul(SqlValue(PersonFile(), "SELECT dwID FROM PersonItemTable WHERE dwCustomizeID = 1")));
        ann.person.dwCustomizeID = 1;
        ann.targets = Terminals({1001});
        personnel::PersonSaveTask bo = Task("Bo", "R&D");
        bo.targets = Terminals({1001});
        for (const personnel::PersonSaveTask* t : {&ann, &bo}) {
            Persons()->SetPendingPerson(t->person, t->extra, t->picture.data(), t->targets);
            ASSERT_TRUE(Persons()->StartSave());
        }
        ASSERT_TRUE(WaitUntil([&] {
            return SqlValue(PersonFile(), "SELECT group_concat(szName || '|' || szGroupInfo) FROM "
                                       "(SELECT szName, szGroupInfo FROM PersonItemTable ORDER BY dwCustomizeID)") ==
                   "Ann King|Ops,Bo|R&D";
        }));
        say("between\n");
        WaitUntil([] { return false; }, 120000);
    } else if (what == "snapshot") {
        // Fay is made from a snapshot for the terminal, which does not answer: her row is written, and
        // whether she gets a user waits for the terminal's answer.
        ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=600000"), 1);
        ASSERT_EQ(Cmd("silent 1 add"), "silent add");
        static personnel::PersonSaver snapshot(personnel::SaveKind::Staff);
        snapshot.SetAttendanceOnlyWhenAllWritten(true);
        personnel::PersonSaveTask fay = Task("Fay", "R&D");
        fay.targets = Terminals({1001});
        snapshot.SetPendingPerson(fay.person, fay.extra, fay.picture.data(), fay.targets);
        ASSERT_TRUE(snapshot.StartSave());
        ASSERT_TRUE(WaitUntil([&] { return SqlValue(PersonFile(), "SELECT szName FROM PersonItemTable") == "Fay"; }));
        say("between\n");
        WaitUntil([] { return false; }, 120000);
    } else if (what == "delete" || what == "deleted") {
        // Ann and Bea are deleted: the terminal does not answer (delete), or it takes the delete and the
        // process is killed at Ann's attendance user (deleted).
        ASSERT_EQ(Persons()->SavePerson(Task("Ann", "R&D")), 1);
        ASSERT_EQ(Persons()->SavePerson(Task("Bea", "R&D")), 1);
        SqlRun(AttendanceFile(dir.Path()), "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('1', '2024-03-01 09:00:00'), "
                                           "('2', '2024-03-01 09:00:00')");
        PausingMirror pausing(personnel::Attendance(), 1, [&] { say("between\n"); });
        if (what == "delete") {
            ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=600000"), 1);
            ASSERT_EQ(Cmd("silent 1 batchdel"), "silent batchdel");
        } else {
            personnel::InstallAttendanceMirror(&pausing);
        }
        std::thread([] { Persons()->DeletePersons(); }).detach();  // every staff member of the search
        if (what == "delete") {
            ASSERT_TRUE(WaitUntil([&] { return SqlValue(PersonFile(), "SELECT MIN(dwbDelete) FROM PersonItemTable") == "1"; }));
            say("between\n");
        }
        WaitUntil([] { return false; }, 120000);
    } else if (what == "department") {
        // QA's row is written, its attendance department not.
        PausingMirror pausing(personnel::Attendance(), 1, [&] { say("between\n"); });
        personnel::InstallAttendanceMirror(&pausing);
        AddDepartment("QA");
    } else if (what == "import") {
        // Five rows of a workbook stored; the process is killed at the third row's user.
        const std::string folder = dir.Path() + "/out";
        fs::create_directories(folder + "/Picture");
        xls::Writer w;
        std::vector<xls::Column> columns;
        for (LangKey k : personnel::ImportColumnKeys()) columns.push_back({ToUtf8(GetLangText(k))});
        ASSERT_TRUE(w.create(folder + "/list.xls"));
        ASSERT_TRUE(w.addSheet("Sheet1", columns));
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "Row " + std::to_string(i);
            std::ofstream(folder + "/Picture/" + std::to_string(i) + ".jpg", std::ios::binary) << Face(name);
            std::vector<std::string> row(personnel::kImportColumnCount);
            row[1] = name;
            row[10] = i % 2 ? "R&D" : "Ops";
            row[13] = std::to_string(100 + i);
            row[14] = std::to_string(i) + ".jpg";
            ASSERT_TRUE(w.appendRow(row).IsWritten());
        }
        ASSERT_TRUE(w.close());
        PausingMirror pausing(personnel::Attendance(), 3, [&] { say("between\n"); });
        personnel::InstallAttendanceMirror(&pausing);
        CPersonImportControl::GetInstance()->SetDevices({});
        CPersonImportControl::GetInstance()->SetImportSource(folder + "/list.xls", IMPORT_MODE_WORKBOOK);
        ASSERT_TRUE(CPersonImportControl::GetInstance()->StartImport(true));
        WaitUntil([] { return false; }, 120000);
    }
}

class KilledBetween : public BothDatabases {
protected:
    // Runs DISABLED_ChangesUntilKilled with the scenario in a process of its own, kills it (SIGKILL)
    // once it says "between" and answers its program folder.
    std::string KillBetween(const std::string& scenario)
    {
        ChildTest child("BothDatabases.DISABLED_ChangesUntilKilled", "ORV_AGREE_FD", {"ORV_AGREE_SCENARIO=" + scenario});
        std::string folder;
        const bool between = child.ReadUntil(
            [&](const std::string& line) {
                if (folder.empty()) folder = line;
                return line == "between";
            },
            180);
        EXPECT_TRUE(between) << scenario;
        EXPECT_TRUE(child.Kill());
        return folder;
    }
    // The program started on the folder with the switches given after its centre.
    void Launch(QProcess& program, const std::string& home, const QStringList& switches)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(home));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORV_MODAL_ANSWER", "1");
        program.setProcessEnvironment(env);
        const std::string centre = testnet::Get().Ip(1);
        const std::string address = centre + ":" + std::to_string(testnet::Get().Port(centre));
        program.start(QString::fromStdString(std::string(std::getenv("ORV_BIN_DIR")) + "/OrvantisMngPlatform"),
                      QStringList{"--centre", QString::fromStdString(address)} + switches);
    }
    // The program started on the folder and closed by itself: what it logged.
    std::string StartProgram(const std::string& home)
    {
        QProcess program;
        Launch(program, home, {"--quit-after", "1500"});
        EXPECT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitCode(), 0);
        return program.readAllStandardError().toStdString();
    }
    // The program started on the folder and sent SIGTERM once `ready` holds (given what it logged so far):
    // its exit status and what it logged.
    std::pair<int, std::string> TerminateProgramWhen(const std::string& home, const std::function<bool(const std::string&)>& ready)
    {
        QProcess program;
        Launch(program, home, {});
        std::string logged;
        const bool readied = WaitFor([&] {
            program.waitForReadyRead(5);
            logged += program.readAllStandardError().toStdString();
            return ready(logged) || program.state() == QProcess::NotRunning;
        }, 5 * testwait::kBoundMs);
        EXPECT_TRUE(readied && program.state() == QProcess::Running) << logged;
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(120000));
        logged += program.readAllStandardError().toStdString();
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, logged};
    }
    TempDir runtime;
};

TEST_F(KilledBetween, AChangeKilledBetweenItsCommitsIsPutRightAtTheNextStart)
{
    struct Case {
        const char* scenario;
        size_t users;                       // the users the platform's rows say there are
        std::vector<std::string> keptOut;   // of those, the ones that stay without a user
        std::vector<std::string> keptIn;    // users of deleted persons that stay
        const char* mendedLine;             // what the next start logs (null: nothing to put right)
    } cases[] = {
        {"reported", 2, {}, {}, "1 user added, 0 changed"},  // Bea
        {"editor", 2, {}, {}, "1 user added, 1 changed"},    // Bo; Ann's new name and department
        {"import", 5, {}, {}, "3 users added, 0 changed"},    // rows 3 to 5
        // Whether the terminal took Fay was never known: she stays without a user, as when it refused.
        {"snapshot", 1, {"1|Fay|1"}, {}, nullptr},
        // Whether the terminal took the delete was never known: the users stay, with their punches.
        {"delete", 0, {}, {"1|Ann|1", "2|Bea|1"}, "whose users stay (not every terminal had taken their delete): 1, 2"},
        {"deleted", 0, {}, {}, "0 users added, 0 changed, 2 deleted; 0 departments added, 0 deleted; users deleted: 1, 2"},
        {"department", 0, {}, {}, "1 department added, 0 deleted; departments added: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const std::string home = KillBetween(c.scenario);
        ASSERT_FALSE(home.empty());
        ASSERT_EQ(UsersThePlatformHolds(home).size(), c.users);
        std::vector<std::string> wanted = UsersThePlatformHolds(home);
        for (const std::string& u : c.keptOut) std::erase(wanted, u);
        wanted.insert(wanted.end(), c.keptIn.begin(), c.keptIn.end());
        std::sort(wanted.begin(), wanted.end());
        const bool apart =
            UsersTheAttendanceHolds(home) != wanted || DepartmentsTheAttendanceHolds(home) != DepartmentsThePlatformHolds(home);
        EXPECT_EQ(apart, c.mendedLine && c.keptIn.empty()) << "the kill left them apart, for the start to put right";

        testhome::Fill(home);
        const std::string logged = StartProgram(home);
        EXPECT_EQ(UsersTheAttendanceHolds(home), wanted);
        EXPECT_EQ(DepartmentsTheAttendanceHolds(home), DepartmentsThePlatformHolds(home));
        if (c.keptIn.empty()) {
            EXPECT_EQ(SqlValue(AttendanceFile(home), "SELECT COUNT(*) FROM tb_acc_monitor_log"), "0");
        } else {
            EXPECT_EQ(SqlValue(AttendanceFile(home), "SELECT COUNT(*) FROM tb_acc_monitor_log"), "2") << "kept with their punches";
        }
        if (c.mendedLine) {
            EXPECT_NE(logged.find(c.mendedLine), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find("put right"), std::string::npos) << logged;
        }
        EXPECT_EQ(StartProgram(home).find("put right"), std::string::npos) << "nothing left to put right";
        fs::remove_all(home);
    }
}

// A close (SIGTERM, as Ctrl+C and the close button) while the start makes a lost attendance database
// again ends the remake between two pages and closes in order with 0, within its wait for the workers; the
// next start makes the rest.
TEST_F(KilledBetween, ACloseWhileTheStartMakesTheAttendanceDatabaseAgainClosesInOrderAndTheNextStartEndsIt)
{
    constexpr int kPersons = 100000;  // a large site: some fifty pages
    Start(0);
    AddDepartment("Sales");
    FillPersons(PersonFile(), kPersons);
    CVXAttendanceDB::GetInstance()->Close();
    Db()->CloseDataBase();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Attendance() + suffix);
    testhome::Fill(dir.Path());
    // The users made so far, read beside the program (nothing is made before the program makes the file).
    auto made = [&] {
        store::QuietFailures quiet;  // the program may not have written its tables yet
        store::Db raw;
        if (!fs::exists(Attendance()) || raw.OpenExisting(Attendance()) != 0) return 0L;
        store::Stmt s = raw.PrepareOnce("SELECT COUNT(*) FROM tb_USERINFO");
        return s.Next() ? long(s.Int64(0)) : 0L;
    };

    auto [status, logged] = TerminateProgramWhen(dir.Path(), [&](const std::string&) { return made() > 0; });
    EXPECT_EQ(status, 0) << logged;
    EXPECT_NE(logged.find("closed in order"), std::string::npos) << logged;
    EXPECT_NE(logged.find("so far (the next start makes the rest)"), std::string::npos) << logged;
    const long first = made();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, kPersons) << "the remake ended before the close";

    std::tie(status, logged) = TerminateProgramWhen(dir.Path(), [](const std::string& log) {
        return log.find("the attendance database was put right") != std::string::npos;
    });
    EXPECT_EQ(status, 0) << logged;
    EXPECT_NE(logged.find("users added: "), std::string::npos) << logged;
    EXPECT_EQ(made(), kPersons);
}

// What the saves and deletes leave on purpose, and what the attendance pages set, stays as it is at a
// start when no change of the program was cut: a deleted staff member whose delete a terminal failed
// keeps her user with her punches, leave and overtime; a user whose edit a terminal failed keeps her
// name and department; a person a terminal refused has no user; a user on leave stays on leave; a
// user filed under a department the platform deleted keeps it and her punches.
TEST_F(KilledBetween, AStartLeavesWhatNoCutChangeLeftAsItIs)
{
    Start(0);
    AddDepartment("R&D");
    AddDepartment("Ops");
    const unsigned old = AddDepartment("Old");
    for (const char* name : {"Ann", "Ben", "Cid", "Dee", "Eve"}) ASSERT_EQ(Persons()->SavePerson(Task(name, "R&D")), 1) << name;
    ASSERT_EQ(Db()->DeletePersonItems({1}), 1);  // Ann deleted, her user kept
    SqlRun(PersonFile(), "UPDATE PersonItemTable SET szName = 'Ben King', szGroupInfo = 'Ops' WHERE dwCustomizeID = 2");
    SqlRun(Attendance(),
           "UPDATE tb_USERINFO SET ISLEAVE = 1 WHERE USERID = '3';"  // Cid on leave
           "DELETE FROM tb_USER_OF_RUN WHERE USERUID = (SELECT UID FROM tb_USERINFO WHERE USERID = '4');"
           "DELETE FROM tb_USERINFO WHERE USERID = '4';"  // Dee refused by a terminal
           "UPDATE tb_USERINFO SET DEFAULTDEPTID = '" + std::to_string(old) + "' WHERE USERID = '5';"
           "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('1', '2024-03-01 09:00:00'), "
           "('1', '2024-03-01 18:00:00'), ('5', '2024-03-01 09:00:00');"
           "INSERT INTO tb_USER_SPEDAY(UID, USERUID, STARTSPECDAY, ENDSPECDAY, LATEUID, YUANYING) "
           "SELECT 'leave-1', UID, '2024-03-04 09:00:00', '2024-03-04 18:00:00', '', 'ill' FROM tb_USERINFO WHERE USERID = '1';"
           "INSERT INTO tb_USER_OVERTIME(UID, USERUID, STARTTIME, ENDTIME, YUANYING, WORKMINS) "
           "SELECT 'overtime-1', UID, '2024-03-02 09:00:00', '2024-03-02 12:00:00', '', 180 FROM tb_USERINFO WHERE USERID = '1'");
    ASSERT_EQ(Db()->DeleteGroupItem(old), 1);  // Old deleted on the platform, kept by attendance
    const std::vector<std::string> tables = {
        "SELECT USERID || '|' || NAME || '|' || DEFAULTDEPTID || '|' || ISLEAVE || '|' || UID FROM tb_USERINFO",
        "SELECT USERUID || '|' || NUM_OF_RUN_UID FROM tb_USER_OF_RUN",
        "SELECT DEPTID || '|' || DEPTNAME FROM tb_DEPARTMENTS",
        "SELECT id || '|' || USERID || '|' || TIME FROM tb_acc_monitor_log",
        "SELECT UID || '|' || USERUID FROM tb_USER_SPEDAY",
        "SELECT UID || '|' || USERUID FROM tb_USER_OVERTIME"};
    auto held = [&] {
        std::vector<std::string> rows;
        for (const std::string& sql : tables) {
            std::vector<std::string> table = SqlColumn(Attendance(), sql);
            std::sort(table.begin(), table.end());
            rows.insert(rows.end(), table.begin(), table.end());
        }
        return rows;
    };
    const std::vector<std::string> before = held();
    ASSERT_EQ(before.size(), 4u + 4u + 3u + 3u + 1u + 1u);
    CVXAttendanceDB::GetInstance()->Close();
    Db()->CloseDataBase();

    testhome::Fill(dir.Path());
    const std::string logged = StartProgram(dir.Path());
    EXPECT_EQ(held(), before);
    EXPECT_EQ(logged.find("put right"), std::string::npos) << logged;
}

}  // namespace
