#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/win/Files.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"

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

namespace {

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// What the start removes is a hidden file of ours that a record names, and nothing else: not a file of
// another name, not a link (nor what it leads to), not a folder, not a path that is not absolute; every
// record goes all the same. The record of a file this process is making stays, and the file is placed.
TEST(WholeFile, TheStartRemovesOnlyAHiddenFileOfOursThatARecordNames)
{
    TempDir home, out;
    plat::SetProgramFolder(home.Path());
    out.Write("Staff list.xls", "operator's");
    out.Write(".Staff list.xls.part-Ab3dE9", "left");
    out.Write("target", "led to");
    ASSERT_EQ(::symlink("target", out.File(".part-LINK00").c_str()), 0);
    std::filesystem::create_directories(out.File(".x.part-Dir000"));
    // Named: a hidden file of ours; the operator's file; a link; a folder; a relative path; a file gone; a
    // file in a folder gone (its record stays).
    const std::string named[] = {out.File(".Staff list.xls.part-Ab3dE9"), out.File("Staff list.xls"),
                                 out.File(".part-LINK00"), out.File(".x.part-Dir000"), ".Staff list.xls.part-Ab3dE9",
                                 out.File(".gone.part-Gone00"), out.File("stick/.a.xls.part-Stick0")};
    int n = 0;
    for (const std::string& path : named) home.Write("Data/left-files/r" + std::to_string(n++), path);

    plat::RefuseUnnamedFilesForTests(true);
    plat::WholeFile making;
    ASSERT_TRUE(making.Open(out.File("new.xls"), 0644));
    plat::RemoveLeftFiles();
    std::vector<std::string> left = Entries(out.Path());
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front().rfind(".new.xls.part-", 0), 0u) << "the file being made";
    left.erase(left.begin());
    EXPECT_EQ(left, (std::vector<std::string>{".part-LINK00", ".x.part-Dir000", "Staff list.xls", "target"}));
    EXPECT_EQ(Entries(home.File("Data/left-files")).size(), 2u) << "its record, and the stick's";
    ASSERT_EQ(::write(making.Fd(), "new", 3), 3);
    EXPECT_TRUE(making.Place());
    plat::RefuseUnnamedFilesForTests(false);
    EXPECT_EQ(Entries(out.Path()),
              (std::vector<std::string>{".part-LINK00", ".x.part-Dir000", "Staff list.xls", "new.xls", "target"}));
    EXPECT_EQ(Bytes(out.File("new.xls")), "new");
    EXPECT_EQ(Bytes(out.File("Staff list.xls")), "operator's");
    EXPECT_EQ(Bytes(out.File("target")), "led to");
    EXPECT_EQ(Entries(home.File("Data/left-files")), std::vector<std::string>{"r6"}) << "the stick's";

    out.Write("stick/.a.xls.part-Stick0", "left on the stick");  // the stick is back
    plat::RemoveLeftFiles();
    EXPECT_EQ(Entries(out.File("stick")), std::vector<std::string>{});
    EXPECT_EQ(Entries(home.File("Data/left-files")), std::vector<std::string>{});
    plat::SetProgramFolder("");
}
