/*
 * Decides which folder the program works from, builds paths below it and tells why that folder, or
 * a module file, cannot be used. ProgramFolder takes the first that is set of the override,
 * ORVANTIS_HOME and the executable's folder; ProgramPath and the folder checks ask it anew on each
 * call, so a changed override holds from the next call on. The override is shared between threads
 * and guarded by g_mutex. Problems come back as text for a message, empty when there is none.
 */
#include "platform/win/ProgramFolder.h"

#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/WholeFile.h"

namespace plat {
namespace {
std::mutex g_mutex;
// Never destroyed: a thread may ask for the program folder while the process exits.
alignas(std::string) unsigned char g_overrideStorage[sizeof(std::string)];
std::string& g_override = *new (g_overrideStorage) std::string;  // in storage of its own: nothing on the heap at load

}  // namespace

std::string ExecutableFolder()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    // readlink writes no terminator; the size given to it keeps one byte free for this one.
    buf[n] = 0;
    std::string path(buf);
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ModuleFileProblem(const std::string& path)
{
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return "missing";
    struct stat st {};
    if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return "owned by another user";
    // Mode 0664 passes when the file's group is the user's effective one and is refused for
    // another group; 0666 is refused for either.
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid())) return "writable by others";
    return {};
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    if (const char* home = std::getenv("ORVANTIS_HOME"); home && *home) {
        std::string s(home);
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    const std::string folder = ExecutableFolder();
    return folder.empty() ? "." : folder;
}

void SetProgramFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = folder;
    while (g_override.size() > 1 && g_override.back() == '/') g_override.pop_back();
}

std::string ProgramPath(const std::string& relative)
{
    return ProgramFolder() + "/" + relative;
}

namespace {
// Length of the valid UTF-8 sequence at p (0 when the bytes there are not one).
size_t Utf8Sequence(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only code points past
    // U+10FFFF, so they start no sequence.
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || n > left) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))) return 0;  // overlong, surrogates
    if (n == 4 && ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))) return 0;
    return n;
}
}  // namespace

std::string ProgramFolderProblem()
{
    const std::string folder = ProgramFolder();
    const auto* p = reinterpret_cast<const unsigned char*>(folder.data());
    for (size_t i = 0; i < folder.size();) {
        const size_t n = Utf8Sequence(p + i, folder.size() - i);
        if (n == 0) return "its name is not valid UTF-8";
        i += n;
    }
    return {};
}

std::string ProgramFolderUnwritable()
{
    const std::string data = ProgramPath("Data/data");
    if (!MakePrivateDirs(data)) return data + ": " + std::strerror(errno);
    for (const std::string& folder : {data, ProgramPath("Config")})
        if (const std::string why = FolderUnwritable(folder); !why.empty()) return folder + ": " + why;
    return {};
}

std::string PrintablePath(const std::string& path)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(path.data());
    for (size_t i = 0; i < path.size();) {
        const size_t n = Utf8Sequence(p + i, path.size() - i);
        if (n == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
            out += hex;
            // Only one byte is skipped, so a valid sequence right after a bad byte is still shown
            // as text.
            ++i;
        } else {
            out.append(path, i, n);
            i += n;
        }
    }
    return out;
}

bool MakeDirs(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories returns false for a folder that was there already, so the answer is taken
    // from the folder itself.
    return std::filesystem::is_directory(folder, ec);
}

bool MakePrivateDirs(const std::string& folder)
{
    if (folder.empty()) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;  // told by the caller's failure
        return S_ISDIR(st.st_mode);
    }
    const size_t slash = folder.find_last_of('/');
    // Parents first: for /a/b/c with only /a there, the calls go down to /a, then make b and c on
    // the way back. The slash > 0 test ends the descent at the root.
    if (slash != std::string::npos && slash > 0 && !MakePrivateDirs(folder.substr(0, slash))) return false;
    // EEXIST is no failure yet: another thread or process may have made the folder since the stat
    // above, or a trailing slash names the one the recursive call just made.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plat
