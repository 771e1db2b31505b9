#include <velsig/utility.h>

#include "engine/complex.h"
#include "frame/count.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velsig::utility {

using frame::EngineLength;

namespace {
float const* Interleaved(Complex_Float const* src) { return reinterpret_cast<float const*>(src); }
}  // namespace

void Magnitude(unsigned int count, Complex_Float const* src, float* dst) {
  engine::Magnitude(Interleaved(src), dst, EngineLength(count));
}

void Magnitude(unsigned int count, double const* re, double const* im, double* dst) {
  engine::Magnitude(re, im, dst, EngineLength(count));
}

void PowerSpectr(unsigned int count, Complex_Float const* src, float* dst) {
  engine::PowerSpectr(Interleaved(src), dst, EngineLength(count));
}

void CartToPolar(unsigned int count, float const* src, float* magnitude, float* phase) {
  engine::CartToPolar(src, magnitude, phase, EngineLength(count));
}

void PolarToCart(unsigned int count, float const* magnitude, float const* phase, float* dst) {
  engine::PolarToCart(magnitude, phase, dst, EngineLength(count));
}

void Real(unsigned int count, float const* src, float* dst) { engine::Real(src, dst, EngineLength(count)); }
void Imag(unsigned int count, float const* src, float* dst) { engine::Imag(src, dst, EngineLength(count)); }

void RealToComplex(unsigned int count, float const* re, float const* im, float* dst) {
  engine::RealToComplex(re, im, dst, EngineLength(count));
}

namespace cpp {

namespace {

// Whether [first, first + count) lies wholly before or wholly after [other, other + count).
bool Apart(double const* first, double const* other, std::size_t count) {
  auto const a = reinterpret_cast<uintptr_t>(first);
  auto const b = reinterpret_cast<uintptr_t>(other);
  uintptr_t const last = (count - 1) * sizeof(double);
  return a + last < b || a > b + last;
}

double Hypot2(double re, double im) { return std::sqrt(im * im + re * re); }

}  // namespace

// The library's own magnitude. When dst is apart from both inputs, pairs of elements go through
// the two-lane vector square root; otherwise every element is read before its result is stored,
// so dst may be re or im. Both ways round the same: the products, the sum and the square root
// are each correctly rounded.
void Magnitude(unsigned int count, double const* re, double const* im, double* dst) {
  if (count == 0) return;
  std::size_t const n = count;
  std::size_t i = 0;
  if (n >= 2 && Apart(dst, re, n) && Apart(dst, im, n)) {
    for (; i + 2 <= n; i += 2) {
      __m128d const r = _mm_loadu_pd(re + i);
      __m128d const m = _mm_loadu_pd(im + i);
      _mm_storeu_pd(dst + i, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(m, m), _mm_mul_pd(r, r))));
    }
  } else {
    for (; i + 4 <= n; i += 4) {
      dst[i] = Hypot2(re[i], im[i]);
      dst[i + 1] = Hypot2(re[i + 1], im[i + 1]);
      dst[i + 2] = Hypot2(re[i + 2], im[i + 2]);
      dst[i + 3] = Hypot2(re[i + 3], im[i + 3]);
    }
  }
  for (; i < n; ++i) dst[i] = Hypot2(re[i], im[i]);
}

}  // namespace cpp
}  // namespace velsig::utility
