// The save of a person or visitor: the person table, the blob files, the terminals (simulated, over
// loopback) with one log line each, the attendance user, the result to the page; and the silent save
// of a person that a terminal reports.
#include <fstream>
#include <mutex>

#include "attendance/db/AttPassPunch.h"
#include "common/FailedLogSyncs.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "tests/personnel/PersonnelFixture.h"

namespace {

std::mutex g_resultsLock;
std::vector<int> g_results;
void OnResult(int result)
{
    std::lock_guard lock(g_resultsLock);
    g_results.push_back(result);
}
std::vector<int> Results()
{
    std::lock_guard lock(g_resultsLock);
    return g_results;
}

CPersonInfoMngControl* Persons() { return TSingleton<CPersonInfoMngControl>::GetInstance(); }
CVisitorInfoMngControl* Visitors() { return TSingleton<CVisitorInfoMngControl>::GetInstance(); }

std::string Face(const std::string& label, size_t bytes = 0)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(64, 80, label, bytes);
    return std::string(jpeg.begin(), jpeg.end());
}

// A zero-filled record with a name and a department (UTF-8 in, ANSI in the record) and a picture.
personnel::PersonSaveTask Task(const std::string& name, const std::string& department, int kind = 0,
                               const std::string& picture = Face("face"))
{
    personnel::PersonSaveTask t;
    CopyToField(t.person.szName, sizeof t.person.szName, ToAnsi(name));
    CopyToField(t.person.szNotes, sizeof t.person.szNotes, ToAnsi(department));
    CopyToField(t.extra.szGroupInfo, sizeof t.extra.szGroupInfo, ToAnsi(department));
    t.person.bUserValidList = kind;
    t.person.dwPicSize = int32_t(picture.size());
    t.picture = picture;
    return t;
}

class PersonSave : public PersonnelFixture {
protected:
    void SetUp() override
    {
        std::lock_guard lock(g_resultsLock);
        g_results.clear();
    }
    void TearDown() override
    {
        Persons()->SetResultCallback(nullptr);
        Visitors()->SetResultCallback(nullptr);
        PersonnelFixture::TearDown();
    }
    unsigned RowId(unsigned customizeId)
    {
        return unsigned(std::stoul(Value(CDataBaseOperation::TB_PERSONITEM,
                                         "SELECT dwID FROM PersonItemTable WHERE dwCustomizeID = " +
                                             std::to_string(customizeId))));
    }
    std::string Row(unsigned customizeId, const std::string& columns)
    {
        return Value(CDataBaseOperation::TB_PERSONITEM, "SELECT " + columns + " FROM PersonItemTable WHERE dwCustomizeID = " +
                                                            std::to_string(customizeId));
    }
    // The persons a terminal holds: "id=N name=TEXT" per person.
    std::string OnTerminal(int k) { return Cmd("dump " + std::to_string(k) + " persons"); }
    // The first value of a statement of the test's own on the attendance database.
    std::string AttendanceValue(const std::string& sql)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        return s.Next() ? s.Text(0) : std::string();
    }
};

TEST_F(PersonSave, NewPersonsAndVisitorsAreStoredLoggedAndMirrored)
{
    Start(0);
    const unsigned rnd = AddDepartment("R&D");
    struct Case {
        const char* what;
        std::string name, department;
        int kind;
        bool mirrored;
    } cases[] = {
        {"staff in a department", "O'Brien %_\\", "R&D", 0, true},
        {"staff without a department", "张三", "", 0, false},
        {"a department that does not exist", "Li Lei", "Ghost", 0, false},
        {"a visitor with a department", "Visitor V", "R&D", 1, true},
    };
    unsigned id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logged = LogLines().size();
        auto& saver = c.kind ? static_cast<personnel::PersonSaver&>(*Visitors()) : *Persons();
        EXPECT_EQ(saver.SavePerson(Task(c.name, c.department, c.kind)), 1);
        ++id;
        EXPECT_EQ(Row(id, "szName || '|' || szGroupInfo || '|' || bUserValidList || '|' || szDevPath || '|' || dwID"),
                  c.name + "|" + c.department + "|" + std::to_string(c.kind) + "||" + std::to_string(id));
        std::vector<char> picture(blob::kPictureBufferSize);
        int length = 0;
        EXPECT_EQ(CRedundance::ReadPicture(Row(id, "szPicPath").c_str(), blob::kPersonPicture, picture.data(), length), 1);
        EXPECT_EQ(std::string(picture.data(), size_t(length)), Face("face"));
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back(), "0|0|List added successfully");
        _stAttUser user;
        ASSERT_EQ(AttendanceUser(id, user), c.mirrored);
        if (c.mirrored) {
            EXPECT_EQ(ToUtf8(user.NAME), c.name);
            EXPECT_EQ(user.DEFAULTDEPTID, std::to_string(rnd));
        }
    }
}

TEST_F(PersonSave, EditsMirrorStaffInAttendanceAndLeaveVisitorsAlone)
{
    Start(0);
    const unsigned rnd = AddDepartment("R&D");
    const unsigned ops = AddDepartment("Ops");
    ASSERT_EQ(Persons()->SavePerson(Task("No Department", "")), 1);   // 1: no user yet
    ASSERT_EQ(Persons()->SavePerson(Task("Staff", "R&D")), 1);        // 2
    ASSERT_EQ(Visitors()->SavePerson(Task("Guest", "R&D", 1)), 1);   // 3
    struct Case {
        const char* what;
        unsigned id;
        int kind;
        std::string name, department;
        std::string userName, userDepartment;  // expected afterwards ("" no user)
    } cases[] = {
        {"a staff member without a user gets one", 1, 0, "Now In R&D", "R&D", "Now In R&D", std::to_string(rnd)},
        {"a staff member's user follows the edit", 2, 0, "Staff Moved", "Ops", "Staff Moved", std::to_string(ops)},
        {"an edited visitor is not mirrored", 3, 1, "Guest Renamed", "Ops", "Guest", std::to_string(rnd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        personnel::PersonSaveTask t = Task(c.name, c.department, c.kind);
        t.person.dwID = RowId(c.id);
        t.person.dwCustomizeID = c.id;
        auto& saver = c.kind ? static_cast<personnel::PersonSaver&>(*Visitors()) : *Persons();
        EXPECT_EQ(saver.SavePerson(t), 1);
        EXPECT_EQ(Row(c.id, "szName"), c.name);
        _stAttUser user;
        ASSERT_TRUE(AttendanceUser(c.id, user));
        EXPECT_EQ(ToUtf8(user.NAME), c.userName);
        EXPECT_EQ(user.DEFAULTDEPTID, c.userDepartment);
    }
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable"), "3");
}

// What another program (platform-data) adds while the platform runs is in the attendance database but
// not in its cache: a person saved twice still has one user, and the second save's name reaches it.
TEST_F(PersonSave, AnAttendanceUserAddedOutsideTheCacheIsNeverAddedTwice)
{
    Start(0);
    const unsigned rnd = AddDepartment("R&D");
    auto attendanceSql = [&](const std::string& sql) {
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
        ASSERT_TRUE(raw.Exec(sql.c_str()));
    };
    unsigned elsewhere = 0;
    ASSERT_EQ(Db()->InsertGroupItem("Elsewhere", 0, elsewhere), 1);
    attendanceSql("INSERT INTO tb_DEPARTMENTS(UID, DEPTID, DEPTNAME) VALUES('elsewhere', '" + std::to_string(elsewhere) +
                  "', 'Elsewhere')");
    struct Case {
        const char* what;
        unsigned id;
        std::string department;
        unsigned departmentId;
        bool userOutside;  // the user is in the attendance database before the first save
    } cases[] = {
        {"her department was added outside", 11, "Elsewhere", elsewhere, false},
        {"she was added outside", 12, "R&D", rnd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(c.id);
        personnel::PersonSaveTask t = Task("Stored " + id, c.department);
        t.person.dwCustomizeID = c.id;
        ASSERT_EQ(Db()->InsertPersonItem("", "", t.person, t.extra), 1);
        if (c.userOutside)
            attendanceSql("INSERT INTO tb_USERINFO VALUES('outside-" + id + "', '" + id + "', 'Stored " + id + "', '" +
                          std::to_string(c.departmentId) + "', 0, '')");
        for (const char* name : {"First Save", "Second Save"}) {
            personnel::PersonSaveTask edit = Task(name, c.department);
            edit.person.dwID = RowId(c.id);
            edit.person.dwCustomizeID = c.id;
            ASSERT_EQ(Persons()->SavePerson(edit), 1);
        }
        store::Db attendance;
        ASSERT_EQ(attendance.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
        store::Stmt users = attendance.PrepareOnce(
            "SELECT COUNT(*) || '|' || group_concat(NAME || '|' || DEFAULTDEPTID) FROM tb_USERINFO WHERE USERID = ?1");
        users.Bind(1, id);
        ASSERT_TRUE(users.Next());
        EXPECT_EQ(users.Text(0), "1|Second Save|" + std::to_string(c.departmentId));
        _stAttUser user;
        EXPECT_TRUE(AttendanceUser(c.id, user));
        EXPECT_EQ(user.NAME, "Second Save");
    }
}

TEST_F(PersonSave, EveryTerminalIsWrittenInOrderAndAFailureDoesNotStopTheRest)
{
    Start(3);
    AddDepartment("R&D");
    const unsigned ops = AddDepartment("Ops");
    personnel::PersonSaveTask added = Task("Ada", "R&D");
    added.targets = Terminals({1001, 1002, 1003});
    EXPECT_EQ(Persons()->SavePerson(added), 1);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"0|0|List added successfully", "1001|0|List added successfully",
                                                    "1002|0|List added successfully", "1003|0|List added successfully"}));
    for (int k = 1; k <= 3; ++k) EXPECT_NE(OnTerminal(k).find("id=1 name=Ada photo="), std::string::npos) << k;
    const std::string devRef = Row(1, "szDevPath");
    std::vector<int> ids;
    EXPECT_EQ(CRedundance::ReadDevIDList(devRef.c_str(), ids), 1);
    EXPECT_EQ(ids, (std::vector<int>{1001, 1002, 1003}));

    // The second terminal answers the edit with a time-out; the third is written all the same.
    ASSERT_EQ(Cmd("fail 2 edit 500 1"), "fail edit");
    personnel::PersonSaveTask edited = Task("Ada King", "Ops");
    edited.person.dwID = RowId(1);
    edited.person.dwCustomizeID = 1;
    edited.targets = Terminals({1001, 1002, 1003});
    EXPECT_EQ(Persons()->SavePerson(edited), 3);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"0|0|List added successfully", "1001|0|List edited successfully",
                                        "1002|1|List edited failed:Time Out", "1003|0|List edited successfully"}));
    EXPECT_EQ(Row(1, "szName || '|' || szGroupInfo"), "Ada King|Ops");
    EXPECT_NE(OnTerminal(1).find("name=Ada King"), std::string::npos);
    EXPECT_NE(OnTerminal(2).find("name=Ada photo"), std::string::npos);
    EXPECT_NE(OnTerminal(3).find("name=Ada King"), std::string::npos);
    // The attendance user follows the table even though a terminal failed.
    _stAttUser user;
    ASSERT_TRUE(AttendanceUser(1, user));
    EXPECT_EQ(user.NAME, "Ada King");
    EXPECT_EQ(user.DEFAULTDEPTID, std::to_string(ops));

    // A terminal that never answers is logged as a time-out after the library's bound, here a short one
    // for this save alone.
    ASSERT_EQ(Cmd("silent 2 add"), "silent add");
    personnel::PersonSaveTask next = Task("Bo", "");
    next.targets = Terminals({1002, 1003});
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=5000"), 1);
    EXPECT_EQ(Persons()->SavePerson(next), 3);
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
    EXPECT_EQ(LogLines().back(), "1003|0|List added successfully");
    EXPECT_EQ(LogLines()[LogLines().size() - 2], "1002|1|List added failed:Time Out");
    EXPECT_NE(OnTerminal(3).find("id=2 name=Bo"), std::string::npos);
}

TEST_F(PersonSave, NothingIsWrittenAnywhereWhenThePictureOrTheTableFails)
{
    Start(2);
    AddDepartment("R&D");
    struct Case {
        const char* what;
        std::string picture;
        int dwPicSize;
        bool tableRefuses;
    } cases[] = {
        {"no picture", "", 0, false},
        {"a picture one byte over the slot", Face("big", 524288), 524288, false},
        {"a picture length the bytes do not have", Face("short"), 9000, false},
        {"the person table refuses the row", Face("face"), -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tableRefuses) {
            store::Db raw;
            ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
            ASSERT_TRUE(raw.PrepareOnce("CREATE TRIGGER refuse BEFORE INSERT ON PersonItemTable "
                                        "BEGIN SELECT RAISE(ABORT, 'read-only'); END").Run());
        }
        personnel::PersonSaveTask t = Task("Refused", "R&D", 0, c.picture);
        if (c.dwPicSize >= 0) t.person.dwPicSize = c.dwPicSize;
        t.targets = Terminals({1001, 1002});
        const size_t logged = LogLines().size();
        EXPECT_EQ(Persons()->SavePerson(t), 2);
        EXPECT_EQ(LogLines().size(), logged + 1);
        EXPECT_EQ(LogLines().back(), "0|1|List added failed");
        EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable"), "0");
        EXPECT_NE(OnTerminal(1).find("persons 0"), std::string::npos);
        EXPECT_NE(OnTerminal(2).find("persons 0"), std::string::npos);
        _stAttUser user;
        EXPECT_FALSE(AttendanceUser(1, user));
    }
    // The largest picture that fits is taken.
    ASSERT_TRUE(Value(CDataBaseOperation::TB_PERSONITEM, "DROP TRIGGER refuse").empty());
    EXPECT_EQ(Persons()->SavePerson(Task("Largest", "", 0, Face("largest", 524287))), 1);
}

// A person whose row is committed is saved, even when the disk does not confirm the commit (the
// sync after it fails): the page hears so, and she goes to her terminal and to attendance.
TEST_F(PersonSave, APersonCommittedWithoutTheDisksConfirmationIsReportedSaved)
{
    Start(1);
    AddDepartment("R&D");
    Persons()->SetResultCallback(&OnResult);
    const FailedLogSyncs failing;
    struct Case {
        const char* what;
        std::string name;
        bool edit;
    } cases[] = {{"added", "Unconfirmed", false}, {"edited", "Unconfirmed Edit", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        personnel::PersonSaveTask t = Task(c.name, "R&D");
        if (c.edit) {
            t.person.dwID = RowId(1);
            t.person.dwCustomizeID = 1;
        }
        t.targets = Terminals({1001});
        EXPECT_EQ(Persons()->SavePerson(t), 1);
        EXPECT_EQ(Row(1, "szName"), c.name);
        EXPECT_NE(OnTerminal(1).find("id=1 name=" + c.name + " photo="), std::string::npos);
        _stAttUser user;
        ASSERT_TRUE(AttendanceUser(1, user));
        EXPECT_EQ(ToUtf8(user.NAME), c.name);
    }
    EXPECT_EQ(Results(), (std::vector<int>{1, 1}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"0|0|List added successfully", "1001|0|List added successfully",
                                                    "0|0|List added successfully", "1001|0|List edited successfully"}));
}

TEST_F(PersonSave, EditsAppendPicturesAndCustomizeIdsAreNeverGivenTwice)
{
    Start(0);
    for (const char* name : {"One", "Two", "Three"}) ASSERT_EQ(Persons()->SavePerson(Task(name, "")), 1);
    ASSERT_EQ(Db()->DeletePersonItems({2}), 1);
    ASSERT_EQ(Persons()->SavePerson(Task("Four", "")), 1);
    ASSERT_EQ(Db()->DeletePersonItems({4}), 1);
    ASSERT_EQ(Persons()->SavePerson(Task("Five", "")), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID || ':' || szName) FROM PersonItemTable WHERE dwbDelete = 0"),
              "1:One,3:Three,5:Five");

    auto offset = [](const std::string& ref) { return std::stoul(ref.substr(ref.find('_') + 1)); };
    std::string ref = Row(1, "szPicPath");
    for (const char* picture : {"edit one", "edit two"}) {
        personnel::PersonSaveTask t = Task("One", "", 0, Face(picture));
        t.person.dwID = RowId(1);
        t.person.dwCustomizeID = 1;
        ASSERT_EQ(Persons()->SavePerson(t), 1);
        const std::string next = Row(1, "szPicPath");
        EXPECT_GT(offset(next), offset(ref)) << "a fresh record at the end of the file";
        ref = next;
    }
    std::vector<char> picture(blob::kPictureBufferSize);
    int length = 0;
    ASSERT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kPersonPicture, picture.data(), length), 1);
    EXPECT_EQ(std::string(picture.data(), size_t(length)), Face("edit two"));
}

TEST_F(PersonSave, SavesStartedBackToBackEachKeepTheirOwnPerson)
{
    Start(0);
    Persons()->SetResultCallback(&OnResult);
    for (const char* name : {"First", "Second", "Third"}) {
        personnel::PersonSaveTask t = Task(name, "", 0, Face(name));
        Persons()->SetPendingPerson(t.person, t.extra, t.picture.data(), {});
        ASSERT_TRUE(Persons()->StartSave());
    }
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(Results(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(szName) FROM (SELECT szName FROM PersonItemTable ORDER BY szName)"),
              "First,Second,Third");
}

// A person registered at a terminal is reported by it unasked (the simulator's enroll) and saved as
// the main controller files her: the first department, onboarded today, once per ID number, never
// with a picture that is not whole. (Without a department nothing is saved and the ID number is not
// kept: the controller's own tests.)
TEST_F(PersonSave, APersonATerminalReportsIsSavedSilentlyUnderItsOwnId)
{
    Start(1);
    const unsigned desk = AddDepartment("Front desk");
    AddDepartment("Back office");
    Persons()->SetResultCallback(&OnResult);
    // A terminal's reports are taken in the order it sent them: once the last one is stored, the
    // earlier ones have been dealt with.
    auto enrolled = [&](unsigned id) {
        EXPECT_TRUE(WaitUntil([&] { return !Row(id, "szName").empty(); }, 20000)) << id;
        EXPECT_TRUE(control->WaitWorkersIdle(5000));
    };
    const std::string cut = dir.File("cut.jpg");
    {
        const std::string face = Face("cut");
        std::ofstream(cut, std::ios::binary) << face.substr(0, face.size() / 2);
    }
    // (The terminal counts itself online a moment after the platform does: until then it keeps the
    // person without reporting her.)
    ASSERT_TRUE(WaitUntil([&] { return Cmd("enroll 1 id=43 name=Cut idcard=P-43 photo=" + cut) == "enrolled"; }));
    ASSERT_EQ(Cmd("enroll 1 id=41 name=Ada idcard=P-41"), "enrolled");
    enrolled(41);
    EXPECT_EQ(Row(43, "szName || '|' || szPicPath"), "Cut|") << "saved without the picture that is not whole";
    const store::LocalTime today = store::Now();
    EXPECT_EQ(Row(41, "szName || '|' || szGroupInfo || '|' || szNotes || '|' || stBoardingDay || '|' || bUserValidList"),
              "Ada|Front desk|Front desk|" + store::DateText(today.year, today.month, today.day) + "|0");
    EXPECT_EQ(LogLines(), std::vector<std::string>(2, "0|0|List added successfully"));
    _stAttUser user;
    ASSERT_TRUE(AttendanceUser(41, user));
    EXPECT_EQ(user.DEFAULTDEPTID, std::to_string(desk));

    // Ada's ID number again, under another id: taken once per run.
    ASSERT_EQ(Cmd("enroll 1 id=44 name=Other idcard=P-41"), "enrolled");
    ASSERT_EQ(Cmd("enroll 1 id=46 name=Bea idcard=P-46"), "enrolled");
    enrolled(46);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT COUNT(*) || '|' || group_concat(szName) FROM (SELECT szName FROM PersonItemTable ORDER BY dwID)"),
              "3|Cut,Ada,Bea");

    // The page hears only about its own save.
    personnel::PersonSaveTask t = Task("Page Add", "Back office");
    Persons()->SetPendingPerson(t.person, t.extra, t.picture.data(), {});
    ASSERT_TRUE(Persons()->StartSave());
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(Results(), std::vector<int>{1});
    EXPECT_EQ(Row(47, "szName"), "Page Add");
}

// Persons enrolled back to back at one terminal, many more than wait for their save at most: while
// the queue is full the terminal is held back, and every one is saved in both databases.
TEST_F(PersonSave, PersonsEnrolledBackToBackBeyondTheQueueAreAllSaved)
{
    Start(1);
    AddDepartment("Front desk");
    const int persons = 2000;
    auto enroll = [&](int id) { return Cmd("enroll 1 id=" + std::to_string(id) + " idcard=B-" + std::to_string(id)); };
    ASSERT_TRUE(WaitUntil([&] { return enroll(1) == "enrolled"; }));
    for (int id = 2; id <= persons; ++id) ASSERT_EQ(enroll(id), "enrolled");
    const std::string all = std::to_string(persons);
    EXPECT_TRUE(WaitUntil([&] { return AttendanceValue("SELECT COUNT(*) FROM tb_USERINFO") == all; }, 180000));
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(DISTINCT dwCustomizeID) FROM PersonItemTable"), all);
}

// A person whose reported picture is refused is saved without it under the id her terminal knows her
// by: the person the editor adds next gets another id, and her passes are punched as hers.
TEST_F(PersonSave, AReportedPersonWhosePictureIsRefusedKeepsHerIdAndHerPasses)
{
    Start(1);
    CAttPassPunch punch;  // passes of known persons are punched
    control->Services().SetPassStored(&punch);
    AddDepartment("Front desk");
    for (const char* name : {"Ann", "Ben", "Cid", "Dan"}) ASSERT_EQ(Persons()->SavePerson(Task(name, "Front desk")), 1);
    const std::string cut = dir.File("cut.jpg");
    {
        const std::string face = Face("cut");
        std::ofstream(cut, std::ios::binary) << face.substr(0, face.size() / 2);
    }
    ASSERT_TRUE(WaitUntil([&] { return Cmd("enroll 1 id=6 name=Fay idcard=P-6 photo=" + cut) == "enrolled"; }));
    // Reports are taken in the order they came: once Gus is stored, Fay has been dealt with.
    ASSERT_EQ(Cmd("enroll 1 id=5 name=Gus idcard=P-5"), "enrolled");
    ASSERT_TRUE(WaitUntil([&] { return !Row(5, "szName").empty(); }, 20000));
    ASSERT_TRUE(control->WaitWorkersIdle(5000));

    ASSERT_EQ(Persons()->SavePerson(Task("Hal", "Front desk")), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT dwCustomizeID FROM PersonItemTable WHERE szName = 'Hal'"),
              "7");
    EXPECT_EQ(Row(6, "szName || '|' || szPicPath"), "Fay|");
    ASSERT_EQ(Cmd("pass 1 6"), "pass sent");
    EXPECT_TRUE(WaitUntil([&] { return AttendanceValue("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '6'") == "1"; }));
    EXPECT_EQ(AttendanceValue("SELECT NAME FROM tb_USERINFO WHERE USERID = '6'"), "Fay");
    control->StopLink();  // no pass reaches the punch once it is gone
}

// A reported person's name and ID number, whatever bytes came (a field without its terminator, a
// character cut in two, bytes that are no text), are text: the name reads the same in the person table
// and in the attendance database (one cut at a whole character, one conversion), and the ID number is
// single-byte text as the platform keeps ID numbers, any other character made '?'.
TEST_F(PersonSave, AReportedNameAndIdNumberReadTheSameInBothDatabases)
{
    Start(0);
    AddDepartment("Front desk");
    std::string chinese;
    for (int i = 0; i < 15; ++i) chinese += "\xB0\xA1";  // 15 double-byte characters (30 bytes, 45 in UTF-8)
    struct Case {
        std::string name, idNumber;               // as the terminal sent them (up to 32 bytes: no terminator)
        std::string storedName, storedIdNumber;  // UTF-8
    } cases[] = {
        {std::string(32, 'N'), "\xB0\xA1\xFF\x80-1", std::string(31, 'N'), std::string(3, '?') + "-1"},
        {chinese + "AB", std::string(32, '7'), ToUtf8(chinese.substr(0, 20)), std::string(31, '7')},
        {std::string(31, 'M') + "\xB0", "ID-3\x81", std::string(31, 'M'), "ID-3?"},
    };
    unsigned id = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedName);
        _stPersonItem p{};
        _stPersonExtraItem e{};
        std::memcpy(p.szName, c.name.data(), std::min(c.name.size(), sizeof p.szName));
        std::memcpy(p.szIDCard, c.idNumber.data(), std::min(c.idNumber.size(), sizeof p.szIDCard));
        p.dwCustomizeID = ++id;
        CopyToField(e.szGroupInfo, sizeof e.szGroupInfo, "Front desk");
        ASSERT_EQ(Persons()->SaveReportedPerson(p, e, Face("x")), 1);
        EXPECT_EQ(Row(id, "szName"), c.storedName);
        EXPECT_EQ(AttendanceValue("SELECT NAME FROM tb_USERINFO WHERE USERID = '" + std::to_string(id) + "'"), c.storedName);
        EXPECT_EQ(Row(id, "szIDCard"), c.storedIdNumber);
    }
}

}  // namespace
