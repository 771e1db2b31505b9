// Element-wise arithmetic kernels, compiled for every processor variant.
//
// Every kernel is one pass of ForEachLane: four vectors per step, then single vectors, then the
// last partial vector through a small buffer on the stack, so that every element, the tail's
// included, goes through the very same vector operation and every variant gives the same bits.
// Nothing is read or written outside the caller's range. A destination may be the very buffer of
// a source: each element is loaded before it is stored. A large destination that is no source
// is written with streaming stores (see kStreamBytes in engine/arith.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/arith.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/arith.h"
#include "engine/status.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ---- The pass ------------------------------------------------------------------------------------

// The first `count` (fewer than a vector) elements at p in the low lanes, zeros above.
template <class D, typename T>
HWY_INLINE hn::Vec<D> LoadPartial(D d, T const* p, std::size_t count) {
  HWY_ALIGN T lanes[hn::MaxLanes(D())] = {};
  std::memcpy(lanes, p, count * sizeof(T));
  return hn::Load(d, lanes);
}

template <class D, typename T>
HWY_INLINE void StorePartial(hn::Vec<D> v, D d, T* p, std::size_t count) {
  HWY_ALIGN T lanes[hn::MaxLanes(D())];
  hn::Store(v, d, lanes);
  std::memcpy(p, lanes, count * sizeof(T));
}

// The last count (fewer than a vector) elements; out of line, so that the main loop needs no
// stack frame and no saved registers.
template <class D, class Op, typename T, typename... Sources>
HWY_NOINLINE Status PartialLanes(D d, Op const op, T* dst, std::size_t count, Sources const*... sources) {
  StorePartial(op(d, LoadPartial(d, sources, count)...), d, dst, count);
  return kNoErr;
}

// dst[i] = op(d, sources[i]...) for i < n, lane by lane, through the caches.
template <class D, class Op, typename T, typename... Sources>
HWY_INLINE Status CachedLanes(D d, Op const& op, T* dst, std::size_t n, Sources const*... sources) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    hn::StoreU(op(d, hn::LoadU(d, sources + i)...), d, dst + i);
    hn::StoreU(op(d, hn::LoadU(d, sources + i + lanes)...), d, dst + i + lanes);
    hn::StoreU(op(d, hn::LoadU(d, sources + i + 2 * lanes)...), d, dst + i + 2 * lanes);
    hn::StoreU(op(d, hn::LoadU(d, sources + i + 3 * lanes)...), d, dst + i + 3 * lanes);
  }
  for (; i + lanes <= n; i += lanes) hn::StoreU(op(d, hn::LoadU(d, sources + i)...), d, dst + i);
  if (i < n) return PartialLanes(d, op, dst + i, n - i, (sources + i)...);
  return kNoErr;
}

// The same with streaming stores for whole cache lines of dst: the elements before the first
// 64-byte boundary and after the last full step go through the caches. An element is kGranule
// scalars (2 for complex pairs), and a destination that does not start on an element boundary
// is not streamed.
template <std::size_t kGranule, class D, class Op, typename T, typename... Sources>
HWY_NOINLINE Status StreamedLanes(D d, Op const op, T* dst, std::size_t n, Sources const*... sources) {
  auto const address = reinterpret_cast<uintptr_t>(dst);
  std::size_t head = n;
  if (address % (kGranule * sizeof(T)) == 0) head = std::min(n, (64 - address % 64) % 64 / sizeof(T));
  CachedLanes(d, op, dst, head, sources...);
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = head;
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    hn::Stream(op(d, hn::LoadU(d, sources + i)...), d, dst + i);
    hn::Stream(op(d, hn::LoadU(d, sources + i + lanes)...), d, dst + i + lanes);
    hn::Stream(op(d, hn::LoadU(d, sources + i + 2 * lanes)...), d, dst + i + 2 * lanes);
    hn::Stream(op(d, hn::LoadU(d, sources + i + 3 * lanes)...), d, dst + i + 3 * lanes);
  }
  hwy::FlushStream();  // order the streamed stores before whatever the caller does next
  return CachedLanes(d, op, dst + i, n - i, (sources + i)...);
}

// dst[i] = op(d, sources[i]...) for i < n, lane by lane. Every way out is a jump, so that the
// kernels need no stack frame of their own.
template <std::size_t kGranule = 1, class D, class Op, typename T, typename... Sources>
HWY_INLINE Status ForEachLane(D d, Op const& op, T* dst, std::size_t n, Sources const*... sources) {
  if constexpr (hn::MaxLanes(D()) == hn::MaxLanes(hn::ScalableTag<T>())) {  // whole vectors only
    if (HWY_UNLIKELY(n * sizeof(T) >= arith::StreamBytes() && ((static_cast<void const*>(sources) != dst) && ...))) {
      return StreamedLanes<kGranule>(d, op, dst, n, sources...);
    }
  }
  return CachedLanes(d, op, dst, n, sources...);
}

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

Status AddF32(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<AddOp>(a, b, dst, n); }
Status AddF64(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<AddOp>(a, b, dst, n); }
Status SubF32(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<SubOp>(a, b, dst, n); }
Status SubF64(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<SubOp>(a, b, dst, n); }
Status MulF32(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<MulOp>(a, b, dst, n); }
Status MulF64(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<MulOp>(a, b, dst, n); }
Status DivF32(float const* a, float const* b, float* dst, std::size_t n) { return BinaryKernel<DivOp>(a, b, dst, n); }
Status DivF64(double const* a, double const* b, double* dst, std::size_t n) { return BinaryKernel<DivOp>(a, b, dst, n); }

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

Status AddConstantF32(float const* src, float c, float* dst, std::size_t n) { return ConstantKernel<AddConstantOp>(src, c, dst, n); }
Status AddConstantF64(double const* src, double c, double* dst, std::size_t n) { return ConstantKernel<AddConstantOp>(src, c, dst, n); }
Status SubConstantF32(float const* src, float c, float* dst, std::size_t n) { return ConstantKernel<SubConstantOp>(src, c, dst, n); }
Status SubConstantF64(double const* src, double c, double* dst, std::size_t n) { return ConstantKernel<SubConstantOp>(src, c, dst, n); }
Status SubConstantRevF32(float const* src, float c, float* dst, std::size_t n) {
  return ConstantKernel<SubConstantRevOp>(src, c, dst, n);
}
Status SubConstantRevF64(double const* src, double c, double* dst, std::size_t n) {
  return ConstantKernel<SubConstantRevOp>(src, c, dst, n);
}
Status MulConstantF32(float const* src, float c, float* dst, std::size_t n) { return ConstantKernel<MulConstantOp>(src, c, dst, n); }
Status MulConstantF64(double const* src, double c, double* dst, std::size_t n) { return ConstantKernel<MulConstantOp>(src, c, dst, n); }
Status DivConstantRevF32(float const* src, float c, float* dst, std::size_t n) {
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

Status AddProductF32(float const* a, float const* b, float* acc, std::size_t n) {
  return ForEachLane(hn::ScalableTag<float>(), AddProductOp(), acc, n, acc, a, b);
}

Status AddProductConstantF32(float const* a, float c, float* acc, std::size_t n) {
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

Status ComplexMulF32(float const* a, float const* b, float* dst, std::size_t n) { return ComplexMul(a, b, dst, n); }
Status ComplexMulF64(double const* a, double const* b, double* dst, std::size_t n) { return ComplexMul(a, b, dst, n); }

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

Status MulConstantScaledI16(int16_t const* src, int16_t c, int scale, int16_t* dst, std::size_t n) {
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
#include "engine/check.h"
#include "engine/dispatch.h"

namespace velsig::engine {

namespace arith {
std::atomic<std::size_t> g_stream_bytes{kStreamBytes};
}  // namespace arith

namespace testing {
std::size_t SetStreamBytes(std::size_t bytes) { return arith::g_stream_bytes.exchange(bytes); }
}  // namespace testing

HWY_EXPORT(AddF32);
HWY_EXPORT(AddF64);
HWY_EXPORT(SubF32);
HWY_EXPORT(SubF64);
HWY_EXPORT(MulF32);
HWY_EXPORT(MulF64);
HWY_EXPORT(DivF32);
HWY_EXPORT(DivF64);
HWY_EXPORT(AddConstantF32);
HWY_EXPORT(AddConstantF64);
HWY_EXPORT(SubConstantF32);
HWY_EXPORT(SubConstantF64);
HWY_EXPORT(SubConstantRevF32);
HWY_EXPORT(SubConstantRevF64);
HWY_EXPORT(MulConstantF32);
HWY_EXPORT(MulConstantF64);
HWY_EXPORT(DivConstantRevF32);
HWY_EXPORT(AddProductF32);
HWY_EXPORT(AddProductConstantF32);
HWY_EXPORT(ComplexMulF32);
HWY_EXPORT(ComplexMulF64);
HWY_EXPORT(MulConstantScaledI16);

namespace {

std::size_t Count(int32_t length) { return static_cast<std::size_t>(length); }

template <typename Kernel, std::size_t kVariants, typename T>
Status RunTwo(Kernel const (&table)[kVariants], T const* a, T const* b, T* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, b, dst)) return s;
  return Selected(table)(a, b, dst, Count(length));
}

template <typename Kernel, std::size_t kVariants, typename T>
Status RunConstant(Kernel const (&table)[kVariants], T const* src, T c, T* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  return Selected(table)(src, c, dst, Count(length));
}

template <typename Kernel, std::size_t kVariants, typename T>
Status RunDivConstant(Kernel const (&table)[kVariants], T const* src, T c, T* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  if (c == T(0)) return kDivByZeroErr;
  T const reciprocal = T(1) / c;
  return Selected(table)(src, reciprocal, dst, Count(length));
}

}  // namespace


Status Add(float const* a, float const* b, float* dst, int32_t length) { return RunTwo(HWY_DISPATCH_TABLE(AddF32), a, b, dst, length); }
Status Add(double const* a, double const* b, double* dst, int32_t length) { return RunTwo(HWY_DISPATCH_TABLE(AddF64), a, b, dst, length); }

Status Sub(float const* minuend, float const* subtrahend, float* dst, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(SubF32), minuend, subtrahend, dst, length);
}
Status Sub(double const* minuend, double const* subtrahend, double* dst, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(SubF64), minuend, subtrahend, dst, length);
}

Status Mul(float const* a, float const* b, float* dst, int32_t length) { return RunTwo(HWY_DISPATCH_TABLE(MulF32), a, b, dst, length); }
Status Mul(double const* a, double const* b, double* dst, int32_t length) { return RunTwo(HWY_DISPATCH_TABLE(MulF64), a, b, dst, length); }

Status Div(float const* dividend, float const* divisor, float* dst, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(DivF32), dividend, divisor, dst, length);
}
Status Div(double const* dividend, double const* divisor, double* dst, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(DivF64), dividend, divisor, dst, length);
}

Status AddConstant(float const* src, float c, float* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(AddConstantF32), src, c, dst, length);
}
Status AddConstant(double const* src, double c, double* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(AddConstantF64), src, c, dst, length);
}

Status SubConstant(float const* src, float c, float* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(SubConstantF32), src, c, dst, length);
}
Status SubConstant(double const* src, double c, double* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(SubConstantF64), src, c, dst, length);
}

Status SubConstantRev(float const* src, float c, float* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(SubConstantRevF32), src, c, dst, length);
}
Status SubConstantRev(double const* src, double c, double* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(SubConstantRevF64), src, c, dst, length);
}

Status MulConstant(float const* src, float c, float* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(MulConstantF32), src, c, dst, length);
}
Status MulConstant(double const* src, double c, double* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(MulConstantF64), src, c, dst, length);
}

Status DivConstant(float const* src, float c, float* dst, int32_t length) {
  return RunDivConstant(HWY_DISPATCH_TABLE(MulConstantF32), src, c, dst, length);
}
Status DivConstant(double const* src, double c, double* dst, int32_t length) {
  return RunDivConstant(HWY_DISPATCH_TABLE(MulConstantF64), src, c, dst, length);
}

Status DivConstantRev(float c, float const* src, float* dst, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(DivConstantRevF32), src, c, dst, length);
}

Status AddProduct(float const* a, float const* b, float* acc, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(AddProductF32), a, b, acc, length);
}

Status AddProductConstant(float const* a, float c, float* acc, int32_t length) {
  return RunConstant(HWY_DISPATCH_TABLE(AddProductConstantF32), a, c, acc, length);
}

Status ComplexMul(float const* a, float const* b, float* dst, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(ComplexMulF32), a, b, dst, length);
}
Status ComplexMul(double const* a, double const* b, double* dst, int32_t length) {
  return RunTwo(HWY_DISPATCH_TABLE(ComplexMulF64), a, b, dst, length);
}

Status MulConstantScaled(int16_t const* src, int16_t c, int scale, int16_t* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  return VELSIG_RUN(MulConstantScaledI16)(src, c, scale, dst, Count(length));
}


}  // namespace velsig::engine
#endif  // HWY_ONCE
