#pragma once

#include <vector>

namespace test_support {

// `count` cut times `step` seconds apart, the first at `step`.
inline std::vector<double> evenly(int count, double step)
{
    std::vector<double> times;
    for (int i = 1; i <= count; ++i)
        times.push_back(step * i);
    return times;
}

} // namespace test_support
