#pragma once

// The middle value of a benchmark's timings (the upper middle one of an even count): one slow run
// on a busy machine does not move it.

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
