#pragma once
// Element-wise functions: absolute value, square, logarithm, exponential, reversal, shift and scale.
// Every operation takes source and destination (the same buffer for the in-place forms) and the
// length, and applies the argument rule of engine/check.h before it writes anything.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// dst[i] = a[i] with its sign bit cleared.
Status Abs(float const* a, float* dst, int32_t length);
Status Abs(double const* a, double* dst, int32_t length);

// dst[i] = a[i] * a[i]
Status Sqr(float const* a, float* dst, int32_t length);

// Natural logarithm: +0 and -0 give -inf (warning kLnZeroArg), a negative number NaN (warning
// kLnNegArg, which wins when both occur), +inf gives +inf, NaN stays NaN. The float forms come in
// three accuracies: 11 correct bits (relative error below 2^-14), 21 (within 2 units in the last
// place) and 24 (within one unit); the double form is within a few units in the last place.
Status LnBits11(float const* a, float* dst, int32_t length);
Status LnBits21(float const* a, float* dst, int32_t length);
Status LnBits24(float const* a, float* dst, int32_t length);
Status Ln(double const* a, double* dst, int32_t length);

// e^a[i] with 11 correct bits (relative error below 2^-13). Overflow gives +inf, underflow a
// subnormal or 0, -inf gives 0, NaN stays NaN; no warnings.
Status ExpBits11(float const* a, float* dst, int32_t length);

// dst[i] = a[length - 1 - i]. dst == a reverses in place.
Status Flip(float const* a, float* dst, int32_t length);
Status Flip(double const* a, double* dst, int32_t length);

// dst[i] = (a[i] - offset) * r with r = 1 / divisor rounded once; both steps rounded. A divisor
// whose magnitude is below the smallest normal number (zero and subnormals) is refused with
// kDivByZeroErr.
Status Normalize(float const* a, float* dst, int32_t length, float offset, float divisor);
Status Normalize(double const* a, double* dst, int32_t length, double offset, double divisor);

}  // namespace velsig::engine
