#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "platform/win/Files.h"

using plat::OutsideFile;

// Files read through a folder held open: what ReadOutsideFile reads of a path without links, and no
// link, "." or ".." followed on the way, whatever lies behind it; a FIFO or a device answers at once.
TEST(OutsideFolder, ReadsOnlyFilesReachedWithoutLinks)
{
    TempDir dir;
    const std::string folder = dir.Path() + "/in";
    dir.Write("in/a.jpg", "aaaa");
    dir.Write("in/sub/b.jpg", "bb");
    dir.Write("in/big.jpg", std::string(100, 'x'));
    dir.Write("out/c.jpg", "outside");
    ASSERT_EQ(::symlink("a.jpg", (folder + "/alias.jpg").c_str()), 0);      // inside, but a link
    ASSERT_EQ(::symlink("../out", (folder + "/away").c_str()), 0);          // a folder outside
    ASSERT_EQ(::symlink("sub", (folder + "/inner").c_str()), 0);            // a folder inside, by a link
    ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_directories(folder + "/folder.jpg");

    const plat::OutsideFolder held(folder);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_EQ(held.RealPath(), std::filesystem::canonical(folder).string());
    const struct {
        const char* relative;
        OutsideFile result;
        const char* bytes;
    } cases[] = {
        {"a.jpg", OutsideFile::Ok, "aaaa"},           {"sub/b.jpg", OutsideFile::Ok, "bb"},
        {"alias.jpg", OutsideFile::NotRegular, ""},   {"away/c.jpg", OutsideFile::NotRegular, ""},
        {"inner/b.jpg", OutsideFile::NotRegular, ""}, {"../out/c.jpg", OutsideFile::NotRegular, ""},
        {"sub/../a.jpg", OutsideFile::NotRegular, ""}, {"./a.jpg", OutsideFile::NotRegular, ""},
        {"pipe.jpg", OutsideFile::NotRegular, ""},    {"folder.jpg", OutsideFile::NotRegular, ""},
        {"none.jpg", OutsideFile::Missing, ""},       {"none/b.jpg", OutsideFile::Missing, ""},
        {"a.jpg/", OutsideFile::Missing, ""},         {"sub//b.jpg", OutsideFile::Missing, ""},
        {"/a.jpg", OutsideFile::Missing, ""},         {"", OutsideFile::Missing, ""},
        {"big.jpg", OutsideFile::TooLarge, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        std::string out = "left over";
        EXPECT_EQ(held.Read(c.relative, 50, out), c.result);
        EXPECT_EQ(out, c.bytes);
    }
    // The cap the file's first bytes give.
    std::string out;
    EXPECT_EQ(held.Read("a.jpg", 50, out, [](std::string_view head) { return head == "aaaa" ? 3u : 50u; }),
              OutsideFile::TooLarge);
    EXPECT_EQ(held.Read("sub/b.jpg", 50, out, [](std::string_view head) { return head == "aaaa" ? 3u : 50u; }),
              OutsideFile::Ok);

    // The folder swapped for a link to another folder since: the folder opened is still the one read.
    std::filesystem::rename(folder, dir.Path() + "/moved");
    ASSERT_EQ(::symlink("out", folder.c_str()), 0);
    EXPECT_EQ(held.Read("a.jpg", 50, out), OutsideFile::Ok);
    EXPECT_EQ(out, "aaaa");
    EXPECT_EQ(held.Read("c.jpg", 50, out), OutsideFile::Missing);

    const plat::OutsideFolder missing(dir.Path() + "/none");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Read("a.jpg", 50, out), OutsideFile::Missing);
}
