// The tools on a disk that is full: each names it as such, with the folder and what to do that keeps the
// data (free room, then try again), never as damage with advice that would throw a database away; the files
// there stay byte for byte; once there is room again the same command does its work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/SmallDisk.h"
#include "app/ToolRun.h"

namespace fs = std::filesystem;

namespace {

using toolrun::Outcome;

class FullDisk : public toolrun::ToolRun {
protected:
    static std::string Full(const SmallDisk& disk)
    {
        return "the disk is full; free room on the disk that holds " + disk.Path() + ", then try again";
    }
};

TEST_F(FullDisk, PicgenAndInimergeNameAFullDiskAndKeepTheOlderFile)
{
    SmallDisk disk(256 * 1024);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    cwd.Write("frag.ini", "[S]\nk=v\n");
    const struct Case {
        const char* program;
        std::string file;
        QStringList arguments;
    } cases[] = {
        {"tool-bin/picgen", disk.File("face.jpg"), {"--face", QString::fromStdString(disk.File("face.jpg"))}},
        {"tool-bin/picgen", disk.File("photo.jpg"),
         {"--photo", QString::fromStdString(disk.File("photo.jpg")), "400", "300", "grain=60"}},
        {"tool-bin/inimerge", disk.File("out.ini"), {QString::fromStdString(disk.File("out.ini")), "frag.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(c.file) << "an older file the operator keeps";
        ASSERT_TRUE(disk.Fill());
        const auto before = disk.Sums();
        const Outcome r = Start(c.program, c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        const std::string tool = fs::path(c.program).filename().string();
        EXPECT_EQ(r.err.toStdString(), tool + ": cannot write " + c.file + ": " + Full(disk) + "\n");
        EXPECT_EQ(disk.Sums(), before);
        // With room, the same command writes it.
        disk.Free();
        EXPECT_EQ(Start(c.program, c.arguments).exitCode, 0);
        EXPECT_NE(disk.Sums(), before);
    }
}

// A set that cannot be finished says how many of its pictures it wrote: the ones in the folder, each whole.
TEST_F(FullDisk, PicgenSaysHowManyOfItsSetItWrote)
{
    SmallDisk disk(48 * 1024);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    const std::string out = disk.File("pictures");
    const Outcome r = Start("tool-bin/picgen", {QString::fromStdString(out)});
    EXPECT_EQ(r.exitCode, 1);
    const std::string err = r.err.toStdString();
    size_t written = 0, all = 0;
    const std::string said = err.substr(err.rfind("picgen: ", err.size() - 2));
    ASSERT_EQ(std::sscanf(said.c_str(), "picgen: %zu of the %zu pictures were written to ", &written, &all), 2) << err;
    EXPECT_EQ(said, "picgen: " + std::to_string(written) + " of the " + std::to_string(all) + " pictures were written to " +
                        out + ", and not their list pictures.qrc\n");
    EXPECT_NE(err.find("the disk is full; free room on the disk that holds " + out + "/"), std::string::npos) << err;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
    EXPECT_EQ(files, written);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, all);
}

// platform-data and att-compute on a program folder whose disk filled up: the databases are whole, and the
// advice keeps them; nothing is left beside them.
TEST_F(FullDisk, PlatformDataAndAttComputeNameAFullDiskAndKeepTheDatabases)
{
    SmallDisk disk(32 * 1024 * 1024);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    const QString home = QString::fromStdString(disk.File("home"));
    const QStringList add{"--home", home, "add-department", "Sales"};
    ASSERT_EQ(Start("bin/platform-data", {"--home", home, "--make-home", "add-department", "Front desk"}).exitCode, 0);
    ASSERT_TRUE(disk.Fill());
    const auto before = disk.Sums();
    const struct Case {
        const char* program;
        QStringList arguments;
    } cases[] = {
        {"bin/platform-data", add},
        // A count reads through files SQLite makes beside each database: none may stay.
        {"bin/platform-data", {"--home", home, "counts"}},
        {"bin/att-compute",
         {"--db", home + "/Data/data/vxattendance.db", "--from", "2024-05-01", "--to", "2024-05-31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome r = Start(c.program, c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        const std::string err = r.err.toStdString();
        EXPECT_NE(err.find("the disk is full"), std::string::npos) << err;
        EXPECT_NE(err.find("free room on the disk that holds " + disk.File("home/Data/data") + ", then try again"),
                  std::string::npos)
            << err;
        for (const char* wrong : {"restore it", "move it aside", "damaged", "not an attendance database"})
            EXPECT_EQ(err.find(wrong), std::string::npos) << err;
        EXPECT_EQ(disk.Sums(), before);
    }
    disk.Free();
    EXPECT_EQ(Start("bin/platform-data", add).exitCode, 0);
}

// The same under a file-size limit that the databases' files reach, as `ulimit -f 4` sets it: "the file is
// too large", with what to do.
TEST_F(FullDisk, PlatformDataNamesAFileSizeLimitAndKeepsTheDatabases)
{
    ASSERT_EQ(Start("bin/platform-data", {"--home", "home", "--make-home", "add-department", "Front desk"}).exitCode, 0);
    auto sums = [&] { return FileSums(cwd.File("home")); };
    const auto before = sums();
    const Outcome r = Start("bin/platform-data", {"--home", "home", "add-department", "Sales"}, toolrun::User::This,
                            {.fileSizeLimit = 4096});
    EXPECT_EQ(r.exitCode, 1);
    const std::string err = r.err.toStdString();
    EXPECT_NE(err.find("the file is too large"), std::string::npos) << err;
    EXPECT_NE(err.find("raise the file-size limit (ulimit -f) of whoever writes in " + cwd.File("home/Data/data")),
              std::string::npos)
        << err;
    for (const char* wrong : {"restore it", "move it aside", "damaged"}) EXPECT_EQ(err.find(wrong), std::string::npos) << err;
    EXPECT_EQ(sums(), before);
}

}  // namespace
