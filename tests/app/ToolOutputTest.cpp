// A status of 0 means the work is whole, for every program of the build as a shell starts it: output that
// cannot be written (/dev/full, a file on a full disk, a file past `ulimit -f`) is named on stderr with a
// status other than 0, and a file-size limit, with SIGXFSZ at its default as a shell leaves it, is named
// "the file is too large" with the folder, never the end of the process without a word; the older file stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/SmallDisk.h"
#include "app/ToolRun.h"
#include "common/TestHome.h"
#include "common/TestNet.h"

namespace fs = std::filesystem;

namespace {

using toolrun::Outcome;
using toolrun::User;

class ToolOutput : public toolrun::ToolRun {
protected:
    // A program folder with a department (its databases, the attendance one included), a workbook and the
    // simulator's script: what the programs' runs below read.
    void SetUp() override
    {
        ASSERT_EQ(Start("bin/platform-data", {"--home", "home", "--make-home", "add-department", "Front desk"}).exitCode, 0);
        fs::copy_file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "tests/personnel/data/import-fixture.xls",
                      fs::path(cwd.Path()) / "book.xls");
        cwd.Write("quit.txt", "list\nquit\n");
    }
    std::string Home(const std::string& inner = "") const { return cwd.File("home" + inner); }
    static std::string Name(const std::string& program) { return fs::path(program).filename().string(); }
    // A file-size limit met in folder, in the words every tool gives.
    static std::string TooLarge(const std::string& folder)
    {
        return "the file is too large; raise the file-size limit (ulimit -f) of whoever writes in " + folder +
               ", then try again";
    }

    struct Run {
        std::string program;
        QStringList arguments;
    };
    // Every program with a run that writes to its standard output.
    std::vector<Run> Runs() const
    {
        const testnet::TestNet& net = testnet::Get();
        const QStringList compute{"--db", QString::fromStdString(Home("/Data/data/vxattendance.db")), "--from",
                                  "2024-05-01", "--to", "2024-05-31"};
        return {
            {"bin/OrvantisMngPlatform", {"--help"}},
            {"bin/terminal-sim",
             {"--count", "1", "--base-ip", QString::fromStdString(net.Ip(10)), "--centre",
              QString::fromStdString(net.Ip(1) + ":" + std::to_string(net.Port(net.Ip(1)))), "--discovery-port", "0",
              "--live-port", "0", "--script", "quit.txt"}},
            {"bin/platform-data", {"--home", "home", "counts"}},
            {"bin/att-compute", compute},
            {"bin/ui-gallery", {"--help"}},
            {"bin/att_widget_gallery", {"--help"}},
            {"tool-bin/picgen", {"--face", "face.png"}},
            {"tool-bin/xlsdump", {"book.xls"}},
            {"tool-bin/inimerge", {"--help"}},
        };
    }
};

// Each program's output to a file with room is whole, with 0; to /dev/full, or to a file on a full disk,
// it is named once with the reason (and for a file, the file and the folder to free room in), with 1.
TEST_F(ToolOutput, EachProgramNamesAnOutputItCannotWrite)
{
    SmallDisk disk(64 * 1024);
    for (const Run& run : Runs()) {
        SCOPED_TRACE(run.program);
        const std::string name = Name(run.program);
        const Outcome whole = Start(run.program, run.arguments, User::This, {.output = QString::fromStdString(cwd.File("out.txt"))});
        EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();
        EXPECT_GT(fs::file_size(cwd.File("out.txt")), 0u);

        const Outcome full = Start(run.program, run.arguments, User::This, {.output = "/dev/full"});
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_NE(full.err.toStdString().find(name + ": cannot write the output: No space left on device\n"),
                  std::string::npos)
            << full.err.toStdString();
        EXPECT_EQ(full.err.count("cannot write the output"), 1) << "said once";

        if (!disk.Why().empty()) continue;
        const std::string file = disk.File("out.txt");
        ASSERT_TRUE(disk.Fill());
        const Outcome filled = Start(run.program, run.arguments, User::This, {.output = QString::fromStdString(file)});
        EXPECT_EQ(filled.exitCode, 1);
        EXPECT_NE(filled.err.toStdString().find(name + ": cannot write the output to " + file +
                                                ": the disk is full; free room on the disk that holds " + disk.Path() +
                                                ", then try again\n"),
                  std::string::npos)
            << filled.err.toStdString();
        disk.Free();
    }
    if (!disk.Why().empty()) GTEST_SKIP() << "no full disk: " << disk.Why();
}

// Under `ulimit -f`, as a shell sets it (SIGXFSZ at its default), each program that writes a file names the
// limit, with the folder and what to do, ends with 1 and leaves the older file as it was; output past the
// limit is named so too. The platform names it and goes on without the database, as it does for a full
// disk. (picgen and platform-data's add: ToolsTest.cpp, ToolsFullDiskTest.cpp.)
TEST_F(ToolOutput, UnderAFileSizeLimitEachProgramSaysTheFileIsTooLarge)
{
    const testnet::TestNet& net = testnet::Get();
    const QStringList terminal{"--count", "1", "--base-ip", QString::fromStdString(net.Ip(10)), "--centre",
                               QString::fromStdString(net.Ip(1) + ":" + std::to_string(net.Port(net.Ip(1)))),
                               "--discovery-port", "0", "--live-port", "0", "--state-dir", "states", "--script"};
    cwd.Write("enroll-ann.txt", "enroll 1 id=5 name=Ann\nquit\n");
    cwd.Write("enroll-bob.txt", "enroll 1 id=6 name=Bob\nquit\n");
    ASSERT_EQ(Start("bin/terminal-sim", terminal + QStringList{"enroll-ann.txt"}).exitCode, 0);
    const std::string state = cwd.File("states/terminal-01.state");
    ASSERT_TRUE(fs::is_regular_file(state));
    const std::string data = Home("/Data/data");
    std::string fragment = "[S]\n";
    for (int i = 0; i < 400; ++i) fragment += "key" + std::to_string(i) + "=a text of the language file\n";
    cwd.Write("frag.ini", fragment);
    cwd.Write("out.ini", "an older file the operator keeps");
    testhome::Fill(cwd.Path());  // the platform's program folder (ORVANTIS_HOME) is the test's folder
    const struct Case {
        Run run;
        rlim_t limit;
        std::string output;  // the file its standard output goes to, if any
        std::string kept;    // a file or a folder whose files stay as they were
        std::vector<std::string> says;
        int status = 1;
    } cases[] = {
        {{"tool-bin/inimerge", {"out.ini", "frag.ini"}}, 4096, "", cwd.File("out.ini"),
         {"inimerge: cannot write out.ini: " + TooLarge(cwd.Path()) + "\n"}},
        {{"bin/att-compute", {"--db", QString::fromStdString(data + "/vxattendance.db"), "--from", "2024-05-01", "--to",
                              "2024-05-31"}},
         4096, "", Home(), {"the file is too large", "raise the file-size limit (ulimit -f) of whoever writes in " + data}},
        {{"tool-bin/xlsdump", {"book.xls"}}, 4096, cwd.File("dump.txt"), "",
         {"xlsdump: cannot write the output to " + cwd.File("dump.txt") + ": " + TooLarge(cwd.Path()) + "\n"}},
        {{"bin/terminal-sim", terminal + QStringList{"enroll-bob.txt"}}, rlim_t(fs::file_size(state)), "", state,
         {"error=state-not-saved file=states/terminal-01.state -- " + TooLarge(cwd.File("states")) + "\n"}},
        {{"bin/att_widget_gallery", {"--shots", "shots"}}, 4096, "", "",
         {"att_widget_gallery: no attendance database for the sample persons (the file is too large; raise the "
          "file-size limit (ulimit -f) of whoever writes in "}},
        // Its shots, each named as it fails, are the gallery's (--shots DIR).
        {{"bin/ui-gallery", {"--shots", "shots"}}, 4096, "", "", {}},
        {{"bin/OrvantisMngPlatform",
          {"-platform", "offscreen", "--quit-after", "500", "--centre",
           QString::fromStdString(net.Ip(1) + ":" + std::to_string(net.Port(net.Ip(1))))}},
         4096, "", "", {"the file is too large", "raise the file-size limit (ulimit -f) of whoever writes in " + cwd.File("Data/data")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.program + " " + c.run.arguments.join(' ').toStdString());
        const auto sums = [&] { return c.kept.empty() ? std::map<std::string, size_t>{}
                                       : fs::is_directory(c.kept) ? FileSums(c.kept)
                                                                  : FileSums(fs::path(c.kept).parent_path()); };
        const auto before = sums();
        const Outcome r = Start(c.run.program, c.run.arguments, User::This,
                                {.output = QString::fromStdString(c.output), .fileSizeLimit = c.limit});
        EXPECT_EQ(r.exitCode, c.status) << "-1: ended by a signal";
        const std::string said = r.out.toStdString() + r.err.toStdString();
        for (const std::string& words : c.says) EXPECT_NE(said.find(words), std::string::npos) << said;
        for (const char* wrong : {"restore it", "move it aside", "damaged"}) EXPECT_EQ(said.find(wrong), std::string::npos) << said;
        EXPECT_EQ(sums(), before);
    }
}

}  // namespace
