// The passes of the complex transform, for one processor variant.
//
// The lanes of a vector are always independent transforms of the same length ("batched"): the
// columns of the n = L1 x M decomposition in the first pass, and after one transposition the rows
// in the second. The only shuffles are that transposition and the (de)interleaving of interleaved
// data at the edges.
//
// The inverse transform is the forward one with real and imaginary parts exchanged on the way in
// and out: swap(DFT(swap(x))) = N IDFT(x).

#if defined(VELSIG_ENGINE_FFT_COMPLEX_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_COMPLEX_INL_H_
#undef VELSIG_ENGINE_FFT_COMPLEX_INL_H_
#else
#define VELSIG_ENGINE_FFT_COMPLEX_INL_H_
#endif

#include "engine/fft/butterflies-inl.h"
#include "engine/fft/layout.h"
#include "engine/fft/stages-inl.h"
#include "engine/fft/transpose-inl.h"
#include "engine/stream.h"

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ---- Loading and storing complex data in the caller's layouts -------------------------------

// Interleaved data: kSwap exchanges real and imaginary parts (the inverse direction).
// Deinterleaved data is swapped by exchanging the two pointers instead.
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

// On AVX2 the chunks of interleaved data hold their rows in store order: lane l of a chunk vector
// holds row RowOfLane(l) of its group of Lanes rows, the order in which InterleaveLower and
// InterleaveUpper of the real and the imaginary parts give Lanes consecutive complex values, so
// that each output vector of a row FFT takes two shuffles within 128-bit blocks where
// StoreInterleaved2 takes four. The column passes put the rows in that order for free (their
// transposition takes its rows in any order); deinterleaved data keeps the natural order.
#if HWY_TARGET == HWY_AVX2
constexpr bool kStoreOrder = true;
#else
constexpr bool kStoreOrder = false;
#endif

template <std::size_t kLanes>
constexpr std::size_t RowOfLane(std::size_t l) {
  // Vectors of fewer than four lanes (the portable variant's, which never take this order but
  // compile the calls) keep their order.
  if constexpr (kLanes < 4) {
    return l;
  } else {
    std::size_t const block = kLanes / 2;  // lanes per 128-bit block
    std::size_t const q = l / block;
    std::size_t const t = l % block;
    return t < block / 2 ? q * (block / 2) + t : kLanes / 2 + q * (block / 2) + (t - block / 2);
  }
}

// Vectors vr[0..C) and vi[0..C) put in store order: vector l takes row RowOfLane<C>(l), so that
// the transposition leaves each row's values where its interleaving store wants them.
template <std::size_t C, class V>
HWY_INLINE void ToStoreOrder(V* vr, V* vi) {
  V wr[C], wi[C];
  Unroll<C>(VELSIG_UNROLLED(l) {
    wr[l] = vr[RowOfLane<C>(l)];
    wi[l] = vi[RowOfLane<C>(l)];
  });
  Unroll<C>(VELSIG_UNROLLED(l) {
    vr[l] = wr[l];
    vi[l] = wi[l];
  });
}

// Lanes complex values at `out` (interleaved) from a row FFT's output vectors, in store order
// where the chunks hold it.
template <bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void StoreRowInterleaved(D d, V<D> r, V<D> i, T* out) {
  V<D> const a = kSwap ? i : r;
  V<D> const b = kSwap ? r : i;
#if HWY_TARGET == HWY_AVX2
  static_assert(kStoreOrder, "store order");
  hn::StoreU(hn::InterleaveLower(d, a, b), d, out);
  hn::StoreU(hn::InterleaveUpper(d, a, b), d, out + hn::Lanes(d));
#else
  hn::StoreInterleaved2(a, b, d, out);
#endif
}

// StoreData for the outputs of the row FFTs.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void StoreRowData(D d, V<D> r, V<D> i, T* re, T* im, std::size_t e) {
  if constexpr (kInterleaved) {
    (void)im;
    StoreRowInterleaved<kSwap>(d, r, i, re + 2 * e);
  } else {
    StoreData<false, kSwap>(d, r, i, re, im, e);
  }
}

// f(kSwap) with the exchange as a compile-time constant, for the small kernels and the row FFTs,
// which are compiled for both directions of interleaved data. Deinterleaved data is exchanged
// through its pointers and never here.
template <bool kInterleaved, class F>
HWY_INLINE void WithSwap(bool swap, F&& f) {
  if constexpr (kInterleaved) {
    if (swap) {
      f(std::true_type());
      return;
    }
  } else {
    (void)swap;
  }
  f(std::false_type());
}

// f(scaled) with std::false_type where the factor is 1, for the passes that take the factor on
// their loads: its products are a measurable share of a column pass (about one instruction in
// sixteen) and of a transform in registers.
template <typename T, class F>
HWY_INLINE void WithScale(T scale, F&& f) {
  if (scale == T(1)) {
    f(std::false_type());
  } else {
    f(std::true_type());
  }
}

// The last stage of a row FFT straight into the destination: output k goes to element
// out_base + out_stride k of the caller's array. A plan of several stages ends in radix 8.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void LastStageToOutput(D d, T const* HWY_RESTRICT re, T const* HWY_RESTRICT im, VecPlan const& plan,
                                  uint32_t const* base, T* dre, T* dim, std::size_t out_base, std::size_t out_stride) {
  constexpr std::size_t kRadix = 8;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const blocks = plan.length / kRadix;
  constexpr std::size_t kPer = kInterleaved ? 2 : 1;  // array elements per complex value
  std::size_t const j_step = kPer * out_stride * plan.block_step;
  for (std::size_t b = 0; b < blocks; ++b) {
    T const* const br = re + b * kRadix * lanes;
    T const* const bi = im + b * kRadix * lanes;
    std::size_t const at = kPer * (out_base + out_stride * base[b]);
    T* const o_re = dre + at;
    T* const o_im = dim + at;
    auto put = [&](std::size_t j, V<D> r, V<D> i) HWY_ATTR __attribute__((always_inline)) {
      if constexpr (kInterleaved) {
        StoreRowInterleaved<kSwap>(d, r, i, o_re + j * j_step);
      } else {
        hn::StoreU(r, d, o_re + j * j_step);
        hn::StoreU(i, d, o_im + j * j_step);
      }
    };
    auto get = [&](std::size_t j, V<D>& r, V<D>& i) HWY_ATTR __attribute__((always_inline)) {
      r = hn::Load(d, br + j * lanes);
      i = hn::Load(d, bi + j * lanes);
    };
    Dft8InHalves(d, get, put);
  }
}

// A row FFT of the buffer (in place) whose outputs go straight to the destination. Rows have 16
// points or more.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void RowToOutput(D d, Spec const* spec, VecPlan const& plan, T* re, T* im, T* dre, T* dim,
                            std::size_t out_base, std::size_t out_stride) {
  if (plan.stages == 1) {
    auto load = [&](std::size_t e, V<D>& r, V<D>& i) {
      r = hn::Load(d, re + e * hn::Lanes(d));
      i = hn::Load(d, im + e * hn::Lanes(d));
    };
    auto store = [&](std::size_t k, std::size_t, V<D> r, V<D> i) {
      StoreRowData<kInterleaved, kSwap>(d, r, i, dre, dim, out_base + out_stride * k);
    };
    SingleStage<16>(d, load, store);
    return;
  }
  MiddleStages(d, spec, plan, 0, re, im);
  LastStageToOutput<kInterleaved, kSwap>(d, re, im, plan, At<uint32_t>(spec, plan.block_base), dre, dim, out_base,
                                         out_stride);
}

// ---- The complex transform -----------------------------------------------------------------

// One pass (n < kMaxLanes^2): the whole transform as one batched FFT on single lanes, through a
// buffer on the stack. All input is read before any output is written. Only the portable variant
// takes it beyond 2 points.
template <bool kInterleaved, bool kSwap, typename T>
void SmallComplex(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  One<T> const d1;
  alignas(64) T br[kSmallMax<T>];
  alignas(64) T bi[kSmallMax<T>];
  V<One<T>> const vs = hn::Set(d1, scale);
  auto load = [&](std::size_t e, V<One<T>>& r, V<One<T>>& i) {
    LoadData<kInterleaved, kSwap>(d1, sre, sim, e, r, i);
    r = hn::Mul(r, vs);
    i = hn::Mul(i, vs);
  };
  auto store = [&](std::size_t k, std::size_t, V<One<T>> r, V<One<T>> i) {
    StoreData<kInterleaved, kSwap>(d1, r, i, dre, dim, k);
  };
#if HWY_TARGET == HWY_SCALAR
  RunVec(d1, spec, spec->complex.rows, br, bi, load, store);
#else
  // The vectors of every other variant take the transforms from 4 points up (InRegisters).
  (void)br, (void)bi;
  if (spec->complex.n == 1) {
    V<One<T>> r, i;
    load(0, r, i);
    store(0, 0, r, i);
  } else {
    SingleStage<2>(d1, load, store);
  }
#endif
}

// The twiddle w_n^(k1 m) for the Lanes columns m = c, c + 1, ... of a panel: t[k1][c mod G],
// times s[k1][c / G] when the table is factored (kFactored).
template <typename T>
struct ColumnTwiddles {
  explicit ColumnTwiddles(Spec const* spec)
      : t_re(At<T>(spec, spec->complex.tw_t)),
        t_im(t_re + std::size_t{spec->complex.l1} * spec->complex.tw_t_stride),
        s(spec->complex.tw_s != 0 ? At<T>(spec, spec->complex.tw_s) : nullptr),
        group(spec->complex.group),
        stride(spec->complex.tw_t_stride),
        group_bits(spec->complex.group_bits),
        m_bits(spec->complex.m_bits) {}
  T const* t_re;
  T const* t_im;
  T const* s;
  std::size_t group, stride, group_bits, m_bits;
};

template <bool kFactored, class D, typename T = hn::TFromD<D>>
HWY_INLINE void ColumnTwiddle(D d, ColumnTwiddles<T> const& tw, std::size_t k1, std::size_t c, V<D>& wr,
                              V<D>& wi) {
  std::size_t const at = k1 * tw.stride + (c & (tw.group - 1));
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
// Interleaved data: lane l is row g Lanes + RowOfLane(l) on AVX2 (kStoreOrder).
// kOctets: the panel's lanes hold the columns c + RowOfLane(l) (LoadOctet), vector j of the
// transposition column c + RowOfLane(j).
template <bool kInterleaved, bool kOctets = false, class D, typename T = hn::TFromD<D>>
HWY_INLINE void StoreTransposed(D d, ComplexPlan const& cp, V<D>* vr, V<D>* vi, T* HWY_RESTRICT yre,
                                T* HWY_RESTRICT yim, std::size_t g, std::size_t c) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  if constexpr (kInterleaved && kStoreOrder) ToStoreOrder<kLanes>(vr, vi);
  Transpose(d, vr);
  Transpose(d, vi);
  std::size_t const at = ChunkVector(cp, g, c) * kLanes;
  T* const yr = yre + at;
  T* const yi = yim + at;
  Unroll<kLanes>(VELSIG_UNROLLED(j) {
    std::size_t const column = kOctets ? RowOfLane<kLanes>(j) : j;
    hn::Store(vr[j], d, yr + column * kLanes);
    hn::Store(vi[j], d, yi + column * kLanes);
  });
}

// Lane l of a vector of K complex values holds offset LaneOrder(l) of its group of K in the
// transforms over a buffer on the stack: the store order for interleaved data on AVX2 (lanes 0, 2,
// 1, 3 of four; 0, 1, 4, 5, 2, 3, 6, 7 of eight), the natural order otherwise.
template <bool kInterleaved, std::size_t K>
constexpr std::size_t LaneOrder(std::size_t l) {
  return kInterleaved && kStoreOrder ? RowOfLane<K>(l) : l;
}

// Four complex values e ... e + 3 of the source, in lane order: interleaved data on AVX2 takes
// one shuffle per vector within 128-bit blocks (lanes e, e + 2, e + 1, e + 3) where
// LoadInterleaved2 takes two.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void LoadQuad(D d, T const* re, T const* im, std::size_t e, V<D>& r, V<D>& i) {
#if HWY_TARGET == HWY_AVX2
  if constexpr (kInterleaved) {
    (void)im;
    V<D> const lo = hn::LoadU(d, re + 2 * e);
    V<D> const hi = hn::LoadU(d, re + 2 * e + hn::Lanes(d));
    V<D> const a = hn::InterleaveLower(d, lo, hi);
    V<D> const b = hn::InterleaveUpper(d, lo, hi);
    r = kSwap ? b : a;
    i = kSwap ? a : b;
    return;
  }
#endif
  LoadData<kInterleaved, kSwap>(d, re, im, e, r, i);
}

// Eight complex values e ... e + 7 of the source, lane l holding offset RowOfLane<8>(l) (0, 1, 4,
// 5, 2, 3, 6, 7) for interleaved data on AVX2: one shuffle per vector within 128-bit blocks, where
// LoadInterleaved2 takes two, the second across the blocks.
template <bool kInterleaved, bool kSwap, class D, typename T = hn::TFromD<D>>
HWY_INLINE void LoadOctet(D d, T const* re, T const* im, std::size_t e, V<D>& r, V<D>& i) {
#if HWY_TARGET == HWY_AVX2
  if constexpr (kInterleaved && sizeof(T) == 4) {
    (void)im;
    __m256 const lo = hn::LoadU(d, re + 2 * e).raw;
    __m256 const hi = hn::LoadU(d, re + 2 * e + hn::Lanes(d)).raw;
    V<D> const a{_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))};
    V<D> const b{_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
    r = kSwap ? b : a;
    i = kSwap ? a : b;
    return;
  }
#endif
  LoadData<kInterleaved, kSwap>(d, re, im, e, r, i);
}

// The whole transform in registers, n = R x C on vectors of C lanes (n = n1 C + n2, k = k1 + R k2):
// the R-point FFTs over n1 lane by lane, the twiddle w_n^(k1 n2), a transposition of each block
// of C rows, and the C-point FFTs, whose outputs are C consecutive frequencies each. At these
// lengths the scaling of the inputs is a measurable part of the work, so it is left out where the
// factor is 1 (kScale false); a branch around the products instead costs the inverse (which is
// scaled) a measurable share.
template <size_t R, size_t C, bool kInterleaved, bool kSwap, bool kScale, typename T>
HWY_NOINLINE void SmallInRegisters(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  hn::CappedTag<T, C> const d;
  static_assert(hn::MaxLanes(decltype(d)()) == C, "C lanes");
  V<decltype(d)> xr[R], xi[R];
  V<decltype(d)> const vs = hn::Set(d, scale);
  // Interleaved data in whole vectors of AVX2 leaves in store order (StoreRowInterleaved): the
  // rows of each block go into the transposition in the order of the lanes they become. Double
  // data comes in lane order as well (LoadQuad), with the twiddles of tw_quad in that order.
  constexpr bool kRowOrder = kInterleaved && kStoreOrder && C * sizeof(T) == 32;
  constexpr bool kQuads = kRowOrder && C == 4;
  Unroll<R>(VELSIG_UNROLLED(n1) {
    if constexpr (kQuads) {
      LoadQuad<kInterleaved, kSwap>(d, sre, sim, n1 * C, xr[n1], xi[n1]);
    } else {
      LoadData<kInterleaved, kSwap>(d, sre, sim, n1 * C, xr[n1], xi[n1]);
    }
    if constexpr (kScale) {
      xr[n1] = hn::Mul(xr[n1], vs);
      xi[n1] = hn::Mul(xi[n1], vs);
    }
  });
  Dft<R>(d, xr, xi);
  constexpr std::size_t kCBits = C == 2 ? 1 : (C == 4 ? 2 : 3);
  T const* const wre = At<T>(spec, kQuads ? spec->complex.tw_quad : spec->complex.tw_small[kCBits]);
  T const* const wim = wre + R * C;
  Unroll<R - 1>(VELSIG_UNROLLED(k) {
    CMul(xr[k + 1], xi[k + 1], hn::LoadU(d, wre + (k + 1) * C), hn::LoadU(d, wim + (k + 1) * C));
  });
  Unroll<R / C>(VELSIG_UNROLLED(b) {
    V<decltype(d)>* const vr = xr + b * C;
    V<decltype(d)>* const vi = xi + b * C;
    if constexpr (kRowOrder) ToStoreOrder<C>(vr, vi);
    Transpose(d, vr);
    Transpose(d, vi);
    if constexpr (kQuads) {
      // Vector j holds n2 = LaneOrder(j): 0, 2, 1, 3.
      std::swap(vr[1], vr[2]);
      std::swap(vi[1], vi[2]);
    }
    Dft<C>(d, vr, vi);
    Unroll<C>(VELSIG_UNROLLED(k2) {
      if constexpr (kRowOrder) {
        StoreRowInterleaved<kSwap>(d, vr[k2], vi[k2], dre + 2 * (R * k2 + b * C));
      } else {
        StoreData<kInterleaved, kSwap>(d, vr[k2], vi[k2], dre, dim, R * k2 + b * C);
      }
    });
  });
}

// The first sweep of the transforms in registers of n = R x C points on vectors of K = 4 (double)
// or 8 (float) lanes (n = C n1 + n2, k = k1 + R k2), over a buffer on the stack where (n / K) x K in
// registers spills the 16 vector registers throughout: per group of K columns n2 (LoadQuad,
// LoadOctet) the R-point FFTs over n1, the twiddle w_n^(k1 n2) (tw_quad, [k1][n2] in lane order)
// and the transposition of its R / K blocks of K x K into the buffer ([n2][k1 / K] vectors, lanes
// k1 in lane order). kBlockMajor: [k1 / K][n2] vectors instead, so that each block of rows is one
// contiguous run for the sweeps that follow block by block.
template <size_t R, size_t C, bool kInterleaved, bool kSwap, bool kScale, bool kBlockMajor = false, class D,
          typename T = hn::TFromD<D>>
HWY_INLINE void ColumnsToBuffer(D d, Spec const* spec, T const* sre, T const* sim, T scale, T* HWY_RESTRICT br,
                                T* HWY_RESTRICT bi) {
  using Vec = V<D>;
  constexpr std::size_t K = hn::MaxLanes(D());
  static_assert(K == 4 || K == 8, "quads or octets");
  constexpr std::size_t kBlocks = R / K;
  // The interleaved double inverse (`scale` is the factor of tw_quad_scaled) multiplies by its factor
  // in the twiddles and in row 0 after the R-point FFTs, where the inputs would take R times the
  // products.
  constexpr bool kScaledTwiddles = kInterleaved && kSwap && kScale && sizeof(T) == sizeof(double);
  T const* const wre = At<T>(spec, kScaledTwiddles ? spec->complex.tw_quad_scaled : spec->complex.tw_quad);
  T const* const wim = wre + R * C;
  Vec const vs = hn::Set(d, scale);
  auto group = [&](std::size_t h) HWY_ATTR __attribute__((always_inline)) {
    Vec xr[R], xi[R];
    Unroll<R>(VELSIG_UNROLLED(n1) {
      if constexpr (K == 4) {
        LoadQuad<kInterleaved, kSwap>(d, sre, sim, C * n1 + K * h, xr[n1], xi[n1]);
      } else {
        LoadOctet<kInterleaved, kSwap>(d, sre, sim, C * n1 + K * h, xr[n1], xi[n1]);
      }
      if constexpr (kScale && !kScaledTwiddles) {
        xr[n1] = hn::Mul(xr[n1], vs);
        xi[n1] = hn::Mul(xi[n1], vs);
      }
    });
    Dft<R>(d, xr, xi);
    if constexpr (kScaledTwiddles) {
      xr[0] = hn::Mul(xr[0], vs);
      xi[0] = hn::Mul(xi[0], vs);
    }
    Unroll<R - 1>(VELSIG_UNROLLED(k) {
      CMul(xr[k + 1], xi[k + 1], hn::Load(d, wre + (k + 1) * C + K * h), hn::Load(d, wim + (k + 1) * C + K * h));
    });
    Unroll<kBlocks>(VELSIG_UNROLLED(b) {
      Vec vr[K], vi[K];
      Unroll<K>(VELSIG_UNROLLED(l) {
        vr[l] = xr[K * b + LaneOrder<kInterleaved, K>(l)];
        vi[l] = xi[K * b + LaneOrder<kInterleaved, K>(l)];
      });
      Transpose(d, vr);
      Transpose(d, vi);
      Unroll<K>(VELSIG_UNROLLED(j) {
        std::size_t const n2 = K * h + LaneOrder<kInterleaved, K>(j);
        std::size_t const at = (kBlockMajor ? b * C + n2 : n2 * kBlocks + b) * K;
        hn::Store(vr[j], d, br + at);
        hn::Store(vi[j], d, bi + at);
      });
    });
  };
  // Two groups (64 double points) unrolled, as the whole transform fits the
  // instruction cache either way.
  if constexpr (C / K <= 2) {
    Unroll<C / K>(VELSIG_UNROLLED(h) { group(h); });
  } else {
    for (std::size_t h = 0; h < C / K; ++h) group(h);
  }
}

// The C-point FFT over n2 of the vectors at br[n2 step] and bi[n2 step], output k to `put` (C = 4,
// 8 or 16); 16 points as two halves (the 16-point butterfly in registers spills, and measured
// slower).
template <size_t C, class D, class Put, typename T = hn::TFromD<D>>
HWY_INLINE void BufferColumn(D d, T const* br, T const* bi, std::size_t step, Put&& put) {
  using Vec = V<D>;
  auto get = [&](std::size_t n2, Vec& r, Vec& i) HWY_ATTR __attribute__((always_inline)) {
    r = hn::Load(d, br + n2 * step);
    i = hn::Load(d, bi + n2 * step);
  };
  if constexpr (C == 4) {
    Vec r[4], i[4];
    Unroll<4>(VELSIG_UNROLLED(n2) { get(n2, r[n2], i[n2]); });
    Dft<4>(d, r, i);
    Unroll<4>(VELSIG_UNROLLED(k) { put(k, r[k], i[k]); });
  } else if constexpr (C == 8) {
    Dft8InHalves(d, get, put);
  } else {
    static_assert(C == 16, "columns of 8 or 16");
    Dft16InHalves(d, get, put);
  }
}

// The last sweep of SmallThreeSweeps on vectors of K = 4 (double) or 8 (float) lanes, for block b
// of rows k1 (the buffer from br + K b, one n2 to the next `step` elements apart): for each j1 < J
// the C-point FFT over the n2 = C j1 ... C j1 + C - 1, whose outputs k are the K consecutive
// frequencies R (j1 + J k) + K b ... Apart from the first sweep: that one form serves both the
// scaled and the unscaled transform. kBlockMajor: the buffer as ColumnsToBuffer leaves it with
// that flag (block b from br + J C K b, one n2 to the next K elements apart).
template <size_t R, size_t J, size_t C, bool kInterleaved, bool kSwap, bool kBlockMajor = false, typename T>
HWY_NOINLINE void BufferColumnsToOutput(T const* HWY_RESTRICT br, T const* HWY_RESTRICT bi, T* dre, T* dim,
                                        std::size_t b) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  using Vec = V<decltype(d)>;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  constexpr std::size_t kStep = kBlockMajor ? K : R;  // else R / K blocks of K lanes
  std::size_t const origin = kBlockMajor ? J * C * K * b : K * b;
  for (std::size_t j1 = 0; j1 < J; ++j1) {
    auto put = [&](std::size_t k, Vec r, Vec i) HWY_ATTR __attribute__((always_inline)) {
      StoreRowData<kInterleaved, kSwap>(d, r, i, dre, dim, R * (j1 + J * k) + K * b);
    };
    T const* const cr = br + origin + C * j1 * kStep;
    T const* const ci = bi + origin + C * j1 * kStep;
    BufferColumn<C>(d, cr, ci, kStep, put);
  }
}

// The middle sweep of SmallThreeSweeps for block b, in place: for each m2 < C2 the 8-point FFT over
// the n2 = C2 m1 + m2 with the twiddle w_(8 C2)^(j1 m2) (pairs [m2][j1]), output j1 to n2 = C2 j1 +
// m2. Independent of the layout and direction: one form serves all.
template <size_t R, size_t C2, typename T>
HWY_NOINLINE void EightPointSweep(T* HWY_RESTRICT br, T* HWY_RESTRICT bi, T const* HWY_RESTRICT inner, std::size_t b) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  using Vec = V<decltype(d)>;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  constexpr std::size_t kStep = R;
  T* const cr = br + K * b;
  T* const ci = bi + K * b;
  // m2 = 0, whose twiddles are 1, compiled apart from the rest (as in SixteenPointSweep).
  auto column = [&](std::size_t m2, auto twiddled) HWY_ATTR __attribute__((always_inline)) {
    Vec xr[8], xi[8];
    Unroll<8>(VELSIG_UNROLLED(m1) {
      xr[m1] = hn::Load(d, cr + (C2 * m1 + m2) * kStep);
      xi[m1] = hn::Load(d, ci + (C2 * m1 + m2) * kStep);
    });
    Dft8(d, xr, xi);
    if constexpr (decltype(twiddled)::value) {
      T const* const w = inner + 2 * 8 * m2;
      Unroll<7>(VELSIG_UNROLLED(j) {
        CMul(xr[j + 1], xi[j + 1], hn::Set(d, w[2 * (j + 1)]), hn::Set(d, w[2 * (j + 1) + 1]));
      });
    }
    Unroll<8>(VELSIG_UNROLLED(j1) {
      hn::Store(xr[j1], d, cr + (C2 * j1 + m2) * kStep);
      hn::Store(xi[j1], d, ci + (C2 * j1 + m2) * kStep);
    });
  };
  column(0, std::false_type());
  for (std::size_t m2 = 1; m2 < C2; ++m2) column(m2, std::true_type());
}

// EightPointSweep on vectors of eight float lanes, where the whole 8-point butterfly and its
// twiddles spill a third of the vectors: each output twiddled and stored as it comes from
// Dft8InPlaceInHalves.
template <size_t R, size_t C2, typename T>
HWY_NOINLINE void EightPointSweepInHalves(T* HWY_RESTRICT br, T* HWY_RESTRICT bi, T const* HWY_RESTRICT inner,
                                          std::size_t b) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  using Vec = V<decltype(d)>;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  constexpr std::size_t kStep = R;
  constexpr std::size_t kSlot = C2 * kStep;  // from one m1 (or j1) to the next
  for (std::size_t m2 = 0; m2 < C2; ++m2) {
    T* const sr = br + K * b + m2 * kStep;
    T* const si = bi + K * b + m2 * kStep;
    T const* const w = inner + 2 * 8 * m2;
    auto put = [&](std::size_t j1, Vec r, Vec i) HWY_ATTR __attribute__((always_inline)) {
      if (m2 != 0 && j1 != 0) CMul(r, i, hn::Set(d, w[2 * j1]), hn::Set(d, w[2 * j1 + 1]));
      hn::Store(r, d, sr + j1 * kSlot);
      hn::Store(i, d, si + j1 * kSlot);
    };
    Dft8InPlaceInHalves(d, sr, si, kSlot, put);
  }
}

// n = R x C points in two sweeps over a buffer on the stack, on vectors of K = 4 (double) or 8
// (float) lanes: ColumnsToBuffer, then per block of rows k1 the C-point FFTs over n2, whose outputs
// k2 are the K consecutive frequencies R k2 + K b ...
template <size_t R, size_t C, bool kInterleaved, bool kSwap, bool kScale, typename T>
HWY_NOINLINE void SmallTwoSweeps(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  static_assert(K * sizeof(T) == 32, "256-bit vectors");
  alignas(64) T br[R * C];
  alignas(64) T bi[R * C];
  ColumnsToBuffer<R, C, kInterleaved, kSwap, kScale>(d, spec, sre, sim, scale, br, bi);
  for (std::size_t b = 0; b < R / K; ++b) {
    auto put = [&](std::size_t k2, V<decltype(d)> r, V<decltype(d)> i) HWY_ATTR __attribute__((always_inline)) {
      StoreRowData<kInterleaved, kSwap>(d, r, i, dre, dim, R * k2 + K * b);
    };
    BufferColumn<C>(d, br + K * b, bi + K * b, R, put);
  }
}

// n = R x C points with C = 8 x C2 in three sweeps over a buffer on the stack, on vectors of K = 4
// (double) or 8 (float) lanes: ColumnsToBuffer, then per block of rows k1 the C-point FFTs over
// n2 = C2 m1 + m2 (k2 = j1 + 8 j2) as 8 x C2: in place the 8-point FFTs over m1 with the twiddle
// w_C^(j1 m2) (EightPointSweep), then the C2-point FFTs over m2, whose outputs j2 are the K
// consecutive frequencies R (j1 + 8 j2) + K b ...
template <size_t R, size_t C2, bool kInterleaved, bool kSwap, bool kScale, typename T>
HWY_NOINLINE void SmallThreeSweeps(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  static_assert(K * sizeof(T) == 32, "256-bit vectors");
  constexpr std::size_t kC = 8 * C2;
  alignas(64) T br[R * kC];
  alignas(64) T bi[R * kC];
  ColumnsToBuffer<R, kC, kInterleaved, kSwap, kScale>(d, spec, sre, sim, scale, br, bi);
  T const* const inner = At<T>(spec, spec->complex.tw_quad) + 2 * R * kC;  // [m2][j1] pairs
  for (std::size_t b = 0; b < R / K; ++b) {
    if constexpr (K == 8) {
      EightPointSweepInHalves<R, C2>(br, bi, inner, b);
    } else {
      EightPointSweep<R, C2>(br, bi, inner, b);
    }
    BufferColumnsToOutput<R, 8, C2, kInterleaved, kSwap>(br, bi, dre, dim, b);
  }
}

// The middle sweep of SmallSixteenSquaredSweeps for block b (the buffer block-major), in place: for
// each m2 < 16 the 16-point FFT over the n2 = 16 m1 + m2 with the twiddle w_256^(j1 m2) (pairs
// [m2][j1]), output j1 to n2 = 16 j1 + m2. Dft16InHalves reads its inputs twice, so its even
// outputs wait in a temporary of their own until the odd half has read them, and the odd outputs
// go straight back. m2 = 0 is compiled apart: with the test for it inside, the sweep took a tenth
// of the transform more.
template <typename T>
HWY_NOINLINE void SixteenPointSweep(T* HWY_RESTRICT br, T* HWY_RESTRICT bi, T const* HWY_RESTRICT inner,
                                    std::size_t b) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  using Vec = V<decltype(d)>;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  constexpr std::size_t kSlot = 16 * K;  // from one m1 (or j1) to the next
  alignas(32) T er[8 * K];
  alignas(32) T ei[8 * K];
  // m2 = 0, whose twiddles are 1, apart from the rest.
  auto column = [&](std::size_t m2, auto twiddled) HWY_ATTR __attribute__((always_inline)) {
    T* const sr = br + 256 * K * b + m2 * K;
    T* const si = bi + 256 * K * b + m2 * K;
    T const* const w = inner + 2 * 16 * m2;
    auto load = [&](std::size_t m1, Vec& r, Vec& i) HWY_ATTR __attribute__((always_inline)) {
      r = hn::Load(d, sr + m1 * kSlot);
      i = hn::Load(d, si + m1 * kSlot);
    };
    auto store = [&](std::size_t j1, Vec r, Vec i) HWY_ATTR __attribute__((always_inline)) {
      if (decltype(twiddled)::value && j1 != 0) CMul(r, i, hn::Set(d, w[2 * j1]), hn::Set(d, w[2 * j1 + 1]));
      if (j1 % 2 == 0) {
        hn::Store(r, d, er + j1 / 2 * K);
        hn::Store(i, d, ei + j1 / 2 * K);
      } else {
        hn::Store(r, d, sr + j1 * kSlot);
        hn::Store(i, d, si + j1 * kSlot);
      }
    };
    Dft16InHalves(d, load, store);
    Unroll<8>(VELSIG_UNROLLED(j) {
      hn::Store(hn::Load(d, er + j * K), d, sr + 2 * j * kSlot);
      hn::Store(hn::Load(d, ei + j * K), d, si + 2 * j * kSlot);
    });
  };
  column(0, std::false_type());
  for (std::size_t m2 = 1; m2 < 16; ++m2) column(m2, std::true_type());
}

// n = R x 256 points with 256 = 16 x 16 in three sweeps over a buffer on the stack, on vectors of
// K = 4 (double) or 8 (float) lanes: ColumnsToBuffer, then per block of rows k1 the 256-point FFTs
// over n2 = 16 m1 + m2 (k2 = j1 + 16 j2): in place the 16-point FFTs over m1 with the twiddle
// w_256^(j1 m2) (SixteenPointSweep), then the 16-point FFTs over m2, whose outputs j2 are the K
// consecutive frequencies R (j1 + 16 j2) + K b ... Both 16-point FFTs run in halves: the whole
// butterfly in registers spills. The buffer is block-major: the double buffer (32 KiB) fills the
// first-level cache, and blocks of 16 KiB keep the two sweeps of one block there, where blocks
// that share cache lines measured slower than the column and row passes. The float buffer of
// 2048 points (16 KiB) is one block.
template <size_t R, bool kInterleaved, bool kSwap, bool kScale, typename T>
HWY_NOINLINE void SmallSixteenSquaredSweeps(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale) {
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  constexpr std::size_t K = hn::MaxLanes(decltype(d)());
  static_assert(K * sizeof(T) == 32, "256-bit vectors");
  constexpr std::size_t kC = 256;
  alignas(64) T br[R * kC];
  alignas(64) T bi[R * kC];
  ColumnsToBuffer<R, kC, kInterleaved, kSwap, kScale, true>(d, spec, sre, sim, scale, br, bi);
  T const* const inner = At<T>(spec, spec->complex.tw_quad) + 2 * R * kC;  // [m2][j1] pairs
  for (std::size_t b = 0; b < R / K; ++b) {
    SixteenPointSweep(br, bi, inner, b);
    BufferColumnsToOutput<R, 16, 16, kInterleaved, kSwap, true>(br, bi, dre, dim, b);
  }
}

// In registers where the processor's vectors allow (true when done).
template <bool kInterleaved, bool kSwap, typename T>
HWY_INLINE bool InRegisters(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale) {
#if HWY_TARGET != HWY_SCALAR
  constexpr std::size_t kLanes = hn::MaxLanes(Full<T>());
  std::size_t const n = spec->complex.n;
// Each kernel in both forms: with the products by the scale, and without where it is 1. The
// inverses of the real transforms hand the complex one inputs they have scaled already (scale 1),
// and the real float inverse of 512 points took 5 % more time multiplying by 1.
#define VELSIG_FFT_SMALL_KERNEL(N, KERNEL, ...)                                                            \
  if (n == N) {                                                                                          \
    WithScale(scale, [&](auto scaled) HWY_ATTR __attribute__((always_inline)) {                          \
      KERNEL<__VA_ARGS__, kInterleaved, kSwap, decltype(scaled)::value>(spec, sre, sim, dre, dim, scale); \
    });                                                                                                  \
    return true;                                                                                         \
  }
#define VELSIG_FFT_SMALL(R, C) VELSIG_FFT_SMALL_KERNEL(R * C, SmallInRegisters, R, C)
  VELSIG_FFT_SMALL(2, 2)
  VELSIG_FFT_SMALL(4, 2)
  if constexpr (kLanes >= 4) {
    VELSIG_FFT_SMALL(4, 4)
    VELSIG_FFT_SMALL(8, 4)
    if constexpr (kLanes >= 8) {
      VELSIG_FFT_SMALL(8, 8)
      VELSIG_FFT_SMALL(16, 8)
#if HWY_TARGET == HWY_AVX2
      // 256 to 2048 points as 8 x 8 x 4, 8 x 8 x 8, 8 x 8 x 16 and 8 x 16 x 16 in three sweeps over
      // the stack (16 KiB at most), where the column and row passes take two or three over the
      // work buffer. 256 points as 16 x 16 in two sweeps measured 4 to 8 % slower forward (its
      // 16-point columns spill the registers throughout), 2048 points as 16 x 8 x 16 4 to 11 %.
      VELSIG_FFT_SMALL_KERNEL(256, SmallThreeSweeps, 8, 4)
      VELSIG_FFT_SMALL_KERNEL(512, SmallThreeSweeps, 8, 8)
      VELSIG_FFT_SMALL_KERNEL(1024, SmallThreeSweeps, 8, 16)
      VELSIG_FFT_SMALL_KERNEL(2048, SmallSixteenSquaredSweeps, 8)
#endif
    } else {
#if HWY_TARGET == HWY_AVX2
      VELSIG_FFT_SMALL_KERNEL(64, SmallTwoSweeps, 8, 8)
      // 128 points as 4 x 8 x 4 in three sweeps: 5 to 12 % faster than 8 x 16 in two, whose
      // 16-point FFTs run in halves that read their inputs twice. 512 points as 4 x 8 x 16 took
      // nearly twice the time of 8 x 8 x 8.
      VELSIG_FFT_SMALL_KERNEL(128, SmallThreeSweeps, 4, 4)
      VELSIG_FFT_SMALL_KERNEL(256, SmallThreeSweeps, 4, 8)
      VELSIG_FFT_SMALL_KERNEL(512, SmallThreeSweeps, 8, 8)
      VELSIG_FFT_SMALL_KERNEL(1024, SmallThreeSweeps, 8, 16)
      // 2048 points (and the real transform of 4096) as 8 x 16 x 16 in three sweeps over the
      // stack, where the column and row passes take two over the work buffer.
      VELSIG_FFT_SMALL_KERNEL(2048, SmallSixteenSquaredSweeps, 8)
#else
      VELSIG_FFT_SMALL(16, 4)
#endif
    }
  } else {
    VELSIG_FFT_SMALL(8, 2)
    VELSIG_FFT_SMALL(16, 2)
  }
#undef VELSIG_FFT_SMALL
#undef VELSIG_FFT_SMALL_KERNEL
#else
  (void)spec, (void)sre, (void)sim, (void)dre, (void)dim, (void)scale;
#endif
  return false;
}

// Pass 1 of two with columns of at most 16 points: each panel of Lanes columns in one go, in
// registers from the source to the intermediate.
// `Exchange`: std::true_type where interleaved data has its parts exchanged.
// `Scaled`: std::false_type where the factor is 1, whose products are left out (exact either way).
// `kOctets`: interleaved float data on AVX2 loaded in lane order (LoadOctet), with the twiddles of
// tw_quad ([k1][m], each group of eight m in that order) in place of t.
template <size_t kL1, bool kFactored, bool kInterleaved, bool kOctets = false, class Exchange,
          class Scaled = std::true_type, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void ColumnsInRegisters(D d, Spec const* spec, T const* sre, T const* sim, T* HWY_RESTRICT yre,
                                     T* HWY_RESTRICT yim, T scale, Exchange, Scaled = Scaled()) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  static_assert(kL1 >= kLanes && kL1 % kLanes == 0, "whole groups of rows");
  static_assert(!kOctets || (!kFactored && kLanes == 8), "octets of an unfactored table");
  ComplexPlan const cp = spec->complex;
  std::size_t const m = cp.m;
  ColumnTwiddles<T> const tw(spec);
  T const* const octet_re = kOctets ? At<T>(spec, cp.tw_quad) : nullptr;
  T const* const octet_im = kOctets ? octet_re + cp.n : nullptr;
  V<D> const vs = hn::Set(d, scale);
  for (std::size_t c = 0; c < m; c += kLanes) {
    V<D> xr[kL1], xi[kL1];
    Unroll<kL1>(VELSIG_UNROLLED(n1) {
      if constexpr (kOctets) {
        LoadOctet<kInterleaved, Exchange::value>(d, sre, sim, n1 * m + c, xr[n1], xi[n1]);
      } else {
        LoadData<kInterleaved, Exchange::value>(d, sre, sim, n1 * m + c, xr[n1], xi[n1]);
      }
      if constexpr (Scaled::value) {
        xr[n1] = hn::Mul(xr[n1], vs);
        xi[n1] = hn::Mul(xi[n1], vs);
      }
    });
    Dft<kL1>(d, xr, xi);
    Unroll<kL1 - 1>(VELSIG_UNROLLED(k) {
      V<D> wr, wi;
      if constexpr (kOctets) {
        wr = hn::Load(d, octet_re + (k + 1) * m + c);
        wi = hn::Load(d, octet_im + (k + 1) * m + c);
      } else {
        ColumnTwiddle<kFactored>(d, tw, k + 1, c, wr, wi);
      }
      CMul(xr[k + 1], xi[k + 1], wr, wi);
    });
    Unroll<kL1 / kLanes>(VELSIG_UNROLLED(g) {
      StoreTransposed<kInterleaved, kOctets>(d, cp, xr + g * kLanes, xi + g * kLanes, yre, yim, g, c);
    });
  }
}

// Pass 1 of two: for each panel of Lanes columns, the column FFTs of length L1, the twiddle
// w_n^(m k1), and a transposition into the intermediate, which holds for each group of Lanes rows
// k1 their M elements one after the other: y[(g M + m) lanes + (k1 mod lanes)] (with the lanes in
// store order for interleaved data on AVX2, and the chunks padded where the plan says). The planner's
// columns: 4 points for short double transforms, 8 with the twiddle table factored from 2^15
// points on or not (ShortColumnPass); 16, whose table is factored, from 2^20 (float) or 2^21
// (double) points on (LongColumnPass). The columns run in registers with the exchange compiled
// in: a select per load costs these passes a measurable share.
template <bool kInterleaved, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void ShortColumnPass(D d, Spec const* spec, T const* sre, T const* sim, T* HWY_RESTRICT yre,
                                  T* HWY_RESTRICT yim, T scale, bool swap) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  ComplexPlan const& cp = spec->complex;
  bool const factored = cp.tw_s != 0;
  WithSwap<kInterleaved>(swap, [&](auto swapped) HWY_ATTR __attribute__((always_inline)) {
    auto run = [&](auto scaled) HWY_ATTR __attribute__((always_inline)) {
      // Columns of 4 serve double transforms of 128 to 512 points, which AVX2 runs in registers.
      if constexpr (kLanes <= 4 && !(HWY_TARGET == HWY_AVX2 && sizeof(T) == 8)) {
        if (cp.l1 == 4) {
          return ColumnsInRegisters<4, false, kInterleaved>(d, spec, sre, sim, yre, yim, scale, swapped, scaled);
        }
      }
#if HWY_TARGET == HWY_AVX2
      if constexpr (kInterleaved && sizeof(T) == 4) {
        // Float transforms of 4096 points (the smaller ones run over the stack), whose plans hold
        // their twiddles in lane order.
        if (cp.tw_quad != 0) {
          return ColumnsInRegisters<8, false, kInterleaved, true>(d, spec, sre, sim, yre, yim, scale, swapped, scaled);
        }
      }
#endif
      return factored ? ColumnsInRegisters<8, true, kInterleaved>(d, spec, sre, sim, yre, yim, scale, swapped, scaled)
                      : ColumnsInRegisters<8, false, kInterleaved>(d, spec, sre, sim, yre, yim, scale, swapped, scaled);
    };
    // The exchanged direction (the inverse, which the library's states scale) always takes the
    // products: its rare unscaled case multiplies by 1, which is exact, and one pass fewer is
    // compiled.
    if constexpr (decltype(swapped)::value) {
      run(std::true_type());
    } else {
      WithScale(scale, run);
    }
  });
}

template <bool kInterleaved, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void LongColumnPass(D d, Spec const* spec, T const* sre, T const* sim, T* HWY_RESTRICT yre,
                                 T* HWY_RESTRICT yim, T scale, bool swap) {
  WithSwap<kInterleaved>(swap, [&](auto swapped) HWY_ATTR __attribute__((always_inline)) {
    ColumnsInRegisters<16, true, kInterleaved>(d, spec, sre, sim, yre, yim, scale, swapped);
  });
}

// The column FFTs of length L2 of one chunk's matrix (three passes), in place, with the twiddle
// w_M^(m2 k2), through the inner panel q. Each output goes straight back into its column, in
// frequency order: a single butterfly has read the whole column by then, and a plan of several
// stages reads the column only in its first stage (into q), so no copy from the panel is needed.
template <class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void InnerColumns(D d, Spec const* spec, T* HWY_RESTRICT cr, T* HWY_RESTRICT ci, T* HWY_RESTRICT qre,
                               T* HWY_RESTRICT qim) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  ComplexPlan const& cp = spec->complex;
  std::size_t const stride = cp.m2_stride;
  T const* const tw = At<T>(spec, cp.tw_inner);
  for (std::size_t col = 0; col < cp.m2; ++col) {
    T* const colr = cr + col * kLanes;
    T* const coli = ci + col * kLanes;
    auto load = [&](std::size_t n2, V<D>& r, V<D>& i) {
      r = hn::Load(d, colr + n2 * stride * kLanes);
      i = hn::Load(d, coli + n2 * stride * kLanes);
    };
    T const* const w = tw + 2 * col * cp.l2;
    auto store = [&](std::size_t k2, std::size_t, V<D> r, V<D> i) {
      if (k2 != 0 && col != 0) CMul(r, i, hn::Set(d, w[2 * k2]), hn::Set(d, w[2 * k2 + 1]));
      hn::Store(r, d, colr + k2 * stride * kLanes);
      hn::Store(i, d, coli + k2 * stride * kLanes);
    };
    RunVecFrom16(d, spec, cp.inner, qre, qim, load, store);
  }
}

// Rows k2 ... k2 + rows - 1 of a chunk from the batch buffer, which holds, for each output k3, their
// values side by side in the destination's layout (rows x Lanes complex values), to
// X[out_base + L1 j + out_stride k3] for row k2 + j.
// kStream: with non-temporal stores, to a destination aligned to the cache lines.
template <bool kInterleaved, bool kStream, class D, typename T = hn::TFromD<D>>
HWY_INLINE void BatchToOutput(D d, T const* HWY_RESTRICT bre, T const* HWY_RESTRICT bim, std::size_t rows,
                              std::size_t m2, T* dre, T* dim, std::size_t out_base, std::size_t l1,
                              std::size_t out_stride) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  constexpr std::size_t kPer = kInterleaved ? 2 : 1;
  auto put = [d](V<D> v, T* p) HWY_ATTR __attribute__((always_inline)) {
    if constexpr (kStream) {
      hn::Stream(v, d, p);
    } else {
      hn::StoreU(v, d, p);
    }
  };
  for (std::size_t k3 = 0; k3 < m2; ++k3) {
    T const* const fr = bre + kPer * rows * kLanes * k3;
    T const* const fi = bim + rows * kLanes * k3;
    for (std::size_t j = 0; j < rows; ++j) {
      std::size_t const at = kPer * (out_base + l1 * j + out_stride * k3);
      for (std::size_t v = 0; v < kPer; ++v) put(hn::Load(d, fr + (kPer * j + v) * kLanes), dre + at + v * kLanes);
      if constexpr (!kInterleaved) put(hn::Load(d, fi + j * kLanes), dim + at);
    }
  }
}

// The rest, chunk by chunk: each chunk holds Lanes rows k1 = g Lanes + l. With three passes, first
// the column FFTs of length L2 of the chunk's matrix; then the row FFTs of length M2, each output
// k3 of row k2 going to X[k1 + L1 (k2 + L2 k3)]. Those outputs lie L1 L2 elements apart (4 KiB and
// more from 2^15 double points on, the same sets of the caches and a page each); written straight
// there, the stores of the rows cost more than all their arithmetic. Where the plan has a batch
// (three passes from 2^14 points on, rows of up to 2^8 points), the rows of a batch go to the batch
// buffer, and from there each output k3 goes out as the batch's rows side by side. Those stores
// stream (the library's policy, engine/stream.h) where `may_stream` (the destination is none of
// the sources), the destination is long enough and aligned to the cache lines, and each row's
// stores fill whole lines (interleaved pairs: two vectors, 64 bytes). A row of split data writes
// half a line to each array; streamed, each half went to memory as a partial write, and the
// split double transform of 2^20 points took 24 to 32 % more time on AVX2 than through the
// caches.
template <bool kInterleaved, class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void ChunkPass(D d, Spec const* spec, T* HWY_RESTRICT yre, T* HWY_RESTRICT yim, T* dre, T* dim,
                            T* HWY_RESTRICT qre, T* HWY_RESTRICT qim, T* HWY_RESTRICT bat, bool swap,
                            bool may_stream) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  ComplexPlan const& cp = spec->complex;
  std::size_t const l1 = cp.l1;
  std::size_t const l2 = cp.l2;
  std::size_t const stride = cp.m2_stride;
  // The batch buffer's size holds `batch` rows of kMaxLanes lanes: more of narrower vectors.
  std::size_t const rows = cp.batch == 0 ? 0 : std::min<std::size_t>(l2, cp.batch * kMaxLanes<T> / kLanes);
  T* const bim = bat + rows * cp.m2 * kLanes;
  constexpr bool kWholeLines = (kInterleaved ? 2 : 1) * kLanes * sizeof(T) % 64 == 0;
  auto aligned = [](T const* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; };
  bool const stream = kWholeLines && may_stream && rows != 0 && Streams(std::size_t{cp.n} * 2 * sizeof(T)) &&
                      aligned(dre) && (kInterleaved || aligned(dim));
  for (std::size_t g = 0; g < l1 / kLanes; ++g) {
    T* const cr = yre + g * cp.chunk * kLanes;
    T* const ci = yim + g * cp.chunk * kLanes;
    if (cp.passes == 3) InnerColumns(d, spec, cr, ci, qre, qim);
    // Without a batch, each row goes straight to the destination.
    std::size_t const step = rows != 0 ? rows : 1;
    for (std::size_t k2 = 0; k2 < l2; k2 += step) {
      for (std::size_t j = 0; j < step; ++j) {
        T* const ore = rows != 0 ? bat : dre;
        T* const oim = rows != 0 ? bim : dim;
        std::size_t const base = rows != 0 ? j * kLanes : g * kLanes + l1 * (k2 + j);
        std::size_t const out_stride = rows != 0 ? rows * kLanes : l1 * l2;
        WithSwap<kInterleaved>(swap, [&](auto swapped) HWY_ATTR __attribute__((always_inline)) {
          RowToOutput<kInterleaved, decltype(swapped)::value>(d, spec, cp.rows, cr + (k2 + j) * stride * kLanes,
                                                              ci + (k2 + j) * stride * kLanes, ore, oim, base,
                                                              out_stride);
        });
      }
      if (rows == 0) continue;
      std::size_t const out_base = g * kLanes + l1 * k2;
      if (stream) {
        BatchToOutput<kInterleaved, true>(d, bat, bim, rows, cp.m2, dre, dim, out_base, l1, l1 * l2);
      } else {
        BatchToOutput<kInterleaved, false>(d, bat, bim, rows, cp.m2, dre, dim, out_base, l1, l1 * l2);
      }
    }
  }
  if (stream) hwy::FlushStream();  // order the streamed stores before whatever the caller does next
}

// The column passes (short and long columns) and the row pass of the larger transforms for each
// layout (std::true_type: interleaved) and type, each compiled in a source of its own
// (interleaved_columns_f32.cpp, deinterleaved_long_columns_f64.cpp, deinterleaved_rows_f64.cpp,
// ...) so that no source takes long to compile. Each runs once per
// transform of 256 points or more.
#define VELSIG_FFT_DECLARE_PASSES_(LAYOUT, T)                                                        \
  void ShortColumns(LAYOUT, Spec const* spec, T const* sre, T const* sim, T* yre, T* yim, T scale,      \
                    bool swap);                                                                       \
  void LongColumns(LAYOUT, Spec const* spec, T const* sre, T const* sim, T* yre, T* yim, T scale,       \
                   bool swap);                                                                       \
  void Rows(LAYOUT, Spec const* spec, T* yre, T* yim, T* dre, T* dim, T* qre, T* qim, T* bat, bool swap, \
            bool may_stream)
VELSIG_FFT_DECLARE_PASSES_(std::true_type, float);
VELSIG_FFT_DECLARE_PASSES_(std::false_type, float);
VELSIG_FFT_DECLARE_PASSES_(std::true_type, double);
VELSIG_FFT_DECLARE_PASSES_(std::false_type, double);
#undef VELSIG_FFT_DECLARE_PASSES_

// `swap`: interleaved data has its real and imaginary parts exchanged on the way in and out.
// Inlined into the kernel entry: a call and its moves of the arguments are a measurable share of
// the smallest transforms.
template <bool kInterleaved, typename T>
HWY_INLINE void ComplexPasses(Spec const* spec, T const* sre, T const* sim, T* dre, T* dim, T scale, bool swap,
                              uint8_t* work) {
  ComplexPlan const& cp = spec->complex;
  if (cp.passes == 1 || cp.n <= kMaxLanes<T> * 16 || cp.tw_quad != 0) {
    bool done = false;
    WithSwap<kInterleaved>(swap, [&](auto swapped) HWY_ATTR __attribute__((always_inline)) {
      constexpr bool kSwap = decltype(swapped)::value;
      done = InRegisters<kInterleaved, kSwap>(spec, sre, sim, dre, dim, scale);
      if (!done && cp.passes == 1) {
        SmallComplex<kInterleaved, kSwap>(spec, sre, sim, dre, dim, scale);
        done = true;
      }
    });
    if (done) return;
  }
  Full<T> const d;
  uint8_t* const base = AlignWork(work);
  T* const yre = reinterpret_cast<T*>(base);
  T* const yim = reinterpret_cast<T*>(base + cp.work_im);
  T* const qre = reinterpret_cast<T*>(base + cp.work_panel);
  T* const qim = qre + std::size_t{cp.l2} * hn::Lanes(d);
  std::bool_constant<kInterleaved> const layout;
  if (cp.l1 < 16) {
    ShortColumns(layout, spec, sre, sim, yre, yim, scale, swap);
  } else {
    LongColumns(layout, spec, sre, sim, yre, yim, scale, swap);
  }
  T* const bat = reinterpret_cast<T*>(base + cp.work_batch);
  bool const disjoint = dre != sre && dre != sim && dim != sre && dim != sim;
  Rows(layout, spec, yre, yim, dre, dim, qre, qim, bat, swap, disjoint);
}

// The complex transform of interleaved data (re, im, re, im, ...), every input multiplied by
// `scale` on the way in (by 1 where the direction is not scaled, which is exact).
template <typename T>
HWY_INLINE void Interleaved(Spec const* spec, T const* src, T* dst, T scale, bool inverse, uint8_t* work) {
  ComplexPasses<true>(spec, src, src + 1, dst, dst + 1, scale, inverse, work);
}

// The complex transform of deinterleaved data: the inverse is the forward transform with the
// arrays of real and imaginary parts exchanged.
template <typename T>
HWY_INLINE void Deinterleaved(Spec const* spec, T const* src_re, T const* src_im, T* dst_re, T* dst_im, T scale,
                              bool inverse, uint8_t* work) {
  if (inverse) {
    std::swap(src_re, src_im);
    std::swap(dst_re, dst_im);
  }
  ComplexPasses<false>(spec, src_re, src_im, dst_re, dst_im, scale, false, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_COMPLEX_INL_H_
