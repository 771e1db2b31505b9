// Element-wise function kernels, compiled for every processor variant.
//
// Logarithm. x = 2^k * m with m in [sqrt(1/2), sqrt(2)) and f = m - 1, exact, so that the result
// keeps its relative accuracy near x = 1. Three kernels for float, by accuracy:
// - 24 bits: log1p(f) = f - h + s (h + R(s^2)) with h = f^2/2, s = f / (2 + f) and
//   R(z) ~ 2 atanh(s)/s - 2 (minimax, 3 coefficients). An error in s is damped by about f^2/4,
//   and k*ln2_hi + f is summed without error (Fast2Sum, k*ln2_hi exact), so that only the last
//   addition rounds noticeably: within one unit in the last place, fused multiply-adds or not.
// - 21 bits: log1p(f) ~ f + f^2 P(f), P of degree 7, no division: within two units.
// - 11 bits: log1p(f) ~ f Q(f), Q of degree 4 (relative error 2^-14).
// The double logarithm is 2 atanh(s) = 2s + s^3 P(s^2), P with 6 coefficients, plus k*ln2: within
// a few units in the last place, far inside what is asked of it.
//
// Exponential, 11 bits: e^x = 2^n * 2^g, n = round(x log2(e)), |g| <= 1/2,
// 2^g ~ 1 + g Q(g) with Q of degree 2 (relative error 2^-13.3).
//
// The common path (positive finite arguments away from the ends of the range for the logarithm,
// |x| <= 86 for the exponential) is checked for a block of vectors at once with one instruction
// per vector; a block that holds another value is computed again by the general path, which
// scales subnormals into the normal range and sets the special values (pass::TransformWithCommonPath
// in engine/pass-inl.h). The other kernels are Op functors run by pass::ForEachLane.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/math.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/pass-inl.h"
#include "engine/status.h"

#ifndef VELSIG_ENGINE_MATH_FLAGS_
#define VELSIG_ENGINE_MATH_FLAGS_
namespace velsig::engine::log_flags {
// What the logarithm kernels saw, and the warning it makes.
constexpr int kSawZero = 1;
constexpr int kSawNegative = 2;
inline Status Warning(int flags) {
  if (flags & kSawNegative) return kLnNegArg;
  if (flags & kSawZero) return kLnZeroArg;
  return kNoErr;
}
}  // namespace velsig::engine::log_flags
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using pass::ForEachLane;

// Vectors computed together on the common path of the logarithm and the exponential.
constexpr std::size_t kUnroll = 4;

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
};

// Splits a positive normal finite x into k (as a floating value) and f = m - 1 (exact).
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

// The float cores receive the exponent biased by kLogBias, kb = k + 125, which the common path gets
// in two instructions (see LogFloatOp).
constexpr float kLogBias = 125.0f;

// log(2^k (1 + f)) to within one unit in the last place, for K vectors: y[j] from kb[j], f[j]
// (float). log1p(f) = f - h + s (h + z P(z)) with h = f^2/2, s = f / (2 + f), z = s^2 and
// z P(z) ~ 2 atanh(s)/s - 2 (3 coefficients, error below 2^-30 of the result).
struct LogBits24 {
  static constexpr std::size_t kInterleave = 4;  // a long chain of dependent steps
  template <std::size_t K, class D, class V>
  HWY_INLINE void operator()(D d, V const (&kb)[K], V const (&f)[K], V (&y)[K]) const {
    using F = Format<float>;
    V s[K], h[K], hi[K], lo[K], k[K];
    VELSIG_FOR_EACH(j, K) k[j] = hn::Sub(kb[j], hn::Set(d, kLogBias));
    VELSIG_FOR_EACH(j, K) s[j] = hn::Div(f[j], hn::Add(f[j], hn::Set(d, 2.0f)));
    VELSIG_FOR_EACH(j, K) h[j] = hn::Mul(hn::Mul(hn::Set(d, 0.5f), f[j]), f[j]);
    VELSIG_FOR_EACH(j, K) {
      V const a = hn::Mul(k[j], hn::Set(d, F::kLn2Hi));  // exact
      hi[j] = hn::Add(a, f[j]);
      // hi + lo = a + f exactly; lo also takes k ln2_lo.
      lo[j] = hn::MulAdd(k[j], hn::Set(d, F::kLn2Lo), hn::Sub(f[j], hn::Sub(hi[j], a)));
    }
    VELSIG_FOR_EACH(j, K) {
      V const z = hn::Mul(s[j], s[j]);
      V p = hn::MulAdd(hn::Set(d, 0x1.31e2f2p-2f), z, hn::Set(d, 0x1.995ebap-2f));
      p = hn::MulAdd(p, z, hn::Set(d, 0x1.55557ap-1f));
      y[j] = hn::MulAdd(p, z, h[j]);
    }
    VELSIG_FOR_EACH(j, K) y[j] = hn::Add(lo[j], hn::MulSub(s[j], y[j], h[j]));
    VELSIG_FOR_EACH(j, K) y[j] = hn::Add(hi[j], y[j]);
  }
};

// log(2^k (1 + f)) for double, within a few units in the last place: log1p(f) = 2 atanh(s) =
// 2s + s^3 P(z), s = f / (2 + f), z = s^2, P minimax with 6 coefficients (relative error 2^-52).
struct LogDouble {
  static constexpr std::size_t kInterleave = 4;
  template <std::size_t K, class D, class V>
  HWY_INLINE void operator()(D d, V const (&k)[K], V const (&f)[K], V (&y)[K]) const {
    V s[K], z[K];
    VELSIG_FOR_EACH(j, K) s[j] = hn::Div(f[j], hn::Add(f[j], hn::Set(d, 2.0)));
    VELSIG_FOR_EACH(j, K) z[j] = hn::Mul(s[j], s[j]);
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(hn::Set(d, 0x1.5878795442ae6p-3), z[j], hn::Set(d, 0x1.732c117e2e713p-3));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], z[j], hn::Set(d, 0x1.c72278aed5748p-3));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], z[j], hn::Set(d, 0x1.24924176ae2cdp-2));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], z[j], hn::Set(d, 0x1.999999a294fadp-2));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], z[j], hn::Set(d, 0x1.555555555395fp-1));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(hn::Mul(s[j], z[j]), y[j], hn::Add(s[j], s[j]));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(k[j], hn::Set(d, 0x1.62e42fefa39efp-1), y[j]);
  }
};

// log(2^k (1 + f)) within a few units in the last place: log1p(f) ~ f + f^2 P(f), P of degree 7
// (relative error 2^-25), with k ln2 + f formed first so that f keeps its full weight near 1.
struct LogBits21 {
  static constexpr std::size_t kInterleave = 2;
  template <std::size_t K, class D, class V>
  HWY_INLINE void operator()(D d, V const (&kb)[K], V const (&f)[K], V (&y)[K]) const {
    V a[K];
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(hn::Set(d, 0x1.65c77cp-4f), f[j], hn::Set(d, -0x1.2504ap-3f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, 0x1.318524p-3f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, -0x1.535d3p-3f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, 0x1.98d2cp-3f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, -0x1.00049ap-2f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, 0x1.5556f4p-2f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, -0x1.fffffap-2f));
    VELSIG_FOR_EACH(j, K) a[j] = hn::MulAdd(hn::Sub(kb[j], hn::Set(d, kLogBias)), hn::Set(d, 0x1.62e43p-1f), f[j]);
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(hn::Mul(f[j], f[j]), y[j], a[j]);
  }
};

// log(2^k (1 + f)) with a relative error below 2^-14. k ln2 is taken as kb ln2' - 125 ln2' with
// ln2' = ln2 rounded to 15 bits: both products and their difference are exact, so the exponent
// part is exactly 0 for k = 0, and the relative error of ln2' (2^-19) is far below the class.
struct LogBits11 {
  static constexpr std::size_t kInterleave = 2;
  template <std::size_t K, class D, class V>
  HWY_INLINE void operator()(D d, V const (&kb)[K], V const (&f)[K], V (&y)[K]) const {
    float const ln2 = Format<float>::kLn2Hi;
    // log1p(f) ~ f (c0 + c1 f + c2 f^2 + c3 f^3 + c4 f^4) on [sqrt(1/2) - 1, sqrt(2) - 1].
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(hn::Set(d, 0x1.69a31p-3f), f[j], hn::Set(d, -0x1.1572dep-2f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, 0x1.587652p-2f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, -0x1.ff6ffep-2f));
    VELSIG_FOR_EACH(j, K) y[j] = hn::MulAdd(y[j], f[j], hn::Set(d, 0x1.fffb92p-1f));
    VELSIG_FOR_EACH(j, K) {
      y[j] = hn::MulAdd(y[j], f[j], hn::MulSub(kb[j], hn::Set(d, ln2), hn::Set(d, kLogBias * ln2)));
    }
  }
};

// The logarithm of any argument: subnormals scaled into the normal range first, the special
// values set afterwards.
template <class D, class Core, class V = hn::VFromD<D>>
HWY_INLINE V LogGeneral(D d, V x, Core core, int& flags) {
  using T = hn::TFromD<D>;
  using F = Format<T>;
  using L = std::numeric_limits<T>;
  V const zero = hn::Zero(d);
  V const inf = hn::Set(d, L::infinity());
  auto const subnormal = hn::And(hn::Gt(x, zero), hn::Lt(x, hn::Set(d, L::min())));
  V k[1], f[1], y[1];
  LogReduce(d, hn::IfThenElse(subnormal, hn::Mul(x, hn::Set(d, F::kSubnormalScale)), x), k[0], f[0]);
  k[0] = hn::Sub(k[0], hn::IfThenElseZero(subnormal, hn::Set(d, F::kSubnormalShift)));
  if constexpr (sizeof(T) == 4) k[0] = hn::Add(k[0], hn::Set(d, kLogBias));
  core(d, k, f, y);
  auto const is_zero = hn::Eq(x, zero);
  auto const negative = hn::Lt(x, zero);
  V r = hn::IfThenElse(is_zero, hn::Neg(inf), y[0]);
  r = hn::IfThenElse(negative, hn::Set(d, L::quiet_NaN()), r);
  // +inf stays +inf; a NaN stays NaN (quieted, payload kept).
  r = hn::IfThenElse(hn::Or(hn::Eq(x, inf), hn::IsNaN(x)), hn::Add(x, x), r);
  if (!hn::AllFalse(d, is_zero)) flags |= log_flags::kSawZero;
  if (!hn::AllFalse(d, negative)) flags |= log_flags::kSawNegative;
  return r;
}

// float logarithm. The common path reduces with t = bits(x) - bits(sqrt(1/2)) + 125 * 2^23: its
// exponent field is k + 125, its low bits the mantissa of m. As an unsigned integer t lies below
// 253 * 2^23 only for positive finite x in [2^-125.5, 2^127.5): zeros, subnormals and the
// smallest normals wrap around to large values, negative numbers, infinities and NaNs land above,
// and so do the largest normals. The guard keeps the largest t; the general path takes the rest.
template <class Core>
class LogFloatOp {
 public:
  using D = hn::ScalableTag<float>;
  using V = hn::VFromD<D>;
  using DI = hn::RebindToSigned<D>;
  using DU = hn::RebindToUnsigned<D>;
  using Guard = hn::VFromD<DU>;
  static constexpr uint32_t kOffset = Format<float>::kSqrtHalfBits - (125u << 23);

  static constexpr std::size_t kInterleave = Core::kInterleave;

  Guard Begin() const { return hn::Zero(du_); }
  template <std::size_t K>
  HWY_INLINE void Fast(V (&x)[K], Guard& guard) const {
    V k[K], f[K];
    VELSIG_FOR_EACH(j, K) {
      auto const t = hn::Sub(hn::BitCast(du_, x[j]), hn::Set(du_, kOffset));
      guard = hn::Max(guard, t);
      k[j] = hn::ConvertTo(d_, hn::BitCast(di_, hn::ShiftRight<23>(t)));  // k + 125
      V const m = hn::BitCast(d_, hn::Add(hn::And(t, hn::Set(du_, Format<float>::kMantissaMask)),
                                          hn::Set(du_, Format<float>::kSqrtHalfBits)));
      f[j] = hn::Sub(m, hn::Set(d_, 1.0f));
    }
    core_(d_, k, f, x);
  }
  bool Common(Guard const& guard) const { return hn::AllTrue(du_, hn::Lt(guard, hn::Set(du_, 253u << 23))); }
  V Full(V x) { return LogGeneral(d_, x, core_, flags_); }
  int flags() const { return flags_; }

 private:
  D d_;
  DI di_;
  DU du_;
  Core core_;
  int flags_ = 0;
};

// double logarithm; the guard is the conjunction of the range comparisons.
template <class Core>
class LogDoubleOp {
 public:
  using D = hn::ScalableTag<double>;
  using V = hn::VFromD<D>;
  using Guard = V;  // all bits set in the lanes that may take the common path

  static constexpr std::size_t kInterleave = Core::kInterleave;

  Guard Begin() const { return hn::BitCast(d_, hn::Set(du_, ~uint64_t{0})); }
  template <std::size_t K>
  HWY_INLINE void Fast(V (&x)[K], Guard& guard) const {
    V k[K], f[K];
    VELSIG_FOR_EACH(j, K) {
      auto const ok = hn::And(hn::Ge(x[j], hn::Set(d_, std::numeric_limits<double>::min())),
                              hn::Lt(x[j], hn::Set(d_, std::numeric_limits<double>::infinity())));
      guard = hn::And(guard, hn::VecFromMask(d_, ok));
    }
    VELSIG_FOR_EACH(j, K) LogReduce(d_, x[j], k[j], f[j]);
    core_(d_, k, f, x);
  }
  bool Common(Guard const& guard) const { return hn::AllTrue(d_, hn::MaskFromVec(guard)); }
  V Full(V x) { return LogGeneral(d_, x, core_, flags_); }
  int flags() const { return flags_; }

 private:
  D d_;
  hn::RebindToUnsigned<D> du_;
  Core core_;
  int flags_ = 0;
};

template <class Op, typename T>
HWY_INLINE Status LogKernel(T const* a, T* dst, std::size_t n) {
  Op op;
  pass::TransformWithCommonPath<kUnroll>(hn::ScalableTag<T>(), a, dst, n, T(1), op);
  return log_flags::Warning(op.flags());
}

Status LnBits24F32Kernel(float const* a, float* dst, std::size_t n) { return LogKernel<LogFloatOp<LogBits24>>(a, dst, n); }
Status LnF64Kernel(double const* a, double* dst, std::size_t n) { return LogKernel<LogDoubleOp<LogDouble>>(a, dst, n); }
Status LnBits11F32Kernel(float const* a, float* dst, std::size_t n) { return LogKernel<LogFloatOp<LogBits11>>(a, dst, n); }
Status LnBits21F32Kernel(float const* a, float* dst, std::size_t n) { return LogKernel<LogFloatOp<LogBits21>>(a, dst, n); }

// e^x with 11 correct bits: x log2(e) = n + g, |g| <= 1/2, 2^g ~ 1 + g (c0 + c1 g + c2 g^2).
// The common path, |x| <= 86, adds n to the exponent field of the polynomial's value; the guard
// keeps the largest |x| seen, as an integer.
class ExpBits11Op {
 public:
  using D = hn::ScalableTag<float>;
  using V = hn::VFromD<D>;
  using DI = hn::RebindToSigned<D>;
  using VI = hn::VFromD<DI>;
  using Guard = VI;

  static constexpr std::size_t kInterleave = 2;

  Guard Begin() const { return hn::Zero(di_); }
  template <std::size_t K>
  HWY_INLINE void Fast(V (&x)[K], Guard& guard) const {
    V shifted[K], p[K];
    VELSIG_FOR_EACH(j, K) guard = hn::Max(guard, hn::And(hn::BitCast(di_, x[j]), hn::Set(di_, 0x7FFFFFFF)));
    // round(x log2(e)) in the low mantissa bits of `shifted`.
    VELSIG_FOR_EACH(j, K) shifted[j] = hn::MulAdd(x[j], Log2e(), Shifter());
    VELSIG_FOR_EACH(j, K) p[j] = hn::MulSub(x[j], Log2e(), hn::Sub(shifted[j], Shifter()));
    VELSIG_FOR_EACH(j, K) p[j] = Pow2Fraction(p[j]);
    // |n| <= 124: adding n to the exponent field of p stays in the normal range.
    VELSIG_FOR_EACH(j, K) {
      x[j] = hn::BitCast(d_, hn::Add(hn::BitCast(di_, p[j]), hn::ShiftLeft<23>(hn::BitCast(di_, shifted[j]))));
    }
  }
  bool Common(Guard const& guard) const { return hn::AllTrue(di_, hn::Lt(guard, hn::Set(di_, 0x42AC0001))); }  // |x| <= 86
  // Clamped so that n lies in [-150, 128]; the scaling by 2^n is split in two normal factors and
  // the final product rounds once, into the subnormal range or to infinity.
  V Full(V x) const {
    V const clamped = hn::Min(hn::Max(x, hn::Set(d_, -104.0f)), hn::Set(d_, 89.0f));
    V const shifted = hn::MulAdd(clamped, Log2e(), Shifter());
    V const p = Pow2Fraction(hn::MulSub(clamped, Log2e(), hn::Sub(shifted, Shifter())));
    VI const n = hn::Sub(hn::BitCast(di_, shifted), hn::BitCast(di_, Shifter()));
    VI const n1 = hn::ShiftRight<1>(n);
    VI const n2 = hn::Sub(n, n1);
    V y = hn::Mul(hn::Mul(p, Pow2(n1)), Pow2(n2));
    // Overflow exactly where the exponential itself overflows.
    y = hn::IfThenElse(hn::Gt(x, hn::Set(d_, kOverflowBound)), hn::Set(d_, std::numeric_limits<float>::infinity()),
                       hn::Min(y, hn::Set(d_, std::numeric_limits<float>::max())));
    return hn::IfThenElse(hn::IsNaN(x), hn::Add(x, x), y);
  }

 private:
  static constexpr float kOverflowBound = 0x1.62e42ep+6f;  // 88.72283, the largest x with a finite e^x
  V Log2e() const { return hn::Set(d_, 0x1.715476p+0f); }
  V Shifter() const { return hn::Set(d_, 0x1.8p23f); }
  V Pow2Fraction(V g) const {
    V q = hn::MulAdd(hn::Set(d_, 0x1.c2a218p-5f), g, hn::Set(d_, 0x1.f00c4cp-3f));
    q = hn::MulAdd(q, g, hn::Set(d_, 0x1.62f5fap-1f));
    return hn::MulAdd(q, g, hn::Set(d_, 1.0f));
  }
  V Pow2(VI e) const { return hn::BitCast(d_, hn::ShiftLeft<23>(hn::Add(e, hn::Set(di_, 127)))); }

  D d_;
  DI di_;
};

Status ExpBits11F32Kernel(float const* a, float* dst, std::size_t n) {
  ExpBits11Op op;
  pass::TransformWithCommonPath<kUnroll>(hn::ScalableTag<float>(), a, dst, n, 0.0f, op);
  return kNoErr;
}

struct AbsOp {
  template <class D, class V>
  HWY_INLINE V operator()(D d, V v) const { return hn::AndNot(hn::SignBit(d), v); }
};

struct SqrOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V v) const { return hn::Mul(v, v); }
};

template <class V>
struct NormalizeOp {
  V offset;
  V reciprocal;
  template <class D>
  HWY_INLINE V operator()(D, V v) const { return hn::Mul(hn::Sub(v, offset), reciprocal); }
};

Status AbsF32Kernel(float const* a, float* dst, std::size_t n) { return ForEachLane(hn::ScalableTag<float>(), AbsOp(), dst, n, a); }
Status AbsF64Kernel(double const* a, double* dst, std::size_t n) { return ForEachLane(hn::ScalableTag<double>(), AbsOp(), dst, n, a); }
Status SqrF32Kernel(float const* a, float* dst, std::size_t n) { return ForEachLane(hn::ScalableTag<float>(), SqrOp(), dst, n, a); }

template <typename T>
HWY_INLINE Status NormalizeKernel(T const* a, T* dst, T offset, T reciprocal, std::size_t n) {
  hn::ScalableTag<T> const d;
  return ForEachLane(d, NormalizeOp<hn::Vec<decltype(d)>>{hn::Set(d, offset), hn::Set(d, reciprocal)}, dst, n, a);
}
Status NormalizeF32Kernel(float const* a, float* dst, float offset, float reciprocal, std::size_t n) {
  return NormalizeKernel(a, dst, offset, reciprocal, n);
}
Status NormalizeF64Kernel(double const* a, double* dst, double offset, double reciprocal, std::size_t n) {
  return NormalizeKernel(a, dst, offset, reciprocal, n);
}

// Reversal moves elements and computes none, so its loops are its own: whole vectors where they
// fit, the rest element by element, the same bits on every variant either way.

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
HWY_INLINE Status FlipKernel(T const* a, T* dst, std::size_t n) {
  if (a == dst) {
    FlipInPlace(dst, n);
  } else {
    FlipCopy(a, dst, n);
  }
  return kNoErr;
}
Status FlipF32Kernel(float const* a, float* dst, std::size_t n) { return FlipKernel(a, dst, n); }
Status FlipF64Kernel(double const* a, double* dst, std::size_t n) { return FlipKernel(a, dst, n); }

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/math.h"
#include "engine/operation.h"

#include <cmath>

namespace velsig::engine {

HWY_EXPORT(AbsF32Kernel);
HWY_EXPORT(AbsF64Kernel);
HWY_EXPORT(SqrF32Kernel);
HWY_EXPORT(LnBits24F32Kernel);
HWY_EXPORT(LnF64Kernel);
HWY_EXPORT(LnBits11F32Kernel);
HWY_EXPORT(LnBits21F32Kernel);
HWY_EXPORT(ExpBits11F32Kernel);
HWY_EXPORT(FlipF32Kernel);
HWY_EXPORT(FlipF64Kernel);
HWY_EXPORT(NormalizeF32Kernel);
HWY_EXPORT(NormalizeF64Kernel);

namespace {

template <typename T>
bool BelowSmallestNormal(T divisor) {
  return std::fabs(divisor) < std::numeric_limits<T>::min();
}

}  // namespace

Status Abs(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(AbsF32Kernel), length, a, dst); }
Status Abs(double const* a, double* dst, int32_t length) { return Run(VELSIG_KERNEL(AbsF64Kernel), length, a, dst); }
Status Sqr(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(SqrF32Kernel), length, a, dst); }

Status Ln(double const* a, double* dst, int32_t length) { return Run(VELSIG_KERNEL(LnF64Kernel), length, a, dst); }
Status LnBits11(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(LnBits11F32Kernel), length, a, dst); }
Status LnBits21(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(LnBits21F32Kernel), length, a, dst); }
Status LnBits24(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(LnBits24F32Kernel), length, a, dst); }

Status ExpBits11(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(ExpBits11F32Kernel), length, a, dst); }

Status Flip(float const* a, float* dst, int32_t length) { return Run(VELSIG_KERNEL(FlipF32Kernel), length, a, dst); }
Status Flip(double const* a, double* dst, int32_t length) { return Run(VELSIG_KERNEL(FlipF64Kernel), length, a, dst); }

Status Normalize(float const* a, float* dst, int32_t length, float offset, float divisor) {
  return Run(VELSIG_KERNEL(NormalizeF32Kernel), length, RefuseIf(BelowSmallestNormal(divisor), kDivByZeroErr), a, dst,
             offset, 1.0f / divisor);
}
Status Normalize(double const* a, double* dst, int32_t length, double offset, double divisor) {
  return Run(VELSIG_KERNEL(NormalizeF64Kernel), length, RefuseIf(BelowSmallestNormal(divisor), kDivByZeroErr), a, dst,
             offset, 1.0 / divisor);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
