/*
 * Walks interleaved pairs, with element i at src[2 * i] and src[2 * i + 1], so n counts complex
 * values and the interleaved array holds 2 * n floats.
 */
#include "plain/complex_plain.h"

#include <cmath>

namespace plain {

void Magnitude(float const* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::sqrt(src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1]);
}

void MagnitudeHypot(float const* src, float* dst, std::size_t n) {
  // hypot avoids overflow in the squares: for re = 1e20 and im = 0, Magnitude's float square
  // becomes infinite, while this gives 1e20.
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::hypot(src[2 * i], src[2 * i + 1]);
}

void PowerSpectr(float const* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1];
}

void CartToPolar(float const* src, float* magnitude, float* phase, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    float const re = src[2 * i], im = src[2 * i + 1];
    magnitude[i] = std::sqrt(re * re + im * im);
    // atan2 takes the imaginary part first and uses both signs, so the phase covers all four
    // quadrants.
    phase[i] = std::atan2(im, re);
  }
}

void PolarToCart(float const* magnitude, float const* phase, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    float s, c;
    sincosf(phase[i], &s, &c);
    dst[2 * i] = magnitude[i] * c;
    dst[2 * i + 1] = magnitude[i] * s;
  }
}

}  // namespace plain
