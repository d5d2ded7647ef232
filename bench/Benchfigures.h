#pragma once
// Figures the window benchmarks print from their samples.
#include <algorithm>
#include <cstddef>
#include <vector>

// The p-quantile (0 to 1) of the samples, the nearest at or below; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()));
    return v[k];
}
