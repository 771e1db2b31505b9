// Reduction and extremum kernels, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/reduce.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
  // Pairwise, partial j += partial j + width for width 16, 8, 4, 2, 1: whole vectors first, then
  // the lanes of the last one.
  for (std::size_t width = kVectors / 2; width >= 1; width /= 2) {
    for (std::size_t v = 0; v < width; ++v) acc[v] = hn::Add(acc[v], acc[v + width]);
  }
  HWY_ALIGN double partial[kLanes];
  hn::Store(acc[0], dd, partial);
  for (std::size_t width = kLanes / 2; width >= 1; width /= 2) {
    for (std::size_t j = 0; j < width; ++j) partial[j] += partial[j + width];
  }
  return partial[0];
}

void SumKernel(float const* HWY_RESTRICT src, std::size_t n, float* HWY_RESTRICT sum) {
  *sum = static_cast<float>(AccumulateInDouble<false>(src, n));
}

void NormL2Kernel(float const* HWY_RESTRICT src, std::size_t n, float* HWY_RESTRICT norm) {
  *norm = static_cast<float>(std::sqrt(AccumulateInDouble<true>(src, n)));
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
  for (; i < n; ++i) {
    if (src[i] == value) break;
  }
  return i;
}

// The scan's extreme, and the position where it first appears. The running extreme starts at
// element 0 in every lane; each block of the input is folded lane by lane and, only when it holds
// something better than the running extreme, reduced across lanes. The block where the final
// extreme was reached is then searched for its first position.
template <bool kMax, typename T>
T ScanExtreme(T const* HWY_RESTRICT src, std::size_t n, bool want_index, std::size_t* index) {
  hn::ScalableTag<T> const d;
  using V = hn::Vec<decltype(d)>;
  std::size_t const lanes = hn::Lanes(d);
  HWY_ALIGN T lane_values[hn::MaxLanes(decltype(d)())];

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
    a0 = Better<kMax>(Better<kMax>(a1, a0), Better<kMax>(a3, a2));
    T tail = best;
    for (; i < end; ++i) {
      if (BetterScalar<kMax>(src[i], tail)) tail = src[i];
    }
    auto const improved = kMax ? hn::Gt(a0, running) : hn::Lt(a0, running);
    if (!hn::AllFalse(d, improved) || BetterScalar<kMax>(tail, best)) {
      hn::Store(a0, d, lane_values);
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        if (BetterScalar<kMax>(lane_values[lane], tail)) tail = lane_values[lane];
      }
      best = tail;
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

template <typename T>
void ExtremeKernel(T const* HWY_RESTRICT src, std::size_t n, bool max, T* HWY_RESTRICT value,
                   int32_t* HWY_RESTRICT index) {
  std::size_t position = 0;
  *value = max ? ScanExtreme<true>(src, n, index != nullptr, &position)
               : ScanExtreme<false>(src, n, index != nullptr, &position);
  if (index != nullptr) *index = static_cast<int32_t>(position);
}

void ExtremeF32(float const* HWY_RESTRICT src, std::size_t n, bool max, float* HWY_RESTRICT value,
                int32_t* HWY_RESTRICT index) {
  ExtremeKernel(src, n, max, value, index);
}

void ExtremeF64(double const* HWY_RESTRICT src, std::size_t n, bool max, double* HWY_RESTRICT value,
                int32_t* HWY_RESTRICT index) {
  ExtremeKernel(src, n, max, value, index);
}

void MinMaxKernel(float const* HWY_RESTRICT src, std::size_t n, float* HWY_RESTRICT min,
                  float* HWY_RESTRICT max) {
  hn::ScalableTag<float> const d;
  using V = hn::Vec<decltype(d)>;
  std::size_t const lanes = hn::Lanes(d);
  V const first = hn::Set(d, src[0]);
  V lo0 = first, lo1 = first, hi0 = first, hi1 = first;
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    V const x0 = hn::LoadU(d, src + i);
    V const x1 = hn::LoadU(d, src + i + lanes);
    lo0 = Better<false>(x0, lo0);
    hi0 = Better<true>(x0, hi0);
    lo1 = Better<false>(x1, lo1);
    hi1 = Better<true>(x1, hi1);
  }
  HWY_ALIGN float lo_lanes[hn::MaxLanes(decltype(d)())];
  HWY_ALIGN float hi_lanes[hn::MaxLanes(decltype(d)())];
  hn::Store(Better<false>(lo1, lo0), d, lo_lanes);
  hn::Store(Better<true>(hi1, hi0), d, hi_lanes);
  float lo = src[0], hi = src[0];
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    if (lo_lanes[lane] < lo) lo = lo_lanes[lane];
    if (hi_lanes[lane] > hi) hi = hi_lanes[lane];
  }
  for (; i < n; ++i) {
    if (src[i] < lo) lo = src[i];
    if (src[i] > hi) hi = src[i];
  }
  if (lo != lo) {  // element 0 is a NaN, which nothing replaces
    *min = *max = src[0];
    return;
  }
  // A zero extreme takes the sign of the first zero, as the scan would.
  if (lo == 0.0f || hi == 0.0f) {
    float const first_zero = src[FindFirstEqual(src, 0, n, 0.0f)];
    if (lo == 0.0f) lo = first_zero;
    if (hi == 0.0f) hi = first_zero;
  }
  *min = lo;
  *max = hi;
}

template <bool kMax>
void EveryKernel(float const* HWY_RESTRICT a, float const* b, float* dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    hn::StoreU(Better<kMax>(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, dst + i);
  }
  for (; i < n; ++i) dst[i] = BetterScalar<kMax>(a[i], b[i]) ? a[i] : b[i];
}

void MaxEveryKernel(float const* HWY_RESTRICT a, float const* b, float* dst, std::size_t n) {
  EveryKernel<true>(a, b, dst, n);
}

void MinEveryKernel(float const* HWY_RESTRICT a, float const* b, float* dst, std::size_t n) {
  EveryKernel<false>(a, b, dst, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/reduce.h"

namespace velsig::engine {

HWY_EXPORT(SumKernel);
HWY_EXPORT(NormL2Kernel);
HWY_EXPORT(ExtremeF32);
HWY_EXPORT(ExtremeF64);
HWY_EXPORT(MinMaxKernel);
HWY_EXPORT(MaxEveryKernel);
HWY_EXPORT(MinEveryKernel);

namespace {

std::size_t Elements(int32_t length) { return static_cast<std::size_t>(length); }

Status Extreme(float const* src, int32_t length, bool max, float* value, int32_t* index) {
  if (Status const s = CheckArguments(length, src, value)) return s;
  VELSIG_DISPATCH(ExtremeF32)(src, Elements(length), max, value, index);
  return kNoErr;
}

Status Extreme(double const* src, int32_t length, bool max, double* value) {
  if (Status const s = CheckArguments(length, src, value)) return s;
  VELSIG_DISPATCH(ExtremeF64)(src, Elements(length), max, value, nullptr);
  return kNoErr;
}

// The element-wise extremes take their length unsigned: only 0 is refused.
Status CheckEvery(float const* a, float const* b, float* dst, uint32_t length) {
  if (Status const s = CheckPointers(a, b, dst)) return s;
  return length == 0 ? kSizeErr : kNoErr;
}

}  // namespace

Status Sum(float const* src, int32_t length, float* sum) {
  if (Status const s = CheckArguments(length, src, sum)) return s;
  VELSIG_DISPATCH(SumKernel)(src, Elements(length), sum);
  return kNoErr;
}

Status NormL2(float const* src, int32_t length, float* norm) {
  if (Status const s = CheckArguments(length, src, norm)) return s;
  VELSIG_DISPATCH(NormL2Kernel)(src, Elements(length), norm);
  return kNoErr;
}

Status Max(float const* src, int32_t length, float* max) { return Extreme(src, length, true, max, nullptr); }
Status Max(double const* src, int32_t length, double* max) { return Extreme(src, length, true, max); }
Status Min(float const* src, int32_t length, float* min) { return Extreme(src, length, false, min, nullptr); }
Status Min(double const* src, int32_t length, double* min) { return Extreme(src, length, false, min); }

Status MaxIndex(float const* src, int32_t length, float* max, int32_t* index) {
  if (Status const s = CheckPointers(index)) return s;
  return Extreme(src, length, true, max, index);
}

Status MinIndex(float const* src, int32_t length, float* min, int32_t* index) {
  if (Status const s = CheckPointers(index)) return s;
  return Extreme(src, length, false, min, index);
}

Status MinMax(float const* src, int32_t length, float* min, float* max) {
  if (Status const s = CheckArguments(length, src, min, max)) return s;
  VELSIG_DISPATCH(MinMaxKernel)(src, Elements(length), min, max);
  return kNoErr;
}

Status MaxEvery(float const* a, float const* b, float* dst, uint32_t length) {
  if (Status const s = CheckEvery(a, b, dst, length)) return s;
  VELSIG_DISPATCH(MaxEveryKernel)(a, b, dst, length);
  return kNoErr;
}

Status MinEvery(float const* a, float const* b, float* dst, uint32_t length) {
  if (Status const s = CheckEvery(a, b, dst, length)) return s;
  VELSIG_DISPATCH(MinEveryKernel)(a, b, dst, length);
  return kNoErr;
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
