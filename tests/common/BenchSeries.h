#pragma once
// Benchmarks: the times of one measurement over several runs, in milliseconds.
#include <algorithm>
#include <vector>

struct BenchSeries {
    std::vector<double> ms;
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
    double Median() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};
