#include "platform/win/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

// The names of a path's components between its slashes; empty ones ("a//b", before a leading or after
// a trailing slash, or all of "") left out, or kept when `keepEmpty` says, for a caller to refuse.
std::vector<std::string> Components(const std::string& path, bool keepEmpty = false)
{
    std::vector<std::string> names;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (keepEmpty || end > at) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// Opens names[0 .. count) as folders, each from the one before it without following a link, starting
// at `dir` (closed here in any case). The last folder opened (O_PATH), or -1 with errno when a
// component is a link (ELOOP or ENOTDIR), missing, or "." or "..".
int OpenFoldersWithoutLinks(int dir, const std::vector<std::string>& names, size_t count)
{
    for (size_t i = 0; dir >= 0 && i < count; ++i) {
        const int next = names[i] == "." || names[i] == ".."
                             ? (errno = EINVAL, -1)
                             : ::openat(dir, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        errno = error;
        dir = next;
    }
    return dir;
}

// Opens a path on which no component is a symbolic link: every folder is opened from the one before
// it without following a link, then the file (flags plus O_NOFOLLOW). -1 with errno when a component
// is a link (ELOOP or ENOTDIR), missing, or "." or "..".
int OpenWithoutLinks(const std::string& path, int flags)
{
    const std::vector<std::string> names = Components(path);
    if (names.empty()) return errno = ENOENT, -1;
    const int root = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int dir = OpenFoldersWithoutLinks(root, names, names.size() - 1);
    if (dir < 0) return -1;
    const std::string& file = names.back();
    const int fd = file == "." || file == ".." ? (errno = EINVAL, -1) : ::openat(dir, file.c_str(), flags | O_NOFOLLOW);
    const int error = errno;
    ::close(dir);
    errno = error;
    return fd;
}

// The flags a file from outside is opened with: never waiting on a FIFO or a device.
constexpr int kOutsideFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor opened with kOutsideFlags kept when it is a regular file of at most maxBytes, made
// blocking again; else closed, and -1 with `result` saying why.
int KeepOpened(int fd, uint64_t maxBytes, uint64_t& size, OutsideFile& result)
{
    struct stat st {};
    result = ::fstat(fd, &st) != 0     ? OutsideFile::Failed
             : !S_ISREG(st.st_mode)    ? OutsideFile::NotRegular
             : uint64_t(st.st_size) > maxBytes ? OutsideFile::TooLarge
                                               : OutsideFile::Ok;
    if (result != OutsideFile::Ok || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (result == OutsideFile::Ok) result = OutsideFile::Failed;
        ::close(fd);
        return -1;
    }
    size = uint64_t(st.st_size);
    return fd;
}

// The whole of a file KeepOpened kept (`size` bytes), which is closed here.
OutsideFile ReadOpened(int fd, uint64_t size, std::string& out, const SizeCap& capOf)
{
    OutsideFile result = OutsideFile::Ok;
    if (capOf) {
        char head[16];
        const ssize_t n = ::pread(fd, head, sizeof head, 0);
        if (n < 0 || size > capOf(std::string_view(head, size_t(n)))) {
            ::close(fd);
            return n < 0 ? OutsideFile::Failed : OutsideFile::TooLarge;
        }
    }
    out.resize(size_t(size));
    size_t have = 0;
    while (have < out.size()) {
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = OutsideFile::Failed;
        if (n <= 0) break;  // a file cut meanwhile ends here
        have += size_t(n);
    }
    ::close(fd);
    out.resize(result == OutsideFile::Ok ? have : 0);
    return result;
}

}  // namespace

int OpenOutsideFile(const std::string& path, uint64_t maxBytes, uint64_t& size, OutsideFile& result, Links links)
{
    size = 0;
    const bool follow = links == Links::Followed;
    struct stat seen {};
    if ((follow ? ::stat(path.c_str(), &seen) : ::lstat(path.c_str(), &seen)) != 0) {
        result = OutsideFile::Missing;
        return -1;
    }
    if (!S_ISREG(seen.st_mode)) {  // a device is not even opened
        result = OutsideFile::NotRegular;
        return -1;
    }
    // Still without waiting and checked again: the path may have changed since.
    const int fd = links == Links::Resolved ? OpenWithoutLinks(path, kOutsideFlags)
                                            : ::open(path.c_str(), kOutsideFlags | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        result = errno == ELOOP || errno == ENXIO ? OutsideFile::NotRegular : OutsideFile::Missing;
        return -1;
    }
    return KeepOpened(fd, maxBytes, size, result);
}

OutsideFile ReadOutsideFile(const std::string& path, uint64_t maxBytes, std::string& out, Links links, const SizeCap& capOf)
{
    out.clear();
    uint64_t size = 0;
    OutsideFile result;
    const int fd = OpenOutsideFile(path, maxBytes, size, result, links);
    if (fd < 0) return result;
    return ReadOpened(fd, size, out, capOf);
}

OutsideFolder::OutsideFolder(const std::string& folder)
{
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) return;
    real_ = real;
    fd_ = OpenWithoutLinks(real_, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

OutsideFolder::~OutsideFolder()
{
    if (fd_ >= 0) ::close(fd_);
}

OutsideFile OutsideFolder::Read(const std::string& relative, uint64_t maxBytes, std::string& out, const SizeCap& capOf) const
{
    out.clear();
    // Names joined by single slashes, none of them "." or "..".
    const std::vector<std::string> names = Components(relative, true);
    for (const std::string& name : names) {
        if (name.empty()) return OutsideFile::Missing;
        if (name == "." || name == "..") return OutsideFile::NotRegular;
    }
    if (fd_ < 0) return OutsideFile::Missing;
    // The file's folder: the folder held open, or a folder inside it opened from it.
    const int dir = names.size() == 1 ? fd_ : OpenFoldersWithoutLinks(::fcntl(fd_, F_DUPFD_CLOEXEC, 0), names, names.size() - 1);
    if (dir < 0) return errno == ELOOP || errno == ENOTDIR ? OutsideFile::NotRegular : OutsideFile::Missing;
    // Seen to be a regular file before it is opened (a device is not even opened), then opened without
    // waiting or following a link and checked again.
    const char* file = names.back().c_str();
    struct stat seen {};
    int fd = -1;
    OutsideFile result = OutsideFile::Missing;
    if (::fstatat(dir, file, &seen, AT_SYMLINK_NOFOLLOW) == 0) {
        result = OutsideFile::NotRegular;
        if (S_ISREG(seen.st_mode) && (fd = ::openat(dir, file, kOutsideFlags | O_NOFOLLOW)) < 0)
            result = errno == ELOOP || errno == ENXIO ? OutsideFile::NotRegular : OutsideFile::Missing;
    }
    if (dir != fd_) ::close(dir);
    uint64_t size = 0;
    if (fd < 0 || (fd = KeepOpened(fd, maxBytes, size, result)) < 0) return result;
    return ReadOpened(fd, size, out, capOf);
}

const char* OutsideFileText(OutsideFile result)
{
    switch (result) {
    case OutsideFile::Ok: return "read";
    case OutsideFile::Missing: return "no such file, or it cannot be opened";
    case OutsideFile::NotRegular: return "not a regular file";
    case OutsideFile::TooLarge: return "too large";
    case OutsideFile::Failed: return "it cannot be read";
    }
    return "";
}

const char* NotAFileText(unsigned mode)
{
    return S_ISREG(mode)   ? nullptr
           : S_ISDIR(mode) ? "it is a folder, not a file"
           : S_ISLNK(mode) ? "it is a symbolic link, which the program does not follow"
                           : "it is not a regular file";
}

std::string ResolveInside(const std::string& folder, const std::string& path)
{
    char realFolder[PATH_MAX], real[PATH_MAX];
    if (!::realpath(folder.c_str(), realFolder) || !::realpath(path.c_str(), real)) return {};
    std::string inside = realFolder;
    if (inside.back() != '/') inside += '/';
    const std::string resolved = real;
    return resolved.size() > inside.size() && resolved.compare(0, inside.size(), inside) == 0 ? resolved : std::string();
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsPrivateFile(const std::string& path)
{
    struct stat file {}, dir {};
    return ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && (file.st_mode & 077) == 0 &&
           ::stat(FolderOf(path).c_str(), &dir) == 0 && (dir.st_mode & 022) == 0;
}

}  // namespace plat
