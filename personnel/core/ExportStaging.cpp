#include "personnel/core/ExportStaging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"

namespace personnel::staging {

namespace {

constexpr char kStagePrefix[] = ".Picture-export-";
constexpr size_t kStageSuffix = 6;
constexpr off_t kRecordBytes = 1 << 20;  // a record longer than this is none of ours

struct Staging {
    std::mutex lock;
    std::string active;              // the running export's staging folder
    std::set<std::string> removing;  // the staging folders that workers remove now
    std::mutex hookLock;
    std::function<void(const char*)> step;
};
Staging& Stage()
{
    static auto* staging = new Staging;  // never destroyed: a worker may outlive the statics
    return *staging;
}

std::string RecordPath() { return plat::ProgramPath("Data/export-staging"); }

bool IsStagingName(const std::string& name)
{
    const size_t prefix = sizeof kStagePrefix - 1;
    if (name.size() != prefix + kStageSuffix || name.compare(0, prefix, kStagePrefix) != 0) return false;
    return std::all_of(name.begin() + prefix, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// The staging folders the record names (absolute paths of a staging folder's name, apart by a NUL);
// present: whether there is a record.
std::vector<std::string> ReadRecord(bool& present)
{
    present = false;
    const int fd = ::open(RecordPath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    present = true;
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kRecordBytes) {
        bytes.resize(size_t(st.st_size));
        if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
    }
    ::close(fd);
    std::vector<std::string> stages;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = std::min(bytes.find('\0', at), bytes.size());
        const std::string path = bytes.substr(at, end - at);
        at = end + 1;
        if (!path.empty() && path[0] == '/' && path.size() < PATH_MAX &&
            IsStagingName(std::filesystem::path(path).filename().string()))
            stages.push_back(path);
    }
    return stages;
}

// The record made anew, naming these folders (none: no record): written beside it, synced, renamed
// over it, its folder synced. False when it cannot be (the record stays as it was).
bool WriteRecord(const std::vector<std::string>& stages)
{
    const std::string record = RecordPath();
    if (stages.empty()) return ::unlink(record.c_str()) == 0 || errno == ENOENT;
    std::string bytes;
    for (const std::string& stage : stages) bytes += (bytes.empty() ? "" : std::string(1, '\0')) + stage;
    const std::string fresh = record + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(fresh.c_str(), record.c_str()) == 0;
    ok = ok && SyncFolder(std::filesystem::path(record).parent_path().string());
    if (!ok) ::unlink(fresh.c_str());
    return ok;
}

// Under the lock: the record without one folder.
void Forget(const std::string& stage)
{
    bool present = false;
    std::vector<std::string> stages = ReadRecord(present);
    if (!present) return;
    std::erase(stages, stage);
    WriteRecord(stages);
}

// A folder of this user's that is no link.
bool OursToSettle(const std::string& stage)
{
    struct stat st {};
    return ::lstat(stage.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// How the removal of a staging folder ended.
enum class StageEnd {
    Gone,     // the folder is gone
    Stopped,  // the program's stop came between two files: the rest stays for the next try
    Left,     // something could not be removed, or is not ours: it stays (logged)
};

// Removes what is no folder in the folder `dir` (which it closes), one file after the other, looking
// at the program's stop every 256 files; false when the stop came.
bool RemoveFiles(int dir, unsigned& removed, unsigned& kept)
{
    DIR* entries = ::fdopendir(dir);
    if (!entries) {
        ::close(dir);
        ++kept;
        return true;
    }
    // Passes over the folder until one removes nothing (a listing need not show every entry that stays
    // while others go).
    for (unsigned before = ~0u, inPass = 0; before != removed; ::rewinddir(entries)) {
        before = removed;
        inPass = 0;
        for (dirent* e; (e = ::readdir(entries));) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            if (inPass++ % 256 == 0 && plat::StopRequested()) {
                ::closedir(entries);
                return false;
            }
            if (::unlinkat(::dirfd(entries), e->d_name, 0) == 0) ++removed;
        }
    }
    for (::rewinddir(entries); dirent* e = ::readdir(entries);)
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++kept;
    ::closedir(entries);
    return true;
}

// Removes a staging folder that no running export uses and that is settled (Settle): its workbook
// first (a stage holding one and no "new" is one whose new set is in "Picture", which a stop here must
// not leave it looking like), then the files in its "new" and "old" and those in it, then the folders.
// leftover: the folder is one an export of another run left (its removal is logged).
StageEnd RemoveStage(const std::string& stage, bool leftover)
{
    const std::string shown = plat::PrintablePath(stage);
    const int dir = ::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 && errno == ENOENT) return StageEnd::Gone;
    struct stat st {};
    if (dir < 0 || ::fstat(dir, &st) != 0 || st.st_uid != ::geteuid()) {
        plat::Log("export: %s is no staging folder of this user's: it is left as it is", shown.c_str());
        if (dir >= 0) ::close(dir);
        return StageEnd::Left;
    }
    unsigned removed = 0, kept = 0;
    if (::unlinkat(dir, kStagedBook, 0) == 0) ++removed;
    for (const char* set : {kNewSet, kOlderSet}) {
        const int inner = ::openat(dir, set, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        if (::fstat(inner, &st) != 0 || st.st_uid != ::geteuid()) {
            ::close(inner);
            continue;
        }
        unsigned keptInSet = 0;
        if (!RemoveFiles(inner, removed, keptInSet)) {
            ::close(dir);
            return StageEnd::Stopped;
        }
        if (!keptInSet) ::unlinkat(dir, set, AT_REMOVEDIR);
    }
    if (!RemoveFiles(::dup(dir), removed, kept)) {
        ::close(dir);
        return StageEnd::Stopped;
    }
    ::close(dir);
    const char* whose = leftover ? " that an ended export left" : "";
    if (::rmdir(stage.c_str()) == 0) {
        if (leftover) plat::Log("export: the staging folder %s%s was removed with its %u files", shown.c_str(), whose, removed);
        return StageEnd::Gone;
    }
    plat::Log("export: the staging folder %s%s keeps %u entries it cannot remove (%s); %u files were removed", shown.c_str(),
              whose, kept, std::strerror(errno), removed);
    return StageEnd::Left;
}

// Under the lock: the folders the record names, but for those no export of this run uses, settled and
// taken for removal (into `taken`). One that cannot be settled stays as it is (logged) and leaves the
// record, since it may hold the older pictures. What the record is to name now.
std::vector<std::string> TakeLeftovers(Staging& staging, std::vector<std::string>& taken)
{
    bool present = false;
    std::vector<std::string> kept;
    for (const std::string& stage : ReadRecord(present)) {
        if (stage != staging.active && !staging.removing.count(stage)) {
            if (!Settle(stage)) {
                plat::Log("export: the staging folder %s that an ended export left cannot be settled: it is left as it is",
                          plat::PrintablePath(stage).c_str());
                continue;
            }
            taken.push_back(stage);
            staging.removing.insert(stage);
        }
        kept.push_back(stage);
    }
    return kept;
}

// Removes taken folders one after the other, each leaving the record unless the program's stop cut its
// removal short (it stays for the next start or export).
void RemoveTaken(const std::vector<std::string>& stages, bool leftover)
{
    Staging& staging = Stage();
    for (const std::string& stage : stages) {
        StageEnd end = StageEnd::Stopped;
        try {
            end = RemoveStage(stage, leftover);
        } catch (const std::exception& e) {
            plat::Log("export: the staging folder %s: %s", plat::PrintablePath(stage).c_str(), e.what());
        }
        std::lock_guard lock(staging.lock);
        staging.removing.erase(stage);
        if (end != StageEnd::Stopped) Forget(stage);
    }
}

// On a worker of its own, or on this thread when none can be started.
void StartRemoving(const std::vector<std::string>& stages, bool leftover)
{
    if (stages.empty()) return;
    const auto remove = [stages, leftover] {
        if (!leftover) Step("removing");
        RemoveTaken(stages, leftover);
    };
    if (!plat::StartWorker("export removal", remove)) remove();
}

// Under the lock: a new staging folder in base, recorded beside `recorded` before it is made.
std::string MakeLocked(Staging& staging, const std::filesystem::path& base, std::vector<std::string> recorded)
{
    static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = kStagePrefix;
        for (size_t i = 0; i < kStageSuffix; ++i) name += kLetters[letter(random)];
        const std::string stage = (base / name).string();
        recorded.push_back(stage);
        if (!WriteRecord(recorded)) {
            const int err = errno;
            plat::Log("export: the record of its staging folder cannot be written in %s: no picture is written",
                      plat::PrintablePath(RecordPath()).c_str());
            errno = err;
            return {};
        }
        recorded.pop_back();
        if (::mkdir(stage.c_str(), 0700) == 0) {
            if (::mkdir((stage + "/" + kNewSet).c_str(), 0777) == 0) {
                staging.active = stage;
                return stage;
            }
            const int err = errno;
            ::rmdir(stage.c_str());
            errno = err;
            break;
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    WriteRecord(recorded);
    errno = err;
    return {};
}

}  // namespace

std::string Make(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
    if (ec) return {};
    Staging& staging = Stage();
    std::vector<std::string> taken;
    std::string stage;
    {
        std::lock_guard lock(staging.lock);
        stage = MakeLocked(staging, base, TakeLeftovers(staging, taken));
    }
    const int err = errno;
    StartRemoving(taken, true);
    errno = err;
    return stage;
}

bool Settle(const std::string& stage)
{
    // "new" there means "Picture" is the older set or was moved to "old"; no "new" means the new set is
    // in "Picture", with the operator's folders of the older set, which go back first. With the
    // workbook placed, or nothing staged, there is nothing to put back.
    namespace fs = std::filesystem;
    const fs::path root(stage), pictures = root.parent_path() / "Picture", fresh = root / kNewSet, older = root / kOlderSet;
    if (!OursToSettle(stage) || (!Present(fresh) && !Present(root / kStagedBook))) return true;
    if (!Present(fresh)) {
        std::error_code ec;
        if (Present(older))
            for (fs::directory_iterator it(pictures, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_directory() && !it->is_symlink() && !Rename(it->path(), older / it->path().filename())) return false;
        if (ec || !Rename(pictures, fresh)) return false;
    }
    return !Present(older) || Rename(older, pictures);
}

void End(const std::string& stage, bool placed)
{
    const bool settled = placed || Settle(stage);
    Staging& staging = Stage();
    {
        std::lock_guard lock(staging.lock);
        if (staging.active == stage) staging.active.clear();
        if (settled) staging.removing.insert(stage);
    }
    if (settled) StartRemoving({stage}, false);
}

void RemoveLeftovers()
{
    Staging& staging = Stage();
    std::vector<std::string> taken;
    {
        std::lock_guard lock(staging.lock);
        if (!AnyRecorded()) return;
        WriteRecord(TakeLeftovers(staging, taken));
    }
    RemoveTaken(taken, true);
}

bool AnyRecorded()
{
    struct stat st {};
    return ::lstat(RecordPath().c_str(), &st) == 0;
}

size_t Removing()
{
    Staging& staging = Stage();
    std::lock_guard lock(staging.lock);
    return staging.removing.size();
}

bool Present(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    plat::Log("export: %s cannot be renamed %s: %s", plat::PrintablePath(from.string()).c_str(),
              plat::PrintablePath(to.string()).c_str(), std::strerror(errno));
    return false;
}

bool SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok;
}

bool SameFileSystem(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

void Step(const char* step)
{
    Staging& staging = Stage();
    std::function<void(const char*)> hook;
    {
        std::lock_guard lock(staging.hookLock);
        hook = staging.step;
    }
    if (hook) hook(step);
}

void SetStepHook(std::function<void(const char* step)> hook)
{
    Staging& staging = Stage();
    std::lock_guard lock(staging.hookLock);
    staging.step = std::move(hook);
}

}  // namespace personnel::staging
