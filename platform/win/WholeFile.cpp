/*
 * Writes files so that a reader finds the old content or the whole new one. WholeFile::Open makes
 * a file without a name in the target's folder, or a hidden named one where the file system has
 * none; the caller writes through its descriptor, and Place syncs it and gives it the target's
 * name. A hidden name is first noted in a record under Data/left-files, when that folder can be
 * written, and RemoveLeftFiles goes through the records that earlier runs left. Failures are told
 * by errno, which the clean-up steps therefore preserve.
 */
#include "platform/win/WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "platform/win/Files.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"

namespace plat {
namespace {

constexpr char kPart[] = ".part-";
constexpr size_t kPartSize = sizeof kPart - 1;
constexpr size_t kPartLetters = 6;

std::atomic<bool> g_refuseUnnamed{false};

// Never destroyed: a worker may make a file while the process exits.
struct Shared {
    // Guards both fields below; it is not recursive, so no function that takes it may be called
    // while it is held.
    std::mutex lock;
    std::set<std::string> records;  // made by this process and not yet removed
    std::function<void(const char*)> step;
};
Shared& TheShared()
{
    static Shared* shared = new Shared;
    return *shared;
}

void Step(const char* step)
{
    // Called from a copy, outside the lock: the function may itself make files or install another
    // step, and both take that lock.
    std::function<void(const char*)> fn;
    {
        std::lock_guard lock(TheShared().lock);
        fn = TheShared().step;
    }
    if (fn) fn(step);
}

std::string RecordFolder() { return ProgramPath("Data/left-files"); }

// Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole text is the name.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Where the file system makes no unnamed files (or a kernel that knows none).
bool UnnamedRefused(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

bool WriteAll(int fd, std::string_view bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        // A short write goes on where it stopped: of 10 bytes with 6 taken, the next call offers 4
        // from offset 6.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool SyncFolder(const std::string& folder)
{
    // Syncing a file does not put its directory entry on disk; the folder needs an fsync of its
    // own.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

// ".<name>.part-XXXXXX" in the folder, or ".part-XXXXXX" where that would be too long.
std::string StagedName(const std::string& folder, const std::string& name)
{
    static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string base = "." + name + kPart;
    // The dot, kPart and the letters add 13 bytes, so with a NAME_MAX of 255 a name of up to 242
    // bytes is kept in the hidden one.
    if (name.empty() || base.size() + kPartLetters > NAME_MAX) base = kPart;
    std::random_device random;
    // The bounds are inclusive and sizeof counts the terminator: 62 letters make 63 bytes, and the
    // last index is 61.
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (size_t i = 0; i < kPartLetters; ++i) base += kLetters[letter(random)];
    return (folder == "/" ? "" : folder) + "/" + base;
}

bool IsStagedName(const std::string& name)
{
    if (name.size() < 1 + kPartSize + kPartLetters || name[0] != '.') return false;
    const size_t letters = name.size() - kPartLetters;
    return name.compare(letters - kPartSize, kPartSize, kPart) == 0 &&
           std::all_of(name.begin() + ptrdiff_t(letters), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// A record naming `staged`, synced with its entry before the name exists; its path, or empty when the
// program folder takes none (it has no Data/, or Data/ cannot be written).
std::string Record(const std::string& staged)
{
    const std::string folder = RecordFolder();
    // Going without a record is no failure of the file being made, so each early return puts the
    // caller's errno back.
    const int error = errno;
    struct stat data {};
    // Data/ is tested first because MakePrivateDirs would create it along with the record folder.
    if (::stat(ProgramPath("Data").c_str(), &data) != 0 || !S_ISDIR(data.st_mode) || !MakePrivateDirs(folder))
        return errno = error, std::string();
    std::string record = folder + "/XXXXXX";
    const int fd = ::mkostemp(record.data(), O_CLOEXEC);
    if (fd < 0) return errno = error, std::string();
    bool ok = WriteAll(fd, staged) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!(ok && SyncFolder(folder))) {
        ::unlink(record.c_str());
        errno = error;
        return {};
    }
    std::lock_guard lock(TheShared().lock);
    TheShared().records.insert(record);
    return record;
}

void Forget(std::string& record)
{
    if (record.empty()) return;
    // Runs on failure paths too, where the caller still has to read the errno of what went wrong.
    // The record is unlinked before it leaves the set, so that RemoveLeftFiles skips it for as
    // long as it exists.
    const int error = errno;
    ::unlink(record.c_str());
    {
        std::lock_guard lock(TheShared().lock);
        TheShared().records.erase(record);
    }
    record.clear();
    errno = error;
}

// Gives a hidden name in the folder, recorded first: make(path) makes it (false with errno; EEXIST tries
// another name). False with errno, staged and record empty, when it cannot.
template <class Make>
bool Stage(const std::string& folder, const std::string& name, std::string& staged, std::string& record, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        staged = StagedName(folder, name);
        // The record comes before the file, so that a run killed between the two leaves a record
        // without a file rather than a file nobody knows of. An empty record does not stop the
        // file from being made.
        record = Record(staged);
        if (make(staged)) return true;
        const int error = errno;
        Forget(record);
        staged.clear();
        errno = error;
        // Only a taken name is worth another try; after 100 of them the caller gets EEXIST.
        if (error != EEXIST) return false;
    }
    return false;
}

// A name for an unnamed file: through /proc, else through the descriptor itself (a right not every
// user has).
bool Link(int fd, const std::string& path)
{
    // The entry under /proc/self/fd is a symbolic link, hence AT_SYMLINK_FOLLOW: without it the
    // link itself would be linked, not the open file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // ENOENT may mean that /proc is not mounted. Other errors are final, above all EEXIST, by
    // which Place learns that the target exists.
    if (errno != ENOENT) return false;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

WholeFile::~WholeFile() { Drop(); }

void WholeFile::Drop()
{
    // Reached from the destructor, from Open and from a failed Place; after a successful Place
    // nothing is left for it to do. The file goes before its record, so that a kill in between
    // leaves no unrecorded file.
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!staged_.empty()) ::unlink(staged_.c_str());
    staged_.clear();
    Forget(record_);
    errno = error;
}

bool IsReadOnlyFile(const std::string& path)
{
    // Looks at the owner's write bit alone, whoever asks, so it also holds for the superuser, whom
    // access() lets write. A symbolic link is never read-only here.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool WholeFile::Open(const std::string& target, mode_t mode, OldFile old)
{
    Drop();
    // The text is compared by address: EISDIR depends on NotAFileText returning the same pointer
    // for a folder each time.
    if (const char* what = UnreplaceableAt(target)) return errno = what == NotAFileText(S_IFDIR) ? EISDIR : EEXIST, false;
    struct stat was {};
    const bool replaces = old == OldFile::Kept && ::lstat(target.c_str(), &was) == 0 && S_ISREG(was.st_mode);
    // A rename needs rights on the folder only and would replace a write-protected file without
    // complaint, so the old file's own permissions are asked here.
    if (replaces && (IsReadOnlyFile(target) || ::access(target.c_str(), W_OK) != 0)) return errno = EACCES, false;
    target_ = target;
    const std::string folder = FolderOf(target);
    if (!g_refuseUnnamed) {
        // Made in the target's own folder because neither a link nor a rename can cross file
        // systems.
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // Only "not supported here" leads to the named file; a refusal such as EACCES would meet
        // that one as well.
        if (fd_ < 0 && !UnnamedRefused(errno)) return false;
    }
    if (fd_ < 0 && !Stage(folder, NameOf(target), staged_, record_, [&](const std::string& path) {
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            return fd_ >= 0;
        }))
        return false;
    // The umask has cut the mode at creation, so the old file's bits are set again: 0664 stays
    // 0664 under a umask of 022. Bits above 0777, such as set-user-id, are not carried over.
    if (replaces) ::fchmod(fd_, was.st_mode & 0777);
    Step("made");
    return true;
}

bool WholeFile::Place()
{
    // Place works once per Open: the descriptor is gone after it, whether it succeeded or not.
    if (fd_ < 0) return errno = EBADF, false;
    const std::string folder = FolderOf(target_);
    // The content must be on disk before the name points to it, or a power cut could leave the
    // target empty or cut short.
    bool ok = ::fsync(fd_) == 0;
    // A link never replaces an existing file: with the target free this one call finishes the job,
    // otherwise it fails with EEXIST and a hidden name is needed for the rename.
    if (ok && staged_.empty() && !Link(fd_, target_)) {
        // A file at the target: linked beside it, then renamed over it.
        ok = errno == EEXIST &&
             Stage(folder, NameOf(target_), staged_, record_, [&](const std::string& path) { return Link(fd_, path); });
        if (ok) Step("staged");
    }
    if (ok && !staged_.empty()) {
        // The rename swaps the target in one step. The hidden name no longer exists afterwards, so
        // it is cleared and Drop does not try to unlink it.
        ok = ::rename(staged_.c_str(), target_.c_str()) == 0;
        if (ok) staged_.clear();
    }
    if (!ok) {
        Drop();
        return false;
    }
    // The name on disk before its record goes.
    SyncFolder(folder);
    Forget(record_);
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode, OldFile old)
{
    WholeFile file;
    // When a step fails, the destructor drops the unfinished file and keeps errno, so the caller
    // can pass it to WriteFailureText.
    return file.Open(path, mode, old) && WriteAll(file.Fd(), bytes) && file.Place();
}

const char* UnreplaceableAt(const std::string& path)
{
    struct stat st {};
    // Nothing there, or a symbolic link, is no obstacle: the rename replaces the link itself, not
    // the file it points to.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return nullptr;
    return NotAFileText(st.st_mode);
}

const char* NoRoomText(int error)
{
    return error == ENOSPC || error == EDQUOT ? "the disk is full" : error == EFBIG ? "the file is too large" : nullptr;
}

std::string NoRoomAdvice(int error, const std::string& folder)
{
    if (!NoRoomText(error)) return {};
    char real[PATH_MAX];
    // The resolved path tells the reader which disk is meant when the folder is relative or
    // reached by a link; when it cannot be resolved, the folder is shown as given.
    const std::string where = PrintablePath(::realpath(folder.c_str(), real) ? std::string(real) : folder);
    return error == EFBIG ? "raise the file-size limit (ulimit -f) of whoever writes in " + where + ", then try again"
                          : "free room on the disk that holds " + where + ", then try again";
}

std::string WriteFailureText(const std::string& path, int error)
{
    // What stands at the path is told first, since the bare EEXIST or EISDIR from Open would
    // explain less. EACCES counts as a read-only file only when its mode says so; otherwise the
    // system's own words are used.
    if (const char* what = UnreplaceableAt(path)) return what;
    if (error == EACCES && IsReadOnlyFile(path))
        return "the file is read-only; make it writable (chmod u+w) or name another file";
    if (const char* full = NoRoomText(error)) return std::string(full) + "; " + NoRoomAdvice(error, FolderOf(path));
    return std::strerror(error);
}

bool WritePrivateFile(const std::string& path, std::string_view bytes)
{
    const std::string folder = FolderOf(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Others may not replace the file; the folder stays open to look into, as the files beside it
    // (Config/'s language files) are for everyone. A folder that is not ours stays as it is.
    if ((st.st_mode & 022) != 0) ::chmod(folder.c_str(), st.st_mode & 07755);
    // The old file's mode is ignored: one that was 0644 comes out as 0600, and a read-only one is
    // replaced.
    return WriteWholeFile(path, bytes, 0600, OldFile::Ignored);
}

namespace {
// Calls io(fd, bytes, n, offset) (pread or pwrite) until all `size` bytes at `offset` went through.
template <class Byte, class Io>
bool AllAt(int fd, Byte* p, size_t size, uint64_t offset, Io io)
{
    while (size > 0) {
        const ssize_t n = io(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // pread returns 0 at the end of the file, so asking for more than the file holds fails
            // with EIO, the buffer filled only in part.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}
}  // namespace

bool ReadAllAt(int fd, void* to, size_t size, uint64_t offset)
{
    return AllAt(fd, static_cast<char*>(to), size, offset, ::pread);
}

bool WriteAllAt(int fd, const void* from, size_t size, uint64_t offset)
{
    return AllAt(fd, static_cast<const char*>(from), size, offset, ::pwrite);
}

int OpenUnnamedFile(const std::string& folder, mode_t mode)
{
    int fd = -1;
    if (!g_refuseUnnamed) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // Returns the descriptor, or -1 for an error that a named file would not get round.
        if (fd >= 0 || !UnnamedRefused(errno)) return fd;
    }
    std::string staged, record;
    if (!Stage(folder, "", staged, record, [&](const std::string& path) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            return fd >= 0;
        }))
        return -1;
    ::unlink(staged.c_str());
    // The name is gone by now and the file lives only through the descriptor, which the caller
    // must close.
    Forget(record);
    return fd;
}

std::string FolderUnwritable(const std::string& folder)
{
    const int fd = OpenUnnamedFile(folder, 0600);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

std::string ReadRecordedPath(const std::string& record, bool* present)
{
    if (present) *present = false;
    // O_NONBLOCK keeps the open from waiting on a FIFO put in the record's place; the fstat below
    // then turns away what is not a regular file.
    const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    // Set once the record opens, even if its content turns out to be unusable and the result is
    // empty.
    if (present) *present = true;
    struct stat st {};
    std::string path;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < PATH_MAX) {
        path.resize(size_t(st.st_size));
        if (::pread(fd, path.data(), path.size(), 0) != ssize_t(path.size())) path.clear();
    }
    ::close(fd);
    // Only an absolute path is taken, and a zero byte inside would make the system calls see a
    // shorter path than the string holds.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
    return path;
}

void RemoveLeftFiles()
{
    const std::string folder = RecordFolder();
    DIR* records = ::opendir(folder.c_str());
    if (!records) return;
    // A stop request is heeded between records; those not reached stay for another run.
    for (dirent* e; (e = ::readdir(records)) && !StopRequested();) {
        if (e->d_name[0] == '.') continue;
        const std::string record = folder + "/" + e->d_name;
        {
            std::lock_guard lock(TheShared().lock);
            // A record of this process belongs to a file still being made, which must not be
            // removed.
            if (TheShared().records.count(record)) continue;
        }
        std::string left = ReadRecordedPath(record);
        // When IsStagedName refuses the name, the file is left alone and only the record goes.
        if (!IsStagedName(NameOf(left))) left.clear();
        struct stat st {};
        if (!left.empty() && ::lstat(left.c_str(), &st) != 0 && errno == ENOENT &&
            ::stat(FolderOf(left).c_str(), &st) != 0 && errno == ENOENT)
            continue;  // its folder is gone (a stick taken out): looked for again at the next start
        // lstat and the owner test limit the removal to a regular file of this user; a link under
        // that name is not removed.
        if (!left.empty() && ::lstat(left.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(left.c_str()) == 0)
            Log("%s, a file that an ended run was making, was removed", PrintablePath(left).c_str());
        ::unlink(record.c_str());
    }
    ::closedir(records);
}

void StartRemovingLeftFiles()
{
    DIR* records = ::opendir(RecordFolder().c_str());
    if (!records) return;
    bool any = false;
    // Looks for one record before starting a worker; the dot test passes over "." and "..".
    for (dirent* e; !any && (e = ::readdir(records));) any = e->d_name[0] != '.';
    ::closedir(records);
    if (any) StartWorker("left files", RemoveLeftFiles);
}

void RefuseUnnamedFilesForTests(bool refuse) { g_refuseUnnamed = refuse; }

void OnWholeFileStepForTests(std::function<void(const char* step)> step)
{
    std::lock_guard lock(TheShared().lock);
    TheShared().step = std::move(step);
}

}  // namespace plat
