// Element-wise arithmetic kernels, compiled for every processor variant.
//
// Every kernel is an Op functor run by one pass of the pass library (engine/pass-inl.h): four
// vectors per step, then single vectors, then the last partial vector through the same vector
// operation, so that every variant gives the same bits; a large destination that is no source is
// streamed.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/arith.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "engine/pass-inl.h"
#include "engine/status.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using pass::ForEachLane;

// ---- Two vectors ---------------------------------------------------------------------------------

struct AddOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V a, V b) const { return hn::Add(a, b); }
};

struct SubOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V minuend, V subtrahend) const { return hn::Sub(minuend, subtrahend); }
};

struct MulOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V a, V b) const { return hn::Mul(a, b); }
};

// Adding +0 turns a divisor of -0 into +0 and leaves every other value as it is, so that the
// IEEE division gives the sign of the dividend to a zero divisor's infinity (and NaN for 0/0).
struct DivOp {
  template <class D, class V>
  HWY_INLINE V operator()(D d, V dividend, V divisor) const {
    return hn::Div(dividend, hn::Add(divisor, hn::Zero(d)));
  }
};

template <class Op, typename T>
HWY_INLINE Status BinaryKernel(T const* a, T const* b, T* dst, std::size_t n) {
  return ForEachLane(hn::ScalableTag<T>(), Op(), dst, n, a, b);
}

Status AddF32Kernel(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<AddOp>(a, b, dst, n); }
Status AddF64Kernel(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<AddOp>(a, b, dst, n); }
Status SubF32Kernel(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<SubOp>(a, b, dst, n); }
Status SubF64Kernel(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<SubOp>(a, b, dst, n); }
Status MulF32Kernel(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<MulOp>(a, b, dst, n); }
Status MulF64Kernel(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<MulOp>(a, b, dst, n); }
Status DivF32Kernel(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<DivOp>(a, b, dst, n); }
Status DivF64Kernel(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<DivOp>(a, b, dst, n); }

// ---- A vector and a constant -----------------------------------------------------------------

template <class V>
struct AddConstantOp {
  V c;
  template <class D>
  HWY_INLINE V operator()(D, V x) const { return hn::Add(x, c); }
};

template <class V>
struct SubConstantOp {
  V c;
  template <class D>
  HWY_INLINE V operator()(D, V x) const { return hn::Sub(x, c); }
};

template <class V>
struct SubConstantRevOp {
  V c;
  template <class D>
  HWY_INLINE V operator()(D, V x) const { return hn::Sub(c, x); }
};

template <class V>
struct MulConstantOp {
  V c;
  template <class D>
  HWY_INLINE V operator()(D, V x) const { return hn::Mul(x, c); }
};

template <class V>
struct DivConstantRevOp {
  V c;
  template <class D>
  HWY_INLINE V operator()(D d, V x) const { return hn::Div(c, hn::Add(x, hn::Zero(d))); }
};

template <template <class> class Op, typename T>
HWY_INLINE Status ConstantKernel(T const* src, T c, T* dst, std::size_t n) {
  hn::ScalableTag<T> const d;
  return ForEachLane(d, Op<hn::Vec<decltype(d)>>{hn::Set(d, c)}, dst, n, src);
}

Status AddConstantF32Kernel(float const* src, float c, float* dst, std::size_t n) { return ConstantKernel<AddConstantOp>(src, c, dst, n); }
Status AddConstantF64Kernel(double const* src, double c, double* dst, std::size_t n) { return ConstantKernel<AddConstantOp>(src, c, dst, n); }
Status SubConstantF32Kernel(float const* src, float c, float* dst, std::size_t n) { return ConstantKernel<SubConstantOp>(src, c, dst, n); }
Status SubConstantF64Kernel(double const* src, double c, double* dst, std::size_t n) { return ConstantKernel<SubConstantOp>(src, c, dst, n); }
Status SubConstantRevF32Kernel(float const* src, float c, float* dst, std::size_t n) {
  return ConstantKernel<SubConstantRevOp>(src, c, dst, n);
}
Status SubConstantRevF64Kernel(double const* src, double c, double* dst, std::size_t n) {
  return ConstantKernel<SubConstantRevOp>(src, c, dst, n);
}
Status MulConstantF32Kernel(float const* src, float c, float* dst, std::size_t n) { return ConstantKernel<MulConstantOp>(src, c, dst, n); }
Status MulConstantF64Kernel(double const* src, double c, double* dst, std::size_t n) { return ConstantKernel<MulConstantOp>(src, c, dst, n); }
Status DivConstantRevF32Kernel(float const* src, float c, float* dst, std::size_t n) {
  return ConstantKernel<DivConstantRevOp>(src, c, dst, n);
}

// ---- Accumulated products ------------------------------------------------------------------------

// The product is rounded before the sum: an explicit Mul then Add, never MulAdd, which would fuse
// on some variants only.
struct AddProductOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V acc, V a, V b) const { return hn::Add(acc, hn::Mul(a, b)); }
};

template <class V>
struct AddProductConstantOp {
  V c;
  template <class D>
  HWY_INLINE V operator()(D, V acc, V a) const { return hn::Add(acc, hn::Mul(a, c)); }
};

Status AddProductF32Kernel(float const* a, float const* b, float* acc, std::size_t n) {
  return ForEachLane(hn::ScalableTag<float>(), AddProductOp(), acc, n, acc, a, b);
}

Status AddProductConstantF32Kernel(float const* a, float c, float* acc, std::size_t n) {
  hn::ScalableTag<float> const d;
  return ForEachLane(d, AddProductConstantOp<hn::Vec<decltype(d)>>{hn::Set(d, c)}, acc, n, acc, a);
}

// ---- Complex products ----------------------------------------------------------------------------

// Lanes hold interleaved (re, im) pairs. With t1 = (ar br, ar bi) and t2 = (ai bi, ai br), the
// real lanes take t1 - t2 and the imaginary lanes t1 + t2: the textbook formula, each product
// rounded, in the same order as the single-lane code below.
#if HWY_TARGET != HWY_SCALAR
struct ComplexMulOp {
  template <class D, class V>
  HWY_INLINE V operator()(D d, V a, V b) const {
    V const t1 = hn::Mul(hn::DupEven(a), b);
    V const t2 = hn::Mul(hn::DupOdd(a), hn::Reverse2(d, b));
    return hn::OddEven(hn::Add(t1, t2), hn::Sub(t1, t2));
  }
};
#endif

template <typename T>
HWY_INLINE Status ComplexMul(T const* a, T const* b, T* dst, std::size_t n) {
#if HWY_TARGET == HWY_SCALAR
  // One lane cannot hold a pair.
  for (std::size_t i = 0; i < 2 * n; i += 2) {
    T const ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
    dst[i] = ar * br - ai * bi;
    dst[i + 1] = ar * bi + ai * br;
  }
  return kNoErr;
#else
  return ForEachLane<2>(hn::ScalableTag<T>(), ComplexMulOp(), dst, 2 * n, a, b);
#endif
}

Status ComplexMulF32Kernel(float const* a, float const* b, float* dst, std::size_t n) { return ComplexMul(a, b, dst, n); }
Status ComplexMulF64Kernel(double const* a, double const* b, double* dst, std::size_t n) { return ComplexMul(a, b, dst, n); }

// ---- Scaled 16-bit products ----------------------------------------------------------------------

// The exact product p = c * x in 32 bits (|p| <= 2^30), then scaled by 2^-scale as `Mode` says and
// saturated to 16 bits by the demotion.
enum class ScaleMode { kNone, kDown, kUp, kZero };

template <ScaleMode kMode, class V32>
struct ScaledProductOp {
  V32 c;
  V32 bias;   // kDown: 2^(scale-1) - 1
  int shift;  // kDown: scale; kUp: -scale, at most 16

  template <class D16, class V16>
  HWY_INLINE V16 operator()(D16 d16, V16 x) const {
    hn::Rebind<int32_t, D16> const d32;
    if constexpr (kMode == ScaleMode::kZero) {
      (void)x;
      return hn::Zero(d16);
    } else {
      V32 const p = hn::Mul(hn::PromoteTo(d32, x), c);
      if constexpr (kMode == ScaleMode::kNone) {
        return hn::DemoteTo(d16, p);
      } else if constexpr (kMode == ScaleMode::kDown) {
        // Round to nearest, ties to even: add 2^(scale-1) - 1, plus 1 when the truncated
        // quotient is odd, then shift (floor). No overflow: |p| + 2^29 < 2^31.
        V32 const odd = hn::And(hn::ShiftRightSame(p, shift), hn::Set(d32, 1));
        return hn::DemoteTo(d16, hn::ShiftRightSame(hn::Add(hn::Add(p, bias), odd), shift));
      } else {
        // Saturate to 16 bits first, so that the shift (by at most 16) cannot overflow; any
        // non-zero value shifted by 16 saturates again, as it does for every larger shift.
        V32 const p16 = hn::Min(hn::Max(p, hn::Set(d32, -32768)), hn::Set(d32, 32767));
        return hn::DemoteTo(d16, hn::ShiftLeftSame(p16, shift));
      }
    }
  }
};

Status MulConstantScaledI16Kernel(int16_t const* src, int16_t c, int scale, int16_t* dst, std::size_t n) {
  hn::ScalableTag<int32_t> const d32;
  hn::Rebind<int16_t, decltype(d32)> const d16;
  using V32 = hn::Vec<decltype(d32)>;
  V32 const vc = hn::Set(d32, c);
  V32 const none = hn::Zero(d32);
  if (scale > 30) return ForEachLane(d16, ScaledProductOp<ScaleMode::kZero, V32>{vc, none, 0}, dst, n, src);
  if (scale > 0) {
    V32 const bias = hn::Set(d32, (int32_t{1} << (scale - 1)) - 1);
    return ForEachLane(d16, ScaledProductOp<ScaleMode::kDown, V32>{vc, bias, scale}, dst, n, src);
  }
  if (scale == 0) return ForEachLane(d16, ScaledProductOp<ScaleMode::kNone, V32>{vc, none, 0}, dst, n, src);
  int const shift = scale < -16 ? 16 : -scale;
  return ForEachLane(d16, ScaledProductOp<ScaleMode::kUp, V32>{vc, none, shift}, dst, n, src);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/arith.h"
#include "engine/operation.h"

namespace velsig::engine {

HWY_EXPORT(AddF32Kernel);
HWY_EXPORT(AddF64Kernel);
HWY_EXPORT(SubF32Kernel);
HWY_EXPORT(SubF64Kernel);
HWY_EXPORT(MulF32Kernel);
HWY_EXPORT(MulF64Kernel);
HWY_EXPORT(DivF32Kernel);
HWY_EXPORT(DivF64Kernel);
HWY_EXPORT(AddConstantF32Kernel);
HWY_EXPORT(AddConstantF64Kernel);
HWY_EXPORT(SubConstantF32Kernel);
HWY_EXPORT(SubConstantF64Kernel);
HWY_EXPORT(SubConstantRevF32Kernel);
HWY_EXPORT(SubConstantRevF64Kernel);
HWY_EXPORT(MulConstantF32Kernel);
HWY_EXPORT(MulConstantF64Kernel);
HWY_EXPORT(DivConstantRevF32Kernel);
HWY_EXPORT(AddProductF32Kernel);
HWY_EXPORT(AddProductConstantF32Kernel);
HWY_EXPORT(ComplexMulF32Kernel);
HWY_EXPORT(ComplexMulF64Kernel);
HWY_EXPORT(MulConstantScaledI16Kernel);

Status Add(float const* a, float const* b, float* dst, int32_t length) { return Run(VELSIG_KERNEL(AddF32Kernel), length, a, b, dst); }
Status Add(double const* a, double const* b, double* dst, int32_t length) { return Run(VELSIG_KERNEL(AddF64Kernel), length, a, b, dst); }

Status Sub(float const* minuend, float const* subtrahend, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SubF32Kernel), length, minuend, subtrahend, dst);
}
Status Sub(double const* minuend, double const* subtrahend, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SubF64Kernel), length, minuend, subtrahend, dst);
}

Status Mul(float const* a, float const* b, float* dst, int32_t length) { return Run(VELSIG_KERNEL(MulF32Kernel), length, a, b, dst); }
Status Mul(double const* a, double const* b, double* dst, int32_t length) { return Run(VELSIG_KERNEL(MulF64Kernel), length, a, b, dst); }

Status Div(float const* dividend, float const* divisor, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(DivF32Kernel), length, dividend, divisor, dst);
}
Status Div(double const* dividend, double const* divisor, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(DivF64Kernel), length, dividend, divisor, dst);
}

Status AddConstant(float const* src, float c, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(AddConstantF32Kernel), length, src, c, dst);
}
Status AddConstant(double const* src, double c, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(AddConstantF64Kernel), length, src, c, dst);
}

Status SubConstant(float const* src, float c, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SubConstantF32Kernel), length, src, c, dst);
}
Status SubConstant(double const* src, double c, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SubConstantF64Kernel), length, src, c, dst);
}

Status SubConstantRev(float const* src, float c, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SubConstantRevF32Kernel), length, src, c, dst);
}
Status SubConstantRev(double const* src, double c, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SubConstantRevF64Kernel), length, src, c, dst);
}

Status MulConstant(float const* src, float c, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(MulConstantF32Kernel), length, src, c, dst);
}
Status MulConstant(double const* src, double c, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(MulConstantF64Kernel), length, src, c, dst);
}

Status DivConstant(float const* src, float c, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(MulConstantF32Kernel), length, RefuseIf(c == 0, kDivByZeroErr), src, 1 / c, dst);
}
Status DivConstant(double const* src, double c, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(MulConstantF64Kernel), length, RefuseIf(c == 0, kDivByZeroErr), src, 1 / c, dst);
}

Status DivConstantRev(float c, float const* src, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(DivConstantRevF32Kernel), length, src, c, dst);
}

Status AddProduct(float const* a, float const* b, float* acc, int32_t length) {
  return Run(VELSIG_KERNEL(AddProductF32Kernel), length, a, b, acc);
}

Status AddProductConstant(float const* a, float c, float* acc, int32_t length) {
  return Run(VELSIG_KERNEL(AddProductConstantF32Kernel), length, a, c, acc);
}

Status ComplexMul(float const* a, float const* b, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(ComplexMulF32Kernel), length, a, b, dst);
}
Status ComplexMul(double const* a, double const* b, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(ComplexMulF64Kernel), length, a, b, dst);
}

Status MulConstantScaled(int16_t const* src, int16_t c, int scale, int16_t* dst, int32_t length) {
  return Run(VELSIG_KERNEL(MulConstantScaledI16Kernel), length, src, c, scale, dst);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
