// The median of a benchmark's samples (0 for none): the middle one, so that
// a noisy machine's outliers count for nothing.
#pragma once

#include <algorithm>
#include <vector>

namespace quillmor::bench {

inline double median(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace quillmor::bench
