#pragma once
// Thresholds, clamps and limited reciprocals, in place. Complex buffers are interleaved (re, im)
// pairs and their length counts pairs.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// x[i] stays where x[i] > level, otherwise (NaN included) it becomes level.
Status ThresholdLT(float* x, int32_t length, float level);
Status ThresholdLT(double* x, int32_t length, double level);
// x[i] stays where x[i] < level, otherwise (NaN included) it becomes level.
Status ThresholdGT(float* x, int32_t length, float level);
Status ThresholdGT(double* x, int32_t length, double level);

// Two-sided threshold: x[i] < level_lt becomes value_lt, x[i] > level_gt or NaN becomes value_gt,
// the rest stays. level_lt > level_gt is refused with kThresholdErr.
Status ThresholdLTValGTVal(float* x, int32_t length, float level_lt, float value_lt, float level_gt,
                           float value_gt);

// Limited reciprocal, real: |x| >= level gives 1 / x (a true division), |x| < level gives
// +-1 / level by the sign of x, a zero of either sign giving +1 / level (+inf for level 0, with the
// warning kInvZero). level < 0 is refused with kThreshNegLevelErr. A NaN level clamps nothing: every
// element becomes 1 / x, and a zero NaN.
Status InvertThreshold(float* x, int32_t length, float level);
Status InvertThreshold(double* x, int32_t length, double level);

// Limited reciprocal, complex, with m = re*re + im*im and l2 = level*level (each rounded): the
// element becomes (re * r, -im * r) with r = 1 / (sqrt(m) * level) where l2 > m, else r = 1 / m;
// m = 0 gives (1 / level, 0), or (+inf, 0) with the warning kInvZero when l2 = 0. level < 0 is
// refused with kThreshNegLevelErr.
Status InvertThresholdComplex(float* x, int32_t length, float level);
Status InvertThresholdComplex(double* x, int32_t length, double level);

}  // namespace velsig::engine
