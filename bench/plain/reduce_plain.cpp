#include "plain/reduce_plain.h"

#include <cmath>

namespace plain {

void Magnitude(float const* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::sqrt(src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1]);
}

void MagnitudeHypot(float const* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::hypot(src[2 * i], src[2 * i + 1]);
}

void PowerSpectr(float const* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1];
}

void CartToPolar(float const* src, float* magnitude, float* phase, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    float const re = src[2 * i], im = src[2 * i + 1];
    magnitude[i] = std::sqrt(re * re + im * im);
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

float Sum(float const* src, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += src[i];
  return static_cast<float>(sum);
}

uint32_t MaxIndex(float const* src, std::size_t n) {
  uint32_t best = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (src[i] > src[best]) best = static_cast<uint32_t>(i);
  }
  return best;
}

}  // namespace plain
