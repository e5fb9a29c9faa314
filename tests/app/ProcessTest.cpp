// The program as a user runs it: a second start while one runs, the exit code of an orderly close
// with the date range written back, a start over the lock left by a killed instance, the switches
// (--help, --centre, --screenshot, a switch it cannot read), a start without a display (and
// scripts/run's), the close on a termination signal, program folders it refuses and a missing alarm
// sound.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "common/FillPersons.h"
#include "common/Listens.h"
#include "common/ReadmeQuote.h"
#include "common/TempDir.h"
#include "common/TestHome.h"
#include "common/TestNet.h"
#include "common/Wait.h"
#include "platform/win/IniFile.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

namespace fs = std::filesystem;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path bin = std::getenv("ORV_BIN_DIR");
        program = QString::fromStdString((bin / "OrvantisMngPlatform").string());
        testhome::Fill(home.Path());
    }
    // A process of the program with its own program folder and lock folder, answering every prompt
    // (answered false: nobody there to answer), its centre on this test's loopback block.
    void Start(QProcess& p, QStringList arguments, bool answered = true)
    {
        QProcessEnvironment env = Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (answered) env.insert("ORV_MODAL_ANSWER", "1");
        else env.remove("ORV_MODAL_ANSWER");
        p.setProcessEnvironment(env);
        if (!arguments.contains("--centre")) arguments << "--centre" << Centre();
        p.start(program, arguments);
        ASSERT_TRUE(p.waitForStarted(testwait::kBoundMs));
    }
    // The test's own program and lock folders, whatever else the process is given.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(home.Path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        return env;
    }
    // The environment of a start on another program folder, on Qt's offscreen platform, every prompt answered.
    QProcessEnvironment OnFolder(const std::string& folder) const
    {
        QProcessEnvironment env = Environment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(folder));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORV_MODAL_ANSWER", "1");
        return env;
    }
    static QString Centre()
    {
        const std::string centre = testnet::Get().Ip(1);
        return QString::fromStdString(centre + ":" + std::to_string(testnet::Get().Port(centre)));
    }
    void Start(QProcess& p, int quitAfterMs) { Start(p, QStringList{"--quit-after", QString::number(quitAfterMs)}); }
    // Starts the program for a run of 3 s in the environment p has, as a user the permissions bind (as root,
    // without the capabilities that pass over them, as another user would be).
    void StartBoundByPermissions(QProcess& p)
    {
        const QStringList arguments{"--quit-after", "3000", "--centre", Centre()};
        if (::geteuid() == 0)
            p.start("setpriv", QStringList{"--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search", "--",
                                           program} + arguments);
        else
            p.start(program, arguments);
    }
    // Both locks: the logon session's (in the runtime folder) and the program folder's (in Data/).
    bool LockExists() const
    {
        return fs::exists(runtime.File("OrvantisMngPlatform.lock")) && fs::exists(home.File("Data/OrvantisMngPlatform.lock"));
    }
    bool WaitForLock() { return WaitFor([&] { return LockExists(); }); }

    TempDir home, runtime;
    QString program;
};

TEST_F(ProgramTest, SecondInstanceSaysSoAndLeavesTheFirstRunningWhichThenClosesCleanly)
{
    QProcess first;
    Start(first, QStringList{});
    ASSERT_TRUE(WaitForLock());

    // Its box closed by the user, or none shown where nobody can answer it (under --quit-after, or with
    // no screen), the second start ends with 0: the platform runs. Each time stderr names the running
    // platform and what to do.
    const struct Case {
        QStringList arguments;
        bool answered;
    } cases[] = {{{}, true}, {{"--quit-after", "100"}, false}, {{}, false}};
    const QByteArray holder = "The program is already running (process " + QByteArray::number(first.processId()) + ")";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.answered ? " answered" : ""));
        QProcess second;
        Start(second, c.arguments, c.answered);
        ASSERT_TRUE(second.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        const QByteArray err = second.readAllStandardError();
        for (const QByteArray& said : {holder, QByteArray("Close it first"), QByteArray("XDG_RUNTIME_DIR"),
                                       QByteArray("ORVANTIS_HOME")})
            EXPECT_TRUE(err.contains(said)) << said.toStdString() << "\n" << err.toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const std::string ini = home.File("Config/timeConfig.ini");
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "STARTDATE"), "2019-01-01");
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "ENDDATE"), "2019-01-01");
    EXPECT_TRUE(fs::exists(home.File("Data/data/vxattendance.db")));
}

// One program folder serves one platform: a start on it is refused as a second start in one runtime folder
// is, whatever its own runtime folder, while platform-data and att-compute go on working beside the
// platform. A program folder and a runtime folder of its own (the README's "A second platform") run.
TEST_F(ProgramTest, ASecondStartOnTheSameProgramFolderIsRefusedWhateverItsRuntimeFolder)
{
    QProcess first;
    Start(first, QStringList{});
    ASSERT_TRUE(WaitForLock());
    const QByteArray holder = "The program is already running (process " + QByteArray::number(first.processId()) + ")";
    TempDir otherRuntime, otherHome;
    testhome::Fill(otherHome.Path());
    const struct Case {
        std::string home;
        bool refused;
    } cases[] = {{home.Path(), true}, {otherHome.Path(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        QProcessEnvironment env = Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVANTIS_HOME", QString::fromStdString(c.home));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(otherRuntime.Path()));
        QProcess second;
        second.setProcessEnvironment(env);
        const std::string ip = testnet::Get().Ip(2);
        second.start(program, {"--quit-after", "500", "--centre",
                               QString::fromStdString(ip + ":" + std::to_string(testnet::Get().Port(ip)))});
        ASSERT_TRUE(second.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(second.exitCode(), 0);
        const QByteArray err = second.readAllStandardError();
        EXPECT_EQ(err.contains(holder), c.refused) << err.toStdString();
        EXPECT_EQ(err.contains("closed in order"), !c.refused) << err.toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    const fs::path bin = std::getenv("ORV_BIN_DIR");
    for (const QStringList& command :
         {QStringList{"platform-data", "counts"},
          QStringList{"att-compute", "--db", QString::fromStdString(home.File("Data/data/vxattendance.db")), "--from",
                      "2024-05-01", "--to", "2024-05-02"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(QString::fromStdString((bin / command.front().toStdString()).string()), command.mid(1));
        ASSERT_TRUE(tool.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A display that is named but has no X server behind it is told in one line, with the status of a start
// without a display, before Qt would abort; a switch the program cannot read is still named first.
TEST_F(ProgramTest, ADeadDisplayIsToldInOneLine)
{
    int number = 5000;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const QString dead = ":" + QString::number(number);
    QProcessEnvironment env = Environment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("DISPLAY", dead);
    const struct Case {
        QStringList arguments;
        int status;
        QByteArray said;
    } cases[] = {
        {{"--quit-after", "100", "--centre", Centre()}, 1,
         "OrvantisMngPlatform: cannot open the display " + dead.toUtf8() +
             " (DISPLAY): no X server answers there, or it refused this program\n"},
        {{"--center", "127.0.0.1:6666"}, 2, "OrvantisMngPlatform: unknown switch --center\nusage: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, c.arguments);
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(c.status == 1 ? err == c.said : err.startsWith(c.said)) << err.toStdString();
    }
    EXPECT_FALSE(fs::exists(home.File("Data")));
    // The gallery's window needs the display too: it says so the same way.
    QProcess gallery;
    gallery.setProcessEnvironment(env);
    gallery.start(QString::fromStdString((fs::path(std::getenv("ORV_BIN_DIR")) / "ui-gallery").string()), {});
    ASSERT_TRUE(gallery.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gallery.exitCode(), 1);
    EXPECT_EQ(gallery.readAllStandardError(),
              "ui-gallery: cannot open the display " + dead.toUtf8() + " (DISPLAY): no X server answers there\n");
}

// A program folder the platform cannot write (a read-only file system: that binds the superuser too) is
// refused at the start as a missing one is: one line with the path and the reason, status 2, no window
// left running without a database. Both a first start (no Data/ yet) and a later one (Data/ made).
TEST_F(ProgramTest, AProgramFolderThatCannotBeWrittenIsRefusedWithThePathAndTheReason)
{
    // The program in a mount namespace of its own, where the program folder is a read-only mount.
    const QString readOnly = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
    QProcess probe;
    probe.start("unshare", {"-rm", "sh", "-c", readOnly, "sh", QString::fromStdString(home.Path()), "true"});
    if (!probe.waitForFinished(testwait::kBoundMs) || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace here: " << probe.readAllStandardError().toStdString();
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a later start" : "a first start");
        if (later) fs::create_directories(home.File("Data/data"));
        QProcess p;
        p.setProcessEnvironment([&] {
            QProcessEnvironment env = Environment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            return env;
        }());
        p.start("unshare", {"-rm", "sh", "-c", readOnly, "sh", QString::fromStdString(home.Path()), program,
                            "--quit-after", "3000", "--centre", Centre()});
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(p.exitCode(), 2);
        const std::string err = p.readAllStandardError().toStdString();
        const std::string said = "The program folder " + home.Path() + " cannot be written (" +
                                 home.File("Data/data") + ": Read-only file system)";
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(fs::exists(home.File("Data")), later);
    }
}

// A data folder that the user who runs the program may not write (as root, the program runs without the
// capabilities that pass over permissions) refuses the whole program folder at the start, as the README says
// where it tells an attendance database read-only to her.
TEST_F(ProgramTest, ADataFolderTheUserMayNotWriteRefusesTheProgramFolder)
{
    TempDir folder;
    testhome::Fill(folder.Path());
    const std::string data = folder.File("Data/data");
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    QProcess p;
    p.setProcessEnvironment(OnFolder(folder.Path()));
    StartBoundByPermissions(p);
    ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(p.exitCode(), 2);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("The program folder " + folder.Path() + " cannot be written (" + data + ": Permission denied)"),
              std::string::npos)
        << err;
    ExpectReadmeQuotes("... cannot be written (.../Data/data: Permission denied)", err);
}

// A damaged database, of either kind, is told once in the diagnostic log with its file and reason (and
// the platform's files after it named once as not tried), what goes unavailable with it and what to do,
// through a whole run of the program: no raw SQLite line, no doubled colon, and no line for each
// statement that then finds it not open.
TEST_F(ProgramTest, ADamagedDatabaseIsLoggedOnceThroughAWholeRun)
{
    const struct Case {
        const char* file;
        std::string said;
    } cases[] = {
        {"vxattendance.db", " could not be opened: damaged (file is not a database); unavailable: the attendance pages "
                            "and the punches of passes; restore it from a copy, or move it aside: the next start makes "
                            "it again from the platform's departments and staff (its punches, supplements, leave, "
                            "overtime, holidays, time periods, shifts, staff scheduling, attendance rules and reports "
                            "cannot come back)\n"},
        {"PersonItemEx.db", " could not be opened: damaged (file is not a database); the platform runs without it and "
                            "without the 7 files after it, which were not tried: RecordItemEx.db, SnapItemEx.db, "
                            "LogItemEx.db, AccountInfoEx.db, OperationErrorInfoEx.db, SynchronousEx.db, SysParamEx.db; "
                            "unavailable: persons, pass records, snapshots, system log, accounts, resends to terminals, "
                            "record synchronisation, settings; restore it from a copy, or move it aside: the next start "
                            "makes it again, empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir folder;
        testhome::Fill(folder.Path());
        const std::string damaged = folder.Write(std::string("Data/data/") + c.file, std::string(4096, 'j'));
        QProcess p;
        p.setProcessEnvironment(OnFolder(folder.Path()));
        p.start(program, {"--quit-after", "3000", "--centre", Centre()});
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(p.exitCode(), 0);
        const std::string err = p.readAllStandardError().toStdString();
        auto count = [&](const std::string& what) {
            int n = 0;
            for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(damaged + c.said), 1) << err;
        EXPECT_EQ(count(c.file), 1) << err;
        for (const char* never : {"failed (", "::", ": :", "not open"}) EXPECT_EQ(count(never), 0) << never << "\n" << err;
    }
}

// An attendance database the platform cannot use is told at the start, once, with what goes unavailable and
// what to do: one the user who runs it may not write (as root, the program runs without the capabilities that
// pass over permissions), a folder in its place, a symbolic link, which is never followed to make the file
// elsewhere. The platform runs on without it and closes in order.
TEST_F(ProgramTest, AnAttendanceDatabaseItCannotUseIsToldAtTheStartWithWhatToDo)
{
    const std::string unavailable = "; unavailable: the attendance pages and the punches of passes; ";
    const std::string remade = "restore it from a copy, or move it aside: the next start makes it again from the "
                               "platform's departments and staff";
    const struct Case {
        const char* put;  // what takes the file's place
        std::string said;
    } cases[] = {
        {"read-only", "read-only (%FILE%: Permission denied)" + unavailable +
                          "make it and its folder writable for the user who runs the program, then start it again\n"},
        {"folder", "it is a folder, not a file" + unavailable + remade},
        {"link", "it is a symbolic link, which the program does not follow" + unavailable + remade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        TempDir folder;
        testhome::Fill(folder.Path());
        const std::string file = folder.File("Data/data/vxattendance.db"), elsewhere = folder.File("elsewhere.db");
        fs::create_directories(folder.File("Data/data"));
        if (std::string(c.put) == "read-only") {
            store::Db made;
            ASSERT_EQ(made.Open(file), 0);
            made.Close();
            fs::permissions(file, fs::perms::owner_read);
        } else if (std::string(c.put) == "folder") {
            fs::create_directory(file);
        } else {
            fs::create_symlink(elsewhere, file);
        }
        QProcess p;
        p.setProcessEnvironment(OnFolder(folder.Path()));
        StartBoundByPermissions(p);
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(p.exitCode(), 0);
        const std::string err = p.readAllStandardError().toStdString();
        std::string said = file + " could not be opened: " + c.said;
        if (const size_t at = said.find("%FILE%"); at != std::string::npos) said.replace(at, 6, file);
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_EQ(err.find("could not be opened"), err.rfind("could not be opened")) << "once: " << err;
        EXPECT_FALSE(fs::exists(elsewhere)) << "made through the link";
    }
}

// The program reaches its close path through the C library's exit handlers: it defines none of the C
// library's ends, which would replace them for every library in the process.
TEST_F(ProgramTest, TheProgramDefinesNoEndOfTheCLibrary)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", program});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    const QByteArray symbols = nm.readAllStandardOutput();
    ASSERT_TRUE(symbols.contains(" _edata\n")) << "no dynamic symbols read";
    for (const QByteArray& line : symbols.split('\n'))
        for (const char* end : {" exit", " _exit", " _Exit", " quick_exit", " abort"})
            EXPECT_FALSE(line.endsWith(end)) << line.toStdString();
}

TEST_F(ProgramTest, LockOfAKilledInstanceDoesNotBlockTheNextStart)
{
    QProcess killed;
    Start(killed, 10 * testwait::kBoundMs);  // still running when it is killed, at any load
    ASSERT_TRUE(WaitForLock());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(testwait::kBoundMs));
    ASSERT_TRUE(LockExists());

    QProcess next;
    Start(next, 500);
    ASSERT_TRUE(next.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(next.readAllStandardError().contains("already running"));
    EXPECT_TRUE(fs::exists(home.File("Config/timeConfig.ini")));
}

TEST_F(ProgramTest, HelpListsTheSwitchesWithoutADisplayAndABadSwitchIsRefused)
{
    QProcess help;
    QProcessEnvironment env = Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    help.setProcessEnvironment(env);
    help.start(program, {"--help"});
    ASSERT_TRUE(help.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray usage = help.readAllStandardOutput();
    for (const char* sw : {"--centre IP:PORT", "--quit-after MS", "--screenshot FILE", "--help", "ORVANTIS_HOME"})
        EXPECT_TRUE(usage.contains(sw)) << sw;

    // Without a display a start is refused with the command that gives it one.
    QProcess headless;
    headless.setProcessEnvironment(env);
    headless.start(program, {"--quit-after", "100", "--centre", Centre()});
    ASSERT_TRUE(headless.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(headless.exitCode(), 1);
    const QByteArray why = headless.readAllStandardError();
    EXPECT_TRUE(why.contains("no display found")) << why.toStdString();
    EXPECT_TRUE(why.contains("xvfb-run -a")) << why.toStdString();

    // A switch it cannot read is named with the usage, with a display or without one.
    struct Case {
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {{"--center", "127.0.0.1:6666"}, "unknown switch --center"},
        {{"extra"}, "OrvantisMngPlatform: extra is no switch: the program takes only the switches below\nusage: "},
        {{"--centre", "127.0.0.1"}, "--centre takes IP:PORT"},
        {{"--centre", "127.0.0.1:70000"}, "--centre takes IP:PORT"},
        {{"--centre", "localhost:6666"}, "--centre takes IP:PORT"},
        {{"--quit-after"}, "--quit-after needs a value"},
    };
    for (const QProcessEnvironment& where : {Environment(), env}) {
        for (const Case& c : cases) {
            QProcess bad;
            bad.setProcessEnvironment(where);
            bad.start(program, c.arguments);
            ASSERT_TRUE(bad.waitForFinished(testwait::kBoundMs));
            EXPECT_EQ(bad.exitCode(), 2) << c.reason;
            const QByteArray err = bad.readAllStandardError();
            EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
            EXPECT_TRUE(err.contains("usage:")) << c.reason;
        }
    }
}

// scripts/run without a display: after its build it prints the command that starts the platform under a
// virtual display, and that is a success. Its set-up and build steps are stand-ins here.
TEST_F(ProgramTest, RunScriptWithoutADisplayPrintsTheXvfbCommandAndSucceeds)
{
    const fs::path repo = home.Path() + "/repo";
    fs::create_directories(repo / "scripts/lib");
    for (const char* file : {"run", "lib/values.sh"})
        fs::copy_file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "scripts" / file, repo / "scripts" / file);
    for (const char* step : {"setup", "build"}) {
        std::ofstream(repo / "scripts" / step) << "#!/bin/sh\nexit 0\n";
        fs::permissions(repo / "scripts" / step, fs::perms::owner_all);
    }
    QProcessEnvironment env = Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BUILD_DIR"}) env.remove(name);
    const QString centre = Centre();
    // The program of the folder the build step built into: BUILD_DIR's when it is set.
    for (const char* buildDir : {"", "other build"}) {
        SCOPED_TRACE(buildDir);
        QProcessEnvironment withDir = env;
        if (*buildDir) withDir.insert("BUILD_DIR", buildDir);
        QProcess run;
        run.setProcessEnvironment(withDir);
        run.start("bash", {QString::fromStdString((repo / "scripts/run").string()), "--centre", centre});
        ASSERT_TRUE(run.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(run.exitCode(), 0);
        const QByteArray err = run.readAllStandardError();
        const QByteArray program = *buildDir ? "other\\ build/bin/OrvantisMngPlatform" : "build/bin/OrvantisMngPlatform";
        EXPECT_TRUE(err.contains("xvfb-run -a -s '-screen 0 1920x1080x24' " + program + " --centre " + centre.toUtf8()))
            << err.toStdString();
    }
}

// A folder that does not exist (a mistyped ORVANTIS_HOME) or holds none of the language files (a folder
// given Config/ and nothing else) is refused with 2, saying which, naming it and the commands that make it
// a program folder, and nothing is made in it; no box holds the refusal up where nobody can answer it.
TEST_F(ProgramTest, AFolderWithoutTheLanguageFilesIsRefusedAndNothingIsMadeInIt)
{
    const std::string mistyped = home.Path() + "/orvantis 2", bare = home.Path() + "/bare";
    fs::create_directories(bare + "/Config");
    const std::string bin = std::getenv("ORV_BIN_DIR");
    const struct Case {
        std::string folder;
        const char* is;  // what the refusal says of it
        const char* isNot;
    } cases[] = {{mistyped, " does not exist", " holds none of the language files"},
                 {bare, " holds none of the language files", " does not exist"}};
    for (const Case& c : cases) {
        const std::string& folder = c.folder;
        SCOPED_TRACE(folder);
        QProcessEnvironment env = Environment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(folder));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("ORV_MODAL_ANSWER");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {"--centre", Centre()});
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(p.exitCode(), 2);
        const std::string err = p.readAllStandardError().toStdString();
        const std::string word = folder == mistyped ? "'" + folder + "'" : folder;
        EXPECT_EQ(err.find("The program folder " + folder + c.isNot), std::string::npos) << err;
        for (const std::string& said :
             {"The program folder " + folder + c.is, "mkdir -p " + word + "/Config",
              "cp " + bin + "/Config/English.ini " + bin + "/Config/Chinese.ini " + bin + "/Config/Big5_Chinese.ini " +
                  word + "/Config/",
              "cp " + bin + "/10219.wav " + word + "/"})
            EXPECT_NE(err.find(said), std::string::npos) << said << "\n" << err;
        EXPECT_EQ(fs::exists(mistyped), false);
        EXPECT_EQ(fs::exists(bare + "/Data"), false);
    }
}

// A program folder the system will not let this user look into (another user's: her first run made its
// Config/, or the folder itself, 0700) is refused for that reason, in one line with the path, the
// system's words and what to do, with the status of every other folder refusal: never taken for one
// without the language files, with advice that cannot work. As root the program runs without the
// capabilities that pass over permissions, as another user would.
TEST_F(ProgramTest, AFolderThisUserMayNotLookIntoIsRefusedForThatReason)
{
    const struct Case {
        std::string locked;   // made 000
        std::string refused;  // named with the system's reason
    } cases[] = {{home.File("Config"), home.File("Config")}, {home.Path(), home.Path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        fs::permissions(c.locked, fs::perms::none);
        QProcessEnvironment env = Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("ORV_MODAL_ANSWER");
        QProcess p;
        p.setProcessEnvironment(env);
        StartBoundByPermissions(p);
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        fs::permissions(c.locked, fs::perms::owner_all);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find("The program folder " + home.Path() + " cannot be read (" + c.refused +
                           ": Permission denied). Use a program folder of your own: name it in ORVANTIS_HOME"),
                  std::string::npos)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        for (const char* never : {"language files", "build the program again", "mkdir", "cp "})
            EXPECT_EQ(err.find(never), std::string::npos) << never << "\n" << err;
        EXPECT_FALSE(fs::exists(home.File("Data")));
    }
}

// A --screenshot that cannot be written is named with the system's reason, and the run, closed in order
// otherwise, ends with a status of its own.
TEST_F(ProgramTest, AScreenshotThatCannotBeWrittenFailsTheRun)
{
    const std::string shot = home.File("no such folder/shot.png");
    QProcess p;
    Start(p, {"--quit-after", "500", "--screenshot", QString::fromStdString(shot)});
    ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 8);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("the screenshot " + shot + " could not be written: No such file or directory; the program "
                       "ends with status 8"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("closed in order"), std::string::npos) << err;
}

// The README's command that closes the platform from another terminal (under Xvfb), as it prints it: it
// finds this session's platform by its lock file, whoever else runs one on the machine, and the platform
// closes in order.
TEST_F(ProgramTest, TheReadmesCommandClosesThisPlatformInOrder)
{
    std::ifstream file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> commands;
    for (size_t at = readme.find('`'); at != std::string::npos; at = readme.find('`', at + 1)) {
        if (readme.compare(at, 3, "```") == 0) {
            at = readme.find('\n', at);
            continue;
        }
        const size_t end = readme.find('`', at + 1);
        if (end == std::string::npos) break;
        const std::string quoted = readme.substr(at + 1, end - at - 1);
        if (quoted.find("OrvantisMngPlatform.lock") != std::string::npos && quoted.rfind("kill ", 0) == 0)
            commands.insert(quoted);
        at = end;
    }
    ASSERT_EQ(commands.size(), 1u) << "one command, wherever the README prints it";
    const size_t firstHour = readme.find("\n## First hour\n");
    ASSERT_NE(firstHour, std::string::npos);
    EXPECT_LT(readme.find(*commands.begin(), firstHour), readme.find("\n## ", firstHour + 1))
        << "the first hour closes the platform with it";

    QProcess platform;
    Start(platform, QStringList{});
    ASSERT_TRUE(WaitForLock());
    QProcess closing;
    closing.setProcessEnvironment(Environment());
    closing.start("bash", {"-c", QString::fromStdString(*commands.begin())});
    ASSERT_TRUE(closing.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(closing.exitCode(), 0) << closing.readAllStandardError().toStdString();
    ASSERT_TRUE(platform.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(platform.exitCode(), 0);
    EXPECT_TRUE(platform.readAllStandardError().contains("closed in order")) << "ended by SIGTERM, in order";
}

TEST_F(ProgramTest, AMissingAlarmSoundIsNamedAndThePlatformRunsOn)
{
    fs::remove(home.File("10219.wav"));
    QProcess p;
    Start(p, 500);
    ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.contains(QByteArray::fromStdString("the alarm sound " + home.File("10219.wav") + " is missing")))
        << err.toStdString();
}

// --centre stores the address and the link listens on it; SIGTERM closes the platform as its close
// button does; --screenshot alone saves the window when it closes.
TEST_F(ProgramTest, CentreSwitchIsStoredAndListenedOnAndATerminationSignalClosesInOrder)
{
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    const std::string shot = home.File("shot.png");
    QProcess platform;
    Start(platform, {"--screenshot", QString::fromStdString(shot), "--centre",
                     QString::fromStdString(centre + ":" + std::to_string(port))});
    ASSERT_TRUE(WaitFor([&] { return Listens(centre, port); }));
    platform.terminate();  // SIGTERM
    ASSERT_TRUE(platform.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(platform.exitCode(), 0);
    EXPECT_TRUE(platform.readAllStandardError().contains("ending on a termination signal"));
    EXPECT_EQ(plat::GetProfileString(home.File("Config/timeConfig.ini"), "ATT_TIME_INFO", "STARTDATE"), "2019-01-01");
    EXPECT_GT(fs::file_size(shot), 1000u);

    plat::SetProgramFolder(home.Path());
    CDataBaseOperation db;
    ASSERT_EQ(db.OpenDataBase(), 1);
    _stCenterLink stored{};
    EXPECT_EQ(db.QueryCenterLink(stored), 1);
    EXPECT_EQ(std::string(stored.szIPAddr), centre);
    EXPECT_EQ(stored.dwPort, port);
    db.CloseDataBase();
    plat::SetProgramFolder("");
}

TEST_F(ProgramTest, AProgramFolderWhoseNameIsNotUtf8IsRefusedByName)
{
    // Not representable as text: the program says so, naming the folder, and makes nothing in it.
    const std::string folder = home.Path() + "/home-\xFF\xFE";
    fs::create_directories(folder);
    fs::copy(fs::path(home.Path()) / "Config", fs::path(folder) / "Config", fs::copy_options::recursive);
    const std::string errors = home.Path() + "/stderr.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ORVANTIS_HOME", folder.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("ORV_MODAL_ANSWER");  // under --quit-after the refusal shows no box
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        const std::string path = program.toStdString();
        ::execl(path.c_str(), path.c_str(), "--quit-after", "3000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);  // as every other refusal of the program folder
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("The program folder " + home.Path() + "/home-\\xFF\\xFE cannot be used: its name is not valid "
                        "UTF-8. Rename it, or name a folder whose name is valid UTF-8 in ORVANTIS_HOME."),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "Data"));
}

}  // namespace

// exit(0) on a thread of the program's own while the platform starts (the test names the place through
// ORV_EXIT_AT): before the first page (the workers that read the font list and the first pictures, the
// threads that open the databases and make a file's missing list indexes), while a lost attendance
// database is made again (its first group made), and once start-up is over (the terminal link's
// start). Each closes in order, once, with 0, and nothing the UI thread still uses is destroyed under it.
// A thread that exits while it holds a lock the close needs, which it never gives back (an open its
// database's; the start's mend and the home page's statistics the store's, which the window's start
// waits for; the mend the attendance database's; the terminal link's start its own), ends the close at
// once with 7, naming the lock: the window never waits for it.
TEST_F(ProgramTest, AnExitOnAWorkerDuringTheStartClosesInOrder)
{
    enum class Folder { Plain, LostAttendance, UnindexedPersons };
    const struct Case {
        const char* moment;
        const char* point;  // ORV_EXIT_AT
        Folder folder;
        int status;
        const char* said;  // the line naming what called exit(), or the lock it keeps
    } cases[] = {
        {"before the first page", "font list read", Folder::Plain, 0, "worker font list called exit()"},
        {"while a picture of the first page is read", "a picture being read", Folder::Plain, 0,
         "worker picture preload called exit()"},
        {"while the platform database opens", "platform files opened", Folder::Plain, 7,
         "a thread parked in exit() holds the store's lock"},
        {"once the platform database opened", "platform open ended", Folder::Plain, 0,
         "the platform database's open called exit()"},
        {"while the attendance database opens", "attendance file opened", Folder::Plain, 7,
         "a thread parked in exit() holds the attendance database's lock"},
        {"once the attendance database opened", "attendance open ended", Folder::Plain, 0,
         "the attendance database's open called exit()"},
        {"while a file's missing list indexes are made", "list indexes being made", Folder::UnindexedPersons, 0,
         "the making of list indexes called exit()"},
        {"during the remake of a lost attendance database", "a group mended", Folder::LostAttendance, 0,
         "worker attendance mend called exit()"},
        {"after start-up", "link start", Folder::Plain, 0, "worker terminal library start-up called exit()"},
        {"while the start's mend holds the store's lock", "the store's lock held by attendance mend", Folder::Plain,
         7, "a thread parked in exit() holds the store's lock"},
        {"while the start's mend holds the attendance database's lock",
         "the attendance database's lock held by attendance mend", Folder::Plain, 7,
         "a thread parked in exit() holds the attendance database's lock"},
        {"while the home page's statistics are read", "the store's lock held by home-page statistics load",
         Folder::Plain, 7, "a thread parked in exit() holds the store's lock"},
        {"while the terminal link starts", "the terminal link's lock held by terminal library start-up",
         Folder::Plain, 7, "a thread parked in exit() holds the terminal link's lock"},
    };
    const fs::path bin = std::getenv("ORV_BIN_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        TempDir folder;
        testhome::Fill(folder.Path());
        if (c.folder != Folder::Plain) {
            QProcess tool;
            QProcessEnvironment env = Environment();
            env.insert("ORVANTIS_HOME", QString::fromStdString(folder.Path()));
            tool.setProcessEnvironment(env);
            tool.start(QString::fromStdString((bin / "platform-data").string()), {"add-department", "Sales"});
            ASSERT_TRUE(tool.waitForFinished(testwait::kBoundMs));
            ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
            const std::string persons = folder.File("Data/data/PersonItemEx.db");
            FillPersons(persons, 3 * 2048);
            if (c.folder == Folder::LostAttendance)
                for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(folder.File("Data/data/vxattendance.db") + suffix);
            if (c.folder == Folder::UnindexedPersons) {
                sqlite3* h = nullptr;
                ASSERT_EQ(sqlite3_open(persons.c_str(), &h), SQLITE_OK);
                EXPECT_EQ(sqlite3_exec(h, "DROP INDEX PersonItemTable_CreateTime", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(h);
            }
        }
        QProcessEnvironment env = Environment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(folder.Path()));
        env.insert("ORV_EXIT_AT", c.point);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // An end that gives the close up leaves the threads it did not wait for: a thread sanitizer's build
        // is not to count them as leaks there.
        if (c.status != 0 && env.contains("TSAN_OPTIONS"))
            env.insert("TSAN_OPTIONS", env.value("TSAN_OPTIONS") + ":report_thread_leaks=0");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {"--centre", Centre()});
        ASSERT_TRUE(p.waitForFinished(testwait::kBoundMs));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(p.exitCode(), c.status) << err;
        EXPECT_NE(err.find("exit(0) was called on a thread other than the UI thread"), std::string::npos) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(err.find("database is locked"), std::string::npos) << err;  // nothing kept by it was waited on
        size_t closes = 0;
        for (size_t at = err.find("closed in order"); at != std::string::npos; at = err.find("closed in order", at + 1))
            ++closes;
        EXPECT_EQ(closes, c.status == 0 ? 1u : 0u) << err;
    }
}
