// FFT kernels for one processor variant; included once per target by the kernel sources of each
// element type (fft_f32.cpp, fft_f64.cpp).
//
// All arithmetic is on split complex vectors (a vector of real parts, a vector of imaginary
// parts), so that butterflies and twiddle products need no shuffles. The lanes of a vector are
// always independent transforms of the same length ("batched"): the columns of the n = L1 x M
// decomposition in the first pass, and after one transposition the rows in the second. The only
// shuffles are that transposition and the (de)interleaving of interleaved data at the edges.
//
// The inverse transform is the forward one with real and imaginary parts exchanged on the way in
// and out: swap(DFT(swap(x))) = N IDFT(x).

#if defined(VELSIG_ENGINE_FFT_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_KERNELS_INL_H_
#undef VELSIG_ENGINE_FFT_KERNELS_INL_H_
#else
#define VELSIG_ENGINE_FFT_KERNELS_INL_H_
#endif

#include "engine/fft/description.h"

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
HWY_INLINE void UnrollImpl(F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<std::size_t, I>()), ...);
}
template <std::size_t N, class F>
HWY_INLINE void Unroll(F&& f) {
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

// The differences b_n = x_n - x_(n+4) of an 8-point DFT times w8^n: w8 = (1 - i) / sqrt 2,
// w8^2 = -i, w8^3 = -(1 + i) / sqrt 2; h = 1 / sqrt 2.
template <class Vec>
HWY_INLINE void TwiddleOdd8(Vec h, Vec* br, Vec* bi) {
  {
    Vec const t = br[1];
    br[1] = hn::Mul(hn::Add(t, bi[1]), h);
    bi[1] = hn::Mul(hn::Sub(bi[1], t), h);
  }
  {
    Vec const t = br[2];
    br[2] = bi[2];
    bi[2] = hn::Neg(t);
  }
  {
    Vec const t = br[3];
    br[3] = hn::Mul(hn::Sub(bi[3], t), h);
    bi[3] = hn::Neg(hn::Mul(hn::Add(t, bi[3]), h));
  }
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

// The 8-point DFT of inputs that stay readable while outputs are written elsewhere: the even
// outputs from x_n + x_(n+4), then the odd ones from the inputs read again, so that no more than
// half a butterfly is live at once (16 vector registers hold no more).
template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void Dft8InHalves(D d, Load&& load, Store&& store) {
  using Vec = V<D>;
  Vec ar[4], ai[4];
  Unroll<4>(VELSIG_UNROLLED(n) {
    Vec xr, xi, yr, yi;
    load(n, xr, xi);
    load(n + 4, yr, yi);
    ar[n] = hn::Add(xr, yr);
    ai[n] = hn::Add(xi, yi);
  });
  Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3]);
  Unroll<4>(VELSIG_UNROLLED(k) { store(2 * k, ar[k], ai[k]); });
  Vec const h = hn::Set(d, static_cast<T>(0.7071067811865475244008443621048490L));
  Unroll<4>(VELSIG_UNROLLED(n) {
    Vec xr, xi, yr, yi;
    load(n, xr, xi);
    load(n + 4, yr, yi);
    ar[n] = hn::Sub(xr, yr);
    ai[n] = hn::Sub(xi, yi);
  });
  TwiddleOdd8(h, ar, ai);
  Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3]);
  Unroll<4>(VELSIG_UNROLLED(k) { store(2 * k + 1, ar[k], ai[k]); });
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

// ---- Batched DIF FFT ----------------------------------------------------------------------------
// The buffer holds `length` elements of Lanes(d) lanes each, contiguous (re and im separately).
// Load(index, re, im) gives the input element `index`; Store(frequency, position, re, im) takes
// each output, where `position` is the element of the buffer that the output's butterfly read
// (the buffer may be written there, but nowhere else).

template <size_t R, class D, class Load, typename T = hn::TFromD<D>>
HWY_INLINE void FirstStage(D d, T* HWY_RESTRICT re, T* HWY_RESTRICT im, Stage const& s, T const* tw, Load& load) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const span = s.span;
  for (std::size_t p = 0; p < span; ++p) {
    V<D> xr[R], xi[R];
    Unroll<R>(VELSIG_UNROLLED(j) { load(p + j * span, xr[j], xi[j]); });
    Dft<R>(d, xr, xi);
    if (p != 0) {
      T const* w = tw + 2 * p * (R - 1);
      Unroll<R - 1>(VELSIG_UNROLLED(j) { CMul(xr[j + 1], xi[j + 1], hn::Set(d, w[2 * j]), hn::Set(d, w[2 * j + 1])); });
    }
    Unroll<R>(VELSIG_UNROLLED(j) {
      hn::Store(xr[j], d, re + (p + j * span) * lanes);
      hn::Store(xi[j], d, im + (p + j * span) * lanes);
    });
  }
}

template <size_t R, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void MiddleStage(D d, T* HWY_RESTRICT re, T* HWY_RESTRICT im, Stage const& s, T const* tw) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const span = s.span;
  std::size_t const jstride = span * lanes;
  std::size_t const gstride = R * jstride;
  for (std::size_t p = 0; p < span; ++p) {
    T* HWY_RESTRICT const pr = re + p * lanes;
    T* HWY_RESTRICT const pi = im + p * lanes;
    T const* w = tw + 2 * p * (R - 1);
    for (std::size_t g = 0; g < s.groups; ++g) {
      V<D> xr[R], xi[R];
      Unroll<R>(VELSIG_UNROLLED(j) {
        xr[j] = hn::Load(d, pr + g * gstride + j * jstride);
        xi[j] = hn::Load(d, pi + g * gstride + j * jstride);
      });
      Dft<R>(d, xr, xi);
      if (p != 0) {
        Unroll<R - 1>(VELSIG_UNROLLED(j) { CMul(xr[j + 1], xi[j + 1], hn::Set(d, w[2 * j]), hn::Set(d, w[2 * j + 1])); });
      }
      Unroll<R>(VELSIG_UNROLLED(j) {
        hn::Store(xr[j], d, pr + g * gstride + j * jstride);
        hn::Store(xi[j], d, pi + g * gstride + j * jstride);
      });
    }
  }
}

// The in-place stages from `first` up to (not including) the last one.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void MiddleStages(D d, Description const* desc, VecPlan const& plan, uint32_t first, T* re, T* im) {
  for (uint32_t t = first; t + 1 < plan.stages; ++t) {
    Stage const& s = plan.stage[t];
    T const* w = At<T>(desc, s.twiddles);
    switch (s.radix) {
      case 4: MiddleStage<4>(d, re, im, s, w); break;
      default: MiddleStage<8>(d, re, im, s, w); break;
    }
  }
}

template <size_t R, class D, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void LastStage(D d, T* HWY_RESTRICT re, T* HWY_RESTRICT im, VecPlan const& plan, uint32_t const* base,
                          Store& store) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const blocks = plan.length / R;
  std::size_t const step = plan.block_step;
  for (std::size_t b = 0; b < blocks; ++b) {
    V<D> xr[R], xi[R];
    Unroll<R>(VELSIG_UNROLLED(j) {
      xr[j] = hn::Load(d, re + (b * R + j) * lanes);
      xi[j] = hn::Load(d, im + (b * R + j) * lanes);
    });
    Dft<R>(d, xr, xi);
    std::size_t const k0 = base[b];
    Unroll<R>(VELSIG_UNROLLED(j) { store(k0 + j * step, b * R + j, xr[j], xi[j]); });
  }
}

template <size_t R, class D, class Load, class Store>
HWY_INLINE void SingleStage(D d, Load& load, Store& store) {
  V<D> xr[R], xi[R];
  Unroll<R>(VELSIG_UNROLLED(j) { load(j, xr[j], xi[j]); });
  Dft<R>(d, xr, xi);
  Unroll<R>(VELSIG_UNROLLED(j) { store(j, j, xr[j], xi[j]); });
}

template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void RunVec(D d, Description const* desc, VecPlan const& plan, T* re, T* im, Load& load, Store& store) {
  if (plan.stages == 0) {
    V<D> xr, xi;
    load(0, xr, xi);
    store(0, 0, xr, xi);
    return;
  }
  if (plan.stages == 1) {
    switch (plan.stage[0].radix) {
      case 2: SingleStage<2>(d, load, store); return;
      case 4: SingleStage<4>(d, load, store); return;
      case 8: SingleStage<8>(d, load, store); return;
      default: SingleStage<16>(d, load, store); return;
    }
  }
  Stage const& first = plan.stage[0];
  T const* tw = At<T>(desc, first.twiddles);
  switch (first.radix) {
    case 4: FirstStage<4>(d, re, im, first, tw, load); break;
    default: FirstStage<8>(d, re, im, first, tw, load); break;
  }
  MiddleStages(d, desc, plan, 1, re, im);
  uint32_t const* base = At<uint32_t>(desc, plan.block_base);
  switch (plan.stage[plan.stages - 1].radix) {
    case 4: LastStage<4>(d, re, im, plan, base, store); break;
    case 16: LastStage<16>(d, re, im, plan, base, store); break;
    default: LastStage<8>(d, re, im, plan, base, store); break;
  }
}

// ---- Transposition of a square block of vectors ---------------------------------------------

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
      u[4 * q + 0] = hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, t0), hn::BitCast(dd, t2)));
      u[4 * q + 1] = hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, t0), hn::BitCast(dd, t2)));
      u[4 * q + 2] = hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, t1), hn::BitCast(dd, t3)));
      u[4 * q + 3] = hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, t1), hn::BitCast(dd, t3)));
    });
    if constexpr (kLanes == 4) {
      Unroll<4>(VELSIG_UNROLLED(j) { v[j] = u[j]; });
    } else {
      Unroll<4>(VELSIG_UNROLLED(j) {
        v[j] = hn::ConcatLowerLower(d, u[4 + j], u[j]);
        v[j + 4] = hn::ConcatUpperUpper(d, u[4 + j], u[j]);
      });
    }
  }
#endif
}

// ---- Loading and storing complex data in the caller's layouts -------------------------------

// Interleaved data: kSwap exchanges real and imaginary parts (the inverse direction). Split data
// is swapped by exchanging the two pointers instead.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void LoadData(D d, T const* re, T const* im, std::size_t e, V<D>& r, V<D>& i) {
  if constexpr (kInterleaved) {
    (void)im;
    if constexpr (kSwap) {
      hn::LoadInterleaved2(d, re + 2 * e, i, r);
    } else {
      hn::LoadInterleaved2(d, re + 2 * e, r, i);
    }
  } else {
    r = hn::LoadU(d, re + e);
    i = hn::LoadU(d, im + e);
  }
}

template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void StoreData(D d, V<D> r, V<D> i, T* re, T* im, std::size_t e) {
  if constexpr (kInterleaved) {
    (void)im;
    if constexpr (kSwap) {
      hn::StoreInterleaved2(i, r, d, re + 2 * e);
    } else {
      hn::StoreInterleaved2(r, i, d, re + 2 * e);
    }
  } else {
    hn::StoreU(r, d, re + e);
    hn::StoreU(i, d, im + e);
  }
}

// The last stage of a row FFT straight into the destination: output k goes to element
// out_base + out_stride k of the caller's array.
template <size_t R, bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void LastStageToOutput(D d, T const* HWY_RESTRICT re, T const* HWY_RESTRICT im, VecPlan const& plan,
                                  uint32_t const* base, T* dre, T* dim, std::size_t out_base, std::size_t out_stride) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const blocks = plan.length / R;
  constexpr std::size_t kPer = kInterleaved ? 2 : 1;  // array elements per complex value
  std::size_t const j_step = kPer * out_stride * plan.block_step;
  for (std::size_t b = 0; b < blocks; ++b) {
    T const* const br = re + b * R * lanes;
    T const* const bi = im + b * R * lanes;
    std::size_t const at = kPer * (out_base + out_stride * base[b]);
    T* const o_re = dre + at;
    T* const o_im = dim + at;
    auto put = [&](std::size_t j, V<D> r, V<D> i) HWY_ATTR __attribute__((always_inline)) {
      if constexpr (kInterleaved) {
        if constexpr (kSwap) {
          hn::StoreInterleaved2(i, r, d, o_re + j * j_step);
        } else {
          hn::StoreInterleaved2(r, i, d, o_re + j * j_step);
        }
      } else {
        hn::StoreU(r, d, o_re + j * j_step);
        hn::StoreU(i, d, o_im + j * j_step);
      }
    };
    if constexpr (R == 8) {
      auto get = [&](std::size_t j, V<D>& r, V<D>& i) HWY_ATTR __attribute__((always_inline)) {
        r = hn::Load(d, br + j * lanes);
        i = hn::Load(d, bi + j * lanes);
      };
      Dft8InHalves(d, get, put);
    } else {
      V<D> xr[R], xi[R];
      Unroll<R>(VELSIG_UNROLLED(j) {
        xr[j] = hn::Load(d, br + j * lanes);
        xi[j] = hn::Load(d, bi + j * lanes);
      });
      Dft<R>(d, xr, xi);
      Unroll<R>(VELSIG_UNROLLED(j) { put(j, xr[j], xi[j]); });
    }
  }
}

// A row FFT of the buffer (in place) whose outputs go straight to the destination.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void RowToOutput(D d, Description const* desc, VecPlan const& plan, T* re, T* im, T* dre, T* dim,
                            std::size_t out_base, std::size_t out_stride) {
  if (plan.stages <= 1) {
    auto load = [&](std::size_t e, V<D>& r, V<D>& i) {
      r = hn::Load(d, re + e * hn::Lanes(d));
      i = hn::Load(d, im + e * hn::Lanes(d));
    };
    auto store = [&](std::size_t k, std::size_t, V<D> r, V<D> i) {
      StoreData<kInterleaved, kSwap>(d, r, i, dre, dim, out_base + out_stride * k);
    };
    RunVec(d, desc, plan, re, im, load, store);
    return;
  }
  MiddleStages(d, desc, plan, 0, re, im);
  uint32_t const* base = At<uint32_t>(desc, plan.block_base);
  switch (plan.stage[plan.stages - 1].radix) {
    case 4: LastStageToOutput<4, kInterleaved, kSwap>(d, re, im, plan, base, dre, dim, out_base, out_stride); break;
    case 16: LastStageToOutput<16, kInterleaved, kSwap>(d, re, im, plan, base, dre, dim, out_base, out_stride); break;
    default: LastStageToOutput<8, kInterleaved, kSwap>(d, re, im, plan, base, dre, dim, out_base, out_stride); break;
  }
}

// ---- The complex transform -----------------------------------------------------------------

// One pass (n < kMaxLanes^2): the whole transform as one batched FFT on single lanes, through a
// buffer on the stack. All input is read before any output is written.
template <bool kInterleaved, bool kSwap, bool kScale, typename T>
void SmallComplex(Description const* desc, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  One<T> const d1;
  alignas(64) T br[kSmallMax<T>];
  alignas(64) T bi[kSmallMax<T>];
  V<One<T>> const vs = hn::Set(d1, scale);
  auto load = [&](std::size_t e, V<One<T>>& r, V<One<T>>& i) {
    LoadData<kInterleaved, kSwap>(d1, sre, sim, e, r, i);
    if constexpr (kScale) {
      r = hn::Mul(r, vs);
      i = hn::Mul(i, vs);
    }
  };
  auto store = [&](std::size_t k, std::size_t, V<One<T>> r, V<One<T>> i) {
    StoreData<kInterleaved, kSwap>(d1, r, i, dre, dim, k);
  };
  RunVec(d1, desc, desc->complex.rows, br, bi, load, store);
}

// The twiddle w_n^(k1 m) for the Lanes columns m = c, c + 1, ... of a panel: t[k1][c mod G],
// times s[k1][c / G] when the table is factored (kFactored).
template <typename T>
struct ColumnTwiddles {
  explicit ColumnTwiddles(Description const* desc)
      : t_re(At<T>(desc, desc->complex.tw_t)),
        t_im(t_re + std::size_t{desc->complex.l1} * desc->complex.group),
        s(desc->complex.tw_s != 0 ? At<T>(desc, desc->complex.tw_s) : nullptr),
        group(desc->complex.group),
        group_bits(desc->complex.group_bits),
        m_bits(desc->complex.m_bits) {}
  T const* t_re;
  T const* t_im;
  T const* s;
  std::size_t group, group_bits, m_bits;
};

template <bool kFactored, class D, typename T = hn::TFromD<D>>
HWY_INLINE void ColumnTwiddle(D d, ColumnTwiddles<T> const& tw, std::size_t k1, std::size_t c, V<D>& wr,
                              V<D>& wi) {
  std::size_t const at = k1 * tw.group + (c & (tw.group - 1));
  wr = hn::Load(d, tw.t_re + at);
  wi = hn::Load(d, tw.t_im + at);
  if constexpr (kFactored) {
    T const* sp = tw.s + 2 * (((k1 << tw.m_bits) + c) >> tw.group_bits);
    CMul(wr, wi, hn::Set(d, sp[0]), hn::Set(d, sp[1]));
  }
}

// The vector of chunk g that holds column m (row m >> m2_bits of the chunk, padded).
inline std::size_t ChunkVector(ComplexPlan const& cp, std::size_t g, std::size_t m) {
  return g * cp.chunk + (m >> cp.m2_bits) * cp.m2_stride + (m & (cp.m2 - 1));
}

// Lanes consecutive rows k1 = g Lanes ... of one column panel, twiddled, transposed into chunk g:
// lane l of the vector for column c + j is row g Lanes + l.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void StoreTransposed(D d, ComplexPlan const& cp, V<D>* vr, V<D>* vi, T* HWY_RESTRICT yre,
                                T* HWY_RESTRICT yim, std::size_t g, std::size_t c) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  Transpose(d, vr);
  Transpose(d, vi);
  std::size_t const at = ChunkVector(cp, g, c) * kLanes;
  T* const yr = yre + at;
  T* const yi = yim + at;
  Unroll<kLanes>(VELSIG_UNROLLED(j) {
    hn::Store(vr[j], d, yr + j * kLanes);
    hn::Store(vi[j], d, yi + j * kLanes);
  });
}

// The whole transform in registers, n = R x C on vectors of C lanes (n = n1 C + n2, k = k1 + R k2):
// the R-point FFTs over n1 lane by lane, the twiddle w_n^(k1 n2), a transposition of each block
// of C rows, and the C-point FFTs, whose outputs are C consecutive frequencies each.
template <size_t R, size_t C, bool kInterleaved, bool kSwap, bool kScale, typename T>
HWY_NOINLINE void SmallInRegisters(Description const* desc, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  hn::CappedTag<T, C> const d;
  static_assert(hn::MaxLanes(decltype(d)()) == C, "C lanes");
  V<decltype(d)> xr[R], xi[R];
  V<decltype(d)> const vs = hn::Set(d, scale);
  Unroll<R>(VELSIG_UNROLLED(n1) {
    LoadData<kInterleaved, kSwap>(d, sre, sim, n1 * C, xr[n1], xi[n1]);
    if constexpr (kScale) {
      xr[n1] = hn::Mul(xr[n1], vs);
      xi[n1] = hn::Mul(xi[n1], vs);
    }
  });
  Dft<R>(d, xr, xi);
  constexpr std::size_t kCBits = C == 2 ? 1 : (C == 4 ? 2 : 3);
  T const* const wre = At<T>(desc, desc->complex.tw_small[kCBits]);
  T const* const wim = wre + R * C;
  Unroll<R - 1>(VELSIG_UNROLLED(k) {
    CMul(xr[k + 1], xi[k + 1], hn::LoadU(d, wre + (k + 1) * C), hn::LoadU(d, wim + (k + 1) * C));
  });
  Unroll<R / C>(VELSIG_UNROLLED(b) {
    Transpose(d, xr + b * C);
    Transpose(d, xi + b * C);
    Dft<C>(d, xr + b * C, xi + b * C);
    Unroll<C>(VELSIG_UNROLLED(k2) {
      StoreData<kInterleaved, kSwap>(d, xr[b * C + k2], xi[b * C + k2], dre, dim, R * k2 + b * C);
    });
  });
}

// In registers where the processor's vectors allow (true when done).
template <bool kInterleaved, bool kSwap, bool kScale, typename T>
bool InRegisters(Description const* desc, T const* sre, T const* sim, T* dre, T* dim, T scale) {
#if HWY_TARGET != HWY_SCALAR
  constexpr std::size_t kLanes = hn::MaxLanes(Full<T>());
  std::size_t const n = desc->complex.n;
#define VELSIG_FFT_SMALL(R, C)                                                    \
  if (n == R * C) {                                                              \
    SmallInRegisters<R, C, kInterleaved, kSwap, kScale>(desc, sre, sim, dre, dim, scale); \
    return true;                                                                 \
  }
  VELSIG_FFT_SMALL(2, 2)
  VELSIG_FFT_SMALL(4, 2)
  if constexpr (kLanes >= 4) {
    VELSIG_FFT_SMALL(4, 4)
    VELSIG_FFT_SMALL(8, 4)
    if constexpr (kLanes >= 8) {
      VELSIG_FFT_SMALL(8, 8)
      VELSIG_FFT_SMALL(16, 8)
    } else {
      VELSIG_FFT_SMALL(16, 4)
    }
  } else {
    VELSIG_FFT_SMALL(8, 2)
    VELSIG_FFT_SMALL(16, 2)
  }
#undef VELSIG_FFT_SMALL
#else
  (void)desc, (void)sre, (void)sim, (void)dre, (void)dim, (void)scale;
#endif
  return false;
}

// Pass 1 of two with columns of at most 16 points: each panel of Lanes columns in one go, in
// registers from the source to the intermediate.
template <size_t kL1, bool kFactored, bool kInterleaved, bool kSwap, bool kScale, class D,
          typename T = hn::TFromD<D>>
HWY_NOINLINE void ColumnsInRegisters(D d, Description const* desc, T const* sre, T const* sim, T* HWY_RESTRICT yre,
                                     T* HWY_RESTRICT yim, T scale) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  static_assert(kL1 >= kLanes && kL1 % kLanes == 0, "whole groups of rows");
  ComplexPlan const cp = desc->complex;
  std::size_t const m = cp.m;
  ColumnTwiddles<T> const tw(desc);
  V<D> const vs = hn::Set(d, scale);
  for (std::size_t c = 0; c < m; c += kLanes) {
    V<D> xr[kL1], xi[kL1];
    Unroll<kL1>(VELSIG_UNROLLED(n1) {
      LoadData<kInterleaved, kSwap>(d, sre, sim, n1 * m + c, xr[n1], xi[n1]);
      if constexpr (kScale) {
        xr[n1] = hn::Mul(xr[n1], vs);
        xi[n1] = hn::Mul(xi[n1], vs);
      }
    });
    Dft<kL1>(d, xr, xi);
    Unroll<kL1 - 1>(VELSIG_UNROLLED(k) {
      V<D> wr, wi;
      ColumnTwiddle<kFactored>(d, tw, k + 1, c, wr, wi);
      CMul(xr[k + 1], xi[k + 1], wr, wi);
    });
    Unroll<kL1 / kLanes>(VELSIG_UNROLLED(g) {
      StoreTransposed(d, cp, xr + g * kLanes, xi + g * kLanes, yre, yim, g, c);
    });
  }
}

// Pass 1 of two: for each panel of Lanes columns, the column FFTs of length L1 through a panel
// buffer, the twiddle w_n^(m k1), and a transposition into the intermediate, which holds for each
// group of Lanes rows k1 their M elements one after the other: y[(g M + m) lanes + (k1 mod lanes)].
template <bool kInterleaved, bool kSwap, bool kScale, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void ColumnPass(D d, Description const* desc, T const* sre, T const* sim, T* HWY_RESTRICT yre,
                             T* HWY_RESTRICT yim, T* HWY_RESTRICT pre, T* HWY_RESTRICT pim, T scale) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  ComplexPlan const& cp = desc->complex;
  if (cp.columns.stages == 1) {
    bool const factored = cp.tw_s != 0;
#define VELSIG_FFT_COLUMNS(L1)                                                                              \
  return factored ? ColumnsInRegisters<L1, true, kInterleaved, kSwap, kScale>(d, desc, sre, sim, yre, yim, scale) \
                  : ColumnsInRegisters<L1, false, kInterleaved, kSwap, kScale>(d, desc, sre, sim, yre, yim, scale)
    if constexpr (kLanes <= 4) {
      if (cp.l1 == 4) VELSIG_FFT_COLUMNS(4);
    }
    if (cp.l1 == 8) VELSIG_FFT_COLUMNS(8);
    VELSIG_FFT_COLUMNS(16);
#undef VELSIG_FFT_COLUMNS
  }
  std::size_t const l1 = cp.l1;
  std::size_t const m = cp.m;
  ColumnTwiddles<T> const tw(desc);
  V<D> const vs = hn::Set(d, scale);
  uint32_t const* position = At<uint32_t>(desc, cp.columns.positions);
  for (std::size_t c = 0; c < m; c += kLanes) {
    auto load = [&](std::size_t n1, V<D>& r, V<D>& i) {
      LoadData<kInterleaved, kSwap>(d, sre, sim, n1 * m + c, r, i);
      if constexpr (kScale) {
        r = hn::Mul(r, vs);
        i = hn::Mul(i, vs);
      }
    };
    auto store = [&](std::size_t k1, std::size_t pos, V<D> r, V<D> i) {
      if (k1 != 0) {
        V<D> wr, wi;
        if (tw.s != nullptr) {
          ColumnTwiddle<true>(d, tw, k1, c, wr, wi);
        } else {
          ColumnTwiddle<false>(d, tw, k1, c, wr, wi);
        }
        CMul(r, i, wr, wi);
      }
      hn::Store(r, d, pre + pos * kLanes);
      hn::Store(i, d, pim + pos * kLanes);
    };
    RunVec(d, desc, cp.columns, pre, pim, load, store);
    // Rows k1 sit at their butterflies' positions; gather Lanes consecutive rows and transpose.
    for (std::size_t g = 0; g < l1 / kLanes; ++g) {
      V<D> vr[kLanes], vi[kLanes];
      Unroll<kLanes>(VELSIG_UNROLLED(l) {
        std::size_t const row = position[g * kLanes + l];
        vr[l] = hn::Load(d, pre + row * kLanes);
        vi[l] = hn::Load(d, pim + row * kLanes);
      });
      StoreTransposed(d, cp, vr, vi, yre, yim, g, c);
    }
  }
}

// The rest, chunk by chunk: each chunk holds Lanes rows k1 = g Lanes + l. With three passes, first
// the column FFTs of length L2 of the chunk's matrix, in place, with the twiddle w_M^(m2 k2);
// then the row FFTs of length M2, each output k3 of row k2 going to X[k1 + L1 (k2 + L2 k3)].
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void ChunkPass(D d, Description const* desc, T* HWY_RESTRICT yre, T* HWY_RESTRICT yim, T* dre, T* dim,
                            T* HWY_RESTRICT qre, T* HWY_RESTRICT qim) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  ComplexPlan const& cp = desc->complex;
  std::size_t const l1 = cp.l1;
  std::size_t const l2 = cp.l2;
  std::size_t const m2 = cp.m2;
  std::size_t const stride = cp.m2_stride;
  T const* const tw = cp.passes == 3 ? At<T>(desc, cp.tw_inner) : nullptr;
  uint32_t const* const inner_position = cp.passes == 3 ? At<uint32_t>(desc, cp.inner.positions) : nullptr;
  for (std::size_t g = 0; g < l1 / kLanes; ++g) {
    T* const cr = yre + g * cp.chunk * kLanes;
    T* const ci = yim + g * cp.chunk * kLanes;
    if (cp.passes == 3) {
      for (std::size_t col = 0; col < m2; ++col) {
        T* const colr = cr + col * kLanes;
        T* const coli = ci + col * kLanes;
        auto load = [&](std::size_t n2, V<D>& r, V<D>& i) {
          r = hn::Load(d, colr + n2 * stride * kLanes);
          i = hn::Load(d, coli + n2 * stride * kLanes);
        };
        T const* const w = tw + 2 * col * l2;
        auto store = [&](std::size_t k2, std::size_t pos, V<D> r, V<D> i) {
          if (k2 != 0 && col != 0) CMul(r, i, hn::Set(d, w[2 * k2]), hn::Set(d, w[2 * k2 + 1]));
          hn::Store(r, d, qre + pos * kLanes);
          hn::Store(i, d, qim + pos * kLanes);
        };
        RunVec(d, desc, cp.inner, qre, qim, load, store);
        for (std::size_t k2 = 0; k2 < l2; ++k2) {
          std::size_t const pos = cp.inner.stages > 1 ? inner_position[k2] : k2;
          hn::Store(hn::Load(d, qre + pos * kLanes), d, colr + k2 * stride * kLanes);
          hn::Store(hn::Load(d, qim + pos * kLanes), d, coli + k2 * stride * kLanes);
        }
      }
    }
    for (std::size_t k2 = 0; k2 < l2; ++k2) {
      RowToOutput<kInterleaved, kSwap>(d, desc, cp.rows, cr + k2 * stride * kLanes, ci + k2 * stride * kLanes, dre,
                                       dim, g * kLanes + l1 * k2, l1 * l2);
    }
  }
}

template <bool kInterleaved, bool kSwap, bool kScale, typename T>
void ComplexPasses(Description const* desc, T const* sre, T const* sim, T* dre, T* dim, T scale, uint8_t* work) {
  ComplexPlan const& cp = desc->complex;
  if (InRegisters<kInterleaved, kSwap, kScale>(desc, sre, sim, dre, dim, scale)) return;
  if (cp.passes == 1) {
    SmallComplex<kInterleaved, kSwap, kScale>(desc, sre, sim, dre, dim, scale);
    return;
  }
  Full<T> const d;
  uint8_t* const base = AlignWork(work);
  T* const yre = reinterpret_cast<T*>(base);
  T* const yim = reinterpret_cast<T*>(base + cp.work_im);
  T* const pre = reinterpret_cast<T*>(base + cp.work_panel);
  T* const pim = pre + std::size_t{cp.l1} * hn::Lanes(d);
  T* const qre = reinterpret_cast<T*>(base + cp.work_panel2);
  T* const qim = qre + std::size_t{cp.l2} * hn::Lanes(d);
  ColumnPass<kInterleaved, kSwap, kScale>(d, desc, sre, sim, yre, yim, pre, pim, scale);
  ChunkPass<kInterleaved, kSwap>(d, desc, yre, yim, dre, dim, qre, qim);
}

// Complex transform of the description's n points, in either layout and direction. For split
// data the inverse exchanges the pointers of real and imaginary parts.
template <typename T>
void Complex(Description const* desc, T const* sre, T const* sim, T* dre, T* dim, bool interleaved, bool inverse,
             uint8_t* work) {
  T const scale = static_cast<T>(inverse ? desc->scale_inv : desc->scale_fwd);
  bool const scaled = scale != T(1);
  if (interleaved) {
    if (inverse) {
      if (scaled) {
        ComplexPasses<true, true, true>(desc, sre, sim, dre, dim, scale, work);
      } else {
        ComplexPasses<true, true, false>(desc, sre, sim, dre, dim, scale, work);
      }
    } else if (scaled) {
      ComplexPasses<true, false, true>(desc, sre, sim, dre, dim, scale, work);
    } else {
      ComplexPasses<true, false, false>(desc, sre, sim, dre, dim, scale, work);
    }
  } else {
    if (inverse) {
      std::swap(sre, sim);
      std::swap(dre, dim);
    }
    if (scaled) {
      ComplexPasses<false, false, true>(desc, sre, sim, dre, dim, scale, work);
    } else {
      ComplexPasses<false, false, false>(desc, sre, sim, dre, dim, scale, work);
    }
  }
}

// ---- The real transform ---------------------------------------------------------------------

// u for the Lanes frequencies k, k + 1, ...: -i w_N^k / 2.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void RealTwiddle(D d, Description const* desc, std::size_t k, V<D>& ur, V<D>& ui) {
  RealPlan const& rp = desc->real;
  T const* lo_re = At<T>(desc, rp.u_lo);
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
  T const* hp = At<T>(desc, rp.u_hi) + 2 * hi;
  CMul(ur, ui, hn::Set(d, hp[0]), hn::Set(d, hp[1]));
}

// The butterfly that separates and recombines the spectra of even and odd samples, for the pairs
// k and n - k of Lanes consecutive k: A = in[k], B = conj in[n - k], e = (A + B) / 2,
// t = u (A - B); out[k] = e + t, out[n - k] = conj(e - t), times `scale` when kScale.
// Forward (Separate): in = Z = DFT_n(x[2j] + i x[2j + 1]), out = X, in place.
// Inverse (Combine): in = X, u conjugated, out = Z from src into dst (which may be src).
template <bool kConjugate, bool kScale, class D, typename T = hn::TFromD<D>>
HWY_INLINE void PairButterfly(D d, Description const* desc, T const* src, T* dst, std::size_t n, std::size_t k,
                              V<D> scale) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const back = n - k - (lanes - 1);
  V<D> ar, ai, br, bi;
  hn::LoadInterleaved2(d, src + 2 * k, ar, ai);
  hn::LoadInterleaved2(d, src + 2 * back, br, bi);
  br = hn::Reverse(d, br);
  bi = hn::Reverse(d, bi);
  V<D> ur, ui;
  RealTwiddle(d, desc, k, ur, ui);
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
// narrower ones for what is left.
template <typename T, class Body>
HWY_INLINE void ForPairs(std::size_t n, std::size_t& k, Body&& body) {
  Full<T> const d;
  for (; k + hn::Lanes(d) <= n / 2; k += hn::Lanes(d)) body(d, k);
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(Full<T>()) > 4) {
    hn::CappedTag<T, 4> const d4;
    for (; k + 4 <= n / 2; k += 4) body(d4, k);
  }
  if constexpr (hn::MaxLanes(Full<T>()) > 2) {
    hn::CappedTag<T, 2> const d2;
    for (; k + 2 <= n / 2; k += 2) body(d2, k);
  }
#endif
  One<T> const d1;
  for (; k <= n / 2; ++k) body(d1, k);
}

template <bool kScale, typename T>
void SeparateSpectra(Description const* desc, T* dst, T scale) {
  std::size_t const n = desc->complex.n;
  // k = 0: X[0] = Re Z0 + Im Z0, X[n] = Re Z0 - Im Z0, both real.
  T const a = dst[0];
  T const b = dst[1];
  dst[0] = kScale ? (a + b) * scale : a + b;
  dst[1] = T(0);
  dst[2 * n] = kScale ? (a - b) * scale : a - b;
  dst[2 * n + 1] = T(0);
  std::size_t k = 1;
  ForPairs<T>(n, k, [&](auto d, std::size_t at) {
    PairButterfly<false, kScale>(d, desc, dst, dst, n, at, hn::Set(d, scale));
  });
}

template <typename T>
void CombineSpectra(Description const* desc, T const* src, T* dst, T factor) {
  std::size_t const n = desc->complex.n;
  T const a = src[0];
  T const b = src[2 * n];
  dst[0] = (a + b) * T(0.5) * factor;
  dst[1] = (a - b) * T(0.5) * factor;
  std::size_t k = 1;
  ForPairs<T>(n, k, [&](auto d, std::size_t at) {
    PairButterfly<true, true>(d, desc, src, dst, n, at, hn::Set(d, factor));
  });
}

template <typename T>
void Real(Description const* desc, T const* src, T* dst, bool inverse, uint8_t* work) {
  int32_t const order = desc->order;
  if (!inverse) {
    T const scale = static_cast<T>(desc->scale_fwd);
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
    ComplexPasses<true, false, false>(desc, src, src + 1, dst, dst + 1, T(1), work);
    if (scale != T(1)) {
      SeparateSpectra<true>(desc, dst, scale);
    } else {
      SeparateSpectra<false>(desc, dst, scale);
    }
    return;
  }
  T const scale = static_cast<T>(desc->scale_inv);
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
  CombineSpectra(desc, src, dst, T(2) * scale);
  ComplexPasses<true, true, false>(desc, dst, dst + 1, dst, dst + 1, T(1), work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_KERNELS_INL_H_
