// platform-data: what a person trying the platform without a screen needs of its data.
//   platform-data [--home DIR [--make-home]] add-department NAME
//   platform-data [--home DIR [--make-home]] add-person ID NAME PICTURE
//   platform-data [--home DIR [--make-home]] counts
// add-department adds a department as the department page does, in the platform's and the attendance
// database or in neither; add-person saves a staff member with that customize id and face picture in
// the first department as the person editor saves one, attendance user included (the terminals keep
// lists of their own: the simulator's enroll registers the person at a terminal, which reports her to
// the platform); counts prints how many terminals, departments, persons, pass records, snapshots and
// attendance punches are stored. The program folder is DIR, else ORVANTIS_HOME, else the folder of this
// executable (the platform's own, build/bin); it must hold Config/, as the platform's does, unless
// --make-home makes it. The platform may run meanwhile; its attendance pages read departments and
// persons at its start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AttendanceLink.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "personnel/core/DepartmentAdd.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonRecord.h"
#include "personnel/core/PersonSave.h"
#include "personnel/core/PictureFile.h"
#include "platform/text/Text.h"
#include "platform/win/Files.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/ProgramOutput.h"
#include "platform/win/WholeFile.h"
#include "store/DataBaseOperation.h"
#include "store/OpenLeftovers.h"
#include "store/Db.h"
#include "store/FileProblem.h"
#include "tools/ToolUsage.h"

namespace {

const char kUsage[] =
    "usage: platform-data [--home DIR [--make-home]] add-department NAME\n"
    "       platform-data [--home DIR [--make-home]] add-person ID NAME PICTURE\n"
    "       platform-data [--home DIR [--make-home]] counts\n"
    "  add-department NAME  adds a department (at most 63 bytes in the platform's code page) to the\n"
    "                       platform's and the attendance database, or to neither\n"
    "  add-person ID NAME PICTURE\n"
    "                       adds a staff member with customize id ID and a face picture file of\n"
    "                       " PERSON_PICTURE_LIMIT_TEXT "\n"
    "                       (build/tool-bin/picgen --face FILE draws one) to the first\n"
    "                       department, attendance user included; ID is a number from 1 to\n"
    "                       4294967295, and one that a person, an attendance user or a punch holds\n"
    "                       already is refused\n"
    "  counts               terminals, departments, persons, pass records, snapshots and punches stored\n"
    "  --home DIR           the program folder (default: ORVANTIS_HOME, else the folder of this program);\n"
    "                       it must hold Config/, as the platform's does\n"
    "  --make-home          makes the program folder and its Config/ when they do not exist\n";

int Usage(const char* why) { return ToolUsage("platform-data", kUsage, why); }

// The reason of the store's last failure on this thread, as " (reason)"; empty when it gave none.
std::string Why()
{
    const std::string& text = store::LastFailure().text;
    return text.empty() ? std::string() : " (" + text + ")";
}

// 0 when the program folder can be written, as the platform's start checks it; else 2 after naming the
// folder, where it could not be written and the system's reason.
int Writable(const std::string& folder)
{
    const std::string where = plat::ProgramFolderUnwritable();
    if (where.empty()) return 0;
    std::fprintf(stderr, "platform-data: the program folder %s cannot be written (%s): give a folder of your own "
                         "with --home (or ORVANTIS_HOME)\n",
                 plat::PrintablePath(folder).c_str(), plat::PrintablePath(where).c_str());
    return 2;
}

// 0 when this user may read the program folder's data folder, or when none is made yet (counts then
// counts nothing); else 2 after naming the folder, the one that refused this user and the system's reason
// (another user's folder, whose Data/ is hers alone): no count is said of what could not be read.
int Readable(const std::string& folder)
{
    for (const char* inner : {"/Data", "/Data/data"}) {
        const std::string path = folder + inner;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        if (errno == ENOENT) return 0;  // not made yet
        std::fprintf(stderr, "platform-data: the program folder %s cannot be read (%s: %s): give a folder of your own "
                             "with --home (or ORVANTIS_HOME)\n",
                     plat::PrintablePath(folder).c_str(), plat::PrintablePath(path).c_str(), std::strerror(errno));
        return 2;
    }
    return 0;
}

// The program folder as the platform uses it: one with Config/, and one it can write for a command that
// writes, or whose data it can read for counts. Made (0700, as the platform makes its data folders) when
// asked to; otherwise a folder without Config/ is refused, so that a mistyped one never receives a Data/
// of its own. One the system will not let this user look into is refused with the system's reason.
int CheckProgramFolder(bool make, bool writes)
{
    const std::string folder = plat::ProgramFolder();
    const std::string shown = plat::PrintablePath(folder);
    if (const std::string why = plat::ProgramFolderProblem(); !why.empty()) {
        std::fprintf(stderr, "platform-data: the program folder %s cannot be used: %s\n", shown.c_str(), why.c_str());
        return 2;
    }
    std::error_code ec;
    const bool config = std::filesystem::is_directory(folder + "/Config", ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        // Another user's folder: the system's reason, never "missing".
        std::fprintf(stderr, "platform-data: the program folder %s cannot be read (%s: %s): give a folder of your own "
                             "with --home (or ORVANTIS_HOME)\n",
                     shown.c_str(), shown.c_str(), ec.message().c_str());
        return 2;
    }
    if (config) return writes ? Writable(folder) : Readable(folder);
    if (!make) {
        const bool missing = !std::filesystem::exists(folder, ec);
        std::fprintf(stderr,
                     "platform-data: %s %s: give the platform's folder, or add --make-home to make one there\n",
                     shown.c_str(), missing ? "does not exist" : "is not a program folder (it has no Config/)");
        return 2;
    }
    if (!plat::MakePrivateDirs(folder + "/Config")) {
        const int error = errno;
        std::fprintf(stderr, "platform-data: the program folder %s could not be made (%s)\n", shown.c_str(),
                     std::strerror(error));
        return error == EACCES || error == EPERM || error == EROFS ? 2 : 1;  // a folder she may not write
    }
    std::printf("program folder %s made\n", shown.c_str());
    return writes ? Writable(folder) : Readable(folder);
}

// An empty database among data that an open made anew, said as the platform's start says it.
void SayMadeAnew(const std::string& path)
{
    std::fprintf(stderr, "platform-data: %s\n", store::EmptiedText(path).c_str());
}

// The exit status of a database that could not be opened: 2 for one this user may not write (another
// user's, a read-only one), as a program folder she may not write is refused; 1 otherwise.
int FailureStatus(store::FileProblem problem) { return problem == store::FileProblem::ReadOnly ? 2 : 1; }

// Opens the platform database as the platform's start opens it: 0, or the exit status after naming
// the file that failed and why.
int OpenStore(CDataBaseOperation& db)
{
    const int rc = db.OpenDataBase();
    for (const std::string& path : db.MadeAnew()) SayMadeAnew(path);
    if (rc == 1) return 0;
    const CDataBaseOperation::OpenFailure failure = db.LastOpenFailure();
    std::fprintf(stderr, "platform-data: the platform database file %s could not be opened: %s%s\n",
                 plat::PrintablePath(failure.path).c_str(), store::FileProblemText(failure.problem, failure.detail).c_str(),
                 store::TakesRestoring(failure.problem)
                     ? ("; " + store::DamagedAdvice(store::Database::Platform)).c_str()
                 : store::WantsRoom(failure.problem)
                     ? ("; the file is whole: " + store::RoomAdvice(failure.problem, plat::FolderOf(failure.path))).c_str()
                     : "");
    return FailureStatus(failure.problem);
}

std::string AttendancePath() { return CDataBaseOperation::DataFolder() + "/vxattendance.db"; }

// Opens the attendance database as the platform's start opens it (made when missing), reads its
// departments and users and installs the program's attendance mirror: 0, or the exit status after
// saying why not, as the platform's start says it.
int OpenAttendance()
{
    const std::string path = AttendancePath();
    // A refusal is said here, and leaves the system log as it was, and the folder.
    const store::OpenLeftovers leftovers(plat::FolderOf(path));
    if (const int rc = CVXAttendanceDB::GetInstance()->Open(path.c_str(), CVXAttendanceDB::Refusal::Unlogged); rc != 0) {
        const store::FileProblem problem = CVXAttendanceDB::ProblemOf(path, rc);
        leftovers.Remove(path, problem);
        std::fprintf(stderr, "platform-data: the attendance database %s could not be opened: %s\n",
                     plat::PrintablePath(path).c_str(),
                     store::AttendanceUnusableText(problem, CVXAttendanceDB::GetLastErrorText(), path).c_str());
        return FailureStatus(problem);
    }
    if (CVXAttendanceDB::GetInstance()->MadeAnew()) SayMadeAnew(path);
    CAttDepartmentMng::GetInstance()->Load();
    app::InstallAttendanceMirror();
    return 0;
}

// Both databases open for a command that writes, closed again at its end, and the language the platform is
// set to chosen for the rows it writes in the system log. A command refused because
// either cannot be opened leaves every file as it was: the attendance database is opened first, as
// the platform database's open writes to its files, and one this open made is taken away again when
// the platform database is refused.
class Databases {
public:
    // 0, or the exit status after saying which one failed.
    int Open()
    {
        struct stat st {};
        const std::string attendance = AttendancePath();
        const bool existed = ::lstat(attendance.c_str(), &st) == 0;
        if (const int rc = OpenAttendance(); rc != 0) return rc;
        attendance_ = true;
        if (const int rc = OpenStore(*Store()); rc != 0) {
            if (!existed && CVXAttendanceDB::GetInstance()->SchemaWritten()) {
                CVXAttendanceDB::GetInstance()->Close();
                attendance_ = false;
                for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((attendance + suffix).c_str());
            }
            return rc;
        }
        store_ = true;
        // The system log's rows in the operator's language, as the platform's own pages write them.
        _stSysParam param{};
        Store()->ChooseStoredLanguage(param);
        return 0;
    }
    ~Databases()
    {
        if (attendance_) CVXAttendanceDB::GetInstance()->Close();
        if (store_) Store()->CloseDataBase();
    }
    static CDataBaseOperation* Store() { return CDataBaseOperation::GetInstance(); }

private:
    bool store_ = false, attendance_ = false;
};

// The department page's add (personnel::AddDepartment), said for each of its outcomes.
int AddDepartment(const std::string& name)
{
    if (name.empty() || ToAnsi(name).size() > 63) return Usage("a department name has 1 to 63 bytes");
    Databases dbs;
    if (const int rc = dbs.Open(); rc != 0) return rc;
    store::ClearLastFailure();
    const personnel::DepartmentAddResult r = personnel::AddDepartment(ToAnsi(name).c_str());
    switch (r.outcome) {
    case personnel::DepartmentAdd::Added: std::printf("department %s added\n", name.c_str()); return 0;
    case personnel::DepartmentAdd::Exists:
        std::fprintf(stderr, "platform-data: the department %s exists already\n", name.c_str());
        break;
    case personnel::DepartmentAdd::NotStored:
        std::fprintf(stderr, "platform-data: the platform database refused the department %s%s; nothing was added\n",
                     name.c_str(), Why().c_str());
        break;
    case personnel::DepartmentAdd::AttendanceRefused:
        std::fprintf(stderr, "platform-data: the attendance database refused the department %s (%s); nothing was added\n",
                     name.c_str(), r.why.c_str());
        break;
    case personnel::DepartmentAdd::TakeBackFailed:
        std::fprintf(stderr,
                     "platform-data: the attendance database refused the department %s (%s), and the platform "
                     "database could not take it back: it exists there only, as number %u\n",
                     name.c_str(), r.why.c_str(), r.id);
        break;
    }
    return 1;
}

// A staff member saved as the person editor saves one given a name, a picture and the first
// department (the fields it fills, the person save with its attendance user), without terminals:
// the simulator's enroll registers the person at a terminal.
int AddPerson(const std::string& idText, const std::string& name, const std::string& picturePath)
{
    // Read as a workbook's Customize ID cell is.
    uint32_t id = 0;
    if (personnel::ReadNumberCell(idText, id) != personnel::NumberCell::Number || id == 0)
        return Usage("a customize id is a number from 1 to 4294967295");
    if (name.empty() || ToAnsi(name).size() > 31) return Usage("a person's name has 1 to 31 bytes");
    personnel::PersonSaveTask task;
    personnel::PictureFault fault = personnel::PictureFault::None;
    // Not there is said as such (1), and so is a folder in its place (1); a picture the system will not let this
    // user read, with its reason (2).
    if (const int fd = ::open(picturePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        struct stat st {};
        const char* notAFile = ::fstat(fd, &st) == 0 ? plat::NotAFileText(st.st_mode) : nullptr;
        ::close(fd);
        if (notAFile) {
            std::fprintf(stderr, "platform-data: the picture %s: %s\n", picturePath.c_str(), notAFile);
            return 1;
        }
    } else {
        const bool missing = errno == ENOENT;
        std::fprintf(stderr, "platform-data: the picture %s: %s\n", picturePath.c_str(),
                     missing ? "no such file" : std::strerror(errno));
        return missing ? 1 : 2;
    }
    if (personnel::ReadPictureFile(picturePath, plat::Links::Followed, task.picture, &fault) != personnel::PictureRead::Ok) {
        std::fprintf(stderr, "platform-data: the picture %s is not taken: %s\n", picturePath.c_str(),
                     personnel::PictureFaultText(fault));
        return 1;
    }
    Databases dbs;
    if (const int rc = dbs.Open(); rc != 0) return rc;
    CDataBaseOperation* db = Databases::Store();
    std::vector<_stGroupItem> groups;
    if (db->QueryGroupItems(groups) != 1 || groups.empty()) {
        std::fprintf(stderr, "platform-data: add a department first\n");
        return 1;
    }
    if (db->IsCustomizeIDExist(id) == 1) {
        std::fprintf(stderr, "platform-data: the person %u exists already\n", id);
        return 1;
    }
    // An id the attendance database still holds (the person file made anew since) would hand another
    // person's user and punches to the new one: the platform gives a new identity an id above them.
    bool user = false, punched = false;
    if (CVXAttendanceDB::GetInstance()->IsUserNumberHeld(std::to_string(id), user, punched) != SQLITE_OK) {
        std::fprintf(stderr, "platform-data: the attendance database's user numbers cannot be read: %s\n",
                     CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    if (user || punched) {
        std::fprintf(stderr, "platform-data: the attendance database holds the id %u %s: give another id\n", id,
                     user ? "as a user" : "in punches");
        return 1;
    }
    // The editor's record of a new staff member whose form was left as it opened but for the name,
    // the photo and the department: the nationality list shows its first entry, the date boxes
    // (birthday and onboarding) show today. The save takes the platform's code page, as the editor
    // hands it over.
    task.person.dwCustomizeID = id;
    task.person.dwNation = 1;
    task.person.dwPicSize = int32_t(task.picture.size());
    task.person.bUserValidList = personnel::VALID_PERMANENT;
    CopyToField(task.person.szName, sizeof task.person.szName, ToAnsi(name));
    personnel::SetDepartment(task.person, task.extra,
                             ToAnsi(FieldText(groups.front().szGroupInfo, sizeof groups.front().szGroupInfo)));
    const store::LocalTime today = store::Now();
    task.person.stBirthday = task.extra.stBoardingDay = _stDate{uint16_t(today.year), uint8_t(today.month), uint8_t(today.day)};
    personnel::PersonSaver saver(personnel::SaveKind::Staff);
    store::ClearLastFailure();
    if (saver.SavePerson(task) != 1) {
        std::fprintf(stderr, "platform-data: the person %u could not be stored%s\n", id, Why().c_str());
        return 1;
    }
    // The save keeps a person whose attendance user failed (the log says why); this command fails.
    user = false;
    if (CVXAttendanceDB::GetInstance()->IsUserNumberHeld(std::to_string(id), user, punched) != SQLITE_OK || !user) {
        std::fprintf(stderr,
                     "platform-data: warning: the person %u %s was added, but the attendance database did not take "
                     "her as a user\n",
                     id, name.c_str());
        return 1;
    }
    std::printf("person %u %s added\n", id, name.c_str());
    return 0;
}

// A database that could not be read for want of room, in the words of the platform's start: whole, and what
// to do that keeps it.
std::string RoomText(store::FileProblem problem, const std::string& file)
{
    return store::FileProblemText(problem, {}) + "; the file is whole: " + store::RoomAdvice(problem, plat::FolderOf(file));
}

// Live rows of a table in its file (0 when the file does not exist yet), read as the platform would read it
// and for reading only, so that a data folder this user may only read is counted too: 0, or the exit status
// with why the file could not be read: 2 when the system refuses this user (with its reason), 1 when the file
// is no database it can read (`problem` says why, where it is known). A symbolic link is followed only where
// the platform follows one (`links`).
int Count(const std::string& file, const char* sql, plat::Links links, long long& rows, std::string& why,
          store::FileProblem& problem)
{
    rows = 0;
    struct stat st {};
    if (links == plat::Links::Refused && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        why = plat::NotAFileText(st.st_mode);
        return 1;
    }
    // Not there is not made yet; anything else the system says is its reason.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        why = std::strerror(errno);
        return 2;
    }
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (const char* notAFile = stated ? plat::NotAFileText(st.st_mode) : nullptr) {
        why = notAFile;
        return 1;
    }
    if (stated && st.st_size == 0) {
        why = "it is empty (0 bytes)";
        return 1;
    }
    store::QuietFailures quiet;  // the failure is said below, once
    store::Db db;
    if (db.OpenForReading(file) != 0) {
        problem = store::DiagnoseOpen(file, db.LastErrorCode());
        why = store::WantsRoom(problem) ? RoomText(problem, file) : db.LastError();
        return 1;
    }
    store::Stmt s = db.PrepareOnce(sql);
    if (s.Next()) {
        rows = s.Int64(0);
        return 0;
    }
    // A write-ahead log is read through a file SQLite makes beside it.
    const int code = store::LastFailure().code & 0xFF;
    const std::string folder = plat::FolderOf(file);
    if (code == SQLITE_CANTOPEN || code == SQLITE_READONLY) {
        if (const std::string unwritable = plat::FolderUnwritable(folder); !unwritable.empty()) {
            why = "its folder " + plat::PrintablePath(folder) + " cannot be written (" + unwritable +
                  "), and its write-ahead log is read through a file made there";
            return 2;
        }
    }
    problem = store::DiagnoseOpen(file, store::LastFailure().code);
    why = store::WantsRoom(problem) ? RoomText(problem, file) : store::LastFailure().text;
    return 1;
}

// Prints each count that could be read; one that could not names its database, and the command
// ends with 1, or 2 when the system refused this user a file.
int Counts()
{
    const std::string folder = CDataBaseOperation::DataFolder() + "/";
    struct Line {
        const char* label;
        std::string file;
        const char* sql;
        const char* database;
        plat::Links links;
    };
    auto table = [&](const char* label, CDataBaseOperation::Table t, const char* sql) {
        return Line{label, folder + CDataBaseOperation::FileName(t), sql, "platform database file", plat::Links::Followed};
    };
    const Line lines[] = {
        table("terminals", CDataBaseOperation::TB_DEVICEINFO, "SELECT COUNT(*) FROM DeviceInfoTable WHERE dwbDelete = 0"),
        table("departments", CDataBaseOperation::TB_GROUPITEM, "SELECT COUNT(*) FROM GroupItemTable WHERE dwbDelete = 0"),
        table("persons", CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0"),
        table("pass records", CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable WHERE dwbDelete = 0"),
        table("snapshots", CDataBaseOperation::TB_SNAPITEM, "SELECT COUNT(*) FROM SnapItemTable WHERE dwbDelete = 0"),
        // The platform's start refuses a link in the attendance database's place (CVXAttendanceDB::Open).
        {"punches", folder + "vxattendance.db", "SELECT COUNT(*) FROM tb_acc_monitor_log", "attendance database",
         plat::Links::Refused},
    };
    int rc = 0;
    // A read refused for want of room leaves nothing of the files SQLite made beside the database for it.
    const store::OpenLeftovers leftovers(plat::FolderOf(lines[0].file));
    for (const Line& line : lines) {
        long long rows = 0;
        std::string why;
        store::FileProblem problem = store::FileProblem::None;
        const int failed = Count(line.file, line.sql, line.links, rows, why, problem);
        leftovers.Remove(line.file, problem);
        if (failed == 0) {
            std::printf("%s %lld\n", line.label, rows);
            continue;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "platform-data: the %s %s could not be read: %s\n", line.database,
                     plat::PrintablePath(line.file).c_str(), why.c_str());
        rc = std::max(rc, failed);
    }
    return rc;
}

// What is wrong with a command and its arguments, naming the argument missing or the first one too
// many; empty when nothing is.
std::string CommandProblem(const std::string& command, int given, char** arguments)
{
    static const std::vector<std::string> kNone, kDepartment{"NAME"}, kPerson{"ID", "NAME", "PICTURE"};
    const std::vector<std::string>* wanted = command == "add-department" ? &kDepartment
                                             : command == "add-person"   ? &kPerson
                                             : command == "counts"       ? &kNone
                                                                         : nullptr;
    if (!wanted) return "unknown command " + command;
    const int n = int(wanted->size());
    if (given < n) {
        std::string missing;
        for (int k = given; k < n; ++k) missing += (k > given ? " " : "") + (*wanted)[size_t(k)];
        return command + " is missing " + missing;
    }
    if (given > n) {
        std::string takes = n == 0 ? "no argument" : "only";
        for (const std::string& w : *wanted) takes += " " + w;
        return command + " takes " + takes + "; " + arguments[n] + " is one too many";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("platform-data");
    // Every outcome is said below in this tool's own words, with its reason: the diagnostic lines of
    // the platform's code would say it again.
    plat::SetLogQuiet(true);
    int i = 1;
    bool makeHome = false;
    for (; i < argc && std::strncmp(argv[i], "-", 1) == 0; ++i) {
        if (AsksForHelp(argv[i])) return Usage(nullptr);
        if (std::strcmp(argv[i], "--make-home") == 0) {
            makeHome = true;
        } else if (std::strcmp(argv[i], "--home") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("--home needs a folder");
            plat::SetProgramFolder(argv[++i]);
        } else {
            return Usage(("unknown option " + std::string(argv[i])).c_str());
        }
    }
    if (i >= argc) return Usage("a command is needed");
    const std::string command = argv[i];
    if (const std::string why = CommandProblem(command, argc - i - 1, argv + i + 1); !why.empty())
        return Usage(why.c_str());
    if (const int rc = CheckProgramFolder(makeHome, command != "counts"); rc != 0) return rc;
    if (command == "add-department") return AddDepartment(argv[i + 1]);
    if (command == "add-person") return AddPerson(argv[i + 1], argv[i + 2], argv[i + 3]);
    return Counts();
}
