#pragma once
// Reductions and extrema. Every operation checks its pointers and its length first and writes
// nothing (no result either) when it refuses.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// Sum of the elements, accumulated in double and rounded to float once. Element i goes into
// partial sum i mod 32 and the 32 partial sums are added pairwise in a fixed order, so every
// processor variant gives the same bits.
Status Sum(float const* src, int32_t length, float* sum);

// Square root of the sum of squares: squares summed in double (exactly as Sum groups them), the
// root taken in double and rounded to float once.
Status NormL2(float const* src, int32_t length, float* norm);

// Extremes as a scan from element 0 upwards would find them: the candidate is replaced only by an
// element strictly greater (Max) or strictly smaller (Min). Among equal extremes, signed zeros
// included, the first position wins; a NaN never replaces, so a NaN in element 0 is the result.
Status Max(float const* src, int32_t length, float* max);
Status Max(double const* src, int32_t length, double* max);
Status Min(float const* src, int32_t length, float* min);
Status Min(double const* src, int32_t length, double* min);

// The extreme and its position (the first one among equals).
Status MaxIndex(float const* src, int32_t length, float* max, int32_t* index);
Status MinIndex(float const* src, int32_t length, float* min, int32_t* index);

// Both extremes in one pass, as Min and Max give them; writes neither unless both pointers are
// valid.
Status MinMax(float const* src, int32_t length, float* min, float* max);

// dst[i] = a[i] > b[i] ? a[i] : b[i] (MaxEvery) and a[i] < b[i] ? a[i] : b[i] (MinEvery): b[i]
// is kept unless a[i] is strictly greater (smaller), so a NaN in a never replaces and a NaN in b
// stays. The length is unsigned: only 0 is refused. dst may be b.
Status MaxEvery(float const* a, float const* b, float* dst, uint32_t length);
Status MinEvery(float const* a, float const* b, float* dst, uint32_t length);

}  // namespace velsig::engine
