#include "platform/win/ProgramOutput.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"

extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace plat {
namespace {

std::atomic<const char*> g_program{nullptr};
std::atomic<bool> g_said{false};

// Where the output went and why it failed: " to FILE: the disk is full; free room ..." for a file,
// ": <the system's words>" for anything else (a device, a pipe).
std::string Failure(int error)
{
    struct stat st {};
    char link[PATH_MAX];
    const ssize_t n = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)
                          ? ::readlink("/proc/self/fd/1", link, sizeof link - 1)
                          : -1;
    if (n <= 0) return std::string(": ") + std::strerror(error);
    const std::string file(link, size_t(n));
    const char* full = NoRoomText(error);
    return " to " + PrintablePath(file) + ": " +
           (full ? std::string(full) + "; " + NoRoomAdvice(error, FolderOf(file)) : std::string(std::strerror(error)));
}

// stdout's state, the failure named the first time it is seen; `error` is the errno of the write that
// failed, when the caller knows it.
bool Checked(int error)
{
    if (!std::ferror(stdout)) return true;
    if (!g_said.exchange(true)) {
        const char* program = g_program.load();
        std::fprintf(stderr, "%s: cannot write the output%s\n", program ? program : "program",
                     Failure(error ? error : EIO).c_str());
        std::fflush(stderr);
    }
    return false;
}

void AtExit(int status, void*)
{
    const int end = OutputStatus(status);
    if (end == status) return;
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    ::_exit(end);
}

}  // namespace

void BeginProgram(const char* program)
{
    g_program = program;
    std::signal(SIGXFSZ, SIG_IGN);
    ::on_exit(AtExit, nullptr);
}

bool OutputWritten()
{
    const int error = errno;  // that of the write that just failed, if one did
    const bool written = Checked(error);
    errno = error;
    return written;
}

int OutputStatus(int status)
{
    if (!g_program) return status;  // a program that did not begin so (a test)
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const bool written = Checked(flushed ? 0 : errno);
    return written || status != 0 ? status : 1;
}

}  // namespace plat
