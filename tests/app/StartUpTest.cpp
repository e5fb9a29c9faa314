// The start of the main window over a program folder that lacks something or holds a database it cannot
// use: the language stored, a missing language file, a program folder refused, the databases damaged,
// read-only, full or emptied, each told once with what to do.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/LogonPageDlg.h"
#include "app/MainControlPanelDlg.h"
#include "app/MainLayout.h"
#include "app/OrvantisMngPlatformApp.h"
#include "app/OrvantisMngPlatformDlg.h"
#include "app/PageTable.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttReportDlg.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/db/AttDate.h"
#include "personnel/PersonInfoMngDlg.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "AppTestEnv.h"
#include "app/SmallDisk.h"
#include "common/FolderText.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "common/TextFit.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/video/Player.h"
#include "platform/win/IniFile.h"
#include "platform/win/Pictures.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "records/core/FirstPageInfoControl.h"
#include "records/FirstPageInfoDlg.h"
#include "records/core/RecordInfoMngControl.h"
#include "records/core/SnapInfoMngControl.h"
#include "records/VideoPlayBackMngDlg.h"
#include "records/VideoRealTimeMngDlg.h"
#include "records/core/VisitorRecordMngControl.h"
#include "store/DataBaseOperation.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace fs = std::filesystem;

namespace {
TEST(StoredLanguageTest, TheSettingsRowChoosesTheLanguageOfTheTexts)
{
    TestApp();
    TempDir home;
    PrepareProgramFolder(home);  // the system alone would give English
    CDataBaseOperation* db = CDataBaseOperation::GetInstance();
    ASSERT_EQ(db->OpenDataBase(), 1);
    ASSERT_EQ(db->SaveSysParam(_stSysParam{LANGUAGE_CHINESE, 0, 0, 0}), 1);
    db->CloseDataBase();
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        EXPECT_EQ(ToUtf8(dlg.Title()), "人脸识别门禁管理平台");
    }
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    plat::SetProgramFolder("");
}

// A program folder that lacks something: the window comes up, and one message tells the operator.
class BrokenFolderTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    TempDir home;
};

// Without its language file the window has no texts: one English message names the file.
TEST_F(BrokenFolderTest, MissingLanguageFileIsReportedOnceInEnglishNamingTheFile)
{
    struct Case {
        const char* what;
        bool config;  // Config/ copied (then English.ini is taken away)
    } cases[] = {{"no Config folder", false}, {"no English.ini", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        PrepareProgramFolder(folder, c.config);
        if (c.config) fs::remove(folder.File("Config/English.ini"));
        std::vector<QString> messages;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<QMessageBox*>(w)) messages.push_back(box->text());
            else if (auto* info = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(QString::fromLatin1(info->GetText()));
            return plat::IDOK;
        });
        {
            COrvantisMngPlatformDlg dlg;
            dlg.EnsureInitialised();
            EXPECT_TRUE(dlg.isVisible());
            ASSERT_TRUE(PumpUntilPosted());  // the start's report, posted by the window, has run
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].contains(QString::fromStdString(folder.File("Config/English.ini")))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].startsWith("The language file")) << messages[0].toStdString();
        }
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        plat::SetModalResponder({});
        plat::SetProgramFolder("");
    }
}

// The other languages the settings can choose are checked too: each file that cannot be read is named
// in the language in use, which still gives the texts.
TEST_F(BrokenFolderTest, AnotherLanguageFileThatCannotBeReadIsNamedInTheLanguageInUse)
{
    struct Case {
        std::vector<const char*> removed;
        std::vector<std::string> told;
    } cases[] = {
        {{}, {}},
        {{"Big5_Chinese.ini"}, {"Language file unavailable: Big5_Chinese.ini"}},
        {{"Chinese.ini", "Big5_Chinese.ini"},
         {"Language file unavailable: Chinese.ini", "Language file unavailable: Big5_Chinese.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.size());
        TempDir folder;
        PrepareProgramFolder(folder);
        for (const char* file : c.removed) fs::remove(folder.File(std::string("Config/") + file));
        std::vector<std::string> messages;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<QMessageBox*>(w)) messages.push_back(box->text().toStdString());
            else if (auto* info = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(info->GetText()));
            return plat::IDOK;
        });
        {
            COrvantisMngPlatformDlg dlg;
            dlg.EnsureInitialised();
            ASSERT_TRUE(PumpUntilPosted());
            EXPECT_EQ(messages, c.told);
            EXPECT_EQ(ToUtf8(dlg.Title()), "Face Recognition Access Management Platform");
        }
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        plat::SetModalResponder({});
        plat::SetProgramFolder("");
    }
}

// The box of a start refused on a program folder the platform cannot write, or may not look into (another
// user's), as a desktop user sees it: the words of its line on stderr, the path and the system's reason.
TEST(RefusalBox, AFolderThatCannotBeWrittenOrReadIsNamedWithTheReason)
{
    TestApp();
    const struct Case {
        std::string text;
        std::string said;
        const char* shot;
    } cases[] = {
        {COrvantisMngPlatformApp::UnwritableFolderText("/home/ada/orvantis",
                                                       "/home/ada/orvantis/Data/data: Read-only file system"),
         "The program folder /home/ada/orvantis cannot be written (/home/ada/orvantis/Data/data: Read-only file "
         "system): the platform would store nothing. Make it writable, or use a program folder of your own: name it "
         "in ORVANTIS_HOME, made as \"A second platform\" in the README shows.",
         "app-folder-cannot-be-written.png"},
        {COrvantisMngPlatformApp::UnreadableFolderText("/home/bo/orvantis", "/home/bo/orvantis/Config: Permission denied"),
         "The program folder /home/bo/orvantis cannot be read (/home/bo/orvantis/Config: Permission denied). Use a "
         "program folder of your own: name it in ORVANTIS_HOME, made as \"A second platform\" in the README shows.",
         "app-folder-cannot-be-read.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        EXPECT_EQ(c.text, c.said);
        const std::unique_ptr<QMessageBox> box = COrvantisMngPlatformApp::RefusalBox(QMessageBox::Critical, c.text);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text().toStdString(), c.text);
        fs::create_directories(std::getenv("ORV_SHOTS_DIR"));
        EXPECT_TRUE(box->grab().save(QString(std::getenv("ORV_SHOTS_DIR")) + "/" + c.shot));
    }
    // Another user's folder: whose it is comes first, then what to do.
    if (::geteuid() != 0) return;
    TempDir hers;
    ASSERT_EQ(::chown(hers.Path().c_str(), 65534, 65534), 0);
    for (const bool written : {true, false}) {
        const std::string where = hers.File(written ? "Data/data" : "Config") + ": Permission denied";
        const std::string text = written ? COrvantisMngPlatformApp::UnwritableFolderText(hers.Path(), where)
                                         : COrvantisMngPlatformApp::UnreadableFolderText(hers.Path(), where);
        EXPECT_EQ(text.find("The program folder " + hers.Path() + (written ? " cannot be written (" : " cannot be read (") +
                            where + "): it is nobody's folder" + (written ? ", and the platform would store nothing. Make it "
                                                                            "writable, or use a program folder of your own"
                                                                          : ". Use a program folder of your own")),
                  0u)
            << text;
    }
}

// A test's program folder takes the build's language files and sound, and nothing of what an operator
// keeps beside them in the build's program folder (settings, the date range, data).
TEST(TestProgramFolder, HoldsTheBuildsLanguageFilesAndSoundOnly)
{
    TempDir bin, home;
    for (const char* file : {"Config/English.ini", "Config/Chinese.ini", "Config/Big5_Chinese.ini", "10219.wav",
                             "Config/timeConfig.ini", "Config/Platform.ini", "Data/data/PersonItemEx.db"})
        bin.Write(file, file);
    const std::string built = std::getenv("ORV_BIN_DIR");
    ::setenv("ORV_BIN_DIR", bin.Path().c_str(), 1);
    PrepareProgramFolder(home);
    ::setenv("ORV_BIN_DIR", built.c_str(), 1);
    plat::SetProgramFolder("");
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), home.Path()).string());
    EXPECT_EQ(files, (std::set<std::string>{"10219.wav", "Config/Big5_Chinese.ini", "Config/Chinese.ini",
                                            "Config/English.ini"}));
}

// What a start makes of the program folder and says about it: the operator's data in private
// folders, an existing attendance database kept as it is, and every file that cannot be opened
// named with the reason. The main window comes up whatever happened.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        CLanguage::SetLocaleProbe([] { return LocaleInfo{}; });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::SetProgramFolder("");
    }
    // Prepares a program folder: the language files and a loopback centre address.
    void Prepare(const std::string& folder)
    {
        testhome::Fill(folder);
        plat::SetProgramFolder(folder);
        UseLoopbackCentre();
    }
    // Starts and closes the main window in folder; the start-up messages it showed. begun: the
    // databases start opening on their own threads first, as the program does. log: the diagnostic
    // lines of the start.
    std::vector<std::string> Start(const std::string& folder, bool begun = false, std::string* log = nullptr)
    {
        plat::SetProgramFolder(folder);
        std::vector<std::string> messages;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        });
        if (log) testing::internal::CaptureStderr();
        if (begun) COrvantisMngPlatformDlg::BeginOpeningDatabases();
        {
            COrvantisMngPlatformDlg dlg;
            dlg.EnsureInitialised();
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(TSingleton<CFirstPageInfoDlg>::GetInstance()->isVisible());
            EXPECT_TRUE(PumpUntilPosted());  // the start's report, posted by the window, has run
            TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        }
        if (log) *log = testing::internal::GetCapturedStderr();
        plat::SetModalResponder({});
        return messages;
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    TempDir home;
};

TEST_F(StartUpTest, MissingDataFolderIsReportedOnceAndTheWindowRunsOn)
{
    Prepare(home.Path());
    home.Write("Data", "a file where the data folder belongs");
    const auto messages = Start(home.Path());
    EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
    // The folder is the whole story: the databases in it follow.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Data folder unavailable. Data/data");
}

// A damaged database, of either kind, is told in three boxes: the file and why, what goes unavailable with
// it (every file the open left closed: the first platform file damaged leaves them all, and the box names
// what it can hold), and what to do.
TEST_F(StartUpTest, DamagedDatabasesAreNamedWithWhatIsUnavailableAndWhatToDo)
{
    const std::string restoreAttendance = "Restore vxattendance.db from a copy, or move it aside: the next start makes "
                                          "it again from the departments and staff.";
    const struct Case {
        const char* platformFile;
        std::vector<std::string> said;
    } cases[] = {
        {"RecordItemEx.db",
         {"Platform database unavailable. RecordItemEx.db: damaged.",
          "Unavailable: pass records, snapshots, system log, accounts, resends to terminals, record synchronisation, "
          "settings.",
          "Restore RecordItemEx.db from a copy, or move it aside: the next start makes it again, empty.",
          "Attendance database unavailable. vxattendance.db: damaged.",
          "Unavailable: the attendance pages and the punches of passes.", restoreAttendance}},
        {"FPStaInfoEx.db",
         {"Platform database unavailable. FPStaInfoEx.db: damaged.",
          "Unavailable: home counts, terminals, centre address, departments, persons, pass records, snapshots, system "
          "log, and more.",
          "Restore FPStaInfoEx.db from a copy, or move it aside: the next start makes it again, empty.",
          "Attendance database unavailable. vxattendance.db: damaged.",
          "Unavailable: the attendance pages and the punches of passes.", restoreAttendance}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformFile);
        TempDir folder;
        Prepare(folder.Path());
        const std::string junk(4096, 'j');
        folder.Write("Data/data/vxattendance.db", junk);
        folder.Write(std::string("Data/data/") + c.platformFile, junk);
        for (bool begun : {false, true}) EXPECT_EQ(Start(folder.Path(), begun), c.said) << "begun " << begun;
    }
}

// The boxes of a damaged database as an operator sees them, in each language: build/shots/
// app-damaged-database-<n>-<language>.png. Every box is measured as it opens (common/TextFit.h).
TEST_F(StartUpTest, TheBoxesOfADamagedDatabaseFitInEachLanguage)
{
    Prepare(home.Path());
    const std::string junk(4096, 'j');
    home.Write("Data/data/vxattendance.db", junk);
    home.Write("Data/data/FPStaInfoEx.db", junk);
    plat::SetModalResponder([](QWidget*) { return plat::IDOK; });
    const std::string shots = std::getenv("ORV_SHOTS_DIR");
    fs::create_directories(shots);
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        EXPECT_TRUE(PumpUntilPosted());
        const std::pair<int, const char*> languages[] = {
            {LANGUAGE_ENGLISH, "English"}, {LANGUAGE_CHINESE, "Chinese"}, {LANGUAGE_BIG5, "Big5_Chinese"}};
        for (const auto& [language, name] : languages) {
            SCOPED_TRACE(name);
            CLanguage::GetInstance()->SetLanguage(language);
            const std::vector<std::string> texts = dlg.StartupProblems();
            ASSERT_EQ(texts.size(), 6u);
            for (size_t i = 0; i < texts.size(); ++i) {
                EXPECT_LT(texts[i].size(), 127u) << ToUtf8(texts[i]);
                CMessageInfoBox box;
                box.setParent(&dlg, Qt::Dialog | Qt::FramelessWindowHint);
                box.SetText(texts[i].c_str());
                plat::SetModalResponder([&](QWidget* w) {
                    EXPECT_TRUE(w->grab().save(QString::fromStdString(shots + "/app-damaged-database-" +
                                                                      std::to_string(i + 1) + "-" + name + ".png")));
                    return plat::IDOK;
                });
                plat::DoModal(&box);
            }
        }
        CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
    }
}

// A damaged file is told once in the log, by its path and reason, as in the box; the files after it,
// which the open did not try, are named as such and called neither damaged nor unopenable.
TEST_F(StartUpTest, ADamagedDatabaseIsLoggedOnceAndTheFilesNotTriedAreNotCalledDamaged)
{
    auto count = [](const std::string& log, const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    Prepare(home.Path());
    home.Write("Data/data/PersonItemEx.db", std::string(4096, 'j'));
    const std::string file = home.Path() + "/Data/data/PersonItemEx.db";
    for (bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "begun" : "opened by the controller");
        std::string log;
        const std::vector<std::string> said = Start(home.Path(), begun, &log);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), "Platform database unavailable. PersonItemEx.db: damaged.");
        EXPECT_EQ(count(log, "PersonItemEx.db"), 1) << log;
        EXPECT_EQ(count(log, file + " could not be opened: damaged (file is not a database)"), 1) << log;
        EXPECT_EQ(count(log, "could not be opened"), 1) << log;
        EXPECT_EQ(count(log, "damaged"), 1) << log;
        EXPECT_EQ(count(log, "the 7 files after it, which were not tried: RecordItemEx.db, SnapItemEx.db, "), 1) << log;
    }
}

// Something else than a file in a database's place (a folder, a FIFO) is named as what it is, in the box and
// in the log, in the words the tools use; it is not called damaged, and what to do follows as for one.
TEST_F(StartUpTest, AFolderOrAFifoInADatabasesPlaceIsNamedAsWhatItIs)
{
    const struct Case {
        const char* file;
        char kind;          // what takes its place: a folder (d) or a FIFO (p)
        std::string box;    // the first box
        std::string words;  // why, in the box and the log
    } cases[] = {
        {"GroupItemEx.db", 'd', "Platform database unavailable. GroupItemEx.db", "it is a folder, not a file"},
        {"GroupItemEx.db", 'p', "Platform database unavailable. GroupItemEx.db", "it is not a regular file"},
        {"vxattendance.db", 'p', "Attendance database unavailable. vxattendance.db", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.kind);
        TempDir folder;
        Prepare(folder.Path());
        const std::string path = folder.File(std::string("Data/data/") + c.file);
        fs::create_directories(fs::path(path).parent_path());
        if (c.kind == 'p') {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            fs::create_directory(path);
        }
        std::string log;
        const std::vector<std::string> said = Start(folder.Path(), false, &log);
        ASSERT_GE(said.size(), 3u);
        EXPECT_EQ(said[0], c.box + ": " + c.words + ".");
        EXPECT_TRUE(said[2].starts_with("Restore " + std::string(c.file) + " from a copy, or move it aside")) << said[2];
        EXPECT_NE(log.find(path + " could not be opened: " + c.words), std::string::npos) << log;
        EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
        EXPECT_EQ(log.find("disk I/O error"), std::string::npos) << log;
    }
}

// A database file cut to no bytes (a crash, a full disk) in a folder that holds data has lost its
// rows: it is made anew, so that the platform goes on with every table, and the operator is told
// once, naming it. In a folder that holds nothing yet (a first start) an empty file is made without
// a word.
TEST_F(StartUpTest, AnEmptyDatabaseAmongOthersIsMadeAnewAndNamedOnce)
{
    auto empty = [](const std::string& path) {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix);
        fs::resize_file(path, 0);
    };
    auto tableRows = [](const std::string& path, const std::string& table) {
        store::Db raw;
        if (raw.Open(path) != 0) return -1;
        store::Stmt count = raw.PrepareOnce(("SELECT COUNT(*) FROM " + table).c_str());
        return count.Next() ? count.Int(0) : -1;
    };
    auto said = [](const std::string& log, const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    const struct Case {
        const char* file;
        const char* table;
        bool begun;
    } cases[] = {
        {"RecordItemEx.db", "RecordItemTable", false},  // the tables after it open too
        {"FPStaInfoEx.db", "FPStaInfoTable", true},
        {"vxattendance.db", "tb_DEPARTMENTS", false},
        {"vxattendance.db", "tb_USER_OF_RUN", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.begun ? ", begun" : ""));
        TempDir folder;
        Prepare(folder.Path());
        EXPECT_TRUE(Start(folder.Path()).empty());
        const std::string data = folder.Path() + "/Data/data/";
        empty(data + c.file);
        std::string log;
        EXPECT_EQ(Start(folder.Path(), c.begun, &log),
                  (std::vector<std::string>{std::string("Empty database made anew; its rows are gone. ") + c.file}));
        EXPECT_EQ(said(log, data + c.file + ": the file was empty and is made anew; its rows are gone"), 1) << log;
        EXPECT_EQ(said(log, "the file was empty"), 1) << log;
        EXPECT_EQ(tableRows(data + c.file, c.table), 0);
        EXPECT_EQ(TSingleton<COrvantisMngPlateformControl>::GetInstance()->DatabaseOpenResult(), 1);
        EXPECT_TRUE(Start(folder.Path()).empty());
    }

    // A first start: the data folder holds nothing but an empty file.
    Prepare(home.Path());
    home.Write("Data/data/RecordItemEx.db", "");
    std::string log;
    EXPECT_TRUE(Start(home.Path(), false, &log).empty());
    EXPECT_EQ(log.find("the file was empty"), std::string::npos) << log;
    EXPECT_EQ(tableRows(home.Path() + "/Data/data/RecordItemEx.db", "RecordItemTable"), 0);
}

// Config/Platform.ini holds the terminal account's password: a start makes a file others may read
// private, with one diagnostic line naming it and its old mode, and leaves a private one alone.
TEST_F(StartUpTest, PlatformIniIsMadePrivateAtTheStart)
{
    Prepare(home.Path());
    const std::string ini = home.Write("Config/Platform.ini", "[TERMINAL ACCOUNT]\nUser=gate\nPassword=p4ss\n");
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    std::string log;
    EXPECT_TRUE(Start(home.Path(), false, &log).empty());
    EXPECT_EQ(Mode(ini), 0600u);
    EXPECT_NE(log.find(ini + " was mode 0644"), std::string::npos) << log;
    EXPECT_EQ(log.find("p4ss"), std::string::npos);
    EXPECT_EQ(plat::GetProfileString(ini, "TERMINAL ACCOUNT", "Password"), "p4ss");

    EXPECT_TRUE(Start(home.Path(), false, &log).empty());
    EXPECT_EQ(Mode(ini), 0600u);
    EXPECT_EQ(log.find("Platform.ini"), std::string::npos) << log;
}

TEST_F(StartUpTest, ReadOnlyDatabasesAreSaidToBeReadOnly)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    Prepare(home.Path());
    EXPECT_TRUE(Start(home.Path()).empty());
    const std::string data = home.Path() + "/Data/data";
    for (const auto& e : fs::directory_iterator(data)) fs::permissions(e.path(), fs::perms::owner_read);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    const auto messages = Start(home.Path());
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Platform database unavailable. FPStaInfoEx.db: read-only.",
                            "Attendance database unavailable. vxattendance.db: read-only.",
                            "Unavailable: the attendance pages and the punches of passes.",
                            "Make vxattendance.db and its folder writable for the user who runs the platform, then "
                            "start it again."}));
}

// A program folder whose disk filled up: the start names the full disk, with advice that keeps the databases
// (free room, then start again), never the advice for a damaged one, and writes none of their files.
TEST_F(StartUpTest, AFullDiskIsNamedAsSuchAndTheDatabasesAreKept)
{
    SmallDisk disk(32 << 20);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    Prepare(disk.Path());
    EXPECT_TRUE(Start(disk.Path()).empty());
    ASSERT_TRUE(disk.Fill());
    const auto before = disk.Sums();
    std::string log;
    const auto messages = Start(disk.Path(), false, &log);
    const auto after = disk.Sums();
    disk.Free();
    EXPECT_EQ(after, before);
    // The folder's end kept in the box, however long its path.
    auto room = [&](const std::string& m) {
        return NamesFolder(m, "The file is whole: free room on the disk that holds ", disk.File("Data/data"),
                           ", then start the platform again.");
    };
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Attendance database unavailable. vxattendance.db: the disk is full."),
              messages.end())
        << ::testing::PrintToString(messages);
    EXPECT_NE(std::find_if(messages.begin(), messages.end(), room), messages.end()) << ::testing::PrintToString(messages);
    for (const std::string& m : messages) EXPECT_EQ(m.find("Restore"), std::string::npos) << m;
    for (const char* wrong : {"move it aside", "damaged"}) EXPECT_EQ(log.find(wrong), std::string::npos) << log;
    // Every line of the diagnostic log that names the full disk says what to do, keeping the files.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("the disk is full") != std::string::npos) {
            EXPECT_NE(line.find("free room"), std::string::npos) << line;
        }
    // With room again, the start is quiet.
    EXPECT_TRUE(Start(disk.Path()).empty());
}

// A folder or a symbolic link where the attendance database belongs is told at the start with what goes
// unavailable and what to do; the link is not followed to make the database elsewhere.
TEST_F(StartUpTest, AFolderOrALinkInTheAttendanceDatabasesPlaceIsToldWithWhatToDo)
{
    Prepare(home.Path());
    const std::string file = home.Path() + "/Data/data/vxattendance.db", elsewhere = home.Path() + "/elsewhere.db";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        fs::create_directories(home.Path() + "/Data/data");
        if (link) fs::create_symlink(elsewhere, file);
        else fs::create_directory(file);
        EXPECT_EQ(Start(home.Path()),
                  (std::vector<std::string>{link ? "Attendance database unavailable. vxattendance.db: it is a symbolic "
                                                   "link, which the program does not follow."
                                                 : "Attendance database unavailable. vxattendance.db: it is a folder, "
                                                   "not a file.",
                                            "Unavailable: the attendance pages and the punches of passes.",
                                            "Restore vxattendance.db from a copy, or move it aside: the next start "
                                            "makes it again from the departments and staff."}));
        EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
        EXPECT_FALSE(fs::exists(elsewhere)) << "made through the link";
        fs::remove_all(file);
    }
}

TEST_F(StartUpTest, TheFirstStartMakesPrivateDataAndALaterStartKeepsIt)
{
    // A folder name outside CP936: the files land in it, by its own bytes.
    const std::string folder = home.Path() + "/\xED\x99\x88-\xF0\x9F\x98\x80";
    Prepare(folder);
    EXPECT_TRUE(Start(folder).empty());
    const std::string data = folder + "/Data/data";
    ASSERT_TRUE(fs::exists(data + "/vxattendance.db"));
    EXPECT_EQ(Mode(folder + "/Data"), 0700u);
    EXPECT_EQ(Mode(data), 0700u);
    for (const auto& e : fs::directory_iterator(data)) EXPECT_EQ(Mode(e.path().string()), 0600u) << e.path();

    // A punch in the database; the next start, with the databases opened on their own threads,
    // opens the same file and keeps it.
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open(std::string(data + "/vxattendance.db").c_str()), 0);
    _stAttPunch punch;
    punch.USERID = "5";
    punch.TIME = "2024-05-06 08:30:00";
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(punch), 0);
    CVXAttendanceDB::GetInstance()->Close();
    EXPECT_TRUE(Start(folder, true).empty());
    store::Db raw;
    ASSERT_EQ(raw.Open(data + "/vxattendance.db"), 0);
    store::Stmt count = raw.PrepareOnce("SELECT COUNT(*) FROM tb_acc_monitor_log");
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.Int(0), 1);
}

}  // namespace
