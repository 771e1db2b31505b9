/*
 * Loops that take a logarithm, an exponential or a scaled offset of each element independently,
 * reading a[i] and writing dst[i].
 */
#include "plain/math_plain.h"

#include <cmath>

namespace plain {

void LnF32(std::size_t n, float const* a, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::log(a[i]);
}

void LnF64(std::size_t n, double const* a, double* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::log(a[i]);
}

void ExpF32(std::size_t n, float const* a, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::exp(a[i]);
}

void Normalize(std::size_t n, float const* a, float* dst, float offset, float divisor) {
  // Divides once, so each element costs a subtraction and a multiplication: offset 2, divisor 4
  // turns 10 into 8 * 0.25 = 2.
  float const r = 1.0f / divisor;
  for (std::size_t i = 0; i < n; ++i) dst[i] = (a[i] - offset) * r;
}

}  // namespace plain
