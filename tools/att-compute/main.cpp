// att-compute --db PATH --from YYYY-MM-DD --to YYYY-MM-DD [--users USERID,...] [--departments ID,...]
// Computes the attendance reports of the persons (by USERID), of the departments (by department
// ID) or of every department, with the rules stored in the database, printing the progress lines in
// English ("2/31 computed <name>USERID YYYY-MM-DD"), then the summary the run stored, one line a
// person.
#include "attendance/db/AttComputeRun.h"
#include "attendance/db/AttDate.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttSql.h"
#include "store/Db.h"
#include "store/OpenLeftovers.h"
#include "store/FileProblem.h"
#include "platform/text/Text.h"
#include "platform/win/Calendar.h"
#include "platform/win/Files.h"
#include "platform/win/ProgramOutput.h"
#include "platform/win/WholeFile.h"
#include "tools/ToolUsage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const char kUsage[] =
    "usage: att-compute --db PATH --from YYYY-MM-DD --to YYYY-MM-DD [--users USERID,...] [--departments ID,...]\n"
    "  --db PATH              the attendance database (the platform's Data/data/vxattendance.db)\n"
    "  --from, --to           the first and the last day computed\n"
    "  --users USERID,...     these persons only\n"
    "  --departments ID,...   the persons of these departments (default: every department)\n"
    "Prints the progress, then the summary of each person computed: days due and present, times late,\n"
    "left early and absent, and hours of leave.\n";

int Usage(const char* why) { return ToolUsage("att-compute", kUsage, why); }

// "--from and --to are missing": the required options not given, named in the usage's order.
std::string Missing(const std::vector<const char*>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return text + (names.size() == 1 ? " is missing" : " are missing");
}

// The database's folder before the tool opened anything there: what a refused open makes beside the file
// is taken away again (store::OpenLeftovers).
const store::OpenLeftovers& Leftovers(const std::string& path = {})
{
    static const store::OpenLeftovers leftovers(plat::FolderOf(path));
    return leftovers;
}

// A database that could not be read or written, in the tool's words: for want of room (the file is whole:
// free room, then try again) or another failure of the system's, never called damage; empty for any other
// failure.
std::string Unreadable(const std::string& path, int sqliteCode, const std::string& detail)
{
    const store::FileProblem problem = store::DiagnoseOpen(path, sqliteCode);
    Leftovers().Remove(path, problem);
    if (!store::WantsRoom(problem) && problem != store::FileProblem::IoError) return {};
    std::string text = path + " could not be read or written: " + store::FileProblemText(problem, detail);
    if (store::WantsRoom(problem)) text += "; the file is whole: " + store::RoomAdvice(problem, plat::FolderOf(path));
    return text;
}

// Why the file at path is no attendance database, or empty when it is one: read, never written, on a
// connection of its own, before the attendance library opens it (which would log its refusal, and
// write its schema into an SQLite file without tables). *unreadable: the system could not read it
// (Unreadable's words), which says nothing of what the file is.
std::string NotAttendance(const std::string& path, std::string* unreadable)
{
    char header[16] = {};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(header, sizeof header) || std::memcmp(header, "SQLite format 3", sizeof header) != 0)
        return "it is not an SQLite database file";
    store::QuietFailures quiet;  // said here, once
    store::Db db;
    if (const int rc = db.OpenExisting(path); rc != SQLITE_OK) {
        *unreadable = Unreadable(path, rc, db.LastError());
        return "it cannot be read: " + db.LastError();
    }
    store::Stmt q = db.PrepareOnce("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    for (const char* table : CVXAttendanceDB::kRequiredTables) {
        q.Reset();
        q.Bind(1, table);
        if (q.Next()) continue;
        if (q.Failed()) *unreadable = Unreadable(path, db.LastErrorCode(), db.LastError());
        return q.Failed() ? "it cannot be read: " + db.LastError() : std::string("it has no table ") + table;
    }
    return {};
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

// UIDs of the keys through the statement (one bound key each); false for a key with none.
bool Lookup(sqlite3* db, const char* sql, const std::vector<std::string>& keys, std::vector<std::string>& uids,
            const char* what)
{
    att::Stmt q(db, sql);
    for (const std::string& key : keys) {
        q.Reset();
        q.Bind(1, key);
        bool found = false;
        while (q.Next()) {
            uids.push_back(q.Text(0));
            found = true;
        }
        if (!found) {
            std::fprintf(stderr, "att-compute: no %s %s\n", what, key.c_str());
            return false;
        }
    }
    return true;
}

// A progress text (ANSI) in English: its opening translated, the person and day kept.
std::string English(const std::string& ansi)
{
    const std::string text = ToUtf8(ansi);
    static const std::pair<std::string, std::string> kWords[] = {
        {kAttComputeReady, "data ready"}, {kAttComputeBegin, "computing "}, {kAttComputeEnd, "computed "}};
    for (const auto& [opening, english] : kWords)
        if (text.rfind(opening, 0) == 0)
            return english + text.substr(opening.size());
    return text;
}

// The summary the run stored (the report page's summary list), one line a person: days due and
// present, times late, left early and absent, and the hours of all kinds of leave taken in the shifts.
// Output that goes nowhere (plat::OutputWritten) sets `stop`, which ends the listing.
int PrintSummary(AttCancel& stop)
{
    std::printf("days due  present  late  early  absent  leave (hours)  person\n");
    return ListReport6([&stop](const _stAttReport6Row& r) {
        const uint64_t leave = uint64_t(uint32_t(r.NIAN_JIA_TIME)) + uint32_t(r.TIAO_XIU_TIME) +
                               uint32_t(r.HUN_JIA_TIME) + uint32_t(r.PEI_CHAN_JIA_TIME) + uint32_t(r.SANG_JIA_TIME) +
                               uint32_t(r.CHU_CHAI_TIME) + uint32_t(r.WAI_CHU_TIME) +
                               uint32_t(r.QI_TA_YOU_XIN_JIA_TIME) + uint32_t(r.SHI_JIA_TIME) +
                               uint32_t(r.BING_JIA_TIME) + uint32_t(r.QI_TA_WU_XIN_JIA_TIME);
        std::printf("%8d  %7d  %4d  %5d  %6d  %13.1f  %s %s\n", r.YINGDAO_CI, r.SHIDAO_CI, r.CHIDAO_CI, r.ZAOTUI_CI,
                    r.QUEQIN_CI, double(leave) / 3600.0, r.USERID.c_str(), ToUtf8(r.NAME).c_str());
        if (!plat::OutputWritten()) stop = true;
    }, &stop);
}

// What the command line asks for.
struct Request {
    std::string path, from, to, users, departments;
    bool haveUsers = false, haveDepartments = false;
    AttTime first = 0, last = 0;
};

// The switches into the request: -1, or the exit status of the usage that refuses them.
int ReadSwitches(int argc, char** argv, Request& r)
{
    const std::pair<const char*, std::string*> switches[] = {
        {"--db", &r.path}, {"--from", &r.from}, {"--to", &r.to}, {"--users", &r.users}, {"--departments", &r.departments}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (AsksForHelp(argv[i])) return Usage(nullptr);
        std::string* value = nullptr;
        for (const auto& [name, field] : switches)
            if (arg == name) value = field;
        if (!value) return Usage(("unknown option " + arg).c_str());
        if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
        *value = argv[++i];
        r.haveUsers |= arg == "--users";
        r.haveDepartments |= arg == "--departments";
    }
    std::vector<const char*> missing;
    for (const auto& [name, field] : {std::pair{"--db", &r.path}, std::pair{"--from", &r.from}, std::pair{"--to", &r.to}})
        if (field->empty()) missing.push_back(name);
    if (!missing.empty()) return Usage(Missing(missing).c_str());
    if (r.haveUsers && r.haveDepartments) return Usage("give --users or --departments, not both");
    return -1;
}

// The values of the switches: -1, or the exit status of the usage that refuses one.
int ReadValues(Request& r)
{
    for (const auto& [name, text, day] : {std::tuple{"--from", &r.from, &r.first}, std::tuple{"--to", &r.to, &r.last}}) {
        // Written as the reports write a day, and a day of the calendar: 2024-2-1 or 2024-02-30 is refused,
        // never read as another day.
        plat::Date date;
        if (plat::ReadIsoDate(*text, date) && date.year >= kAttFirstYear) {
            *day = MakeAttTime(date.year, date.month, date.day);
            continue;
        }
        const bool shaped = text->size() == 10 && (*text)[4] == '-' && (*text)[7] == '-' &&
                            text->find_first_not_of("0123456789-") == std::string::npos;
        return Usage((std::string(name) + " " + *text +
                      (shaped ? ": there is no such day" : ": a date is YYYY-MM-DD, e.g. 2024-05-01"))
                         .c_str());
    }
    // USERIDs and department IDs are whole numbers, given as a list with commas.
    for (const auto& [name, given, list] :
         {std::tuple{"--users", r.haveUsers, &r.users}, std::tuple{"--departments", r.haveDepartments, &r.departments}}) {
        if (!given) continue;
        const std::vector<std::string> items = SplitList(*list);
        if (items.empty()) return Usage((std::string(name) + " needs at least one number").c_str());
        for (const std::string& item : items)
            if (item.find_first_not_of("0123456789") != std::string::npos)
                return Usage((std::string(name) + " " + *list + ": " + item + " is not a whole number").c_str());
    }
    if (r.first > r.last) return Usage(("--from " + r.from + " is after --to " + r.to + ": no day to compute").c_str());
    return -1;
}

// The file at path, before anything opens it: -1 when it may be an attendance database, or the exit status
// after saying why not. A file that is not there is named as such (1), and so is anything else than a file
// in its place (1; a symbolic link too, which the platform does not follow there); one the system will not
// let this user read, or write, or a folder she may not write (the run stores its reports there, and
// SQLite makes its journals beside the file), with the system's reason (2), as the platform-data and the
// platform refuse a folder she may not use.
int CheckFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const bool missing = errno == ENOENT;
        std::fprintf(stderr, "att-compute: %s: %s\n", path.c_str(), missing ? "no such file" : std::strerror(errno));
        return missing ? 1 : 2;
    }
    if (const char* notAFile = plat::NotAFileText(st.st_mode)) {
        std::fprintf(stderr, "att-compute: %s: %s\n", path.c_str(), notAFile);
        return 1;
    }
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
        ::close(fd);
    } else {
        std::fprintf(stderr, "att-compute: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    const std::string folder = plat::FolderOf(path);
    if (const std::string why = plat::FolderUnwritable(folder); !why.empty()) {
        const int error = errno;
        std::fprintf(stderr, "att-compute: %s: its folder %s cannot be written: %s\n", path.c_str(), folder.c_str(),
                     plat::NoRoomText(error) ? (why + "; " + plat::NoRoomAdvice(error, folder)).c_str() : why.c_str());
        return plat::NoRoomText(error) ? 1 : 2;
    }
    // SQLite takes an empty file for a new database, and the open would write the schema into it.
    if (st.st_size == 0) {
        std::fprintf(stderr, "att-compute: %s is empty (0 bytes): not an attendance database\n", path.c_str());
        return 1;
    }
    Leftovers(path);
    std::string unreadable;
    if (const std::string why = NotAttendance(path, &unreadable); !why.empty()) {
        if (!unreadable.empty())
            std::fprintf(stderr, "att-compute: %s\n", unreadable.c_str());
        else
            std::fprintf(stderr, "att-compute: %s is not an attendance database: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    return -1;
}

// The UIDs of the persons asked for (every department's when none are named); false after naming one
// that is not there.
bool PersonsAsked(sqlite3* db, const Request& r, _stAttReportQuery& query)
{
    if (r.haveUsers) {
        query.mode = 1;
        return Lookup(db, "SELECT UID FROM tb_USERINFO WHERE USERID = ?", SplitList(r.users), query.uids,
                      "person with USERID");
    }
    query.mode = 0;
    std::vector<std::string> ids = SplitList(r.departments);
    if (!r.haveDepartments) {
        att::Stmt all(db, "SELECT DEPTID FROM tb_DEPARTMENTS ORDER BY CAST(DEPTID AS INTEGER), DEPTID");
        while (all.Next()) ids.push_back(all.Text(0));
    }
    return Lookup(db, "SELECT UID FROM tb_DEPARTMENTS WHERE DEPTID = ?", ids, query.uids, "department with ID");
}

// A step of the run that failed: said with the database's words (for want of room, as such, with what to
// do), and 1.
int Failed(const Request& r, const char* what, int rc)
{
    const std::string detail = CVXAttendanceDB::GetLastErrorText();
    const std::string unreadable = Unreadable(r.path, rc, detail);
    if (!unreadable.empty())
        std::fprintf(stderr, "att-compute: %s: %s\n", what, unreadable.c_str());
    else
        std::fprintf(stderr, "att-compute: %s (%d): %s\n", what, rc, detail.c_str());
    return 1;
}

// Computes what the request asks for in the opened database and prints the summary: the exit status.
int Compute(CVXAttendanceDB* db, const Request& r)
{
    _stAttReportQuery query;
    query.startDate = r.from;
    query.endDate = r.to;
    if (!PersonsAsked(db->Connection(), r, query)) return 1;
    // Progress that cannot be written (named by plat::OutputWritten) stops the run between two persons.
    AttCancel stop{false};
    const int rc = ComputeReports(
        query,
        [&stop](int total, int done, const std::string& text) {
            std::printf("%d/%d %s\n", done, total, English(text).c_str());
            if (!plat::OutputWritten()) stop = true;
        },
        &stop);
    if (stop) return 1;
    if (rc != 0) return Failed(r, "the computation failed", rc);
    const int listed = PrintSummary(stop);
    if (stop) return 1;
    if (listed != 0) return Failed(r, "the summary could not be read", listed);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("att-compute");
    Request r;
    if (const int status = ReadSwitches(argc, argv, r); status >= 0) return status;
    if (const int status = ReadValues(r); status >= 0) return status;
    if (const int status = CheckFile(r.path); status >= 0) return status;
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (int rc = db->Open(r.path.c_str(), CVXAttendanceDB::Refusal::Unlogged); rc != 0) {
        const std::string unreadable = Unreadable(r.path, rc, CVXAttendanceDB::GetLastErrorText());
        if (!unreadable.empty()) {
            std::fprintf(stderr, "att-compute: %s\n", unreadable.c_str());
            return 1;
        }
        std::fprintf(stderr, "att-compute: cannot open %s (%d): %s\n", r.path.c_str(), rc,
                     CVXAttendanceDB::GetLastErrorText());
        return rc == SQLITE_READONLY ? 2 : 1;  // its folder this user may not write
    }
    const int status = Compute(db, r);
    db->Close();
    return status;
}
