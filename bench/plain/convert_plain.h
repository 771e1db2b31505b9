#pragma once
// Numeric conversions as a user would write the loops, compiled out of line with -O3 -march=native for
// this processor.

#include <cstddef>
#include <cstdint>

namespace plain {

// dst[i] = saturate(round-to-nearest-even(src[i] * scale)).
void ConvertRound(std::size_t n, float const* src, int16_t* dst, float scale);
void ConvertRound(std::size_t n, float const* src, uint8_t* dst, float scale);
// dst[i] = src[i] * scale.
void ConvertScale(std::size_t n, int16_t const* src, float* dst, float scale);
void ConvertScale(std::size_t n, int32_t const* src, float* dst, float scale);
// dst[i] = src[i] clamped to the finite float range, then rounded to float.
void ConvertSaturate(std::size_t n, double const* src, float* dst);
void Widen(std::size_t n, float const* src, double* dst);

}  // namespace plain
