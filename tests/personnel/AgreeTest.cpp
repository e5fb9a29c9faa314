// The platform's and the attendance database after a change that ended between its two commits: the
// mend replays what each cut change still owed, and touches nothing else (a process killed there:
// AgreeKilledTest.cpp).
#include "tests/personnel/AgreeFixture.h"

namespace {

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

// The program's stop (its close) ends the mend between two pages, or between two steps of a page, which
// is then not made: what it made stays, its log says the next start does the rest, and the next start
// does it.
TEST_F(BothDatabases, TheProgramsStopEndsTheMendBetweenTwoPagesAndTheNextStartDoesTheRest)
{
    Start(0);
    AddDepartment("Sales");
    constexpr unsigned kCut = 2 * personnel::kMendPage + 100;  // three pages of saves cut between their commits
    FillPersons(PersonFile(), kCut);
    SqlRun(PersonFile(), "INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT 1, 1, dwCustomizeID FROM "
                         "PersonItemTable");
    size_t pages = 0;
    WatchingMirror watching(personnel::Attendance(), [&](const std::vector<personnel::MendStep>&) {
        if (++pages == 2) plat::RequestStop();  // the close comes while the second page is made
    });
    personnel::InstallAttendanceMirror(&watching);
    personnel::MendCounts counts;
    std::string why;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(personnel::MendAttendance(counts, why));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(pages, 2u);
    const std::string made = SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_USERINFO");
    EXPECT_EQ(made, std::to_string(personnel::kMendPage)) << "the first page, not the one the close cut";
    EXPECT_NE(logged.find("not put right against the platform's: the program's close stopped it; the next start does "
                          "the rest"),
              std::string::npos)
        << logged;

    plat::ResetStopForTests();
    EXPECT_EQ(Counts(Mend()), "users +" + std::to_string(kCut - personnel::kMendPage) + " ~0 -0, departments +0 -0");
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

}  // namespace
