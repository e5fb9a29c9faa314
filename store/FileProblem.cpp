/*
 * Turns a failed open of a SQLite database into one FileProblem, and that into log text, a
 * language key and advice. DiagnoseOpen does the judging, and the text and key functions then work
 * from its result, so a new problem has to be given its place in each of them. Two steps belong
 * before the open: FoundEmptied looks for a file that lost its bytes, and the OpenLeftovers
 * constructor lists the folder's -wal and -shm files. Remove comes after an open that failed for
 * want of room and deletes what that open left beside the database.
 */
#include "store/FileProblem.h"
#include "store/OpenLeftovers.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/text/Language.h"
#include "platform/win/Files.h"
#include "platform/win/Log.h"
#include "platform/win/WholeFile.h"

namespace store {

namespace {
using plat::FolderOf;

// No bytes, and no write-ahead log that SQLite would rebuild the file from.
bool IsEmptyFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
    // When the log's stat fails there is no log, and st is not read again. A log with bytes may
    // still hold the rows, so the file does not count as empty.
    return ::stat((path + "-wal").c_str(), &st) != 0 || st.st_size == 0;
}

// Another file of the folder holds bytes: it is no new program folder.
bool OthersHoldData(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path self(path);
    // A folder that cannot be opened gives an empty range, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(path), ec)) {
        std::error_code sizeError;
        // On failure file_size returns its largest value, which is above 0, so sizeError has to be
        // tested after it.
        if (entry.path() != self && entry.is_regular_file(sizeError) && entry.file_size(sizeError) > 0 && !sizeError)
            return true;
    }
    return false;
}
// Less room than this in the folder, or a file-size limit this close to the file's size (or its write-ahead
// log's): an I/O error is taken for the want of it. SQLite's -shm alone takes 32 KiB.
constexpr unsigned long long kRoomMargin = 1ull << 20;

bool DiskIsFull(const std::string& folder)
{
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return false;
    // Root may also use the blocks the file system holds in reserve; other users get f_bavail.
    const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    // Both counts are in units of f_frsize: 200 free blocks of 4096 bytes make 819200, less than
    // the margin's 1048576, so the disk counts as full.
    return blocks * fs.f_frsize < kRoomMargin;
}

bool LimitIsReached(const std::string& path)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    // Any of the three files may be the one that hits the limit, so the largest counts: at 5 MiB,
    // a limit of 5.5 MiB is below 6 MiB and counts as reached.
    unsigned long long largest = 0;
    for (const std::string& file : {path, path + "-wal", path + "-journal"}) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && (unsigned long long)st.st_size > largest) largest = (unsigned long long)st.st_size;
    }
    return limit.rlim_cur < largest + kRoomMargin;
}
}  // namespace

FileProblem DiagnoseOpen(const std::string& path, int sqliteCode)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE, 778, gives 10,
    // SQLITE_IOERR.
    const int code = sqliteCode & 0xFF;
    if (code == SQLITE_OK) return FileProblem::None;
    const std::string folder = FolderOf(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Not there, and it could not be made: a missing folder, or one that takes no new file.
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) && ::access(folder.c_str(), W_OK) != 0)
            return FileProblem::ReadOnly;
        return FileProblem::Missing;
    }
    if (!S_ISREG(st.st_mode)) return FileProblem::NotAFile;
    // Tested before the access rights, so a damaged file that is also read-only is reported as
    // damaged.
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return FileProblem::Damaged;
    // SQLite makes its journal or log beside the database, so a writable file in a folder that
    // takes no new files can still fail with SQLITE_CANTOPEN.
    if (code == SQLITE_READONLY || ::access(path.c_str(), W_OK) != 0 ||
        (code == SQLITE_CANTOPEN && ::access(folder.c_str(), W_OK) != 0))
        return FileProblem::ReadOnly;
    // Want of room is looked for behind these three codes alone; a locked database (SQLITE_BUSY),
    // for one, ends here as Other even on a full disk.
    if (code != SQLITE_FULL && code != SQLITE_IOERR && code != SQLITE_CANTOPEN) return FileProblem::Other;
    // The limit comes before the disk, so SQLITE_FULL near the file-size limit is TooLarge and the
    // advice is to raise the limit.
    if (LimitIsReached(path)) return FileProblem::TooLarge;
    if (code == SQLITE_FULL || DiskIsFull(folder)) return FileProblem::DiskFull;
    return code == SQLITE_IOERR ? FileProblem::IoError : FileProblem::Other;
}

const char* FileProblemKey(FileProblem problem, const std::string& detail)
{
    switch (problem) {
    case FileProblem::None: return nullptr;
    case FileProblem::NotAFile: return NotAFileKey(detail);
    case FileProblem::Missing: return LANG_KEY("The file is missing and cannot be made", "Main Interface");
    case FileProblem::Damaged: return LANG_KEY("The file is damaged", "Main Interface");
    case FileProblem::ReadOnly: return LANG_KEY("The file is read-only", "Main Interface");
    case FileProblem::Other: return LANG_KEY("The file cannot be used", "Main Interface");
    case FileProblem::DiskFull: return LANG_KEY("The disk is full", "Main Interface");
    case FileProblem::TooLarge: return LANG_KEY("The file is too large", "Main Interface");
    case FileProblem::IoError: return LANG_KEY("The file cannot be read or written", "Main Interface");
    }
    return nullptr;
}

std::string FileProblemText(FileProblem problem, const std::string& detail)
{
    const char* words = "cannot be used";
    switch (problem) {
    case FileProblem::None: words = "opened"; break;
    case FileProblem::Missing: words = "missing, and it cannot be made"; break;
    case FileProblem::Damaged: words = "damaged"; break;
    case FileProblem::ReadOnly: words = "read-only"; break;
    case FileProblem::Other: break;
    case FileProblem::DiskFull: words = plat::NoRoomText(ENOSPC); break;
    case FileProblem::TooLarge: words = plat::NoRoomText(EFBIG); break;
    case FileProblem::IoError: words = "it could not be read or written"; break;
    case FileProblem::NotAFile: return detail.empty() ? plat::NotAFileText(0) : detail;
    }
    // A detail that already says the same words is not repeated in brackets.
    return detail.empty() || detail == words ? words : std::string(words) + " (" + detail + ")";
}

LangKey NotAFileKey(const std::string& words)
{
    static constexpr LangKey kKeys[] = {
        LANG_KEY("A folder in the file's place", "Main Interface"),
        LANG_KEY("A symbolic link in the file's place", "Main Interface"),
        LANG_KEY("Something else in the file's place", "Main Interface"),
    };
    // Runs parallel to kKeys: the words for kModes[i] are matched to kKeys[i], so both arrays must
    // keep the same order, with the catch-all last.
    static constexpr unsigned kModes[] = {S_IFDIR, S_IFLNK, 0};
    for (size_t i = 0; i < std::size(kKeys); ++i)
        if (words == plat::NotAFileText(kModes[i])) return kKeys[i];
    return kKeys[std::size(kKeys) - 1];
}

bool TakesRestoring(FileProblem problem) { return problem == FileProblem::Damaged || problem == FileProblem::NotAFile; }

bool WantsRoom(FileProblem problem) { return problem == FileProblem::DiskFull || problem == FileProblem::TooLarge; }

std::string RoomAdvice(FileProblem problem, const std::string& folder)
{
    return WantsRoom(problem) ? plat::NoRoomAdvice(problem == FileProblem::TooLarge ? EFBIG : ENOSPC, folder) : std::string();
}

LangKey RoomAdviceKey(FileProblem problem)
{
    return problem == FileProblem::DiskFull   ? LANG_KEY("Free room on the disk", "Main Interface")
           : problem == FileProblem::TooLarge ? LANG_KEY("Raise the file-size limit", "Main Interface")
                                              : LangKey();
}

const char kAttendanceNotMadeAgain[] = "punches, supplements, leave, overtime, holidays, time periods, shifts, staff "
                                      "scheduling, attendance rules and reports";

std::string DamagedAdvice(Database kind)
{
    return kind == Database::Platform
               ? "restore it from a copy, or move it aside: the next start makes it again, empty"
               : std::string("restore it from a copy, or move it aside: the next start makes it again from the "
                             "platform's departments and staff (its ") +
                     kAttendanceNotMadeAgain + " cannot come back)";
}

LangKey DamagedAdviceKey(Database kind)
{
    return kind == Database::Platform ? LANG_KEY("Restore the platform database", "Main Interface")
                                      : LANG_KEY("Restore the attendance database", "Main Interface");
}

std::string AttendanceUnusableText(FileProblem problem, const std::string& detail, const std::string& path)
{
    std::string text = FileProblemText(problem, detail) + "; unavailable: the attendance pages and the punches of passes";
    // IoError matches no branch and so ends without advice. AttendanceAdviceKey makes the same
    // choices for the start-up box; change the two together.
    if (problem == FileProblem::ReadOnly)
        text += "; make it and its folder writable for the user who runs the program, then start it again";
    else if (WantsRoom(problem))
        text += "; the file is whole: " + RoomAdvice(problem, FolderOf(path));
    else if (TakesRestoring(problem) || problem == FileProblem::Other)
        text += "; " + DamagedAdvice(Database::Attendance);
    return text;
}

LangKey AttendanceAdviceKey(FileProblem problem)
{
    if (WantsRoom(problem)) return RoomAdviceKey(problem);
    if (problem == FileProblem::IoError) return LangKey();
    // Damaged, NotAFile and Other share the last key, as they share DamagedAdvice in the text.
    return problem == FileProblem::ReadOnly ? LANG_KEY("Make the attendance database writable", "Main Interface")
                                            : DamagedAdviceKey(Database::Attendance);
}

// Has to run before the database is opened: Remove takes a name missing from this list for one
// made since.
OpenLeftovers::OpenLeftovers(const std::string& folder) : folder_(folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-wal") || name.ends_with("-shm")) there_.push_back(name);
    }
}

void OpenLeftovers::Remove(const std::string& path, FileProblem problem) const
{
    // The list covers folder_ alone, so nothing is known of files elsewhere.
    if (!WantsRoom(problem) || FolderOf(path) != folder_) return;
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // If either file was there before, both stay.
    for (const std::string& own : {name + "-wal", name + "-shm"})
        if (std::find(there_.begin(), there_.end(), own) != there_.end()) return;
    struct stat wal {}, shm {};
    const std::string walPath = path + "-wal", shmPath = path + "-shm";
    // lstat does not follow a link, so a symbolic link under either name fails S_ISREG below and
    // nothing is removed. An -shm cut short at 4096 bytes is under 32768 and goes.
    const bool hasWal = ::lstat(walPath.c_str(), &wal) == 0, hasShm = ::lstat(shmPath.c_str(), &shm) == 0;
    // A log with a byte, or an index of its full size, may be another connection's.
    if ((hasWal && (!S_ISREG(wal.st_mode) || wal.st_size != 0)) || (hasShm && (!S_ISREG(shm.st_mode) || shm.st_size >= 32768)))
        return;
    if (hasShm) ::unlink(shmPath.c_str());
    if (hasWal) ::unlink(walPath.c_str());
}

bool FoundEmptied(const std::string& path)
{
    // The folder is read only once the file itself has proved empty.
    if (!IsEmptyFile(path) || !OthersHoldData(path)) return false;
    plat::Log("database %s", EmptiedText(path).c_str());
    return true;
}

std::string EmptiedText(const std::string& path)
{
    return path + ": the file was empty and is made anew; its rows are gone";
}

}  // namespace store
