// The program on a real X display of the test's own (Xvfb): the display ends under the running platform,
// or a library calls exit() on a thread of its own, with simulated terminals connected and workers
// storing their events, and the platform still takes its close path; a second start on a display
// nobody watches ends by itself. Loopback only (TestNet).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <dlfcn.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "VirtualDisplay.h"
#include "common/Listens.h"
#include "common/TempDir.h"
#include "common/TestHome.h"
#include "common/TestNet.h"
#include "common/Wait.h"
#include "platform/win/Process.h"

namespace fs = std::filesystem;

namespace {

// A fault that shows once in a number of endings (a destructor racing a worker) needs many of them.
constexpr int kEndings = 20;
// A start of the platform, a sanitizer build's at a load of 30, may take this long before it listens.
constexpr int kStartBoundMs = 3 * testwait::kBoundMs;
// A close ends within its own bound; the process after it within this much more.
constexpr int kCloseBoundMs = plat::kClosePathBoundMs + testwait::kBoundMs;

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { testhome::Fill(home.Path()); }

    // The platform as a user starts it on display: its own program and lock folders, nobody answering
    // its boxes, its centre on this test's loopback block.
    void Start(QProcess& p, const std::string& display, const QString& centre, QStringList arguments = {},
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "ORV_MODAL_ANSWER"}) env.remove(name);
        env.insert("DISPLAY", QString::fromStdString(display));
        env.insert("ORVANTIS_HOME", QString::fromStdString(home.Path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        env.insert("ORVANTIS_ALSA_DEVICE", "null");
        p.setProcessEnvironment(env);
        p.start(Program("OrvantisMngPlatform"), arguments << "--centre" << centre);
        ASSERT_TRUE(p.waitForStarted(testwait::kBoundMs));
    }
    // Waits until the platform listens at its centre (its start done, its terminal link up), its log
    // read meanwhile (kept for later); false (the log so far in err) when it ended first or did not
    // listen within the bound.
    static bool WaitListening(QProcess& platform, const QString& centre, std::string& err)
    {
        const std::string ip = centre.section(':', 0, 0).toStdString();
        const int port = centre.section(':', 1).toInt();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
        while (!Listens(ip, port)) {
            if (platform.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > end) {
                err = platform.readAllStandardError().toStdString();
                return false;
            }
            platform.waitForReadyRead(100);
        }
        return true;
    }
    static QString Program(const char* name)
    {
        return QString::fromStdString((fs::path(std::getenv("ORV_BIN_DIR")) / name).string());
    }
    // Once the platform listens at the centre: three simulated terminals online there, then sending
    // snapshots until told to quit; false (log kept: the platform's, then the terminals') when the
    // platform did not listen, or the terminals did not come online or send.
    bool StartSendingTerminals(QProcess& platform, QProcess& terminals, const QString& centre, std::string& log)
    {
        if (!WaitListening(platform, centre, log)) {
            log = "the platform did not listen at " + centre.toStdString() + ":\n" + log;
            return false;
        }
        terminals.start(Program("terminal-sim"),
                        {"--count", "3", "--base-ip", QString::fromStdString(testnet::Get().Ip(10)), "--centre", centre,
                         "--discovery-port", "0", "--live-port", "0"});
        if (!terminals.waitForStarted(testwait::kBoundMs) || !WaitLog(terminals, log, "type=ONLINE", 3)) return false;
        // Snapshots stream in while the platform ends: the link, its workers and the stores are busy,
        // some stored (the platform's answers) and more on their way.
        terminals.write("burst all 100000 200 snap\n");
        terminals.waitForBytesWritten(testwait::kBoundMs);
        return WaitLog(terminals, log, "dir=in type=EVENT seq=", 6);
    }
    static void Quit(QProcess& terminals)
    {
        terminals.write("quit\n");
        terminals.waitForBytesWritten(1000);
        if (!terminals.waitForFinished(10000)) terminals.kill();
    }
    // Every database of the program folder closed (no journal or write-ahead log left beside it) and
    // whole (SQLite's integrity check).
    void ExpectDatabasesClosedAndWhole()
    {
        int databases = 0;
        for (const auto& entry : fs::directory_iterator(home.Path() + "/Data/data")) {
            const std::string name = entry.path().filename().string();
            for (const char* left : {"-wal", "-journal"})
                EXPECT_EQ(name.find(left), std::string::npos) << name << " left: the database was not closed";
            if (entry.path().extension() != ".db") continue;
            ++databases;
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << name;
            sqlite3_stmt* check = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK) << name;
            ASSERT_EQ(sqlite3_step(check), SQLITE_ROW) << name;
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") << name;
            sqlite3_finalize(check);
            sqlite3_close(db);
        }
        EXPECT_TRUE(fs::exists(home.Path() + "/Data/data/vxattendance.db"));
        EXPECT_GT(databases, 1);
    }
    static QString NewCentre()
    {
        const std::string ip = testnet::Get().Ip(1);
        return QString::fromStdString(ip + ":" + std::to_string(testnet::Get().Port(ip)));
    }
    // Reads the simulator's log (kept in log) until it holds `count` lines with `what`.
    static bool WaitLog(QProcess& terminals, std::string& log, const std::string& what, size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::kBoundMs);
        while (Occurrences(log, what) < count && std::chrono::steady_clock::now() < end) {
            terminals.waitForReadyRead(100);
            log += terminals.readAllStandardOutput().toStdString();
        }
        return Occurrences(log, what) >= count;
    }
    static size_t Occurrences(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    TempDir home, runtime;
};

// The display ends as it does under xvfb-run: the X server alone is ended, or Ctrl+C reaches the
// platform and the server at once. Either way the platform closes in order (one close-path line), ends
// with 0, and nothing runs into freed memory on the way out (a sanitizer build reports it).
TEST_F(DisplayTest, TheEndOfTheDisplayTakesTheClosePathWhileTerminalsSend)
{
    for (int run = 0; run < kEndings; ++run) {
        const bool ctrlC = run % 2 == 1;
        SCOPED_TRACE("run " + std::to_string(run) + (ctrlC ? ": Ctrl+C" : ": X server ended"));
        VirtualDisplay display;
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        const QString centre = NewCentre();
        QProcess platform, terminals;
        Start(platform, display.Name(), centre);
        std::string log;
        ASSERT_TRUE(StartSendingTerminals(platform, terminals, centre, log)) << log;

        if (ctrlC) ::kill(static_cast<pid_t>(platform.processId()), SIGINT);
        display.End(ctrlC ? SIGINT : SIGTERM);
        ASSERT_TRUE(platform.waitForFinished(kCloseBoundMs));
        const std::string err = platform.readAllStandardError().toStdString();
        EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(platform.exitCode(), 0) << err;
        EXPECT_EQ(Occurrences(err, "closed in order: terminal link stopped, workers ended, databases closed"), 1u) << err;
        for (const char* report : {"Sanitizer", "runtime error", "corrupted", "double free"})
            EXPECT_EQ(err.find(report), std::string::npos) << report << "\n" << err;
        ExpectDatabasesClosedAndWhole();

        Quit(terminals);
        if (HasFailure()) break;
    }
}

// A library calls exit() on a thread of its own while terminals send (the library this test preloads
// does so on SIGUSR2): the platform closes in order on its UI thread, once, ends with 0, and leaves both
// databases closed and whole. A hang fails the test at the wait's bound.
TEST_F(DisplayTest, AnExitOnAnotherThreadTakesTheClosePathWhileTerminalsSend)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const QString centre = NewCentre();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", ORV_EXIT_ON_SIGNAL);
    // A sanitizer's runtime would refuse to come after the preloaded library.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
    QProcess platform, terminals;
    Start(platform, display.Name(), centre, {}, env);
    std::string log;
    ASSERT_TRUE(StartSendingTerminals(platform, terminals, centre, log)) << log;

    ::kill(static_cast<pid_t>(platform.processId()), SIGUSR2);
    ASSERT_TRUE(platform.waitForFinished(plat::kUiTakeMs + kCloseBoundMs))
        << "the platform hung after exit() on another thread";
    const std::string err = platform.readAllStandardError().toStdString();
    EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(platform.exitCode(), 0) << err;
    EXPECT_NE(err.find("exit(1) was called on a thread other than the UI thread"), std::string::npos) << err;
    EXPECT_EQ(Occurrences(err, "closed in order: terminal link stopped, workers ended, databases closed"), 1u) << err;
    for (const char* report : {"Sanitizer", "runtime error", "corrupted", "double free"})
        EXPECT_EQ(err.find(report), std::string::npos) << report << "\n" << err;
    ExpectDatabasesClosedAndWhole();
    Quit(terminals);
}

// A second start on a display that nobody watches shows its box, which closes itself: the start ends
// with 0, having named the running platform.
TEST_F(DisplayTest, ASecondStartOnADisplayNobodyWatchesEndsByItself)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    QProcess first, second;
    Start(first, display.Name(), NewCentre());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(runtime.File("OrvantisMngPlatform.lock")); }));

    Start(second, display.Name(), NewCentre());
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 0);
    const std::string err = second.readAllStandardError().toStdString();
    EXPECT_NE(err.find("already running (process " + std::to_string(first.processId()) + ")"), std::string::npos)
        << err;
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(kCloseBoundMs));
    EXPECT_EQ(first.exitCode(), 0);
}

// The program's look at the display before Qt opens it leaves the display open for Qt: an X server that
// starts over when its last client leaves (Xvfb, as xvfb-run starts it) would refuse, now and then, the
// connection that comes right after a look that closed its own. Counted over fresh displays, each looked
// at and connected to at once.
TEST(DisplayLook, LeavesAFreshDisplayOpenForTheConnectionAfterIt)
{
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(xcb, nullptr);
    const auto connect = reinterpret_cast<void* (*)(const char*, int*)>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<int (*)(void*)>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<void (*)(void*)>(::dlsym(xcb, "xcb_disconnect"));
    ASSERT_TRUE(connect && hasError && disconnect);
    // The look reads the environment as Qt would; the test's own is put back after it.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* shown = std::getenv("DISPLAY");
    const std::string kept = platform ? platform : "", keptDisplay = shown ? shown : "";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);  // the look is Qt's X platform's
    int looked = 0, refused = 0;
    for (int i = 0; i < 40; ++i) {
        VirtualDisplay display;
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        char name[] = "OrvantisMngPlatform";
        char* argv[] = {name, nullptr};
        if (plat::DeadDisplay(1, argv).empty()) ++looked;
        void* connection = connect(display.Name().c_str(), nullptr);
        if (hasError(connection) != 0) ++refused;
        disconnect(connection);
    }
    if (platform) ::setenv("QT_QPA_PLATFORM", kept.c_str(), 1);
    else ::unsetenv("QT_QPA_PLATFORM");
    if (shown) ::setenv("DISPLAY", keptDisplay.c_str(), 1);
    else ::unsetenv("DISPLAY");
    ::dlclose(xcb);
    EXPECT_EQ(looked, 40);
    EXPECT_EQ(refused, 0);
}

}  // namespace
