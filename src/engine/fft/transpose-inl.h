// The transposition of a square block of vectors: the one shuffle between the column and the
// row FFTs of the complex transform.

#if defined(VELSIG_ENGINE_FFT_TRANSPOSE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_TRANSPOSE_INL_H_
#undef VELSIG_ENGINE_FFT_TRANSPOSE_INL_H_
#else
#define VELSIG_ENGINE_FFT_TRANSPOSE_INL_H_
#endif

#include "engine/fft/butterflies-inl.h"

#include <hwy/highway.h>

#include <cstddef>

// Swaps lane i of vector j with lane j of vector i, in place, over as many vectors as a vector has
// lanes. Lane count and element size pick the shuffles at compile time: nothing for one lane, one
// interleave for two, and otherwise interleaves within 128-bit blocks, followed by an exchange of
// halves where a vector has two blocks. Results are gathered in temporaries before v is
// overwritten.
HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE void Transpose(D d, V<D>* v) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
#if HWY_TARGET == HWY_SCALAR
  static_assert(kLanes == 1, "one lane");
  (void)d;
  (void)v;
#else
  using T = hn::TFromD<D>;
  if constexpr (kLanes == 1) {
    (void)d;
    (void)v;
  } else if constexpr (kLanes == 2) {
    V<D> const a = hn::InterleaveLower(d, v[0], v[1]);
    V<D> const b = hn::InterleaveUpper(d, v[0], v[1]);
    v[0] = a;
    v[1] = b;
  } else if constexpr (kLanes == 4 && sizeof(T) == 8) {
    // Two 128-bit blocks of two doubles.
    V<D> const t0 = hn::InterleaveLower(d, v[0], v[1]);
    V<D> const t1 = hn::InterleaveUpper(d, v[0], v[1]);
    V<D> const t2 = hn::InterleaveLower(d, v[2], v[3]);
    V<D> const t3 = hn::InterleaveUpper(d, v[2], v[3]);
    // With rows a, b, c, d, t0 is a0 b0 a2 b2 and t2 is c0 d0 c2 d2: the low halves join into
    // column 0, the high halves into column 2.
    v[0] = hn::ConcatLowerLower(d, t2, t0);
    v[1] = hn::ConcatLowerLower(d, t3, t1);
    v[2] = hn::ConcatUpperUpper(d, t2, t0);
    v[3] = hn::ConcatUpperUpper(d, t3, t1);
  } else {
    static_assert(sizeof(T) == 4 && (kLanes == 4 || kLanes == 8), "vector shape");
    // 4 x 4 within each 128-bit block, then (for 8 lanes) the blocks across the two halves.
    hn::Repartition<double, D> const dd;
    V<D> u[8];
    constexpr std::size_t kQuads = kLanes / 4;
    Unroll<kQuads>(VELSIG_UNROLLED(q) {
      V<D> const* w = v + 4 * q;
      V<D> const t0 = hn::InterleaveLower(d, w[0], w[1]);
      V<D> const t1 = hn::InterleaveUpper(d, w[0], w[1]);
      V<D> const t2 = hn::InterleaveLower(d, w[2], w[3]);
      V<D> const t3 = hn::InterleaveUpper(d, w[2], w[3]);
      // Each block of t0 starts a0 b0 and of t2 c0 d0; interleaving them as 64-bit units keeps the
      // pairs whole and gives a0 b0 c0 d0.
      u[4 * q + 0] = hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, t0), hn::BitCast(dd, t2)));
      u[4 * q + 1] = hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, t0), hn::BitCast(dd, t2)));
      u[4 * q + 2] = hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, t1), hn::BitCast(dd, t3)));
      u[4 * q + 3] = hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, t1), hn::BitCast(dd, t3)));
    });
    if constexpr (kLanes == 4) {
      Unroll<4>(VELSIG_UNROLLED(j) { v[j] = u[j]; });
    } else {
      Unroll<4>(VELSIG_UNROLLED(j) {
        // u[j] holds columns j and j + 4 of rows 0 to 3, u[4 + j] the same of rows 4 to 7.
        v[j] = hn::ConcatLowerLower(d, u[4 + j], u[j]);
        v[j + 4] = hn::ConcatUpperUpper(d, u[4 + j], u[j]);
      });
    }
  }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_TRANSPOSE_INL_H_
