// A process killed between the two commits of a change (a reported person's save, the editor's save
// waiting for a slow terminal, an import's rows, a snapshot's person, a delete, a department's add) is
// put right by the program's next start.
#include "tests/personnel/AgreeFixture.h"

namespace {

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
