// The program as a user runs it: a second start while one runs, the exit code of an orderly close
// with the date range written back, and a start over the lock left by a killed instance.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>

#include "common/TempDir.h"
#include "platform/win/IniFile.h"

namespace fs = std::filesystem;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path bin = std::getenv("ORV_BIN_DIR");
        program = QString::fromStdString((bin / "OrvantisMngPlatform").string());
        fs::copy(bin / "Config", fs::path(home.Path()) / "Config", fs::copy_options::recursive);
    }
    // A process of the program with its own program folder and lock folder, answering every prompt.
    void Start(QProcess& p, int quitAfterMs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANTIS_HOME", QString::fromStdString(home.Path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORV_MODAL_ANSWER", "1");
        p.setProcessEnvironment(env);
        p.start(program, {"--quit-after", QString::number(quitAfterMs)});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    bool LockExists() const
    {
        for (const auto& e : fs::directory_iterator(runtime.Path()))
            if (e.path().filename().string().rfind("OrvantisMngPlatform-", 0) == 0) return true;
        return false;
    }
    bool WaitForLock()
    {
        for (int i = 0; i < 400 && !LockExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return LockExists();
    }

    TempDir home, runtime;
    QString program;
};

TEST_F(ProgramTest, SecondInstanceSaysSoAndLeavesTheFirstRunningWhichThenClosesCleanly)
{
    QProcess first;
    Start(first, 4000);
    ASSERT_TRUE(WaitForLock());

    QProcess second;
    Start(second, 100);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("The program is already running"));
    EXPECT_EQ(first.state(), QProcess::Running);

    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const std::string ini = home.File("Config/timeConfig.ini");
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "STARTDATE"), "2019-01-01");
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "ENDDATE"), "2019-01-01");
    EXPECT_TRUE(fs::exists(home.File("Data/data/vxattendance.db")));
}

TEST_F(ProgramTest, LockOfAKilledInstanceDoesNotBlockTheNextStart)
{
    QProcess killed;
    Start(killed, 60000);
    ASSERT_TRUE(WaitForLock());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(5000));
    ASSERT_TRUE(LockExists());

    QProcess next;
    Start(next, 500);
    ASSERT_TRUE(next.waitForFinished(20000));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(next.readAllStandardError().contains("already running"));
    EXPECT_TRUE(fs::exists(home.File("Config/timeConfig.ini")));
}

}  // namespace
