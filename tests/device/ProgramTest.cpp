// The program as a user runs it with simulated terminals: the platform with its centre given on the
// command line, then terminal-sim with three terminals pointed at it. Terminals are stored, a known
// person's pass gives a record with its picture, a punch and the alarm, a stranger's pass stores
// nothing, a snapshot is stored; then the platform is told to close and ends in order. Loopback only:
// the test process's own block (TestNet).
#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>

#include <QRegularExpression>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "common/TempDir.h"
#include "common/Wait.h"
#include "common/TestHome.h"
#include "common/TestNet.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

namespace fs = std::filesystem;

namespace {

std::string FileValue(const std::string& file, const std::string& sql)
{
    if (!fs::exists(file)) return {};
    store::Db raw;
    if (raw.Open(file) != 0) return {};
    store::Stmt s = raw.PrepareOnce(sql);
    return s.Next() ? s.Text(0) : std::string();
}

// A program folder of its own with the build's language files and sound, the platform started on it with its
// centre on this process's loopback block, and three simulated terminals pointed at that centre.
class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        testhome::Fill(home.Path());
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
        ASSERT_TRUE(platform.waitForStarted(testwait::kBoundMs));
        terminals.start(QString::fromStdString((bin / "terminal-sim").string()),
                        {"--count", "3", "--base-ip", QString::fromStdString(testnet::Get().Ip(10)), "--centre",
                         centre, "--discovery-port", "0", "--live-port", "0"});
        ASSERT_TRUE(terminals.waitForStarted(testwait::kBoundMs));
    }
    // Waits until every terminal counts itself online (its log line type=ONLINE): an event taken
    // before that would wait on the terminal.
    bool WaitTerminalsOnline()
    {
        std::string log;
        return WaitFor(
            [&] {
                terminals.waitForReadyRead(50);
                log += terminals.readAllStandardOutput().toStdString();
                int online = 0;
                for (size_t at = log.find("type=ONLINE"); at != std::string::npos; at = log.find("type=ONLINE", at + 1))
                    ++online;
                return online >= 3;
            });
    }
    // Console lines for the simulator, each ended by a newline.
    void Command(const char* lines)
    {
        terminals.write(lines);
        terminals.waitForBytesWritten(testwait::kBoundMs);
    }
    // Runs platform-data on the program folder: its exit code and what it wrote (standard output,
    // then standard error).
    std::pair<int, std::string> PlatformData(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString((bin / "platform-data").string()), arguments);
        p.waitForFinished(testwait::kBoundMs);
        return {p.exitCode(), (p.readAllStandardOutput() + p.readAllStandardError()).toStdString()};
    }
    // The name of the live person with this customize id in the program folder ("" when none).
    std::string PersonName(unsigned customizeId)
    {
        return FileValue(home.File("Data/data/PersonItemEx.db"),
                         "SELECT szName FROM PersonItemTable WHERE dwbDelete = 0 AND dwCustomizeID = " +
                             std::to_string(customizeId));
    }
    // Closes the platform as a session's end closes it, with its terminals still connected.
    void Stop()
    {
        platform.terminate();
        ASSERT_TRUE(platform.waitForFinished(testwait::kBoundMs));
        EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(platform.exitCode(), 0);
        Command("quit\n");
        terminals.waitForFinished(testwait::kBoundMs);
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
    EXPECT_TRUE(WaitFor([&] { return value("SnapItemEx.db", "SELECT COUNT(*) FROM SnapItemTable") == "1"; }));
    // The punch and the record are committed side by side: either may be seen first.
    EXPECT_TRUE(WaitFor([&] { return value("vxattendance.db", "SELECT USERID FROM tb_acc_monitor_log") == "5"; }));
    EXPECT_TRUE(WaitFor(
        [&] { return value("RecordItemEx.db", "SELECT COUNT(*) || '|' || dwCustomizeID FROM RecordItemTable") == "1|5"; }));
    const std::string ref = value("RecordItemEx.db", "SELECT szPicPath1 FROM RecordItemTable");

    Stop();
    std::vector<char> picture(blob::kPictureBufferSize);
    int length = 0;
    EXPECT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kRecordPicture, picture.data(), length), 1) << ref;
    EXPECT_GT(length, 100);
    plat::SetProgramFolder("");
}

// The README's "First hour" as a new user follows it without a screen: the commands of its code blocks,
// read from the README itself and run in its order, with nothing changed but the addresses, ports and
// folders (this process's loopback block, the test's program and runtime folders, the build's folders);
// their printed results are checked against what the README says they print. Only the display differs:
// the platform runs on Qt's offscreen platform instead of under xvfb-run.
namespace firsthour {

enum class Kind { Platform, Terminals, Tool, Console };
struct Step {
    Kind kind;
    std::string line;
};

// The text of the README's section with this heading, up to the next section.
std::string Section(const std::string& readme, const std::string& heading)
{
    const size_t at = readme.find("\n" + heading + "\n");
    if (at == std::string::npos) return {};
    const size_t end = readme.find("\n## ", at + heading.size() + 1);
    return readme.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every line of the section's code blocks, by what runs it: the platform (the line that starts it
// without a display), the simulator, a tool in the build, or the simulator's console. scripts/run
// builds and then starts the platform as the line without a display does, so it is not run again.
// A block marked ```text shows what a command printed: its lines go to `shown`, one text a block.
std::vector<Step> Steps(const std::string& section, std::vector<std::string>* shown = nullptr)
{
    std::vector<Step> steps;
    std::istringstream in(section);
    bool inBlock = false, output = false;
    size_t fence = 0;  // the indent of the block's opening fence
    for (std::string line; std::getline(in, line);) {
        const size_t indent = std::min(line.find_first_not_of(' '), line.size());
        if (output && line.compare(indent, 3, "```") != 0) {
            if (shown) shown->back() += line.substr(std::min(indent, fence)) + "\n";
            continue;
        }
        line.erase(0, indent);
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
            output = inBlock && line == "```text";
            fence = indent;
            if (output && shown) shown->emplace_back();
            continue;
        }
        if (!inBlock || line.empty() || line.rfind("scripts/", 0) == 0) continue;
        const size_t program = line.find("build/bin/OrvantisMngPlatform");
        if (program != std::string::npos) steps.push_back({Kind::Platform, line.substr(program)});
        else if (line.rfind("build/bin/terminal-sim", 0) == 0) steps.push_back({Kind::Terminals, line});
        else if (line.rfind("build/", 0) == 0) steps.push_back({Kind::Tool, line});
        else steps.push_back({Kind::Console, line});
    }
    return steps;
}

// The line with each README address, port and folder replaced, in one pass from the left (a
// replacement is never looked at again).
std::string Localise(const std::string& line, const std::vector<std::pair<std::string, std::string>>& places)
{
    std::string out;
    for (size_t i = 0; i < line.size();) {
        bool replaced = false;
        for (const auto& [from, to] : places)
            if (line.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                replaced = true;
                break;
            }
        if (!replaced) out += line[i++];
    }
    return out;
}

const char kAdasSummary[] =
    "days due  present  late  early  absent  leave (hours)  person\n"
    "       0        0     0      0       0            0.0  5 Ada\n";

// What att-compute prints for Ada alone over the month: the data read, each day begun and done, then
// her summary: nothing due without a schedule.
std::string AdasMonth(int year, int month)
{
    const QDate first(year, month, 1);
    const int days = first.daysInMonth();
    std::string out = "0/" + std::to_string(days) + " data ready\n";
    for (int d = 0; d < days; ++d) {
        const std::string day = first.addDays(d).toString(Qt::ISODate).toStdString();
        out += std::to_string(d) + "/" + std::to_string(days) + " computing <Ada>5 " + day + "\n";
        out += std::to_string(d + 1) + "/" + std::to_string(days) + " computed <Ada>5 " + day + "\n";
    }
    return out + kAdasSummary;
}

// The texts the section shows between backquotes.
std::vector<std::string> Quoted(const std::string& section)
{
    std::vector<std::string> out;
    for (size_t at = section.find('`'); at != std::string::npos;) {
        if (section.compare(at, 3, "```") == 0) {
            at = section.find("```", at + 3);
            at = at == std::string::npos ? at : section.find('`', at + 3);
            continue;
        }
        const size_t end = section.find('`', at + 1);
        if (end == std::string::npos) break;
        out.push_back(section.substr(at + 1, end - at - 1));
        at = section.find('`', end + 1);
    }
    return out;
}

}  // namespace firsthour

TEST_F(Program, FirstHourOfTheReadme)
{
    std::ifstream file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string section = firsthour::Section(readme, "## First hour");
    std::vector<std::string> shown;
    const std::vector<firsthour::Step> steps = firsthour::Steps(section, &shown);
    ASSERT_FALSE(steps.empty()) << "README.md has no First hour with commands";
    EXPECT_EQ(shown, std::vector<std::string>{firsthour::kAdasSummary}) << "the README shows att-compute's summary";

    // What the README says it prints.
    const QDate today = QDate::currentDate();
    const std::string counts = "terminals 3\ndepartments 1\npersons 1\npass records 1\nsnapshots 1\npunches 1\n";
    for (std::istringstream lines(counts); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        if (!line.empty()) {
            EXPECT_NE(section.find("`" + line + "`"), std::string::npos) << line;
        }
    }
    const std::string june = firsthour::AdasMonth(2025, 6);
    int examples = 0;
    for (const std::string& quoted : firsthour::Quoted(section))
        if (QString::fromStdString(quoted).contains(QRegularExpression("^\\d+/\\d+ "))) {
            ++examples;
            EXPECT_NE(june.find(quoted + "\n"), std::string::npos) << quoted;
        }
    EXPECT_GT(examples, 0) << "the README shows what att-compute prints";

    const fs::path build = bin.parent_path();
    TempDir work;
    const std::vector<std::pair<std::string, std::string>> places = {
        {"127.0.0.1:6666", centre.toStdString()},
        {"127.0.0.10", testnet::Get().Ip(10)},
        {"9878", "0"},  // no discovery listener: it would sit on 127.0.0.1, outside this process's block
        {"build/bin/Data/", home.Path() + "/Data/"},
        {"build/bin/", bin.string() + "/"},
        {"build/tool-bin/", (build / "tool-bin").string() + "/"},
        {"build/", work.Path() + "/"},
    };
    env.remove("ORV_MODAL_ANSWER");  // the platform runs as a user starts it
    auto shell = [&](QProcess& p, const std::string& line) {
        p.setProcessEnvironment(env);
        p.start("bash", {"-c", QString::fromStdString("exec " + firsthour::Localise(line, places))});
        return p.waitForStarted(testwait::kBoundMs);
    };
    auto tool = [&](const std::string& line) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!shell(p, line) || !p.waitForFinished(testwait::kBoundMs)) return std::pair<int, std::string>{-1, ""};
        return std::pair<int, std::string>{p.exitCode(), p.readAllStandardOutput().toStdString()};
    };

    bool platformRuns = false, terminalsRun = false;
    std::map<std::string, int> seen;
    for (const firsthour::Step& step : steps) {
        SCOPED_TRACE(step.line);
        switch (step.kind) {
        case firsthour::Kind::Platform:
            platform.setStandardErrorFile(QString::fromStdString(work.File("platform.log")));
            ASSERT_TRUE(shell(platform, step.line));
            platformRuns = true;
            break;
        case firsthour::Kind::Terminals:
            ASSERT_TRUE(platformRuns);
            ASSERT_TRUE(shell(terminals, step.line));
            terminalsRun = true;
            ASSERT_TRUE(WaitTerminalsOnline());
            break;
        case firsthour::Kind::Console:
            ASSERT_TRUE(terminalsRun);
            Command((firsthour::Localise(step.line, places) + "\n").c_str());
            // The README's person is there a moment after her terminal reported her, as it says.
            if (step.line.rfind("enroll ", 0) == 0) {
                EXPECT_TRUE(WaitFor([&] { return PersonName(5) == "Ada"; }));
            }
            break;
        case firsthour::Kind::Tool: {
            const std::string name = step.line.substr(0, step.line.find(' '));
            const std::string command = step.line.substr(0, step.line.find(' ', step.line.find(' ') + 1));
            ++seen[command];
            if (command == "build/bin/platform-data counts") {
                // The terminals send in their own time, and a pass's punch and record are committed
                // side by side: the user looks again until all of it arrived.
                std::string out;
                WaitFor([&] { return (out = tool(step.line).second) == counts; });
                EXPECT_EQ(out, counts);
                break;
            }
            const auto [rc, out] = tool(step.line);
            EXPECT_EQ(rc, 0) << out;
            if (command == "build/bin/platform-data add-department") {
                EXPECT_EQ(out, "department Front desk added\n");
            } else if (name == "build/bin/att-compute") {
                EXPECT_EQ(out, firsthour::AdasMonth(today.year(), today.month()));
            }
            break;
        }
        }
    }
    for (const char* command : {"build/bin/platform-data add-department", "build/bin/platform-data counts"})
        EXPECT_EQ(seen[command], 1) << command;
    // Ada as her terminal reported her, in the first department with its attendance user, and with the
    // face the README drew.
    EXPECT_EQ(FileValue(home.File("Data/data/PersonItemEx.db"),
                        "SELECT szIDCard || '|' || szGroupInfo || '|' || szNotes FROM PersonItemTable"),
              "ID-5|Front desk|Front desk");
    EXPECT_EQ(FileValue(home.File("Data/data/vxattendance.db"),
                        "SELECT u.NAME || '|' || d.DEPTNAME FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID"),
              "Ada|Front desk");
    {
        std::ifstream drawn(work.File("Ada.jpg"), std::ios::binary);
        const std::string face((std::istreambuf_iterator<char>(drawn)), std::istreambuf_iterator<char>());
        std::vector<char> stored(blob::kPictureBufferSize);
        int length = 0;
        plat::SetProgramFolder(home.Path());
        const std::string ref = FileValue(home.File("Data/data/PersonItemEx.db"), "SELECT szPicPath FROM PersonItemTable");
        EXPECT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kPersonPicture, stored.data(), length), 1) << ref;
        EXPECT_EQ(std::string(stored.data(), size_t(std::max(length, 0))), face);
        plat::SetProgramFolder("");
    }
    EXPECT_EQ(seen["build/bin/att-compute --db"], 1);

    // Ctrl+C in the platform's terminal, quit in the simulator's.
    ::kill(pid_t(platform.processId()), SIGINT);
    ASSERT_TRUE(platform.waitForFinished(testwait::kBoundMs));
    EXPECT_EQ(platform.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(platform.exitCode(), 0);
    Command("quit\n");
    EXPECT_TRUE(terminals.waitForFinished(testwait::kBoundMs));
    // An ordinary session's log speaks of nothing out of the way (the enrolment report Ada's terminal
    // sent is no stray page).
    std::ifstream logFile(work.File("platform.log"));
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    std::fputs(log.c_str(), stderr);
    EXPECT_EQ(log.find("nobody asked for"), std::string::npos);
}

// platform-data before the platform ever started in its folder: the department and the person it adds
// exist in the attendance database too, a person is saved whole (row, photo, attendance user) or not at
// all.
TEST_F(Program, PlatformDataAddsAPersonWithHerAttendanceUserOrNothing)
{
    const QString face = QString::fromStdString(home.File("face.jpg"));
    QProcess picgen;
    picgen.start(QString::fromStdString((bin.parent_path() / "tool-bin" / "picgen").string()), {"--face", face});
    ASSERT_TRUE(picgen.waitForFinished(testwait::kBoundMs));
    ASSERT_EQ(picgen.exitCode(), 0);
    const struct Case {
        const char* what;
        QStringList arguments;
        int rc;
        const char* says;
    } cases[] = {
        {"no department yet", {"add-person", "5", "Ada", face}, 1, "add a department first"},
        {"a department", {"add-department", "Front desk"}, 0, "department Front desk added"},
        {"no picture", {"add-person", "5", "Ada", face + ".missing"}, 1, "face.jpg.missing: no such file"},
        {"saved", {"add-person", "5", "Ada", face}, 0, "person 5 Ada added"},
        {"the id taken", {"add-person", "5", "Ada", face}, 1, "the person 5 exists already"},
        {"the department again", {"add-department", "Front desk"}, 1, "the department Front desk exists already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [rc, said] = PlatformData(c.arguments);
        EXPECT_EQ(rc, c.rc) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    EXPECT_EQ(FileValue(home.File("Data/data/PersonItemEx.db"), "SELECT COUNT(*) || ' ' || szName FROM PersonItemTable"), "1 Ada");
    EXPECT_EQ(FileValue(home.File("Data/data/vxattendance.db"),
                        "SELECT COUNT(*) || ' ' || u.NAME || ' ' || d.DEPTNAME FROM tb_USERINFO u "
                        "JOIN tb_DEPARTMENTS d ON d.DEPTID = u.DEFAULTDEPTID"),
              "1 Ada Front desk");
}

// platform-data opens the databases as the platform's start does: a file found empty among data is
// made anew and named once, and the command goes on; in a new folder nothing is said.
TEST_F(Program, PlatformDataMakesAnEmptyDatabaseAnewAndNamesIt)
{
    const std::string data = home.File("Data/data/");
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    {
        const auto [rc, said] = PlatformData({"add-department", "First"});
        EXPECT_EQ(rc, 0) << said;
        EXPECT_EQ(count(said, "was empty"), 0) << said;
    }
    const struct Case {
        const char* file;
        const char* department;
        const char* query;  // what the file made anew holds afterwards
        const char* holds;
    } cases[] = {
        {"RecordItemEx.db", "Second", "SELECT COUNT(*) FROM RecordItemTable", "0"},
        {"vxattendance.db", "Third", "SELECT group_concat(DEPTNAME) FROM tb_DEPARTMENTS", "Third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(data + c.file + suffix);
        fs::resize_file(data + c.file, 0);
        const auto [rc, said] = PlatformData({"add-department", c.department});
        EXPECT_EQ(rc, 0) << said;
        EXPECT_EQ(count(said, "platform-data: " + data + c.file + ": the file was empty and is made anew; its rows are gone"), 1)
            << said;
        EXPECT_EQ(FileValue(data + c.file, c.query), c.holds);
    }
}

// A department number means one department in both databases, whichever of them was made anew: an
// add after GroupItemEx.db was made anew beside a populated attendance database takes a number the
// attendance database does not hold, succeeds in both, and the persons added then are attendance
// users of the department the platform files them under. One made anew beside a populated platform
// database adds its first department as well.
TEST_F(Program, DepartmentNumbersAgreeInBothDatabasesWhicheverWasMadeAnew)
{
    const QString face = QString::fromStdString(home.File("face.jpg"));
    QProcess picgen;
    picgen.start(QString::fromStdString((bin.parent_path() / "tool-bin" / "picgen").string()), {"--face", face});
    ASSERT_TRUE(picgen.waitForFinished(testwait::kBoundMs));
    const std::string data = home.File("Data/data/");
    auto makeAnew = [&](const char* file) {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(data + file + suffix);
        fs::resize_file(data + file, 0);
    };
    // Platform number and name of each department; attendance number and name of each; each person's
    // department by the platform's row and by her attendance user.
    auto platform = [&] {
        return FileValue(data + "GroupItemEx.db", "SELECT group_concat(dwID || ' ' || szGroupInfo, ', ') FROM "
                                                  "(SELECT * FROM GroupItemTable WHERE dwbDelete = 0 ORDER BY dwID)");
    };
    auto attendance = [&] {
        return FileValue(data + "vxattendance.db", "SELECT group_concat(DEPTID || ' ' || DEPTNAME, ', ') FROM "
                                                   "(SELECT * FROM tb_DEPARTMENTS ORDER BY CAST(DEPTID AS INTEGER))");
    };
    auto userDepartment = [&](int person) {
        return FileValue(data + "vxattendance.db", "SELECT d.DEPTNAME FROM tb_USERINFO u JOIN tb_DEPARTMENTS d ON "
                                                   "d.DEPTID = u.DEFAULTDEPTID WHERE u.USERID = '" +
                                                       std::to_string(person) + "'");
    };
    auto run = [&](const QStringList& arguments, const std::string& says) {
        const auto [rc, said] = PlatformData(arguments);
        EXPECT_EQ(rc, 0) << said;
        EXPECT_NE(said.find(says), std::string::npos) << said;
    };
    run({"add-department", "D1"}, "department D1 added");
    run({"add-department", "D2"}, "department D2 added");
    run({"add-person", "5", "Ada", face}, "person 5 Ada added");

    makeAnew("GroupItemEx.db");
    run({"add-department", "N1"}, "department N1 added");
    run({"add-department", "N2"}, "department N2 added");
    EXPECT_EQ(platform(), "3 N1, 4 N2");
    EXPECT_EQ(attendance(), "1 D1, 2 D2, 3 N1, 4 N2");
    run({"add-person", "6", "Bea", face}, "person 6 Bea added");
    EXPECT_EQ(FileValue(data + "PersonItemEx.db", "SELECT szGroupInfo || '|' || szNotes FROM PersonItemTable WHERE dwCustomizeID = 6"),
              "N1|N1");
    EXPECT_EQ(userDepartment(6), "N1");
    EXPECT_EQ(userDepartment(5), "D1");  // hers as the platform's row names her

    makeAnew("vxattendance.db");
    run({"add-department", "A1"}, "department A1 added");
    EXPECT_EQ(platform(), "3 N1, 4 N2, 5 A1");
    EXPECT_EQ(attendance(), "5 A1");
}

// Another user of this machine, as the platform and the README tell her: the first user's program folder,
// which the first user's run has written (her settings, her data), refuses her with what to do; the commands
// of "A second platform" (the simulator's aside), and those the platform prints for a folder of hers that does
// not exist yet, need only files she may read, and her platform then runs on a program folder of her own. What
// is private stays so: the first user's data folder and her settings files.
TEST_F(Program, AnotherUserFollowsTheReadmeBesideTheFirst)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can run the program as another user";
    const QStringList another{"--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    auto openToLook = [](const std::string& folder) {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    };
    // Her home folder, and the first user's program folder open to look into, as build/bin is.
    TempDir hers;
    fs::create_directory(hers.File("run"));
    for (const std::string& folder : {hers.Path(), hers.File("run")}) ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    openToLook(home.Path());
    // A shell line run as her in her folder (with a display of Qt's own for the platform): its exit code and
    // what it wrote to stderr.
    auto asHer = [&](const std::string& line) {
        QProcess p;
        QProcessEnvironment her = env;
        her.insert("HOME", QString::fromStdString(hers.Path()));
        her.remove("ORVANTIS_HOME");
        her.insert("XDG_RUNTIME_DIR", QString::fromStdString(hers.File("run")));
        her.remove("ORV_MODAL_ANSWER");
        p.setProcessEnvironment(her);
        p.setWorkingDirectory(QString::fromStdString(hers.Path()));
        p.start("setpriv", another + QStringList{"bash", "-c", QString::fromStdString(line)});
        if (!p.waitForFinished(testwait::kBoundMs)) return std::pair<int, std::string>{-1, "did not end"};
        return std::pair<int, std::string>{p.exitCode(), p.readAllStandardError().toStdString()};
    };
    if (asHer("test -x " + (bin / "OrvantisMngPlatform").string()).first != 0)
        GTEST_SKIP() << "the build's folder is not open to another user";

    // The first user's run.
    platform.setProcessEnvironment(env);
    platform.start(QString::fromStdString((bin / "OrvantisMngPlatform").string()), {"--centre", centre, "--quit-after", "1000"});
    ASSERT_TRUE(platform.waitForFinished(testwait::kBoundMs));
    ASSERT_EQ(platform.exitCode(), 0);
    ASSERT_TRUE(fs::exists(home.File("Config/timeConfig.ini")));

    // Her start on the first user's folder: refused, with what to do.
    const std::string program = (bin / "OrvantisMngPlatform").string();
    const std::string run = " --centre " + centre.toStdString() + " --quit-after 1000";
    auto [status, said] = asHer("ORVANTIS_HOME=" + home.Path() + " " + program + run);
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("The program folder " + home.Path() + " cannot be written (" + home.File("Data/data") +
                        ": Permission denied): it is root's folder, and the platform would store nothing. Make it "
                        "writable, or use a program "
                        "folder of your own: name it in ORVANTIS_HOME, made as \"A second platform\" in the README "
                        "shows."),
              std::string::npos)
        << said;

    // "A second platform" as she reads it, build/bin the first user's folder.
    std::ifstream file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string section = firsthour::Section(readme, "### A second platform");
    const std::vector<std::pair<std::string, std::string>> places = {
        {"build/bin/OrvantisMngPlatform", program}, {"build/bin/", home.Path() + "/"}, {"~/", hers.Path() + "/"},
        {"127.0.0.2:6666", centre.toStdString()}};
    std::istringstream lines(section);
    int steps = 0;
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) inBlock = !inBlock;
        if (!inBlock || line.rfind("```", 0) == 0 || line.empty() || line.rfind("build/bin/terminal-sim", 0) == 0) continue;
        SCOPED_TRACE(line);
        const bool starts = line.find("OrvantisMngPlatform") != std::string::npos;
        const auto [rc, err] = asHer(firsthour::Localise(line, places) + (starts ? " --quit-after 1000" : ""));
        EXPECT_EQ(rc, 0) << err;
        ++steps;
    }
    EXPECT_EQ(steps, 4) << "README.md's second platform: mkdir, two cp and the platform";
    EXPECT_TRUE(fs::is_regular_file(hers.File("orvantis-2/Data/data/vxattendance.db")));

    // A folder of hers that does not exist: the lines the platform prints make it one, and it runs there.
    std::tie(status, said) = asHer("ORVANTIS_HOME=" + hers.File("mine") + " " + program + run);
    EXPECT_EQ(status, 2);
    int printed = 0;
    std::istringstream told(said);
    for (std::string line; std::getline(told, line);) {
        if (line.rfind("  mkdir ", 0) != 0 && line.rfind("  cp ", 0) != 0) continue;
        SCOPED_TRACE(line);
        const auto [rc, err] = asHer(line);
        EXPECT_EQ(rc, 0) << err;
        ++printed;
    }
    EXPECT_EQ(printed, 3) << said;
    std::tie(status, said) = asHer("ORVANTIS_HOME=" + hers.File("mine") + " " + program + run);
    EXPECT_EQ(status, 0) << said;

    // What is private stays so.
    for (const std::string& path : {home.File("Data"), home.File("Data/data")}) {
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all) << path;
    }
    EXPECT_EQ(fs::status(home.File("Config/timeConfig.ini")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// What the simulator takes: its switches with --help, its console commands with help.
TEST(Simulator, ListsItsSwitchesAndCommands)
{
    const fs::path sim = fs::path(std::getenv("ORV_BIN_DIR")) / "terminal-sim";
    QProcess usage;
    usage.start(QString::fromStdString(sim.string()), {"--help"});
    ASSERT_TRUE(usage.waitForFinished(testwait::kBoundMs));  // a deadline for a busy or sanitized machine, not a timing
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
    ASSERT_TRUE(terminals.waitForStarted(testwait::kBoundMs));
    terminals.write("help\nquit\n");
    ASSERT_TRUE(terminals.waitForFinished(testwait::kBoundMs));
    const QByteArray commands = terminals.readAllStandardOutput();
    for (const char* c : {"pass i", "snap i", "enroll i", "kill i", "online i", "dump i", "quit"})
        EXPECT_TRUE(commands.contains(c)) << c;
}

}  // namespace
