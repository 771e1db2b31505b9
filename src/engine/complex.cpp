// Complex and polar kernels, compiled for every processor variant. Each is one step over a
// vector's worth of elements run by the pass library (engine/pass-inl.h), the last elements
// staged through a zero-padded stack buffer like every other, so that the tail gives the bits of
// the body.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/complex.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/pass-inl.h"
#include "engine/status.h"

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

using pass::ForEachVector;
using pass::Read;
using pass::Write;

template <class V>
HWY_INLINE V SquaredNorm(V re, V im) {
  return hn::Add(hn::Mul(re, re), hn::Mul(im, im));
}

Status PowerSpectrF32Kernel(float const* src, float* dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  using D = decltype(d);
  auto const step = [](D dv, float const* s, float* o) HWY_ATTR {
    hn::Vec<D> re, im;
    LoadComplex(dv, s, re, im);
    hn::StoreU(InOrder(dv, SquaredNorm(re, im)), dv, o);
  };
  return ForEachVector(d, step, 0.0f, n, Read<2>(src), Write(dst));
}

struct MagnitudeOp {
  template <class D, class V>
  HWY_INLINE V operator()(D, V re, V im) const { return hn::Sqrt(SquaredNorm(re, im)); }
};

Status MagnitudeF64Kernel(double const* re, double const* im, double* dst, std::size_t n) {
  return pass::ForEachLane(hn::ScalableTag<double>(), MagnitudeOp(), dst, n, re, im);
}

// One part of interleaved pairs: the real part (kPart 0) or the imaginary one (kPart 1).
template <int kPart>
HWY_INLINE Status PartKernel(float const* src, float* dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  using D = decltype(d);
  auto const step = [](D dv, float const* s, float* o) HWY_ATTR {
    hn::Vec<D> re, im;
    hn::LoadInterleaved2(dv, s, re, im);
    hn::StoreU(kPart == 0 ? re : im, dv, o);
  };
  return ForEachVector(d, step, 0.0f, n, Read<2>(src), Write(dst));
}

Status RealF32Kernel(float const* src, float* dst, std::size_t n) { return PartKernel<0>(src, dst, n); }
Status ImagF32Kernel(float const* src, float* dst, std::size_t n) { return PartKernel<1>(src, dst, n); }

Status RealToComplexF32Kernel(float const* re, float const* im, float* dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  using D = decltype(d);
  auto const step = [](D dv, float const* r, float const* i, float* o) HWY_ATTR {
    hn::StoreInterleaved2(hn::LoadU(dv, r), hn::LoadU(dv, i), dv, o);
  };
  return ForEachVector(d, step, 0.0f, n, Read(re), Read(im), Write<2>(dst));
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

// The magnitudes and the phases of Lanes(d) interleaved values. Magnitude is the magnitude pass
// alone, so that both operations give the same bits.
template <bool kMagnitude, bool kPhase, class D>
HWY_INLINE void CartToPolarVector(D d, float const* src, float* magnitude, float* phase) {
  hn::Vec<D> re, im;
  LoadComplex(d, src, re, im);
  if (kMagnitude) hn::StoreU(InOrder(d, hn::Sqrt(SquaredNorm(re, im))), d, magnitude);
  if (kPhase) hn::StoreU(InOrder(d, Atan2(d, im, re)), d, phase);
}

Status MagnitudeF32Kernel(float const* src, float* dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  using D = decltype(d);
  auto const step = [](D dv, float const* s, float* o) HWY_ATTR { CartToPolarVector<true, false>(dv, s, o, nullptr); };
  return ForEachVector(d, step, 0.0f, n, Read<2>(src), Write(dst));
}

// Either output may be null: that pass is skipped.
Status CartToPolarF32Kernel(float const* src, float* magnitude, float* phase, std::size_t n) {
  hn::ScalableTag<float> const d;
  using D = decltype(d);
  if (magnitude != nullptr && phase != nullptr) {
    auto const step = [](D dv, float const* s, float* m, float* p) HWY_ATTR { CartToPolarVector<true, true>(dv, s, m, p); };
    return ForEachVector(d, step, 0.0f, n, Read<2>(src), Write(magnitude), Write(phase));
  }
  if (magnitude != nullptr) return MagnitudeF32Kernel(src, magnitude, n);
  if (phase != nullptr) {
    auto const step = [](D dv, float const* s, float* p) HWY_ATTR { CartToPolarVector<false, true>(dv, s, nullptr, p); };
    return ForEachVector(d, step, 0.0f, n, Read<2>(src), Write(phase));
  }
  return kNoErr;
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

// A vector whose phases reach the reduction limit is computed again, its wide phases through the
// run-time library.
Status PolarToCartF32Kernel(float const* magnitude, float const* phase, float* dst, std::size_t n) {
  hn::ScalableTag<float> const d;
  using D = decltype(d);
  auto const step = [](D dv, float const* m, float const* p, float* o) HWY_ATTR {
    if (PolarToCartVector(dv, m, p, o)) PolarToCartWide(m, p, o, hn::Lanes(dv));
  };
  return ForEachVector(d, step, 0.0f, n, Read(magnitude), Read(phase), Write<2>(dst));
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/complex.h"
#include "engine/operation.h"

namespace velsig::engine {

HWY_EXPORT(MagnitudeF32Kernel);
HWY_EXPORT(MagnitudeF64Kernel);
HWY_EXPORT(PowerSpectrF32Kernel);
HWY_EXPORT(CartToPolarF32Kernel);
HWY_EXPORT(PolarToCartF32Kernel);
HWY_EXPORT(RealF32Kernel);
HWY_EXPORT(ImagF32Kernel);
HWY_EXPORT(RealToComplexF32Kernel);

Status Magnitude(float const* src, float* dst, int32_t length) { return Run(VELSIG_KERNEL(MagnitudeF32Kernel), length, src, dst); }
Status Magnitude(double const* re, double const* im, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(MagnitudeF64Kernel), length, re, im, dst);
}

Status PowerSpectr(float const* src, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(PowerSpectrF32Kernel), length, src, dst);
}

Status CartToPolar(float const* src, float* magnitude, float* phase, int32_t length) {
  Status const magnitude_status = CheckArguments(length, src, magnitude);
  Status const phase_status = CheckArguments(length, src, phase);
  if (magnitude_status != kNoErr && phase_status != kNoErr) return magnitude_status;
  // Both passes run in one sweep over src when both may.
  Status const done = Dispatch(VELSIG_KERNEL(CartToPolarF32Kernel), src, magnitude_status == kNoErr ? magnitude : nullptr,
                               phase_status == kNoErr ? phase : nullptr, static_cast<std::size_t>(length));
  if (magnitude_status != kNoErr) return magnitude_status;
  return phase_status != kNoErr ? phase_status : done;
}

Status PolarToCart(float const* magnitude, float const* phase, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(PolarToCartF32Kernel), length, magnitude, phase, dst);
}

Status Real(float const* src, float* dst, int32_t length) { return Run(VELSIG_KERNEL(RealF32Kernel), length, src, dst); }
Status Imag(float const* src, float* dst, int32_t length) { return Run(VELSIG_KERNEL(ImagF32Kernel), length, src, dst); }

Status RealToComplex(float const* re, float const* im, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(RealToComplexF32Kernel), length, re, im, dst);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
