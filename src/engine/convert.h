#pragma once
// Numeric conversion between the sample types: 8-bit unsigned, 16-bit and 32-bit signed
// integers, single and double precision. Source and destination are separate blocks.
//
// Integer to floating: each element is converted (a 32-bit integer to float rounds to nearest,
// ties to even) and multiplied by 2^-scale_factor, an exact normal power of two of the
// destination type: the scale factor is clamped to -112..126 (16-bit to float), -96..126 (32-bit
// to float), -1008..1022 (16-bit to double) or -992..1022 (32-bit to double).
//
// Floating to integer: v = element x m with m = FloatToIntegerMultiplier(scale_factor) (widened
// for a double source), in the source's precision; v saturates at the target's range and is
// truncated toward zero or rounded to nearest with ties to even. NaN gives 0, or -2147483648 for
// a 32-bit target. A scale factor of 0 multiplies by nothing.
//
// Rounding to nearest and the arithmetic assume the default floating-point environment (round to
// nearest, no flush-to-zero), which every thread starts with.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

enum class Rounding : int32_t {
  kTowardZero = 0,
  kNearestEven = 1,
};

Status Convert(uint8_t const* src, float* dst, int32_t length);
Status Convert(int16_t const* src, float* dst, int32_t length, int scale_factor);
Status Convert(int16_t const* src, double* dst, int32_t length, int scale_factor);
Status Convert(int32_t const* src, float* dst, int32_t length, int scale_factor);
Status Convert(int32_t const* src, double* dst, int32_t length, int scale_factor);
Status Convert(float const* src, uint8_t* dst, int32_t length, Rounding rounding, int scale_factor);
Status Convert(float const* src, int16_t* dst, int32_t length, Rounding rounding, int scale_factor);
Status Convert(float const* src, int32_t* dst, int32_t length, Rounding rounding, int scale_factor);
// Exact; NaN and infinities keep their class.
Status Convert(float const* src, double* dst, int32_t length);
Status Convert(double const* src, int32_t* dst, int32_t length, Rounding rounding, int scale_factor);
// Clamped to +-3.4028234663852886e38, the largest finite float, then rounded to nearest; NaN
// stays NaN.
Status Convert(double const* src, float* dst, int32_t length);

// 2^-scale_factor in single precision as 1.0 halved scale_factor times (or doubled -scale_factor
// times): exact from -127 to 149, 0 from 150 up and +infinity from -128 down.
float FloatToIntegerMultiplier(int scale_factor);

}  // namespace velsig::engine
