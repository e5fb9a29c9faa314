#pragma once
// The figures every benchmark prints: the minimum and the median of several runs.
#include <algorithm>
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

}  // namespace bench
