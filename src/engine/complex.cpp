// Complex and polar kernels, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/complex.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#ifndef VELSIG_ENGINE_COMPLEX_SHARED
#define VELSIG_ENGINE_COMPLEX_SHARED
namespace velsig::engine::complex_detail {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kQuarterPi = 0.785398163397448309616f;

// atan(t) ~ t + t^3 * P(t^2) on [0, 1], P of degree 7: minimax for the relative error, which is
// below 2^-25.8 before rounding.
constexpr float kAtan[8] = {-3.333315253e-01f, 1.999377310e-01f,  -1.421105415e-01f, 1.066600233e-01f,
                            -7.552208751e-02f, 4.321178794e-02f,  -1.636788063e-02f, 2.920679282e-03f};

// On |r| <= pi/4: sin(r) ~ r + r^3 * S(r^2) (relative error below 2^-27.9) and
// cos(r) ~ 1 - r^2 / 2 + r^4 * C(r^2) (below 2^-33), S and C of degree 2, minimax.
constexpr float kSin[3] = {-1.666665524e-01f, 8.332160302e-03f, -1.951528247e-04f};
constexpr float kCos[3] = {4.166664556e-02f, -1.388731645e-03f, 2.443315680e-05f};

// Reduction of a phase x to r = x - k * pi/2, |r| <= pi/4, in double: pi/2 in three parts, the
// first two with few enough bits that k times them is exact for |k| < 2^30, so x - k * hi and
// the next subtraction are exact too and only the last part rounds.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPiHi = 0x1.921fb4p+0;           // 23 significant bits
constexpr double kHalfPiMid = 0x1.4442d0p-24;         // 21 significant bits
constexpr double kHalfPiLo = 0x1.8469898cc5170p-48;  // the rest, to 2^-101
// Phases beyond this (and infinities and NaN) go through the run-time library's sin and cos,
// which reduce exactly at any magnitude.
constexpr float kReduceLimit = 0x1p30f;

// Phases at or beyond the reduction limit: magnitude * cos and magnitude * sin in double.
inline void PolarToCartWide(float const* magnitude, float const* phase, float* dst, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    if (std::fabs(phase[j]) <= kReduceLimit) continue;  // NaN is not
    double const x = phase[j];
    double const m = magnitude[j];
    dst[2 * j] = static_cast<float>(m * std::cos(x));
    dst[2 * j + 1] = static_cast<float>(m * std::sin(x));
  }
}

}  // namespace velsig::engine::complex_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace complex_detail;

// ---- Interleaved input -----------------------------------------------------------------------

// The real and imaginary parts of Lanes(d) interleaved complex values. On AVX2 they are gathered
// within each 128-bit block only, with no lane-crossing permute: the vectors then hold elements
// 0 1 4 5 2 3 6 7, and InOrder puts a result computed lane by lane back in order with one
// permute. Elsewhere LoadInterleaved2 gives the elements in order and InOrder does nothing.
template <class D>
HWY_INLINE void LoadComplex(D d, float const* HWY_RESTRICT p, hn::Vec<D>& re, hn::Vec<D>& im) {
#if HWY_TARGET == HWY_AVX2
  auto const a = hn::LoadU(d, p);
  auto const b = hn::LoadU(d, p + hn::Lanes(d));
  re = hn::Vec<D>{_mm256_shuffle_ps(a.raw, b.raw, _MM_SHUFFLE(2, 0, 2, 0))};
  im = hn::Vec<D>{_mm256_shuffle_ps(a.raw, b.raw, _MM_SHUFFLE(3, 1, 3, 1))};
#else
  hn::LoadInterleaved2(d, p, re, im);
#endif
}

template <class D>
HWY_INLINE hn::Vec<D> InOrder(D d, hn::Vec<D> v) {
#if HWY_TARGET == HWY_AVX2
  hn::Repartition<double, D> const dd;
  auto const pairs = hn::BitCast(dd, v);
  return hn::BitCast(d, hn::Vec<decltype(dd)>{_mm256_permute4x64_pd(pairs.raw, _MM_SHUFFLE(3, 1, 2, 0))});
#else
  (void)d;
  return v;
#endif
}

// ---- Exact operations ------------------------------------------------------------------------

void MagnitudeKernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    hn::Vec<decltype(d)> re, im;
    LoadComplex(d, src + 2 * i, re, im);
    hn::StoreU(InOrder(d, hn::Sqrt(hn::Add(hn::Mul(re, re), hn::Mul(im, im)))), d, dst + i);
  }
  for (; i < n; ++i) {
    float const re = src[2 * i], im = src[2 * i + 1];
    dst[i] = std::sqrt(re * re + im * im);
  }
}

void PowerSpectrKernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    hn::Vec<decltype(d)> re, im;
    LoadComplex(d, src + 2 * i, re, im);
    hn::StoreU(InOrder(d, hn::Add(hn::Mul(re, re), hn::Mul(im, im))), d, dst + i);
  }
  for (; i < n; ++i) {
    float const re = src[2 * i], im = src[2 * i + 1];
    dst[i] = re * re + im * im;
  }
}

void MagnitudeF64Kernel(double const* re, double const* im, double* dst, std::size_t n) {
  hn::ScalableTag<double> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    auto const r = hn::LoadU(d, re + i);
    auto const m = hn::LoadU(d, im + i);
    hn::StoreU(hn::Sqrt(hn::Add(hn::Mul(r, r), hn::Mul(m, m))), d, dst + i);
  }
  for (; i < n; ++i) dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

void RealKernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    hn::Vec<decltype(d)> re, im;
    hn::LoadInterleaved2(d, src + 2 * i, re, im);
    hn::StoreU(re, d, dst + i);
  }
  for (; i < n; ++i) std::memcpy(dst + i, src + 2 * i, sizeof(float));
}

void ImagKernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    hn::Vec<decltype(d)> re, im;
    hn::LoadInterleaved2(d, src + 2 * i, re, im);
    hn::StoreU(im, d, dst + i);
  }
  for (; i < n; ++i) std::memcpy(dst + i, src + 2 * i + 1, sizeof(float));
}

void RealToComplexKernel(float const* HWY_RESTRICT re, float const* HWY_RESTRICT im, float* HWY_RESTRICT dst,
                         std::size_t n) {
  hn::ScalableTag<float> const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreInterleaved2(hn::LoadU(d, re + i), hn::LoadU(d, im + i), d, dst + 2 * i);
  for (; i < n; ++i) {
    std::memcpy(dst + 2 * i, re + i, sizeof(float));
    std::memcpy(dst + 2 * i + 1, im + i, sizeof(float));
  }
}

// ---- Phase -----------------------------------------------------------------------------------

// atan2(y, x) with C's special values: the ratio t = min/max of |x| and |y| lies in [0, 1],
// atan(t) is folded into the octant, then the half plane, then takes the sign of y. A zero over a
// zero gives t = 0 (then 0 or pi by the sign of x), two infinities t = 1; NaN in either part
// gives NaN.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V Atan2(D d, V y, V x) {
  V const ax = hn::Abs(x);
  V const ay = hn::Abs(y);
  V const lo = hn::Min(ax, ay);
  V const hi = hn::Max(hn::Max(ax, ay), hn::Set(d, std::numeric_limits<float>::denorm_min()));
  // Min gives its second operand for a NaN first one (the x86 rule; the portable target takes the
  // non-NaN operand either way): infinity over infinity becomes 1.
  V const t = hn::Min(hn::Div(lo, hi), hn::Set(d, 1.0f));
  // P(z) by Estrin's scheme: a shorter chain of dependent steps than Horner's, for two more
  // multiplications.
  V const z = hn::Mul(t, t);
  V const z2 = hn::Mul(z, z);
  V const z4 = hn::Mul(z2, z2);
  V const p01 = hn::MulAdd(hn::Set(d, kAtan[1]), z, hn::Set(d, kAtan[0]));
  V const p23 = hn::MulAdd(hn::Set(d, kAtan[3]), z, hn::Set(d, kAtan[2]));
  V const p45 = hn::MulAdd(hn::Set(d, kAtan[5]), z, hn::Set(d, kAtan[4]));
  V const p67 = hn::MulAdd(hn::Set(d, kAtan[7]), z, hn::Set(d, kAtan[6]));
  V const p = hn::MulAdd(hn::MulAdd(p67, z2, p45), z4, hn::MulAdd(p23, z2, p01));
  V r = hn::MulAdd(hn::Mul(t, z), p, t);
  r = hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(hn::Set(d, kHalfPi), r), r);
  // The left half plane by the sign bit of x, so that -0 counts as negative.
  V const reflected = hn::Sub(hn::Set(d, kPi), r);
#if HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SCALAR
  // Highway's IfNegativeThenElse mixes bits on SSSE3, which has no blend by the sign bit alone,
  // and the portable one compares with 0, which -0 is not below.
  hn::RebindToSigned<D> const di;
  r = hn::IfThenElse(hn::RebindMask(d, hn::Lt(hn::BitCast(di, x), hn::Zero(di))), reflected, r);
#else
  r = hn::IfNegativeThenElse(x, reflected, r);
#endif
  r = hn::CopySignToAbs(r, y);
  V const nan = hn::Add(ax, ay);  // NaN exactly when x or y is
  return hn::IfThenElse(hn::IsNaN(nan), nan, r);
}

template <bool kMagnitude, bool kPhase, class D>
HWY_INLINE void CartToPolarVector(D d, float const* src, float* magnitude, float* phase) {
  hn::Vec<D> re, im;
  LoadComplex(d, src, re, im);
  if (kMagnitude) hn::StoreU(InOrder(d, hn::Sqrt(hn::Add(hn::Mul(re, re), hn::Mul(im, im)))), d, magnitude);
  if (kPhase) hn::StoreU(InOrder(d, Atan2(d, im, re)), d, phase);
}

template <bool kMagnitude, bool kPhase>
void CartToPolarLoop(float const* HWY_RESTRICT src, float* magnitude, float* phase, std::size_t n) {
  hn::ScalableTag<float> const d;
  constexpr std::size_t kMaxLanes = hn::MaxLanes(decltype(d)());
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    CartToPolarVector<kMagnitude, kPhase>(d, src + 2 * i, magnitude + i, phase + i);
  }
  if (i == n) return;
  // The last elements through one zero-padded vector, so that they are computed as all others.
  std::size_t const rest = n - i;
  HWY_ALIGN float in[2 * kMaxLanes] = {};
  HWY_ALIGN float out_magnitude[kMaxLanes];
  HWY_ALIGN float out_phase[kMaxLanes];
  std::memcpy(in, src + 2 * i, 2 * rest * sizeof(float));
  CartToPolarVector<kMagnitude, kPhase>(d, in, out_magnitude, out_phase);
  if (kMagnitude) std::memcpy(magnitude + i, out_magnitude, rest * sizeof(float));
  if (kPhase) std::memcpy(phase + i, out_phase, rest * sizeof(float));
}

// Either output may be null: that pass is skipped.
void CartToPolarKernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT magnitude, float* HWY_RESTRICT phase,
                       std::size_t n) {
  if (magnitude != nullptr && phase != nullptr) {
    CartToPolarLoop<true, true>(src, magnitude, phase, n);
  } else if (magnitude != nullptr) {
    CartToPolarLoop<true, false>(src, magnitude, nullptr, n);
  } else if (phase != nullptr) {
    CartToPolarLoop<false, true>(src, nullptr, phase, n);
  }
}

// ---- Polar to Cartesian ----------------------------------------------------------------------

template <class DF>
HWY_INLINE hn::Vec<DF> DemoteToFloat(DF df, hn::Vec<hn::Rebind<double, DF>> v) {
#if HWY_TARGET == HWY_SCALAR
  // The portable DemoteTo saturates infinities; a plain conversion does not.
  (void)df;
  return hn::Vec<DF>(static_cast<float>(hn::GetLane(v)));
#else
  return hn::DemoteTo(df, v);
#endif
}

// r = x - k * pi/2 (as a float) and k for the float phases x, through double.
template <class DF>
HWY_INLINE void ReduceHalfPi(DF df, hn::Vec<DF> x, hn::Vec<DF>* r, hn::Vec<hn::RebindToSigned<DF>>* k) {
  hn::Rebind<double, DF> const dd;
  auto const xd = hn::PromoteTo(dd, x);
  auto const kd = hn::Round(hn::Mul(xd, hn::Set(dd, kTwoOverPi)));
  // The first two steps are exact whether or not the multiply-add is fused.
  auto rd = hn::NegMulAdd(kd, hn::Set(dd, kHalfPiHi), xd);
  rd = hn::NegMulAdd(kd, hn::Set(dd, kHalfPiMid), rd);
  rd = hn::NegMulAdd(kd, hn::Set(dd, kHalfPiLo), rd);
  // Within pi/4 of 0 the phase is its own remainder, -0 and subnormals included.
  rd = hn::IfThenElse(hn::Eq(kd, hn::Zero(dd)), xd, rd);
  *r = DemoteToFloat(df, rd);
  *k = hn::DemoteTo(hn::RebindToSigned<DF>(), kd);
}

// Stores one vector of interleaved results; true if a phase needs the wide path.
template <class D>
HWY_INLINE bool PolarToCartVector(D d, float const* magnitude, float const* phase, float* dst) {
  using V = hn::Vec<D>;
  hn::RebindToSigned<D> const di;
  V const x = hn::LoadU(d, phase);
  V r;
  hn::Vec<decltype(di)> k;
#if HWY_TARGET == HWY_SCALAR
  ReduceHalfPi(d, x, &r, &k);
#else
  hn::Half<D> const dh;
  hn::Vec<decltype(dh)> r_lo, r_hi;
  hn::Vec<hn::RebindToSigned<decltype(dh)>> k_lo, k_hi;
  ReduceHalfPi(dh, hn::LowerHalf(dh, x), &r_lo, &k_lo);
  ReduceHalfPi(dh, hn::UpperHalf(dh, x), &r_hi, &k_hi);
  r = hn::Combine(d, r_hi, r_lo);
  k = hn::Combine(di, k_hi, k_lo);
#endif
  V const z = hn::Mul(r, r);
  V ps = hn::MulAdd(hn::MulAdd(hn::Set(d, kSin[2]), z, hn::Set(d, kSin[1])), z, hn::Set(d, kSin[0]));
  V const s = hn::MulAdd(hn::Mul(r, z), ps, r);
  V pc = hn::MulAdd(hn::MulAdd(hn::Set(d, kCos[2]), z, hn::Set(d, kCos[1])), z, hn::Set(d, kCos[0]));
  V const c = hn::MulAdd(hn::Mul(z, z), pc, hn::NegMulAdd(hn::Set(d, 0.5f), z, hn::Set(d, 1.0f)));
  // Quadrant k mod 4: odd quadrants swap sine and cosine; the sine is negated in quadrants 2 and
  // 3, the cosine in quadrants 1 and 2.
  auto const one = hn::Set(di, 1);
  auto const two = hn::Set(di, 2);
  auto const swap = hn::RebindMask(d, hn::Eq(hn::And(k, one), one));
  V const sin_sign = hn::BitCast(d, hn::ShiftLeft<30>(hn::And(k, two)));
  V const cos_sign = hn::BitCast(d, hn::ShiftLeft<30>(hn::And(hn::Add(k, one), two)));
  V const sin_x = hn::Xor(hn::IfThenElse(swap, c, s), sin_sign);
  V const cos_x = hn::Xor(hn::IfThenElse(swap, s, c), cos_sign);
  V const m = hn::LoadU(d, magnitude);
  hn::StoreInterleaved2(hn::Mul(m, cos_x), hn::Mul(m, sin_x), d, dst);
  return !hn::AllTrue(d, hn::Le(hn::Abs(x), hn::Set(d, kReduceLimit)));
}

void PolarToCartKernel(float const* HWY_RESTRICT magnitude, float const* HWY_RESTRICT phase, float* HWY_RESTRICT dst,
                       std::size_t n) {
  hn::ScalableTag<float> const d;
  constexpr std::size_t kMaxLanes = hn::MaxLanes(decltype(d)());
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    if (PolarToCartVector(d, magnitude + i, phase + i, dst + 2 * i)) {
      PolarToCartWide(magnitude + i, phase + i, dst + 2 * i, lanes);
    }
  }
  if (i == n) return;
  std::size_t const rest = n - i;
  HWY_ALIGN float in_magnitude[kMaxLanes] = {};
  HWY_ALIGN float in_phase[kMaxLanes] = {};
  HWY_ALIGN float out[2 * kMaxLanes];
  std::memcpy(in_magnitude, magnitude + i, rest * sizeof(float));
  std::memcpy(in_phase, phase + i, rest * sizeof(float));
  bool const wide = PolarToCartVector(d, in_magnitude, in_phase, out);
  std::memcpy(dst + 2 * i, out, 2 * rest * sizeof(float));
  if (wide) PolarToCartWide(magnitude + i, phase + i, dst + 2 * i, rest);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/check.h"
#include "engine/complex.h"
#include "engine/dispatch.h"

namespace velsig::engine {

HWY_EXPORT(MagnitudeKernel);
HWY_EXPORT(MagnitudeF64Kernel);
HWY_EXPORT(PowerSpectrKernel);
HWY_EXPORT(CartToPolarKernel);
HWY_EXPORT(PolarToCartKernel);
HWY_EXPORT(RealKernel);
HWY_EXPORT(ImagKernel);
HWY_EXPORT(RealToComplexKernel);

namespace {
std::size_t Elements(int32_t length) { return static_cast<std::size_t>(length); }
}  // namespace

Status Magnitude(float const* src, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  VELSIG_DISPATCH(MagnitudeKernel)(src, dst, Elements(length));
  return kNoErr;
}

Status Magnitude(double const* re, double const* im, double* dst, int32_t length) {
  if (Status const s = CheckArguments(length, re, im, dst)) return s;
  VELSIG_DISPATCH(MagnitudeF64Kernel)(re, im, dst, Elements(length));
  return kNoErr;
}

Status PowerSpectr(float const* src, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  VELSIG_DISPATCH(PowerSpectrKernel)(src, dst, Elements(length));
  return kNoErr;
}

Status CartToPolar(float const* src, float* magnitude, float* phase, int32_t length) {
  Status const magnitude_status = CheckArguments(length, src, magnitude);
  Status const phase_status = CheckArguments(length, src, phase);
  if (magnitude_status == kNoErr || phase_status == kNoErr) {
    // Both passes run in one sweep over src when both may.
    VELSIG_DISPATCH(CartToPolarKernel)(src, magnitude_status == kNoErr ? magnitude : nullptr,
                                       phase_status == kNoErr ? phase : nullptr, Elements(length));
  }
  return magnitude_status != kNoErr ? magnitude_status : phase_status;
}

Status PolarToCart(float const* magnitude, float const* phase, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, magnitude, phase, dst)) return s;
  VELSIG_DISPATCH(PolarToCartKernel)(magnitude, phase, dst, Elements(length));
  return kNoErr;
}

Status Real(float const* src, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  VELSIG_DISPATCH(RealKernel)(src, dst, Elements(length));
  return kNoErr;
}

Status Imag(float const* src, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  VELSIG_DISPATCH(ImagKernel)(src, dst, Elements(length));
  return kNoErr;
}

Status RealToComplex(float const* re, float const* im, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, re, im, dst)) return s;
  VELSIG_DISPATCH(RealToComplexKernel)(re, im, dst, Elements(length));
  return kNoErr;
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
