// What each tool does with an input that is not a readable file of its kind: a folder, a folder it may only
// read, a symbolic link, a file it may not read, a file of another kind. It refuses it with a status other than
// 0, the path and the reason, and leaves every file as it was; or, where the platform would read it (a link to
// a file the user named, a database in a folder she may only read), it reads it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/ToolRun.h"
#include "store/Db.h"

namespace fs = std::filesystem;

namespace {

using toolrun::Outcome;
using toolrun::User;

class ToolInputs : public toolrun::ToolRun {
protected:
    // Every entry below the test's folder: its kind and bytes (a link: its target), to see what a run left.
    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> out;
        const fs::path root(cwd.Path());
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().lexically_relative(root).string();
            if (it->is_symlink()) {
                out[name] = "link to " + fs::read_symlink(it->path()).string();
            } else if (it->is_directory()) {
                out[name] = "folder";
            } else if (!it->is_regular_file()) {
                out[name] = "neither a file nor a folder";
            } else {
                std::ifstream file(it->path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << file.rdbuf();
                // Small files as they are, larger ones (databases) by their size and a hash of their bytes.
                const std::string all = bytes.str();
                out[name] = !file                ? "unreadable, " + std::to_string(it->file_size()) + " bytes"
                            : all.size() <= 200 ? all
                                                : std::to_string(all.size()) + " bytes, hash " +
                                                      std::to_string(std::hash<std::string>()(all));
            }
        }
        return out;
    }
    // Empties the test's folder, its permissions first given back.
    void Clear() const
    {
        for (auto it = fs::recursive_directory_iterator(cwd.Path()); it != fs::recursive_directory_iterator(); ++it)
            if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
        for (const auto& e : fs::directory_iterator(cwd.Path())) fs::remove_all(e.path());
    }
    void Put(const std::string& name, const std::string& bytes) const { cwd.Write(name, bytes); }
    void Mode(const std::string& name, fs::perms mode) const { fs::permissions(fs::path(cwd.Path()) / name, mode); }
    void Link(const std::string& name, const std::string& target) const
    {
        fs::create_symlink(target, fs::path(cwd.Path()) / name);
    }
    void Folder(const std::string& name) const { fs::create_directories(fs::path(cwd.Path()) / name); }
    void Fifo(const std::string& name) const { ASSERT_EQ(::mkfifo(cwd.File(name).c_str(), 0600), 0); }
    // The database `name` with commits in its write-ahead log and without the log's shared-memory file, as a
    // platform's end by a power cut leaves it.
    void LeaveALog(const std::string& name) const
    {
        const std::string file = cwd.File(name), kept = cwd.File("kept");
        store::Db db;
        ASSERT_EQ(db.OpenExisting(file), 0);
        ASSERT_TRUE(db.Exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES('5', "
                            "'2024-05-02 08:00:00')"));
        fs::copy_file(file, kept);
        fs::copy_file(file + "-wal", kept + "-wal");
        db.Close();
        fs::rename(kept, file);
        fs::rename(kept + "-wal", file + "-wal");
        fs::remove(file + "-shm");
    }
    // A program folder, home, with a department (and so both databases), as the platform leaves one.
    void Home()
    {
        ASSERT_EQ(Start("bin/platform-data", {"--home", "home", "--make-home", "add-department", "Front desk"}).exitCode, 0);
    }
};

TEST_F(ToolInputs, EachToolRefusesWhatIsNoReadableFileOfItsKindAndLeavesItsFiles)
{
    const std::string cwdPath = cwd.Path();
    const std::string fragment = "[S]\nk=v\n", merged = "[S]\nk=v\n\n";
    const std::string binary = "\xff\xd8\xff\xe0JFIF, a picture's first bytes";
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    const QStringList compute{"--from", "2024-05-01", "--to", "2024-05-31", "--db"};
    const std::string data = "home/Data/data/", attendance = data + "vxattendance.db";
    const std::string counted = "terminals 0\ndepartments 1\npersons 0\npass records 0\nsnapshots 0\n";
    const std::string groups = data + "GroupItemEx.db";
    const std::string unusable = "; unavailable: the attendance pages and the punches of passes; restore it from a copy, "
                                 "or move it aside: the next start makes it again from the platform's departments and "
                                 "staff (its punches, supplements, leave, overtime, holidays, time periods, shifts, staff "
                                 "scheduling, attendance rules and reports cannot come back)\n";
    const std::string remade = "; restore it from a copy, or move it aside: the next start makes it again, empty\n";
    const QStringList add{"--home", "home", "add-department", "Sales"};
    auto replace = [&](const std::string& name, const std::function<void()>& put) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(cwdPath) / (name + suffix));
        put();
    };
    const struct Case {
        const char* input;  // what stands where the tool reads or writes
        std::function<void()> put;
        const char* program;
        QStringList arguments;
        User user;
        int exitCode;
        std::string err;    // all of stderr; with usage, its start, the usage after it
        std::string out;    // all of stdout
        std::map<std::string, std::string> made;  // files the run writes (all others stay as they were)
        bool usage = false;
    } cases[] = {
        // inimerge writes OUTPUT whole from every fragment, or leaves it as it was.
        {"a folder as a fragment", [&] { Put("keep.ini", "kept"); Put("frag.ini", fragment); Folder("dir"); },
         "tool-bin/inimerge", {"keep.ini", "frag.ini", "dir"}, User::This, 1,
         "inimerge: cannot read dir: it is a folder, not a file\n", "", {}},
        {"a folder as OUTPUT", [&] { Put("frag.ini", fragment); Folder("dir"); },
         "tool-bin/inimerge", {"dir", "frag.ini"}, User::This, 1, "inimerge: cannot write dir: it is a folder, not a file\n",
         "", {}},
        {"OUTPUT in a read-only folder", [&] { Put("frag.ini", fragment); Folder("ro"); Mode("ro", readOnly); },
         "tool-bin/inimerge", {"ro/out.ini", "frag.ini"}, User::Unprivileged, 1,
         "inimerge: cannot write ro/out.ini: Permission denied\n", "", {}},
        {"a link to a fragment", [&] { Put("frag.ini", fragment); Link("link.ini", "frag.ini"); },
         "tool-bin/inimerge", {"out.ini", "link.ini"}, User::This, 0, "", "", {{"out.ini", merged}}},
        {"an unreadable fragment", [&] { Put("keep.ini", "kept"); Put("frag.ini", fragment); Mode("frag.ini", fs::perms::none); },
         "tool-bin/inimerge", {"keep.ini", "frag.ini"}, User::Unprivileged, 2,
         "inimerge: cannot read frag.ini: Permission denied\n", "", {}},
        {"a fragment of another kind", [&] { Put("keep.ini", "kept"); Put("frag.bin", binary); },
         "tool-bin/inimerge", {"keep.ini", "frag.bin"}, User::This, 1,
         "inimerge: frag.bin: line outside a section or without '=': " + binary + "\n", "", {}},
        // xlsdump reads the workbook it is given, through a link too.
        {"a folder as the workbook", [&] { Folder("dir"); }, "tool-bin/xlsdump", {"dir"}, User::This, 1,
         "xlsdump: dir: it is a folder, not a file\n", "", {}},
        {"a link to a file of another kind", [&] { Put("frag.bin", binary); Link("book.xls", "frag.bin"); },
         "tool-bin/xlsdump", {"book.xls"}, User::This, 1, "xlsdump: book.xls: not an .xls workbook\n", "", {}},
        {"an unreadable workbook", [&] { Put("book.xls", binary); Mode("book.xls", fs::perms::none); },
         "tool-bin/xlsdump", {"book.xls"}, User::Unprivileged, 2, "xlsdump: book.xls: Permission denied\n", "", {}},
        // att-compute stores its reports in the database: it must be a file it may read and write, in a folder it
        // may write, and never a link, which the platform does not follow.
        {"a folder as the database", [&] { Folder("dir"); }, "bin/att-compute", compute + QStringList{"dir"}, User::This, 1,
         "att-compute: dir: it is a folder, not a file\n", "", {}},
        {"the database in a read-only folder", [&] { Home(); Mode(data, readOnly); }, "bin/att-compute",
         compute + QStringList{QString::fromStdString(attendance)}, User::Unprivileged, 2,
         "att-compute: " + attendance + ": its folder home/Data/data cannot be written: Permission denied\n", "", {}},
        {"a link to the database", [&] { Home(); Link("link.db", attendance); }, "bin/att-compute",
         compute + QStringList{"link.db"}, User::This, 1,
         "att-compute: link.db: it is a symbolic link, which the program does not follow\n", "", {}},
        {"an unreadable database", [&] { Home(); Mode(attendance, fs::perms::none); }, "bin/att-compute",
         compute + QStringList{QString::fromStdString(attendance)}, User::Unprivileged, 2,
         "att-compute: " + attendance + ": Permission denied\n", "", {}},
        {"a database of another kind", [&] { Put("frag.bin", binary); }, "bin/att-compute",
         compute + QStringList{"frag.bin"}, User::This, 1,
         "att-compute: frag.bin is not an attendance database: it is not an SQLite database file\n", "", {}},
        // platform-data counts what the platform would read, read-only.
        {"a folder as the attendance database", [&] { Home(); fs::remove(fs::path(cwdPath) / attendance); Folder(attendance); },
         "bin/platform-data", {"--home", "home", "counts"}, User::This, 1,
         "platform-data: the attendance database " + attendance + " could not be read: it is a folder, not a file\n",
         counted, {}},
        {"a data folder it may only read", [&] { Home(); Mode(data, readOnly); }, "bin/platform-data",
         {"--home", "home", "counts"}, User::Unprivileged, 0, "", counted + "punches 0\n", {}},
        {"a link as the attendance database",
         [&] { Home(); fs::rename(fs::path(cwdPath) / attendance, fs::path(cwdPath) / "elsewhere.db"); Link(attendance, "../../../elsewhere.db"); },
         "bin/platform-data", {"--home", "home", "counts"}, User::This, 1,
         "platform-data: the attendance database " + attendance +
             " could not be read: it is a symbolic link, which the program does not follow\n",
         counted, {}},
        {"a data folder it may only read, with a write-ahead log", [&] { Home(); LeaveALog(attendance); Mode(data, readOnly); },
         "bin/platform-data", {"--home", "home", "counts"}, User::Unprivileged, 2,
         "platform-data: the attendance database " + attendance + " could not be read: its folder home/Data/data cannot "
         "be written (Permission denied), and its write-ahead log is read through a file made there\n",
         counted, {}},
        {"an unreadable attendance database", [&] { Home(); Mode(attendance, fs::perms::none); }, "bin/platform-data",
         {"--home", "home", "counts"}, User::Unprivileged, 2,
         "platform-data: the attendance database " + attendance + " could not be read: Permission denied\n", counted, {}},
        {"a folder as the picture", [&] { Home(); Folder("face.jpg"); }, "bin/platform-data",
         {"--home", "home", "add-person", "5", "Ada", "face.jpg"}, User::This, 1,
         "platform-data: the picture face.jpg: it is a folder, not a file\n", "", {}},
        // A database that is no file of the platform's, or a damaged one, refuses the add, and nothing is written:
        // no row, no line in the system log. What stands in its place is named as the platform's start names it.
        {"a folder as the attendance database, adding", [&] { Home(); replace(attendance, [&] { Folder(attendance); }); },
         "bin/platform-data", add, User::This, 1,
         "platform-data: the attendance database " + attendance + " could not be opened: it is a folder, not a file" +
             unusable, "", {}},
        {"a link as the attendance database, adding",
         [&] { Home(); replace(attendance, [&] { Link(attendance, "../../../elsewhere.db"); }); },
         "bin/platform-data", add, User::This, 1,
         "platform-data: the attendance database " + attendance +
             " could not be opened: it is a symbolic link, which the program does not follow" + unusable, "", {}},
        {"a damaged attendance database, adding",
         [&] { Home(); replace(attendance, [&] { Put(attendance, "not a database, but text of some length\n"); }); },
         "bin/platform-data", add, User::This, 1,
         "platform-data: the attendance database " + attendance +
             " could not be opened: damaged (file is not a database)" + unusable, "", {}},
        {"a folder as a platform database file, adding", [&] { Home(); replace(groups, [&] { Folder(groups); }); },
         "bin/platform-data", add, User::This, 1,
         "platform-data: the platform database file " + groups + " could not be opened: it is a folder, not a file" +
             remade, "", {}},
        {"a folder as a platform database file, adding without an attendance database",
         [&] { Home(); replace(attendance, [] {}); replace(groups, [&] { Folder(groups); }); }, "bin/platform-data", add,
         User::This, 1,
         "platform-data: the platform database file " + groups + " could not be opened: it is a folder, not a file" +
             remade, "", {}},
        {"a FIFO as a platform database file, adding", [&] { Home(); replace(groups, [&] { Fifo(groups); }); },
         "bin/platform-data", add, User::This, 1,
         "platform-data: the platform database file " + groups + " could not be opened: it is not a regular file" +
             remade, "", {}},
        {"a FIFO as a platform database file, counting", [&] { Home(); replace(groups, [&] { Fifo(groups); }); },
         "bin/platform-data", {"--home", "home", "counts"}, User::This, 1,
         "platform-data: the platform database file " + groups + " could not be read: it is not a regular file\n",
         "terminals 0\npersons 0\npass records 0\nsnapshots 0\npunches 0\n", {}},
        // picgen writes the face it is told to, or nothing.
        {"a folder as the face", [&] { Folder("face.jpg"); }, "tool-bin/picgen", {"--face", "face.jpg"}, User::This, 1,
         "picgen: cannot write face.jpg: it is a folder, not a file\n", "", {}},
        // What is no regular file at a tool's output stays, refused in the words its inputs get.
        {"a FIFO as the face", [&] { Fifo("face.jpg"); }, "tool-bin/picgen", {"--face", "face.jpg"}, User::This, 1,
         "picgen: cannot write face.jpg: it is not a regular file\n", "", {}},
        {"a FIFO as the merged file", [&] { Put("frag.ini", fragment); Fifo("out.ini"); }, "tool-bin/inimerge",
         {"out.ini", "frag.ini"}, User::This, 1, "inimerge: cannot write out.ini: it is not a regular file\n", "", {}},
        // terminal-sim never takes a state it cannot read for an empty terminal.
        {"a folder as a terminal's state", [&] { Folder("states/terminal-01.state"); }, "bin/terminal-sim",
         {"--state-dir", "states", "--discovery-port", "0"}, User::This, 2,
         "terminal-sim: --state-dir states: cannot read and write states/terminal-01.state: it is a folder, not a file\n",
         "", {}, true},
        {"an unreadable terminal's state", [&] { Put("states/terminal-01.state", "a terminal's persons"); Mode("states/terminal-01.state", fs::perms::none); },
         "bin/terminal-sim", {"--state-dir", "states", "--discovery-port", "0"}, User::Unprivileged, 2,
         "terminal-sim: --state-dir states: cannot read and write states/terminal-01.state: Permission denied\n", "", {},
         true},
        // The galleries draw with the program folder's language file, never with empty texts.
        {"a folder as the language file", [&] { Folder("home/Config/English.ini"); }, "bin/ui-gallery",
         {"--shots", "shots"}, User::This, 1,
         "ui-gallery: the language file " + cwdPath + "/home/Config/English.ini cannot be read (it is a folder, not a "
         "file): name a program folder of your own in ORVANTIS_HOME\n", "", {}},
    };
    ::setenv("ORVANTIS_HOME", (fs::path(cwdPath) / "home").c_str(), 1);  // the galleries' program folder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (": " + std::string(c.input)));
        Clear();
        c.put();
        std::map<std::string, std::string> expected = Tree();
        for (const auto& [name, bytes] : c.made) expected[name] = bytes;
        const Outcome r = Start(c.program, c.arguments, c.user);
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.usage) {
            EXPECT_TRUE(r.err.startsWith(QByteArray::fromStdString(c.err + "usage: "))) << r.err.toStdString();
        } else {
            EXPECT_EQ(r.err.toStdString(), c.err);
        }
        EXPECT_EQ(r.out.toStdString(), c.out);
        EXPECT_EQ(Tree(), expected);
    }
    ::unsetenv("ORVANTIS_HOME");
    Clear();
}

}  // namespace
