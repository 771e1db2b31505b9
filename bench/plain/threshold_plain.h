#pragma once
// Thresholds as a user would write the loop, compiled out of line with -O3 -march=native.

#include <cstddef>

namespace plain {

void ThresholdLT(std::size_t n, float* x, float level);  // x > level ? x : level

}  // namespace plain
