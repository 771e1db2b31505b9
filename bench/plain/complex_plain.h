#pragma once
// Complex and polar operations as a user would write them over libm, out of line and compiled for
// this very processor.

#include <cstddef>

namespace plain {

// Interleaved complex input: re, im, re, im, ...
void Magnitude(float const* src, float* dst, std::size_t n);    // sqrtf(re * re + im * im)
void MagnitudeHypot(float const* src, float* dst, std::size_t n);  // hypotf(re, im)
void PowerSpectr(float const* src, float* dst, std::size_t n);  // re * re + im * im
void CartToPolar(float const* src, float* magnitude, float* phase, std::size_t n);  // sqrtf, atan2f
void PolarToCart(float const* magnitude, float const* phase, float* dst, std::size_t n);  // sincosf

}  // namespace plain
