#pragma once
// What the walks of bench_site share: the figures' lines, the process's resident memory and its peak,
// and turns of the event loop.
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace site {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
inline long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return 0;
}
inline double Mb(long kb) { return kb / 1024.0; }
// The kernel's peak (VmHWM) starts again from the resident size now.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One "SITE | name | value" line (bench/probes/probe.py reads the number at the value's start).
inline void Figure(const std::string& name, const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    std::printf("SITE | %s | %s\n", name.c_str(), text);
    std::fflush(stdout);
}

// Lets the event loop run for about ms milliseconds.
inline void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace site
