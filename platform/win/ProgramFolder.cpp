#include "platform/win/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace plat {
namespace {
std::mutex g_mutex;
std::string g_override;

std::string ExecutableFolder()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string path(buf);
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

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
    return ExecutableFolder();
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

bool MakeDirs(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace plat
