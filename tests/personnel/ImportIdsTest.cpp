// The ids the import and the other paths give a new identity beside a populated attendance database.
#include "tests/personnel/ImportFixture.h"

namespace {

using namespace importtest;

// ---- ids of new identities --------------------------------------------------------------------------------

// Every path that gives a person an id of the platform's own: the editor's new person and new visitor,
// a person a terminal reports without an id, a workbook row without one and a picture-folder file. The
// attendance database holds users 1 (Ann) and 2 (Bob) and a punch of 3 (Cy, in no department, so no
// user).
class PersonIds : public ImportTest {
protected:
    struct Path {
        const char* what;
        std::function<void()> save;
        unsigned id;  // the id the new person gets
        const char* name;
        bool user;    // she is an attendance user (she has a department)
    };
    void Seed()
    {
        AddDepartment("Sales");
        for (const char* name : {"Ann", "Bob", "Cy"}) ASSERT_EQ(Staff()->SavePerson(Task(name, name[0] == 'C' ? "" : "Sales")), 1);
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
        ASSERT_TRUE(raw.Exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('3', '2024-05-06 09:00:00')"));
    }
    static personnel::PersonSaveTask Task(const std::string& name, const std::string& department, int kind = 0)
    {
        personnel::PersonSaveTask t;
        CopyToField(t.person.szName, sizeof t.person.szName, name);
        personnel::SetDepartment(t.person, t.extra, department);
        t.person.bUserValidList = kind;
        t.picture = Face(name);
        t.person.dwPicSize = int32_t(t.picture.size());
        return t;
    }
    std::vector<Path> Paths()
    {
        return {
            {"the editor's new person", [] { EXPECT_EQ(Staff()->SavePerson(Task("Eve", "Sales")), 1); }, 4, "Eve", true},
            {"the editor's new visitor", [] { EXPECT_EQ(Visitors()->SavePerson(Task("Vera", "Sales", 1)), 1); }, 5, "Vera", true},
            {"a terminal's report without an id",
             [] {
                 const personnel::PersonSaveTask t = Task("Tom", "Sales");
                 EXPECT_EQ(Staff()->SaveReportedPerson(t.person, t.extra, t.picture), 1);
             },
             6, "Tom", true},
            {"a workbook row without an id",
             [&] {
                 Picture("w.jpg");
                 Workbook({{{NAME, "Wendy"}, {DEPT, "Sales"}, {IMAGE, "w.jpg"}}});
                 EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
             },
             7, "Wendy", true},
            {"a picture-folder file",
             [&] {
                 const std::string folder = out + "/faces";
                 std::filesystem::create_directories(folder);
                 std::ofstream(folder + "/Pia.jpg", std::ios::binary) << Face("Pia");
                 EXPECT_EQ(RunImport(folder, IMPORT_MODE_PICTURES), IMPORT_FINISHED);
             },
             8, "Pia", false},
        };
    }
    // Each path in turn, the person file made anew (found empty) before each when asked: the new
    // person's id, her attendance user and the users before her, untouched. With lastHeld the
    // attendance database holds a punch of 4294967295, the last id.
    void SaveOnEachPath(bool madeAnew, bool lastHeld = false)
    {
        Seed();
        if (lastHeld) {
            store::Db raw;
            ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
            ASSERT_TRUE(raw.Exec("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('4294967295', '2024-05-06 09:00:00')"));
        }
        const std::string file = CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
        std::string users = "1 Ann,2 Bob";
        for (const Path& p : Paths()) {
            SCOPED_TRACE(p.what);
            if (madeAnew) {
                Db()->CloseDataBase();
                for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file + suffix);
                std::filesystem::resize_file(file, 0);
                ASSERT_EQ(Db()->OpenDataBase(), 1);
                ASSERT_EQ(Db()->MadeAnew(), std::vector<std::string>{file});
            }
            p.save();
            EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                            "SELECT dwCustomizeID || ' ' || szName FROM PersonItemTable ORDER BY dwID DESC LIMIT 1"),
                      std::to_string(p.id) + " " + p.name);
            if (p.user) users += "," + std::to_string(p.id) + " " + p.name;
            store::Db raw;
            ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
            store::Stmt s = raw.PrepareOnce("SELECT group_concat(USERID || ' ' || NAME) FROM "
                                            "(SELECT * FROM tb_USERINFO ORDER BY CAST(USERID AS INTEGER))");
            EXPECT_EQ(s.Next() ? s.Text(0) : "", users);
        }
    }
};

// On an intact pair of databases each path gives the next id of the person table, as it always has.
TEST_F(PersonIds, OnAnIntactPairEachPathGivesTheNextIdOfThePersonTable) { SaveOnEachPath(false); }

// A person file made anew beside a populated attendance database: each path gives an id above every
// id the attendance database holds (a user's, a punch's), so no new person takes over an old
// person's user, punches or reports.
TEST_F(PersonIds, AfterThePersonFileWasMadeAnewEachPathGivesAnIdTheAttendanceDatabaseDoesNotHold) { SaveOnEachPath(true); }

// The attendance database holds the last id, 4294967295: each path still gives an id, one that
// neither database holds, also after the person file was made anew.
TEST_F(PersonIds, WithTheLastIdHeldByTheAttendanceDatabaseEachPathStillGivesAnId)
{
    SaveOnEachPath(false, true);
}
TEST_F(PersonIds, WithTheLastIdHeldAndThePersonFileMadeAnewEachPathStillGivesAnIdHeldNowhere)
{
    SaveOnEachPath(true, true);
}

// Without the attendance database's numbers no id of the platform's own is given: the editor's save
// fails and stores nothing, an import row without an id is refused with its log line. Ids that come
// with the person are stored as before.
TEST_F(PersonIds, WhileTheAttendanceDatabaseCannotBeReadOnlyGivenIdsAreStored)
{
    AddDepartment("Sales");
    CVXAttendanceDB::GetInstance()->Close();
    EXPECT_EQ(Staff()->SavePerson(Task("Eve", "Sales")), 2);
    const personnel::PersonSaveTask t = [] {
        personnel::PersonSaveTask reported = Task("Tom", "Sales");
        reported.person.dwCustomizeID = 41;
        return reported;
    }();
    EXPECT_EQ(Staff()->SaveReportedPerson(t.person, t.extra, t.picture), 1);
    Picture("w.jpg");
    Workbook({{{NAME, "Wendy"}, {DEPT, "Sales"}, {IMAGE, "w.jpg"}}, {{NAME, "Xena"}, {DEPT, "Sales"}, {IMAGE, "w.jpg"}, {ID, "50"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "2/1/1");
    EXPECT_EQ(ImportLog(), std::vector<std::string>{"0|1|Wendy:Import failed"});
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID || ' ' || szName) FROM (SELECT * FROM PersonItemTable ORDER BY dwID)"),
              "41 Tom,50 Xena");
}

// Every id from outside up to 4294967295 is taken: a workbook row's, a terminal's report's. With the
// last id held, every path still gives new persons ids, none that a row, a user or a punch holds.
TEST_F(PersonIds, IdsFromOutsideUpToTheLastAreTakenAndNewPersonsStillGetIds)
{
    Seed();
    Picture("m.jpg");
    Workbook({{{NAME, "Max"}, {DEPT, "Sales"}, {IMAGE, "m.jpg"}, {ID, "4294967295"}},
              {{NAME, "Hal"}, {DEPT, "Sales"}, {IMAGE, "m.jpg"}, {ID, "2147483648"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(ImportLog(), std::vector<std::string>{});
    personnel::PersonSaveTask reported = Task("Rex", "Sales");
    reported.person.dwCustomizeID = 3000000000u;
    EXPECT_EQ(Staff()->SaveReportedPerson(reported.person, reported.extra, reported.picture), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT group_concat(dwCustomizeID || ' ' || szName) FROM "
                                                       "(SELECT * FROM PersonItemTable WHERE dwID > 3 ORDER BY dwID)"),
              "4294967295 Max,2147483648 Hal,3000000000 Rex");
    std::vector<std::string> users;
    for (unsigned id : {2147483648u, 3000000000u, 4294967295u}) {
        _stAttUser user;
        if (AttendanceUser(id, user)) users.push_back(user.USERID + " " + user.NAME);
    }
    EXPECT_EQ(users, (std::vector<std::string>{"2147483648 Hal", "3000000000 Rex", "4294967295 Max"}));
    for (const Path& p : Paths()) {
        SCOPED_TRACE(p.what);
        p.save();
        EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                        "SELECT dwCustomizeID || ' ' || szName FROM PersonItemTable ORDER BY dwID DESC LIMIT 1"),
                  std::to_string(p.id) + " " + p.name);
    }
}

// A number whose user was kept (her delete a terminal failed: that terminal still lets her pass, and
// her punches count) keeps that one user whatever path gives the number again: a workbook row or a
// terminal's report of her id changes it as the editor's save would (name, department, not on leave)
// and never adds a second one beside it, which would list each of her punches twice.
TEST_F(PersonIds, ANumberWhoseUserWasKeptKeepsThatOneUserWhenItIsGivenAgain)
{
    Seed();
    const std::string ops = std::to_string(AddDepartment("Ops"));
    const std::string sales = Value(CDataBaseOperation::TB_GROUPITEM, "SELECT dwID FROM GroupItemTable WHERE szGroupInfo = 'Sales'");
    const std::string attendance = CDataBaseOperation::DataFolder() + "/vxattendance.db";
    auto column = [&](const std::string& sql) {
        store::Db raw;
        EXPECT_EQ(raw.Open(attendance), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        std::vector<std::string> out;
        while (s.Next()) out.push_back(s.Text(0));
        return out;
    };
    auto run = [&](const std::string& sql) {
        store::Db raw;
        ASSERT_EQ(raw.Open(attendance), 0);
        ASSERT_TRUE(raw.Exec(sql.c_str())) << sql;
    };
    run("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('1', '2024-05-06 09:00:00')");
    const std::vector<std::string> uid = column("SELECT UID FROM tb_USERINFO WHERE USERID = '1'");
    ASSERT_EQ(uid.size(), 1u);
    struct Case {
        const char* what;
        std::function<void()> giveAgain;
    } cases[] = {
        {"a workbook row with her id",
         [&] {
             Picture("a.jpg");
             Workbook({{{NAME, "Ann Lee"}, {DEPT, "Ops"}, {IMAGE, "a.jpg"}, {ID, "1"}}});
             EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
             EXPECT_EQ(Import()->DatabaseRow().dwSuccess, 1u);
         }},
        {"a terminal's report of her id",
         [] {
             personnel::PersonSaveTask t = Task("Ann Lee", "Ops");
             t.person.dwCustomizeID = 1;
             EXPECT_EQ(Staff()->SaveReportedPerson(t.person, t.extra, t.picture), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a delete a terminal failed leaves: her row deleted, her user kept (here on leave).
        ASSERT_EQ(Db()->DeletePersonItems({1}), 1);
        run("UPDATE tb_USERINFO SET NAME = 'Ann', DEFAULTDEPTID = '" + sales + "', ISLEAVE = 1 WHERE USERID = '1'");
        c.giveAgain();
        EXPECT_EQ(column("SELECT UID || '|' || NAME || '|' || DEFAULTDEPTID || '|' || ISLEAVE FROM tb_USERINFO "
                         "WHERE USERID = '1'"),
                  std::vector<std::string>{uid[0] + "|Ann Lee|" + ops + "|0"});
        EXPECT_EQ(column("SELECT COUNT(*) FROM view_acc_monitor_log WHERE USERID = '1'"), std::vector<std::string>{"1"});
        _stAttUser user;
        ASSERT_TRUE(AttendanceUser(1, user));
        EXPECT_EQ(user.NAME, "Ann Lee");
    }
}

// After a person with 2147483647 the rows without ids get the ids above it: a workbook whose first row
// has 2147483647 is stored whole, and so is a later one of rows without ids.
TEST_F(PersonIds, AfterTheId2147483647RowsWithoutIdsAreStored)
{
    AddDepartment("Sales");
    Picture("a.jpg");
    Workbook({{{NAME, "Ada"}, {IMAGE, "a.jpg"}, {ID, "2147483647"}}, {{NAME, "Bo"}, {IMAGE, "a.jpg"}},
              {{NAME, "Cy"}, {IMAGE, "a.jpg"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    Workbook({{{NAME, "Di"}, {IMAGE, "a.jpg"}}, {{NAME, "Ed"}, {IMAGE, "a.jpg"}}, {{NAME, "Flo"}, {IMAGE, "a.jpg"}}});
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "6/6/0");
    EXPECT_EQ(ImportLog(), std::vector<std::string>{});
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID || ' ' || szName) FROM (SELECT * FROM PersonItemTable ORDER BY dwID)"),
              "2147483647 Ada,2147483648 Bo,2147483649 Cy,2147483650 Di,2147483651 Ed,2147483652 Flo");
}

}  // namespace
