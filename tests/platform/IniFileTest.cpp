#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TempDir.h"
#include "platform/win/IniFile.h"
#include "platform/win/ProgramFolder.h"

using namespace plat;

static std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(IniData, LookupRules)
{
    IniData d;
    d.Parse("\xEF\xBB\xBF[Main Interface]\r\nTitle = Platform  \r\n; Comment=no\n"
            "title=second\n[TIPS]\nQuoted=\"  spaced \"\nEmpty=\n[tips]\nLater=hidden?\n"
            "orphan\n[COMMON]\nHan=汉族\n");
    EXPECT_EQ(d.Get("main interface", "TITLE"), "Platform");  // case-insensitive, first key wins, trimmed
    EXPECT_EQ(d.Get("TIPS", "Quoted"), "  spaced ");             // quotes unwrapped, inner spaces kept
    EXPECT_EQ(d.Get("TIPS", "Empty", "def"), "");                // present but empty is not the default
    EXPECT_EQ(d.Get("TIPS", "Comment", "def"), "def");           // comment lines are not keys
    EXPECT_EQ(d.Get("COMMON", "Han"), "汉族");                    // bytes kept as they are
    EXPECT_EQ(d.Get("Nowhere", "Title", "x"), "x");
    EXPECT_EQ(d.Get("tips", "Later"), "hidden?");                // a repeated section adds keys
}

TEST(IniFile, WriteReplacesAppendsAndCreates)
{
    TempDir dir;
    std::string path = dir.File("timeConfig.ini");
    ASSERT_TRUE(WriteProfileString(path, "ATT_TIME_INFO", "STARTDATE", "2024-01-01"));
    ASSERT_TRUE(WriteProfileString(path, "ATT_TIME_INFO", "ENDDATE", "2024-01-31"));
    ASSERT_TRUE(WriteProfileString(path, "att_time_info", "startdate", "2024-02-01"));
    ASSERT_TRUE(WriteProfileString(path, "OTHER", "K", "v"));
    EXPECT_EQ(ReadFile(path), "[ATT_TIME_INFO]\nstartdate=2024-02-01\nENDDATE=2024-01-31\n[OTHER]\nK=v\n");
    EXPECT_EQ(GetProfileString(path, "ATT_TIME_INFO", "STARTDATE"), "2024-02-01");
    EXPECT_EQ(GetProfileString(path, "ATT_TIME_INFO", "STARTDATE", "", 5), "2024");  // cut to the buffer
    EXPECT_EQ(GetProfileInt(path, "OTHER", "K", 7), 7);
    EXPECT_EQ(GetProfileString(dir.File("missing.ini"), "A", "B", "dflt"), "dflt");
    EXPECT_FALSE(WriteProfileString(dir.File("no/such/folder.ini"), "A", "B", "C"));
}

// Config/Platform.ini holds the terminal account's password: after a save it is readable by its
// owner alone, in a folder only its owner may write, whatever the modes were, and no temporary file
// is left beside it. The folder stays open to look into: the language files beside it are everyone's,
// and another user's program folder copies them.
TEST(IniFile, ASavedProfileIsPrivate)
{
    TempDir dir;
    const std::string config = dir.Write("Config/English.ini", "[TIPS]\n");
    const std::string folder = dir.File("Config"), path = dir.File("Config/Platform.ini");
    std::ofstream(path) << "[TERMINAL ACCOUNT]\nUser=gate\n";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(WriteProfileString(path, "TERMINAL ACCOUNT", "Password", "p4ss"));
    struct stat file {}, dirStat {}, language {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.c_str(), &dirStat), 0);
    ASSERT_EQ(::stat(config.c_str(), &language), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(dirStat.st_mode & 07777, 0755u);
    EXPECT_EQ(language.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(path), "[TERMINAL ACCOUNT]\nUser=gate\nPassword=p4ss\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"English.ini", "Platform.ini"}));
    EXPECT_EQ(ReadFile(config), "[TIPS]\n");
}

// Saving the value a private profile already holds writes and syncs nothing (the file keeps its inode);
// a new value, or the same value in a file others may read, replaces the file.
TEST(IniFile, AnUnchangedPrivateProfileIsNotWrittenAgain)
{
    TempDir dir;
    const std::string path = dir.File("Config/timeConfig.ini");
    std::filesystem::create_directories(dir.File("Config"));
    ASSERT_EQ(::chmod(dir.File("Config").c_str(), 0700), 0);
    auto inode = [&path] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(WriteProfileString(path, "ATT_TIME_INFO", "STARTDATE", "2024-01-01"));
    const auto written = inode();
    ASSERT_TRUE(WriteProfileString(path, "att_time_info", "STARTDATE", "2024-01-01"));
    EXPECT_EQ(inode(), written);
    ASSERT_TRUE(WriteProfileString(path, "ATT_TIME_INFO", "STARTDATE", "2024-02-01"));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(ReadFile(path), "[ATT_TIME_INFO]\nSTARTDATE=2024-02-01\n");
    const auto changed = inode();
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(WriteProfileString(path, "ATT_TIME_INFO", "STARTDATE", "2024-02-01"));
    EXPECT_NE(inode(), changed);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ProgramFolder, ExecutableFolderUnlessOverridden)
{
    const char* saved = std::getenv("ORVANTIS_HOME");
    const std::string keep = saved ? saved : "";
    unsetenv("ORVANTIS_HOME");
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(ProgramFolder(), exe);
    setenv("ORVANTIS_HOME", "/srv/orvantis//", 1);
    EXPECT_EQ(ProgramFolder(), "/srv/orvantis");
    EXPECT_EQ(ProgramPath("Config/English.ini"), "/srv/orvantis/Config/English.ini");
    SetProgramFolder("/tmp/other/");  // a test's own folder wins over the environment
    EXPECT_EQ(ProgramFolder(), "/tmp/other");
    SetProgramFolder("");
    if (saved) setenv("ORVANTIS_HOME", keep.c_str(), 1);
    else unsetenv("ORVANTIS_HOME");
}
