#pragma once
// The figures every benchmark prints: the minimum and the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Stats {
    double min = 0, median = 0;
};

inline Stats Of(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? Stats{} : Stats{runs.front(), runs[runs.size() / 2]};
}

// The times of one measurement over several runs, in milliseconds.
struct Series {
    std::vector<double> ms;
    double Min() const { return Of(ms).min; }
    double Median() const { return Of(ms).median; }
};

// Milliseconds one call of fn takes.
inline double Ms(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A figure of /proc/self/status in KB ("VmRSS:", "VmHWM:").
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

// One figure's verdict, on a line of its own that scripts/bench gathers: what was measured, its value
// against its baseline, the goal and whether the value meets it.
inline void Verdict(const std::string& figure, const std::string& value, const std::string& goal, bool met)
{
    std::printf("VERDICT | %s | %s | goal %s | %s\n", figure.c_str(), value.c_str(), goal.c_str(),
                met ? "met" : "missed");
    std::fflush(stdout);
}

// printf into a string, for a verdict's value.
template <class... Args>
std::string Text(const char* format, Args... args)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

}  // namespace bench
