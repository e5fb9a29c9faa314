// The blob store (see BlobStore.h).
#include "store/BlobStore.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"
#include "store/Redundance.h"

namespace blob {
namespace {

// Serialises appends: choosing the current file and its end, and writing there. Reads take no
// lock (a record is never rewritten once its reference exists), and no open done under it can
// block: blob files are opened non-blocking and without following links.
std::mutex g_blobMutex;
// Per kind: a file was started since the folder was last synced.
std::atomic<bool> g_folderChanged[kDevIDList + 1];
// Per kind: held through a sync of the folder.
std::mutex g_folderSyncMutex[kDevIDList + 1];

// The current file of each kind, found once per folder (the program folder can change) and
// advanced when a file fills; appends never list the folder. The current file stays open between
// appends; one that was deleted or replaced meanwhile (a data clearance) is opened again by its name.
// Under g_blobMutex.
struct Current {
    std::string folder;
    uint32_t number = 0;
    int fd = -1;

    void Close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};
Current g_current[kDevIDList + 1];

constexpr mode_t kFileMode = 0600;

const char* FilePrefix(int kind) { return kind == kDevIDList ? "dev_" : "pic_"; }

bool ValidKind(int kind) { return kind >= kPersonPicture && kind <= kDevIDList; }

// Reads a decimal number that fits a positive int; the whole text must be digits.
bool ParseNumber(const char* first, const char* last, uint32_t& value)
{
    if (first == last || *first < '0' || *first > '9') return false;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && value <= static_cast<uint32_t>(INT_MAX);
}

std::string FilePath(const std::string& folder, int kind, uint32_t number)
{
    return folder + "/" + FilePrefix(kind) + std::to_string(number) + ".data";
}

// Highest N among "<prefix>N.data" in the folder; 1 when there is none.
uint32_t HighestFileNumber(const std::string& folder, int kind)
{
    uint32_t highest = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 1;
    const std::string prefix = FilePrefix(kind);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() + 5 || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - 5) != ".data")
            continue;
        std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        uint32_t n = 0;
        if (ParseNumber(digits.data(), digits.data() + digits.size(), n) && n > highest) highest = n;
    }
    ::closedir(dir);
    return highest == 0 ? 1 : highest;
}

// Opens a blob file that must be a regular file of ours: never through a link, never waiting (a
// FIFO or a device in its place is refused at once). -1 with errno set on failure.
int OpenBlob(const std::string& path, int flags, struct stat& st)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Opens a blob file for appending (created when missing, with its folders) and reports its size.
int OpenForAppend(const std::string& folder, int kind, uint32_t number, off_t& size)
{
    const std::string path = FilePath(folder, kind, number);
    struct stat st {};
    int fd = OpenBlob(path, O_RDWR | O_CREAT, st);
    if (fd < 0 && errno == ENOENT && plat::MakePrivateDirs(folder)) fd = OpenBlob(path, O_RDWR | O_CREAT, st);
    if (fd < 0) return -1;
    size = st.st_size;
    if (size == 0) g_folderChanged[kind] = true;
    return fd;
}

// Writes the length word and then the payload at `at`, in one call when the file takes it whole.
bool WriteRecord(int fd, unsigned char (&word)[4], const char* payload, size_t length, off_t at)
{
    iovec parts[2] = {{word, sizeof word}, {const_cast<char*>(payload), length}};
    iovec* part = parts;
    int count = 2;
    while (count > 0) {
        const ssize_t n = ::pwritev(fd, part, count, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        // Steps over what was written; a part written in part goes on from where it stopped.
        size_t done = static_cast<size_t>(n);
        while (count > 0 && done >= part->iov_len) {
            done -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    return true;
}

}  // namespace

std::string Folder(int kind)
{
    const std::string data = plat::ProgramPath("Data");
    switch (kind) {
    case kPersonPicture: return data + "/Picture/User";
    case kRecordPicture: return data + "/Picture/Record";
    case kSnapPicture: return data + "/Picture/Snap";
    default: return data + "/ModUserDev";
    }
}

bool ParseRef(const char* ref, uint32_t& file, uint32_t& offset)
{
    if (!ref) return false;
    const char* end = static_cast<const char*>(std::memchr(ref, 0, kRefSize));
    if (!end) return false;
    const char* sep = static_cast<const char*>(std::memchr(ref, '_', static_cast<size_t>(end - ref)));
    if (!sep) return false;
    uint32_t n = 0, o = 0;
    if (!ParseNumber(ref, sep, n) || !ParseNumber(sep + 1, end, o) || n == 0) return false;
    file = n;
    offset = o;
    return true;
}

int Append(int kind, const void* payload, size_t length, char* ref)
{
    // Empty records are refused: no caller stores an empty picture or an empty terminal list.
    if (!ValidKind(kind) || !ref || !payload || length == 0 || length > UINT32_MAX - 4) return kFailed;

    unsigned char word[4];
    const uint32_t l = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) word[i] = static_cast<unsigned char>((l >> (8 * i)) & 0xFF);
    const uint64_t size = 4 + uint64_t(length);

    const std::string folder = Folder(kind);
    std::lock_guard<std::mutex> lock(g_blobMutex);
    Current& current = g_current[kind];
    if (current.folder != folder || current.number == 0) {
        current.Close();
        current.folder = folder;
        current.number = HighestFileNumber(folder, kind);
    }
    uint32_t number = current.number;
    off_t offset = 0;
    // The open file's end is where the record goes; a file that is no longer in the folder under its
    // name (nlink 0) is opened again, made anew when missing.
    struct stat st {};
    if (current.fd >= 0 && (::fstat(current.fd, &st) != 0 || st.st_nlink == 0)) current.Close();
    int fd = current.fd;
    if (fd >= 0) offset = st.st_size;
    else fd = OpenForAppend(folder, kind, number, offset);
    // Never split a record: it starts the next file (alone, when it is larger than the limit). A
    // current file that is not a regular file of ours is left behind the same way.
    const bool unusable = fd < 0 && (errno == ELOOP || errno == EINVAL);
    if (unusable || (fd >= 0 && static_cast<uint64_t>(offset) + size > kFileLimit)) {
        if (fd >= 0) ::close(fd);
        current.fd = fd = -1;
        if (unusable)
            plat::Log("blob store: %s is not a regular file; the next one is used", FilePath(folder, kind, number).c_str());
        if (number == static_cast<uint32_t>(INT_MAX)) return kFailed;
        ++number;
        fd = OpenForAppend(folder, kind, number, offset);
    }
    if (fd < 0) return kFailed;
    current.number = number;
    current.fd = fd;
    if (offset > static_cast<off_t>(INT_MAX)) return kFailed;  // only a file grown by hand; its offsets are not referable
    if (!WriteRecord(fd, word, static_cast<const char*>(payload), length, offset)) {
        // A full disk must not leave half a record behind the last good one.
        (void)!::ftruncate(fd, offset);
        current.Close();
        return kFailed;
    }
    std::snprintf(ref, kRefSize, "%u_%lld", number, static_cast<long long>(offset));
    return kDone;
}

int Sync(int kind, uint32_t number)
{
    if (!ValidKind(kind) || number == 0) return kFailed;
    const std::string folder = Folder(kind);
    // Opened by its name, without the appends' lock: a sync never waits for an append, nor an
    // append for a sync.
    struct stat st {};
    const int fd = OpenBlob(FilePath(folder, kind, number), O_RDONLY, st);
    if (fd < 0) return kFailed;
    bool ok = ::fdatasync(fd) == 0;
    ::close(fd);
    // A new file's name lives in its folder, and a new folder's in the one above it. A sync that
    // comes while another thread syncs the folder waits for it: a file is not done before its name.
    std::lock_guard<std::mutex> folderLock(g_folderSyncMutex[kind]);
    if (ok && g_folderChanged[kind].exchange(false)) {
        for (const std::string& dir : {folder, folder.substr(0, folder.find_last_of('/'))}) {
            const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
            if (dfd >= 0) ::close(dfd);
        }
        if (!ok) g_folderChanged[kind] = true;
    }
    return ok ? kDone : kFailed;
}

namespace {
// The record named by ref, its length word checked against the file and the capacity; `room(l)`
// gives the l bytes it is read into (nullptr: failed).
template <class Room>
bool ReadRecord(int kind, const char* ref, size_t capacity, size_t& length, const Room& room)
{
    length = 0;
    uint32_t number = 0, offset = 0;
    if (!ValidKind(kind) || !ParseRef(ref, number, offset)) return false;

    struct stat st {};
    int fd = OpenBlob(FilePath(Folder(kind), kind, number), O_RDONLY, st);
    if (fd < 0) return false;
    unsigned char word[4];
    bool ok = static_cast<uint64_t>(offset) + 4 <= static_cast<uint64_t>(st.st_size) &&
              plat::ReadAllAt(fd, word, 4, offset);
    uint32_t l = 0;
    if (ok) {
        l = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
        ok = static_cast<uint64_t>(offset) + 4 + l <= static_cast<uint64_t>(st.st_size) && l <= capacity;
        char* buffer = ok ? room(l) : nullptr;
        ok = buffer && plat::ReadAllAt(fd, buffer, l, uint64_t(offset) + 4);
    }
    ::close(fd);
    if (!ok) return false;
    length = l;
    return true;
}
}  // namespace

int Read(int kind, const char* ref, char* buffer, size_t capacity, size_t& length)
{
    if (!buffer) {
        length = 0;
        return kFailed;
    }
    return ReadRecord(kind, ref, capacity, length, [buffer](size_t) { return buffer; }) ? kDone : kFailed;
}

int Read(int kind, const char* ref, std::string& out, size_t capacity)
{
    size_t length = 0;
    const bool ok = ReadRecord(kind, ref, capacity, length, [&out](size_t l) {
        out.resize(l);
        return out.data();
    });
    if (!ok) out.clear();
    return ok ? kDone : kFailed;
}

std::string FormatIdList(const std::vector<int>& ids)
{
    std::string text;
    for (int id : ids) {
        if (!text.empty()) text += ',';
        text += std::to_string(id);
    }
    return text;
}

void ParseIdList(const char* text, size_t length, std::vector<int>& ids)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != ',' && *q != ' ') ++q;
        int value = 0;
        if (q > p) {
            auto [stop, ec] = std::from_chars(p, q, value);
            if (ec == std::errc() && stop > p) ids.push_back(value);
        }
        p = q + 1;
    }
}

}  // namespace blob

// ---- CRedundance: the blob operations as the platform calls them -----------------------------------------

int CRedundance::AppendDevIDList(const std::vector<int>& ids, char* ref)
{
    const std::string payload = blob::FormatIdList(ids);
    return blob::Append(blob::kDevIDList, payload.data(), payload.size(), ref);
}

int CRedundance::ReadDevIDList(const char* ref, std::vector<int>& ids)
{
    std::string text(blob::kIdListCapacity, '\0');
    size_t length = 0;
    if (blob::Read(blob::kDevIDList, ref, text.data(), text.size(), length) != blob::kDone) return blob::kFailed;
    blob::ParseIdList(text.data(), length, ids);
    return blob::kDone;
}

int CRedundance::AppendPicture(const char* data, char* ref, int kind, int length)
{
    if (kind < blob::kPersonPicture || kind > blob::kSnapPicture || length <= 0) return blob::kFailed;
    return blob::Append(kind, data, static_cast<size_t>(length), ref);
}

int CRedundance::ReadPicture(const char* ref, int kind, char* buffer, int& length, int capacity)
{
    size_t read = 0;
    int result = blob::kFailed;
    if (kind >= blob::kPersonPicture && kind <= blob::kSnapPicture && capacity > 0)
        result = blob::Read(kind, ref, buffer, static_cast<size_t>(capacity), read);
    length = static_cast<int>(read);
    return result;
}

std::string CRedundance::ReadPicture(const char* ref, int kind)
{
    std::string picture;
    if (kind >= blob::kPersonPicture && kind <= blob::kSnapPicture) blob::Read(kind, ref, picture);
    return picture;
}
