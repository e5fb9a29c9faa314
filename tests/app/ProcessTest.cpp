// The program as a user runs it: a second start while one runs, the exit code of an orderly close
// with the date range written back, and a start over the lock left by a killed instance.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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
        ::setenv("ORV_MODAL_ANSWER", "1", 1);
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        const std::string path = program.toStdString();
        ::execl(path.c_str(), path.c_str(), "--quit-after", "3000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("The program folder " + home.Path() + "/home-\\xFF\\xFE cannot be used"), std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "Data"));
}

}  // namespace
