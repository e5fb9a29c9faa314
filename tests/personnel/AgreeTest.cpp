// The platform's and the attendance database after a change that ended between its two commits: a
// process killed there (a reported person's save, the editor's save waiting for a slow terminal, an
// import's rows) is put right by the program's next start; the mend itself puts right what a save or
// a delete would have left, and no more.
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/ChildTest.h"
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

// A mirror that forwards to the program's own and stops the process's work for good at its pauseAt-th
// user write, after saying "between": what a process killed there has done, and nothing more.
class PausingMirror : public personnel::AttendanceMirror {
public:
    PausingMirror(personnel::AttendanceMirror& real, int pauseAt, std::function<void()> between)
        : real_(real), pauseAt_(pauseAt), between_(std::move(between))
    {
    }
    bool HighestDepartmentId(unsigned& id, std::string& why) override { return real_.HighestDepartmentId(id, why); }
    bool AddDepartment(unsigned id, const char* name, std::string& why) override { return real_.AddDepartment(id, name, why); }
    bool DeleteDepartment(unsigned id, std::string& why) override { return real_.DeleteDepartment(id, why); }
    bool HighestUserId(unsigned& id, std::string& why) override { return real_.HighestUserId(id, why); }
    bool HoldsUserId(unsigned id, bool& held, std::string& why) override { return real_.HoldsUserId(id, held, why); }
    bool HasUser(unsigned customizeId) override { return real_.HasUser(customizeId); }
    bool AddUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        Written();
        return real_.AddUser(customizeId, name, departmentId);
    }
    bool ModifyUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        Written();
        return real_.ModifyUser(customizeId, name, departmentId);
    }
    void DeleteUser(unsigned customizeId) override { real_.DeleteUser(customizeId); }

private:
    void Written()
    {
        if (++writes_ < pauseAt_) return;
        between_();
        for (;;) ::pause();
    }
    personnel::AttendanceMirror& real_;
    const int pauseAt_;
    std::function<void()> between_;
    std::atomic<int> writes_{0};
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
        return "users +" + std::to_string(c.usersAdded) + " ~" + std::to_string(c.usersChanged) + " -" +
               std::to_string(c.usersDeleted) + ", departments +" + std::to_string(c.departmentsAdded) + " -" +
               std::to_string(c.departmentsDeleted);
    }
    std::string User(unsigned id)
    {
        return SqlValue(Attendance(), "SELECT NAME || '|' || DEFAULTDEPTID FROM tb_USERINFO WHERE USERID = '" +
                                       std::to_string(id) + "'");
    }
};

// ---- the mend's rules ------------------------------------------------------------------------------------

TEST_F(BothDatabases, TheMendPutsRightWhatAChangeEndedBetweenItsCommitsLeftAndNoMore)
{
    Start(0);
    const unsigned rnd = AddDepartment("R&D");
    const unsigned ops = AddDepartment("Ops");
    const unsigned old = AddDepartment("Old");
    const std::vector<std::pair<std::string, int>> saved = {
        {"Ann", 0}, {"Ben", 0}, {"Cid", 0}, {"Dee", 0}, {"Vic", 1}, {"Val", 1}, {"Eve", 0}};
    for (const auto& [name, kind] : saved) {
        auto& saver = kind ? static_cast<personnel::PersonSaver&>(*TSingleton<CVisitorInfoMngControl>::GetInstance())
                           : static_cast<personnel::PersonSaver&>(*Persons());
        ASSERT_EQ(saver.SavePerson(Task(name, name == "Eve" ? "" : "R&D", kind)), 1) << name;
    }
    SqlRun(Attendance(), "UPDATE tb_DEPARTMENTS SET DefaultSchUID = 'sch-rnd' WHERE DEPTID = '" + std::to_string(rnd) + "';"
                      "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('4', '2024-03-01 09:00:00'), "
                      "('6', '2024-03-01 09:00:00');"
                      "INSERT INTO tb_USERINFO VALUES('stranger', '900', 'Stranger', '777', 0, '');"
                      "INSERT INTO tb_DEPARTMENTS VALUES('elsewhere', '777', 'Elsewhere', '')");
    const std::string cidUid = SqlValue(Attendance(), "SELECT UID FROM tb_USERINFO WHERE USERID = '3'");

    // Each change made its first commit (the platform's) and not its second.
    SqlRun(Attendance(), "DELETE FROM tb_USER_OF_RUN WHERE USERUID IN (SELECT UID FROM tb_USERINFO WHERE USERID IN ('1', '5'));"
                      "DELETE FROM tb_USERINFO WHERE USERID IN ('1', '5')");               // Ann and Vic added
    SqlRun(PersonFile(), "UPDATE PersonItemTable SET szName = 'Ben Moved', szGroupInfo = 'Ops' WHERE dwCustomizeID = 2;"
                      "UPDATE PersonItemTable SET szName = 'Val Renamed' WHERE dwCustomizeID = 6");  // edited
    ASSERT_EQ(Db()->DeletePersonItems({4, 6}), 1);  // Dee deleted; Val, a visitor, retired
    unsigned qa = 0;
    ASSERT_EQ(Db()->InsertGroupItem("QA", 0, qa), 1);  // a department added
    ASSERT_EQ(Db()->DeleteGroupItem(old), 1);           // one deleted

    EXPECT_EQ(Counts(Mend()), "users +2 ~1 -1, departments +1 -1");
    const std::string r = std::to_string(rnd);
    EXPECT_EQ(User(1), "Ann|" + r);
    EXPECT_EQ(SqlValue(Attendance(), "SELECT r.NUM_OF_RUN_UID || '|' || r.STARTDATE || '|' || r.ENDDATE FROM tb_USER_OF_RUN r "
                                  "JOIN tb_USERINFO u ON u.UID = r.USERUID WHERE u.USERID = '1'"),
              "sch-rnd|2019-01-02|2099-12-30")
        << "her department's default schedule, as her save gives it";
    EXPECT_EQ(User(2), "Ben Moved|" + std::to_string(ops));
    EXPECT_EQ(SqlValue(Attendance(), "SELECT UID FROM tb_USERINFO WHERE USERID = '3'"), cidUid) << "untouched";
    EXPECT_EQ(User(4), "") << "a deleted staff member's user goes";
    EXPECT_EQ(SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '4'"), "0") << "with her punches";
    EXPECT_EQ(User(5), "Vic|" + r) << "a new visitor's user";
    EXPECT_EQ(User(6), "Val|" + r) << "a retired visitor keeps hers, edits of a visitor are not mirrored";
    EXPECT_EQ(SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '6'"), "1");
    EXPECT_EQ(User(7), "") << "no department, no user";
    EXPECT_EQ(User(900), "Stranger|777") << "a user the platform holds no row of is kept";
    EXPECT_EQ(SqlColumn(Attendance(), "SELECT DEPTID || '|' || DEPTNAME FROM tb_DEPARTMENTS ORDER BY CAST(DEPTID AS INTEGER)"),
              (std::vector<std::string>{r + "|R&D", std::to_string(ops) + "|Ops", std::to_string(qa) + "|QA", "777|Elsewhere"}));
    // The department cache reads the users again: the pages see them.
    _stAttUser user;
    EXPECT_TRUE(AttendanceUser(1, user));
    EXPECT_FALSE(AttendanceUser(4, user));

    // Put right, nothing more to do.
    EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0");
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
    EXPECT_EQ(Counts(Mend()), "users +0 ~0 -0, departments +0 -0");
    EXPECT_EQ(User(1), "");

    personnel::PersonSaveTask edit = Task("Fay", "R&D");
    edit.person.dwID = unsigned(std::stoul(SqlValue(PersonFile(), "SELECT dwID FROM PersonItemTable WHERE dwCustomizeID = 1")));
    edit.person.dwCustomizeID = 1;
    ASSERT_EQ(Persons()->SavePerson(edit), 1);
    EXPECT_NE(User(1), "");
    SqlRun(Attendance(), "DELETE FROM tb_USERINFO WHERE USERID = '1'");
    EXPECT_EQ(Counts(Mend()), "users +1 ~0 -0, departments +0 -0");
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
    // The program started on the folder and closed by itself: what it logged.
    std::string StartProgram(const std::string& home)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(home));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORV_MODAL_ANSWER", "1");
        program.setProcessEnvironment(env);
        const std::string centre = testnet::Get().Ip(1);
        const std::string address = centre + ":" + std::to_string(testnet::Get().Port(centre));
        program.start(QString::fromStdString(std::string(std::getenv("ORV_BIN_DIR")) + "/OrvantisMngPlatform"),
                      {"--centre", QString::fromStdString(address), "--quit-after", "1500"});
        EXPECT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitCode(), 0);
        return program.readAllStandardError().toStdString();
    }
    TempDir runtime;
};

TEST_F(KilledBetween, AChangeKilledBetweenItsCommitsIsPutRightAtTheNextStart)
{
    struct Case {
        const char* scenario;
        size_t users;            // the users the platform's rows say there are
        const char* mendedLine;  // what the next start logs
    } cases[] = {
        {"reported", 2, "1 users added, 0 changed"},  // Bea
        {"editor", 2, "1 users added, 1 changed"},    // Bo; Ann's new name and department
        {"import", 5, "3 users added, 0 changed"},    // rows 3 to 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const std::string home = KillBetween(c.scenario);
        ASSERT_FALSE(home.empty());
        ASSERT_EQ(UsersThePlatformHolds(home).size(), c.users);
        EXPECT_NE(UsersTheAttendanceHolds(home), UsersThePlatformHolds(home)) << "the kill left them apart";

        testhome::Fill(home);
        const std::string logged = StartProgram(home);
        EXPECT_EQ(UsersTheAttendanceHolds(home), UsersThePlatformHolds(home));
        EXPECT_NE(logged.find(c.mendedLine), std::string::npos) << logged;
        EXPECT_EQ(StartProgram(home).find("put right"), std::string::npos) << "nothing left to put right";
        fs::remove_all(home);
    }
}

}  // namespace
