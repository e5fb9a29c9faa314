// The program on a real X display of the test's own (Xvfb): the display ends under the running platform,
// with simulated terminals connected and workers storing their events, and the platform still takes its
// close path; a second start on a display nobody watches ends by itself. Loopback only (TestNet).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "VirtualDisplay.h"
#include "common/TempDir.h"
#include "common/TestHome.h"
#include "common/TestNet.h"

namespace fs = std::filesystem;

namespace {

// A fault that shows once in a number of endings (a destructor racing a worker) needs many of them.
constexpr int kEndings = 20;

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { testhome::Fill(home.Path()); }

    // The platform as a user starts it on display: its own program and lock folders, nobody answering
    // its boxes, its centre on this test's loopback block.
    void Start(QProcess& p, const std::string& display, const QString& centre, QStringList arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "ORV_MODAL_ANSWER"}) env.remove(name);
        env.insert("DISPLAY", QString::fromStdString(display));
        env.insert("ORVANTIS_HOME", QString::fromStdString(home.Path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        env.insert("ORVANTIS_ALSA_DEVICE", "null");
        p.setProcessEnvironment(env);
        p.start(Program("OrvantisMngPlatform"), arguments << "--centre" << centre);
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    static QString Program(const char* name)
    {
        return QString::fromStdString((fs::path(std::getenv("ORV_BIN_DIR")) / name).string());
    }
    static QString NewCentre()
    {
        const std::string ip = testnet::Get().Ip(1);
        return QString::fromStdString(ip + ":" + std::to_string(testnet::Get().Port(ip)));
    }
    // Reads the simulator's log (kept in log) until it holds `count` lines with `what`.
    static bool WaitLog(QProcess& terminals, std::string& log, const std::string& what, size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
        terminals.start(Program("terminal-sim"),
                        {"--count", "3", "--base-ip", QString::fromStdString(testnet::Get().Ip(10)), "--centre", centre,
                         "--discovery-port", "0", "--live-port", "0"});
        ASSERT_TRUE(terminals.waitForStarted(5000));
        std::string log;
        ASSERT_TRUE(WaitLog(terminals, log, "type=ONLINE", 3));
        // Snapshots stream in while the display ends: the link, its workers and the stores are busy, some
        // stored (the platform's answers) and more on their way.
        terminals.write("burst all 100000 200 snap\n");
        terminals.waitForBytesWritten(1000);
        ASSERT_TRUE(WaitLog(terminals, log, "dir=in type=EVENT seq=", 6));

        if (ctrlC) ::kill(static_cast<pid_t>(platform.processId()), SIGINT);
        display.End(ctrlC ? SIGINT : SIGTERM);
        ASSERT_TRUE(platform.waitForFinished(60000));
        const std::string err = platform.readAllStandardError().toStdString();
        EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(platform.exitCode(), 0) << err;
        EXPECT_EQ(Occurrences(err, "closed in order: terminal link stopped, workers ended, databases closed"), 1u) << err;
        for (const char* report : {"Sanitizer", "runtime error", "corrupted", "double free"})
            EXPECT_EQ(err.find(report), std::string::npos) << report << "\n" << err;

        terminals.write("quit\n");
        terminals.waitForBytesWritten(1000);
        if (!terminals.waitForFinished(10000)) terminals.kill();
        if (HasFailure()) break;
    }
}

// A second start on a display that nobody watches shows its box, which closes itself: the start ends
// with 1, having named the running platform.
TEST_F(DisplayTest, ASecondStartOnADisplayNobodyWatchesEndsByItself)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    QProcess first, second;
    Start(first, display.Name(), NewCentre());
    for (int i = 0; i < 400 && !fs::exists(runtime.File("OrvantisMngPlatform.lock")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));

    Start(second, display.Name(), NewCentre());
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 1);
    const std::string err = second.readAllStandardError().toStdString();
    EXPECT_NE(err.find("already running (process " + std::to_string(first.processId()) + ")"), std::string::npos)
        << err;
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
