// Threshold, clamp and limited-reciprocal kernels, compiled for every processor variant. Every
// result is fixed by its formula (comparisons, true divisions and square roots, products and sums
// each rounded once), so every variant gives the same bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/threshold.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/elementwise-inl.h"

#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// x86's max(a, b) and min(a, b) are exactly a > b ? a : b and a < b ? a : b, a NaN or equal
// operand giving b; the portable variant spells the comparison out.
template <class V>
HWY_INLINE V AboveOrLevel(V v, V l) {
#if HWY_TARGET == HWY_SCALAR
  return hn::IfThenElse(hn::Gt(v, l), v, l);
#else
  return hn::Max(v, l);
#endif
}
template <class V>
HWY_INLINE V BelowOrLevel(V v, V l) {
#if HWY_TARGET == HWY_SCALAR
  return hn::IfThenElse(hn::Lt(v, l), v, l);
#else
  return hn::Min(v, l);
#endif
}

template <typename T>
HWY_INLINE void ThresholdLTLoop(T* x, int32_t length, T level) {
  hn::ScalableTag<T> const d;
  auto const l = hn::Set(d, level);
  elementwise::Transform(d, x, x, static_cast<std::size_t>(length), level,
                         [&](hn::VFromD<decltype(d)> v) { return AboveOrLevel(v, l); });
}
void ThresholdLTF32Kernel(float* x, int32_t length, float level) { ThresholdLTLoop(x, length, level); }
void ThresholdLTF64Kernel(double* x, int32_t length, double level) { ThresholdLTLoop(x, length, level); }

template <typename T>
HWY_INLINE void ThresholdGTLoop(T* x, int32_t length, T level) {
  hn::ScalableTag<T> const d;
  auto const l = hn::Set(d, level);
  elementwise::Transform(d, x, x, static_cast<std::size_t>(length), level,
                         [&](hn::VFromD<decltype(d)> v) { return BelowOrLevel(v, l); });
}
void ThresholdGTF32Kernel(float* x, int32_t length, float level) { ThresholdGTLoop(x, length, level); }
void ThresholdGTF64Kernel(double* x, int32_t length, double level) { ThresholdGTLoop(x, length, level); }

void ThresholdLTValGTValF32Kernel(float* x, int32_t length, float level_lt, float value_lt, float level_gt,
                                  float value_gt) {
  hn::ScalableTag<float> const d;
  auto const llt = hn::Set(d, level_lt);
  auto const vlt = hn::Set(d, value_lt);
  auto const lgt = hn::Set(d, level_gt);
  auto const vgt = hn::Set(d, value_gt);
  // Below level_lt: value_lt; up to level_gt: kept; above it, or NaN: value_gt.
  elementwise::Transform(d, x, x, static_cast<std::size_t>(length), 0.0f, [&](hn::VFromD<decltype(d)> v) {
    return hn::IfThenElse(hn::Lt(v, llt), vlt, hn::IfThenElse(hn::Le(v, lgt), v, vgt));
  });
}

// Returns true when a zero element was inverted with level 0.
template <typename T>
HWY_INLINE bool InvertThresholdLoop(T* x, int32_t length, T level) {
  hn::ScalableTag<T> const d;
  using V = hn::VFromD<decltype(d)>;
  V const zero = hn::Zero(d);
  V const one = hn::Set(d, T(1));
  V const l = hn::Set(d, level);
  // 1 / level is also what a zero becomes: +1 / level for level > 0, +inf for level 0.
  V const inverse_level = hn::Set(d, T(1) / level);
  V const negative_inverse_level = hn::Neg(inverse_level);
  bool saw_zero = false;
  elementwise::Transform(d, x, x, static_cast<std::size_t>(length), T(1), [&](V v) {
    auto const is_zero = hn::Eq(v, zero);
    V const limited = hn::IfThenElse(hn::Lt(v, zero), negative_inverse_level, inverse_level);
    V y = hn::IfThenElse(hn::Lt(hn::Abs(v), l), limited, hn::Div(one, v));
    y = hn::IfThenElse(is_zero, inverse_level, y);
    saw_zero = saw_zero || !hn::AllFalse(d, is_zero);
    return y;
  });
  return saw_zero && level == T(0);
}
bool InvertThresholdF32Kernel(float* x, int32_t length, float level) { return InvertThresholdLoop(x, length, level); }
bool InvertThresholdF64Kernel(double* x, int32_t length, double level) { return InvertThresholdLoop(x, length, level); }

// Returns true when z = 0 met a level whose square is 0.
template <typename T>
HWY_INLINE bool InvertThresholdComplexLoop(T* x, int32_t length, T level) {
  hn::ScalableTag<T> const d;
  using V = hn::VFromD<decltype(d)>;
  T const level2 = level * level;
  V const zero = hn::Zero(d);
  V const one = hn::Set(d, T(1));
  V const l = hn::Set(d, level);
  V const l2 = hn::Set(d, level2);
  V const zero_value = hn::Set(d, level2 == T(0) ? std::numeric_limits<T>::infinity() : T(1) / level);
  bool saw_zero = false;
  elementwise::TransformPairs(d, x, static_cast<std::size_t>(length), [&](V& re, V& im) {
    V const m = hn::Add(hn::Mul(re, re), hn::Mul(im, im));
    // |z| < level: divide by |z| * level, giving magnitude 1 / level; otherwise by |z|^2.
    V const divisor = hn::IfThenElse(hn::Lt(m, l2), hn::Mul(hn::Sqrt(m), l), m);
    V const r = hn::Div(one, divisor);
    auto const is_zero = hn::Eq(m, zero);
    re = hn::IfThenElse(is_zero, zero_value, hn::Mul(re, r));
    im = hn::IfThenElse(is_zero, zero, hn::Mul(hn::Neg(im), r));
    saw_zero = saw_zero || !hn::AllFalse(d, is_zero);
  });
  return saw_zero && level2 == T(0);
}
bool InvertThresholdComplexF32Kernel(float* x, int32_t length, float level) {
  return InvertThresholdComplexLoop(x, length, level);
}
bool InvertThresholdComplexF64Kernel(double* x, int32_t length, double level) {
  return InvertThresholdComplexLoop(x, length, level);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/threshold.h"

namespace velsig::engine {

HWY_EXPORT(ThresholdLTF32Kernel);
HWY_EXPORT(ThresholdLTF64Kernel);
HWY_EXPORT(ThresholdGTF32Kernel);
HWY_EXPORT(ThresholdGTF64Kernel);
HWY_EXPORT(ThresholdLTValGTValF32Kernel);
HWY_EXPORT(InvertThresholdF32Kernel);
HWY_EXPORT(InvertThresholdF64Kernel);
HWY_EXPORT(InvertThresholdComplexF32Kernel);
HWY_EXPORT(InvertThresholdComplexF64Kernel);

Status ThresholdLT(float* x, int32_t length, float level) {
  if (Status const s = CheckArguments(length, x)) return s;
  VELSIG_DISPATCH(ThresholdLTF32Kernel)(x, length, level);
  return kNoErr;
}

Status ThresholdLT(double* x, int32_t length, double level) {
  if (Status const s = CheckArguments(length, x)) return s;
  VELSIG_DISPATCH(ThresholdLTF64Kernel)(x, length, level);
  return kNoErr;
}

Status ThresholdGT(float* x, int32_t length, float level) {
  if (Status const s = CheckArguments(length, x)) return s;
  VELSIG_DISPATCH(ThresholdGTF32Kernel)(x, length, level);
  return kNoErr;
}

Status ThresholdGT(double* x, int32_t length, double level) {
  if (Status const s = CheckArguments(length, x)) return s;
  VELSIG_DISPATCH(ThresholdGTF64Kernel)(x, length, level);
  return kNoErr;
}

Status ThresholdLTValGTVal(float* x, int32_t length, float level_lt, float value_lt, float level_gt,
                           float value_gt) {
  if (Status const s = CheckArguments(length, x)) return s;
  if (level_lt > level_gt) return kThresholdErr;
  VELSIG_DISPATCH(ThresholdLTValGTValF32Kernel)(x, length, level_lt, value_lt, level_gt, value_gt);
  return kNoErr;
}

Status InvertThreshold(float* x, int32_t length, float level) {
  if (Status const s = CheckArguments(length, x)) return s;
  if (level < 0) return kThreshNegLevelErr;
  return VELSIG_DISPATCH(InvertThresholdF32Kernel)(x, length, level) ? kInvZero : kNoErr;
}

Status InvertThreshold(double* x, int32_t length, double level) {
  if (Status const s = CheckArguments(length, x)) return s;
  if (level < 0) return kThreshNegLevelErr;
  return VELSIG_DISPATCH(InvertThresholdF64Kernel)(x, length, level) ? kInvZero : kNoErr;
}

Status InvertThresholdComplex(float* x, int32_t length, float level) {
  if (Status const s = CheckArguments(length, x)) return s;
  if (level < 0) return kThreshNegLevelErr;
  return VELSIG_DISPATCH(InvertThresholdComplexF32Kernel)(x, length, level) ? kInvZero : kNoErr;
}

Status InvertThresholdComplex(double* x, int32_t length, double level) {
  if (Status const s = CheckArguments(length, x)) return s;
  if (level < 0) return kThreshNegLevelErr;
  return VELSIG_DISPATCH(InvertThresholdComplexF64Kernel)(x, length, level) ? kInvZero : kNoErr;
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
