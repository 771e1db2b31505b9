// The vector shapes of the FFT kernels and their butterflies: forward DFTs of 2, 4, 8 and 16
// points on split complex vectors (a vector of real parts, a vector of imaginary parts), so that
// butterflies and twiddle products need no shuffles.

#if defined(VELSIG_ENGINE_FFT_BUTTERFLIES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_BUTTERFLIES_INL_H_
#undef VELSIG_ENGINE_FFT_BUTTERFLIES_INL_H_
#else
#define VELSIG_ENGINE_FFT_BUTTERFLIES_INL_H_
#endif

#include "engine/fft/layout.h"

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The kernels use vectors of at most 256 bits, the width every plan is laid out for.
template <typename T>
using Full = hn::CappedTag<T, kMaxLanes<T>>;
template <typename T>
using One = hn::CappedTag<T, 1>;

template <class D>
using V = hn::Vec<D>;

// f(0), f(1), ... f(N - 1) with compile-time indices. Loops over the vectors of a butterfly are
// written this way: every index is a constant, so the vectors stay in registers, and no loop is
// left for the compiler to turn into a block copy through memory.
template <class F, std::size_t... I>
HWY_INLINE void UnrollImpl(F f, std::index_sequence<I...>) {
  (f(std::integral_constant<std::size_t, I>()), ...);
}
template <std::size_t N, class F>
HWY_INLINE void Unroll(F f) {
  UnrollImpl(f, std::make_index_sequence<N>());
}
// The body of an Unroll, inlined into the caller (which a lambda is not by itself).
#define VELSIG_UNROLLED(index) [&](auto index) HWY_ATTR __attribute__((always_inline))

// ---- Complex arithmetic ---------------------------------------------------------------------

template <class Vec>
HWY_INLINE void CMul(Vec& re, Vec& im, Vec wr, Vec wi) {
  Vec const r = hn::MulSub(re, wr, hn::Mul(im, wi));
  Vec const i = hn::MulAdd(re, wi, hn::Mul(im, wr));
  re = r;
  im = i;
}

// ---- Butterflies: forward DFTs of 2, 4, 8 and 16 points, in place, natural order ------------

template <class Vec>
HWY_INLINE void Dft2(Vec& ar, Vec& ai, Vec& br, Vec& bi) {
  Vec const tr = hn::Sub(ar, br);
  Vec const ti = hn::Sub(ai, bi);
  ar = hn::Add(ar, br);
  ai = hn::Add(ai, bi);
  br = tr;
  bi = ti;
}

template <class Vec>
HWY_INLINE void Dft4(Vec& x0r, Vec& x0i, Vec& x1r, Vec& x1i, Vec& x2r, Vec& x2i, Vec& x3r, Vec& x3i) {
  Vec const a0r = hn::Add(x0r, x2r), a0i = hn::Add(x0i, x2i);
  Vec const a1r = hn::Sub(x0r, x2r), a1i = hn::Sub(x0i, x2i);
  Vec const a2r = hn::Add(x1r, x3r), a2i = hn::Add(x1i, x3i);
  Vec const a3r = hn::Sub(x1r, x3r), a3i = hn::Sub(x1i, x3i);
  x0r = hn::Add(a0r, a2r);
  x0i = hn::Add(a0i, a2i);
  x2r = hn::Sub(a0r, a2r);
  x2i = hn::Sub(a0i, a2i);
  // X1 = a1 - i a3, X3 = a1 + i a3
  x1r = hn::Add(a1r, a3i);
  x1i = hn::Sub(a1i, a3r);
  x3r = hn::Sub(a1r, a3i);
  x3i = hn::Add(a1i, a3r);
}

// (r, i) times w8^k: w8 = (1 - i) / sqrt 2, w8^2 = -i, w8^3 = -(1 + i) / sqrt 2; h = 1 / sqrt 2.
template <int k, class Vec>
HWY_INLINE void TimesW8(Vec h, Vec& r, Vec& i) {
  static_assert(k >= 1 && k <= 3, "w8, w8^2 or w8^3");
  Vec const t = r;
  if constexpr (k == 1) {
    r = hn::Mul(hn::Add(t, i), h);
    i = hn::Mul(hn::Sub(i, t), h);
  } else if constexpr (k == 2) {
    r = i;
    i = hn::Neg(t);
  } else {
    r = hn::Mul(hn::Sub(i, t), h);
    i = hn::Neg(hn::Mul(hn::Add(t, i), h));
  }
}

// The differences b_n = x_n - x_(n+4) of an 8-point DFT times w8^n.
template <class Vec>
HWY_INLINE void TwiddleOdd8(Vec h, Vec* br, Vec* bi) {
  TimesW8<1>(h, br[1], bi[1]);
  TimesW8<2>(h, br[2], bi[2]);
  TimesW8<3>(h, br[3], bi[3]);
}

template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void Dft8(D d, V<D>* r, V<D>* i) {
  using Vec = V<D>;
  Vec const h = hn::Set(d, static_cast<T>(0.7071067811865475244008443621048490L));
  Vec er[4], ei[4], br[4], bi[4];
  Unroll<4>(VELSIG_UNROLLED(n) {
    er[n] = hn::Add(r[n], r[n + 4]);
    ei[n] = hn::Add(i[n], i[n + 4]);
    br[n] = hn::Sub(r[n], r[n + 4]);
    bi[n] = hn::Sub(i[n], i[n + 4]);
  });
  TwiddleOdd8(h, br, bi);
  Dft4(er[0], ei[0], er[1], ei[1], er[2], ei[2], er[3], ei[3]);
  Dft4(br[0], bi[0], br[1], bi[1], br[2], bi[2], br[3], bi[3]);
  Unroll<4>(VELSIG_UNROLLED(k) {
    r[2 * k] = er[k];
    i[2 * k] = ei[k];
    r[2 * k + 1] = br[k];
    i[2 * k + 1] = bi[k];
  });
}

template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void Dft16(D d, V<D>* r, V<D>* i) {
  using Vec = V<D>;
  Vec const h = hn::Set(d, static_cast<T>(0.7071067811865475244008443621048490L));
  Vec const c1 = hn::Set(d, static_cast<T>(0.9238795325112867561281831893967883L));
  Vec const s1 = hn::Set(d, static_cast<T>(0.3826834323650897717284599840303989L));
  // Columns: for n2 < 4 the DFT over x[4 n1 + n2]; a[n2][k1] lands at n2 + 4 k1.
  Unroll<4>(VELSIG_UNROLLED(n2) {
    Dft4(r[n2], i[n2], r[n2 + 4], i[n2 + 4], r[n2 + 8], i[n2 + 8], r[n2 + 12], i[n2 + 12]);
  });
  // Twiddles w16^(n2 k1).
  auto mul = [&](int pos, Vec wr, Vec wi) { CMul(r[pos], i[pos], wr, wi); };
  Vec const neg_s1 = hn::Neg(s1), neg_c1 = hn::Neg(c1);
  mul(1 + 4, c1, neg_s1);      // w^1
  mul(3 + 4, s1, neg_c1);      // w^3
  mul(1 + 12, s1, neg_c1);     // w^3
  mul(3 + 12, neg_c1, s1);     // w^9
  {
    // w^2 = (1 - i) h at (2, 1) and (1, 2)
    for (int pos : {2 + 4, 1 + 8}) {
      Vec const t = r[pos];
      r[pos] = hn::Mul(hn::Add(t, i[pos]), h);
      i[pos] = hn::Mul(hn::Sub(i[pos], t), h);
    }
    // w^6 = -(1 + i) h at (3, 2) and (2, 3)
    for (int pos : {3 + 8, 2 + 12}) {
      Vec const t = r[pos];
      r[pos] = hn::Mul(hn::Sub(i[pos], t), h);
      i[pos] = hn::Neg(hn::Mul(hn::Add(t, i[pos]), h));
    }
    // w^4 = -i at (2, 2)
    Vec const t = r[2 + 8];
    r[2 + 8] = i[2 + 8];
    i[2 + 8] = hn::Neg(t);
  }
  // Rows: for k1 the DFT over n2 of a[n2][k1] gives X[k1 + 4 k2] at 4 k1 + k2.
  Unroll<4>(VELSIG_UNROLLED(k1) {
    constexpr int b = 4 * k1;
    Dft4(r[b], i[b], r[b + 1], i[b + 1], r[b + 2], i[b + 2], r[b + 3], i[b + 3]);
  });
  Vec tr[16], ti[16];
  Unroll<16>(VELSIG_UNROLLED(k) {
    tr[k % 4 + 4 * (k / 4)] = r[4 * (k % 4) + k / 4];
    ti[k % 4 + 4 * (k / 4)] = i[4 * (k % 4) + k / 4];
  });
  Unroll<16>(VELSIG_UNROLLED(k) {
    r[k] = tr[k];
    i[k] = ti[k];
  });
}

// a_n = x_n + x_(n+H) (kSum) or x_n - x_(n+H) for n < H, the inputs read through `load`: the
// first step of the DFTs below, which take their even and their odd outputs in two halves.
template <std::size_t H, bool kSum, class Load, class Vec>
HWY_INLINE void HalfButterflies(Load& load, Vec* ar, Vec* ai) {
  Unroll<H>(VELSIG_UNROLLED(n) {
    Vec xr, xi, yr, yi;
    load(n, xr, xi);
    load(n + H, yr, yi);
    ar[n] = kSum ? hn::Add(xr, yr) : hn::Sub(xr, yr);
    ai[n] = kSum ? hn::Add(xi, yi) : hn::Sub(xi, yi);
  });
}

// The 8-point DFT of inputs that stay readable while outputs are written elsewhere: the even
// outputs from x_n + x_(n+4), then the odd ones from the inputs read again, so that no more than
// half a butterfly is live at once (16 vector registers hold no more).
template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void Dft8InHalves(D d, Load&& load, Store&& store) {
  using Vec = V<D>;
  Vec ar[4], ai[4];
  HalfButterflies<4, true>(load, ar, ai);
  Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3]);
  Unroll<4>(VELSIG_UNROLLED(k) { store(2 * k, ar[k], ai[k]); });
  Vec const h = hn::Set(d, static_cast<T>(0.7071067811865475244008443621048490L));
  HalfButterflies<4, false>(load, ar, ai);
  TwiddleOdd8(h, ar, ai);
  Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3]);
  Unroll<4>(VELSIG_UNROLLED(k) { store(2 * k + 1, ar[k], ai[k]); });
}

// The 8-point DFT in place of the vectors at r + m stride and i + m stride (m < 8), for vectors of
// eight floats, where the whole butterfly and its twiddles spill a third of the 16 registers: the
// even outputs first, from the sums x_m + x_(m+4), while the differences wait in the slots of the
// odd outputs (those of x_1 and x_3 once read, then of x_5 and x_7), then the odd outputs from the
// differences read back. Output k goes to put(k, r, i) as it comes, which stores it at slot k
// (every input has been read by then); no more than half the butterfly is live at once. The
// arithmetic is that of Dft8.
template <class D, class Put, typename T = hn::TFromD<D>>
HWY_INLINE void Dft8InPlaceInHalves(D d, T* HWY_RESTRICT r, T* HWY_RESTRICT i, std::size_t stride, Put&& put) {
  using Vec = V<D>;
  // The slot of difference m: pairs 1 and 3 are read first, so that theirs go to slots 1 and 3,
  // those of pairs 0 and 2 to the slots 5 and 7 read by then.
  constexpr std::size_t kOrder[4] = {1, 3, 0, 2};
  constexpr std::size_t kPark[4] = {5, 1, 7, 3};
  Vec er[4], ei[4];
  Unroll<4>(VELSIG_UNROLLED(t) {
    constexpr std::size_t m = kOrder[t];
    Vec const xr = hn::Load(d, r + m * stride);
    Vec const xi = hn::Load(d, i + m * stride);
    Vec const yr = hn::Load(d, r + (m + 4) * stride);
    Vec const yi = hn::Load(d, i + (m + 4) * stride);
    er[m] = hn::Add(xr, yr);
    ei[m] = hn::Add(xi, yi);
    hn::Store(hn::Sub(xr, yr), d, r + kPark[m] * stride);
    hn::Store(hn::Sub(xi, yi), d, i + kPark[m] * stride);
  });
  Dft4(er[0], ei[0], er[1], ei[1], er[2], ei[2], er[3], ei[3]);
  Unroll<4>(VELSIG_UNROLLED(k) { put(2 * k, er[k], ei[k]); });
  Vec br[4], bi[4];
  Unroll<4>(VELSIG_UNROLLED(m) {
    br[m] = hn::Load(d, r + kPark[m] * stride);
    bi[m] = hn::Load(d, i + kPark[m] * stride);
  });
  TwiddleOdd8(hn::Set(d, static_cast<T>(0.7071067811865475244008443621048490L)), br, bi);
  Dft4(br[0], bi[0], br[1], bi[1], br[2], bi[2], br[3], bi[3]);
  Unroll<4>(VELSIG_UNROLLED(k) { put(2 * k + 1, br[k], bi[k]); });
}

// The 16-point DFT of inputs that stay readable while outputs are written elsewhere, as two 8-point
// DFTs: the even outputs from x_n + x_(n+8), then the odd ones from (x_n - x_(n+8)) w16^n with the
// inputs read again, so that one 8-point butterfly is live at a time where the 16-point one in
// registers spills about a third of its vectors.
template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void Dft16InHalves(D d, Load&& load, Store&& store) {
  using Vec = V<D>;
  Vec ar[8], ai[8];
  HalfButterflies<8, true>(load, ar, ai);
  Dft8(d, ar, ai);
  Unroll<8>(VELSIG_UNROLLED(k) { store(2 * k, ar[k], ai[k]); });
  Vec const h = hn::Set(d, static_cast<T>(0.7071067811865475244008443621048490L));
  Vec const c1 = hn::Set(d, static_cast<T>(0.9238795325112867561281831893967883L));
  Vec const s1 = hn::Set(d, static_cast<T>(0.3826834323650897717284599840303989L));
  HalfButterflies<8, false>(load, ar, ai);
  // w16^n: 1, (c1, -s1), (1 - i) h, (s1, -c1), -i, (-s1, -c1), -(1 + i) h, (-c1, -s1).
  CMul(ar[1], ai[1], c1, hn::Neg(s1));
  CMul(ar[3], ai[3], s1, hn::Neg(c1));
  CMul(ar[5], ai[5], hn::Neg(s1), hn::Neg(c1));
  CMul(ar[7], ai[7], hn::Neg(c1), hn::Neg(s1));
  TimesW8<1>(h, ar[2], ai[2]);
  TimesW8<2>(h, ar[4], ai[4]);
  TimesW8<3>(h, ar[6], ai[6]);
  Dft8(d, ar, ai);
  Unroll<8>(VELSIG_UNROLLED(k) { store(2 * k + 1, ar[k], ai[k]); });
}

template <size_t R, class D>
HWY_INLINE void Dft(D d, V<D>* r, V<D>* i) {
  if constexpr (R == 2) {
    (void)d;
    Dft2(r[0], i[0], r[1], i[1]);
  } else if constexpr (R == 4) {
    (void)d;
    Dft4(r[0], i[0], r[1], i[1], r[2], i[2], r[3], i[3]);
  } else if constexpr (R == 8) {
    Dft8(d, r, i);
  } else {
    static_assert(R == 16, "radix");
    Dft16(d, r, i);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_BUTTERFLIES_INL_H_
