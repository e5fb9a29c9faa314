#pragma once
// Benchmarks: this process's memory as the kernel reports it (/proc/self/status), in KB.
#include <cstdlib>
#include <fstream>
#include <string>

// The value of a line of /proc/self/status ("VmRSS:", "VmHWM:" ...), 0 when there is none.
inline long StatusKb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

// Starts a new peak (VmHWM) from the resident size now.
inline void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
