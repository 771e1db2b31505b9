// The radix stages of a batched decimation-in-frequency FFT, whose vector lanes are independent
// transforms of one length, and RunVec, which runs a whole plan of them.

#if defined(VELSIG_ENGINE_FFT_STAGES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_STAGES_INL_H_
#undef VELSIG_ENGINE_FFT_STAGES_INL_H_
#else
#define VELSIG_ENGINE_FFT_STAGES_INL_H_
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
      if constexpr (R == 8 && sizeof(T) == 4 && hn::MaxLanes(D()) == 8) {
        // Vectors of eight floats: the butterfly in halves, each output twiddled and stored as
        // it comes, where the whole butterfly and its twiddles spill.
        T* HWY_RESTRICT const gr = pr + g * gstride;
        T* HWY_RESTRICT const gi = pi + g * gstride;
        auto put = [&](std::size_t j, V<D> r, V<D> i) HWY_ATTR __attribute__((always_inline)) {
          if (p != 0 && j != 0) CMul(r, i, hn::Set(d, w[2 * (j - 1)]), hn::Set(d, w[2 * (j - 1) + 1]));
          hn::Store(r, d, gr + j * jstride);
          hn::Store(i, d, gi + j * jstride);
        };
        Dft8InPlaceInHalves(d, gr, gi, jstride, put);
        continue;
      }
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

// Two radix-4 stages in one sweep over the buffer: the 16 elements q + a span2 + b span1 of a
// block (a, b < 4) are closed under both, so each group of them is loaded once, goes through the
// butterflies and twiddles of the first stage (over b) and then of the second (over a), exactly
// as the two stages one after the other compute them, and is stored once.
template <class D, typename T = hn::TFromD<D>>
HWY_NOINLINE void MiddleStages44(D d, T* HWY_RESTRICT re, T* HWY_RESTRICT im, Stage const& s1, T const* tw1,
                                 Stage const& s2, T const* tw2) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const span1 = s1.span;
  std::size_t const span2 = s2.span;
  for (std::size_t g = 0; g < s1.groups; ++g) {
    for (std::size_t q = 0; q < span2; ++q) {
      std::size_t const at = (g * 4 * span1 + q) * lanes;
      T* HWY_RESTRICT const pr = re + at;
      T* HWY_RESTRICT const pi = im + at;
      V<D> xr[16], xi[16];  // [4 a + b]
      Unroll<16>(VELSIG_UNROLLED(e) {
        std::size_t const off = ((e / 4) * span2 + (e % 4) * span1) * lanes;
        xr[e] = hn::Load(d, pr + off);
        xi[e] = hn::Load(d, pi + off);
      });
      Unroll<4>(VELSIG_UNROLLED(a) {
        Dft<4>(d, xr + 4 * a, xi + 4 * a);
        std::size_t const p = q + a * span2;
        if (p != 0) {
          T const* w = tw1 + 2 * p * 3;
          Unroll<3>(VELSIG_UNROLLED(j) {
            CMul(xr[4 * a + j + 1], xi[4 * a + j + 1], hn::Set(d, w[2 * j]), hn::Set(d, w[2 * j + 1]));
          });
        }
      });
      T const* w = tw2 + 2 * q * 3;
      Unroll<4>(VELSIG_UNROLLED(j1) {
        V<D> yr[4] = {xr[j1], xr[4 + j1], xr[8 + j1], xr[12 + j1]};
        V<D> yi[4] = {xi[j1], xi[4 + j1], xi[8 + j1], xi[12 + j1]};
        Dft<4>(d, yr, yi);
        if (q != 0) {
          Unroll<3>(VELSIG_UNROLLED(j) { CMul(yr[j + 1], yi[j + 1], hn::Set(d, w[2 * j]), hn::Set(d, w[2 * j + 1])); });
        }
        Unroll<4>(VELSIG_UNROLLED(j2) {
          std::size_t const off = (j2 * span2 + j1 * span1) * lanes;
          hn::Store(yr[j2], d, pr + off);
          hn::Store(yi[j2], d, pi + off);
        });
      });
    }
  }
}

// Whether two radix-4 stages in a row take one sweep: where there are 32 vector registers for
// their 32 vectors. With 16 the fused butterflies spill about every third instruction, and
// measured no faster than the two sweeps, at times slower.
#if HWY_TARGET <= HWY_AVX3
constexpr bool kFuseRadix4Pairs = true;
#else
constexpr bool kFuseRadix4Pairs = false;
#endif

// The in-place stages from `first` up to (not including) the last one.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void MiddleStages(D d, Spec const* spec, VecPlan const& plan, uint32_t first, T* re, T* im) {
  for (uint32_t t = first; t + 1 < plan.stages; ++t) {
    Stage const& s = plan.stage[t];
    T const* w = At<T>(spec, s.twiddles);
    if (kFuseRadix4Pairs && s.radix == 4 && t + 2 < plan.stages && plan.stage[t + 1].radix == 4) {
      MiddleStages44(d, re, im, s, w, plan.stage[t + 1], At<T>(spec, plan.stage[t + 1].twiddles));
      ++t;
      continue;
    }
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

// A plan of two stages or more: the first (radix 4 or 8) reads through `load`, the middle ones
// work in place, the last hands its outputs to `store`. The last stage of such a plan is always
// radix 8 (the planner's choice, which the FFT tests check for every plan), so only that one is
// compiled.
template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void RunStages(D d, Spec const* spec, VecPlan const& plan, T* re, T* im, Load& load, Store& store) {
  Stage const& first = plan.stage[0];
  T const* tw = At<T>(spec, first.twiddles);
  switch (first.radix) {
    case 4: FirstStage<4>(d, re, im, first, tw, load); break;
    default: FirstStage<8>(d, re, im, first, tw, load); break;
  }
  MiddleStages(d, spec, plan, 1, re, im);
  LastStage<8>(d, re, im, plan, At<uint32_t>(spec, plan.block_base), store);
}

// A plan of any length: one point, one butterfly of 2 to 16 points, or several stages.
template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void RunVec(D d, Spec const* spec, VecPlan const& plan, T* re, T* im, Load& load, Store& store) {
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
  RunStages(d, spec, plan, re, im, load, store);
}

// A plan of 16 points or more, as the rows and the inner columns of the complex transform are:
// one butterfly of 16, or several stages.
template <class D, class Load, class Store, typename T = hn::TFromD<D>>
HWY_INLINE void RunVecFrom16(D d, Spec const* spec, VecPlan const& plan, T* re, T* im, Load& load, Store& store) {
  if (plan.stages == 1) {
    SingleStage<16>(d, load, store);
  } else {
    RunStages(d, spec, plan, re, im, load, store);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_STAGES_INL_H_
