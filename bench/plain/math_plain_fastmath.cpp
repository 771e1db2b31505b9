// Compiled with -ffast-math in addition (bench/CMakeLists.txt): the loops below become calls of
// glibc's vector logf, log and expf.
#include "plain/math_plain.h"

#include <math.h>

namespace libmvec_fastmath {

void LnF32(std::size_t n, float const* a, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = logf(a[i]);
}

void LnF64(std::size_t n, double const* a, double* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = log(a[i]);
}

void ExpF32(std::size_t n, float const* a, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = expf(a[i]);
}

}  // namespace libmvec_fastmath
