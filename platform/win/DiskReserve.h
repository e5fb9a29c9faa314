#pragma once
// The room a spill or staging file leaves free on its file system for the databases. What the store
// writes while a bulk transfer spills or an export stages its pictures (system log rows, passes,
// snapshots, an operator's save) must still find room: a spill or staging write goes ahead only when
// the reserve stays free after it. The reserve is the larger of 256 MiB and 5 % of the file system
// (a day of passes with their snapshots at a busy site, and the growth of the store's journal). A file
// system whose space cannot be read takes no spill or staging write.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plat {

constexpr uint64_t kReserveFloorBytes = 256ull << 20;
constexpr unsigned kReservePercent = 5;

// The reserve of a file system of total bytes.
uint64_t DiskReserve(uint64_t total);

struct DiskSpace {
    uint64_t total = 0;      // bytes of the file system
    uint64_t available = 0;  // bytes this program may still write there
};
// The space of the file system that holds folder; none when it cannot be read.
std::optional<DiskSpace> SpaceOf(const std::string& folder);
// Whether bytes more can be written on the file system of folder with its reserve still free.
bool KeepsReserve(const std::string& folder, uint64_t bytes);

// Tests: what SpaceOf answers in place of the file system (an empty function: the file system again).
// Any thread may ask while it is set.
void SetDiskSpaceForTests(std::function<std::optional<DiskSpace>(const std::string& folder)> space);

}  // namespace plat
