/*
 * Decides whether a write leaves enough of a file system free. KeepsReserve takes the figures from
 * SpaceOf, which asks statvfs unless a replacement function is set, and holds them against
 * DiskReserve.
 */
#include "platform/win/DiskReserve.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>

namespace plat {

namespace {

std::mutex g_seamLock;
std::function<std::optional<DiskSpace>(const std::string&)>& Seam()
{
    // Never destroyed: a worker may still ask while the program's statics go.
    static auto* seam = new std::function<std::optional<DiskSpace>(const std::string&)>;
    return *seam;
}

}  // namespace

// Dividing before multiplying cannot overflow; the percentage overtakes the floor at about 5 GiB.
uint64_t DiskReserve(uint64_t total) { return std::max(kReserveFloorBytes, total / 100 * kReservePercent); }

std::optional<DiskSpace> SpaceOf(const std::string& folder)
{
    // Copied under the lock and called outside it, so a slow function blocks nobody and may be
    // replaced while it runs.
    std::function<std::optional<DiskSpace>(const std::string&)> seam;
    {
        std::lock_guard lock(g_seamLock);
        seam = Seam();
    }
    if (seam) return seam(folder);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    return DiskSpace{uint64_t(fs.f_blocks) * unit, uint64_t(fs.f_bavail) * unit};
}

bool KeepsReserve(const std::string& folder, uint64_t bytes)
{
    const std::optional<DiskSpace> space = SpaceOf(folder);
    if (!space) return false;
    const uint64_t reserve = DiskReserve(space->total);
    // The first test keeps the unsigned subtraction from wrapping when less than the reserve is
    // free.
    return space->available >= reserve && space->available - reserve >= bytes;
}

void SetDiskSpaceForTests(std::function<std::optional<DiskSpace>(const std::string& folder)> space)
{
    std::lock_guard lock(g_seamLock);
    Seam() = std::move(space);
}

}  // namespace plat
