// Reduction and extremum kernels, compiled for every processor variant.
//
// The reductions follow the tail policy of the pass library (engine/pass-inl.h): the last
// elements, fewer than the loop takes at once, go through the same vector code from a stack
// buffer whose unused lanes hold a value that leaves the result as it is (+0 for the sums, the
// running extreme for the scans, NaN, which equals nothing, for the searches). The element-wise
// extremes are Op functors run by pass::ForEachLane.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/reduce.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/pass-inl.h"
#include "engine/status.h"

#ifndef VELSIG_ENGINE_REDUCE_SHARED
#define VELSIG_ENGINE_REDUCE_SHARED
namespace velsig::engine::reduce_detail {

// The partial sums of Sum and NormL2: element i is added to partial i mod kPartials, whatever the
// vector width, and the partials are added pairwise in a fixed order, so the grouping and the bits
// are those of every variant.
constexpr std::size_t kPartials = 32;

// Elements per block of the extremum scan: after the scan only the block in which the extreme
// first appeared is searched again for its position.
constexpr std::size_t kExtremeBlock = 1024;

}  // namespace velsig::engine::reduce_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using reduce_detail::kPartials;

// ---- Sums in double --------------------------------------------------------------------------

template <bool kSquares>
double AccumulateInDouble(float const* HWY_RESTRICT src, std::size_t n) {
  hn::ScalableTag<double> const dd;
  hn::Rebind<float, decltype(dd)> const df;
  constexpr std::size_t kLanes = hn::MaxLanes(decltype(dd)());
  static_assert(kPartials % kLanes == 0, "partials must fill whole vectors");
  constexpr std::size_t kVectors = kPartials / kLanes;
  using V = hn::Vec<decltype(dd)>;

  V acc[kVectors];
  for (V& a : acc) a = hn::Zero(dd);
  auto const fold = [&](float const* HWY_RESTRICT p) HWY_ATTR {
    for (std::size_t v = 0; v < kVectors; ++v) {
      V const x = hn::PromoteTo(dd, hn::LoadU(df, p + v * kLanes));
      if (kSquares) {
        // The square of a float is exact in double, so a fused multiply-add rounds exactly as
        // the separate product and sum do.
        acc[v] = hn::MulAdd(x, x, acc[v]);
      } else {
#if HWY_TARGET <= HWY_AVX2
        // x * 1 + acc rounds once, as x + acc does; half of the sums go to the multiply-add
        // units, which leaves more of the adders' ports to the conversions.
        acc[v] = (v & 1) ? hn::MulAdd(x, hn::Set(dd, 1.0), acc[v]) : hn::Add(acc[v], x);
#else
        acc[v] = hn::Add(acc[v], x);
#endif
      }
    }
  };
  std::size_t i = 0;
  for (; i + kPartials <= n; i += kPartials) fold(src + i);
  if (i < n) {
    // The rest as one zero-padded group: a partial sum is never -0, so adding +0 changes nothing.
    HWY_ALIGN float rest[kPartials] = {};
    std::memcpy(rest, src + i, (n - i) * sizeof(float));
    fold(rest);
  }
  return pass::SumPairwise(dd, acc);
}

Status SumF32Kernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT sum, std::size_t n) {
  *sum = static_cast<float>(AccumulateInDouble<false>(src, n));
  return kNoErr;
}

Status NormL2F32Kernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT norm, std::size_t n) {
  *norm = static_cast<float>(std::sqrt(AccumulateInDouble<true>(src, n)));
  return kNoErr;
}

// ---- Extremes --------------------------------------------------------------------------------

// x if x is strictly greater (kMax) or smaller than m, otherwise m: one step of the scan. The x86
// max and min instructions compute exactly this, with x as the first operand.
template <bool kMax, class V>
HWY_INLINE V Better(V x, V m) {
#if HWY_TARGET == HWY_SCALAR
  return hn::IfThenElse(kMax ? hn::Gt(x, m) : hn::Lt(x, m), x, m);
#else
  return kMax ? hn::Max(x, m) : hn::Min(x, m);
#endif
}

template <bool kMax, typename T>
HWY_INLINE bool BetterScalar(T x, T m) {
  return kMax ? x > m : x < m;
}

// The extreme of the lanes of v and of `start`, as the scan takes them.
template <bool kMax, class D, typename T = hn::TFromD<D>>
HWY_INLINE T BestLane(D d, hn::Vec<D> v, T start) {
  HWY_ALIGN T lanes[hn::MaxLanes(D())];
  hn::Store(v, d, lanes);
  for (std::size_t lane = 0; lane < hn::Lanes(d); ++lane) {
    if (BetterScalar<kMax>(lanes[lane], start)) start = lanes[lane];
  }
  return start;
}

// Position of the first element equal to `value` at or after `from`; `value` occurs there.
template <typename T>
std::size_t FindFirstEqual(T const* HWY_RESTRICT src, std::size_t from, std::size_t n, T value) {
  hn::ScalableTag<T> const d;
  std::size_t const lanes = hn::Lanes(d);
  auto const target = hn::Set(d, value);
  std::size_t i = from;
  for (; i + lanes <= n; i += lanes) {
    intptr_t const hit = hn::FindFirstTrue(d, hn::Eq(hn::LoadU(d, src + i), target));
    if (hit >= 0) return i + static_cast<std::size_t>(hit);
  }
  if (i < n) {
    auto const rest = pass::LoadPartial(d, src + i, n - i, std::numeric_limits<T>::quiet_NaN());
    intptr_t const hit = hn::FindFirstTrue(d, hn::Eq(rest, target));
    if (hit >= 0) return i + static_cast<std::size_t>(hit);
  }
  return n;
}

// The scan's extreme, and the position where it first appears. The running extreme starts at
// element 0 in every lane; each block of the input is folded lane by lane (the last elements
// padded with the running extreme, which replaces nothing) and, only when it holds something
// better than the running extreme, reduced across lanes. The block where the final extreme was
// reached is then searched for its first position.
template <bool kMax, typename T>
T ScanExtreme(T const* HWY_RESTRICT src, std::size_t n, bool want_index, std::size_t* index) {
  hn::ScalableTag<T> const d;
  using V = hn::Vec<decltype(d)>;
  std::size_t const lanes = hn::Lanes(d);

  T best = src[0];
  std::size_t best_block = 0;
  for (std::size_t block = 0; block < n; block += reduce_detail::kExtremeBlock) {
    std::size_t const end = std::min(n, block + reduce_detail::kExtremeBlock);
    V const running = hn::Set(d, best);
    V a0 = running, a1 = running, a2 = running, a3 = running;
    std::size_t i = block;
    for (; i + 4 * lanes <= end; i += 4 * lanes) {
      a0 = Better<kMax>(hn::LoadU(d, src + i), a0);
      a1 = Better<kMax>(hn::LoadU(d, src + i + lanes), a1);
      a2 = Better<kMax>(hn::LoadU(d, src + i + 2 * lanes), a2);
      a3 = Better<kMax>(hn::LoadU(d, src + i + 3 * lanes), a3);
    }
    for (; i + lanes <= end; i += lanes) a0 = Better<kMax>(hn::LoadU(d, src + i), a0);
    if (i < end) a0 = Better<kMax>(pass::LoadPartial(d, src + i, end - i, best), a0);
    a0 = Better<kMax>(Better<kMax>(a1, a0), Better<kMax>(a3, a2));
    auto const improved = kMax ? hn::Gt(a0, running) : hn::Lt(a0, running);
    if (!hn::AllFalse(d, improved)) {
      best = BestLane<kMax>(d, a0, best);
      best_block = block;
    }
  }
  // A NaN in element 0 is never replaced; otherwise only the value's sign of zero (or the
  // position) can tell equal candidates apart, so the first occurrence decides.
  if (best != best) {
    *index = 0;
    return src[0];
  }
  if (!want_index && best != T(0)) return best;
  *index = FindFirstEqual(src, best_block, n, best);
  return src[*index];
}

template <bool kMax, typename T>
HWY_INLINE Status ExtremeKernel(T const* HWY_RESTRICT src, T* HWY_RESTRICT value, int32_t* HWY_RESTRICT index,
                                std::size_t n) {
  std::size_t position = 0;
  *value = ScanExtreme<kMax>(src, n, index != nullptr, &position);
  if (index != nullptr) *index = static_cast<int32_t>(position);
  return kNoErr;
}

Status MaxF32Kernel(float const* src, float* max, std::size_t n) { return ExtremeKernel<true>(src, max, nullptr, n); }
Status MaxF64Kernel(double const* src, double* max, std::size_t n) { return ExtremeKernel<true>(src, max, nullptr, n); }
Status MinF32Kernel(float const* src, float* min, std::size_t n) { return ExtremeKernel<false>(src, min, nullptr, n); }
Status MinF64Kernel(double const* src, double* min, std::size_t n) { return ExtremeKernel<false>(src, min, nullptr, n); }
Status MaxIndexF32Kernel(float const* src, float* max, int32_t* index, std::size_t n) {
  return ExtremeKernel<true>(src, max, index, n);
}
Status MinIndexF32Kernel(float const* src, float* min, int32_t* index, std::size_t n) {
  return ExtremeKernel<false>(src, min, index, n);
}

Status MinMaxF32Kernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT min, float* HWY_RESTRICT max,
                       std::size_t n) {
  hn::ScalableTag<float> const d;
  using V = hn::Vec<decltype(d)>;
  std::size_t const lanes = hn::Lanes(d);
  float const first = src[0];
  V lo0 = hn::Set(d, first), lo1 = lo0, hi0 = lo0, hi1 = lo0;
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    V const x0 = hn::LoadU(d, src + i);
    V const x1 = hn::LoadU(d, src + i + lanes);
    lo0 = Better<false>(x0, lo0);
    hi0 = Better<true>(x0, hi0);
    lo1 = Better<false>(x1, lo1);
    hi1 = Better<true>(x1, hi1);
  }
  if (i + lanes <= n) {
    V const x = hn::LoadU(d, src + i);
    lo1 = Better<false>(x, lo1);
    hi1 = Better<true>(x, hi1);
    i += lanes;
  }
  if (i < n) {
    // Padded with element 0, which is already in every lane.
    V const x = pass::LoadPartial(d, src + i, n - i, first);
    lo0 = Better<false>(x, lo0);
    hi0 = Better<true>(x, hi0);
  }
  float lo = BestLane<false>(d, Better<false>(lo1, lo0), first);
  float hi = BestLane<true>(d, Better<true>(hi1, hi0), first);
  if (lo != lo) {  // element 0 is a NaN, which nothing replaces
    *min = *max = first;
    return kNoErr;
  }
  // A zero extreme takes the sign of the first zero, as the scan would.
  if (lo == 0.0f || hi == 0.0f) {
    float const first_zero = src[FindFirstEqual(src, 0, n, 0.0f)];
    if (lo == 0.0f) lo = first_zero;
    if (hi == 0.0f) hi = first_zero;
  }
  *min = lo;
  *max = hi;
  return kNoErr;
}

// b[i] stays unless a[i] is strictly better.
template <bool kMax>
struct EveryOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V a, V b) const { return Better<kMax>(a, b); }
};

Status MaxEveryF32Kernel(float const* a, float const* b, float* dst, std::size_t n) {
  return pass::ForEachLane(hn::ScalableTag<float>(), EveryOp<true>(), dst, n, a, b);
}

Status MinEveryF32Kernel(float const* a, float const* b, float* dst, std::size_t n) {
  return pass::ForEachLane(hn::ScalableTag<float>(), EveryOp<false>(), dst, n, a, b);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/operation.h"
#include "engine/reduce.h"

namespace velsig::engine {

HWY_EXPORT(SumF32Kernel);
HWY_EXPORT(NormL2F32Kernel);
HWY_EXPORT(MaxF32Kernel);
HWY_EXPORT(MaxF64Kernel);
HWY_EXPORT(MinF32Kernel);
HWY_EXPORT(MinF64Kernel);
HWY_EXPORT(MaxIndexF32Kernel);
HWY_EXPORT(MinIndexF32Kernel);
HWY_EXPORT(MinMaxF32Kernel);
HWY_EXPORT(MaxEveryF32Kernel);
HWY_EXPORT(MinEveryF32Kernel);

namespace {

// The element-wise extremes take their length unsigned: only 0 is refused.
Status CheckEvery(float const* a, float const* b, float* dst, uint32_t length) {
  if (Status const s = CheckPointers(a, b, dst)) return s;
  return length == 0 ? kSizeErr : kNoErr;
}

}  // namespace

Status Sum(float const* src, int32_t length, float* sum) { return Run(VELSIG_KERNEL(SumF32Kernel), length, src, sum); }
Status NormL2(float const* src, int32_t length, float* norm) { return Run(VELSIG_KERNEL(NormL2F32Kernel), length, src, norm); }

Status Max(float const* src, int32_t length, float* max) { return Run(VELSIG_KERNEL(MaxF32Kernel), length, src, max); }
Status Max(double const* src, int32_t length, double* max) { return Run(VELSIG_KERNEL(MaxF64Kernel), length, src, max); }
Status Min(float const* src, int32_t length, float* min) { return Run(VELSIG_KERNEL(MinF32Kernel), length, src, min); }
Status Min(double const* src, int32_t length, double* min) { return Run(VELSIG_KERNEL(MinF64Kernel), length, src, min); }

Status MaxIndex(float const* src, int32_t length, float* max, int32_t* index) {
  return Run(VELSIG_KERNEL(MaxIndexF32Kernel), length, src, max, index);
}
Status MinIndex(float const* src, int32_t length, float* min, int32_t* index) {
  return Run(VELSIG_KERNEL(MinIndexF32Kernel), length, src, min, index);
}

Status MinMax(float const* src, int32_t length, float* min, float* max) {
  return Run(VELSIG_KERNEL(MinMaxF32Kernel), length, src, min, max);
}

Status MaxEvery(float const* a, float const* b, float* dst, uint32_t length) {
  if (Status const s = CheckEvery(a, b, dst, length)) return s;
  return Dispatch(VELSIG_KERNEL(MaxEveryF32Kernel), a, b, dst, std::size_t{length});
}
Status MinEvery(float const* a, float const* b, float* dst, uint32_t length) {
  if (Status const s = CheckEvery(a, b, dst, length)) return s;
  return Dispatch(VELSIG_KERNEL(MinEveryF32Kernel), a, b, dst, std::size_t{length});
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
