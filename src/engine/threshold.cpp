// Threshold, clamp and limited-reciprocal kernels, compiled for every processor variant, each an
// Op run in place by the pass library (engine/pass-inl.h). Every result is fixed by its formula
// (comparisons, true divisions and square roots, products and sums each rounded once), so every
// variant gives the same bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/threshold.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/pass-inl.h"
#include "engine/status.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using pass::ForEachLane;
using pass::ForEachLaneFilled;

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

// Lanes not above (ThresholdLT) or not below (ThresholdGT) the level, NaN included, become the
// level; the unused lanes of the last vector hold the level.
template <class V>
struct ThresholdLTOp {
  V level;
  template <class D>
  HWY_INLINE V operator()(D, V v) const { return AboveOrLevel(v, level); }
};

template <class V>
struct ThresholdGTOp {
  V level;
  template <class D>
  HWY_INLINE V operator()(D, V v) const { return BelowOrLevel(v, level); }
};

template <template <class> class Op, typename T>
HWY_INLINE Status LevelKernel(T* x, T level, std::size_t n) {
  hn::ScalableTag<T> const d;
  return ForEachLaneFilled(d, Op<hn::Vec<decltype(d)>>{hn::Set(d, level)}, level, x, n, x);
}

Status ThresholdLTF32Kernel(float* x, float level, std::size_t n) { return LevelKernel<ThresholdLTOp>(x, level, n); }
Status ThresholdLTF64Kernel(double* x, double level, std::size_t n) { return LevelKernel<ThresholdLTOp>(x, level, n); }
Status ThresholdGTF32Kernel(float* x, float level, std::size_t n) { return LevelKernel<ThresholdGTOp>(x, level, n); }
Status ThresholdGTF64Kernel(double* x, double level, std::size_t n) { return LevelKernel<ThresholdGTOp>(x, level, n); }

// Below level_lt: value_lt; up to level_gt: kept; above it, or NaN: value_gt.
template <class V>
struct ThresholdLTValGTValOp {
  V level_lt, value_lt, level_gt, value_gt;
  template <class D>
  HWY_INLINE V operator()(D, V v) const {
    return hn::IfThenElse(hn::Lt(v, level_lt), value_lt, hn::IfThenElse(hn::Le(v, level_gt), v, value_gt));
  }
};

Status ThresholdLTValGTValF32Kernel(float* x, float level_lt, float value_lt, float level_gt, float value_gt,
                                    std::size_t n) {
  hn::ScalableTag<float> const d;
  ThresholdLTValGTValOp<hn::Vec<decltype(d)>> const op{hn::Set(d, level_lt), hn::Set(d, value_lt), hn::Set(d, level_gt),
                                                       hn::Set(d, value_gt)};
  return ForEachLane(d, op, x, n, x);
}

// |x| >= level: 1 / x; |x| < level: +-1 / level by the sign of x; a zero: +1 / level, which is
// also +inf for level 0, noted in `saw_zero`. The unused lanes of the last vector hold 1.
template <class V>
struct InvertThresholdOp {
  V level;
  V inverse_level;
  bool& saw_zero;
  template <class D>
  HWY_INLINE V operator()(D d, V v) const {
    V const zero = hn::Zero(d);
    auto const is_zero = hn::Eq(v, zero);
    V const limited = hn::IfThenElse(hn::Lt(v, zero), hn::Neg(inverse_level), inverse_level);
    V y = hn::IfThenElse(hn::Lt(hn::Abs(v), level), limited, hn::Div(hn::Set(d, 1), v));
    y = hn::IfThenElse(is_zero, inverse_level, y);
    saw_zero = saw_zero || !hn::AllFalse(d, is_zero);
    return y;
  }
};

template <typename T>
HWY_INLINE Status InvertThresholdKernel(T* x, T level, std::size_t n) {
  hn::ScalableTag<T> const d;
  bool saw_zero = false;
  InvertThresholdOp<hn::Vec<decltype(d)>> const op{hn::Set(d, level), hn::Set(d, T(1) / level), saw_zero};
  ForEachLaneFilled(d, op, T(1), x, n, x);
  return saw_zero && level == T(0) ? kInvZero : kNoErr;
}
Status InvertThresholdF32Kernel(float* x, float level, std::size_t n) { return InvertThresholdKernel(x, level, n); }
Status InvertThresholdF64Kernel(double* x, double level, std::size_t n) { return InvertThresholdKernel(x, level, n); }

// z = 0 meeting a level whose square is 0 gives kInvZero. With such a level every z but 0 itself
// becomes 1 / z, also one whose squared magnitude underflows to 0, so the test for zero is on z
// there; with a positive square it is on m, as a z of m = 0 lies below any such level.
template <typename T>
HWY_INLINE Status InvertThresholdComplexKernel(T* x, T level, std::size_t n) {
  hn::ScalableTag<T> const d;
  using V = hn::VFromD<decltype(d)>;
  T const level2 = level * level;
  V const zero = hn::Zero(d);
  V const one = hn::Set(d, T(1));
  V const l = hn::Set(d, level);
  V const l2 = hn::Set(d, level2);
  V const zero_value = hn::Set(d, level2 == T(0) ? std::numeric_limits<T>::infinity() : T(1) / level);
  bool const reciprocal_only = level2 == T(0);
  bool saw_zero = false;
  pass::TransformPairs(d, x, n, [&](V& re, V& im) HWY_ATTR {
    V const m = hn::Add(hn::Mul(re, re), hn::Mul(im, im));
    // |z| < level: divide by |z| * level, giving magnitude 1 / level; otherwise by |z|^2.
    V const divisor = hn::IfThenElse(hn::Lt(m, l2), hn::Mul(hn::Sqrt(m), l), m);
    V const r = hn::Div(one, divisor);
    auto const is_zero = reciprocal_only ? hn::And(hn::Eq(re, zero), hn::Eq(im, zero)) : hn::Eq(m, zero);
    re = hn::IfThenElse(is_zero, zero_value, hn::Mul(re, r));
    im = hn::IfThenElse(is_zero, zero, hn::Mul(hn::Neg(im), r));
    saw_zero = saw_zero || !hn::AllFalse(d, is_zero);
  });
  return saw_zero && level2 == T(0) ? kInvZero : kNoErr;
}
Status InvertThresholdComplexF32Kernel(float* x, float level, std::size_t n) {
  return InvertThresholdComplexKernel(x, level, n);
}
Status InvertThresholdComplexF64Kernel(double* x, double level, std::size_t n) {
  return InvertThresholdComplexKernel(x, level, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/operation.h"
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

Status ThresholdLT(float* x, int32_t length, float level) { return Run(VELSIG_KERNEL(ThresholdLTF32Kernel), length, x, level); }
Status ThresholdLT(double* x, int32_t length, double level) { return Run(VELSIG_KERNEL(ThresholdLTF64Kernel), length, x, level); }
Status ThresholdGT(float* x, int32_t length, float level) { return Run(VELSIG_KERNEL(ThresholdGTF32Kernel), length, x, level); }
Status ThresholdGT(double* x, int32_t length, double level) { return Run(VELSIG_KERNEL(ThresholdGTF64Kernel), length, x, level); }

Status ThresholdLTValGTVal(float* x, int32_t length, float level_lt, float value_lt, float level_gt,
                           float value_gt) {
  return Run(VELSIG_KERNEL(ThresholdLTValGTValF32Kernel), length, RefuseIf(level_lt > level_gt, kThresholdErr), x,
             level_lt, value_lt, level_gt, value_gt);
}

Status InvertThreshold(float* x, int32_t length, float level) {
  return Run(VELSIG_KERNEL(InvertThresholdF32Kernel), length, RefuseIf(level < 0, kThreshNegLevelErr), x, level);
}
Status InvertThreshold(double* x, int32_t length, double level) {
  return Run(VELSIG_KERNEL(InvertThresholdF64Kernel), length, RefuseIf(level < 0, kThreshNegLevelErr), x, level);
}

Status InvertThresholdComplex(float* x, int32_t length, float level) {
  return Run(VELSIG_KERNEL(InvertThresholdComplexF32Kernel), length, RefuseIf(level < 0, kThreshNegLevelErr), x, level);
}
Status InvertThresholdComplex(double* x, int32_t length, double level) {
  return Run(VELSIG_KERNEL(InvertThresholdComplexF64Kernel), length, RefuseIf(level < 0, kThreshNegLevelErr), x, level);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
