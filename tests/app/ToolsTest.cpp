// The programs of the build as a newcomer meets them from a terminal without a display: each answers
// --help with its usage, writes nothing where it was not told to, and refuses what it cannot do with
// the reason instead of Qt's end.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/ToolRun.h"
#include "common/TestHome.h"
#include "common/TestNet.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/Db.h"
#include "store/DataBaseOperation.h"

namespace fs = std::filesystem;

namespace {

using toolrun::Outcome;
using toolrun::User;

// The tools of this file, with the way they are run (tests/app/ToolRun.h).
class Tools : public toolrun::ToolRun {};

TEST_F(Tools, EachAnswersHelpWithItsUsageAndWritesNothing)
{
    for (const char* program : {"bin/OrvantisMngPlatform", "bin/terminal-sim", "bin/platform-data", "bin/att-compute",
                                "bin/ui-gallery", "bin/att_widget_gallery", "tool-bin/picgen", "tool-bin/xlsdump",
                                "tool-bin/inimerge"}) {
        SCOPED_TRACE(program);
        const Outcome r = Start(program, {"--help"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::string name = fs::path(program).filename().string();
        EXPECT_TRUE(r.out.startsWith(QByteArray::fromStdString("usage: " + name + " "))) << r.out.toStdString();
        // The picture limit as the person editor's box tells it: 524 287 bytes, 512 KB refused.
        if (name == "platform-data") {
            EXPECT_TRUE(r.out.contains("at most 524 287 bytes (under 512 KB)")) << r.out.toStdString();
        }
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(Written(), std::vector<std::string>{});
    }
}

TEST_F(Tools, WhatTheyCannotDoIsRefusedWithTheReason)
{
    const struct Case {
        const char* program;
        QStringList arguments;
        int exitCode;
        const char* says;  // on stderr
    } cases[] = {
        {"tool-bin/picgen", {"--bogus"}, 2, "picgen: unknown option --bogus\nusage: picgen "},
        {"tool-bin/picgen", {}, 2, "picgen: no output folder given\nusage: picgen "},
        {"tool-bin/picgen", {"--face"}, 2, "picgen: --face needs a FILE\nusage: picgen "},
        {"tool-bin/picgen", {"pictures", "more"}, 2, "picgen: OUTDIR is one folder; more is one too many\nusage: picgen "},
        {"tool-bin/picgen", {"--face", "face.gif"}, 2,
         "picgen: --face face.gif: the file's name must end in .jpg, .png or .bmp\nusage: picgen "},
        {"tool-bin/picgen", {"--face", "no folder/face.jpg"}, 1,
         "picgen: cannot write no folder/face.jpg: No such file or directory\n"},
        {"tool-bin/xlsdump", {"--bogus"}, 2, "xlsdump: unknown option --bogus\nusage: xlsdump "},
        {"tool-bin/xlsdump", {"missing.xls"}, 1, "xlsdump: missing.xls: No such file or directory\n"},
        {"tool-bin/inimerge", {"--bogus", "out.ini", "in.ini"}, 2, "inimerge: unknown option --bogus\nusage: inimerge "},
        {"tool-bin/inimerge", {"out.ini", "in.ini"}, 1, "inimerge: cannot read in.ini: No such file or directory\n"},
        {"bin/att-compute", {"--db", "x.db", "--from", "May 1", "--to", "2024-05-31"}, 2,
         "att-compute: --from May 1: a date is YYYY-MM-DD, e.g. 2024-05-01\nusage: att-compute "},
        {"bin/att-compute", {"--db", "x.db", "--from", "2024-05-01", "--to", "31.05.2024"}, 2,
         "att-compute: --to 31.05.2024: a date is YYYY-MM-DD, e.g. 2024-05-01\nusage: att-compute "},
        {"bin/att-compute", {"--db", "x.db", "--from", "2026-02-30", "--to", "2026-03-31"}, 2,
         "att-compute: --from 2026-02-30: there is no such day\nusage: att-compute "},
        {"bin/att-compute", {"--db", "x.db", "--from", "2026-2-1", "--to", "2026-03-31"}, 2,
         "att-compute: --from 2026-2-1: a date is YYYY-MM-DD, e.g. 2024-05-01\nusage: att-compute "},
        {"bin/att-compute", {"--db", "x.db", "--from", "2026-02-01", "--to", "2026-02-29 "}, 2,
         "att-compute: --to 2026-02-29 : a date is YYYY-MM-DD, e.g. 2024-05-01\nusage: att-compute "},
        {"bin/att-compute", {"--db", "x.db", "--from", "2024-05-01", "--to", "2024-05-31", "--users", "5,abc"}, 2,
         "att-compute: --users 5,abc: abc is not a whole number\nusage: att-compute "},
        {"bin/att-compute", {"--db", "x.db", "--from", "2024-05-01", "--to", "2024-05-31", "--departments", ","}, 2,
         "att-compute: --departments needs at least one number\nusage: att-compute "},
        {"bin/att-compute", {"--bogus", "1"}, 2, "att-compute: unknown option --bogus\nusage: att-compute "},
        {"bin/att-compute", {"--bogus"}, 2, "att-compute: unknown option --bogus\nusage: att-compute "},
        {"bin/att-compute", {"--db"}, 2, "att-compute: missing value after --db\nusage: att-compute "},
        {"bin/att-compute", {"--db", "/no/such.db", "--from", "2024-05-01", "--to", "2024-05-31"}, 1,
         "att-compute: /no/such.db: no such file\n"},
        {"bin/att-compute", {"--db", "/no/such.db", "--from", "2024-05-31", "--to", "2024-05-01"}, 2,
         "att-compute: --from 2024-05-31 is after --to 2024-05-01: no day to compute\nusage: att-compute "},
        {"bin/platform-data", {"--bogus", "counts"}, 2, "platform-data: unknown option --bogus\nusage: platform-data "},
        {"bin/platform-data", {"counts"}, 2, " is not a program folder (it has no Config/): give the platform's folder, "
                                             "or add --make-home to make one there\n"},
        {"bin/platform-data", {"--home", "mistyped", "add-department", "Front desk"}, 2,
         "platform-data: mistyped does not exist: give the platform's folder, or add --make-home to make one there\n"},
        {"bin/platform-data", {"--home", "mistyped", "add-person", "5", "Ada"}, 2,
         "platform-data: add-person is missing PICTURE\nusage: platform-data "},
        {"bin/platform-data", {"--home", "mistyped", "add-department"}, 2,
         "platform-data: add-department is missing NAME\nusage: platform-data "},
        {"bin/platform-data", {"--home", "mistyped", "counts", "all"}, 2,
         "platform-data: counts takes no argument; all is one too many\nusage: platform-data "},
        {"bin/platform-data", {"--home", "mistyped", "add-departments", "Front desk"}, 2,
         "platform-data: unknown command add-departments\nusage: platform-data "},
        {"bin/terminal-sim", {"--bogus"}, 2, "terminal-sim: unknown option --bogus\nusage: terminal-sim "},
        {"bin/terminal-sim", {"--count", "3", "--centre"}, 2, "terminal-sim: missing value after --centre\nusage: terminal-sim "},
        {"bin/terminal-sim", {"--centre", "127.0.0.1:abc"}, 2,
         "terminal-sim: --centre 127.0.0.1:abc: the port must be a number from 1 to 65535\nusage: terminal-sim "},
        {"bin/terminal-sim", {"--centre", "10.0.0.1:6666"}, 2,
         "terminal-sim: --centre 10.0.0.1:6666: the centre's address must be 127.x.x.x\nusage: terminal-sim "},
        {"bin/terminal-sim", {"--count", "3x"}, 2, "terminal-sim: --count 3x: give a number from 1 to 250\nusage: terminal-sim "},
        {"bin/terminal-sim", {"--live-port", "70000"}, 2,
         "terminal-sim: --live-port 70000: give a number from 0 to 65535\nusage: terminal-sim "},
        {"bin/ui-gallery", {}, 1, "ui-gallery: no display found"},
        {"bin/att_widget_gallery", {}, 1, "att_widget_gallery: no display found"},
        {"bin/ui-gallery", {"--shots"}, 2, "ui-gallery: --shots needs a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.join(' ').toStdString());
        const Outcome r = Start(c.program, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(Written(), std::vector<std::string>{});
    }
}

// A file that is not an attendance database is refused as it stands, never made one: an empty file
// too, which SQLite would take as a new database.
TEST_F(Tools, AttComputeRefusesAnEmptyFileUntouched)
{
    { std::ofstream(fs::path(cwd.Path()) / "empty.db"); }
    const Outcome r = Start("bin/att-compute", {"--db", "empty.db", "--from", "2024-05-01", "--to", "2024-05-31"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "att-compute: empty.db is empty (0 bytes): not an attendance database\n");
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(fs::file_size(fs::path(cwd.Path()) / "empty.db"), 0u);
    EXPECT_EQ(Written(), std::vector<std::string>{"empty.db"});
}

// att-compute names the options that are missing, and only those; a file that is not an attendance
// database is refused in one line, before the tool says anything else, and left as it was.
TEST_F(Tools, AttComputeSaysWhatIsMissingOrWrongInOneLine)
{
    const fs::path folder(cwd.Path());
    std::ofstream(folder / "notes.txt") << "not a database, but text of some length\n";
    {
        store::Db other;
        ASSERT_EQ(other.Open((folder / "other.db").string()), 0);
        ASSERT_TRUE(other.Exec("CREATE TABLE GroupItemTable(dwID INTEGER)"));
    }
    {
        store::Db bare;  // an SQLite file without tables, which the attendance library would fill
        ASSERT_EQ(bare.Open((folder / "bare.db").string()), 0);
        ASSERT_TRUE(bare.Exec("PRAGMA user_version = 1"));
    }
    const QStringList dates{"--from", "2024-05-01", "--to", "2024-05-31"};
    const struct Case {
        QStringList arguments;
        int exitCode;
        std::string says;  // the first line on stderr
    } cases[] = {
        {dates, 2, "att-compute: --db is missing"},
        {{"--db", "x.db", "--to", "2024-05-31"}, 2, "att-compute: --from is missing"},
        {{"--db", "x.db"}, 2, "att-compute: --from and --to are missing"},
        {{}, 2, "att-compute: --db, --from and --to are missing"},
        {QStringList{"--db", "notes.txt"} + dates, 1, "att-compute: notes.txt is not an attendance database: it is not an SQLite database file"},
        {QStringList{"--db", "other.db"} + dates, 1,
         "att-compute: other.db is not an attendance database: it has no table tb_DEPARTMENTS"},
        {QStringList{"--db", "bare.db"} + dates, 1,
         "att-compute: bare.db is not an attendance database: it has no table tb_DEPARTMENTS"},
    };
    const auto before = Written();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto sizes = [&] {
            std::vector<uintmax_t> out;
            for (const char* f : {"notes.txt", "other.db", "bare.db"}) out.push_back(fs::file_size(folder / f));
            return out;
        };
        const auto sizesBefore = sizes();
        const Outcome r = Start("bin/att-compute", c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const std::string err = r.err.toStdString();
        EXPECT_EQ(err.substr(0, err.find('\n')), c.says);
        if (c.exitCode == 1) {
            EXPECT_EQ(err, c.says + "\n");
        }
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(sizes(), sizesBefore);
        EXPECT_EQ(Written(), before);
    }
}

// terminal-sim reads its --script before it starts a terminal: a script it cannot read is named,
// with the usage, and no terminal has come up.
TEST_F(Tools, TerminalSimRefusesAScriptItCannotReadBeforeStarting)
{
    const testnet::TestNet& net = testnet::Get();
    fs::create_directory(fs::path(cwd.Path()) / "folder");
    const QStringList terminal{"--count", "1", "--base-ip", QString::fromStdString(net.Ip(10)), "--centre",
                               QString::fromStdString(net.Ip(1) + ":" + std::to_string(net.Port(net.Ip(1)))),
                               "--discovery-port", "0", "--live-port", "0", "--script"};
    const struct Case {
        const char* script;
        const char* says;
    } cases[] = {{"missing.txt", "terminal-sim: --script missing.txt: cannot read it: No such file or directory\n"},
                 {"folder", "terminal-sim: --script folder: cannot read it: it is a folder, not a file\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome r = Start("bin/terminal-sim", terminal + QStringList{c.script});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("\nusage: terminal-sim ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// picgen says in one line what it wrote and where; the build's run too.
TEST_F(Tools, PicgenSaysWhatItWrote)
{
    const Outcome face = Start("tool-bin/picgen", {"--face", "face.jpg"});
    EXPECT_EQ(face.exitCode, 0) << face.err.toStdString();
    EXPECT_EQ(face.out.toStdString(), "picgen: a face portrait (240 x 320) written to face.jpg\n");
    EXPECT_TRUE(face.err.isEmpty()) << face.err.toStdString();
    EXPECT_GT(fs::file_size(fs::path(cwd.Path()) / "face.jpg"), 0u);

    const Outcome all = Start("tool-bin/picgen", {"pictures"});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    const std::string out = all.out.toStdString();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(out.starts_with("picgen: ") && out.ends_with(" pictures and their list pictures.qrc written to pictures\n"))
        << out;
    EXPECT_TRUE(fs::is_regular_file(fs::path(cwd.Path()) / "pictures" / "pictures.qrc"));
}

// A picture picgen cannot write whole (a full disk: here a file-size limit of 4 KB, as `ulimit -f 4` sets it)
// is named with the system's reason, and the file it would replace is left byte for byte as it was, with nothing beside it.
TEST_F(Tools, PicgenLeavesTheFileItReplacesWhenItsWriteFails)
{
    const std::string older = "an older picture the operator keeps";
    auto read = [&](const char* name) {
        std::ifstream file(fs::path(cwd.Path()) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const struct Case {
        const char* file;
        QStringList arguments;
    } cases[] = {
        {"face.jpg", {"--face", "face.jpg"}},
        {"photo.jpg", {"--photo", "photo.jpg", "400", "300", "grain=60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        cwd.Write(c.file, older);
        const Outcome r = Start("tool-bin/picgen", c.arguments, User::This, {.fileSizeLimit = 4096});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), "picgen: cannot write " + std::string(c.file) +
                                           ": the file is too large; raise the file-size limit (ulimit -f) of whoever "
                                           "writes in " + cwd.Path() + ", then try again\n");
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const std::string left = read(c.file);
        EXPECT_TRUE(left == older) << "left " << left.size() << " bytes";
        EXPECT_EQ(Written(), std::vector<std::string>{c.file});
        fs::remove(fs::path(cwd.Path()) / c.file);
    }
}

// counts ends with 1 and names the database it could not read, whichever it is; what it read is
// still printed.
TEST_F(Tools, PlatformDataCountsNamesADatabaseItCannotRead)
{
    ASSERT_EQ(Start("bin/platform-data", {"--make-home", "add-department", "Front desk"}).exitCode, 0);
    const fs::path data = fs::path(cwd.Path()) / "Data/data";
    const struct Case {
        const char* file;
        const char* bytes;
        const char* database;    // how stderr names it, before its path
        const char* reason;
        const char* notPrinted;  // the line of what could not be read
    } cases[] = {
        {"vxattendance.db", "not a database, but text of some length\n", "attendance database", "file is not a database",
         "punches"},
        {"vxattendance.db", "", "attendance database", "it is empty (0 bytes)", "punches"},
        {"GroupItemEx.db", "not a database, but text of some length\n", "platform database file",
         "file is not a database", "departments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.bytes);
        const fs::path file = data / c.file;
        const fs::path kept = data / "kept";
        fs::copy_file(file, kept);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        const Outcome r = Start("bin/platform-data", {"counts"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), "platform-data: the " + std::string(c.database) + " " + file.string() +
                                           " could not be read: " + c.reason + "\n");
        EXPECT_TRUE(r.out.startsWith("terminals 0\n")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(c.notPrinted)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("-1")) << r.out.toStdString();
        fs::rename(kept, file);
    }
}

// platform-data says each outcome once, in its own words with the reason, and nothing else: no diagnostic
// line of the platform's code stands before it.
TEST_F(Tools, PlatformDataSaysWhatWentWrongOnceInItsOwnWords)
{
    ASSERT_EQ(Start("bin/platform-data", {"--make-home", "add-department", "Front desk"}).exitCode, 0);
    const fs::path data = fs::path(cwd.Path()) / "Data/data";
    std::ofstream(fs::path(cwd.Path()) / "notes.jpg") << "a note, not a face";
    const std::string notes = "not a database, but text of some length\n";
    const struct Case {
        const char* file;  // written with bytes before the command (none: nothing written)
        std::string bytes;
        QStringList arguments;
        int exitCode;
        std::string says;  // all of stderr
    } cases[] = {
        {nullptr, "", {"add-person", "5", "Ada", "notes.jpg"}, 1,
         "platform-data: the picture notes.jpg is not taken: not a JPEG, PNG or BMP picture\n"},
        {nullptr, "", {"add-person", "5", "Ada", "missing.jpg"}, 1, "platform-data: the picture missing.jpg: no such file\n"},
        {"SnapItemEx.db", "", {"add-department", "Sales"}, 0,
         "platform-data: " + (data / "SnapItemEx.db").string() + ": the file was empty and is made anew; its rows are gone\n"},
        {"GroupItemEx.db", notes, {"add-department", "Stores"}, 1,
         "platform-data: the platform database file " + (data / "GroupItemEx.db").string() +
             " could not be opened: damaged (file is not a database); restore it from a copy, or move it aside: the "
             "next start makes it again, empty\n"},
        {"vxattendance.db", notes, {"add-department", "Stores"}, 1,
         "platform-data: the attendance database " + (data / "vxattendance.db").string() +
             " could not be opened: damaged (file is not a database); unavailable: the attendance pages and the "
             "punches of passes; restore it from a copy, or move it aside: the next start makes it again from the "
             "platform's departments and staff (its punches, supplements, leave, overtime, holidays, time periods, shifts, "
             "staff scheduling, attendance rules and reports cannot come back)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        if (c.file) {
            fs::remove(data / (std::string(c.file) + "-wal"));
            std::ofstream(data / c.file, std::ios::binary | std::ios::trunc) << c.bytes;
        }
        const Outcome r = Start("bin/platform-data", c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.toStdString(), c.says);
    }
}

// platform-data on a program folder this user may not write or look into names the folder, where it failed and
// the system's reason, as the platform does, and what to do; nothing is made there.
TEST_F(Tools, PlatformDataNamesAFolderItMayNotWriteOrReadWithTheSystemsReason)
{
    const fs::path home = fs::path(cwd.Path()) / "home";
    fs::create_directories(home / "Config");
    const struct Case {
        fs::perms mode;  // of the program folder
        std::string says;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::owner_exec,
         "platform-data: the program folder home cannot be written (home/Data/data: Permission denied): give a folder "
         "of your own with --home (or ORVANTIS_HOME)\n"},
        {fs::perms::none, "platform-data: the program folder home cannot be read (home: Permission denied): give a "
                          "folder of your own with --home (or ORVANTIS_HOME)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        fs::permissions(home, c.mode);
        const Outcome r = Start("bin/platform-data", {"--home", "home", "add-department", "Front desk"}, User::Unprivileged);
        fs::permissions(home, fs::perms::owner_all);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.toStdString(), c.says);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(fs::exists(home / "Data"));
    }
}

// Another user's program folder (her Config/ and Data/ hers alone, as her runs leave them, in a folder
// others may look into, as build/bin is), her files another user may not read or write (a picture among
// them), and a folder he may not make one in: each tool names the folder or file it was refused, the
// system's reason, and ends with 2; no count is said of what could not be read.
TEST_F(Tools, ToolsRefuseAnotherUsersDataWithTheSystemsReason)
{
    if (const std::string why = AnotherUserWhyNot(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(Start("bin/platform-data", {"--home", "home", "--make-home", "add-department", "Front desk"}).exitCode, 0);
    const fs::path home = fs::path(cwd.Path()) / "home";
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec;
    fs::permissions(home, open);
    // A picture of the first user's, hers alone; a program folder of the other user's own.
    std::ofstream(home / "Data/data/face.jpg") << "a face";
    fs::permissions(home / "Data/data/face.jpg", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path mine = fs::path(cwd.Path()) / "mine";
    fs::create_directories(mine / "Config");
    fs::create_directories(mine / "states");
    for (const fs::path& folder : {mine, mine / "Config", mine / "states"}) ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    // A terminal's state that is not hers, in her simulator's folder: never taken as an empty terminal.
    std::ofstream(mine / "states/terminal-01.state") << "a terminal's persons";
    fs::permissions(mine / "states/terminal-01.state", fs::perms::owner_read | fs::perms::owner_write);
    const QStringList compute{"--db", "home/Data/data/vxattendance.db", "--from", "2024-05-01", "--to", "2024-05-31"};
    const struct Case {
        bool dataOpen;  // Data/ and Data/data open to look into, the files in them still 0600
        const char* program;
        QStringList arguments;
        std::string says;  // on stderr
    } cases[] = {
        {false, "bin/platform-data", {"--home", "home", "counts"},
         "platform-data: the program folder home cannot be read (home/Data: Permission denied): give a folder of your "
         "own with --home (or ORVANTIS_HOME)\n"},
        {false, "bin/platform-data", {"--home", "home", "add-department", "Sales"},
         "platform-data: the program folder home cannot be written (home/Data/data: Permission denied): give a folder "
         "of your own with --home (or ORVANTIS_HOME)\n"},
        {false, "bin/att-compute", compute, "att-compute: home/Data/data/vxattendance.db: Permission denied\n"},
        {true, "bin/platform-data", {"--home", "home", "counts"},
         "platform-data: the attendance database home/Data/data/vxattendance.db could not be read: Permission denied\n"},
        {true, "bin/att-compute", compute, "att-compute: home/Data/data/vxattendance.db: Permission denied\n"},
        {true, "bin/platform-data", {"--home", "mine", "add-person", "5", "Ada", "home/Data/data/face.jpg"},
         "platform-data: the picture home/Data/data/face.jpg: Permission denied\n"},
        {true, "bin/platform-data", {"--home", "home/mine", "--make-home", "counts"},
         "platform-data: the program folder home/mine could not be made (Permission denied)\n"},
        {true, "tool-bin/xlsdump", {"home/Data/data/face.jpg"}, "xlsdump: home/Data/data/face.jpg: Permission denied\n"},
        {true, "tool-bin/inimerge", {"mine/merged.ini", "home/Data/data/face.jpg"},
         "inimerge: cannot read home/Data/data/face.jpg: Permission denied\n"},
        {false, "bin/terminal-sim", {"--state-dir", "home/Data", "--discovery-port", "0"},
         "terminal-sim: --state-dir home/Data: cannot keep the terminals' states there: Permission denied\n"},
        {true, "bin/terminal-sim", {"--state-dir", "mine/states", "--discovery-port", "0"},
         "terminal-sim: --state-dir mine/states: cannot read and write mine/states/terminal-01.state: Permission "
         "denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + c.arguments.join(' ').toStdString()) + (c.dataOpen ? ", Data/ open" : ""));
        for (const char* folder : {"Data", "Data/data"}) fs::permissions(home / folder, c.dataOpen ? open : fs::perms::owner_all);
        const Outcome r = Start(c.program, c.arguments, User::Another);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QByteArray::fromStdString(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(fs::file_size(mine / "states/terminal-01.state"), std::string("a terminal's persons").size());
    EXPECT_FALSE(fs::exists(mine / "merged.ini"));
}

// An attendance database the tools cannot use is said as the platform's start says it, with what goes
// unavailable and what to do: one this user may not write (2), a folder or a symbolic link in its place
// (1), which is never followed to make a file elsewhere.
TEST_F(Tools, AnAttendanceDatabaseThatIsNoWritableFileIsToldWithWhatToDo)
{
    ASSERT_EQ(Start("bin/platform-data", {"--make-home", "add-department", "Front desk"}).exitCode, 0);
    const fs::path data = fs::path(cwd.Path()) / "Data/data", file = data / "vxattendance.db";
    const fs::path elsewhere = fs::path(cwd.Path()) / "elsewhere.db";
    const std::string unavailable = "; unavailable: the attendance pages and the punches of passes; ";
    const std::string remade = "restore it from a copy, or move it aside: the next start makes it again from the "
                               "platform's departments and staff (its punches, supplements, leave, overtime, holidays, "
                               "time periods, shifts, staff scheduling, attendance rules and reports cannot come back)";
    const struct Case {
        std::function<void()> put;  // what takes the file's place
        int exitCode;
        std::string says;  // after "could not be opened: "
    } cases[] = {
        {[&] { fs::permissions(file, fs::perms::owner_read); }, 2,
         "read-only (" + file.string() + ": Permission denied)" + unavailable +
             "make it and its folder writable for the user who runs the program, then start it again"},
        {[&] { fs::create_directory(file); }, 1, "it is a folder, not a file" + unavailable + remade},
        {[&] { fs::create_symlink(elsewhere, file); }, 1,
         "it is a symbolic link, which the program does not follow" + unavailable + remade},
    };
    fs::rename(file, data / "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove_all(data / ("vxattendance.db" + std::string(suffix)));
        if (c.exitCode == 2) fs::copy_file(data / "kept", file);
        c.put();
        const Outcome r = Start("bin/platform-data", {"add-department", "Sales"}, User::Unprivileged);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.toStdString(), "platform-data: the attendance database " + file.string() +
                                           " could not be opened: " + c.says + "\n");
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(fs::exists(elsewhere)) << "made through the link";
    }
}

// A simulator whose terminal's address and port, or whose discovery port, another program holds (another
// user's simulator) says so, with the system's reason and the switch that avoids it.
TEST_F(Tools, TerminalSimSaysWhoHoldsAnAddressItCannotTake)
{
    const testnet::TestNet& net = testnet::Get();
    const std::string ip = net.Ip(10);
    // A socket of another program on ip (TCP: a terminal's logon, UDP: the discovery on 127.0.0.1),
    // and the port the system gave it.
    auto hold = [](const std::string& on, int type, int& port) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, on.c_str(), &a.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (type == SOCK_STREAM) {
            EXPECT_EQ(::listen(fd, 1), 0);
        }
        socklen_t size = sizeof a;
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
        port = ntohs(a.sin_port);
        return fd;
    };
    const struct Case {
        const char* address;  // held
        int type;
        const char* switchName;  // given the held port
        std::string said;        // before the port, and after it
        std::string then;
    } cases[] = {
        // The addresses it names are past its own three, never those it found taken.
        {"", SOCK_STREAM, "--logon-port", "error=cannot-bind ip=" + ip + " port=",
         " -- Address already in use: another program holds this address and port; give this simulator addresses of "
         "its own with --base-ip (e.g. --base-ip " + net.Ip(20) + ")\n"},
        {"127.0.0.1", SOCK_DGRAM, "--discovery-port", "error=cannot-bind-discovery ip=127.0.0.1 port=",
         " -- Address already in use: another program answers the terminal search on this address and port; give "
         "this simulator --discovery-port 0 to answer none (its terminals still connect to the centre)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchName);
        int port = 0;
        const int held = hold(*c.address ? c.address : ip, c.type, port);
        QStringList arguments{"--count", "3", "--base-ip", QString::fromStdString(ip), "--centre",
                              QString::fromStdString(net.Ip(1) + ":" + std::to_string(net.Port(net.Ip(1)))),
                              "--discovery-port", "0", "--live-port", "0"};
        arguments << c.switchName << QString::number(port);
        const Outcome r = Start("bin/terminal-sim", arguments);
        ::close(held);
        EXPECT_EQ(r.exitCode, 1);
        const QByteArray said = QByteArray::fromStdString(c.said + std::to_string(port) + c.then);
        EXPECT_TRUE(r.out.contains(said) || r.err.contains(said)) << r.out.toStdString() << r.err.toStdString();
    }
}

// platform-data makes a program folder only when told to, and then works in it.
TEST_F(Tools, PlatformDataMakesAProgramFolderWhenToldTo)
{
    const Outcome made = Start("bin/platform-data", {"--home", "new", "--make-home", "add-department", "Front desk"});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.toStdString(), "program folder new made\ndepartment Front desk added\n");
    EXPECT_TRUE(fs::is_directory(fs::path(cwd.Path()) / "new" / "Config"));
    const Outcome counted = Start("bin/platform-data", {"--home", "new", "counts"});
    EXPECT_EQ(counted.exitCode, 0) << counted.err.toStdString();
    EXPECT_TRUE(counted.out.contains("departments 1\n")) << counted.out.toStdString();
    EXPECT_EQ(Written(), std::vector<std::string>{"new"});
}

// The system log rows platform-data writes say what happened in the language the platform is set to, in
// the words the platform's pages write for the same add.
TEST_F(Tools, PlatformDataWritesTheSystemLogInThePlatformsLanguage)
{
    testhome::Fill(cwd.Path());
    ASSERT_EQ(Start("tool-bin/picgen", {"--face", "face.jpg"}).exitCode, 0);
    ASSERT_EQ(Start("bin/platform-data", {"add-department", "Front desk"}).exitCode, 0);
    const std::string data = cwd.File("Data/data/");
    // The texts the platform writes, read as it reads them, from this program folder.
    const std::string folder = plat::ProgramFolder();
    plat::SetProgramFolder(cwd.Path());
    unsigned id = 5;
    for (const int language : {LANGUAGE_CHINESE, LANGUAGE_BIG5}) {
        SCOPED_TRACE(language);
        {
            store::Db settings;
            ASSERT_EQ(settings.OpenExisting(data + "SysParamEx.db"), 0);
            settings.Exec("DELETE FROM SysParamTable");
            store::Stmt s = settings.Prepare("INSERT INTO SysParamTable(dwLanguage, dwIDCardReader, dwbTEnable, "
                                             "dwFPInterface) VALUES(?1, 0, 0, 0)");
            s.Bind(1, language);
            ASSERT_TRUE(s.Run());
        }
        const std::string person = std::to_string(++id);
        ASSERT_EQ(Start("bin/platform-data", {"add-department", QString::fromStdString("Sales " + person)}).exitCode, 0);
        ASSERT_EQ(Start("bin/platform-data", {"add-person", QString::fromStdString(person), "Ada", "face.jpg"}).exitCode, 0);
        CLanguage::GetInstance()->SetLanguage(language);
        store::Db log;
        ASSERT_EQ(log.OpenForReading(data + "LogItemEx.db"), 0);
        store::Stmt rows = log.Prepare("SELECT dwLogType, szInfo FROM LogItemTable ORDER BY dwID DESC LIMIT 2");
        std::vector<std::pair<int, std::string>> written;
        while (rows.Next()) written.emplace_back(rows.Int(0), rows.Text(1));
        const std::vector<std::pair<int, std::string>> platform{
            {LOG_LIST_ADD_EDIT, ToUtf8(GetLangText("List added successfully", "SYSTEM LOG"))},
            {LOG_ADD_DEPARTMENT, ToUtf8(GetLangText("Add department", "SYSTEM LOG"))}};
        EXPECT_EQ(written, platform);
        EXPECT_NE(platform[1].second, "Add department");
    }
    plat::SetProgramFolder(folder);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
}

// platform-data's add-person takes every id from 1 to 4294967295 and says so of any other, but never
// gives an id that the attendance database holds, a user's or a punch's (the person file made anew
// since): the new person would take over another's attendance. A person the attendance database
// refuses (a trigger standing in for a full disk) fails the command.
TEST_F(Tools, PlatformDataAddPersonKeepsAttendanceIdsApart)
{
    ASSERT_EQ(Start("bin/platform-data", {"--make-home", "add-department", "Front desk"}).exitCode, 0);
    ASSERT_EQ(Start("tool-bin/picgen", {"--face", "face.jpg"}).exitCode, 0);
    {
        store::Db attendance;
        ASSERT_EQ(attendance.Open((fs::path(cwd.Path()) / "Data/data/vxattendance.db").string()), 0);
        ASSERT_TRUE(attendance.Exec("INSERT INTO tb_USERINFO VALUES('old', '5', 'Old', '1', 0, '');"
                                    "INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('6', '2024-05-02 08:00:00');"
                                    "CREATE TRIGGER refuse BEFORE INSERT ON tb_USERINFO WHEN NEW.USERID = '8' "
                                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    const struct Case {
        const char* id;
        int exitCode;
        const char* says;  // on stdout when it succeeds, else on stderr
    } cases[] = {
        {"5", 1, "platform-data: the attendance database holds the id 5 as a user: give another id\n"},
        {"6", 1, "platform-data: the attendance database holds the id 6 in punches: give another id\n"},
        {"7", 0, "person 7 Ada added\n"},
        {"8", 1, "platform-data: warning: the person 8 Ada was added, but the attendance database did not take her"},
        {"2147483648", 0, "person 2147483648 Ada added\n"},
        {"4294967295", 0, "person 4294967295 Ada added\n"},
        {"4294967296", 2, "platform-data: a customize id is a number from 1 to 4294967295\nusage: platform-data "},
        {"0", 2, "platform-data: a customize id is a number from 1 to 4294967295\nusage: platform-data "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Outcome r = Start("bin/platform-data", {"add-person", c.id, "Ada", "face.jpg"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE((c.exitCode ? r.err : r.out).contains(c.says)) << r.out.toStdString() << r.err.toStdString();
    }
}

// A usage's first lines mark what may be left out: the program's switches and --help, and every switch of
// terminal-sim, which all have defaults, stand in brackets.
TEST_F(Tools, UsagesMarkTheSwitchesThatMayBeLeftOut)
{
    for (const char* program : {"bin/OrvantisMngPlatform", "bin/terminal-sim"}) {
        SCOPED_TRACE(program);
        const std::string usage = Start(program, {"--help"}).out.toStdString();
        // The synopsis: the lines before the first that describes a switch.
        const std::string synopsis = usage.substr(0, usage.find("\n  -"));
        EXPECT_NE(synopsis.find("[--help]"), std::string::npos) << synopsis;
        int depth = 0, switches = 0;
        for (size_t i = 0; i < synopsis.size(); ++i) {
            depth += synopsis[i] == '[' ? 1 : synopsis[i] == ']' ? -1 : 0;
            if (synopsis.compare(i, 2, "--") != 0) continue;
            ++switches;
            EXPECT_EQ(depth, 1) << synopsis.substr(i, synopsis.find_first_of(" ]", i) - i);
        }
        EXPECT_GE(switches, 4);
    }
}

// The scripts a newcomer runs first check their arguments before they install or build anything: --help
// is their usage, a switch scripts/run does not know or a value the program would refuse, an argument
// ctest does not know or a value it refuses, one CMake's configure step would not take (scripts/build, a
// -D without its value too), a JOBS that is no number of jobs from 1 to 1024 (an empty one too), a
// BUILD_TYPE CMake does not know, a BUILD_DIR that is empty or no folder this user may write or make (nothing
// is written beside it) and a BUILD_TARGET the configured build does not have are named (exit status 2), and
// ctest's and CMake's own arguments still reach them. Their set-up and build steps, ctest and CMake are
// stand-ins here that say that they ran.
TEST_F(Tools, ScriptsCheckTheirArgumentsBeforeBuilding)
{
    const fs::path repo = fs::path(cwd.Path()) / "repo", tools = fs::path(cwd.Path()) / "tools";
    fs::create_directories(repo / "scripts/lib");
    fs::create_directories(repo / "build");
    fs::create_directories(tools);
    fs::copy_file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "scripts/lib/values.sh", repo / "scripts/lib/values.sh");
    for (const char* script : {"run", "test", "bench", "docs-shots"})
        fs::copy_file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "scripts" / script, repo / "scripts" / script);
    // The real build script beside its stand-in; CMake a stand-in that says it ran.
    fs::copy_file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "scripts/build", repo / "scripts/build.real");
    auto standIn = [](const fs::path& file, const std::string& body) {
        std::ofstream(file) << "#!/bin/sh\n" << body;
        fs::permissions(file, fs::perms::owner_all);
    };
    for (const char* step : {"setup", "build"}) standIn(repo / "scripts" / step, std::string("echo ran ") + step + " >&2\n");
    // ctest's own help is the real one's (the script reads its options from it); a run says its arguments.
    standIn(tools / "ctest", "case $1 in --help) exec \"$REAL_CTEST\" --help ;; esac\necho \"ctest $*\" >&2\n");
    standIn(tools / "cmake", "echo \"ran build: cmake $*\" >&2\n");
    // The configured build's targets: program alone.
    standIn(tools / "ninja", "[ \"$5\" = program ] || { echo \"ninja: error: unknown target '$5'\" >&2; exit 1; }\n");
    // What stands where a build folder would go: a file, a FIFO, a folder this user may not write.
    std::ofstream(repo / "notes") << "the operator's notes";
    ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);
    fs::create_directories(repo / "locked");
    fs::permissions(repo / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const struct Case {
        const char* script;
        QStringList arguments;
        int exitCode;
        const char* out;  // the start of stdout
        const char* err;  // what stderr holds
        bool built;
        const char* jobs = nullptr;  // JOBS, when set
        const char* other = nullptr;  // another variable set, NAME=value
        bool bound = false;           // run bound by the permissions (as root, without the capabilities over them)
    } cases[] = {
        {"run", {"--help"}, 0, "usage: scripts/run [--centre IP:PORT] [--quit-after MS] [--screenshot FILE] [--help]", "",
         false},
        {"run", {"--center", "127.0.0.1:6666"}, 2, "", "scripts/run: unknown switch --center\nusage: scripts/run ", false},
        {"run", {"--centre"}, 2, "", "scripts/run: --centre needs a value\nusage: scripts/run ", false},
        {"run", {"extra"}, 2, "", "scripts/run: extra is no switch: it takes only the switches below\nusage: ", false},
        {"run", {"--centre", "127.0.0.1:6666", "--quit-after", "abc"}, 2, "",
         "scripts/run: --quit-after takes milliseconds, not abc\nusage: scripts/run ", false},
        {"run", {"--centre", "1.2.3"}, 2, "",
         "scripts/run: --centre takes IP:PORT (an IPv4 address and a port 1-65535), not 1.2.3\nusage: scripts/run ", false},
        {"run", {"--centre", "127.0.0.1:6666"}, 2, "", "scripts/run: JOBS takes a number of compile jobs from 1 to 1024, not x",
         false, "x"},
        // Without a display: the command that starts it, each value one word of the shell.
        {"run", {"--centre", "127.0.0.1:6666", "--quit-after", " 0500", "--screenshot", "a b.png"}, 0, "",
         "ran setup\nran build\nNo display found (DISPLAY is unset). Start the platform under a virtual display:\n  "
         "xvfb-run -a -s '-screen 0 1920x1080x24' build/bin/OrvantisMngPlatform --centre 127.0.0.1:6666 --quit-after "
         "\\ 0500 --screenshot a\\ b.png\n",
         true},
        {"test", {"--help"}, 0, "usage: scripts/test ", "", false},
        {"test", {"--bogus"}, 2, "", "scripts/test: unknown ctest option --bogus\nusage: scripts/test ", false},
        {"test", {"bogus"}, 2, "", "scripts/test: bogus is no ctest option (nor the value of one)\n", false},
        {"test", {"-R"}, 2, "", "scripts/test: -R needs a value\n", false},
        {"test", {"--repeat", "until-fail:x"}, 2, "",
         "scripts/test: --repeat takes until-fail:N, until-pass:N or after-timeout:N, not until-fail:x\n", false},
        {"test", {"--repeat-until-fail", "3x"}, 2, "", "scripts/test: --repeat-until-fail takes a whole number, not 3x\n",
         false},
        {"test", {"--test-output-truncation", "Tail"}, 2, "",
         "scripts/test: --test-output-truncation takes tail, middle or head, not Tail\n", false},
        {"test", {"--no-tests=Error"}, 2, "", "scripts/test: --no-tests= takes error or ignore, not Error\n", false},
        {"test", {"-R", "Tools"}, 2, "", "scripts/test: JOBS takes a number of jobs from 1 to 1024, not 0\n", false, "0"},
        {"test", {"--repeat", "until-fail:2", "--repeat-until-fail", "2", "--test-output-truncation", "head",
                  "--no-tests=error"},
         0, "",
         "ctest --output-on-failure -j 3 --timeout 300 --repeat until-fail:2 --repeat-until-fail 2 "
         "--test-output-truncation head --no-tests=error\n",
         true, "3"},
        {"bench", {"pages"}, 2, "", "scripts/bench: JOBS takes a number of compile jobs from 1 to 1024, not -1\n", false, "-1"},
        {"test", {"-R", "Tools", "-L", "app", "-j2"}, 0, "", "ran build\nctest --output-on-failure -j ", true},
        {"build.real", {"--bogus"}, 2, "",
         "scripts/build: unknown switch --bogus (it takes CMake's configure arguments, e.g. "
         "-DORV_SANITIZE=address)\nusage: scripts/build ",
         false},
        {"build.real", {"Release"}, 2, "", "scripts/build: Release is no switch: it takes only CMake's configure", false},
        {"build.real", {"-DORV_WERROR=OFF", "-D"}, 2, "", "scripts/build: -D needs a value\nusage: scripts/build ", false},
        {"build.real", {"-B", "elsewhere"}, 2, "", "scripts/build: -B: the source and build folders are the script's own",
         false},
        {"build.real", {}, 2, "", "scripts/build: JOBS takes a number of compile jobs from 1 to 1024, not 2x\n", false, "2x"},
        {"build.real", {"-DORV_SANITIZE=address", "-D", "ORV_WERROR=OFF", "-Wno-dev", "--log-level=ERROR", "--fresh"}, 0,
         "", "ran build: cmake --build build -j ", true},
        // A -D without its value, and the variables: each named, nothing configured or built.
        {"build.real", {"-DORV_SANITIZE"}, 2, "", "scripts/build: -DORV_SANITIZE needs a value: -DORV_SANITIZE=VALUE\nusage: ",
         false},
        {"build.real", {"-D", "ORV_WERROR"}, 2, "", "scripts/build: -D ORV_WERROR needs a value: -D ORV_WERROR=VALUE\n", false},
        {"build.real", {}, 2, "", "scripts/build: JOBS is empty: give a number of compile jobs from 1 to 1024, or leave it unset\n",
         false, ""},
        {"build.real", {}, 2, "",
         "scripts/build: BUILD_TYPE takes Debug, Release, RelWithDebInfo or MinSizeRel, not Fast\nusage: scripts/build ", false,
         nullptr, "BUILD_TYPE=Fast"},
        {"build.real", {}, 2, "", "scripts/build: BUILD_DIR is empty: give a value, or leave it unset\n", false, nullptr,
         "BUILD_DIR="},
        {"build.real", {}, 2, "", "scripts/build: BUILD_TARGET bogus is no target of the build (ninja -C build -t targets", false,
         nullptr, "BUILD_TARGET=bogus"},
        {"build.real", {}, 0, "", "ran build: cmake --build build -j 2 --target program\n", true, "2", "BUILD_TARGET=program"},
        {"build.real", {}, 0, "", "ran build: cmake --build build -j 2\n", true, "2", "BUILD_TYPE=MinSizeRel"},
        {"test", {"-R", "Tools"}, 2, "", "scripts/test: BUILD_TYPE takes Debug, Release, RelWithDebInfo or MinSizeRel, not debug\n",
         false, nullptr, "BUILD_TYPE=debug"},
        {"run", {}, 2, "", "scripts/run: JOBS is empty: give a number of compile jobs from 1 to 1024, or leave it unset\n", false, ""},
        {"bench", {"pages"}, 2, "", "scripts/bench: BUILD_DIR is empty: give a value, or leave it unset\n", false, nullptr,
         "BUILD_DIR="},
        // A huge JOBS by its digits, never by the shell's wrapped arithmetic; 1024 is the most taken.
        {"build.real", {}, 2, "", "scripts/build: JOBS takes a number of compile jobs from 1 to 1024, not 99999999999999999999\n",
         false, "99999999999999999999"},
        {"test", {"-R", "Tools"}, 2, "", "scripts/test: JOBS takes a number of jobs from 1 to 1024, not 1025\n", false, "1025"},
        {"build.real", {}, 0, "", "ran build: cmake --build build -j 1024\n", true, "1024"},
        // A BUILD_DIR that begins with '-' is a folder of that name.
        {"build.real", {}, 0, "", "ran build: cmake --build ./-x -j 2\n", true, "2", "BUILD_DIR=-x"},
        // Something else than a folder this user may write, or may make one in, is named before anything runs.
        {"build.real", {}, 2, "", "scripts/build: BUILD_DIR notes: it is a file, not a folder\nusage: scripts/build ", false,
         nullptr, "BUILD_DIR=notes"},
        {"build.real", {}, 2, "", "scripts/build: BUILD_DIR pipe: it is a FIFO, not a folder\n", false, nullptr,
         "BUILD_DIR=pipe"},
        {"build.real", {}, 2, "", "scripts/build: BUILD_DIR notes/build: notes is a file, not a folder\n", false, nullptr,
         "BUILD_DIR=notes/build"},
        {"build.real", {}, 2, "", "scripts/build: BUILD_DIR locked: this user may not write locked\n", false, nullptr,
         "BUILD_DIR=locked", true},
        {"build.real", {}, 2, "", "scripts/build: BUILD_DIR locked/build: this user may not write locked\n", false, nullptr,
         "BUILD_DIR=locked/build", true},
        {"run", {}, 2, "", "scripts/run: BUILD_DIR pipe: it is a FIFO, not a folder\n", false, nullptr, "BUILD_DIR=pipe"},
        {"test", {}, 2, "", "scripts/test: BUILD_DIR notes: it is a file, not a folder\n", false, nullptr, "BUILD_DIR=notes"},
        {"bench", {"pages"}, 2, "", "scripts/bench: BUILD_DIR locked/build: this user may not write locked\n", false,
         nullptr, "BUILD_DIR=locked/build", true},
        {"bench", {"pages"}, 2, "", "scripts/bench: JOBS takes a number of compile jobs from 1 to 1024, not 18446744073709551617\n",
         false, "18446744073709551617"},
        {"docs-shots", {}, 2, "", "scripts/docs-shots: BUILD_DIR notes: it is a file, not a folder\n", false, nullptr,
         "BUILD_DIR=notes"},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString(tools.string()) + ":" + env.value("PATH"));
    env.insert("REAL_CTEST", QStandardPaths::findExecutable("ctest"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.arguments.join(' ').toStdString() + " " + (c.other ? c.other : ""));
        QProcess p;
        QProcessEnvironment withJobs = env;
        for (const char* name : {"JOBS", "BUILD_DIR", "BUILD_TYPE", "BUILD_TARGET"}) withJobs.remove(name);
        if (c.jobs) withJobs.insert("JOBS", c.jobs);
        if (c.other) {
            const std::string other = c.other;
            withJobs.insert(QString::fromStdString(other.substr(0, other.find('='))),
                            QString::fromStdString(other.substr(other.find('=') + 1)));
        }
        p.setProcessEnvironment(withJobs);
        const auto before = std::distance(fs::directory_iterator(repo), fs::directory_iterator());
        const QStringList script = QStringList{"bash", QString::fromStdString((repo / "scripts" / c.script).string())} + c.arguments;
        if (c.bound && ::geteuid() == 0)
            p.start("setpriv", QStringList{"--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search", "--"} + script);
        else
            p.start(script.front(), script.mid(1));
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const std::string out = p.readAllStandardOutput().toStdString(), err = p.readAllStandardError().toStdString();
        EXPECT_TRUE(out.starts_with(c.out)) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("ran build") != std::string::npos, c.built) << err;
        if (c.exitCode == 2) {
            EXPECT_EQ(std::distance(fs::directory_iterator(repo), fs::directory_iterator()), before) << "nothing written";
        }
        if (c.built && std::string(c.script) == "test" && c.arguments.contains("Tools")) {
            EXPECT_NE(err.find(" --timeout 300 -R Tools -L app -j2\n"), std::string::npos) << err;
        }
    }
}

// scripts/run refuses exactly the values the program refuses, in the program's words, before anything is
// installed or built. Each value goes to both with a switch neither knows after it, so both end with 2
// before they start anything: naming the value when they refuse it, else that switch.
TEST_F(Tools, TheRunScriptRefusesTheValuesTheProgramRefuses)
{
    const fs::path repo = fs::path(cwd.Path()) / "repo";
    fs::create_directories(repo / "scripts");
    fs::copy_file(fs::path(std::getenv("ORV_SOURCE_DIR")) / "scripts/run", repo / "scripts/run");
    for (const char* step : {"setup", "build"}) {
        std::ofstream(repo / "scripts" / step) << "#!/bin/sh\necho ran " << step << " >&2\n";
        fs::permissions(repo / "scripts" / step, fs::perms::owner_all);
    }
    const struct Switch {
        const char* name;
        std::vector<const char*> values;
    } switches[] = {
        {"--quit-after", {"0", "500", " 0500\t", "+7", "-0", "2147483647", "00000000002147483647", "abc", "", "-1",
                          "2147483648", "99999999999999999999", "1.5", "0x10", "5ms", "+-5", "\xd9\xa3"}},
        {"--centre", {"127.0.0.1:6666", "1.2.3.4:65535", "01.002.3.4:+80", "1.2.3.4: 80 ", "0.0.0.0:1", "1.2.3",
                      "1.2.3.4:0", "1.2.3.4:65536", "256.1.1.1:80", "1.2.3.1000:80", ":80", "1.2.3.4:", "1.2.3.4::80",
                      "1.2.3.4.5:80", "1.2.3.4 :80", "localhost:80", "1.2.3.4:80x", "1..3.4:80", "1.2.3.-4:80"}},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("JOBS");
    int refused = 0, taken = 0;
    for (const Switch& sw : switches) {
        for (const char* value : sw.values) {
            SCOPED_TRACE(std::string(sw.name) + " [" + value + "]");
            const QStringList arguments{sw.name, QString::fromUtf8(value), "--neither"};
            const Outcome program = Start("bin/OrvantisMngPlatform", arguments);
            QProcess script;
            script.setProcessEnvironment(env);
            script.start("bash", QStringList{QString::fromStdString((repo / "scripts/run").string())} + arguments);
            ASSERT_TRUE(script.waitForFinished(60000));
            EXPECT_EQ(program.exitCode, 2);
            EXPECT_EQ(script.exitCode(), 2);
            // The first line of each, after the name that says it.
            const std::string said = program.err.toStdString(), scriptSaid = script.readAllStandardError().toStdString();
            ASSERT_TRUE(said.starts_with("OrvantisMngPlatform: ")) << said;
            ASSERT_TRUE(scriptSaid.starts_with("scripts/run: ")) << scriptSaid;
            const std::string line = said.substr(21, said.find('\n') - 21);
            EXPECT_EQ(scriptSaid.substr(13, scriptSaid.find('\n') - 13), line);
            (line == "unknown switch --neither" ? taken : refused)++;
            EXPECT_EQ(scriptSaid.find("ran "), std::string::npos) << "nothing installed or built";
        }
    }
    EXPECT_GE(refused, 20);
    EXPECT_GE(taken, 10);
}

// Every script under scripts/ answers --help with its usage and ends with 0 before it does anything: the
// commands it would run (the package tools, CMake, ctest, git) are stand-ins here that say that they ran.
TEST_F(Tools, EveryScriptAnswersHelpBeforeDoingAnything)
{
    const fs::path source = fs::path(std::getenv("ORV_SOURCE_DIR")) / "scripts";
    const fs::path repo = fs::path(cwd.Path()) / "repo", tools = fs::path(cwd.Path()) / "tools";
    fs::create_directories(repo);
    fs::create_directories(tools);
    fs::copy(source, repo / "scripts", fs::copy_options::recursive);
    for (const char* command : {"cmake", "ctest", "dpkg-query", "apt-get", "sudo", "git", "nproc"}) {
        std::ofstream(tools / command) << "#!/bin/sh\necho ran " << command << " >&2\n";
        fs::permissions(tools / command, fs::perms::owner_all);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString(tools.string()) + ":" + env.value("PATH"));
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) continue;  // what the scripts share (lib/)
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE("scripts/" + name + " " + help);
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(QString::fromStdString(repo.string()));
            p.start("bash", {QString::fromStdString("scripts/" + name), help});
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0);
            const std::string out = p.readAllStandardOutput().toStdString(), err = p.readAllStandardError().toStdString();
            EXPECT_TRUE(out.starts_with("usage: scripts/" + name + " ")) << out;
            EXPECT_EQ(err, "");
        }
        ++scripts;
    }
    EXPECT_GE(scripts, 6);
}

// The probes name an argument they cannot take, on stderr with their usage, and a build folder they cannot
// use with the system's reason, each before anything starts; Ctrl+C ends their Python side quietly.
TEST_F(Tools, ProbesNameABadArgumentAndEndQuietlyOnCtrlC)
{
    const fs::path probes = fs::path(std::getenv("ORV_SOURCE_DIR")) / "bench/probes";
    const QString built = QString::fromStdString(build.string());
    const std::string missing = cwd.Path() + "/no build", empty = cwd.Path() + "/empty";
    fs::create_directories(empty);
    const QString qEmpty = QString::fromStdString(empty);
    const struct Case {
        QStringList arguments;
        std::string says;
        bool usage = true;
    } cases[] = {
        {{}, "bench/probes/run: a build folder and a probe are needed\n"},
        {{built, "floods"}, "bench/probes/run: unknown probe floods\n"},
        {{built, "reported", "huge"}, "bench/probes/run: reported takes drawn or 482k, not huge\n"},
        // Values are checked before the build folder (an empty one here) and before anything starts.
        {{qEmpty, "flood", "now"}, "bench/probes/run: flood takes no argument, not now\n"},
        {{qEmpty, "transfer", "10", "5x"}, "bench/probes/run: transfer: KB takes a whole number (1 or more), not 5x\n"},
        {{qEmpty, "close", "report", "reports"},
         "bench/probes/run: close takes the jobs report export counts assign temporary leave-add remake, not reports\n"},
        {{QString::fromStdString(missing), "flood"},
         "bench/probes/run: no build folder " + missing + ": No such file or directory\n", false},
        {{qEmpty, "flood"},
         "bench/probes/run: no program " + empty + "/bin/OrvantisMngPlatform: No such file or directory (scripts/build "
         "builds it)\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess p;
        p.start("bash", QStringList{QString::fromStdString((probes / "run").string())} + c.arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.startsWith(QByteArray::fromStdString(c.says))) << err.toStdString();
        EXPECT_EQ(err.contains("\nProbes of the platform's memory"), c.usage) << err.toStdString();
        EXPECT_FALSE(p.readAllStandardOutput().contains("Probes of the platform's memory"));
    }
    EXPECT_EQ(Written(), (std::vector<std::string>{"empty"}));

    // Paced passes, ended by Ctrl+C (SIGINT to it) after the first.
    QProcess pace;
    pace.start("python3", {QString::fromStdString((probes / "probe.py").string()), "pace", "1", "100", "1", "1", "1"});
    ASSERT_TRUE(pace.waitForReadyRead(30000));
    ::kill(pid_t(pace.processId()), SIGINT);
    ASSERT_TRUE(pace.waitForFinished(30000));
    EXPECT_EQ(pace.readAllStandardError().toStdString(), "");
}

// Without a display the galleries draw their pictures offscreen, where they were told to.
TEST_F(Tools, GalleriesWriteTheirShotsWithoutADisplay)
{
    const struct Case {
        const char* program;
        const char* picture;
    } cases[] = {{"bin/ui-gallery", "widgets-buttons.png"}, {"bin/att_widget_gallery", "attendance-fields-page-report.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome r = Start(c.program, {"--shots", "shots"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(fs::is_regular_file(fs::path(cwd.Path()) / "shots" / c.picture));
        EXPECT_EQ(Written(), std::vector<std::string>{"shots"});
    }
}

// A shots folder a gallery cannot write (a file, a FIFO, a folder this user may not write, or one below a
// file) is named with the system's reason before anything is drawn (exit status 2), and nothing is written.
TEST_F(Tools, GalleriesNameAShotsFolderTheyCannotWrite)
{
    cwd.Write("notes", "the operator's notes");
    ASSERT_EQ(::mkfifo(cwd.File("pipe").c_str(), 0600), 0);
    fs::create_directory(cwd.File("locked"));
    fs::permissions(cwd.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const struct Case {
        const char* shots;
        const char* why;
        User user = User::This;
    } cases[] = {
        {"notes", "Not a directory"},
        {"pipe", "Not a directory"},
        {"notes/shots", "Not a directory"},
        {"locked", "Permission denied", User::Unprivileged},
        {"locked/shots", "Permission denied", User::Unprivileged},
    };
    const std::vector<std::string> before = Written();
    for (const char* program : {"bin/ui-gallery", "bin/att_widget_gallery"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " --shots " + c.shots);
            const Outcome r = Start(program, {"--shots", c.shots}, c.user);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err.toStdString(), fs::path(program).filename().string() + ": cannot write the shots to " +
                                               c.shots + ": " + c.why + "\n");
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(Written(), before);
            EXPECT_TRUE(fs::is_empty(cwd.File("locked")));
        }
    }
    std::ifstream notes(cwd.File("notes"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the operator's notes");
}

// A tool replaces a file the user names as cp does: a read-only one (no write permission for its owner) is
// refused and stays as it was; a writable one keeps its mode.
TEST_F(Tools, ToolsRefuseAReadOnlyFileAndKeepTheModeOfOneTheyReplace)
{
    cwd.Write("fragment.ini", "[S]\nk=v\n");
    const struct Case {
        const char* program;
        const char* file;
        QStringList arguments;
    } cases[] = {
        {"tool-bin/picgen", "face.jpg", {"--face", "face.jpg"}},
        {"tool-bin/picgen", "photo.jpg", {"--photo", "photo.jpg", "40", "30"}},
        {"tool-bin/inimerge", "out.ini", {"out.ini", "fragment.ini"}},
    };
    const std::string older = "an older file the operator keeps";
    auto read = [&](const char* name) {
        std::ifstream file(cwd.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string tool = fs::path(c.program).filename().string();
        cwd.Write(c.file, older);
        for (const fs::perms readOnly : {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                                         fs::perms::group_write | fs::perms::others_write}) {
            fs::permissions(cwd.File(c.file), readOnly);
            const Outcome r = Start(c.program, c.arguments);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err.toStdString(), tool + ": cannot write " + c.file +
                                               ": the file is read-only; make it writable (chmod u+w) or name another "
                                               "file\n");
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(read(c.file) == older) << "replaced";
            EXPECT_EQ(fs::status(cwd.File(c.file)).permissions(), readOnly);
        }
        for (const fs::perms writable : {fs::perms::owner_read | fs::perms::owner_write,
                                         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_write}) {
            fs::permissions(cwd.File(c.file), writable);
            const Outcome r = Start(c.program, c.arguments);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(read(c.file) != older) << "not replaced";
            EXPECT_EQ(fs::status(cwd.File(c.file)).permissions(), writable);
        }
        fs::remove(cwd.File(c.file));
    }
}

// A gallery draws with the program folder's language texts: a language file this user may not read is
// named with the system's reason (exit status 2), not drawn as empty texts.
TEST_F(Tools, GalleriesRefuseALanguageFileTheyMayNotRead)
{
    const std::string texts = cwd.Write("home/Config/English.ini", "[TIPS]\n");
    fs::permissions(texts, fs::perms::none);
    ::setenv("ORVANTIS_HOME", (fs::path(cwd.Path()) / "home").c_str(), 1);
    for (const char* program : {"bin/ui-gallery", "bin/att_widget_gallery"}) {
        SCOPED_TRACE(program);
        const Outcome r = Start(program, {"--shots", "shots"}, User::Unprivileged);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.toStdString(), fs::path(program).filename().string() + ": the language file " + texts +
                                           " cannot be read (Permission denied): name a program folder of your own "
                                           "in ORVANTIS_HOME\n");
        EXPECT_FALSE(fs::exists(fs::path(cwd.Path()) / "shots"));
    }
    ::unsetenv("ORVANTIS_HOME");
}

}  // namespace
