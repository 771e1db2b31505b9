#pragma once
// Windows as a user would write them: each weight from the C library in double precision.

#include <cstddef>

namespace plain {

void WindowHann(float const* src, float* dst, std::size_t n);
// I0 from std::cyl_bessel_i, shape beta = alpha (N - 1) / 2.
void WindowKaiser(float const* src, float* dst, std::size_t n, float alpha);

}  // namespace plain
