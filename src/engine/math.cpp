// Element-wise function kernels, compiled for every processor variant.
//
// Logarithm. x = 2^k * m with m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), and
// log(m) = log1p(f) = 2 atanh(s) with s = f / (2 + f), |s| < 0.1716. Written as
// log1p(f) = f - f^2/2 + s * (f^2/2 + R(s^2)), R(z) = 2 atanh(s)/s - 2, the error of s itself is
// damped by about f^2/4, so the quotient need not be correctly rounded. R is a minimax polynomial
// (3 coefficients for float, error below 2^-30 of the result; 6 for double, below 2^-52). The
// exponent part k*ln2 is split as k*ln2_hi + k*ln2_lo with k*ln2_hi exact, and k*ln2_hi + f is
// summed without error (Fast2Sum, |k*ln2_hi| >= |f| whenever k != 0), so that only the last
// addition rounds noticeably: the float result stays within one unit in the last place whether
// or not the variant fuses its multiply-adds.
//
// The 11-bit logarithm keeps the reduction and replaces the quotient by a polynomial in f,
// log1p(f) ~ f + f^2 P(f), P of degree 3 (relative error 2^-14). The 11-bit exponential writes
// e^x = 2^n * 2^g, n = round(x * log2(e)), |g| <= 1/2, 2^g ~ 1 + g Q(g) with Q of degree 2
// (relative error 2^-13.3).
//
// Every vector first checks whether all its lanes take the common path (positive normal finite
// arguments for the logarithm, |x| <= 86 for the exponential); only vectors that hold another
// value run the longer code with subnormal scaling and the special values.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/math.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/elementwise-inl.h"

#include <cstdint>
#include <limits>

#ifndef VELSIG_ENGINE_MATH_FLAGS_
#define VELSIG_ENGINE_MATH_FLAGS_
namespace velsig::engine::log_flags {
// What the logarithm kernels saw; the operation turns it into its warning.
constexpr int kSawZero = 1;
constexpr int kSawNegative = 2;
}  // namespace velsig::engine::log_flags
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <typename T>
struct Format;

template <>
struct Format<float> {
  using Bits = uint32_t;
  static constexpr int kMantissaBits = 23;
  static constexpr Bits kMantissaMask = 0x007FFFFFu;
  static constexpr Bits kOneBits = 0x3F800000u;
  static constexpr Bits kSqrtHalfBits = 0x3F3504F3u;  // sqrt(1/2), rounded down
  static constexpr float kExponentMagic = 8388608.0f;  // 2^23: an exponent field ORed into it reads as 2^23 + e
  static constexpr float kExponentBias = 127.0f;
  static constexpr float kSubnormalScale = 16777216.0f;  // 2^24
  static constexpr float kSubnormalShift = 24.0f;
  // ln2_hi has 15 significant bits, so k * ln2_hi is exact for every exponent k of a float.
  static constexpr float kLn2Hi = 0x1.62e4p-1f;
  static constexpr float kLn2Lo = 0x1.7f7d1cp-20f;
};

template <>
struct Format<double> {
  using Bits = uint64_t;
  static constexpr int kMantissaBits = 52;
  static constexpr Bits kMantissaMask = 0x000FFFFFFFFFFFFFull;
  static constexpr Bits kOneBits = 0x3FF0000000000000ull;
  static constexpr Bits kSqrtHalfBits = 0x3FE6A09E667F3BCDull;
  static constexpr double kExponentMagic = 4503599627370496.0;  // 2^52
  static constexpr double kExponentBias = 1023.0;
  static constexpr double kSubnormalScale = 18014398509481984.0;  // 2^54
  static constexpr double kSubnormalShift = 54.0;
  // 41 significant bits: k * ln2_hi is exact for every exponent k of a double.
  static constexpr double kLn2Hi = 0x1.62e42fefa3p-1;
  static constexpr double kLn2Lo = 0x1.3de6af278ece6p-42;
};

// Splits a positive normal finite x into k (as a floating value) and f = m - 1.
template <class D, class V = hn::VFromD<D>>
HWY_INLINE void LogReduce(D d, V x, V& k, V& f) {
  using T = hn::TFromD<D>;
  using F = Format<T>;
  hn::RebindToUnsigned<D> const du;
  auto const t = hn::Add(hn::BitCast(du, x), hn::Set(du, F::kOneBits - F::kSqrtHalfBits));
  V const biased = hn::BitCast(
      d, hn::Or(hn::ShiftRight<F::kMantissaBits>(t), hn::BitCast(du, hn::Set(d, F::kExponentMagic))));
  k = hn::Sub(biased, hn::Set(d, F::kExponentMagic + F::kExponentBias));
  V const m = hn::BitCast(d, hn::Add(hn::And(t, hn::Set(du, F::kMantissaMask)), hn::Set(du, F::kSqrtHalfBits)));
  f = hn::Sub(m, hn::Set(d, T(1)));
}

// R(z) ~ 2 atanh(sqrt(z))/sqrt(z) - 2 on [0, 0.02944], minimax in absolute error.
template <class D, class V = hn::VFromD<D>>
HWY_INLINE V LogR(D d, V z) {
  if constexpr (sizeof(hn::TFromD<D>) == 4) {
    V p = hn::Set(d, 0x1.31e2f2p-2f);
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.995ebap-2f));
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.55557ap-1f));
    return hn::Mul(p, z);
  } else {
    V p = hn::Set(d, 0x1.5878794eaf6edp-3);
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.732c117eef47ep-3));
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.c72278aecd52ap-3));
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.24924176ae3e9p-2));
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.999999a294fabp-2));
    p = hn::MulAdd(p, z, hn::Set(d, 0x1.555555555395fp-1));
    return hn::Mul(p, z);
  }
}

// log(2^k (1 + f)) to within one unit in the last place.
struct LogAccurate {
  template <class D, class V = hn::VFromD<D>>
  HWY_INLINE V operator()(D d, V k, V f) const {
    using F = Format<hn::TFromD<D>>;
    V const s = hn::Div(f, hn::Add(f, hn::Set(d, hn::TFromD<D>(2))));
    V const z = hn::Mul(s, s);
    V const r = LogR(d, z);
    V const hfsq = hn::Mul(hn::Mul(hn::Set(d, hn::TFromD<D>(0.5)), f), f);
    V const a = hn::Mul(k, hn::Set(d, F::kLn2Hi));  // exact
    V const hi = hn::Add(a, f);
    V const lo = hn::Sub(f, hn::Sub(hi, a));  // hi + lo = a + f exactly
    V const small = hn::MulSub(s, hn::Add(hfsq, r), hfsq);
    V const tail = hn::Add(hn::MulAdd(k, hn::Set(d, F::kLn2Lo), lo), small);
    return hn::Add(hi, tail);
  }
};

// log(2^k (1 + f)) with a relative error below 2^-13.
struct LogBits11 {
  template <class D, class V = hn::VFromD<D>>
  HWY_INLINE V operator()(D d, V k, V f) const {
    // log1p(f) ~ f + f^2 (c0 + c1 f + c2 f^2 + c3 f^3) on [sqrt(1/2) - 1, sqrt(2) - 1].
    V p = hn::Set(d, 0x1.6d6036p-3f);
    p = hn::MulAdd(p, f, hn::Set(d, -0x1.146466p-2f));
    p = hn::MulAdd(p, f, hn::Set(d, 0x1.57c3ap-2f));
    p = hn::MulAdd(p, f, hn::Set(d, -0x1.ff865ap-2f));
    V const y = hn::MulAdd(hn::Mul(f, f), p, f);
    return hn::MulAdd(k, hn::Set(d, 0x1.62e43p-1f), y);
  }
};

// The logarithm of one vector: the common path when every lane is positive, normal and finite,
// otherwise subnormals scaled into the normal range and the special values set afterwards.
template <class D, class Core, class V = hn::VFromD<D>>
HWY_INLINE V LogVector(D d, V x, Core core, int& flags) {
  using T = hn::TFromD<D>;
  using F = Format<T>;
  using L = std::numeric_limits<T>;
  V const min_normal = hn::Set(d, L::min());
  V const inf = hn::Set(d, L::infinity());
  V k, f;
  if (HWY_LIKELY(hn::AllTrue(d, hn::And(hn::Ge(x, min_normal), hn::Lt(x, inf))))) {
    LogReduce(d, x, k, f);
    return core(d, k, f);
  }
  V const zero = hn::Zero(d);
  auto const subnormal = hn::And(hn::Gt(x, zero), hn::Lt(x, min_normal));
  LogReduce(d, hn::IfThenElse(subnormal, hn::Mul(x, hn::Set(d, F::kSubnormalScale)), x), k, f);
  k = hn::Sub(k, hn::IfThenElseZero(subnormal, hn::Set(d, F::kSubnormalShift)));
  V y = core(d, k, f);
  auto const is_zero = hn::Eq(x, zero);
  auto const negative = hn::Lt(x, zero);
  y = hn::IfThenElse(is_zero, hn::Neg(inf), y);
  y = hn::IfThenElse(negative, hn::Set(d, L::quiet_NaN()), y);
  // +inf stays +inf; a NaN stays NaN (quieted, payload kept).
  y = hn::IfThenElse(hn::Or(hn::Eq(x, inf), hn::IsNaN(x)), hn::Add(x, x), y);
  if (!hn::AllFalse(d, is_zero)) flags |= log_flags::kSawZero;
  if (!hn::AllFalse(d, negative)) flags |= log_flags::kSawNegative;
  return y;
}

template <typename T, class Core>
HWY_INLINE int LogLoop(T const* a, T* dst, int32_t length, Core core) {
  hn::ScalableTag<T> const d;
  int flags = 0;
  elementwise::Transform(d, a, dst, static_cast<std::size_t>(length), T(1),
                         [&](hn::VFromD<decltype(d)> v) { return LogVector(d, v, core, flags); });
  return flags;
}

int LnF32Kernel(float const* a, float* dst, int32_t length) { return LogLoop(a, dst, length, LogAccurate()); }
int LnF64Kernel(double const* a, double* dst, int32_t length) { return LogLoop(a, dst, length, LogAccurate()); }
int LnBits11F32Kernel(float const* a, float* dst, int32_t length) { return LogLoop(a, dst, length, LogBits11()); }

// The largest float whose exponential rounds to a finite value.
constexpr float kExpOverflowBound = 0x1.62e42ep+6f;  // 88.72283

void ExpBits11F32Kernel(float const* a, float* dst, int32_t length) {
  hn::ScalableTag<float> const d;
  hn::RebindToSigned<decltype(d)> const di;
  using V = hn::VFromD<decltype(d)>;
  V const log2e = hn::Set(d, 0x1.715476p+0f);
  V const shifter = hn::Set(d, 0x1.8p23f);  // t + shifter holds round(t) in its low mantissa bits
  // 2^g = 1 + g (c0 + c1 g + c2 g^2) on [-1/2, 1/2].
  auto pow2_fraction = [&](V g) {
    V q = hn::Set(d, 0x1.c2a218p-5f);
    q = hn::MulAdd(q, g, hn::Set(d, 0x1.f00c4cp-3f));
    q = hn::MulAdd(q, g, hn::Set(d, 0x1.62f5fap-1f));
    return hn::MulAdd(q, g, hn::Set(d, 1.0f));
  };
  auto exp_vector = [&](V x) -> V {
    if (HWY_LIKELY(hn::AllTrue(d, hn::Le(hn::Abs(x), hn::Set(d, 86.0f))))) {
      V const t = hn::Mul(x, log2e);
      V const shifted = hn::Add(t, shifter);
      V const p = pow2_fraction(hn::Sub(t, hn::Sub(shifted, shifter)));
      // |n| <= 125: adding n to the exponent field of p stays in the normal range.
      return hn::BitCast(d, hn::Add(hn::BitCast(di, p), hn::ShiftLeft<23>(hn::BitCast(di, shifted))));
    }
    // Clamped so that n lies in [-150, 128]; the scaling by 2^n is split in two normal factors,
    // and the final product rounds once, into the subnormal range or to infinity.
    V const clamped = hn::Min(hn::Max(x, hn::Set(d, -104.0f)), hn::Set(d, 89.0f));
    V const t = hn::Mul(clamped, log2e);
    V const shifted = hn::Add(t, shifter);
    V const p = pow2_fraction(hn::Sub(t, hn::Sub(shifted, shifter)));
    auto const n = hn::Sub(hn::BitCast(di, shifted), hn::BitCast(di, shifter));
    auto const n1 = hn::ShiftRight<1>(n);
    auto const n2 = hn::Sub(n, n1);
    auto const pow2 = [&](decltype(n) e) { return hn::BitCast(d, hn::ShiftLeft<23>(hn::Add(e, hn::Set(di, 127)))); };
    V y = hn::Mul(hn::Mul(p, pow2(n1)), pow2(n2));
    // Overflow exactly where the exponential itself overflows.
    V const inf = hn::Set(d, std::numeric_limits<float>::infinity());
    y = hn::IfThenElse(hn::Gt(x, hn::Set(d, kExpOverflowBound)), inf,
                       hn::Min(y, hn::Set(d, std::numeric_limits<float>::max())));
    return hn::IfThenElse(hn::IsNaN(x), hn::Add(x, x), y);
  };
  elementwise::Transform(d, a, dst, static_cast<std::size_t>(length), 0.0f, exp_vector);
}

template <typename T>
HWY_INLINE void AbsLoop(T const* a, T* dst, int32_t length) {
  hn::ScalableTag<T> const d;
  elementwise::Transform(d, a, dst, static_cast<std::size_t>(length), T(0),
                         [&](hn::VFromD<decltype(d)> v) { return hn::AndNot(hn::SignBit(d), v); });
}
void AbsF32Kernel(float const* a, float* dst, int32_t length) { AbsLoop(a, dst, length); }
void AbsF64Kernel(double const* a, double* dst, int32_t length) { AbsLoop(a, dst, length); }

void SqrF32Kernel(float const* a, float* dst, int32_t length) {
  hn::ScalableTag<float> const d;
  elementwise::Transform(d, a, dst, static_cast<std::size_t>(length), 0.0f,
                         [](hn::VFromD<decltype(d)> v) { return hn::Mul(v, v); });
}

template <typename T>
HWY_INLINE void NormalizeLoop(T const* a, T* dst, int32_t length, T offset, T reciprocal) {
  hn::ScalableTag<T> const d;
  auto const o = hn::Set(d, offset);
  auto const r = hn::Set(d, reciprocal);
  elementwise::Transform(d, a, dst, static_cast<std::size_t>(length), T(0),
                         [&](hn::VFromD<decltype(d)> v) { return hn::Mul(hn::Sub(v, o), r); });
}
void NormalizeF32Kernel(float const* a, float* dst, int32_t length, float offset, float reciprocal) {
  NormalizeLoop(a, dst, length, offset, reciprocal);
}
void NormalizeF64Kernel(double const* a, double* dst, int32_t length, double offset, double reciprocal) {
  NormalizeLoop(a, dst, length, offset, reciprocal);
}

// Reversal into a separate buffer: whole vectors from the end of a, reversed, to the start of dst.
template <typename T>
HWY_INLINE void FlipCopy(T const* HWY_RESTRICT a, T* HWY_RESTRICT dst, std::size_t n) {
  hn::ScalableTag<T> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(hn::Reverse(d, hn::LoadU(d, a + n - i - lanes)), d, dst + i);
  for (; i < n; ++i) dst[i] = a[n - 1 - i];
}

// Reversal in place: a vector from each end swapped while they do not overlap, then the middle
// element by element.
template <typename T>
HWY_INLINE void FlipInPlace(T* x, std::size_t n) {
  hn::ScalableTag<T> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t lo = 0;
  std::size_t hi = n;  // one past the last element not yet placed
  while (hi - lo >= 2 * lanes) {
    auto const front = hn::LoadU(d, x + lo);
    auto const back = hn::LoadU(d, x + hi - lanes);
    hn::StoreU(hn::Reverse(d, back), d, x + lo);
    hn::StoreU(hn::Reverse(d, front), d, x + hi - lanes);
    lo += lanes;
    hi -= lanes;
  }
  while (hi - lo >= 2) {
    --hi;
    T const t = x[lo];
    x[lo] = x[hi];
    x[hi] = t;
    ++lo;
  }
}

template <typename T>
HWY_INLINE void FlipLoop(T const* a, T* dst, int32_t length) {
  std::size_t const n = static_cast<std::size_t>(length);
  if (a == dst) {
    FlipInPlace(dst, n);
  } else {
    FlipCopy(a, dst, n);
  }
}
void FlipF32Kernel(float const* a, float* dst, int32_t length) { FlipLoop(a, dst, length); }
void FlipF64Kernel(double const* a, double* dst, int32_t length) { FlipLoop(a, dst, length); }

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/math.h"

#include <cmath>

namespace velsig::engine {

HWY_EXPORT(AbsF32Kernel);
HWY_EXPORT(AbsF64Kernel);
HWY_EXPORT(SqrF32Kernel);
HWY_EXPORT(LnF32Kernel);
HWY_EXPORT(LnF64Kernel);
HWY_EXPORT(LnBits11F32Kernel);
HWY_EXPORT(ExpBits11F32Kernel);
HWY_EXPORT(FlipF32Kernel);
HWY_EXPORT(FlipF64Kernel);
HWY_EXPORT(NormalizeF32Kernel);
HWY_EXPORT(NormalizeF64Kernel);

namespace {

Status LogStatus(int flags) {
  if (flags & log_flags::kSawNegative) return kLnNegArg;
  if (flags & log_flags::kSawZero) return kLnZeroArg;
  return kNoErr;
}

template <typename T>
bool BelowSmallestNormal(T divisor) {
  return std::fabs(divisor) < std::numeric_limits<T>::min();
}

}  // namespace

Status Abs(float const* a, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  VELSIG_DISPATCH(AbsF32Kernel)(a, dst, length);
  return kNoErr;
}

Status Abs(double const* a, double* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  VELSIG_DISPATCH(AbsF64Kernel)(a, dst, length);
  return kNoErr;
}

Status Sqr(float const* a, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  VELSIG_DISPATCH(SqrF32Kernel)(a, dst, length);
  return kNoErr;
}

Status Ln(float const* a, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  return LogStatus(VELSIG_DISPATCH(LnF32Kernel)(a, dst, length));
}

Status Ln(double const* a, double* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  return LogStatus(VELSIG_DISPATCH(LnF64Kernel)(a, dst, length));
}

Status LnBits11(float const* a, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  return LogStatus(VELSIG_DISPATCH(LnBits11F32Kernel)(a, dst, length));
}

Status ExpBits11(float const* a, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  VELSIG_DISPATCH(ExpBits11F32Kernel)(a, dst, length);
  return kNoErr;
}

Status Flip(float const* a, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  VELSIG_DISPATCH(FlipF32Kernel)(a, dst, length);
  return kNoErr;
}

Status Flip(double const* a, double* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  VELSIG_DISPATCH(FlipF64Kernel)(a, dst, length);
  return kNoErr;
}

Status Normalize(float const* a, float* dst, int32_t length, float offset, float divisor) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  if (BelowSmallestNormal(divisor)) return kDivByZeroErr;
  VELSIG_DISPATCH(NormalizeF32Kernel)(a, dst, length, offset, 1.0f / divisor);
  return kNoErr;
}

Status Normalize(double const* a, double* dst, int32_t length, double offset, double divisor) {
  if (Status const s = CheckArguments(length, a, dst)) return s;
  if (BelowSmallestNormal(divisor)) return kDivByZeroErr;
  VELSIG_DISPATCH(NormalizeF64Kernel)(a, dst, length, offset, 1.0 / divisor);
  return kNoErr;
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
