// The program as a user runs it with simulated terminals: the platform with its centre given on the
// command line, then terminal-sim with three terminals pointed at it. Terminals are stored, a known
// person's pass gives a record with its picture, a punch and the alarm, a stranger's pass stores
// nothing, a snapshot is stored; then the platform is told to close and ends in order. Loopback only:
// the test process's own block (TestNet).
#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/TempDir.h"
#include "common/TestNet.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

namespace fs = std::filesystem;

namespace {

bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string FileValue(const std::string& file, const std::string& sql)
{
    if (!fs::exists(file)) return {};
    store::Db raw;
    if (raw.Open(file) != 0) return {};
    store::Stmt s = raw.PrepareOnce(sql);
    return s.Next() ? s.Text(0) : std::string();
}

// One of the project's tools run to its end: its exit code and standard output.
std::pair<int, std::string> RunTool(const fs::path& bin, const char* tool, const QStringList& arguments)
{
    QProcess p;
    p.start(QString::fromStdString((bin / tool).string()), arguments);
    if (!p.waitForFinished(30000)) return {-1, ""};
    return {p.exitCode(), p.readAllStandardOutput().toStdString()};
}

// A program folder of its own with the built Config/ and sound, the platform started on it with its
// centre on this process's loopback block, and three simulated terminals pointed at that centre.
class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(bin / "Config", fs::path(home.Path()) / "Config", fs::copy_options::recursive);
        fs::copy(bin / "10219.wav", fs::path(home.Path()) / "10219.wav");
        env.insert("ORVANTIS_HOME", QString::fromStdString(home.Path()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORV_MODAL_ANSWER", "1");
        env.insert("ORVANTIS_ALSA_DEVICE", "null");
    }
    void Start()
    {
        platform.setProcessEnvironment(env);
        platform.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        platform.start(QString::fromStdString((bin / "OrvantisMngPlatform").string()), {"--centre", centre});
        ASSERT_TRUE(platform.waitForStarted(5000));
        terminals.start(QString::fromStdString((bin / "terminal-sim").string()),
                        {"--count", "3", "--base-ip", QString::fromStdString(testnet::Get().Ip(10)), "--centre",
                         centre, "--discovery-port", "0", "--live-port", "0"});
        ASSERT_TRUE(terminals.waitForStarted(5000));
    }
    // Waits until every terminal counts itself online (its log line type=ONLINE): an event taken
    // before that would wait on the terminal.
    bool WaitTerminalsOnline()
    {
        std::string log;
        return WaitUntil(
            [&] {
                terminals.waitForReadyRead(50);
                log += terminals.readAllStandardOutput().toStdString();
                int online = 0;
                for (size_t at = log.find("type=ONLINE"); at != std::string::npos; at = log.find("type=ONLINE", at + 1))
                    ++online;
                return online >= 3;
            },
            20000);
    }
    // Console lines for the simulator, each ended by a newline.
    void Command(const char* lines)
    {
        terminals.write(lines);
        terminals.waitForBytesWritten(1000);
    }
    // Closes the platform as a session's end closes it, with its terminals still connected.
    void Stop()
    {
        platform.terminate();
        ASSERT_TRUE(platform.waitForFinished(60000));
        EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(platform.exitCode(), 0);
        Command("quit\n");
        terminals.waitForFinished(5000);
    }

    const fs::path bin = std::getenv("ORV_BIN_DIR");
    TempDir home, runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const std::string ip = testnet::Get().Ip(1);
    const QString centre = QString::fromStdString(ip + ":" + std::to_string(testnet::Get().Port(ip)));
    QProcess platform, terminals;
};

TEST_F(Program, ServesSimulatedTerminalsAndStoresWhatTheyReport)
{
    // What the operator set up before: temperature checking, one person.
    plat::SetProgramFolder(home.Path());
    {
        CDataBaseOperation db;
        ASSERT_EQ(db.OpenDataBase(), 1);
        _stSysParam param{-1, 0, 1, 0};
        ASSERT_EQ(db.SaveSysParam(param), 1);
        _stPersonItem person{};
        _stPersonExtraItem extra{};
        person.dwCustomizeID = 5;
        std::snprintf(person.szName, sizeof person.szName, "Known");
        ASSERT_EQ(db.InsertPersonItem("", "", person, extra), 1);
        db.CloseDataBase();
    }
    const std::string data = home.Path() + "/Data/data/";
    auto value = [&](const char* file, const std::string& sql) { return FileValue(data + file, sql); };
    Start();

    ASSERT_TRUE(WaitTerminalsOnline());
    EXPECT_EQ(value("DeviceInfoEx.db", "SELECT COUNT(*) FROM DeviceInfoTable"), "3");
    Command("enroll 1 id=5\npass 1 5 temp=36510\npass 2 stranger\nsnap 2\n");
    EXPECT_TRUE(WaitUntil([&] { return value("SnapItemEx.db", "SELECT COUNT(*) FROM SnapItemTable") == "1"; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return value("vxattendance.db", "SELECT USERID FROM tb_acc_monitor_log") == "5"; }, 10000));
    EXPECT_EQ(value("RecordItemEx.db", "SELECT COUNT(*) || '|' || dwCustomizeID FROM RecordItemTable"), "1|5");
    const std::string ref = value("RecordItemEx.db", "SELECT szPicPath1 FROM RecordItemTable");

    Stop();
    std::vector<char> picture(blob::kPictureBufferSize);
    int length = 0;
    EXPECT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kRecordPicture, picture.data(), length), 1) << ref;
    EXPECT_GT(length, 100);
    plat::SetProgramFolder("");
}

// The README's "First hour", step by step, with the tools it names: the platform with its centre on
// loopback, three terminals, a department, a person registered at a terminal, a pass and a snapshot
// stored, a month's attendance computed.
TEST_F(Program, FirstHourOfTheReadme)
{
    Start();
    const QStringList inHome = {"--home", QString::fromStdString(home.Path())};
    auto counts = [&] { return RunTool(bin, "platform-data", inHome + QStringList{"counts"}).second; };
    ASSERT_TRUE(WaitTerminalsOnline());
    EXPECT_NE(counts().find("terminals 3\n"), std::string::npos) << counts();

    EXPECT_EQ(RunTool(bin, "platform-data", inHome + QStringList{"add-department", "Front desk"}),
              (std::pair<int, std::string>{0, "department Front desk added\n"}));
    Command("enroll 1 id=5 name=Ada idcard=ID-5\n");
    EXPECT_EQ(RunTool(bin, "platform-data", inHome + QStringList{"add-person", "5", "Ada"}),
              (std::pair<int, std::string>{0, "person 5 Ada added\n"}));
    EXPECT_NE(counts().find("persons 1\n"), std::string::npos) << counts();
    Command("pass 1 5 temp=36500\nsnap 2\n");
    EXPECT_TRUE(WaitUntil([&] { return counts().find("snapshots 1\npunches 1\n") != std::string::npos; }, 10000));
    EXPECT_EQ(counts(), "terminals 3\ndepartments 1\npersons 1\npass records 1\nsnapshots 1\npunches 1\n");

    const QDate today = QDate::currentDate();
    const auto [rc, out] = RunTool(bin, "att-compute",
                                   {"--db", QString::fromStdString(home.File("Data/data/vxattendance.db")), "--from",
                                    QDate(today.year(), today.month(), 1).toString(Qt::ISODate), "--to",
                                    QDate(today.year(), today.month(), today.daysInMonth()).toString(Qt::ISODate)});
    EXPECT_EQ(rc, 0) << out;
    EXPECT_FALSE(out.empty());
    Stop();
}

// What the simulator takes: its switches with --help, its console commands with help.
TEST(Simulator, ListsItsSwitchesAndCommands)
{
    const fs::path sim = fs::path(std::getenv("ORV_BIN_DIR")) / "terminal-sim";
    QProcess usage;
    usage.start(QString::fromStdString(sim.string()), {"--help"});
    ASSERT_TRUE(usage.waitForFinished(5000));
    EXPECT_EQ(usage.exitCode(), 0);
    const QByteArray switches = usage.readAllStandardOutput();
    for (const char* s : {"--count", "--base-ip", "--centre", "--account", "--discovery-port", "--live-port", "--script"})
        EXPECT_TRUE(switches.contains(s)) << s;

    QProcess terminals;
    const std::string ip = testnet::Get().Ip(1);
    terminals.start(QString::fromStdString(sim.string()),
                    {"--count", "1", "--base-ip", QString::fromStdString(testnet::Get().Ip(10)), "--centre",
                     QString::fromStdString(ip + ":" + std::to_string(testnet::Get().Port(ip))), "--discovery-port",
                     "0", "--live-port", "0"});
    ASSERT_TRUE(terminals.waitForStarted(5000));
    terminals.write("help\nquit\n");
    ASSERT_TRUE(terminals.waitForFinished(10000));
    const QByteArray commands = terminals.readAllStandardOutput();
    for (const char* c : {"pass i", "snap i", "enroll i", "kill i", "online i", "dump i", "quit"})
        EXPECT_TRUE(commands.contains(c)) << c;
}

}  // namespace
