#pragma once
// Element-wise functions as a user would write them: loops over libm, out of line.
//
// math_plain.cpp is compiled with -O3 -march=native. math_plain_fastmath.cpp adds
// -ffast-math, under which the compiler vectorises the libm loops with glibc's vector maths
// (libmvec); those results are less accurate and ignore special values, so that peer is a
// speed reference at a lower accuracy.

#include <cstddef>

namespace plain {

void LnF32(std::size_t n, float const* a, float* dst);     // logf
void LnF64(std::size_t n, double const* a, double* dst);   // log
void ExpF32(std::size_t n, float const* a, float* dst);    // expf
void Normalize(std::size_t n, float const* a, float* dst, float offset, float divisor);

}  // namespace plain

namespace libmvec_fastmath {

void LnF32(std::size_t n, float const* a, float* dst);
void LnF64(std::size_t n, double const* a, double* dst);
void ExpF32(std::size_t n, float const* a, float* dst);

}  // namespace libmvec_fastmath
