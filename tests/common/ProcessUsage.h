#pragma once
// What a call costs the test's process, from /proc/self (Linux): the growth of its peak resident
// memory (the heap's free pages given back and the peak started anew from the resident size just
// before the call, so that memory the call takes shows whether or not it was taken before) and the
// bytes its read calls returned meanwhile.
#include <malloc.h>

#include <fstream>
#include <string>

namespace usage {

// Whether a peak measured here tells the code's own memory: sanitizers keep memory of their own
// (quarantines, shadow memory), so a test checks peaks only without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPeaksTell = false;
#else
inline constexpr bool kPeaksTell = true;
#endif

// A figure of /proc/self/status ("VmRSS:", "VmHWM:") or /proc/self/io ("rchar:").
inline long long ProcFigure(const char* file, const std::string& key)
{
    std::ifstream f(file);
    for (std::string line; std::getline(f, line);)
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
    return -1;
}

// MB by which the call raised the process's peak resident memory.
template <typename Fn>
long long PeakGrowthMb(Fn&& call)
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the resident size
    const long long before = ProcFigure("/proc/self/status", "VmHWM:");
    call();
    return (ProcFigure("/proc/self/status", "VmHWM:") - before) / 1024;
}

// Bytes the process's read calls returned during the call.
template <typename Fn>
long long BytesRead(Fn&& call)
{
    const long long before = ProcFigure("/proc/self/io", "rchar:");
    call();
    return ProcFigure("/proc/self/io", "rchar:") - before;
}

}  // namespace usage
