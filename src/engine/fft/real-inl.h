// The real transform of N = 2n points for one processor variant: the complex transform of the n
// points (x[2j], x[2j + 1]), and the pass that separates (forward) or recombines (inverse) the
// spectra of the even and odd samples.

#if defined(VELSIG_ENGINE_FFT_REAL_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_REAL_INL_H_
#undef VELSIG_ENGINE_FFT_REAL_INL_H_
#else
#define VELSIG_ENGINE_FFT_REAL_INL_H_
#endif

#include "engine/fft/butterflies-inl.h"
#include "engine/fft/layout.h"

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The complex transforms of interleaved data of this variant, compiled in interleaved_f32.cpp and
// interleaved_f64.cpp: the real transform calls them directly, without dispatching again.
Status InterleavedF32Kernel(Spec const* spec, float const* src, float* dst, float scale, bool inverse, uint8_t* work);
Status InterleavedF64Kernel(Spec const* spec, double const* src, double* dst, double scale, bool inverse, uint8_t* work);

template <typename T>
HWY_INLINE void InterleavedPasses(Spec const* spec, T const* src, T* dst, T scale, bool inverse, uint8_t* work) {
  if constexpr (sizeof(T) == sizeof(float)) {
    InterleavedF32Kernel(spec, src, dst, scale, inverse, work);
  } else {
    InterleavedF64Kernel(spec, src, dst, scale, inverse, work);
  }
}

// u for the Lanes frequencies k, k + 1, ...: -i w_N^k / 2.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void RealTwiddle(D d, Spec const* spec, std::size_t k, V<D>& ur, V<D>& ui) {
  RealPlan const& rp = spec->real;
  T const* lo_re = At<T>(spec, rp.u_lo);
  T const* lo_im = lo_re + rp.u_lo_count;
  if (rp.lo_bits == 0) {
    ur = hn::LoadU(d, lo_re + k);
    ui = hn::LoadU(d, lo_im + k);
    return;
  }
  std::size_t const hi = k >> rp.lo_bits;
  std::size_t const r0 = k - (hi << rp.lo_bits);
  ur = hn::LoadU(d, lo_re + r0);
  ui = hn::LoadU(d, lo_im + r0);
  T const* hp = At<T>(spec, rp.u_hi) + 2 * hi;
  CMul(ur, ui, hn::Set(d, hp[0]), hn::Set(d, hp[1]));
}

// The butterfly that separates and recombines the spectra of even and odd samples, for the pairs
// k and n - k of Lanes consecutive k: A = in[k], B = conj in[n - k], e = (A + B) / 2,
// t = u (A - B); out[k] = e + t, out[n - k] = conj(e - t), times `scale` when kScale.
// Forward (Separate): in = Z = DFT_n(x[2j] + i x[2j + 1]), out = X, in place.
// Inverse (Combine): in = X, u conjugated, out = Z from src into dst (which may be src).
template <bool kConjugate, bool kScale, class D, typename T = hn::TFromD<D>>
HWY_INLINE void PairButterfly(D d, Spec const* spec, T const* src, T* dst, std::size_t n, std::size_t k,
                              V<D> scale) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const back = n - k - (lanes - 1);
  V<D> ar, ai, br, bi;
  hn::LoadInterleaved2(d, src + 2 * k, ar, ai);
  hn::LoadInterleaved2(d, src + 2 * back, br, bi);
  br = hn::Reverse(d, br);
  bi = hn::Reverse(d, bi);
  V<D> ur, ui;
  RealTwiddle(d, spec, k, ur, ui);
  if constexpr (kConjugate) ui = hn::Neg(ui);
  V<D> const half = hn::Set(d, T(0.5));
  V<D> const er = hn::Mul(hn::Add(ar, br), half);
  V<D> const ei = hn::Mul(hn::Sub(ai, bi), half);
  V<D> tr = hn::Sub(ar, br);
  V<D> ti = hn::Add(ai, bi);
  CMul(tr, ti, ur, ui);
  V<D> xr = hn::Add(er, tr), xi = hn::Add(ei, ti);
  V<D> yr = hn::Sub(er, tr), yi = hn::Sub(ti, ei);
  if constexpr (kScale) {
    xr = hn::Mul(xr, scale);
    xi = hn::Mul(xi, scale);
    yr = hn::Mul(yr, scale);
    yi = hn::Mul(yi, scale);
  }
  hn::StoreInterleaved2(xr, xi, d, dst + 2 * k);
  hn::StoreInterleaved2(hn::Reverse(d, yr), hn::Reverse(d, yi), d, dst + 2 * back);
}

// Runs body(tag, k) over the pairs k = 1 ... n / 2 with the widest vectors that fit, then
// narrower ones for what is left. On AVX2 a vector may end at the middle pair k = n / 2, whose
// front and back halves are then the same element: the body stores the back half last, and both
// give the middle output (their values agree up to rounding). That leaves no narrow vectors where
// n / 2 is a multiple of the lanes. Not where one vector would take every pair: the complex
// transform of 8 points has just written them in halves of that vector, which its loads wait for
// (measured: the forward transform of 16 real points 14 % slower). Elsewhere the vectors stop
// short of the middle.
#if HWY_TARGET == HWY_AVX2
constexpr std::size_t kPairsThroughMiddle = 1;
#else
constexpr std::size_t kPairsThroughMiddle = 0;
#endif

template <typename T, class Body>
HWY_INLINE void ForPairs(std::size_t n, std::size_t& k, Body&& body) {
  Full<T> const d;
  std::size_t const end = n / 2 + (n / 2 > hn::Lanes(d) ? kPairsThroughMiddle : 0);
  for (; k + hn::Lanes(d) <= end; k += hn::Lanes(d)) body(d, k);
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(Full<T>()) > 4) {
    hn::CappedTag<T, 4> const d4;
    for (; k + 4 <= end; k += 4) body(d4, k);
  }
  if constexpr (hn::MaxLanes(Full<T>()) > 2) {
    hn::CappedTag<T, 2> const d2;
    for (; k + 2 <= end; k += 2) body(d2, k);
  }
#endif
  One<T> const d1;
  for (; k <= n / 2; ++k) body(d1, k);
}

// The forward direction is not scaled with the library's flag; a scaled one costs a template
// argument here, where the multiplications are a measurable part of short transforms.
template <bool kScale, typename T>
void SeparateSpectra(Spec const* spec, T* dst, T scale) {
  std::size_t const n = spec->complex.n;
  // k = 0: X[0] = Re Z0 + Im Z0, X[n] = Re Z0 - Im Z0, both real.
  T const a = dst[0];
  T const b = dst[1];
  dst[0] = kScale ? (a + b) * scale : a + b;
  dst[1] = T(0);
  dst[2 * n] = kScale ? (a - b) * scale : a - b;
  dst[2 * n + 1] = T(0);
  std::size_t k = 1;
  ForPairs<T>(n, k, [&](auto d, std::size_t at) {
    PairButterfly<false, kScale>(d, spec, dst, dst, n, at, hn::Set(d, scale));
  });
}

template <typename T>
void CombineSpectra(Spec const* spec, T const* src, T* dst, T factor) {
  std::size_t const n = spec->complex.n;
  T const a = src[0];
  T const b = src[2 * n];
  dst[0] = (a + b) * T(0.5) * factor;
  dst[1] = (a - b) * T(0.5) * factor;
  std::size_t k = 1;
  ForPairs<T>(n, k, [&](auto d, std::size_t at) {
    PairButterfly<true, true>(d, spec, src, dst, n, at, hn::Set(d, factor));
  });
}

template <typename T>
void Real(Spec const* spec, T const* src, T* dst, bool inverse, uint8_t* work) {
  int32_t const order = spec->order;
  if (!inverse) {
    T const scale = static_cast<T>(spec->scale_fwd);
    if (order == 0) {
      dst[0] = src[0] * scale;
      dst[1] = T(0);
      return;
    }
    if (order == 1) {
      T const a = src[0];
      T const b = src[1];
      dst[0] = (a + b) * scale;
      dst[1] = T(0);
      dst[2] = (a - b) * scale;
      dst[3] = T(0);
      return;
    }
    // The even and odd samples as one complex signal of n points: the input read as interleaved.
    InterleavedPasses(spec, src, dst, T(1), false, work);
    if (scale != T(1)) {
      SeparateSpectra<true>(spec, dst, scale);
    } else {
      SeparateSpectra<false>(spec, dst, scale);
    }
    return;
  }
  T const scale = static_cast<T>(spec->scale_inv);
  if (order == 0) {
    dst[0] = src[0] * scale;
    return;
  }
  if (order == 1) {
    T const a = src[0];
    T const b = src[2];
    dst[0] = (a + b) * scale;
    dst[1] = (a - b) * scale;
    return;
  }
  // Z = (2 scale) (E + i O), whose unscaled inverse of n points is the scaled output.
  CombineSpectra(spec, src, dst, T(2) * scale);
  InterleavedPasses(spec, dst, dst, T(1), true, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_REAL_INL_H_
